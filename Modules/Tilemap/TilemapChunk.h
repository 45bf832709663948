// A tilemap renderer's chunk: its geometry (one mesh per texture group of its tiles, in tilemap
// space, 16-bit indices) shared by counted reference between the chunk and the render nodes that
// draw it, so that a node keeps drawing what it took while the chunk is rebuilt or evicted.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <atomic>
#include <cstdint>

class Material;
class Tilemap;

// Position, colour (r, g, b, a bytes) and texture coordinates, in that order.
struct TilemapChunkVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TilemapChunkVertex) == 24, "chunk vertices are 24 bytes");

// A batch and a chunk mesh stay within these so that 16-bit indices never wrap.
inline constexpr uint32_t kTilemapBatchMaxVertices = 65534;
inline constexpr uint32_t kTilemapBatchMaxIndices = 3999;

// Channels every chunk mesh has; normals and tangents are added when the material asks for them.
inline constexpr uint32_t kTilemapChunkBaseChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// The channels a material pass may ask of the tilemap beyond the base: normal, colour, tangent.
inline constexpr uint32_t kTilemapPassChannels = (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent);

struct TilemapChunkMesh
{
    int32_t texture = 0; // instance id of the tiles' texture, 0 without one
    float texelSize[4] = {0, 0, 0, 0};
    // The base channels, plus normal and tangent when normals (3 floats a vertex) and tangents
    // (4 floats a vertex) are filled.
    uint32_t channels = kTilemapChunkBaseChannels;
    dynamic_array<TilemapChunkVertex> vertices{kMemTilemap};
    dynamic_array<float> normals{kMemTilemap};
    dynamic_array<float> tangents{kMemTilemap};
    dynamic_array<uint16_t> indices{kMemTilemap};
};

// The vertex channels the material's passes read (each pass's selected vertex variant), of which
// normal, colour and tangent count; colour always. Main thread; nothing is bound on the device.
uint32_t CollectTilemapMaterialChannels(Material* material);

class TilemapChunkRenderData
{
public:
    static TilemapChunkRenderData* Create();
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // Frees the data with the last reference.
    void Release();

    // Waits for the job filling the meshes; every reader of the meshes calls it first.
    void WaitForBuild() const;

    // The job filling the meshes, empty when none: written on the main thread when it is scheduled.
    JobFence buildFence;
    dynamic_array<TilemapChunkMesh> meshes{kMemTilemap};
    uint32_t tileCount = 0;

private:
    TilemapChunkRenderData() = default;
    std::atomic<int32_t> m_References{1};
};

struct TilemapChunk
{
    int32_t builtFrame = -1;
    int32_t lastUsedFrame = -1;
    TilemapChunkRenderData* data = nullptr;
};

// One tile placed in a chunk, before its vertices are written.
struct TilemapTileInstance
{
    int32_t spriteEntry;
    Matrix4x4f matrix;
    ColorRGBAf color;
};

// What a tile's sprite slot draws with: its mesh (16-bit indices), texture and channel addresses.
struct TilemapSpriteEntry
{
    const struct SharedMeshData* mesh = nullptr;
    int32_t texture = 0;
    float texelSize[4] = {0, 0, 0, 0};
    const uint8_t* positions = nullptr;
    uint32_t positionStride = 0;
    const uint8_t* uvs = nullptr;
    uint32_t uvStride = 0;
    // The mesh's positions and texture coordinates as chunk vertices (colour 0), read once per
    // rebuild rather than once per tile.
    dynamic_array<TilemapChunkVertex> vertices{kMemTempJobAlloc};
    // The mesh's own normals (3 floats) and tangents (4 floats) a vertex, empty when it has none.
    dynamic_array<float> normals{kMemTempJobAlloc};
    dynamic_array<float> tangents{kMemTempJobAlloc};
    uint32_t channels = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// The sprites of a rebuild pass, taken on the main thread (sprites are prepared and their meshes
// referenced there): one entry per tile-sprite slot, then one per animation-sprite slot.
class TilemapSpriteSnapshot
{
public:
    explicit TilemapSpriteSnapshot(const Tilemap& tilemap, uint32_t requiredChannels = 1u << kShaderChannelColor);
    ~TilemapSpriteSnapshot();
    TilemapSpriteSnapshot(const TilemapSpriteSnapshot&) = delete;
    TilemapSpriteSnapshot& operator=(const TilemapSpriteSnapshot&) = delete;

    dynamic_array<TilemapSpriteEntry> entries{kMemTempJobAlloc};
    size_t tileSpriteCount = 0;
    // Vertex colours are written in the active colour space (read here, not on the workers).
    bool linearColor = false;
    // What the renderer's material reads (CollectTilemapMaterialChannels): every batch has these.
    uint32_t requiredChannels = 1u << kShaderChannelColor;
};

// A tile colour as the 32-bit vertex colour (r, g, b, a bytes): each component clamped to 0..1 and
// rounded, red, green and blue through the sRGB-to-linear curve first in the linear colour space.
uint32_t TilemapVertexColor(const ColorRGBAf& color, bool linear);

// One texture's tiles of a chunk, gathered before their vertices are written.
struct TilemapChunkBatch
{
    int32_t texture = 0;
    float texelSize[4] = {0, 0, 0, 0};
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    // The sprite meshes' channels and the snapshot's required ones.
    uint32_t channels = 0;
    size_t rowStart = 0;
    dynamic_array<TilemapTileInstance> tiles{kMemTempJobAlloc};
};

// The gather step: the chunk's tiles in the sort order, grouped by texture within the batch
// limits (reads the tilemap and the snapshot). The build step: one mesh per batch into data
// (emptied first; reads only the batches and the snapshot).
void GatherTilemapChunk(const Tilemap& tilemap, const TilemapSpriteSnapshot& snapshot, int32_t cx, int32_t cy, int32_t chunkWidth, int32_t chunkHeight,
    int32_t sortOrder, dynamic_array<TilemapChunkBatch>& batches);
void BuildTilemapChunkMeshes(const TilemapSpriteSnapshot& snapshot, const dynamic_array<TilemapChunkBatch>& batches, const ColorRGBAf& tilemapColor,
    TilemapChunkRenderData& data);

// Builds the chunk at (cx, cy) of the given chunk size from the tilemap's tiles into data (emptied
// first): rows in the sort order, tiles grouped by texture within the batch limits. Runs on job
// workers: it reads the tilemap and the snapshot only.
void BuildTilemapChunk(const Tilemap& tilemap, const TilemapSpriteSnapshot& snapshot, int32_t cx, int32_t cy, int32_t chunkWidth, int32_t chunkHeight,
    int32_t sortOrder, TilemapChunkRenderData& data);
// The same with a snapshot of its own (main thread).
void BuildTilemapChunk(const Tilemap& tilemap, int32_t cx, int32_t cy, int32_t chunkWidth, int32_t chunkHeight, int32_t sortOrder, TilemapChunkRenderData& data);
