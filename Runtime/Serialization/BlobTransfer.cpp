// The reports of the constant-blob transfers.
#include "Runtime/Serialization/BlobTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// Multiplies in 64 bits, so the limit is tested on the true size: 0x3FFFFFFF elements of 4 bytes
// pass, 0x40000000 make exactly 4 GB and fail.
bool BlobTransferDetail::CheckArrayBytes(uint64_t count, size_t stride, const char* name)
{
    if (count * stride <= UINT32_MAX)
        return true;
    ErrorString(Format("The stored array '%s' is corrupted: %llu elements of %u bytes pass 4 GB", name, static_cast<unsigned long long>(count), unsigned(stride)).c_str());
    return false;
}

// Only reports; emptying the arrays is left to the caller.
void BlobTransferDetail::ReportSharedCountMismatch(const char* name, uint32_t first, uint32_t second)
{
    ErrorString(Format("The stored %s is corrupted: its arrays of one count hold %u and %u elements; it is read as empty", name, first, second).c_str());
}
