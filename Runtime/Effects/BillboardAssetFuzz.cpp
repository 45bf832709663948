// Fuzz entry for the stored forms of billboard assets, billboard renderers and LOD groups: stream
// and type tree, both byte orders (BillboardAssetFuzzInput.h).
#include "Runtime/Effects/BillboardAssetFuzzInput.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = false;
    if (!registered)
    {
        EnsureEngineClassesNumbered();
        registered = true;
    }
    RunBillboardFuzzInput(data, size);
    return 0;
}
