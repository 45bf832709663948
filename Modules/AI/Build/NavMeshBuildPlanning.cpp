// Build planning: inputs brought into the data's space, the build region, one Recast configuration
// for it, the tile grid, the input hash of every tile (in parallel), and the batch of tiles whose
// hash the data does not have yet.
#include "Modules/AI/Build/NavMeshBuildTypes.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash128.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Boxes that merely touch count as overlapping: 0 to 1 and 1 to 2 intersect on that axis. Flat
    // sources, such as a plane with no height, therefore still match.
    bool Intersects(const float* aMin, const float* aMax, const float* bMin, const float* bMax)
    {
        for (int k = 0; k < 3; ++k)
            if (aMin[k] > bMax[k] || aMax[k] < bMin[k])
                return false;
        return true;
    }

    // Computes a times b with element (r, c) stored at c * 4 + r. The output is written while the
    // inputs are still being read, so it must not be the same array as either of them.
    void MultiplyColumnMajor(const float* a, const float* b, float* out)
    {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a[k * 4 + r] * b[c * 4 + k];
                out[c * 4 + r] = sum;
            }
    }

    // The same hash object is passed from piece to piece, so the order of the calls is part of the
    // result.
    void HashPiece(Hash128& hash, const void* data, size_t length) { SpookyHash128(data, length, hash); }

    // Settings and bounds come from scripts and stored data: conversions saturate (NaN gives 0)
    // instead of overflowing.
    int SaturateToInt(float value, int low, int high)
    {
        // Only NaN differs from itself. It becomes 0, or the nearer limit when 0 lies outside the
        // range.
        if (!(value == value))
            return 0 < low ? low : (0 > high ? high : 0);
        // The limits are compared as floats before the cast, because casting an out-of-range float
        // to int is undefined. The final cast cuts toward zero, so callers that need floor or ceil
        // apply it first.
        if (value <= float(low))
            return low;
        if (value >= float(high))
            return high;
        return int(value);
    }

    // As a float this limit rounds to 2147483008, which still fits in an int.
    const int kIntLimit = 2147483000;
    // Far beyond any scene a build can hold in memory; a larger grid is refused.
    const int64_t kMaxBuildTiles = int64_t(1) << 20;
}

void CalculateBoxSourceBounds(float* outMin, float* outMax, const float* m, const float* size)
{
    // Each axis extent sums the absolute contributions of the three half sizes, so rotation and
    // negative scale both work. A size of (4, 2, 1) turned 90 degrees about Y gives extents of
    // (0.5, 1, 2).
    const float hx = 0.5f * size[0], hy = 0.5f * size[1], hz = 0.5f * size[2];
    const float e[3] = {std::fabs(m[0] * hx) + std::fabs(m[4] * hy) + std::fabs(m[8] * hz), std::fabs(m[1] * hx) + std::fabs(m[5] * hy) + std::fabs(m[9] * hz),
        std::fabs(m[2] * hx) + std::fabs(m[6] * hy) + std::fabs(m[10] * hz)};
    for (int k = 0; k < 3; ++k)
    {
        outMin[k] = m[12 + k] - e[k];
        outMax[k] = m[12 + k] + e[k];
    }
}

