// One tile of a build: the inputs that reach the tile as triangle soups, our heightfield stage
// (area codes, rasterisation, the filters, the compact build, modifier volumes), then Recast's
// erosion, regions, contours, polygon mesh and detail mesh, and the blob from our tile writer.
// Any failing step leaves an empty tile.
#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Build/NavMeshHeightfield.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/NavMeshTileDataCreation.h"
#include "Runtime/Meshes/Mesh.h"

#include <cmath>
#include <cstring>

namespace
{
    // A Recast context whose log and timers do nothing (the library's defaults).
    class NavMeshBuildContext : public rcContext
    {
    public:
        NavMeshBuildContext() : rcContext(true) {}
    };

    const float kPi = 3.14159265358979323846f;

    struct TriangleSoup
    {
        dynamic_array<float> verts{kMemTempAlloc};
        dynamic_array<int32_t> tris{kMemTempAlloc};
    };

    void TransformPoint(const float* m, float x, float y, float z, float* out)
    {
        out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }

    void AddVertex(TriangleSoup& soup, const float* m, float x, float y, float z)
    {
        float p[3];
        TransformPoint(m, x, y, z, p);
        soup.verts.push_back(p[0]);
        soup.verts.push_back(p[1]);
        soup.verts.push_back(p[2]);
    }

    void BoxSoup(TriangleSoup& soup, const NavMeshBuildInput& input)
    {
        const float h[3] = {0.5f * std::fabs(input.size[0]), 0.5f * std::fabs(input.size[1]), 0.5f * std::fabs(input.size[2])};
        for (int k = 0; k < 8; ++k)
            AddVertex(soup, input.matrix, (k & 1) ? -h[0] : h[0], (k & 2) ? -h[1] : h[1], (k & 4) ? -h[2] : h[2]);
        static const int32_t kTris[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0, 7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};
        soup.tris.assign(kTris, kTris + 36);
    }

    void RoundSoup(TriangleSoup& soup, const NavMeshBuildInput& input, bool capsule)
    {
        float r, c = 0.0f;
        if (capsule)
        {
            r = 0.5f * std::fmax(std::fabs(input.size[0]), std::fabs(input.size[2]));
            c = std::fmax(0.5f * std::fabs(input.size[1]) - r, 0.0f);
        }
        else
            r = 0.5f * std::fmax(std::fmax(std::fabs(input.size[0]), std::fabs(input.size[1])), std::fabs(input.size[2]));
        for (int k = 0; k < 10; ++k)
        {
            float theta, height;
            if (!capsule)
            {
                theta = float(k) * kPi / 9.0f;
                height = r * std::cos(theta);
            }
            else if (k <= 4)
            {
                theta = float(k) * kPi / 8.0f;
                height = r * std::cos(theta) + c;
            }
            else
            {
                theta = float(k - 1) * kPi / 8.0f;
                height = r * std::cos(theta) - c;
            }
            const float ring = r * std::sin(theta);
            for (int j = 0; j < 20; ++j)
            {
                const float phi = float(j - 1) * 2.0f * kPi / 20.0f;
                AddVertex(soup, input.matrix, ring * std::cos(phi), height, ring * std::sin(phi));
            }
        }
        for (int k = 1; k <= 9; ++k)
            for (int j = 0; j < 20; ++j)
            {
                const int32_t a = 20 * (k - 1) + j, b = 20 * (k - 1) + (j + 1) % 20, cc = 20 * k + (j + 1) % 20, d = 20 * k + j;
                const int32_t tris[6] = {a, b, cc, a, cc, d};
                for (int32_t t : tris)
                    soup.tris.push_back(t);
            }
    }

