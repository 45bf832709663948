// Chunk geometry: the tiles of one chunk gathered in the renderer's sort order into texture
// batches, each written as one mesh of the tiles' sprite meshes placed by orientation, tile
// transform, cell and anchor.
#include "Modules/Tilemap/TilemapChunk.h"

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Modules/Tilemap/TilemapRenderer.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace
{
typedef TilemapSpriteEntry SpriteEntry;

// A float channel of at least the given width, copied tightly (width floats a vertex); left empty
// when the mesh lacks it.
void CopyFloatChannel(const VertexData& vertices, int channel, uint32_t width, dynamic_array<float>& out)
{
    // A mismatch leaves out empty, which WriteTileDirections takes as the sign to generate the
    // direction from the tile matrix. A wider channel is accepted and its extra components are
    // dropped.
    if (!vertices.HasChannel(channel) || vertices.GetChannel(channel).format != kVertexFormatFloat || vertices.GetChannel(channel).dimension < width)
        return;
    const uint8_t* at = vertices.GetChannelPointer(channel);
    const uint32_t stride = vertices.GetChannelStride(channel);
    out.resize_uninitialized(size_t(vertices.GetVertexCount()) * width);
    // The channel may be interleaved with others, so each vertex is read at the mesh's stride and
    // written width floats apart. With width 3, vertex 2 starts at out[6].
    for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
        std::memcpy(&out[size_t(i) * width], at + size_t(i) * stride, width * sizeof(float));
}

// Each early return hands back an entry whose mesh is still null. GatherTilemapChunk skips tiles
// with such an entry and the snapshot's destructor releases nothing for it, so these returns must
// stay ahead of AcquireMeshData.
SpriteEntry MakeEntry(int32_t spriteID)
{
    SpriteEntry entry;
    Object* object = spriteID != 0 ? FindOrLoadObject(spriteID) : nullptr;
    if (object == nullptr || !object->Is<Sprite>())
        return entry;
    Sprite& sprite = *static_cast<Sprite*>(object);
    sprite.PrepareForRendering(false);
    const SpriteRenderData& data = sprite.GetRenderData();
    const SharedMeshData* mesh = data.GetMeshData();
    // The index buffer is read as 16-bit values further on, so a mesh with another index format is
    // left out instead of being misread.
    if (mesh == nullptr || !mesh->vertexData.HasChannel(kShaderChannelVertex) || mesh->indexFormat != kMeshIndexFormat16)
        return entry;
    // The snapshot holds a reference: a sprite changed while the jobs run keeps this mesh alive.
    mesh = data.AcquireMeshData();
    // From here the entry owns one reference, given back in the snapshot's destructor. The raw
    // position, coordinate and index pointers set below point into this mesh and rely on that
    // reference.
    entry.mesh = mesh;
    const VertexData& vertices = mesh->vertexData;
    entry.positions = vertices.GetChannelPointer(kShaderChannelVertex);
    entry.positionStride = vertices.GetChannelStride(kShaderChannelVertex);
    if (vertices.HasChannel(kShaderChannelTexCoord0) && vertices.GetChannel(kShaderChannelTexCoord0).format == kVertexFormatFloat)
    {
        entry.uvs = vertices.GetChannelPointer(kShaderChannelTexCoord0);
        entry.uvStride = vertices.GetChannelStride(kShaderChannelTexCoord0);
    }
    entry.indices = reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data());
    // The buffer is sized in bytes: 12 bytes are 6 indices, the two triangles of a quad.
    entry.indexCount = uint32_t(mesh->indexBuffer.size() / 2);
    entry.vertices.resize_uninitialized(vertices.GetVertexCount());
    for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
    {
        TilemapChunkVertex& v = entry.vertices[i];
        // Three floats go over x, y and z in one copy, and two over u and v below, so both copies
        // depend on the member order of TilemapChunkVertex.
        std::memcpy(&v.x, entry.positions + size_t(i) * entry.positionStride, 3 * sizeof(float));
        // The array came uninitialised, so these fields are set even where nothing better is
        // known. WriteTile puts in the colour later, and a mesh without float texture coordinates
        // keeps 0, 0.
        v.color = 0;
        v.u = v.v = 0.0f;
        if (entry.uvs != nullptr)
            std::memcpy(&v.u, entry.uvs + size_t(i) * entry.uvStride, 2 * sizeof(float));
    }
    // Normals and tangents the sprite mesh has itself (float) are kept to be turned with the tile.
    entry.channels = vertices.GetChannelMask();
    // The channel mask may name a normal or tangent whose format this copy refuses. The batch then
    // still carries the channel, filled with generated values.
    CopyFloatChannel(vertices, kShaderChannelNormal, 3, entry.normals);
    CopyFloatChannel(vertices, kShaderChannelTangent, 4, entry.tangents);
    if (Texture2D* texture = data.ResolveTexture())
    {
        entry.texture = texture->GetInstanceID();
        const float w = float(texture->GetDataWidth());
        const float h = float(texture->GetDataHeight());
        // Reciprocal size first, then the size: a 256 by 128 texture gives 0.00390625, 0.0078125,
        // 256, 128. A zero size gives 0 instead of a division by zero.
        entry.texelSize[0] = w > 0 ? 1.0f / w : 0.0f;
        entry.texelSize[1] = h > 0 ? 1.0f / h : 0.0f;
        entry.texelSize[2] = w;
        entry.texelSize[3] = h;
    }
    return entry;
}

