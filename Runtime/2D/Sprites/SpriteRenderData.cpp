// Sprite render data: the shared mesh and buffer blocks, copy-on-write, texture-coordinate
// generation, the upload into device buffers, the rectangle mesh and the stored form.
#include "Runtime/2D/Sprites/SpriteRenderData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Device/MeshGpuBuffers.h"
#include "Runtime/Meshes/SharedMeshDataCopy.h"
#include "Runtime/Meshes/SubMeshSerialize.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Textures/SpriteGeometry.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
// Keeps a sprite's mesh and its device buffers as two reference-counted blocks that copies of the
// render data share. Mesh edits first call UnshareMeshData, which copies a block with other
// holders, and then mark what is out of date in uvsDirty and buffersDirty. GenerateUVs belongs
// before UploadGpuBuffers: it clears the first flag and sets the second, which the upload clears.
// A buffer set with other holders is swapped for a new one, and its last holder deletes it.
// Transfer handles the stored form and leaves the oldest layout to ReadOldSpriteMesh.
StaticVertexFormat s_SpriteVertexFormats[4];
// The constant exists so that the registration runs during static initialization. The formats are
// declared above it in the same file and are therefore constructed first. Their order must stay
// that of kSpriteVertexChannelMasks, because GetSpriteVertexFormat computes an index into it.
const bool s_SpriteVertexFormatsRegistered = [] {
    for (int i = 0; i < 4; ++i)
        StaticVertexFormat::Register(s_SpriteVertexFormats[i], kSpriteVertexChannelMasks[i]);
    return true;
}();

// The caller takes over the block's first reference: the constructor and UnshareMeshData store the
// pointer without a Retain.
SharedMeshData* NewSpriteMeshData()
{
    return KAVRI_NEW(SharedMeshData, kMemSprites)(kMemSprites);
}

// Relaxed order is enough for adding a reference, since the caller already reaches the block
// through one that keeps it alive. Null is accepted, so holders without a block can be copied.
void Retain(SharedMeshData* data)
{
    if (data != nullptr)
        data->refCount.fetch_add(1, std::memory_order_relaxed);
}

void Retain(MeshGpuBuffers* buffers)
{
    if (buffers != nullptr)
        buffers->refCount.fetch_add(1, std::memory_order_relaxed);
}

// Buffers are deleted on the device that made them: the calling thread's (the render thread's
// backend while nodes are cleaned up there), else the main one, which queues the deletion on a
// threaded device.
void DeleteSpriteDeviceBuffers(MeshGpuBuffers& buffers)
{
    GfxDevice* device = GetGfxDevice() != nullptr ? GetGfxDevice() : GetCurrentOrMainGfxDevice();
    if (device != nullptr)
        ReleaseAllMeshGpuBuffers(*device, buffers);
    else
        ForgetMeshGpuBufferHandles(buffers); // no device is left to delete them on (shutdown)
}

constexpr uint32_t kSpriteBufferTargetVertex = 1;
constexpr uint32_t kSpriteBufferTargetIndex = 2;

// Lets the last release skip the search for a device when the set was never filled. The vertex
// format does not count, as it is not a buffer of this set.
bool HasDeviceBuffers(const MeshGpuBuffers& buffers)
{
    if (buffers.indexBuffer != nullptr)
        return true;
    for (const MeshVertexBufferSlot& slot : buffers.vertexBuffers)
        if (slot.buffer != nullptr)
            return true;
    return false;
}

// The ID is wrapped in a typed reference for the transfer and copied back only when the transfer
// may have changed it. When writing, the stored ID is left untouched.
template<class TransferFunction>
void TransferTextureReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    PPtr<Texture2D> reference(instanceID);
    transfer.Transfer(reference, name);
    bool store = TransferFunction::IsReading();
    // For the other transfers the type alone tells whether they read; the remapping one has to be
    // asked as an object.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        store = transfer.IsReadingReferences();
    if (store)
        instanceID = reference.GetInstanceID();
}
}

MeshGpuBuffers* NewSpriteGpuBuffers()
{
    return KAVRI_NEW(MeshGpuBuffers, kMemVertexData)(kMemVertexData);
}