// Cuts the tile's square of cells to the build region and then adds the border. With cs 0.25, tile
// size 256, border 5 and a region from x 10.1 to 100, the region spans cells 40 to 400. Tile 1
// keeps cells 256 to 400, so its width is 154 and it runs from 62.75 to 101.25.
bool ComputeTileConfig(rcConfig& tile, int tx, int tz, const rcConfig& build)
{
    const int ts = build.tileSize;
    const int b = build.borderSize;
    const float r = 1.0f / build.cs;
    const int64_t gx0 = SaturateToInt(std::floor(r * build.bmin[0]), -kIntLimit, kIntLimit);
    const int64_t gz0 = SaturateToInt(std::floor(r * build.bmin[2]), -kIntLimit, kIntLimit);
    const int64_t gx1 = SaturateToInt(std::ceil(r * build.bmax[0]), -kIntLimit, kIntLimit);
    const int64_t gz1 = SaturateToInt(std::ceil(r * build.bmax[2]), -kIntLimit, kIntLimit);
    // The products are 64-bit because a tile coordinate times the tile size can exceed an int.
    const int64_t tileZ = int64_t(tz) * ts, tileX = int64_t(tx) * ts;
    const int64_t z0 = gz0 > tileZ ? gz0 : tileZ;
    const int64_t z1 = tileZ + ts < gz1 ? tileZ + ts : gz1;
    const int64_t x0 = gx0 > tileX ? gx0 : tileX;
    const int64_t x1 = tileX + ts < gx1 ? tileX + ts : gx1;
    // A tile may have no cells left. If the region ends exactly at cell 256, the planner still
    // lists tile 1, whose range is then 256 to 256.
    if (z0 >= z1 || x0 >= x1)
        return false;
    // The vertical range is copied unchanged, so all tiles of a build share one height origin.
    tile = build;
    tile.bmin[0] = float(x0 - b) * build.cs;
    tile.bmin[2] = float(z0 - b) * build.cs;
    tile.bmax[0] = float(x1 + b) * build.cs;
    tile.bmax[2] = float(z1 + b) * build.cs;
    tile.width = int(x1 - x0 + 2 * b);
    tile.height = int(z1 - z0 + 2 * b);
    return true;
}

void HashTileInputsJob(void* userData, unsigned index)
{
    NavMeshBuildTask* task = static_cast<NavMeshBuildTask*>(userData);
    NavMeshTileData& result = task->results[index];
    // Each job writes only to its own result, which lets them run in parallel. An unset hash tells
    // the planner that this tile has nothing to build.
    result.m_Hash = Hash128();
    if (task->cancelled.load(std::memory_order_acquire))
        return;
    const NavMeshTileCoord coord = task->tiles[index];
    rcConfig tile;
    if (!ComputeTileConfig(tile, coord.x, coord.z, task->config))
        return;
    Hash128 hash;
    uint8_t image[56];
    // The settings are part of every tile's hash, so changing one that the image holds rebuilds
    // all tiles.
    NavMeshBuildSettingsImage(task->settings, image);
    HashPiece(hash, image, sizeof(image));
    HashPiece(hash, &coord.x, 4);
    HashPiece(hash, &coord.z, 4);
    // These bounds are already cut to the region. Moving a side edge alters just the tiles it
    // cuts, but a new height range alters every tile.
    HashPiece(hash, tile.bmin, 12);
    HashPiece(hash, tile.bmax, 12);
    bool any = false;
    for (const NavMeshBuildInput& input : task->inputs)
    {
        // The tile's bounds include the border, so a source just outside the tile proper still
        // counts.
        if (!Intersects(input.boundsMin, input.boundsMax, tile.bmin, tile.bmax))
            continue;
        any = true;
        HashPiece(hash, input.matrix, 64);
        HashPiece(hash, &input.area, 1);
        HashPiece(hash, &input.shape, 1);
        if (input.shape != kNavMeshSourceMesh)
            HashPiece(hash, input.size, 12);
        else if (input.mesh != nullptr)
        {
            const VertexData& vertices = input.mesh->vertexData;
            const uint8_t* positions = vertices.GetDataPtr() != nullptr ? vertices.GetChannelPointer(kShaderChannelVertex) : nullptr;
            if (positions != nullptr)
            {
                const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
                // Only the 12 position bytes of each vertex are hashed, stepping by the stride, so
                // a change in other vertex channels does not cause a rebuild.
                for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
                    HashPiece(hash, positions + size_t(v) * stride, 12);
            }
            if (!input.mesh->indexBuffer.empty())
                HashPiece(hash, input.mesh->indexBuffer.data(), input.mesh->indexBuffer.size());
        }
    }
    // A tile that no input touches keeps the unset hash.
    if (any)
        result.m_Hash = hash;
}

