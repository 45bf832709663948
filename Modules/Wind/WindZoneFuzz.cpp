// Fuzz entry for the wind zone's stored form: stream and type tree, both byte orders
// (WindZoneFuzzInput.h).
#include "Modules/Wind/WindZoneFuzzInput.h"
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
    RunWindZoneFuzzInput(data, size);
    return 0;
}