template<class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    TransferTextureReference(transfer, texture, "texture");
    TransferTextureReference(transfer, alphaTexture, "alphaTexture");
    // Remapping concerns object references only, so the plain values are left out for it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
        transfer.Transfer(settingsRaw, "settingsRaw");
    }
}

// The template's body is in this file, so each transfer type used elsewhere needs an instantiation
// here; without it the program does not link.
template void SpriteAtlasData::Transfer(StreamWriteTransfer& transfer);
template void SpriteAtlasData::Transfer(StreamReadTransfer& transfer);
template void SpriteAtlasData::Transfer(PPtrRemapTransfer& transfer);
template void SpriteAtlasData::Transfer(TypeTreeBuildTransfer& transfer);
template void SpriteAtlasData::Transfer(TypeTreeReadTransfer& transfer);


void ReleaseSpriteGpuBuffers(MeshGpuBuffers* buffers)
{
    if (buffers == nullptr)
        return;
    // fetch_sub returns the count from before, so 1 means that this was the last holder. The
    // acquire-release order makes the other holders' earlier work visible before the set is
    // deleted.
    if (buffers->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (HasDeviceBuffers(*buffers))
        DeleteSpriteDeviceBuffers(*buffers);
    // Copied out first because it lives in the object being deleted. It cannot be a constant: the
    // constructor makes sets under kMemSprites, NewSpriteGpuBuffers under kMemVertexData.
    const MemLabel label = buffers->memLabel;
    KAVRI_DELETE(buffers, label);
}

SpriteRenderData::SpriteRenderData() : m_MeshData(NewSpriteMeshData()), m_GpuBuffers(KAVRI_NEW(MeshGpuBuffers, kMemSprites)(kMemSprites)) {}

// The copy shares both blocks and takes over the dirty flags. If two copies are both dirty, the
// first to upload sees a count of 2 and moves to a new set; the other then sees 1 and refills the
// old one.
SpriteRenderData::SpriteRenderData(const SpriteRenderData& other)
    : texture(other.texture), alphaTexture(other.alphaTexture), textureRect(other.textureRect), textureRectOffset(other.textureRectOffset),
      atlasRectOffset(other.atlasRectOffset), uvTransform(other.uvTransform), downscaleMultiplier(other.downscaleMultiplier),
      settingsRaw(other.settingsRaw), uvsDirty(other.uvsDirty), buffersDirty(other.buffersDirty), m_MeshData(other.m_MeshData),
      m_GpuBuffers(other.m_GpuBuffers)
{
    Retain(m_MeshData);
    Retain(m_GpuBuffers);
}

SpriteRenderData& SpriteRenderData::operator=(const SpriteRenderData& other)
{
    if (this == &other)
        return *this;
    texture = other.texture;
    alphaTexture = other.alphaTexture;
    textureRect = other.textureRect;
    textureRectOffset = other.textureRectOffset;
    atlasRectOffset = other.atlasRectOffset;
    uvTransform = other.uvTransform;
    downscaleMultiplier = other.downscaleMultiplier;
    settingsRaw = other.settingsRaw;
    uvsDirty = other.uvsDirty;
    buffersDirty = other.buffersDirty;
    // The new blocks are retained before the old ones are let go. When both sides already hold the
    // same block, its count goes up and down again and ends where it was.
    Retain(other.m_MeshData);
    Retain(other.m_GpuBuffers);
    ReleaseSharedMeshData(m_MeshData);
    ReleaseSpriteGpuBuffers(m_GpuBuffers);
    m_MeshData = other.m_MeshData;
    m_GpuBuffers = other.m_GpuBuffers;
    return *this;
}

SpriteRenderData::~SpriteRenderData()
{
    Release();
}

void SpriteRenderData::Release()
{
    // The device buffers go with the set's last holder: a render-node record or an instanced draw
    // of this frame may still read them, so they are never deleted here while others hold the set.
    ReleaseSpriteGpuBuffers(m_GpuBuffers);
    ReleaseSharedMeshData(m_MeshData);
    // Cleared so that the destructor, which also comes through here, does not give the same
    // references back a second time.
    m_GpuBuffers = nullptr;
    m_MeshData = nullptr;
}

// The caller must pair this with ReleaseSharedMeshData. While the reference is held the count is
// above 1, so UnshareMeshData moves this object to a copy before an edit and the holder keeps the
// mesh it took.
SharedMeshData* SpriteRenderData::AcquireMeshData() const
{
    Retain(m_MeshData);
    return m_MeshData;
}

// The caller must pair this with ReleaseSpriteGpuBuffers. While the reference is held, an upload
// goes into a new set and leaves the buffers in this one alone.
MeshGpuBuffers* SpriteRenderData::AcquireGpuBuffers() const
{
    Retain(m_GpuBuffers);
    return m_GpuBuffers;
}

// Called before the mesh is written. A missing block is made new and a sole holder keeps its
// block; otherwise this object moves to a copy, and the other holders keep the old contents.
void SpriteRenderData::UnshareMeshData()
{
    if (m_MeshData == nullptr)
    {
        m_MeshData = NewSpriteMeshData();
        return;
    }
    // With a count of 1 the only reference is this object's own, so no other holder can be reading
    // the block.
    if (m_MeshData->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedMeshData* copy = CopySharedMeshData(*m_MeshData, kMemSprites);
    if (copy == nullptr)
        return;
    SharedMeshData* previous = m_MeshData;
    m_MeshData = copy;
    ReleaseSharedMeshData(previous);
}

// The returned pointer carries a reference of its own, so the count is 2 until the caller releases
// it. Another UnshareMeshData in between would move this object to a copy, and writes through the
// earlier pointer would no longer reach it.
SharedMeshData* SpriteRenderData::GetWritableMeshData()
{
    UnshareMeshData();
    return AcquireMeshData();
}

// Takes the mesh alone; textures, rectangles and dirty flags stay as they are, so marking them is
// up to the caller.
void SpriteRenderData::CopyMeshFrom(const SpriteRenderData& source)
{
    if (source.m_MeshData == m_MeshData)
    {
        UnshareMeshData();
        return;
    }
    Retain(source.m_MeshData);
    ReleaseSharedMeshData(m_MeshData);
    m_MeshData = source.m_MeshData;
    // The source still holds the block just taken over, so this makes the copy that lets later
    // edits here pass the source by.
    UnshareMeshData();
}

// Gives null for ID 0, for a target that cannot be found or loaded, and for an object that is not
// a Texture2D. The type test is what makes the static_cast valid.
Texture2D* SpriteRenderData::ResolveTexture() const
{
    if (texture == 0)
        return nullptr;
    Object* object = FindOrLoadPPtrTarget(texture);
    return object != nullptr && object->IsDerivedFrom(Texture2D::GetTypeRecord()) ? static_cast<Texture2D*>(object) : nullptr;
}

// Does nothing when the coordinates are up to date, unless forced. Without a texture or a mesh it
// returns with uvsDirty as it was, so a pending request waits for a later call.
void SpriteRenderData::GenerateUVs(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!uvsDirty && !force)
        return;
    Texture2D* resolved = ResolveTexture();
    if (resolved == nullptr || m_MeshData == nullptr)
        return;
    SharedMeshData* data = GetWritableMeshData();
    if (data != nullptr)
    {
        const VertexData& vertices = data->vertexData;
        uint8_t* uv = vertices.GetChannelPointer(kShaderChannelTexCoord0);
        const uint8_t* positions = vertices.GetChannelPointer(kShaderChannelVertex);
        if (uv != nullptr && positions != nullptr)
        {
            const int32_t uvStride = int32_t(vertices.GetChannelStride(kShaderChannelTexCoord0));
            const int32_t positionStride = int32_t(vertices.GetChannelStride(kShaderChannelVertex));
            // One past the last vertex's coordinate slot: 4 vertices with a stride of 20 end 80
            // bytes on. The count is widened first, so the product is not limited to 32 bits.
            const uint8_t* end = uv + size_t(vertices.GetVertexCount()) * uvStride;
            const int32_t rotation = int32_t((settingsRaw & kSpriteSettingPackingRotationMask) >> kSpriteSettingPackingRotationShift);
            GenerateSpriteTexCoords(StridedVector2{uv, uvStride}, end, ConstStridedVector2{positions, positionStride}, *resolved, pivot, rect,
                uvTransform, textureRect, textureRectOffset, rotation, downscaleMultiplier);
        }
        ReleaseSharedMeshData(data);
    }
    // Reached also when a channel is missing, so a mesh without texture coordinates is not tried
    // again on each call. The device buffers are now behind the mesh and need an upload.
    buffersDirty = true;
    uvsDirty = false;
}

void SpriteRenderData::ReplaceGpuBuffersWithNewSet()
{
    // Made before the old set is released, so a failed allocation leaves the current set in place.
    MeshGpuBuffers* fresh = NewSpriteGpuBuffers();
    if (fresh == nullptr)
        return;
    // The other holders keep the old buffers; whichever of them lets go last deletes them.
    ReleaseSpriteGpuBuffers(m_GpuBuffers);
    m_GpuBuffers = fresh;
}

// Brings the device buffers up to date with the mesh. buffersDirty is cleared at the very end, so
// an early return for want of a device or a buffer set leaves the work to a later call.
void SpriteRenderData::UploadGpuBuffers()
{
    if (!buffersDirty || m_MeshData == nullptr)
        return;
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return; // the flag stays for the first device
    // Only a sole holder may empty and refill its set, since another holder may still draw from
    // the buffers in it.
    if (m_GpuBuffers == nullptr || m_GpuBuffers->refCount.load(std::memory_order_acquire) != 1)
        ReplaceGpuBuffersWithNewSet();
    else
        ReleaseAllMeshGpuBuffers(*device, *m_GpuBuffers);
    if (m_GpuBuffers == nullptr)
        return;
    MeshGpuBuffers& buffers = *m_GpuBuffers;
    SharedMeshData* data = AcquireMeshData();
    const VertexData& vertices = data->vertexData;
    const uint32_t vertexCount = vertices.GetVertexCount();
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = vertices.GetStream(s);
        // Streams without channels, vertices or data get no buffer; their slots stay empty in the
        // emptied or new set.
        if (stream.channelMask == 0 || vertexCount == 0 || vertices.GetDataPtr() == nullptr)
            continue;
        const GfxBufferDesc desc = {uint32_t(stream.stride) * vertexCount, kSpriteBufferTargetVertex, 0, 0, 0, 0};
        // The streams share one block of vertex data, and each starts at its own offset in it.
        buffers.vertexBuffers[s].buffer = device->CreateBuffer(desc, vertices.GetDataPtr() + stream.offset, 1);
        buffers.vertexBuffers[s].stride = stream.stride;
    }
    if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
    {
        // The channel description is the key of the lookup, so meshes with equal layouts can share
        // a format.
        VertexChannelLayout layout;
        std::memcpy(layout.channels, vertices.GetChannels(), sizeof(layout.channels));
        buffers.vertexFormat = registry->FindOrCreateFormat(layout);
    }
    // The index buffer is an array of bytes: 12 bytes are 6 indices.
    const uint32_t indexCount = uint32_t(data->indexBuffer.size() / 2);
    if (indexCount > 0)
    {
        const GfxBufferDesc desc = {indexCount * 2, kSpriteBufferTargetIndex, 0, 0, 0, 0};
        UpdateOrCreateMeshIndexBuffer(*device, buffers, desc, data->indexBuffer.data(), 1);
    }
    else
        ReleaseMeshIndexBuffer(*device, buffers);
    ReleaseSharedMeshData(data);
    buffersDirty = false;
}

