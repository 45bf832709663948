// Sliced and tiled sprite geometry: the section layout, the per-section tiling, the exact counts,
// the job that writes the quads and the single-quad fallback.
#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/SpriteGeometry.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// One usable slot of an axis: its length in the sprite and on the drawn shape, and where it begins
// in each. The index, 0 to 2, keeps its place among border, middle and border after unusable slots
// have been dropped.
struct AxisCell
{
    float source;
    float destination;
    float sourceStart;
    float destinationStart;
    int index;
};

// The valid cells of one axis, walked with running starts (an invalid cell advances them by its
// extents clamped at 0 and is not recorded).
int LayoutAxis(const float sources[3], const float destinations[3], AxisCell out[3])
{
    // With sources {0, 2, 1} and destinations {0, 3, 1} the first slot is skipped and the count is
    // 2. Index 1 starts at 0 in both, and index 2 starts at 2 in the sprite and 3 on the shape.
    int count = 0;
    float source = 0.0f, destination = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (sources[i] > 0.0f && destinations[i] > 0.0f)
            out[count++] = AxisCell{sources[i], destinations[i], source, destination, i};
        source += std::max(sources[i], 0.0f);
        // The middle length turns negative when the borders are wider than the shape. Clamping
        // keeps it from pulling the last border backwards: {0.5, -1, 0.5} puts that border at 0.5,
        // not at -0.5.
        destination += std::max(destinations[i], 0.0f);
    }
    return count;
}

Vector4f Twice(float x, float y) { return Vector4f(x, y, x, y); }

// Describes the whole mesh as one triangle list. The list is cleared first because a reused mesh
// may still hold entries from its former shape.
void WriteSubMesh(SharedMeshData& data, uint32_t indexCount, uint32_t vertexCount)
{
    data.subMeshes.clear();
    SubMesh& subMesh = data.subMeshes.emplace_back();
    subMesh.indexCount = indexCount;
    subMesh.vertexCount = vertexCount;
    subMesh.topology = kPrimitiveTriangles;
}

// Sizes the vertices, the 16-bit indices and the sub-mesh together so that their counts agree. It
// returns false if the vertices can't be resized, or if the index buffer does not end up with two
// bytes per index, so callers must not write after a failure.
bool ResizeTiledMesh(SharedMeshData& data, uint32_t vertexCount, uint32_t indexCount)
{
    if (!data.ResizeVertices(vertexCount))
        return false;
    data.ResizeIndices(indexCount);
    data.indexFormat = kMeshIndexFormat16;
    WriteSubMesh(data, indexCount, vertexCount);
    return data.indexBuffer.size() == size_t(indexCount) * 2;
}

// Owns the job data and one reference to the mesh, and gives up both when the geometry is done.
// The mesh goes first because its pointer is stored in the memory freed last.
void SpriteTilingJob(void* userData)
{
    SpriteTilingJobData* data = static_cast<SpriteTilingJobData*>(userData);
    BuildTiledGeometry(*data);
    ReleaseSharedMeshData(data->meshData);
    KavriFree(data, kMemTempJobAlloc);
}

// The tile count of one axis in tiled mode.
float AxisTileCount(float ratio, float threshold, float source, bool adaptive, bool forCounting)
{
    // A ratio of 2.5 means two full tiles and a half one. Geometry needs the 2.5 to cut the last
    // tile, while counting needs 3 because a cut tile still takes a whole quad.
    if (!adaptive)
        return forCounting ? std::ceil(ratio) : ratio;
    const float whole = std::floor(ratio);
    // Adaptive mode uses whole tiles and adds one when the leftover fraction passes the threshold.
    // With threshold 0.5 and source 1, a ratio of 2.6 gives 3 and 2.4 gives 2.
    const float n = threshold * source < ratio - whole ? whole + 1.0f : whole;
    // A ratio of 0.3 would round to 0; the lower limit of 1 keeps the section visible and makes
    // the count fit to divide by.
    return std::max(n, 1.0f);
}
}

