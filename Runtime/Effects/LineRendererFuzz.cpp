// Fuzz entry for the stored forms of line renderers, trail renderers and their parameter record
// (width curve and gradient): stream and type tree, both byte orders (LineRendererFuzzInput.h).
#include "Runtime/Effects/LineRendererFuzzInput.h"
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
    RunRibbonFuzzInput(data, size);
    return 0;
}