// Drops the device buffers and marks both stages for a rebuild. A sole holder deletes the buffers
// and keeps the set object; with other holders this object moves to an empty set, and the old one
// lives on with them.
void SpriteRenderData::DiscardGpuBuffers()
{
    if (m_GpuBuffers != nullptr && m_GpuBuffers->refCount.load(std::memory_order_acquire) == 1)
        DeleteSpriteDeviceBuffers(*m_GpuBuffers);
    else
        ReplaceGpuBuffersWithNewSet();
    uvsDirty = true;
    buffersDirty = true;
}

// Makes this object the only holder of its set. A set that is already its own keeps its buffers.
// Unlike DiscardGpuBuffers it leaves the flags alone, so a caller that wants a new set filled must
// see that buffersDirty is set.
void SpriteRenderData::DetachGpuBuffers()
{
    if (m_GpuBuffers == nullptr || m_GpuBuffers->refCount.load(std::memory_order_acquire) != 1)
        ReplaceGpuBuffersWithNewSet();
}

// Replaces the mesh with a quad whose origin is the pivot, given as a fraction of the rectangle's
// size. Vertices run top left, top right, bottom left, bottom right, the order the index list
// relies on.
void SpriteRenderData::GenerateRectMesh(const Rectf& rect, const Vector2f& pivot, float pixelsToUnits)
{
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    if (!data.ResizeVertices(4))
        return;
    // A zero or non-finite scale gives an empty rectangle rather than inf or NaN positions.
    const float scale = pixelsToUnits > 0.0f && std::isfinite(pixelsToUnits) ? 1.0f / pixelsToUnits : 0.0f;
    // A 200x100 rectangle with its pivot at (0.5, 0.5) and 100 pixels per unit gives left -1,
    // right 1, bottom -0.5 and top 0.5.
    const float left = -rect.width * pivot.x * scale, right = rect.width * (1.0f - pivot.x) * scale;
    const float bottom = -rect.height * pivot.y * scale, top = rect.height * (1.0f - pivot.y) * scale;
    const Vector3f corners[4] = {Vector3f(left, top, 0), Vector3f(right, top, 0), Vector3f(left, bottom, 0), Vector3f(right, bottom, 0)};
    // Asked for after the resize, because resizing can move the vertex storage.
    uint8_t* position = data.vertexData.GetChannelPointer(kShaderChannelVertex);
    const uint32_t stride = data.vertexData.GetChannelStride(kShaderChannelVertex);
    for (int v = 0; v < 4; ++v)
        std::memcpy(position + size_t(v) * stride, &corners[v], sizeof(Vector3f));
    // Both triangles share the edge between vertices 1 and 2 and turn the same way, so the quad
    // faces one side.
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    data.ResizeIndices(6);
    std::memcpy(data.indexBuffer.data(), kIndices, sizeof(kIndices));
    data.subMeshes.clear();
    SubMesh& subMesh = data.subMeshes.emplace_back();
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    // The box is given by its centre and half its size: for the 200x100 example, (0, 0) and (1,
    // 0.5).
    subMesh.localAABB = AABB(Vector3f((left + right) * 0.5f, (bottom + top) * 0.5f, 0), Vector3f((right - left) * 0.5f, (top - bottom) * 0.5f, 0));
    // The mesh is now a plain rectangle, so a tight flag from an earlier mesh must not survive.
    settingsRaw &= ~kSpriteSettingTightMesh;
    uvsDirty = true;
    buffersDirty = true;
}