// Writes the tile's vertices and indices at the given positions of the mesh (sized by the caller).
void WriteTile(const SpriteEntry& entry, const TilemapTileInstance& tile, uint32_t colorWord, TilemapChunkVertex* out, uint16_t* outIndices, uint32_t base)
{
    // The caller passes out and outIndices already advanced to this tile's place, and base is the
    // number of vertices before it in the same mesh. The tile fills exactly entry.vertices.size()
    // vertices and entry.indexCount indices from there.
    const size_t count = entry.vertices.size();
    const TilemapChunkVertex* source = entry.vertices.data();
    // The matrix is stored by columns: elements 12 to 14 are the translation, and those from 0, 4
    // and 8 are where the x, y and z axes end up.
    const float* m = tile.matrix.m_Data;
    // Most tiles only move to their cell: then a vertex is its position plus the translation,
    // which is what the full product gives for such a matrix.
    const bool translationOnly = m[0] == 1.0f && m[1] == 0.0f && m[2] == 0.0f && m[4] == 0.0f && m[5] == 1.0f && m[6] == 0.0f && m[8] == 0.0f &&
        m[9] == 0.0f && m[10] == 1.0f;
    for (size_t i = 0; i < count; ++i)
    {
        const TilemapChunkVertex& p = source[i];
        TilemapChunkVertex& v = out[i];
        if (translationOnly)
        {
            v.x = p.x + m[12];
            v.y = p.y + m[13];
            v.z = p.z + m[14];
        }
        else
        {
            v.x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
            v.y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
            v.z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        }
        v.color = colorWord;
        v.u = p.u;
        v.v = p.v;
    }
    const uint16_t* indices = entry.indices;
    const size_t indexCount = entry.indexCount;
    // Sprite indices count from 0 within their own mesh, and base shifts them to this tile's
    // vertices: with base 8, the triangle 0, 1, 2 becomes 8, 9, 10. The narrowing to 16 bits
    // relies on the vertex limit applied when tiles are gathered.
    for (size_t i = 0; i < indexCount; ++i)
        outIndices[i] = uint16_t(indices[i] + base);
}

// Normals and tangents of the tile's vertices (when the mesh wants them): the sprite's own turned
// by the tile matrix as directions, else generated as the vertex transform does, the matrix's z
// axis for the normal and its x axis (w 1) for the tangent.
void WriteTileDirections(const SpriteEntry& entry, const TilemapTileInstance& tile, float* normals, float* tangents)
{
    const size_t count = entry.vertices.size();
    const float* m = tile.matrix.m_Data;
    // Elements 12 to 14 are left out, so moving a tile does not change its directions.
    auto turn = [m](const float* d, float* out) {
        out[0] = m[0] * d[0] + m[4] * d[1] + m[8] * d[2];
        out[1] = m[1] * d[0] + m[5] * d[1] + m[9] * d[2];
        out[2] = m[2] * d[0] + m[6] * d[1] + m[10] * d[2];
    };
    if (normals != nullptr)
        for (size_t i = 0; i < count; ++i)
        {
            float* out = normals + i * 3;
            // The size decides, not the channel mask: an entry's own normals are either complete,
            // 12 floats for a quad, or empty. Both branches write all three components, which
            // matters because the mesh array was resized without initialisation.
            if (entry.normals.size() == count * 3)
                turn(&entry.normals[i * 3], out);
            else
                out[0] = m[8], out[1] = m[9], out[2] = m[10];
        }
    if (tangents != nullptr)
        for (size_t i = 0; i < count; ++i)
        {
            float* out = tangents + i * 4;
            if (entry.tangents.size() == count * 4)
            {
                // The fourth tangent component is a handedness sign, not part of the direction, so
                // it passes through unturned.
                turn(&entry.tangents[i * 4], out);
                out[3] = entry.tangents[i * 4 + 3];
            }
            else
                out[0] = m[0], out[1] = m[1], out[2] = m[2], out[3] = 1.0f;
        }
}
}

