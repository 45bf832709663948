// The tile blob writer: header, vertices, polygons with their border portals, detail meshes
// (copied or synthesised) and the depth-first bounding-volume tree.
#include "Modules/AI/NavMesh/NavMeshTileDataCreation.h"

#include "Modules/AI/NavMesh/NavMeshTileData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
    // Ends the vertex list of a polygon with fewer than nvp corners. It cannot clash with a real
    // index, because CheckAndCount keeps vertCount at 65534 or below.
    constexpr uint16_t kMeshNullIndex = 0xFFFF;
    constexpr uint16_t kPortalFlag = 0x8000;
    constexpr uint16_t kPortalDirectionMask = 0xF;
    // This direction marks an edge that has the portal bit but no portal, so NeighbourCode turns
    // it into a wall.
    constexpr uint16_t kPortalNone = 0xF;
    constexpr int kMaxVertsPerPoly = 6;
    // Internal neighbour codes keep 15 bits: index + 1 must stay below the border bit.
    constexpr int32_t kMaxNeighbourIndex = 0x7FFE;
    // Detail vertex bases are kept in a 16-bit counter while the section is written.
    constexpr int64_t kMaxDetailVertBase = 0xFFFF;
    // NavMeshDetailMesh keeps its vertex and triangle counts in 16 bits, so a larger count per
    // polygon would be cut when written.
    constexpr int64_t kMaxDetailCount = 0xFFFF;

    // Truncation toward zero, clamped first so that NaN and out-of-range values cannot overflow.
    int32_t TruncateClamped(float v, int32_t lo, int32_t hi)
    {
        // The comparison is negated on purpose: every comparison with NaN is false, so NaN takes
        // this branch and comes back as lo instead of reaching the cast.
        if (!(v > float(lo)))
            return lo;
        if (v >= float(hi))
            return hi;
        return int32_t(v);
    }

    // A polygon takes 2 * nvp values, its corners first and its neighbours after them. The scan
    // stops at the first null index or at nvp, so a full polygon needs no terminator.
    int PolygonVertexCount(const NavMeshTileBuildParams& p, int32_t i)
    {
        const uint16_t* poly = p.polys + size_t(i) * size_t(p.nvp) * 2;
        int nv = 0;
        while (nv < p.nvp && poly[nv] != kMeshNullIndex)
            ++nv;
        return nv;
    }

    // Turns a builder neighbour value into the stored code. Stored code 0 means wall, so indices
    // move up by one: polygon 0 becomes 1, and 0x7FFE becomes 0x7FFF, the last code below the
    // border bit.
    uint16_t NeighbourCode(uint16_t n)
    {
        if ((n & kPortalFlag) == 0)
            return uint16_t(n + 1);
        switch (n & kPortalDirectionMask)
        {
            case kPortalNone: return 0;
            // The builder numbers directions -x, +z, +x, -z as 0 to 3, while the blob uses compass
            // steps, so each one is mapped by hand. For example 0x8000 (-x) becomes 0x8004 and
            // 0x8002 (+x) becomes 0x8000.
            case 0: return kNavMeshExternalLink | kNavMeshSideMinusX;
            case 1: return kNavMeshExternalLink | kNavMeshSidePlusZ;
            case 2: return kNavMeshExternalLink | kNavMeshSidePlusX;
            case 3: return kNavMeshExternalLink | kNavMeshSideMinusZ;
            default: return 0;
        }
    }

    // Totals that fix the size of the two variable detail sections. They are 64-bit so that
    // summing over the polygons cannot overflow before the size limit is tested.
    struct Counts
    {
        int64_t uniqueDetailVerts;
        int64_t detailTriCount;
    };

    // Everything the writer reads is checked here, before out is touched.
    bool CheckAndCount(const NavMeshTileBuildParams& p, Counts& counts)
    {
        if (p.nvp < 1 || p.nvp > kMaxVertsPerPoly)
            return false;
        if (p.vertCount >= 0xFFFF || p.vertCount <= 0 || p.verts == nullptr)
            return false;
        if (p.polyCount <= 0 || p.polys == nullptr || p.polyFlags == nullptr || p.polyAreas == nullptr)
            return false;
        // References name at most 65536 polygons of a tile.
        if (p.polyCount > int32_t(kPolyRefPolyMask) + 1)
            return false;
        // The detail arrays are examined only when detailMeshes is given, since without it the
        // writer reads none of them.
        if (p.detailMeshes != nullptr && (p.detailVertsCount < 0 || p.detailTriCount < 0 || (p.detailVertsCount > 0 && p.detailVerts == nullptr) || (p.detailTriCount > 0 && p.detailTris == nullptr)))
            return false;

        counts.uniqueDetailVerts = 0;
        // A supplied triangle array is copied whole, so its total is taken as given. Otherwise the
        // count starts at 0 and each polygon adds its fan of nv - 2 triangles.
        counts.detailTriCount = p.detailMeshes != nullptr ? p.detailTriCount : 0;
        for (int32_t i = 0; i < p.polyCount; ++i)
        {
            const uint16_t* poly = p.polys + size_t(i) * size_t(p.nvp) * 2;
            const int nv = PolygonVertexCount(p, i);
            if (nv < 3)
                return false;
            for (int j = 0; j < nv; ++j)
            {
                if (poly[j] >= p.vertCount)
                    return false;
                // Neighbours sit nvp slots after the corners, whatever the polygon's own corner
                // count. The second limit matters in tiles of more than 0x7FFF polygons, where an
                // existing polygon can still be too high to encode.
                const uint16_t n = poly[p.nvp + j];
                if ((n & kPortalFlag) == 0 && (n >= p.polyCount || n > kMaxNeighbourIndex))
                    return false;
            }
            if (p.detailMeshes == nullptr)
            {
                counts.detailTriCount += nv - 2;
                continue;
            }
            const uint32_t* d = p.detailMeshes + size_t(i) * 4;
            // Widened to 64 bits so that vb + ndv and tb + nt below cannot wrap around and pass
            // the range test.
            const int64_t vb = d[0], ndv = d[1], tb = d[2], nt = d[3];
            // The first nv detail vertices repeat the polygon's corners, so the blob stores just
            // the rest. A negative value means the corners are not all there.
            const int64_t extra = ndv - nv;
            if (extra < 0 || extra > kMaxDetailCount || nt > kMaxDetailCount || vb + ndv > p.detailVertsCount || tb + nt > p.detailTriCount)
                return false;
            // The running total is this polygon's vertex base, tested before its own extras are
            // added. Polygons without extras are let through, as their base is not used to reach a
            // vertex: after 40000 + 30000 extras a third polygon passes with 0 extras and fails
            // with 1.
            if (extra > 0 && counts.uniqueDetailVerts > kMaxDetailVertBase)
                return false;
            counts.uniqueDetailVerts += extra;
        }
        return true;
    }

    template<typename T>
    T* At(uint8_t* base, size_t offset) { return reinterpret_cast<T*>(base + offset); }
}