// Cuts the shape into up to nine sections, so the output array must have room for nine. The
// border's components are left, bottom, right and top, in the same units as the sizes. Sections
// without area in the sprite or on the shape are left out, and a size of zero yields none.
void LayoutNineSliceSections(const Vector4f& border, const Vector2f& origin, const Vector2f& size, const Vector2f& spriteSize,
    NineSliceSection* out, int32_t& outCount)
{
    outCount = 0;
    const float signX = size.x < 0.0f ? -1.0f : 1.0f, signY = size.y < 0.0f ? -1.0f : 1.0f;
    const float absX = size.x * signX, absY = size.y * signY;
    const float L = border.x, B = border.y, R = border.z, T = border.w;
    // Borders that don't fit are shrunk in proportion. With left and right 1 and a width of 1 the
    // factor is 0.5, so each gets 0.5 and the negative middle is dropped by LayoutAxis. When both
    // borders are 0 the comparison is false, so nothing is divided by zero.
    const float sx = absX < L + R ? absX / (L + R) : 1.0f;
    const float sy = absY < B + T ? absY / (B + T) : 1.0f;
    const float columnSources[3] = {L, spriteSize.x - L - R, R};
    const float columnDestinations[3] = {L * sx, absX - L - R, R * sx};
    const float rowSources[3] = {B, spriteSize.y - B - T, T};
    const float rowDestinations[3] = {B * sy, absY - B - T, T * sy};
    AxisCell columns[3], rows[3];
    const int columnCount = LayoutAxis(columnSources, columnDestinations, columns);
    const int rowCount = LayoutAxis(rowSources, rowDestinations, rows);
    // A negative size is laid out with its absolute value and then moved by the size. With size -3
    // and origin 1.5 the sections run from -1.5 to 1.5, so the quads keep their winding.
    const float shiftX = signX < 0.0f ? size.x : 0.0f, shiftY = signY < 0.0f ? size.y : 0.0f;
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < columnCount; ++c)
        {
            NineSliceSection& section = out[outCount++];
            // Counts along rows from the lower left: 0 is that corner, 4 the middle and 8 the
            // upper right. The number does not change when other sections drop out.
            section.index = uint32_t(rows[r].index * 3 + columns[c].index);
            section.sourcePosition = Twice(columns[c].sourceStart, rows[r].sourceStart);
            section.sourceSize = Twice(columns[c].source, rows[r].source);
            section.destinationSize = Twice(columns[c].destination, rows[r].destination);
            section.destinationPosition =
                Twice(columns[c].destinationStart + origin.x + shiftX, rows[r].destinationStart + origin.y + shiftY);
        }
}

// Gives the size of one tile and how many fit on each axis. Source sizes must be above 0, which
// LayoutNineSliceSections ensures by dropping other cells. Outside tiled mode the section is one
// stretched tile.
void ComputeSectionTiling(const NineSliceSection& section, int32_t drawMode, bool adaptive, float threshold, Vector2f& tileSize, float& countX,
    float& countY)
{
    const Vector2f destination(section.destinationSize.x, section.destinationSize.y);
    const Vector2f source(section.sourceSize.x, section.sourceSize.y);
    if (drawMode != 2)
    {
        tileSize = destination;
        countX = countY = 1.0f;
        return;
    }
    const float ratioX = destination.x / source.x, ratioY = destination.y / source.y;
    if (adaptive)
    {
        countX = AxisTileCount(ratioX, threshold, source.x, true, false);
        countY = AxisTileCount(ratioY, threshold, source.y, true, false);
        // Whole tiles are stretched or squeezed to fill the section exactly: a length of 2.6 with
        // 3 tiles gives about 0.87 each.
        tileSize = Vector2f(destination.x / countX, destination.y / countY);
        return;
    }
    // Here tiles keep the sprite's own size and the count may be fractional, which leaves
    // BuildTiledGeometry to cut the last one.
    tileSize = source;
    countX = ratioX;
    countY = ratioY;
}