void PlanNavMeshBuild(const NavMeshData* data, NavMeshBuildTask* task, const NavMeshBuildSettings& settings, const AABB& localBounds)
{
    Matrix4x4f inverse;
    // Source matrices are multiplied by the inverse of the data's position and rotation, so moving
    // the data together with its sources leaves the local matrices the same apart from rounding.
    inverse.SetInverseTranslationRotation(data->GetPosition(), data->GetRotation());
    const float kInfinity = std::numeric_limits<float>::infinity();
    for (NavMeshBuildInput& input : task->inputs)
    {
        float local[16];
        // The product goes to a temporary first, since input.matrix is also an operand.
        MultiplyColumnMajor(inverse.m_Data, input.matrix, local);
        std::memcpy(input.matrix, local, sizeof(local));
        Matrix4x4f matrix;
        std::memcpy(matrix.m_Data, input.matrix, sizeof(local));
        switch (input.shape)
        {
        case kNavMeshSourceMesh:
        {
            AABB box;
            TransformAABBByCorners(input.meshBounds, matrix, box);
            for (int k = 0; k < 3; ++k)
            {
                input.boundsMin[k] = box.m_Center[k] - box.m_Extent[k];
                input.boundsMax[k] = box.m_Center[k] + box.m_Extent[k];
            }
            break;
        }
        case kNavMeshSourceBox:
        case kNavMeshSourceSphere:
        case kNavMeshSourceCapsule:
        case kNavMeshSourceModifierBox:
            // Spheres and capsules are bounded by the box of their size as well, which may be
            // larger than the shape.
            CalculateBoxSourceBounds(input.boundsMin, input.boundsMax, input.matrix, input.size);
            break;
        default:
            ErrorString(Format("RuntimeNavMeshBuilder. Unknown source type: %i\n", int(input.shape)).c_str());
            break;
        }
    }

    float buildMin[3], buildMax[3];
    for (int k = 0; k < 3; ++k)
    {
        buildMin[k] = localBounds.m_Center[k] - localBounds.m_Extent[k];
        buildMax[k] = localBounds.m_Center[k] + localBounds.m_Extent[k];
    }
    // The union starts inside out, so the first accepted input sets it and no special case is
    // needed.
    float unionMin[3] = {kInfinity, kInfinity, kInfinity};
    float unionMax[3] = {-kInfinity, -kInfinity, -kInfinity};
    for (size_t i = 0; i < task->inputs.size();)
    {
        NavMeshBuildInput& input = task->inputs[i];
        if (Intersects(input.boundsMin, input.boundsMax, buildMin, buildMax))
        {
            for (int k = 0; k < 3; ++k)
            {
                unionMin[k] = std::fmin(unionMin[k], input.boundsMin[k]);
                unionMax[k] = std::fmax(unionMax[k], input.boundsMax[k]);
            }
            ++i;
            continue;
        }
        // An input dropped here is no longer in the list when the remaining inputs are released,
        // so its mesh data has to be released now. The last input then takes its place, and the
        // index stays put so that this one is tested too.
        if (input.mesh != nullptr)
            ReleaseSharedMeshData(input.mesh);
        input = task->inputs.back();
        task->inputs.pop_back();
    }

    task->settings = settings;
    const size_t existing = data->GetNavMeshTiles().size();
    float regionMin[3], regionMax[3];
    // The region is the overlap of the requested bounds and the union of the inputs. Zero
    // thickness on an axis is accepted, as a flat floor has none.
    bool region = !task->inputs.empty();
    for (int k = 0; k < 3 && region; ++k)
    {
        regionMin[k] = std::fmax(buildMin[k], unionMin[k]);
        regionMax[k] = std::fmin(buildMax[k], unionMax[k]);
        region = regionMin[k] <= regionMax[k];
    }
    if (!region)
    {
        // With nothing to build from, every existing tile is listed for removal and no job is
        // started.
        task->removedTiles.clear();
        for (size_t j = 0; j < existing; ++j)
            task->removedTiles.push_back(int32_t(j));
        task->fence = JobFence();
        ReleaseNavMeshBuildInputs(task);
        return;
    }

    rcConfig& cfg = task->config;
    std::memset(&cfg, 0, sizeof(cfg));
    // The comparison also turns a NaN cell size into 0.01.
    cfg.cs = settings.cellSize > 0.01f ? settings.cellSize : 0.01f;
    for (int k = 0; k < 3; ++k)
    {
        cfg.bmin[k] = regionMin[k];
        cfg.bmax[k] = regionMax[k];
    }
    // The raised top leaves headroom for an agent standing at the top of the region.
    cfg.bmax[1] = regionMax[1] + (settings.agentHeight + 0.1f);
    // Cells start half as high as they are wide and are coarsened if agent height plus climb would
    // take more than 255 of them. With cs 0.01, a height of 2 and a climb of 0.4 would need 480
    // cells, so ch becomes 2.4 / 255, about 0.0094.
    cfg.ch = cfg.cs * 0.5f;
    // Compared as whole counts; the float comparison is the integer one within the int range.
    if (std::ceil((settings.agentHeight + settings.agentClimb) / cfg.ch) > 255.0f)
        cfg.ch = (settings.agentHeight + settings.agentClimb) / 255.0f;
    // The whole region must also fit 16-bit span heights: 1000 units at ch 0.01 would be 100000
    // cells, so ch becomes about 0.0153.
    if (std::ceil((cfg.bmax[1] - cfg.bmin[1]) / cfg.ch) > 65534.0f)
        cfg.ch = (cfg.bmax[1] - cfg.bmin[1]) / 65535.0f;
    cfg.walkableSlopeAngle = settings.agentSlope < 0.1f ? 0.1f : (settings.agentSlope > 90.0f ? 90.0f : settings.agentSlope);
    // Span heights are 16-bit, and the agent's radius never exceeds a tile's cells many times over.
    cfg.walkableHeight = SaturateToInt(std::floor(settings.agentHeight / cfg.ch), 0, 0xFFFF);
    cfg.walkableClimb = SaturateToInt(std::ceil(settings.agentClimb / cfg.ch), 0, 0xFFFF);
    // The climb is held below the agent's height, and never under 0: a height of 4 cells with a
    // climb of 6 gives a climb of 3.
    if (cfg.walkableHeight <= cfg.walkableClimb)
        cfg.walkableClimb = cfg.walkableHeight - 1 > 0 ? cfg.walkableHeight - 1 : 0;
    // The small subtraction keeps rounding noise from adding a cell: a radius of 0.5 at cs 0.25
    // stays 2 cells.
    cfg.walkableRadius = SaturateToInt(std::ceil(settings.agentRadius / cfg.cs - cfg.cs * 0.01f), 0, 4096);
    cfg.maxEdgeLen = 0;
    cfg.maxSimplificationError = 1.3f;
    // The area is converted to cells: 2 square units at cs 0.25 are 32 cells.
    cfg.minRegionArea = SaturateToInt(settings.minRegionArea / (cfg.cs * cfg.cs), 0, kIntLimit);
    cfg.mergeRegionArea = 1;
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleMaxError = cfg.ch;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.tileSize = settings.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3;
    // This is the size of a full tile; ComputeTileConfig replaces it for each tile it cuts.
    cfg.width = cfg.tileSize + 2 * cfg.borderSize;
    cfg.height = cfg.width;

    const float tw = float(cfg.tileSize) * cfg.cs;
    // Tiles are counted from the data's local origin, not from the region's corner, so a tile
    // covers the same ground in every build with the same tile width. For a width of 64, a range
    // of -10 to 100 gives tiles -1 to 1.
    const int minTx = SaturateToInt(std::floor(cfg.bmin[0] / tw), -kIntLimit, kIntLimit), minTz = SaturateToInt(std::floor(cfg.bmin[2] / tw), -kIntLimit, kIntLimit);
    const int maxTx = SaturateToInt(std::floor(cfg.bmax[0] / tw), -kIntLimit, kIntLimit), maxTz = SaturateToInt(std::floor(cfg.bmax[2] / tw), -kIntLimit, kIntLimit);
    task->tiles.clear();
    const int64_t tileCount = (int64_t(maxTx) - minTx + 1) * (int64_t(maxTz) - minTz + 1);
    if (!(tw > 0.0f) || tileCount <= 0 || tileCount > kMaxBuildTiles)
    {
        // Nothing is built and nothing removed: the data stays as it was.
        ErrorString(Format("RuntimeNavMeshBuilder. The build region needs %lld tiles, more than the %lld a build can hold", (long long)tileCount,
            (long long)kMaxBuildTiles).c_str());
        task->removedTiles.clear();
        task->results.clear();
        task->fence = JobFence();
        ReleaseNavMeshBuildInputs(task);
        return;
    }
    for (int tz = minTz; tz <= maxTz; ++tz)
        for (int tx = minTx; tx <= maxTx; ++tx)
            task->tiles.push_back(NavMeshTileCoord{tx, tz});
    task->results.clear();
    task->results.resize_initialized(task->tiles.size());

    JobFence hashFence;
    // The hashes are read right below, so this batch has to be finished on return. The tile batch
    // at the end instead leaves its fence in the task.
    RunNavMeshBuildBatch(hashFence, HashTileInputsJob, task, int(task->tiles.size()), nullptr, true);

    const NavMeshTileDataList& tiles = data->GetNavMeshTiles();
    task->removedTiles.clear();
    // An existing tile stays if any result has its hash. This has to run before the results are
    // compacted, because afterwards unchanged tiles are gone from the list and would look removed.
    for (size_t j = 0; j < tiles.size(); ++j)
    {
        bool kept = false;
        for (const NavMeshTileData& result : task->results)
            kept = kept || result.m_Hash == tiles[j].m_Hash;
        if (!kept)
            task->removedTiles.push_back(int32_t(j));
    }
    dynamic_array<int32_t> build(kMemTempAlloc);
    for (size_t j = 0; j < task->results.size(); ++j)
    {
        const Hash128& hash = task->results[j].m_Hash;
        if (!hash.IsValid())
            continue;
        bool present = false;
        for (const NavMeshTileData& tile : tiles)
            present = present || tile.m_Hash == hash;
        // A hash the data already holds means the tile's inputs are unchanged, so it is not built
        // again.
        if (!present)
            build.push_back(int32_t(j));
    }
    // The kept entries move to the front in place. The indices ascend, so an entry is read before
    // its slot is overwritten: for 1 and 3, slot 0 takes entry 1 and slot 1 takes entry 3.
    for (size_t k = 0; k < build.size(); ++k)
    {
        const size_t j = size_t(build[k]);
        if (k < j)
        {
            task->tiles[k] = task->tiles[j];
            task->results[k].m_Hash = task->results[j].m_Hash;
        }
    }
    // Both lists are cut to the same length, so one index still names a tile and its result.
    task->results.resize_initialized(build.size());
    task->tiles.resize_uninitialized(build.size());
    // The tile jobs still need the inputs, so releasing them is handed to the batch. With no tile
    // to build there is no batch, and they are released directly.
    if (!build.empty())
        RunNavMeshBuildBatch(task->fence, BuildTileJob, task, int(build.size()), ReleaseNavMeshBuildInputs, false);
    else
    {
        ReleaseNavMeshBuildInputs(task);
        task->fence = JobFence();
    }
}
