// Sizes, sections and the loader's checks of navigation tile blobs.
#include "Modules/AI/NavMesh/NavMeshTileData.h"

#include <cstring>

// Works out from a tile header how large its blob must be, finds the sections inside it and
// refuses blobs whose indices lead outside them. The size and the section pointers rely on the
// same order of records, so a change to one needs the same change in the other.
// CheckNavMeshTileData compares the computed size with the given one before it takes section
// pointers and walks the polygons and the tree. A negative count gives -1, and the sums are 64-bit
// so that large counts cannot wrap.
int64_t NavMeshTileDataSize(const NavMeshTileHeader& h)
{
    if (h.vertCount < 0 || h.polyCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 || h.detailTriCount < 0 || h.bvNodeCount < 0)
        return -1;
    return int64_t(sizeof(NavMeshTileHeader)) + int64_t(kNavMeshVertexRecordSize) * h.vertCount + int64_t(sizeof(NavMeshPoly)) * h.polyCount
        + int64_t(sizeof(NavMeshDetailMesh)) * h.detailMeshCount + int64_t(kNavMeshVertexRecordSize) * h.detailVertCount
        + int64_t(sizeof(NavMeshDetailTriangle)) * h.detailTriCount + int64_t(sizeof(NavMeshBVNode)) * h.bvNodeCount;
}

// Trusts the header's counts, so the size must have been checked first. The pointers refer into
// data and last only as long as it does.
NavMeshTileSections GetNavMeshTileSections(const uint8_t* data)
{
    const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(data);
    NavMeshTileSections s;
    const uint8_t* p = data + sizeof(NavMeshTileHeader);
    s.verts = reinterpret_cast<const float*>(p);
    p += size_t(kNavMeshVertexRecordSize) * size_t(h->vertCount);
    s.polys = reinterpret_cast<const NavMeshPoly*>(p);
    p += sizeof(NavMeshPoly) * size_t(h->polyCount);
    s.detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(p);
    p += sizeof(NavMeshDetailMesh) * size_t(h->detailMeshCount);
    s.detailVerts = reinterpret_cast<const float*>(p);
    p += size_t(kNavMeshVertexRecordSize) * size_t(h->detailVertCount);
    s.detailTris = reinterpret_cast<const NavMeshDetailTriangle*>(p);
    p += sizeof(NavMeshDetailTriangle) * size_t(h->detailTriCount);
    s.bvTree = h->bvNodeCount != 0 ? reinterpret_cast<const NavMeshBVNode*>(p) : nullptr;
    return s;
}

namespace
{
    constexpr NavMeshStatus kRefused = kNavMeshFailure | kNavMeshInvalidParam;

    // Reads one detail record for each polygon, so the caller must already know that
    // detailMeshCount is at least polyCount.
    NavMeshStatus CheckPolygons(const NavMeshTileHeader& h, const NavMeshTileSections& s)
    {
        for (int32_t i = 0; i < h.polyCount; ++i)
        {
            const NavMeshPoly& poly = s.polys[i];
            // The area indexes the query filter's 32 costs.
            if (poly.vertCount > kNavMeshVertsPerPoly || poly.area >= kNavMeshAreaCount)
                return kRefused;
            for (int k = 0; k < poly.vertCount; ++k)
            {
                if (poly.verts[k] >= h.vertCount)
                    return kRefused;
                // Zero names no polygon and codes with the external bit are not indices; others
                // are the index plus one. With 4 polygons, code 4 means polygon 3 and code 5 is
                // refused.
                const uint16_t code = poly.neis[k];
                if (code != 0 && (code & kNavMeshExternalLink) == 0 && int32_t(code - 1) >= h.polyCount)
                    return kRefused;
            }

            const NavMeshDetailMesh& detail = s.detailMeshes[i];
            // Widened before adding, so a base near the top of its range cannot wrap to a small
            // sum.
            if (int64_t(detail.vertBase) + detail.vertCount > h.detailVertCount || int64_t(detail.triBase) + detail.triCount > h.detailTriCount)
                return kRefused;
            for (uint32_t t = 0; t < detail.triCount; ++t)
            {
                const NavMeshDetailTriangle& tri = s.detailTris[detail.triBase + t];
                for (int k = 0; k < 3; ++k)
                {
                    // Codes below the polygon's vertex count name its own corners, the rest detail
                    // vertices. For a quad with vertBase 10, code 6 means detail vertex 10 + (6 -
                    // 4) = 12.
                    const uint16_t code = tri.verts[k];
                    if (code < poly.vertCount)
                        continue;
                    if (int64_t(detail.vertBase) + (code - poly.vertCount) >= h.detailVertCount)
                        return kRefused;
                }
            }
        }
        return kNavMeshSuccess;
    }

    NavMeshStatus CheckBVTree(const NavMeshTileHeader& h, const NavMeshTileSections& s)
    {
        for (int32_t n = 0; n < h.bvNodeCount; ++n)
        {
            const int32_t i = s.bvTree[n].i;
            // A negative i leads on to node n - i, which may equal the node count, the end of the
            // tree. With 7 nodes, -5 at node 2 gives 7 and passes; -6 gives 8 and is refused.
            if (i >= 0 ? i >= h.polyCount : int64_t(n) - int64_t(i) > h.bvNodeCount)
                return kRefused;
        }
        return kNavMeshSuccess;
    }
}

NavMeshStatus CheckNavMeshTileData(const void* data, int32_t dataSize)
{
    if (data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return kRefused;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t magic = 0;
    int32_t version = 0;
    // The sizes are cast to signed so that a negative dataSize fails here; an unsigned comparison
    // would let it through.
    if (dataSize < int32_t(sizeof(magic)))
        return kNavMeshFailure;
    std::memcpy(&magic, bytes, sizeof(magic));
    if (magic != kNavMeshMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (dataSize < int32_t(sizeof(magic) + sizeof(version)))
        return kNavMeshFailure;
    std::memcpy(&version, bytes + sizeof(magic), sizeof(version));
    if (version != kNavMeshVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    if (dataSize < int32_t(sizeof(NavMeshTileHeader)))
        return kNavMeshFailure;

    const NavMeshTileHeader& h = *static_cast<const NavMeshTileHeader*>(data);
    const int64_t size = NavMeshTileDataSize(h);
    if (size < 0)
        return kRefused;
    // The match must be exact: spare bytes at the end are refused just like missing ones.
    if (size != dataSize)
        return kNavMeshFailure;

    // References carry a 16-bit polygon index; every polygon needs its detail record.
    if (h.polyCount > int32_t(kPolyRefPolyMask) + 1 || h.detailMeshCount < h.polyCount)
        return kRefused;
    const NavMeshTileSections s = GetNavMeshTileSections(bytes);
    const NavMeshStatus polys = CheckPolygons(h, s);
    if (NavMeshStatusFailed(polys))
        return polys;
    return CheckBVTree(h, s);
}
