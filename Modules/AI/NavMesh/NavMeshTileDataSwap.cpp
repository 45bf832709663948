// In-place byte-order conversion of the tile blob's header and sections.
#include "Modules/AI/NavMesh/NavMeshTileDataSwap.h"

#include "Modules/AI/NavMesh/NavMeshTileData.h"

#include <cstring>

namespace
{
    // Works byte by byte, so p needs no alignment.
    void Swap16(uint8_t* p, size_t count)
    {
        for (size_t i = 0; i < count; ++i, p += 2)
        {
            const uint8_t b = p[0];
            p[0] = p[1];
            p[1] = b;
        }
    }

    // Goes through memcpy because p may be unaligned; floats are swapped as plain bits and never
    // loaded as floats.
    void Swap32(uint8_t* p, size_t count)
    {
        for (size_t i = 0; i < count; ++i, p += 4)
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p, &v, 4);
        }
    }

    uint32_t ReadWord(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    // Every header field is four bytes wide, so one word swap converts integers and floats alike.
    constexpr size_t kHeaderWords = sizeof(NavMeshTileHeader) / 4;
}

bool NavMeshHeaderSwapEndian(uint8_t* data, size_t dataSize)
{
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader))
        return false;
    const uint32_t magic = ReadWord(data);
    const uint32_t version = ReadWord(data + 4);
    // Both orders are accepted, which lets the same call serve for leaving and for arriving. Magic
    // and version must agree on the order.
    const bool native = magic == kNavMeshMagic && version == uint32_t(kNavMeshVersion);
    const bool swapped = magic == kNavMeshMagicSwapped && version == uint32_t(kNavMeshVersionSwapped);
    if (!native && !swapped)
        return false;
    Swap32(data, kHeaderWords);
    return true;
}

bool NavMeshDataSwapEndian(uint8_t* data, size_t dataSize)
{
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader))
        return false;
    // A copy of the native header supplies the counts for the whole walk below.
    NavMeshTileHeader h;
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != kNavMeshMagic || h.version != kNavMeshVersion)
        return false;
    const int64_t size = NavMeshTileDataSize(h);
    // Counts that reach past the given bytes would make the conversion write outside them.
    if (size < 0 || uint64_t(size) > uint64_t(dataSize))
        return false;

    uint8_t* p = data + sizeof(NavMeshTileHeader);
    Swap32(p, size_t(h.vertCount) * 3);
    p += size_t(h.vertCount) * kNavMeshVertexRecordSize;
    for (int32_t i = 0; i < h.polyCount; ++i, p += sizeof(NavMeshPoly))
    {
        // Corners and neighbours are twelve 16-bit values. The flags follow as one word, and the
        // remaining four fields are single bytes that have no order to change.
        Swap16(p, 2 * kNavMeshVertsPerPoly);
        Swap32(p + offsetof(NavMeshPoly, flags), 1);
    }
    for (int32_t i = 0; i < h.detailMeshCount; ++i, p += sizeof(NavMeshDetailMesh))
    {
        Swap32(p, 2);
        Swap16(p + offsetof(NavMeshDetailMesh, vertCount), 2);
    }
    Swap32(p, size_t(h.detailVertCount) * 3);
    p += size_t(h.detailVertCount) * kNavMeshVertexRecordSize;
    // Four 16-bit values per triangle: three vertex codes and the flags.
    Swap16(p, size_t(h.detailTriCount) * 4);
    p += size_t(h.detailTriCount) * sizeof(NavMeshDetailTriangle);
    for (int32_t i = 0; i < h.bvNodeCount; ++i, p += sizeof(NavMeshBVNode))
    {
        Swap16(p, 6);
        Swap32(p + offsetof(NavMeshBVNode, i), 1);
    }
    // p now stands at the end of the last section, so any difference from dataSize means trailing
    // bytes.
    return size_t(p - data) == dataSize;
}