// The sort key is bmin alone; bmax and the polygon index take no part, so boxes starting at the
// same cell compare equal and qsort decides their order.
int CompareBVItemX(const void* a, const void* b)
{
    const uint16_t x = static_cast<const NavMeshBVItem*>(a)->bmin[0], y = static_cast<const NavMeshBVItem*>(b)->bmin[0];
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareBVItemY(const void* a, const void* b)
{
    const uint16_t x = static_cast<const NavMeshBVItem*>(a)->bmin[1], y = static_cast<const NavMeshBVItem*>(b)->bmin[1];
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareBVItemZ(const void* a, const void* b)
{
    const uint16_t x = static_cast<const NavMeshBVItem*>(a)->bmin[2], y = static_cast<const NavMeshBVItem*>(b)->bmin[2];
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Builds one subtree in pre-order and sorts items in place as it goes. The range must hold at
// least one item; n items give 2n - 1 nodes, and nodes must have room for them from nextNode on.
int32_t SubdivideBVTree(NavMeshBVItem* items, int32_t count, int32_t first, int32_t end, int32_t& nextNode, NavMeshBVNode* nodes)
{
    // The slot is claimed before the recursion, which puts a parent directly in front of its first
    // child.
    const int32_t k = nextNode++;
    NavMeshBVNode& node = nodes[k];
    if (end - first == 1)
    {
        std::memcpy(node.bmin, items[first].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[first].bmax, sizeof(node.bmax));
        node.i = items[first].i;
        return node.i;
    }

    std::memcpy(node.bmin, items[first].bmin, sizeof(node.bmin));
    std::memcpy(node.bmax, items[first].bmax, sizeof(node.bmax));
    for (int32_t i = first + 1; i < end; ++i)
        for (int a = 0; a < 3; ++a)
        {
            if (items[i].bmin[a] < node.bmin[a])
                node.bmin[a] = items[i].bmin[a];
            if (items[i].bmax[a] > node.bmax[a])
                node.bmax[a] = items[i].bmax[a];
        }
    const int extentX = node.bmax[0] - node.bmin[0];
    const int extentY = node.bmax[1] - node.bmin[1];
    const int extentZ = node.bmax[2] - node.bmin[2];
    // The longest axis is the sort key. On ties X wins over both others and Y wins over Z;
    // changing this order changes the tree and so the blob's bytes.
    int (*compare)(const void*, const void*) = CompareBVItemX;
    if (extentY > extentX && extentY >= extentZ)
        compare = CompareBVItemY;
    else if (extentZ > extentX && extentZ > extentY)
        compare = CompareBVItemZ;
    // The platform's qsort: blobs are compared byte for byte, so items with equal keys must come
    // out in the same order on every build of the same C library.
    std::qsort(items + first, size_t(end - first), sizeof(NavMeshBVItem), compare);

    // Splitting by count and not by position keeps both halves non-empty, even when all boxes
    // coincide: 5 items go 2 and 3.
    const int32_t split = first + (end - first) / 2;
    SubdivideBVTree(items, count, first, split, nextNode, nodes);
    SubdivideBVTree(items, count, split, end, nextNode, nodes);
    // By now nextNode is one past the subtree, so k - nextNode is minus its node count. A root
    // over two leaves has k = 0 and nextNode = 3 and stores -3; adding 3 to its index skips the
    // subtree.
    node.i = k - nextNode;
    return node.i;
}

// Checks and measures the input, lays out the sections, then fills them in blob order. The tree
// comes last because its height ranges are read back from the vertices, polygons and detail
// records already written.
bool CreateNavMeshTileData(const NavMeshTileBuildParams& p, dynamic_array<uint8_t>& out)
{
    Counts counts;
    if (!CheckAndCount(p, counts))
        return false;

    const int64_t polyCount = p.polyCount;
    // A tree over n polygons uses 2n - 1 nodes, yet 2n are reserved and counted in the header. The
    // spare last node stays zero.
    const int64_t bvNodeCount = p.buildBvTree ? 2 * polyCount : 0;
    // Each section starts where the one before it ends. Two triangles on 4 vertices with no detail
    // input give offsets 72, 120, 184, 208, 208 and 224, and 288 bytes in all with the tree.
    const int64_t vertsOffset = sizeof(NavMeshTileHeader);
    const int64_t polysOffset = vertsOffset + int64_t(kNavMeshVertexRecordSize) * p.vertCount;
    const int64_t detailMeshesOffset = polysOffset + int64_t(sizeof(NavMeshPoly)) * polyCount;
    const int64_t detailVertsOffset = detailMeshesOffset + int64_t(sizeof(NavMeshDetailMesh)) * polyCount;
    const int64_t detailTrisOffset = detailVertsOffset + int64_t(kNavMeshVertexRecordSize) * counts.uniqueDetailVerts;
    const int64_t bvOffset = detailTrisOffset + int64_t(sizeof(NavMeshDetailTriangle)) * counts.detailTriCount;
    const int64_t size = bvOffset + int64_t(sizeof(NavMeshBVNode)) * bvNodeCount;
    // Blob sizes travel as int32.
    if (size > 0x7FFFFFFF)
        return false;

    // This is the first change to out; every refusal has returned above. The zero fill also
    // supplies the unused corner slots, the reserved bytes and the spare tree node, which no later
    // code writes.
    out.clear();
    out.resize_initialized(size_t(size), 0);
    uint8_t* blob = out.data();

    NavMeshTileHeader& h = *At<NavMeshTileHeader>(blob, 0);
    h.magic = kNavMeshMagic;
    h.version = kNavMeshVersion;
    h.x = p.tileX;
    h.y = p.tileY;
    h.agentTypeID = p.agentTypeID;
    h.polyCount = p.polyCount;
    h.vertCount = p.vertCount;
    // There is one detail record per polygon in both cases, copied or synthesised.
    h.detailMeshCount = p.polyCount;
    h.detailVertCount = int32_t(counts.uniqueDetailVerts);
    h.detailTriCount = int32_t(counts.detailTriCount);
    h.bvNodeCount = int32_t(bvNodeCount);
    std::memcpy(h.bmin, p.bmin, sizeof(h.bmin));
    std::memcpy(h.bmax, p.bmax, sizeof(h.bmax));
    h.bvQuantFactor = 1.0f / p.cs;

    float* verts = At<float>(blob, size_t(vertsOffset));
    for (int32_t i = 0; i < p.vertCount; ++i)
    {
        const uint16_t* v = p.verts + size_t(i) * 3;
        // Horizontal cells scale by cs and heights by ch. With bmin (10, 1, -4), cs 0.25 and ch
        // 0.5, the cell vertex (8, 2, 8) lands at (12, 2, -2).
        verts[i * 3 + 0] = p.bmin[0] + v[0] * p.cs;
        verts[i * 3 + 1] = p.bmin[1] + v[1] * p.ch;
        verts[i * 3 + 2] = p.bmin[2] + v[2] * p.cs;
    }

    NavMeshPoly* polys = At<NavMeshPoly>(blob, size_t(polysOffset));
    for (int32_t i = 0; i < p.polyCount; ++i)
    {
        const uint16_t* src = p.polys + size_t(i) * size_t(p.nvp) * 2;
        NavMeshPoly& poly = polys[i];
        poly.vertCount = 0;
        poly.flags = p.polyFlags[i];
        poly.area = p.polyAreas[i];
        for (int j = 0; j < p.nvp && src[j] != kMeshNullIndex; ++j)
        {
            poly.verts[j] = src[j];
            poly.neis[j] = NeighbourCode(src[p.nvp + j]);
            ++poly.vertCount;
        }
    }

    NavMeshDetailMesh* detailMeshes = At<NavMeshDetailMesh>(blob, size_t(detailMeshesOffset));
    float* detailVerts = At<float>(blob, size_t(detailVertsOffset));
    NavMeshDetailTriangle* detailTris = At<NavMeshDetailTriangle>(blob, size_t(detailTrisOffset));
    if (p.detailMeshes != nullptr)
    {
        // This 16-bit counter may wrap after the last polygon that has extras. With 70000 extras
        // it becomes 4464, which is harmless because CheckAndCount lets only polygons with no
        // extras follow.
        uint16_t vbase = 0;
        for (int32_t i = 0; i < p.polyCount; ++i)
        {
            const uint32_t* d = p.detailMeshes + size_t(i) * 4;
            const uint32_t vb = d[0], ndv = d[1], tb = d[2], nt = d[3];
            const uint32_t nv = polys[i].vertCount;
            NavMeshDetailMesh& dm = detailMeshes[i];
            dm.vertBase = vbase;
            // Triangle bases need no rebasing, since the triangle array is copied whole and in
            // order below.
            dm.triBase = tb;
            dm.vertCount = uint16_t(ndv - nv);
            dm.triCount = uint16_t(nt);
            if (ndv != nv)
            {
                // Skips the nv repeated corners at the front. A triangle with vb = 5 and ndv = 4
                // copies the single detail vertex 8.
                std::memcpy(detailVerts + size_t(vbase) * 3, p.detailVerts + (size_t(vb) + nv) * 3, size_t(ndv - nv) * kNavMeshVertexRecordSize);
                vbase = uint16_t(vbase + (ndv - nv));
            }
        }
        if (p.detailTriCount > 0)
            std::memcpy(detailTris, p.detailTris, size_t(p.detailTriCount) * sizeof(NavMeshDetailTriangle));
    }
    else
    {
        uint32_t tbase = 0;
        for (int32_t i = 0; i < p.polyCount; ++i)
        {
            const int nv = polys[i].vertCount;
            NavMeshDetailMesh& dm = detailMeshes[i];
            dm.vertBase = 0;
            dm.vertCount = 0;
            dm.triBase = tbase;
            dm.triCount = uint16_t(nv - 2);
            for (int j = 2; j < nv; ++j)
            {
                // Each triangle joins corner 0 to one later edge. The codes are below the
                // polygon's corner count, so no detail vertices are needed.
                NavMeshDetailTriangle& t = detailTris[tbase++];
                t.verts[0] = 0;
                t.verts[1] = uint16_t(j - 1);
                t.verts[2] = uint16_t(j);
                // Two bits per triangle edge, set to 1 where the edge lies on the polygon's
                // outline. Edge j-1 to j is always outer (4), the edge leaving corner 0 only in
                // the first triangle (1), and the edge returning to it only in the last (0x10). A
                // lone triangle gets 0x15; a quad gets 0x05 and 0x14.
                t.flags = uint16_t(4 | (j == 2 ? 1 : 0) | (j == nv - 1 ? 0x10 : 0));
            }
        }
    }

    if (!p.buildBvTree)
        return true;

    dynamic_array<NavMeshBVItem> items(kMemTempAlloc);
    items.resize_uninitialized(size_t(p.polyCount));
    for (int32_t i = 0; i < p.polyCount; ++i)
    {
        const NavMeshPoly& poly = polys[i];
        const NavMeshDetailMesh& dm = detailMeshes[i];
        // The height range comes from the float positions and not the cells, because extra detail
        // vertices can lie above or below the polygon's corners.
        float lo = verts[poly.verts[0] * 3 + 1];
        float hi = lo;
        for (int j = 1; j < poly.vertCount; ++j)
        {
            const float y = verts[poly.verts[j] * 3 + 1];
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
        for (uint32_t j = 0; j < dm.vertCount; ++j)
        {
            const float y = detailVerts[(size_t(dm.vertBase) + j) * 3 + 1];
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }

        NavMeshBVItem& item = items[i];
        item.i = i;
        // Horizontal bounds are taken from the source cells, which are already in units of cs and
        // so need no rounding.
        const uint16_t* first = p.verts + size_t(poly.verts[0]) * 3;
        item.bmin[0] = item.bmax[0] = first[0];
        item.bmin[2] = item.bmax[2] = first[2];
        // Heights are rounded to whole units before the division by the cell size.
        item.bmin[1] = uint16_t(TruncateClamped(std::floor(lo - p.bmin[1]) / p.cs, 0, 0xFFFF));
        // Heights are divided by cs, not ch, so that all three axes match the header's single
        // bvQuantFactor. With cs 0.25 a top 0.3 above bmin rounds up to 1 and is stored as 4. The
        // clamp keeps tall tiles within 16 bits.
        item.bmax[1] = uint16_t(TruncateClamped(std::ceil(hi - p.bmin[1]) / p.cs, 0, 0xFFFF));
        for (int j = 1; j < poly.vertCount; ++j)
        {
            const uint16_t* v = p.verts + size_t(poly.verts[j]) * 3;
            item.bmin[0] = v[0] < item.bmin[0] ? v[0] : item.bmin[0];
            item.bmax[0] = v[0] > item.bmax[0] ? v[0] : item.bmax[0];
            item.bmin[2] = v[2] < item.bmin[2] ? v[2] : item.bmin[2];
            item.bmax[2] = v[2] > item.bmax[2] ? v[2] : item.bmax[2];
        }
    }
    int32_t next = 0;
    // Sorting reorders items, so from here on item.i is the one link from a box to its polygon.
    SubdivideBVTree(items.data(), p.polyCount, 0, p.polyCount, next, At<NavMeshBVNode>(blob, size_t(bvOffset)));
    return true;
}