// The result is the union over all passes and serves as the snapshot's required channels, so a
// single pass that reads normals is enough for every batch to carry them.
uint32_t CollectTilemapMaterialChannels(Material* material)
{
    uint32_t channels = 1u << kShaderChannelColor;
    if (material == nullptr)
        return channels;
    // A pass applied here, outside any draw, would bind its programs and textures on the device,
    // which the Vulkan device cannot take between its command recordings. The channels come from
    // the pass's selected vertex variant alone, so the passes are applied with no device current
    // on this thread (and without the pass state cache, which would keep what was never bound).
    GfxDevice* device = GetGfxDevice();
    SetThreadGfxDevice(nullptr);
    const int32_t passCount = material->GetPassCount();
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        const int32_t passChannels = material->SetPass(pass, &GetDefaultPassContext(), 0, false);
        // The test for -1 must come before the cast: as an unsigned value it has all bits set and
        // would ask for normals and tangents that no pass reads.
        if (passChannels != -1)
            channels |= uint32_t(passChannels) & kTilemapPassChannels;
    }
    // The device has to be put back before returning, else later rendering code on this thread
    // would find none.
    SetThreadGfxDevice(device);
    return channels;
}

uint32_t TilemapVertexColor(const ColorRGBAf& c, bool linear)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
    {
        // Alpha is coverage rather than light, so it skips the curve in either colour space.
        const float v = linear && i < 3 ? GammaToLinearSpace(c[i]) : c[i];
        // Adding 0.5 before truncation rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
        // Testing the limits first keeps the conversion to unsigned in range, and a NaN fails both
        // tests and becomes 0.
        const uint32_t byte = v >= 1.0f ? 255u : (v > 0.0f ? uint32_t(v * 255.0f + 0.5f) : 0u);
        word |= byte << (8 * i);
    }
    // Red was put in the lowest byte, which a little-endian machine stores first. On a big-endian
    // one the bytes are reversed so that memory still reads r, g, b, a.
    if constexpr (std::endian::native == std::endian::big)
        word = ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) | (word >> 24);
    return word;
}

TilemapChunkRenderData* TilemapChunkRenderData::Create()
{
    // The count starts at 1, so the creator holds the first reference and gives it back through
    // Release. The object must not be deleted directly, since its memory comes from the tilemap
    // label and has to return there.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTilemap, sizeof(TilemapChunkRenderData), alignof(TilemapChunkRenderData));
    return memory != nullptr ? new (memory) TilemapChunkRenderData() : nullptr;
}

void TilemapChunkRenderData::WaitForBuild() const
{
    // No group means no job was scheduled. The fence is left set after the wait, so several
    // readers can wait for the same build and the method can stay const.
    if (buildFence.group != nullptr)
        WaitForJobFenceNoClear(buildFence);
}

void TilemapChunkRenderData::Release()
{
    // fetch_sub returns the count before the decrease, so 1 marks the last holder. The
    // acquire-release order makes what other threads wrote through their references visible before
    // the destructor runs.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~TilemapChunkRenderData();
    KAVRI_FREE(kMemTilemap, this);
}

