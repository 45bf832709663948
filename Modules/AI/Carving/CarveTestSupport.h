// Tiles for the carving tests and benchmarks, written by our own tile writer, and the checks
// every carved tile must pass.
#pragma once

#include "Modules/AI/Carving/CarveTile.h"
#include "Modules/AI/NavMesh/NavMeshTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"

#include <string>
#include <vector>

namespace CarveTest
{
    // Both bounds come from one half size, so the box is symmetric about its centre. The
    // value-initialised shape leaves fields not set here at zero. The axes are expected to be unit
    // length and perpendicular; the defaults give an upright box.
    inline CarveShape Box(const Vector3f& centre, const Vector3f& extents, const Vector3f& a0 = Vector3f(1, 0, 0), const Vector3f& a1 = Vector3f(0, 1, 0),
        const Vector3f& a2 = Vector3f(0, 0, 1))
    {
        CarveShape s{};
        s.kind = kCarveShapeBox;
        s.center = centre;
        s.extents = extents;
        s.axis0 = a0;
        s.axis1 = a1;
        s.axis2 = a2;
        Vector3f half;
        BoxBoundsExtents(half, extents, a0, a1, a2);
        s.boundsMin = centre - half;
        s.boundsMax = centre + half;
        return s;
    }

    // Reuses the box, so the bounds enclose the box around the capsule. The radius goes into the x
    // and z extents and halfHeight into y; MakeCarveShapePoints derives the cap radius and axis
    // length from those three.
    inline CarveShape Capsule(const Vector3f& centre, float radius, float halfHeight)
    {
        CarveShape s = Box(centre, Vector3f(radius, halfHeight, radius));
        s.kind = kCarveShapeCapsule;
        return s;
    }

    // A quads x quads grid of flat quads of quadCells cells (cell 0.5) at tile (tileX, tileZ).
    inline std::vector<uint8_t> GridTile(int quads = 4, int quadCells = 4, int tileX = 0, int tileZ = 0, std::function<int(int, int)> height = nullptr)
    {
        // With the defaults a side is 4 quads of 4 cells of 0.5, that is 8 units. The grid options
        // call the second tile index tileY, although it counts along z here.
        NavMeshTest::GridOptions o;
        o.quadsX = o.quadsZ = quads;
        o.quadCells = quadCells;
        o.tileX = tileX;
        o.tileY = tileZ;
        o.height = height;
        return NavMeshTest::MakeGridMesh(o).Write();
    }