    bool MeshSoup(TriangleSoup& soup, const NavMeshBuildInput& input)
    {
        const SharedMeshData* mesh = input.mesh;
        if (mesh == nullptr)
            return false;
        const VertexData& vertices = mesh->vertexData;
        const uint32_t count = vertices.GetVertexCount();
        const uint8_t* positions = vertices.GetDataPtr() != nullptr ? vertices.GetChannelPointer(kShaderChannelVertex) : nullptr;
        if (count == 0 || positions == nullptr)
            return false;
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        soup.verts.reserve(size_t(count) * 3);
        for (uint32_t v = 0; v < count; ++v)
        {
            float p[3];
            std::memcpy(p, positions + size_t(v) * stride, sizeof(p));
            AddVertex(soup, input.matrix, p[0], p[1], p[2]);
        }
        soup.tris.clear();
        for (uint32_t s = 0; s < mesh->subMeshes.size(); ++s)
            AppendSharedMeshTriangles(*mesh, soup.tris, s, true);
        // Indices past the vertices (bad stored data) would be read through: drop such triangles.
        size_t kept = 0;
        for (size_t t = 0; t + 2 < soup.tris.size(); t += 3)
        {
            const int32_t* tri = &soup.tris[t];
            if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || uint32_t(tri[0]) >= count || uint32_t(tri[1]) >= count || uint32_t(tri[2]) >= count)
                continue;
            std::memmove(&soup.tris[kept], tri, 3 * sizeof(int32_t));
            kept += 3;
        }
        soup.tris.resize_uninitialized(kept);
        return true;
    }

    float Determinant3(const float* m)
    {
        return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) + m[8] * (m[1] * m[6] - m[5] * m[2]);
    }

    bool OverlapsTileHorizontally(const NavMeshBuildInput& input, const rcConfig& tile)
    {
        return !(tile.bmin[0] > input.boundsMax[0] || tile.bmin[2] > input.boundsMax[2] || input.boundsMin[0] > tile.bmax[0] || input.boundsMin[2] > tile.bmax[2]);
    }

    struct RecastObjects
    {
        rcPolyMesh* polyMesh = nullptr;
        rcPolyMeshDetail* detailMesh = nullptr;
        rcContourSet* contours = nullptr;
        rcCompactHeightfield* compact = nullptr;
        ~RecastObjects()
        {
            rcFreePolyMesh(polyMesh);
            rcFreePolyMeshDetail(detailMesh);
            rcFreeContourSet(contours);
            rcFreeCompactHeightfield(compact);
        }
    };

    void MarkModifierBoxes(const NavMeshBuildTask& task, const rcConfig& tile, rcCompactHeightfield& chf)
    {
        for (const NavMeshBuildInput& input : task.inputs)
        {
            if (input.shape != kNavMeshSourceModifierBox || !OverlapsTileHorizontally(input, tile))
                continue;
            const float* m = input.matrix;
            const float c0[3] = {m[0], m[1], m[2]}, c1[3] = {m[4], m[5], m[6]}, c2[3] = {m[8], m[9], m[10]}, t[3] = {m[12], m[13], m[14]};
            const float h[3] = {0.5f * std::fabs(input.size[0]), 0.5f * std::fabs(input.size[1]), 0.5f * std::fabs(input.size[2])};
            auto dot = [&](const float* a) { return a[0] * t[0] + a[1] * t[1] + a[2] * t[2]; };
            const float planes[6][4] = {{c0[0], c0[1], c0[2], -dot(c0) - h[0]}, {-c0[0], -c0[1], -c0[2], dot(c0) - h[0]},
                {c1[0], c1[1], c1[2], -dot(c1) - h[1]}, {-c1[0], -c1[1], -c1[2], dot(c1) - h[1]}, {c2[0], c2[1], c2[2], -dot(c2) - h[2]},
                {-c2[0], -c2[1], -c2[2], dot(c2) - h[2]}};
            const uint8_t code = input.area == 1 ? 0 : uint8_t(kNavMeshWalkableArea + input.area);
            MarkConvexVolumeByPlanes(chf, input.boundsMin, input.boundsMax, planes, 6, code);
        }
    }
}

void WriteEmptyNavMeshTile(dynamic_array<uint8_t>& out, int tx, int tz, int32_t agentTypeID)
{
    // Every count, the bounds and the quantisation factor stay zero.
    out.clear();
    out.resize_initialized(sizeof(NavMeshTileHeader), 0);
    if (out.size() < sizeof(NavMeshTileHeader))
        return;
    NavMeshTileHeader header;
    std::memset(&header, 0, sizeof(header));
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = tx;
    header.y = tz;
    header.agentTypeID = agentTypeID;
    std::memcpy(out.data(), &header, sizeof(header));
}

namespace
{
    void BuildTile(NavMeshBuildTask& task, unsigned index);
}

void BuildTileJob(void* userData, unsigned index)
{
    NavMeshBuildTask& task = *static_cast<NavMeshBuildTask*>(userData);
    if (task.cancelled.load(std::memory_order_acquire))
        return;
    BuildTile(task, index);
    task.finishedTiles.fetch_add(1, std::memory_order_release);
}