// Replaces the positions at z = 0 and leaves one sub-mesh over all of them. The indices are not
// touched, so a caller that lowers the count also has to call SetIndices.
void SpriteRenderData::SetVertices(const Vector2f* positions, uint32_t count)
{
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    if (!data.ResizeVertices(count))
        return;
    uint8_t* position = data.vertexData.GetChannelPointer(kShaderChannelVertex);
    const uint32_t stride = data.vertexData.GetChannelStride(kShaderChannelVertex);
    for (uint32_t v = 0; v < count && position != nullptr; ++v)
    {
        const Vector3f p(positions[v].x, positions[v].y, 0.0f);
        std::memcpy(position + size_t(v) * stride, &p, sizeof(p));
    }
    // An empty list first gets a constructed sub-mesh. The resize below then only cuts off extra
    // ones, and the first keeps its index range.
    if (data.subMeshes.empty())
        data.subMeshes.emplace_back();
    data.subMeshes.resize_initialized(1);
    data.subMeshes[0].vertexCount = count;
    data.subMeshes[0].firstVertex = 0;
    uvsDirty = true;
    buffersDirty = true;
}

// Replaces the indices without comparing them to the vertex count; that is left to the caller or
// to ValidateMesh. uvsDirty stays as it is, because texture coordinates follow from positions and
// not from indices.
void SpriteRenderData::SetIndices(const uint16_t* indices, uint32_t count)
{
    UnshareMeshData();
    SharedMeshData& data = *m_MeshData;
    data.ResizeIndices(count);
    // Allows a null pointer with a count of zero, which memcpy does not permit even for zero
    // bytes.
    if (count != 0)
        std::memcpy(data.indexBuffer.data(), indices, size_t(count) * 2);
    if (data.subMeshes.empty())
        data.subMeshes.emplace_back();
    data.subMeshes.resize_initialized(1);
    data.subMeshes[0].firstByte = 0;
    data.subMeshes[0].indexCount = count;
    data.subMeshes[0].topology = kPrimitiveTriangles;
    buffersDirty = true;
}