// Computes the mesh size before anything is written. It has to agree with the loops of
// BuildTiledGeometry, which refuses a section that does not fit. A section of 2.5 x 1.2 tiles
// counts as 3 * 2 = 6 quads, so 24 vertices and 36 indices.
void CountTiledGeometry(float threshold, int32_t drawMode, bool adaptive, const NineSliceSection* sections, int32_t sectionCount,
    uint32_t& outIndexCount, uint32_t& outVertexCount)
{
    outIndexCount = 0;
    outVertexCount = 0;
    for (int32_t i = 0; i < sectionCount; ++i)
    {
        if (drawMode != 2)
        {
            outVertexCount += 4;
            outIndexCount += 6;
            continue;
        }
        const NineSliceSection& s = sections[i];
        const float nx = AxisTileCount(s.destinationSize.x / s.sourceSize.x, threshold, s.sourceSize.x, adaptive, true);
        const float ny = AxisTileCount(s.destinationSize.y / s.sourceSize.y, threshold, s.sourceSize.y, adaptive, true);
        // Huge counts saturate, so that the size check refuses them rather than wrapping.
        const double quads = double(nx) * double(ny);
        const double vertices = double(outVertexCount) + 4.0 * quads, indices = double(outIndexCount) + 6.0 * quads;
        // The finite test also catches NaN, for which the comparison is false. Once a total is
        // saturated, later sections leave it there.
        outVertexCount = vertices >= 4294967295.0 || !std::isfinite(vertices) ? 0xFFFFFFFFu : uint32_t(vertices);
        outIndexCount = indices >= 4294967295.0 || !std::isfinite(indices) ? 0xFFFFFFFFu : uint32_t(indices);
    }
}

// Writes four vertices and six indices per tile into a mesh that must already have been sized.
// Each section is mapped into the sprite's texture rectangle, and each of its tiles repeats that
// same piece.
void BuildTiledGeometry(SpriteTilingJobData& data)
{
    SharedMeshData& mesh = *data.meshData;
    const VertexData& vertices = mesh.vertexData;
    uint8_t* positions = vertices.GetChannelPointer(kShaderChannelVertex);
    uint8_t* uvs = vertices.GetChannelPointer(kShaderChannelTexCoord0);
    if (positions == nullptr || uvs == nullptr)
        return;
    const uint32_t positionStride = vertices.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
    const uint32_t vertexCapacity = vertices.GetVertexCount();
    const uint32_t indexCapacity = uint32_t(mesh.indexBuffer.size() / (mesh.indexFormat == kMeshIndexFormat32 ? 4 : 2));
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.indexBuffer.data());
    const Vector2f invSize(1.0f / data.spriteSize.x, 1.0f / data.spriteSize.y);
    const Vector2f uvMin(data.uvRect.x, data.uvRect.y);
    const Vector2f uvSize(data.uvRect.z - data.uvRect.x, data.uvRect.w - data.uvRect.y);
    uint32_t vertex = 0, index = 0;
    for (int32_t s = 0; s < data.sectionCount; ++s)
    {
        const NineSliceSection& section = data.sections[s];
        Vector2f tile;
        float nx = 0, ny = 0;
        ComputeSectionTiling(section, data.drawMode, data.adaptive, data.threshold.x, tile, nx, ny);
        const uint32_t quads = uint32_t(std::ceil(nx) * std::ceil(ny));
        // Tested per section before its first write, so the loops below need no check of their
        // own; sections already written stay in the mesh.
        if (vertex + 4 * quads > vertexCapacity || index + 6 * quads > indexCapacity)
        {
            ErrorString(Format("Only allocated %d,%d but needs %d, %d for Sprite tiling generation", int(vertexCapacity), int(indexCapacity),
                int(vertex + 4 * quads), int(index + 6 * quads))
                            .c_str());
            return;
        }
        // The section's place in the sprite becomes a fraction of the texture rectangle. With a
        // rectangle from 0.25 to 0.75, a sprite 2 wide and a section from 0.5 to 1.5, the edges
        // are 0.375 and 0.625.
        const float su0 = uvMin.x + section.sourcePosition.x * invSize.x * uvSize.x;
        const float sv0 = uvMin.y + section.sourcePosition.y * invSize.y * uvSize.y;
        const float su1 = uvMin.x + (section.sourcePosition.x + section.sourceSize.x) * invSize.x * uvSize.x;
        const float sv1 = uvMin.y + (section.sourcePosition.y + section.sourceSize.y) * invSize.y * uvSize.y;
        for (int j = 0; ny > float(j); ++j)
        {
            // The last tile may be partial: with 2.5 tiles, rows 0 and 1 get 1 and row 2 gets 0.5.
            // Adaptive counts are whole, so each tile stays full there.
            const float fy = ny - float(j) > 1.0f || data.adaptive ? 1.0f : ny - float(j);
            const float vTop = (1.0f - fy) * sv0 + fy * sv1;
            for (int i = 0; nx > float(i); ++i)
            {
                const float fx = nx - float(i) > 1.0f || data.adaptive ? 1.0f : nx - float(i);
                // The texture is cut by the same fraction as the tile, so half a tile shows half
                // the picture instead of squeezing all of it.
                const float uRight = (1.0f - fx) * su0 + fx * su1;
                const float x0 = section.destinationPosition.x + float(i) * tile.x, y0 = section.destinationPosition.y + float(j) * tile.y;
                const float x1 = section.destinationPosition.x + (float(i) + fx) * tile.x;
                const float y1 = section.destinationPosition.y + (float(j) + fy) * tile.y;
                const Vector3f corners[4] = {Vector3f(x0, y0, 0), Vector3f(x1, y0, 0), Vector3f(x1, y1, 0), Vector3f(x0, y1, 0)};
                const Vector2f coords[4] = {Vector2f(su0, sv0), Vector2f(uRight, sv0), Vector2f(uRight, vTop), Vector2f(su0, vTop)};
                for (int k = 0; k < 4; ++k)
                {
                    std::memcpy(positions + size_t(vertex + k) * positionStride, &corners[k], sizeof(Vector3f));
                    std::memcpy(uvs + size_t(vertex + k) * uvStride, &coords[k], sizeof(Vector2f));
                }
                // The corners run counter-clockwise from the lower left, and this order turns them
                // into two clockwise triangles, as in the sprite's own rectangle mesh.
                static const uint16_t kQuad[6] = {0, 2, 1, 0, 3, 2};
                // Vertex numbers have to fit in 16 bits, so the limit on tiled vertices must never
                // exceed what this type can address.
                for (int k = 0; k < 6; ++k)
                    indices[index + k] = uint16_t(vertex + kQuad[k]);
                vertex += 4;
                index += 6;
            }
        }
    }
}

