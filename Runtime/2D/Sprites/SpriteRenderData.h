// SpriteRenderData: what a renderer needs to draw one sprite: the texture placement, a
// reference-counted mesh block (SharedMeshData) and a reference-counted device buffer set
// (MeshGpuBuffers). Copies share both blocks; every writer of the mesh makes it private first.
// Also the four shared sprite vertex layouts and the write of a traced tight mesh.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

struct SpriteOutlineMesh;
struct StaticVertexFormat;
class Texture2D;
class TypeTreeReadTransfer;

// The bits of settingsRaw.
enum SpriteSettingsBits : uint32_t
{
    kSpriteSettingPacked = 1u << 0,
    kSpriteSettingPackingModeRectangle = 1u << 1,
    kSpriteSettingPackingRotationShift = 2,
    kSpriteSettingPackingRotationMask = 0xFu << 2,
    kSpriteSettingTightMesh = 1u << 6,
};

// The placement of one packed sprite: the texture members of its render data as they are in the atlas.
struct SpriteAtlasData
{
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Rectf textureRect = Rectf(0, 0, 0, 0);
    Vector2f textureRectOffset = Vector2f(0, 0);
    Vector2f atlasRectOffset = Vector2f(0, 0);
    Vector4f uvTransform = Vector4f(0, 0, 0, 0);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SpriteRenderData
{
public:
    SpriteRenderData();
    SpriteRenderData(const SpriteRenderData& other);
    SpriteRenderData& operator=(const SpriteRenderData& other);
    ~SpriteRenderData();

    static const char* GetTypeString() { return "SpriteRenderData"; }

    // The destructor's steps, leaving both blocks null (a destroyed sprite).
    void Release();

    // One more reference on the mesh block for the caller, who releases it (ReleaseSharedMeshData).
    SharedMeshData* AcquireMeshData() const;
    const SharedMeshData* GetMeshData() const { return m_MeshData; }
    MeshGpuBuffers* GetGpuBuffers() const { return m_GpuBuffers; }
    // One more reference on the buffer set (render-node records); released with ReleaseSpriteGpuBuffers.
    MeshGpuBuffers* AcquireGpuBuffers() const;
    // Copy-on-write: a block shared with another holder is copied first.
    void UnshareMeshData();
    // Private, plus one reference for the writer.
    SharedMeshData* GetWritableMeshData();
    // A private deep copy of the source's mesh in place of this one's.
    void CopyMeshFrom(const SpriteRenderData& source);

    // The texture coordinates from the positions when they are dirty (or forced) and the texture
    // resolves; sets buffersDirty.
    void GenerateUVs(bool force, const Vector2f& pivot, const Rectf& rect);
    // Fresh device buffers of the mesh when buffersDirty.
    void UploadGpuBuffers();
    // Drops the device buffers (a shared set is left to its other holders) and sets both flags.
    void DiscardGpuBuffers();
    // A private empty buffer set in place of a shared one; no flag change.
    void DetachGpuBuffers();

    // The rectangle mesh of a sprite: four corners, indices 0, 1, 2, 2, 1, 3, one sub-mesh.
    void GenerateRectMesh(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits);
    // Positions (z 0) replacing the mesh's, with one sub-mesh over the current indices.
    void SetVertices(const Vector2f* positions, uint32_t count);
    void SetIndices(const uint16_t* indices, uint32_t count);

    Texture2D* ResolveTexture() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // After reading: a mesh whose vertex count, index bytes and sub-mesh ranges disagree becomes
    // empty and the reason is returned (null when the mesh is sound).
    const char* ValidateMesh();

    int32_t texture = 0;
    int32_t alphaTexture = 0;
    Rectf textureRect = Rectf(0, 0, 0, 0);
    Vector2f textureRectOffset = Vector2f(0, 0);
    Vector2f atlasRectOffset = Vector2f(-1, -1);
    Vector4f uvTransform = Vector4f(1, 0, 1, 0);
    float downscaleMultiplier = 1.0f;
    uint32_t settingsRaw = 0;
    bool uvsDirty = true;
    bool buffersDirty = true;

private:
    void ReplaceGpuBuffersWithNewSet();
    // Data stored before sub-meshes: separate vertex and index lists, converted into the mesh.
    void ReadOldSpriteMesh(TypeTreeReadTransfer& transfer, SharedMeshData& data);

    SharedMeshData* m_MeshData;
    MeshGpuBuffers* m_GpuBuffers;
};

// Drops one reference of a sprite buffer set. The last holder deletes the device buffers first, on
// the device's thread, so a set whose last holder was a render-node record leaks nothing.
void ReleaseSpriteGpuBuffers(MeshGpuBuffers* buffers);
MeshGpuBuffers* NewSpriteGpuBuffers();

// Channel masks of the sprite vertex layouts, by bit 1 (normals) + 2 x bit 7 (tangents) of the
// render-settings flags.
inline constexpr uint32_t kSpriteVertexChannelMasks[4] = {13, 15, 141, 143};

// The shared layout record for the flags; its format is resolved when graphics start.
const StaticVertexFormat& GetSpriteVertexFormat(uint32_t renderSettingsFlags);

// The traced mesh into the render data: with indices, the vertices (positions) and index bytes
// replace the old ones; in every case one sub-mesh of the mesh's counts is appended.
void WriteSpriteOutlineMesh(SpriteRenderData& renderData, const SpriteOutlineMesh& mesh);