// Returns null for a sound or absent mesh. Otherwise it empties the mesh and returns a text naming
// the first fault found; later checks are skipped once there is one.
const char* SpriteRenderData::ValidateMesh()
{
    if (m_MeshData == nullptr)
        return nullptr;
    SharedMeshData& data = *m_MeshData;
    const uint32_t vertexCount = data.vertexData.GetVertexCount();
    const char* fault = nullptr;
    if ((data.indexBuffer.size() & 1u) != 0)
        fault = "its index bytes are not whole 16-bit indices";
    const size_t indexCount = data.indexBuffer.size() / 2;
    for (size_t i = 0; fault == nullptr && i < indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, data.indexBuffer.data() + i * 2, 2);
        // Valid indices run from 0 to vertexCount - 1, so with 4 vertices an index of 4 is already
        // refused.
        if (index >= vertexCount)
            fault = "an index names a vertex it does not have";
    }
    for (const SubMesh& subMesh : data.subMeshes)
    {
        if (fault != nullptr)
            break;
        // Counted in 64 bits, because in 32 bits an indexCount of 0x80000000 times 2 would wrap to
        // 0 and pass. For example, a start at byte 6 with 3 indices needs 12 bytes.
        if ((subMesh.firstByte & 1u) != 0 || uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 > data.indexBuffer.size())
            fault = "a sub-mesh's index range passes its index bytes";
        else if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount)
            fault = "a sub-mesh's vertex range passes its vertices";
    }
    if (fault == nullptr)
        return nullptr;
    // Vertices, indices and sub-meshes go together, so nothing is left naming data that is gone.
    // With buffersDirty set, the next upload drops the old device buffers and creates none.
    data.vertexData.Clear();
    data.indexBuffer.clear_dealloc();
    data.subMeshes.clear_dealloc();
    uvsDirty = true;
    buffersDirty = true;
    return fault;
}

