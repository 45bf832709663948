// Fuzz entry for legacy binding: a stored clip and a stored Animation component, bound to a fixed
// scene with a renderer and a material and sampled at three times (LegacyBindingFuzzTargets.h).
// Truncated or damaged data fails the reads or binds nothing; it never crashes.
#include "Modules/Animation/bindings/LegacyBindingFuzzTargets.h"
#include "Runtime/Logging/LogTestCapture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LogTestCapture quiet;
    LegacyBindingFuzz::Run(data, size);
    return 0;
}