    // One 4 x 4 quad whose detail mesh has 9 vertices and 8 triangles, its centre raised by
    // centreHeight: more than 6 triangles, so carving builds its triangle tree.
    inline std::vector<uint8_t> DetailedQuadTile(float centreHeight)
    {
        NavMeshTest::GridOptions o;
        o.quadsX = o.quadsZ = 1;
        // Eight cells of 0.5 make the quad 4 units wide, which the hand-written detail positions
        // below rely on.
        o.quadCells = 8;
        NavMeshTest::PolyMesh m = NavMeshTest::MakeGridMesh(o);
        // Four corners, then four edge midpoints, then the centre at index 8. The fan below
        // depends on this order.
        const float p[9][3] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}, {0, 0, 2}, {2, 0, 4}, {4, 0, 2}, {2, 0, 0}, {2, centreHeight, 2}};
        for (const auto& v : p)
            m.detailVerts.insert(m.detailVerts.end(), {v[0], v[1], v[2]});
        // A fan around the centre: the surface is a pyramid.
        const uint16_t t[8][3] = {{0, 4, 8}, {4, 1, 8}, {1, 5, 8}, {5, 2, 8}, {2, 6, 8}, {6, 3, 8}, {3, 7, 8}, {7, 0, 8}};
        for (const auto& tri : t)
            m.detailTris.insert(m.detailTris.end(), {tri[0], tri[1], tri[2], 0});
        m.detailMeshes = {0, 9, 0, 8};
        return m.Write();
    }

    // A plane value is negative inside, so the point must lie at least margin behind every plane.
    // With margin 0.001 a value of -0.0005 counts as outside and -0.002 as inside. An empty volume
    // contains every point.
    inline bool InsideVolume(const dynamic_array<NavMeshHalfSpace>& volume, const Vector3f& p, float margin)
    {
        for (const NavMeshHalfSpace& h : volume)
            if (Dot(h.normal, p) + h.d > -margin)
                return false;
        return true;
    }

    // Every rule a carved tile keeps; an empty string when it keeps them all.
    inline std::string CheckCarvedTile(const void* data, int size, const CarveShape* shapes, int shapeCount, float agentHeight, float agentRadius)
    {
        if (data == nullptr || size < int(sizeof(NavMeshTileHeader)))
            return "no tile";
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        NavMeshTileHeader h;
        std::memcpy(&h, bytes, sizeof(h));
        // The section pointers further down are computed from these counts, so the sizes have to
        // agree before anything past the header is read.
        if (NavMeshTileDataSize(h) != size)
            return "header counts do not match the size";
        if (h.detailMeshCount != h.polyCount || h.bvNodeCount != 0)
            return "detail meshes or nodes";
        const NavMeshTileSections s = GetNavMeshTileSections(bytes);
        std::vector<int> used(size_t(h.vertCount), 0);
        auto vertex = [&](int i) { return Vector3f(s.verts[i * 3], s.verts[i * 3 + 1], s.verts[i * 3 + 2]); };
        // Volumes are built relative to this point, as in CarveTile, so a position has to have it
        // subtracted before it is tested against them.
        const Vector3f centre = (Vector3f(h.bmin[0], h.bmin[1], h.bmin[2]) + Vector3f(h.bmax[0], h.bmax[1], h.bmax[2])) * 0.5f;
        std::vector<dynamic_array<NavMeshHalfSpace>> volumes;
        for (int k = 0; k < shapeCount; ++k)
        {
            // A capsule fills all 34 entries, a box 8. The shapes are used without a transform, so
            // they must already be in the tile's own space.
            Vector3f points[34];
            const int count = MakeCarveShapePoints(points, shapes[k], centre);
            dynamic_array<NavMeshHalfSpace> volume(kMemTempAlloc);
            if (count > 0 && BuildObstacleVolume(volume, shapes[k], centre, points, count, agentHeight, agentRadius))
                volumes.push_back(volume);
        }
        for (int p = 0; p < h.polyCount; ++p)
        {
            const NavMeshPoly& poly = s.polys[p];
            const int n = poly.vertCount;
            if (n < 3 || n > 6)
                return "polygon " + std::to_string(p) + " has " + std::to_string(n) + " vertices";
            Vector3f mid(0, 0, 0);
            for (int k = 0; k < n; ++k)
            {
                used[poly.verts[k]] = 1;
                mid = mid + vertex(poly.verts[k]);
                const Vector3f a = vertex(poly.verts[(k + n - 1) % n]), b = vertex(poly.verts[k]), c = vertex(poly.verts[(k + 1) % n]);
                // The turn must be strictly positive, so collinear and repeated corners fail, and
                // the negated test makes a NaN fail too. In x and z, corners (0,0), (0,4), (4,4)
                // give 4 * 4 - 0 = 16.
                if (!((b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z) > 0.0f))
                    return "polygon " + std::to_string(p) + " does not turn at corner " + std::to_string(k);
                const uint16_t nei = poly.neis[k];
                // Zero means no neighbour and the high bit marks a tile border; other values are a
                // polygon index plus one, so a value equal to polyCount is still valid.
                if (nei != 0 && (nei & 0x8000) == 0)
                {
                    if (nei > h.polyCount)
                        return "neighbour past the polygons";
                    const NavMeshPoly& other = s.polys[nei - 1];
                    bool back = false;
                    for (int e = 0; e < other.vertCount; ++e)
                        back = back || other.neis[e] == p + 1;
                    if (!back)
                        return "neighbours not symmetric at polygon " + std::to_string(p);
                }
                if ((nei & 0x8000) != 0)
                {
                    // The low byte names the border: 0 is maximum x, 2 maximum z, 4 minimum x and
                    // 6 minimum z. Both ends of the edge must lie within 0.01 of it.
                    const int side = nei & 0xFF;
                    const Vector3f e0 = vertex(poly.verts[k]), e1 = vertex(poly.verts[(k + 1) % n]);
                    const float border = side == 0 ? h.bmax[0] : side == 2 ? h.bmax[2] : side == 4 ? h.bmin[0] : h.bmin[2];
                    const float c0 = side == 0 || side == 4 ? e0.x : e0.z, c1 = side == 0 || side == 4 ? e1.x : e1.z;
                    if ((side != 0 && side != 2 && side != 4 && side != 6) || std::fabs(c0 - border) >= 0.01f || std::fabs(c1 - border) >= 0.01f)
                        return "border code off the bounds at polygon " + std::to_string(p);
                }
            }
            // The average of the corners lies inside a convex polygon, so it stands for the whole
            // polygon. The margin lets a polygon lying flush against an obstacle pass.
            mid = mid / float(n) - centre;
            for (const auto& volume : volumes)
                if (InsideVolume(volume, mid, 1e-3f))
                    return "polygon " + std::to_string(p) + " lies inside an obstacle";
        }
        for (int v = 0; v < h.vertCount; ++v)
            if (!used[v])
                return "vertex " + std::to_string(v) + " unused";
        // The last check hands a copy of the bytes to a fresh world, so the tile also has to
        // satisfy the loader that the running game uses.
        NavMeshTest::World world;
        NavMeshTest::GridOptions o;
        const int surface = world.AddSurface(NavMeshTest::GridSettings(o));
        if (!NavMeshStatusSucceeded(world.Load(std::vector<uint8_t>(bytes, bytes + size), surface)))
            return "the mesh refuses the tile";
        return "";
    }
}
