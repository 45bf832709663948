// Fuzz entry for the legacy particle classes' stored forms: stream and type tree, both byte
// orders (ParticlesLegacyFuzzInput.h).
#include "Modules/ParticlesLegacy/ParticlesLegacyFuzzInput.h"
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
    RunParticlesLegacyFuzzInput(data, size);
    return 0;
}
