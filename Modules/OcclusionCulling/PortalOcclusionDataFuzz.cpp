// Fuzz entry for the baked portal occlusion data (see PortalOcclusionDataFuzzInput.h).
#include "Modules/OcclusionCulling/PortalOcclusionDataFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunPortalOcclusionDataFuzzInput(data, size);
    return 0;
}
