// Fuzz entry for the navigation stored forms (NavMeshData with its tiles loaded through the
// manager, NavMeshSettings, NavMeshProjectSettings and the build settings they hold).
#include "Modules/AI/Data/NavMeshDataFuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ReadNavMeshFuzzInput(data, size);
    return 0;
}
