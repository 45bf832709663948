// Fuzz entry for the stored Animator (see AnimatorFuzzTargets.h for the input layout).
#include "Modules/Animation/animator/AnimatorFuzzTargets.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Damaged data reports its short reads; reporting every one would dominate the run.
    LogTestCapture quiet;
    AnimatorFuzz::RunInput(data, size);
    return 0;
}
