// Fuzz entry for tile carving: the first byte gives the number of shapes (0 to 4), then come the
// shape records as stored in memory, then the baked tile bytes. Carving must end with one of its
// statuses, never read outside the tile, and a carved tile must load.
#include "Modules/AI/Carving/CarveTile.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    const int shapeCount = data[0] % 5;
    const size_t shapeBytes = size_t(shapeCount) * sizeof(CarveShape);
    if (size < 1 + shapeBytes)
        return 0;
    CarveShape shapes[4];
    std::memcpy(shapes, data + 1, shapeBytes);
    std::sort(shapes, shapes + shapeCount, CompareCarveShapes);
    const size_t tileSize = size - 1 - shapeBytes;
    // A copy of exactly the tile's size, aligned as blobs are, so that the sanitizer sees any read past it.
    dynamic_array<uint32_t> tile((tileSize + 3) / 4, 0u, kMemTempAlloc);
    uint8_t* exact = reinterpret_cast<uint8_t*>(tile.data());
    if (tileSize > 0)
        std::memcpy(exact, data + 1 + shapeBytes, tileSize);
    void* carved = nullptr;
    int carvedSize = 0;
    const int status = CarveTile(carved, carvedSize, tileSize > 0 ? exact : nullptr, int(tileSize), shapes, shapeCount, 2.0f, 0.5f, 0.5f / 64.0f, Vector3f(0, 0, 0),
        Quaternionf(0, 0, 0, 1));
    if (status != kCarveStatusCarved && status != kCarveStatusRestore && status != kCarveStatusFailed)
        std::abort();
    if (status != kCarveStatusCarved && carved != nullptr)
        std::abort();
    if (carved != nullptr)
    {
        if (NavMeshStatusFailed(CheckNavMeshTileData(carved, carvedSize)))
            std::abort();
        KAVRI_FREE(kMemAI, carved);
    }
    return 0;
}
