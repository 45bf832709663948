// The carved tile writer: the builder's polygons with kept or rebuilt detail meshes, in the
// stored tile layout, border edges coded for linking to the neighbouring tiles.
#include "Modules/AI/Carving/CarvePolyBuilder.h"
#include "Modules/AI/Carving/CarveTile.h"
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Runtime/Memory/Allocation.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace
{
    // Codes an edge that lies on one side of the tile's rectangle, or gives 0. Both ends must be
    // within 0.01 of the same side, and the edge must run the way a polygon inside the tile walks
    // that side; the same edge reversed gets 0. With bmax x = 8, an edge from (8, 0, 6) to (8, 0,
    // 2) has falling z and gives 0x8000.
    uint16_t BorderCode(const Vector3f& a, const Vector3f& b, const float* bmin, const float* bmax)
    {
        auto near2 = [](float p, float q, float border) { return std::fabs(p - border) < 0.01f && std::fabs(q - border) < 0.01f; };
        if (b.z - a.z < 0.0f && near2(a.x, b.x, bmax[0]))
            return 0x8000;
        if (b.x - a.x > 0.0f && near2(a.z, b.z, bmax[2]))
            return 0x8002;
        if (b.z - a.z > 0.0f && near2(a.x, b.x, bmin[0]))
            return 0x8004;
        if (b.x - a.x < 0.0f && near2(a.z, b.z, bmin[2]))
            return 0x8006;
        return 0;
    }

    // An uncut polygon keeps its baked detail mesh only while it keeps its baked corners: a short
    // edge collapsed elsewhere can weld two of them, and the baked triangles name corners by slot.
    bool KeepsBakedDetail(const CarvePolygon& polygon, const NavMeshPoly& baked) { return polygon.carved == 0 && polygon.vertexCount == baked.vertCount; }
}

