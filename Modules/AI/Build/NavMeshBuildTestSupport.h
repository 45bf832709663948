// Test support for runtime builds: box and modifier sources, a navigation world with a main job
// queue of a chosen worker count, and readers of the built tiles.
#pragma once

#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"

#include <cstring>
#include <memory>
#include <vector>

namespace NavMeshTest
{
    // The matrix has no rotation and unit scale, with the centre as its translation. Fields not
    // set here stay zero, including instanceID, which the builder takes as no object.
    inline NavMeshBuildSource BoxSource(const Vector3f& center, const Vector3f& size, int area = 0, int shape = kNavMeshSourceBox)
    {
        NavMeshBuildSource source = {};
        source.transform[0] = source.transform[5] = source.transform[10] = source.transform[15] = 1.0f;
        source.transform[12] = center.x;
        source.transform[13] = center.y;
        source.transform[14] = center.z;
        source.size[0] = size.x;
        source.size[1] = size.y;
        source.size[2] = size.z;
        source.shape = shape;
        source.area = area;
        return source;
    }

    inline AABB BuildBounds(float extent = 50.0f) { return AABB(Vector3f(0, 0, 0), Vector3f(extent, extent, extent)); }

    class BuildWorld : public NavigationWorld
    {
    public:
        // The watchdog exists before the queue is created. With zero workers no queue is created
        // here, and RunNavMeshBuildBatch works on the calling thread when there is none.
        explicit BuildWorld(int workers = 2) : m_Watchdog(std::make_unique<JobTestWatchdog>("navigation build test", 120))
        {
            if (workers > 0)
                CreateJobQueue("NavMesh Build Test", "NavMesh Build Worker", workers);
        }
        ~BuildWorld()
        {
            // Runs before the watchdog member and the base class are destroyed, so the watchdog
            // still covers a shutdown that hangs.
            if (HasJobQueue())
                DestroyJobQueue();
        }

    private:
        std::unique_ptr<JobTestWatchdog> m_Watchdog;
    };

    struct TileSummary
    {
        int polygons = 0;
        int vertices = 0;
        // The box starts inside out so that the first vertex replaces both ends. Without vertices
        // it stays that way, with bmin above bmax.
        float bmin[3] = {1e30f, 1e30f, 1e30f};
        float bmax[3] = {-1e30f, -1e30f, -1e30f};
        std::vector<int> areas;
    };

    // Counts and the extent of the polygon vertices over every tile of the data.
    inline TileSummary Summarize(const NavMeshData& data)
    {
        TileSummary summary;
        for (const NavMeshTileData& tile : data.GetNavMeshTiles())
        {
            // A blob too short for a header is passed over, so it adds nothing to the counts.
            if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
            summary.polygons += header.polyCount;
            summary.vertices += header.vertCount;
            // Vertices follow the header directly, three floats each.
            const float* verts = reinterpret_cast<const float*>(tile.m_MeshData.data() + sizeof(header));
            for (int v = 0; v < header.vertCount; ++v)
                for (int k = 0; k < 3; ++k)
                {
                    summary.bmin[k] = std::min(summary.bmin[k], verts[v * 3 + k]);
                    summary.bmax[k] = std::max(summary.bmax[k], verts[v * 3 + k]);
                }
            // Polygons come after the vertices at 12 bytes per vertex, so 10 vertices put them 120
            // bytes past the header.
            const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(tile.m_MeshData.data() + sizeof(header) + 12 * size_t(header.vertCount));
            for (int p = 0; p < header.polyCount; ++p)
                summary.areas.push_back(polys[p].area);
        }
        return summary;
    }

    // Addresses come in tile order and are borrowed from the data. Comparing lists taken before
    // and after a build shows which tiles kept their storage; an old address must not be read once
    // its blob has been freed.
    inline std::vector<const uint8_t*> BlobAddresses(const NavMeshData& data)
    {
        std::vector<const uint8_t*> addresses;
        for (const NavMeshTileData& tile : data.GetNavMeshTiles())
            addresses.push_back(tile.m_MeshData.data());
        return addresses;
    }
}