namespace
{
// One vertex of the first stored layout, which kept positions and texture coordinates in a list
// of their own beside a list of 16-bit indices. Version 2 dropped the texture coordinate.
struct OldSpriteVertex
{
    Vector3f position = Vector3f(0, 0, 0);
    Vector2f uv = Vector2f(0, 0);

    static const char* GetTypeString() { return "SpriteVertex"; }
    void Transfer(TypeTreeReadTransfer& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(position, "pos");
        // The coordinate is read only from records stored as version 1; from newer ones it keeps
        // its zero default.
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(uv, "uv");
    }
};
}

// The first layout: both lists read, and the mesh rebuilt from them with positions and the first
// texture coordinate and one sub-mesh over everything; when either list is empty the mesh stays
// as it was (an index without a vertex to name cannot be drawn).
void SpriteRenderData::ReadOldSpriteMesh(TypeTreeReadTransfer& transfer, SharedMeshData& data)
{
    dynamic_array<OldSpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    if (vertices.empty() || indices.empty())
        return;
    if (!data.ResizeVertices(uint32_t(vertices.size())))
        return;
    data.ResizeIndices(uint32_t(indices.size()));
    std::memcpy(data.indexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
    // Pointers and strides are taken after the resize, which sets up the storage they refer to.
    uint8_t* position = data.vertexData.GetChannelPointer(kShaderChannelVertex);
    uint8_t* uv = data.vertexData.GetChannelPointer(kShaderChannelTexCoord0);
    const uint32_t positionStride = data.vertexData.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = data.vertexData.GetChannelStride(kShaderChannelTexCoord0);
    for (size_t v = 0; v < vertices.size() && position != nullptr && uv != nullptr; ++v)
    {
        std::memcpy(position + v * positionStride, &vertices[v].position, sizeof(Vector3f));
        std::memcpy(uv + v * uvStride, &vertices[v].uv, sizeof(Vector2f));
    }
    data.subMeshes.clear();
    SubMesh& subMesh = data.subMeshes.emplace_back();
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.vertexCount = uint32_t(vertices.size());
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Records of version 2 bring no texture coordinates, so the zeros copied above must be
    // replaced by GenerateUVs.
    uvsDirty = true;
    buffersDirty = true;
}

template<class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferTextureReference(transfer, texture, "texture");
    TransferTextureReference(transfer, alphaTexture, "alphaTexture");
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The mesh holds no references.
        return;
    }
    else
    {
        // Reading overwrites the block in place, so it must first be this object's own; otherwise
        // other holders would see their mesh change.
        UnshareMeshData();
        SharedMeshData& data = *m_MeshData;
        transfer.Transfer(data.subMeshes, "m_SubMeshes", kHideInEditorMask);
        bool oldLayout = false;
        // Asks about the field transferred just before, m_SubMeshes, so no other transfer may come
        // between the two. Data counts as old only if that field was absent and the stored version
        // is at most 1.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            oldLayout = !transfer.DidReadLastField() && transfer.IsStoredVersionAtMost(1);
        if (oldLayout)
        {
            // The test is repeated at compile time because ReadOldSpriteMesh takes this one
            // transfer type; the other instantiations could not compile the call.
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                ReadOldSpriteMesh(transfer, data);
        }
        else
        {
            transfer.Transfer(data.indexBuffer, "m_IndexBuffer", kHideInEditorMask);
            // The index bytes can end at any even length, such as 6 for 3 indices, so the stream
            // is aligned before the vertex data.
            transfer.Align();
            transfer.Transfer(data.vertexData, "m_VertexData", kHideInEditorMask);
            transfer.Align();
        }
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        // The order here is part of the stored form and differs from SpriteAtlasData, where
        // settingsRaw comes last. Plain streams carry no field names, so the order must not
        // change.
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    }
}