// Works in two passes: the first counts detail vertices and triangles so that one block can hold
// the whole tile, the second fills it. The block comes from kMemAI and passes to the caller. A
// polygon that breaks the checks or a failed allocation gives null with size 0. Entry i of
// detailMeshes belongs to builder polygon i and is read just for carved polygons.
void* WriteCarvedTile(int& size, const CarvePolyBuilder& builder, CarvedDetailMesh* const* detailMeshes, const CarveTileView& tile, const Vector3f& centre)
{
    size = 0;
    const int vertexCount = builder.GetVertexCount();
    const int polyCount = builder.GetPolygonCount();
    int detailVertexCount = 0, detailTriCount = 0;
    for (int i = 0; i < polyCount; ++i)
    {
        const CarvePolygon& polygon = builder.GetPolygon(i);
        // The builder's Finish leaves at least three vertices per polygon and only origins of the
        // baked tile; a broken invariant would write a corrupt tile.
        const bool valid = polygon.vertexCount >= 3 && polygon.vertexCount <= 6 && builder.GetOrigin(i) >= 0 && builder.GetOrigin(i) < tile.header->polyCount;
        assert(valid);
        if (!valid)
            return nullptr;
        // These three cases must be chosen exactly as in the filling loop below: its writes have
        // no bounds check of their own and rely on these counts.
        if (KeepsBakedDetail(polygon, tile.polygons[builder.GetOrigin(i)]))
        {
            const NavMeshDetailMesh& baked = tile.detailMeshes[builder.GetOrigin(i)];
            detailVertexCount += baked.vertCount;
            detailTriCount += baked.triCount;
        }
        else if (polygon.carved != 0 && detailMeshes[i] != nullptr)
        {
            detailVertexCount += int(detailMeshes[i]->vertices.size());
            detailTriCount += int(detailMeshes[i]->indices.size() / 3);
        }
        else
            detailTriCount += polygon.vertexCount - 2;
    }
    // The sections follow one another without gaps: header, vertices of three floats (12 bytes),
    // polygons, one detail mesh per polygon, detail vertices, detail triangles. Ten vertices thus
    // put the polygons 120 bytes after the header.
    const size_t verticesOffset = sizeof(NavMeshTileHeader);
    const size_t polygonsOffset = verticesOffset + 12 * size_t(vertexCount);
    const size_t detailOffset = polygonsOffset + sizeof(NavMeshPoly) * size_t(polyCount);
    const size_t detailVertsOffset = detailOffset + sizeof(NavMeshDetailMesh) * size_t(polyCount);
    const size_t detailTrisOffset = detailVertsOffset + 12 * size_t(detailVertexCount);
    const size_t total = detailTrisOffset + sizeof(NavMeshDetailTriangle) * size_t(detailTriCount);
    uint8_t* bytes = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemAI, total, 16));
    if (bytes == nullptr)
        return nullptr;
    // Bytes that nothing below writes stay zero, so they cannot differ between two runs on the
    // same input.
    std::memset(bytes, 0, total);

    NavMeshTileHeader header;
    // Tile coordinates and bounds carry over from the baked header; the counts must then describe
    // the new sections.
    std::memcpy(&header, tile.header, sizeof(header));
    header.polyCount = polyCount;
    header.vertCount = vertexCount;
    header.detailMeshCount = polyCount;
    header.detailVertCount = detailVertexCount;
    header.detailTriCount = detailTriCount;
    // The layout above has no section for bounding volume nodes, so a count carried over from the
    // baked tile would send a reader past the real data.
    header.bvNodeCount = 0;
    std::memcpy(bytes, &header, sizeof(header));

    float* vertices = reinterpret_cast<float*>(bytes + verticesOffset);
    for (int v = 0; v < vertexCount; ++v)
    {
        // The builder holds its vertices relative to centre; adding it back returns them to the
        // space of the header's bounds, which BorderCode needs.
        const Vector3f p = builder.GetVertex(v) + centre;
        vertices[v * 3 + 0] = p.x;
        vertices[v * 3 + 1] = p.y;
        vertices[v * 3 + 2] = p.z;
    }
    auto outputVertex = [&](int index) { return Vector3f(vertices[index * 3], vertices[index * 3 + 1], vertices[index * 3 + 2]); };

    NavMeshPoly* polygons = reinterpret_cast<NavMeshPoly*>(bytes + polygonsOffset);
    NavMeshDetailMesh* details = reinterpret_cast<NavMeshDetailMesh*>(bytes + detailOffset);
    float* detailVertices = reinterpret_cast<float*>(bytes + detailVertsOffset);
    NavMeshDetailTriangle* detailTriangles = reinterpret_cast<NavMeshDetailTriangle*>(bytes + detailTrisOffset);
    // Running bases into the shared detail vertex and triangle arrays, moved on by each polygon's
    // own counts.
    uint32_t vb = 0, tb = 0;
    for (int i = 0; i < polyCount; ++i)
    {
        const CarvePolygon& polygon = builder.GetPolygon(i);
        const int origin = builder.GetOrigin(i);
        const int n = polygon.vertexCount;
        NavMeshPoly& out = polygons[i];
        for (int k = 0; k < 6; ++k)
        {
            out.verts[k] = polygon.vertices[k];
            out.neis[k] = polygon.neighbours[k];
        }
        out.area = tile.polygons[origin].area;
        // One flag bit per area, so area 3 gives 8. From 32 on there is no bit to set, and
        // shifting a 32-bit value that far is undefined.
        out.flags = out.area < 32 ? 1u << out.area : 0u;
        out.vertCount = uint8_t(n);
        // A neighbour of 0 means that no polygon of this tile shares the edge, so it may lie on
        // the tile's border. Edges with an inner neighbour keep it. The modulo closes the last
        // edge back to corner 0.
        for (int e = 0; e < n; ++e)
            if (out.neis[e] == 0)
                out.neis[e] = BorderCode(outputVertex(out.verts[e]), outputVertex(out.verts[(e + 1) % n]), header.bmin, header.bmax);

        const CarvedDetailMesh* mesh = polygon.carved != 0 ? detailMeshes[i] : nullptr;
        if (KeepsBakedDetail(polygon, tile.polygons[origin]))
        {
            const NavMeshDetailMesh& baked = tile.detailMeshes[origin];
            // Only the bases change. The triangle indices count within their own polygon, corners
            // first, and can be copied as they are.
            details[i] = NavMeshDetailMesh{vb, tb, baked.vertCount, baked.triCount};
            std::memcpy(detailVertices + vb * 3, tile.detailVertices + baked.vertBase * 3, 12 * size_t(baked.vertCount));
            std::memcpy(detailTriangles + tb, tile.detailTriangles + baked.triBase, sizeof(NavMeshDetailTriangle) * baked.triCount);
            vb += baked.vertCount;
            tb += baked.triCount;
        }
        else if (mesh != nullptr)
        {
            const int meshVertices = int(mesh->vertices.size());
            const int meshTriangles = int(mesh->indices.size() / 3);
            details[i] = NavMeshDetailMesh{vb, tb, uint16_t(meshVertices), uint16_t(meshTriangles)};
            // One bit per polygon edge for each mesh vertex: bit e is set when the vertex lies on
            // edge e. A vertex at a corner lies on two edges and gets both bits.
            dynamic_array<uint8_t> masks(size_t(meshVertices), 0, kMemTempAlloc);
            for (int j = 0; j < meshVertices; ++j)
            {
                // Unlike the builder's vertices, these are written without adding centre, so the
                // detail mesh must already be in the tile's space.
                const Vector3f& p = mesh->vertices[j];
                detailVertices[(vb + j) * 3 + 0] = p.x;
                detailVertices[(vb + j) * 3 + 1] = p.y;
                detailVertices[(vb + j) * 3 + 2] = p.z;
                for (int e = 0; e < n; ++e)
                {
                    float t = 0.0f;
                    // The distance is squared and ignores height: 0.0001 means within 0.01 on the
                    // ground plane, so a vertex raised above the flat edge still counts as on it.
                    if (SqrDistancePointSegmentXZ(t, &p.x, outputVertex(out.verts[e]), outputVertex(out.verts[(e + 1) % n])) < 0.0001f)
                        masks[j] = uint8_t(masks[j] | (1 << e));
                }
            }
            for (int k = 0; k < meshTriangles; ++k)
            {
                const uint16_t i0 = mesh->indices[k * 3], i1 = mesh->indices[k * 3 + 1], i2 = mesh->indices[k * 3 + 2];
                // A triangle edge is on the polygon's outline when its two ends share an edge bit.
                // Each edge has two bits of the flags, hence 1, 4 and 16. Masks 3, 2 and 4 share a
                // bit just between the first two, which gives 1.
                const uint16_t flags = uint16_t(((masks[i0] & masks[i1]) ? 1 : 0) + ((masks[i1] & masks[i2]) ? 4 : 0) + ((masks[i2] & masks[i0]) ? 16 : 0));
                // Indices below n name the polygon's corners, so the mesh's own vertices start at
                // n: in a pentagon, mesh vertex 0 becomes 5.
                detailTriangles[tb + k] = NavMeshDetailTriangle{{uint16_t(n + i0), uint16_t(n + i1), uint16_t(n + i2)}, flags};
            }
            vb += uint32_t(meshVertices);
            tb += uint32_t(meshTriangles);
        }
        else
        {
            details[i] = NavMeshDetailMesh{0, tb, 0, uint16_t(n - 2)};
            for (int k = 1; k <= n - 2; ++k)
            {
                // In the fan triangle (0, k, k + 1) the middle edge is always on the outline. The
                // first triangle also owns edge 0 to 1 and the last one the edge back to 0. Four
                // corners give flags 5 and 20, a single triangle 21.
                uint16_t flags = 4;
                if (k == 1)
                    flags = uint16_t(flags + 1);
                if (k == n - 2)
                    flags = uint16_t(flags + 16);
                detailTriangles[tb + k - 1] = NavMeshDetailTriangle{{0, uint16_t(k), uint16_t(k + 1)}, flags};
            }
            tb += uint32_t(n - 2);
        }
    }
    // Set last, so that the early returns leave it 0.
    size = int(total);
    return bytes;
}