TilemapSpriteSnapshot::TilemapSpriteSnapshot(const Tilemap& tilemap, uint32_t required)
    : requiredChannels(required | (1u << kShaderChannelColor))
{
    const auto& sprites = tilemap.GetTileSpriteArray();
    const auto& animationSprites = tilemap.GetAnimationSpriteArray();
    entries.reserve(sprites.size() + animationSprites.size());
    // A free slot still gets an empty entry, so that a tile's sprite index serves directly as its
    // entry index. Animation sprites follow: with 10 tile-sprite slots, animation slot 2 is entry
    // 12.
    for (const auto& slot : sprites)
        entries.push_back(slot.m_RefCount > 0 ? MakeEntry(slot.m_Data.GetInstanceID()) : SpriteEntry());
    for (const auto& slot : animationSprites)
        entries.push_back(slot.m_RefCount > 0 ? MakeEntry(slot.m_Data.GetInstanceID()) : SpriteEntry());
    tileSpriteCount = sprites.size();
    linearColor = GetActiveColorSpace() == kLinearColorSpace;
}

TilemapSpriteSnapshot::~TilemapSpriteSnapshot()
{
    // Tile instances refer to entries by index, and the entries point into these meshes, so the
    // snapshot must outlive the mesh builds that use it.
    for (SpriteEntry& entry : entries)
        if (entry.mesh != nullptr)
            ReleaseSharedMeshData(const_cast<SharedMeshData*>(entry.mesh));
}

void BuildTilemapChunk(const Tilemap& tilemap, int32_t cx, int32_t cy, int32_t chunkWidth, int32_t chunkHeight, int32_t sortOrder, TilemapChunkRenderData& data)
{
    // No material is known here, so the snapshot requires colour alone. Normals and tangents then
    // appear in a batch just when one of its sprite meshes has them.
    const TilemapSpriteSnapshot snapshot(tilemap);
    BuildTilemapChunk(tilemap, snapshot, cx, cy, chunkWidth, chunkHeight, sortOrder, data);
}

