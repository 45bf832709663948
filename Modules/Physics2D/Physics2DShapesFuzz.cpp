// Fuzz entry for the 2D shape colliders: their stored forms read by stream or type tree, repaired,
// then turned into fixtures (see Physics2DShapesFuzzSupport.h for the input's layout).
#include "Modules/Physics2D/Physics2DShapesFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunPhysics2DShapesFuzzInput(data, size);
    return 0;
}
