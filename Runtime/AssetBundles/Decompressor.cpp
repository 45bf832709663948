// The LZ4 decompressor over liblz4 (both LZ4 types share one block format).
#include "Runtime/AssetBundles/Decompressor.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

#include <lz4.h>

#include <climits>

namespace
{
    // Unpacks single LZ4 blocks and picks the decompressor for a compression type. The destination
    // size goes in as the room available and comes back as the bytes produced, or 0 on failure.
    class Lz4Decompressor : public Decompressor
    {
    public:
        bool Decompress(const void* source, uint32_t* sourceSize, void* destination, uint32_t* destinationSize) override
        {
            // liblz4 takes int sizes: larger blocks are not ones this engine writes.
            if (*sourceSize > uint32_t(INT_MAX) || *destinationSize > uint32_t(INT_MAX))
            {
                *destinationSize = 0;
                return false;
            }
            // Negative when the block is malformed or its output does not fit. Producing less than
            // the room is success: 60 bytes into room for 100 sets the size to 60.
            const int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), int(*sourceSize), int(*destinationSize));
            if (produced < 0)
            {
                *destinationSize = 0;
                return false;
            }
            *destinationSize = uint32_t(produced);
            return true;
        }
    };
}

// Null has two meanings: no compression, returned silently, or an unsupported type, which is
// logged first.
Decompressor* CreateDecompressor(int32_t compressionType, MemLabel label)
{
    switch (compressionType)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLz4:
        case kCompressionLz4HC:
            return KAVRI_NEW(Lz4Decompressor, label)();
        default:
            ErrorString(Format("Decompressing this format (%d) is not supported on this platform.", int(compressionType)).c_str());
            return nullptr;
    }
}
