// Hand-made polygon meshes for the tile mesh's tests, fuzz seeds and benchmarks, written into
// blobs by the engine's own tile writer; and a small world that keeps the blobs alive while a
// mesh points into them.
#pragma once

#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshTileDataCreation.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace NavMeshTest
{
    // Portal directions of the writer's input.
    inline constexpr uint16_t kPortalMinusX = 0x8000 | 0;
    inline constexpr uint16_t kPortalPlusZ = 0x8000 | 1;
    inline constexpr uint16_t kPortalPlusX = 0x8000 | 2;
    inline constexpr uint16_t kPortalMinusZ = 0x8000 | 3;
    inline constexpr uint16_t kWall = 0xFFFF;

    // A polygon mesh in the writer's input form, built polygon by polygon.
    struct PolyMesh
    {
        float cs = 0.5f;
        float ch = 0.5f;
        float bmin[3] = {0, 0, 0};
        float bmax[3] = {0, 0, 0};
        int nvp = 6;
        int tileX = 0;
        int tileY = 0;
        int agentTypeID = 0;
        bool buildBvTree = true;
        std::vector<uint16_t> verts;
        std::vector<uint16_t> polys;
        std::vector<uint32_t> flags;
        std::vector<uint8_t> areas;
        // Empty: the writer makes a fan per polygon.
        std::vector<uint32_t> detailMeshes;
        std::vector<float> detailVerts;
        std::vector<uint16_t> detailTris;

        int AddVertex(int x, int y, int z)
        {
            verts.push_back(uint16_t(x));
            verts.push_back(uint16_t(y));
            verts.push_back(uint16_t(z));
            return int(verts.size() / 3 - 1);
        }
        // Vertex indices and one neighbour value per edge (index, portal direction or kWall).
        int AddPoly(std::vector<int> indices, std::vector<uint16_t> neighbours, uint8_t area = 0)
        {
            for (int i = 0; i < nvp; ++i)
                polys.push_back(i < int(indices.size()) ? uint16_t(indices[i]) : uint16_t(0xFFFF));
            for (int i = 0; i < nvp; ++i)
                polys.push_back(i < int(neighbours.size()) ? neighbours[i] : uint16_t(0xFFFF));
            flags.push_back(1u << area);
            areas.push_back(area);
            return int(flags.size() - 1);
        }
        NavMeshTileBuildParams Params() const
        {
            NavMeshTileBuildParams p;
            std::memset(&p, 0, sizeof(p));
            p.verts = verts.data();
            p.vertCount = int32_t(verts.size() / 3);
            p.polys = polys.data();
            p.polyFlags = flags.data();
            p.polyAreas = areas.data();
            p.polyCount = int32_t(flags.size());
            p.nvp = nvp;
            p.detailMeshes = detailMeshes.empty() ? nullptr : detailMeshes.data();
            p.detailVerts = detailVerts.empty() ? nullptr : detailVerts.data();
            p.detailVertsCount = int32_t(detailVerts.size() / 3);
            p.detailTris = detailTris.empty() ? nullptr : detailTris.data();
            p.detailTriCount = int32_t(detailTris.size() / 4);
            p.agentTypeID = agentTypeID;
            p.tileX = tileX;
            p.tileY = tileY;
            std::memcpy(p.bmin, bmin, sizeof(bmin));
            std::memcpy(p.bmax, bmax, sizeof(bmax));
            p.walkableHeight = 2.0f;
            p.walkableRadius = 0.5f;
            p.walkableClimb = 0.4f;
            p.cs = cs;
            p.ch = ch;
            p.buildBvTree = buildBvTree;
            return p;
        }
        // The blob, empty when the writer refuses the mesh.
        std::vector<uint8_t> Write() const
        {
            dynamic_array<uint8_t> out(kMemTempAlloc);
            if (!CreateNavMeshTileData(Params(), out))
                return {};
            return std::vector<uint8_t>(out.begin(), out.end());
        }
    };

    struct GridOptions
    {
        int quadsX = 4;
        int quadsZ = 4;
        // Quad side in cells.
        int quadCells = 4;
        int tileX = 0;
        int tileY = 0;
        float cs = 0.5f;
        float ch = 0.5f;
        // Border edges become portals (else walls).
        bool portals = true;
        bool buildBvTree = true;
        int agentTypeID = 0;
        // Height in cells (of ch) of a grid vertex by its tile-local cell coordinates.
        std::function<int(int, int)> height;
        // Area of quad (i, j).
        std::function<uint8_t(int, int)> area;
        // Quads left out of the mesh.
        std::function<bool(int, int)> hole;
    };

    // The tile's world width along x and z.
    inline float TileWidth(const GridOptions& o) { return float(o.quadsX * o.quadCells) * o.cs; }

    // A tile of quads laid out in the tile's own grid cell: quad (i, j) spans cells
    // [i * quadCells, (i + 1) * quadCells] along x and the same along z with j; polygon index
    // j * quadsX + i (holes excluded, counted in the same order). Vertices run in the tile winding:
    // (x0, z0), (x0, z1), (x1, z1), (x1, z0), so edges face -x, +z, +x, -z.
    inline PolyMesh MakeGridMesh(const GridOptions& o)
    {
        PolyMesh m;
        m.cs = o.cs;
        m.ch = o.ch;
        m.tileX = o.tileX;
        m.tileY = o.tileY;
        m.agentTypeID = o.agentTypeID;
        m.buildBvTree = o.buildBvTree;
        const float width = float(o.quadsX * o.quadCells) * o.cs;
        const float depth = float(o.quadsZ * o.quadCells) * o.cs;
        m.bmin[0] = o.tileX * width;
        m.bmin[1] = 0.0f;
        m.bmin[2] = o.tileY * depth;
        m.bmax[0] = m.bmin[0] + width;
        m.bmax[1] = 16.0f;
        m.bmax[2] = m.bmin[2] + depth;
        auto height = [&](int x, int z) { return o.height ? o.height(x, z) : 0; };
        auto hole = [&](int i, int j) { return i < 0 || j < 0 || i >= o.quadsX || j >= o.quadsZ || (o.hole && o.hole(i, j)); };
        std::vector<int> index(size_t(o.quadsX * o.quadsZ), -1);
        int next = 0;
        for (int j = 0; j < o.quadsZ; ++j)
            for (int i = 0; i < o.quadsX; ++i)
                if (!hole(i, j))
                    index[size_t(j * o.quadsX + i)] = next++;
        auto neighbour = [&](int i, int j, uint16_t border, bool atBorder) -> uint16_t {
            if (atBorder)
                return o.portals ? border : kWall;
            return hole(i, j) ? kWall : uint16_t(index[size_t(j * o.quadsX + i)]);
        };
        for (int j = 0; j < o.quadsZ; ++j)
            for (int i = 0; i < o.quadsX; ++i)
            {
                if (hole(i, j))
                    continue;
                const int x0 = i * o.quadCells, x1 = x0 + o.quadCells, z0 = j * o.quadCells, z1 = z0 + o.quadCells;
                const int a = m.AddVertex(x0, height(x0, z0), z0);
                const int b = m.AddVertex(x0, height(x0, z1), z1);
                const int c = m.AddVertex(x1, height(x1, z1), z1);
                const int d = m.AddVertex(x1, height(x1, z0), z0);
                m.AddPoly({a, b, c, d},
                    {neighbour(i - 1, j, kPortalMinusX, i == 0), neighbour(i, j + 1, kPortalPlusZ, j == o.quadsZ - 1), neighbour(i + 1, j, kPortalPlusX, i == o.quadsX - 1),
                        neighbour(i, j - 1, kPortalMinusZ, j == 0)},
                    o.area ? o.area(i, j) : 0);
            }
        return m;
    }

    inline NavMeshBuildSettings GridSettings(const GridOptions& o)
    {
        NavMeshBuildSettings s;
        s.agentTypeID = o.agentTypeID;
        s.cellSize = o.cs;
        s.tileSize = o.quadsX * o.quadCells;
        return s;
    }

    // Blobs in buffers of their own (kept for the mesh's lifetime), loaded into one mesh.
    class World
    {
    public:
        NavMesh mesh;

        int AddSurface(const NavMeshBuildSettings& settings, const Vector3f& position = Vector3f::zero, const Quaternionf& rotation = Quaternionf::identity())
        {
            return mesh.AddSurface(4, settings, position, rotation);
        }
        // The blob's copy stays alive as long as the world; returns the load status.
        NavMeshStatus Load(const std::vector<uint8_t>& blob, int surfaceId, NavMeshPolyRef* outRef = nullptr)
        {
            m_Blobs.push_back(std::make_unique<std::vector<uint32_t>>((blob.size() + 3) / 4));
            if (!blob.empty())
                std::memcpy(m_Blobs.back()->data(), blob.data(), blob.size());
            return mesh.LoadTile(m_Blobs.back()->data(), int32_t(blob.size()), 0, surfaceId, outRef);
        }
        NavMeshPolyRef LoadOrZero(const std::vector<uint8_t>& blob, int surfaceId)
        {
            NavMeshPolyRef ref = 0;
            return NavMeshStatusSucceeded(Load(blob, surfaceId, &ref)) ? ref : 0;
        }

    private:
        std::vector<std::unique_ptr<std::vector<uint32_t>>> m_Blobs;
    };

    // A one-quad tile (4 units wide) with a tile of 2 x 2 quads on its +x side, in one surface: the
    // quad's +x edge meets the right tile's first column, split at z 2.
    struct SplitBorder
    {
        NavMeshPolyRef left = 0;
        NavMeshPolyRef right = 0;
    };
    inline SplitBorder LoadSplitBorder(World& world, std::function<bool(int, int)> rightHole = nullptr)
    {
        GridOptions left;
        left.quadsX = left.quadsZ = 1;
        left.quadCells = 8;
        GridOptions right;
        right.quadsX = right.quadsZ = 2;
        right.tileX = 1;
        right.hole = rightHole;
        const int surface = world.AddSurface(GridSettings(left));
        SplitBorder pair;
        pair.left = world.LoadOrZero(MakeGridMesh(left).Write(), surface);
        pair.right = world.LoadOrZero(MakeGridMesh(right).Write(), surface);
        return pair;
    }

    // A one-way point link of area 0 whose cost is its area's.
    inline NavMeshOffMeshLinkDesc LinkDesc(const Vector3f& start, const Vector3f& end, bool bidirectional = false)
    {
        NavMeshOffMeshLinkDesc desc{};
        desc.start = start;
        desc.end = end;
        desc.up = Vector3f(0, 1, 0);
        desc.costModifier = -1.0f;
        desc.direction = bidirectional ? kLinkDirectionBidirectional : 0;
        desc.flags = 1;
        return desc;
    }

    inline Quaternionf Rotation(const Vector3f& axis, float degrees)
    {
        const float half = degrees * 3.14159265f / 360.0f;
        const float s = std::sin(half);
        return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    }

    // The number of links of a polygon or off-mesh link.
    inline int CountLinks(const NavMesh& mesh, NavMeshPolyRef ref)
    {
        int count = 0;
        for (const NavMeshPolyLink* link = mesh.GetFirstLink(ref); link != nullptr; link = mesh.GetNextLink(link))
            ++count;
        return count;
    }
    inline const NavMeshPolyLink* FindLink(const NavMesh& mesh, NavMeshPolyRef from, NavMeshPolyRef to)
    {
        for (const NavMeshPolyLink* link = mesh.GetFirstLink(from); link != nullptr; link = mesh.GetNextLink(link))
            if (link->ref == to)
                return link;
        return nullptr;
    }
}