void GatherTilemapChunk(const Tilemap& tilemap, const TilemapSpriteSnapshot& snapshot, int32_t cx, int32_t cy, int32_t chunkWidth, int32_t chunkHeight,
    int32_t sortOrder, dynamic_array<TilemapChunkBatch>& batches)
{
    batches.clear_dealloc();
    chunkWidth = std::max(chunkWidth, 1);
    chunkHeight = std::max(chunkHeight, 1);
    const dynamic_array<SpriteEntry>& entries = snapshot.entries;
    const size_t tileSpriteCount = snapshot.tileSpriteCount;
    const auto& animationSprites = tilemap.GetAnimationSpriteArray();
    const Vector3f anchor = tilemap.CellToLocalInterpolated(tilemap.GetTileAnchorInCells());
    // Cells of the rectangular layout lie at pitch x cell, swizzled: the pitch is read once per
    // chunk instead of through the grid for every tile.
    const int32_t swizzle = tilemap.GetCellSwizzle();
    // The cell (1, 1, 1) maps to the distance between neighbouring cells on each axis. The swizzle
    // is undone so that pitch can be multiplied by cell coordinates, and is applied again to that
    // product for each tile.
    const Vector3f pitch = Grid::InverseSwizzle(swizzle, tilemap.CellToLocalInterpolated(Vector3f(1, 1, 1)));
    const Matrix4x4f orientation = tilemap.GetOrientationMatrix();
    // The default orientation leaves the tile matrix as it is: no product per tile.
    const bool plainOrientation = Matrix4x4f::NearlyEqual(orientation, Matrix4x4f::identity, 0.0f);
    const auto& matrices = tilemap.GetTileMatrixArray();
    const auto& colors = tilemap.GetTileColorArray();
    const auto& tiles = tilemap.GetTiles().Raw();
    const bool downwards = sortOrder == kTilemapSortTopLeft || sortOrder == kTilemapSortTopRight;
    const bool rightToLeft = sortOrder == kTilemapSortBottomRight || sortOrder == kTilemapSortTopRight;
    // 64-bit arithmetic keeps the chunk coordinate times the chunk size from overflowing. Chunk -1
    // of width 32 starts at -32 and covers -32 to -1.
    const int64_t x0 = int64_t(cx) * chunkWidth;
    const int64_t y0 = int64_t(cy) * chunkHeight;
    for (int64_t row = 0; row < chunkHeight; ++row)
    {
        // The top orders begin with the chunk's highest row: with y0 = 32 and a height of 16, row
        // 0 is y = 47 and row 15 is y = 32.
        const int64_t y = downwards ? y0 + chunkHeight - 1 - row : y0 + row;
        if (y < INT32_MIN || y > INT32_MAX)
            continue;
        // This depends on the map being ordered by y, then x, then z. The search jumps to the
        // row's first tile inside the chunk, and the walk meets just the tiles that exist, so
        // empty cells cost nothing.
        for (auto it = tiles.lower_bound(int3_storage{int32_t(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX)), int32_t(y), INT32_MIN});
             it != tiles.end() && it->first.y == y && int64_t(it->first.x) < x0 + chunkWidth; ++it)
        {
            const TilemapTile& tile = it->second.value;
            int64_t entryIndex = tile.m_TileSpriteIndex;
            // The unsigned comparison also turns away negative animation indices. A failed lookup
            // gives -1 and the tile is skipped below; it does not fall back to its plain sprite.
            if ((tile.m_TileFlags & kTileFlagRuntimeAnimatedSprite) != 0)
                entryIndex = uint32_t(tile.m_AnimationSpriteIndex) < entries.size() - tileSpriteCount && animationSprites.Contains(tile.m_AnimationSpriteIndex)
                    ? int64_t(tileSpriteCount) + tile.m_AnimationSpriteIndex : -1;
            if (entryIndex < 0 || uint64_t(entryIndex) >= entries.size() || entries[size_t(entryIndex)].mesh == nullptr)
                continue;
            const SpriteEntry& entry = entries[size_t(entryIndex)];
            const uint32_t vertexCount = uint32_t(entry.vertices.size());
            const uint32_t indexCount = entry.indexCount;
            TilemapChunkBatch* batch = nullptr;
            // The first batch with the same texture and enough room is taken, even if a later one
            // exists. For quads of 4 vertices and 6 indices the index limit decides: 666 quads use
            // 3996 of 3999 indices, and one more would need 4002.
            for (TilemapChunkBatch& candidate : batches)
                if (candidate.texture == entry.texture && candidate.vertexTotal + vertexCount <= kTilemapBatchMaxVertices &&
                    candidate.indexTotal + indexCount <= kTilemapBatchMaxIndices)
                {
                    batch = &candidate;
                    break;
                }
            if (batch == nullptr)
            {
                batches.emplace_back();
                // Growing the array can move the batches, so the pointer is taken after the new
                // one is in place.
                batch = &batches.back();
                batch->texture = entry.texture;
                std::memcpy(batch->texelSize, entry.texelSize, sizeof(batch->texelSize));
                batch->vertexTotal = batch->indexTotal = 0;
                batch->channels = snapshot.requiredChannels;
                // A batch opened in the middle of a row starts at 0, which is right because its
                // tiles so far all belong to this row.
                batch->rowStart = 0;
                // Room for a chunk of one tile per cell, within reason for huge chunk sizes.
                batch->tiles.reserve(size_t(std::min<int64_t>(int64_t(chunkWidth) * chunkHeight, 4096)));
            }
            // These totals later size the mesh arrays, so they must grow by the same counts that
            // WriteTile writes for the tile.
            batch->vertexTotal += vertexCount;
            batch->indexTotal += indexCount;
            batch->channels |= entry.channels;
            Matrix4x4f matrix;
            // A tile whose matrix slot is empty is drawn untransformed, and one whose colour slot
            // is empty is drawn white.
            const Matrix4x4f tileMatrix = matrices.Contains(tile.m_TileMatrixIndex) ? matrices[tile.m_TileMatrixIndex].m_Data : Matrix4x4f::identity;
            if (plainOrientation)
                matrix = tileMatrix;
            else
                MultiplyMatrices4x4Scalar(orientation, tileMatrix, matrix);
            const Vector3f scaled(pitch.x * float(it->first.x), pitch.y * float(it->first.y), pitch.z * float(it->first.z));
            const Vector3f cell = swizzle == kCellSwizzleXYZ ? scaled : Grid::Swizzle(swizzle, scaled);
            // Cell and anchor are added after the orientation product, so the orientation turns
            // the tile in its place and does not move the cell itself.
            matrix.m_Data[12] += cell.x + anchor.x;
            matrix.m_Data[13] += cell.y + anchor.y;
            matrix.m_Data[14] += cell.z + anchor.z;
            const ColorRGBAf color = colors.Contains(tile.m_TileColorIndex) ? colors[tile.m_TileColorIndex].m_Data : ColorRGBAf(1, 1, 1, 1);
            batch->tiles.push_back(TilemapTileInstance{int32_t(entryIndex), matrix, color});
        }
        // Right-to-left orders reverse each row's tiles (z layers of a cell then fall).
        for (TilemapChunkBatch& batch : batches)
        {
            // Reversing from rowStart leaves earlier rows alone. If a batch held 5 tiles before
            // this row and now holds 8, tiles 5 to 7 are turned round.
            if (rightToLeft)
                std::reverse(batch.tiles.begin() + long(batch.rowStart), batch.tiles.end());
            batch.rowStart = batch.tiles.size();
        }
    }

}

