// Fuzz entry for the stored forms of a controller's memory: stream or type tree, either byte
// order (see ControllerMemoryFuzzTargets.h for byte 0).
#include "Modules/Animation/runtime/ControllerMemoryFuzzTargets.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ControllerMemoryFuzz::Run(data, size);
    return 0;
}
