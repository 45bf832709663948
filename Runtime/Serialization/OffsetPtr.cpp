// The report of an offset pointer whose target lies beyond a 32-bit distance.
#include "Runtime/Serialization/OffsetPtr.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

void OffsetPtrDetail::ReportTargetOutOfReach(const void* field, const void* target)
{
    ErrorString(Format("Offset pointer at %p cannot reach %p: the target lies beyond a 32-bit distance", field, target).c_str());
}