void BuildTilemapChunkMeshes(const TilemapSpriteSnapshot& snapshot, const dynamic_array<TilemapChunkBatch>& batches, const ColorRGBAf& tilemapColor,
    TilemapChunkRenderData& data)
{
    data.meshes.clear_dealloc();
    data.tileCount = 0;
    data.meshes.resize_initialized(batches.size());
    for (size_t b = 0; b < batches.size(); ++b)
    {
        TilemapChunkMesh& mesh = data.meshes[b];
        const TilemapChunkBatch& batch = batches[b];
        mesh.texture = batch.texture;
        std::memcpy(mesh.texelSize, batch.texelSize, sizeof(mesh.texelSize));
        // Both arrays can stay uninitialised because the tile loop fills them to the end: the
        // batch totals are the sums of what its tiles write.
        mesh.vertices.resize_uninitialized(batch.vertexTotal);
        mesh.indices.resize_uninitialized(batch.indexTotal);
        const uint32_t directions = batch.channels & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));
        mesh.channels = kTilemapChunkBaseChannels | directions;
        if ((directions & (1u << kShaderChannelNormal)) != 0)
            mesh.normals.resize_uninitialized(size_t(batch.vertexTotal) * 3);
        if ((directions & (1u << kShaderChannelTangent)) != 0)
            mesh.tangents.resize_uninitialized(size_t(batch.vertexTotal) * 4);
        // A null pointer tells WriteTileDirections to leave that direction out, so a batch with
        // normals alone writes no tangents.
        float* normals = mesh.normals.empty() ? nullptr : mesh.normals.data();
        float* tangents = mesh.tangents.empty() ? nullptr : mesh.tangents.data();
        uint32_t vertexAt = 0;
        uint32_t indexAt = 0;
        // Neighbouring tiles mostly share a colour: its conversion is kept.
        ColorRGBAf lastColor(-1, -1, -1, -1);
        // The starting colour of -1 differs from ordinary colours, so the first tile converts its
        // own colour before this word is used.
        uint32_t lastWord = 0;
        for (const TilemapTileInstance& tile : batch.tiles)
        {
            const SpriteEntry& entry = snapshot.entries[size_t(tile.spriteEntry)];
            const ColorRGBAf color(tile.color.r * tilemapColor.r, tile.color.g * tilemapColor.g, tile.color.b * tilemapColor.b, tile.color.a * tilemapColor.a);
            if (!(color == lastColor))
            {
                lastColor = color;
                lastWord = TilemapVertexColor(color, snapshot.linearColor);
            }
            // vertexAt is both the place to write and the base for the indices. It advances after
            // the directions are written, since they belong to the same vertices.
            WriteTile(entry, tile, lastWord, mesh.vertices.data() + vertexAt, mesh.indices.data() + indexAt, vertexAt);
            if (directions != 0)
                WriteTileDirections(entry, tile, normals != nullptr ? normals + size_t(vertexAt) * 3 : nullptr,
                    tangents != nullptr ? tangents + size_t(vertexAt) * 4 : nullptr);
            vertexAt += uint32_t(entry.vertices.size());
            indexAt += entry.indexCount;
        }
        data.tileCount += uint32_t(batch.tiles.size());
    }
}

void BuildTilemapChunk(const Tilemap& tilemap, const TilemapSpriteSnapshot& snapshot, int32_t cx, int32_t cy, int32_t chunkWidth, int32_t chunkHeight,
    int32_t sortOrder, TilemapChunkRenderData& data)
{
    dynamic_array<TilemapChunkBatch> batches(kMemTempJobAlloc);
    GatherTilemapChunk(tilemap, snapshot, cx, cy, chunkWidth, chunkHeight, sortOrder, batches);
    // The tilemap's colour is multiplied into the vertices, so a change of it reaches these meshes
    // when the chunk is built again.
    BuildTilemapChunkMeshes(snapshot, batches, tilemap.GetColor(), data);
}
