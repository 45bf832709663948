// Fuzz entry for the grid and tilemap stored forms (see TilemapStoredFormFuzzSupport.h). Counts
// are bounded by the bytes left before anything is allocated; reads past the end must leave the
// object usable.
#include "Modules/Tilemap/TilemapStoredFormFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ReadTilemapFuzzInput(data, size);
    return 0;
}