// Takes over one reference to the mesh whatever the outcome. True means a job has been scheduled
// and will fill the mesh and release the reference, so the mesh must not be read before the fence
// completes. False means no job runs: the mesh holds a single stretched quad, if it could be
// resized, or was left alone when memory ran out.
bool GenerateSpriteTiledRenderData(JobFence& fence, SharedMeshData* meshData, const Vector2f& size, int32_t drawMode, bool adaptive,
    float threshold, const Sprite& sprite)
{
    if (meshData == nullptr)
        return false;
    const float ppu = sprite.GetPixelsToUnits();
    // An unusable scale becomes 0, which makes the sprite size and borders 0. No section survives
    // that, and the function ends quietly in the single quad.
    const float invPPU = ppu > 0.0f && std::isfinite(ppu) ? 1.0f / ppu : 0.0f;
    const Rectf& rect = sprite.GetRect();
    const Vector4f& border = sprite.GetBorder();
    const Vector4f borderUnits(border.x * invPPU, border.y * invPPU, border.z * invPPU, border.w * invPPU);
    const Vector2f spriteSize(rect.width * invPPU, rect.height * invPPU);
    const Vector2f& pivot = sprite.GetPivot();
    const Vector2f safeSize(std::isfinite(size.x) ? size.x : 0.0f, std::isfinite(size.y) ? size.y : 0.0f);
    // Places the pivot at the local origin: pivot 0.5 and width 4 start the shape at -2.
    const Vector2f origin(-pivot.x * safeSize.x, -pivot.y * safeSize.y);

    void* memory = KavriMallocAligned(sizeof(SpriteTilingJobData), kMemTempJobAlloc, 16, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        ReleaseSharedMeshData(meshData);
        return false;
    }
    SpriteTilingJobData* job = new (memory) SpriteTilingJobData();
    LayoutNineSliceSections(borderUnits, origin, safeSize, spriteSize, job->sections, job->sectionCount);
    uint32_t indexCount = 0, vertexCount = 0;
    CountTiledGeometry(threshold, drawMode, adaptive, job->sections, job->sectionCount, indexCount, vertexCount);

    // The texture coordinates of the sprite's corners.
    Vector4f uvRect(0, 0, 1, 1);
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (const Texture2D* texture = rd.ResolveTexture())
    {
        // Two opposite corners are enough, since the sections interpolate between them. They use
        // the sprite's natural size, not the drawn size, so that they match the stored transform.
        const Vector3f corners[2] = {Vector3f(-pivot.x * spriteSize.x, -pivot.y * spriteSize.y, 0),
            Vector3f((1.0f - pivot.x) * spriteSize.x, (1.0f - pivot.y) * spriteSize.y, 0)};
        Vector2f coords[2];
        const int32_t rotation = int32_t((rd.settingsRaw & kSpriteSettingPackingRotationMask) >> kSpriteSettingPackingRotationShift);
        GenerateSpriteTexCoords(StridedVector2{reinterpret_cast<uint8_t*>(coords), int32_t(sizeof(Vector2f))},
            reinterpret_cast<const uint8_t*>(coords + 2), ConstStridedVector2{reinterpret_cast<const uint8_t*>(corners), int32_t(sizeof(Vector3f))},
            *texture, pivot, rect, rd.uvTransform, rd.textureRect, rd.textureRectOffset, rotation, rd.downscaleMultiplier);
        uvRect = Vector4f(coords[0].x, coords[0].y, coords[1].x, coords[1].y);
    }

    // The limits are tested before the resize, so a saturated count never reaches the allocator.
    if (vertexCount >= 1 && vertexCount <= kMaxTiledSpriteVertices && indexCount >= 1 && indexCount <= kMaxTiledSpriteIndices &&
        ResizeTiledMesh(*meshData, vertexCount, indexCount))
    {
        job->uvRect = uvRect;
        job->threshold = Vector4f(threshold, threshold, threshold, threshold);
        job->spriteSize = Vector4f(spriteSize.x, spriteSize.y, 0, 0);
        job->meshData = meshData;
        job->drawMode = drawMode;
        job->adaptive = adaptive;
        // The fields must be complete by now. From here on the job owns its data and may already
        // have freed it, so nothing may touch it afterwards.
        ScheduleJobWithDefaultDependency(fence, SpriteTilingJob, job);
        return true;
    }
    // Zero counts are an ordinary empty layout and log nothing; the message is for shapes over the
    // limits or a mesh that could not be resized.
    if (vertexCount != 0 && indexCount != 0)
        ErrorString(Format("Cannot generate 9 slice most likely because the size is too big. Requires %d vertices and %d indices", int(vertexCount),
            int(indexCount))
                        .c_str());
    if (ResizeTiledMesh(*meshData, 4, 6))
    {
        uint8_t* positions = meshData->vertexData.GetChannelPointer(kShaderChannelVertex);
        uint8_t* uvs = meshData->vertexData.GetChannelPointer(kShaderChannelTexCoord0);
        const uint32_t positionStride = meshData->vertexData.GetChannelStride(kShaderChannelVertex);
        const uint32_t uvStride = meshData->vertexData.GetChannelStride(kShaderChannelTexCoord0);
        // These corners start at the lower left and go up first, unlike the tiled quads, so they
        // need the index order of kFallback. The borders are ignored and the whole sprite is
        // stretched over the size.
        const Vector3f corners[4] = {Vector3f(origin.x, origin.y, 0), Vector3f(origin.x, origin.y + safeSize.y, 0),
            Vector3f(origin.x + safeSize.x, origin.y + safeSize.y, 0), Vector3f(origin.x + safeSize.x, origin.y, 0)};
        const Vector2f coords[4] = {Vector2f(uvRect.x, uvRect.y), Vector2f(uvRect.x, uvRect.w), Vector2f(uvRect.z, uvRect.w), Vector2f(uvRect.z, uvRect.y)};
        for (int k = 0; k < 4 && positions != nullptr && uvs != nullptr; ++k)
        {
            std::memcpy(positions + size_t(k) * positionStride, &corners[k], sizeof(Vector3f));
            std::memcpy(uvs + size_t(k) * uvStride, &coords[k], sizeof(Vector2f));
        }
        static const uint16_t kFallback[6] = {0, 1, 3, 1, 2, 3};
        std::memcpy(meshData->indexBuffer.data(), kFallback, sizeof(kFallback));
    }
    // No job was scheduled, so this path must itself undo what the job would have cleaned up: the
    // mesh reference and the job's memory.
    ReleaseSharedMeshData(meshData);
    job->~SpriteTilingJobData();
    KavriFree(job, kMemTempJobAlloc);
    return false;
}