namespace
{
void BuildTile(NavMeshBuildTask& task, unsigned index)
{
    const NavMeshTileCoord coord = task.tiles[index];
    dynamic_array<uint8_t>& out = task.results[index].m_MeshData;
    const int32_t agentTypeID = task.settings.agentTypeID;
    rcConfig tile;
    if (!ComputeTileConfig(tile, coord.x, coord.z, task.config))
    {
        WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
        return;
    }
    RecastObjects recast;
    recast.polyMesh = rcAllocPolyMesh();
    recast.detailMesh = rcAllocPolyMeshDetail();
    recast.contours = rcAllocContourSet();
    NavMeshHeightfield heightfield;
    NavMeshBuildContext context;
    if (recast.polyMesh == nullptr || recast.detailMesh == nullptr || recast.contours == nullptr ||
        !heightfield.Create(tile.width, tile.height, tile.bmin, tile.bmax, tile.cs, tile.ch))
    {
        WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
        return;
    }

    for (const NavMeshBuildInput& input : task.inputs)
    {
        if (!OverlapsTileHorizontally(input, tile))
            continue;
        TriangleSoup soup;
        switch (input.shape)
        {
        case kNavMeshSourceMesh:
            if (!MeshSoup(soup, input))
                continue;
            break;
        case kNavMeshSourceBox:
            BoxSoup(soup, input);
            break;
        case kNavMeshSourceSphere:
            RoundSoup(soup, input, false);
            break;
        case kNavMeshSourceCapsule:
            RoundSoup(soup, input, true);
            break;
        default:
            continue;
        }
        const int triangleCount = int(soup.tris.size() / 3);
        if (Determinant3(input.matrix) < 0.0f && !soup.tris.empty())
            for (int t = 0; t < triangleCount; ++t)
                std::swap(soup.tris[size_t(t) * 3], soup.tris[size_t(t) * 3 + 1]);
        dynamic_array<uint8_t> areas(kMemTempAlloc);
        areas.resize_initialized(size_t(triangleCount), 0);
        if (input.area == 1)
        {
            for (uint8_t& area : areas)
                area = kNavMeshNotWalkableCode;
        }
        else if (triangleCount > 0)
        {
            rcMarkWalkableTriangles(&context, tile.walkableSlopeAngle, soup.verts.data(), int(soup.verts.size() / 3), soup.tris.data(), triangleCount, areas.data());
            for (uint8_t& area : areas)
                if (area == kNavMeshWalkableArea)
                    area = uint8_t(kNavMeshWalkableArea + input.area);
        }
        if (!heightfield.RasterizeTriangles(soup.verts.data(), soup.tris.data(), areas.data(), triangleCount, tile.walkableClimb))
        {
            WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
            return;
        }
    }

    heightfield.ReplaceArea(kNavMeshNotWalkableCode, kNavMeshNullArea);
    heightfield.FilterLowHangingWalkableObstacles(tile.walkableClimb);
    heightfield.FilterLedgeSpans(tile.walkableHeight, tile.walkableClimb);
    heightfield.FilterWalkableLowHeightSpans(tile.walkableHeight);

    bool empty = !heightfield.HasSpans();
    if (!empty)
    {
        recast.compact = rcAllocCompactHeightfield();
        if (recast.compact == nullptr || !heightfield.BuildCompact(tile.walkableHeight, tile.walkableClimb, *recast.compact))
        {
            WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
            return;
        }
        MarkModifierBoxes(task, tile, *recast.compact);
        if (!rcErodeWalkableArea(&context, tile.walkableRadius, *recast.compact) ||
            !rcBuildRegionsMonotone(&context, *recast.compact, tile.borderSize, tile.minRegionArea, 1) ||
            !rcBuildContours(&context, *recast.compact, tile.maxSimplificationError, tile.maxEdgeLen, *recast.contours, RC_CONTOUR_TESS_WALL_EDGES))
        {
            WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
            return;
        }
        empty = recast.contours->nconts == 0;
    }
    if (empty)
    {
        WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
        return;
    }
    if (!rcBuildPolyMesh(&context, *recast.contours, tile.maxVertsPerPoly, *recast.polyMesh))
    {
        WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
        return;
    }
    const rcPolyMesh& polyMesh = *recast.polyMesh;
    dynamic_array<uint32_t> flags(kMemTempAlloc);
    dynamic_array<uint8_t> areas(kMemTempAlloc);
    flags.resize_uninitialized(size_t(polyMesh.npolys));
    areas.resize_uninitialized(size_t(polyMesh.npolys));
    for (int p = 0; p < polyMesh.npolys; ++p)
    {
        areas[p] = uint8_t(polyMesh.areas[p] - kNavMeshWalkableArea);
        flags[p] = areas[p] < 32 ? 1u << areas[p] : 0u;
    }
    if (!rcBuildPolyMeshDetail(&context, polyMesh, *recast.compact, tile.detailSampleDist, tile.detailSampleMaxError, *recast.detailMesh))
    {
        WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
        return;
    }
    const rcPolyMeshDetail& detail = *recast.detailMesh;
    // The library's 8-bit detail triangles widened losslessly to four 16-bit values.
    dynamic_array<uint16_t> detailTris(kMemTempAlloc);
    detailTris.resize_uninitialized(size_t(detail.ntris) * 4);
    for (size_t i = 0; i < size_t(detail.ntris) * 4; ++i)
        detailTris[i] = detail.tris[i];

    NavMeshTileBuildParams params = {};
    params.verts = polyMesh.verts;
    params.vertCount = polyMesh.nverts;
    params.polys = polyMesh.polys;
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = polyMesh.npolys;
    params.nvp = polyMesh.nvp;
    params.detailMeshes = detail.meshes;
    params.detailVerts = detail.verts;
    params.detailVertsCount = detail.nverts;
    params.detailTris = detailTris.data();
    params.detailTriCount = detail.ntris;
    params.agentTypeID = agentTypeID;
    params.tileX = coord.x;
    params.tileY = coord.z;
    std::memcpy(params.bmin, polyMesh.bmin, sizeof(params.bmin));
    std::memcpy(params.bmax, polyMesh.bmax, sizeof(params.bmax));
    params.walkableHeight = task.settings.agentHeight;
    params.walkableRadius = task.settings.agentRadius;
    params.walkableClimb = task.settings.agentClimb;
    params.cs = task.config.cs;
    params.ch = task.config.ch;
    params.buildBvTree = true;
    if (!CreateNavMeshTileData(params, out))
        WriteEmptyNavMeshTile(out, coord.x, coord.z, agentTypeID);
}
}