template void SpriteRenderData::Transfer(StreamWriteTransfer& transfer);
template void SpriteRenderData::Transfer(StreamReadTransfer& transfer);
template void SpriteRenderData::Transfer(PPtrRemapTransfer& transfer);
template void SpriteRenderData::Transfer(TypeTreeBuildTransfer& transfer);
template void SpriteRenderData::Transfer(TypeTreeReadTransfer& transfer);

const StaticVertexFormat& GetSpriteVertexFormat(uint32_t renderSettingsFlags)
{
    // Bit 1 of the flags adds 1 and bit 7 adds 2: 0x80 gives 2 and 0x82 gives 3. The other bits
    // are masked away, so the index stays within the four formats.
    const uint32_t index = ((renderSettingsFlags >> 1) & 1u) + 2u * ((renderSettingsFlags >> 7) & 1u);
    return s_SpriteVertexFormats[index];
}

// Writes positions, indices and a sub-mesh from a finished outline; texture coordinates are left
// to GenerateUVs through uvsDirty.
void WriteSpriteOutlineMesh(SpriteRenderData& renderData, const SpriteOutlineMesh& mesh)
{
    const uint32_t vertexCount = uint32_t(mesh.positions.size());
    const uint32_t indexCount = uint32_t(mesh.indices.size());
    renderData.UnshareMeshData();
    SharedMeshData* data = renderData.GetWritableMeshData();
    if (data == nullptr)
        return;
    if (indexCount != 0 && data->ResizeVertices(vertexCount))
    {
        const VertexData& vertices = data->vertexData;
        uint8_t* position = vertices.GetChannelPointer(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        for (uint32_t v = 0; v < vertexCount && position != nullptr; ++v)
            std::memcpy(position + size_t(v) * stride, &mesh.positions[v], sizeof(Vector3f));
        data->ResizeIndices(indexCount);
        // Copies only if the resize gave the full size, so the copy cannot run past the buffer.
        if (data->indexBuffer.size() == size_t(indexCount) * sizeof(uint16_t))
            std::memcpy(data->indexBuffer.data(), mesh.indices.data(), data->indexBuffer.size());
    }
    // Added behind the sub-meshes already there, so a caller that needs exactly one has to start
    // from an empty list.
    SubMesh& subMesh = data->subMeshes.emplace_back();
    subMesh.firstByte = 0;
    subMesh.indexCount = indexCount;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.baseVertex = 0;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertexCount;
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Gives back the reference from GetWritableMeshData; kept, it would make the block look shared
    // and cause a copy at the next edit.
    ReleaseSharedMeshData(data);
    renderData.uvsDirty = true;
    renderData.buffersDirty = true;
}
