// Fuzz entry for the 2D physics stored forms: bits 0-1 of byte 0 choose the class (settings, rigid
// body, material, circle with its collider base), bit 2 reads through the type tree of the class's
// own layout instead of the stream; the rest is the object's bytes. Reads past the end must leave
// the values, and the repairs must leave them in range.
#include "Modules/Physics2D/Physics2DComponentsFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ReadPhysics2DFuzzInput(data, size);
    return 0;
}
