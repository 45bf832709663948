// The mesh's device buffers: the lazy upload of its vertex streams and indices (in place for
// dynamic meshes whose description stays, anew otherwise), the triangle-list copy of quads and
// strips for devices that draw only triangles, the draw record, bone-weight buffers and release.
#include "Runtime/Meshes/Device/MeshGpuBuffers.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Device/VertexDeclarations.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr uint32_t kTargetVertex = 1;
constexpr uint32_t kTargetIndex = 2;
constexpr uint32_t kTargetBoneWeights = 4;
constexpr uint32_t kTargetSkinnedVertex = 5;
// Positions, normals and tangents: the channels GPU skinning rewrites.
constexpr uint32_t kSkinnedChannels = 0x83;

// The buffer description of a mesh upload: size, target, the dynamic bit, the second usage
// bit, the element stride and the skinning id.
GfxBufferDesc MakeDesc(uint32_t size, uint32_t target, uint32_t dynamic, uint32_t usage2, uint32_t stride, int32_t skinningID)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = dynamic;
    desc.mode = usage2;
    desc.stride = stride;
    desc.flags = uint32_t(skinningID);
    return desc;
}

// Compares whole descriptions byte by byte, so the skinning id in flags counts as much as size or
// stride: a new id alone is enough to force a new buffer.
bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return std::memcmp(&a, &b, sizeof(GfxBufferDesc)) == 0;
}
}

bool DeviceSkinsOnGPU()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasComputeSkinning && (caps.shaderCaps & kShaderRequireCompute) != 0;
}

// Updates a dynamic buffer whose description is unchanged; otherwise replaces it and names it.
static void UploadBuffer(GfxDevice& device, GfxDevice& backend, GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data,
    uint32_t createFlags, const char* name)
{
    // The same test that UpdateOrCreateMeshBuffer makes, taken beforehand because the answer is
    // needed on both sides of that call: the backend is told before a skinned buffer is rewritten,
    // and only a newly made buffer gets a name.
    const bool inPlace = buffer != nullptr && desc.usage != 0 && SameDesc(buffer->GetDesc(), desc);
    if (inPlace && desc.flags != 0)
        backend.PrepareSkinningBufferUpdate(int32_t(desc.flags));
    UpdateOrCreateMeshBuffer(device, buffer, desc, data, createFlags);
    if (!inPlace && buffer != nullptr)
        device.SetBufferName(buffer, name);
}

namespace
{
void DeleteBufferIfAny(GfxDevice* device, GfxBuffer*& buffer)
{
    if (buffer != nullptr && device != nullptr)
        device->DeleteBuffer(buffer);
    // Cleared even when there is no device to delete on, so callers can rely on a null handle
    // afterwards.
    buffer = nullptr;
}

// Appends triangle lists behind the existing indices and records each list's place in its
// sub-mesh. The original indices and ranges stay as they were, so one buffer serves both
// topologies. Sub-meshes with other topologies, or with too few indices for one primitive, are
// passed over.
template<typename Index>
void TriangulateInto(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<Index>& indices)
{
    for (SubMesh& subMesh : subMeshes)
    {
        // Sub-mesh starts are in bytes: with 16-bit indices, byte 12 is index 6.
        const uint32_t first = subMesh.firstByte / sizeof(Index);
        const uint32_t count = subMesh.indexCount;
        // Sub-mesh ranges were validated on load and by every setter; a stray one is left alone.
        if (uint64_t(first) + count > indices.size())
            continue;
        if (subMesh.topology == kPrimitiveQuads && count >= 4)
        {
            const size_t start = indices.size();
            subMesh.triangulatedFirstByte = uint32_t(start * sizeof(Index));
            // Six indices for each whole quad; leftovers are dropped. Ten indices make two quads,
            // so 12 are appended and the last two source indices are ignored.
            indices.reserve(start + (count / 4) * 6);
            for (uint32_t q = 0; q + 4 <= count; q += 4)
            {
                // Read by value before the first push_back, since growing the array may move the
                // storage they come from. The quad a b c d becomes a b c and a c d, sharing the
                // diagonal a-c.
                const Index a = indices[first + q], b = indices[first + q + 1], c = indices[first + q + 2], d = indices[first + q + 3];
                indices.push_back(a);
                indices.push_back(b);
                indices.push_back(c);
                indices.push_back(a);
                indices.push_back(c);
                indices.push_back(d);
            }
            subMesh.triangulatedIndexCount = uint32_t(indices.size() - start);
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip && count >= 3)
        {
            const size_t start = indices.size();
            subMesh.triangulatedFirstByte = uint32_t(start * sizeof(Index));
            // Each index from the third on closes one triangle. The strip 0 1 2 3 gives 0 1 2 and,
            // with the odd swap, 2 1 3.
            for (uint32_t i = 0; i + 2 < count; ++i)
            {
                Index a = indices[first + i], b = indices[first + i + 1];
                const Index c = indices[first + i + 2];
                // A repeated index gives a triangle without area, as used to join strips, and is
                // left out.
                if (a == b || b == c || a == c)
                    continue;
                // Every second strip triangle runs the other way round, so its first two indices
                // are swapped. The parity is that of the position in the strip, not of the
                // triangles emitted, so skipped ones do not upset the winding of those that
                // follow.
                if ((i & 1) != 0)
                {
                    const Index t = a;
                    a = b;
                    b = t;
                }
                indices.push_back(a);
                indices.push_back(b);
                indices.push_back(c);
            }
            subMesh.triangulatedIndexCount = uint32_t(indices.size() - start);
        }
    }
}

// Lets CreateMesh avoid unsharing the data and copying the indices when no sub-mesh is made of
// quads or strips.
bool NeedsTriangulation(const dynamic_array<SubMesh, 4>& subMeshes)
{
    for (const SubMesh& subMesh : subMeshes)
        if (subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip)
            return true;
    return false;
}

GfxDevice* UploadDevice()
{
    return GetCurrentOrMainGfxDevice();
}
}

void TriangulateForUpload(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<uint16_t>& indices)
{
    TriangulateInto(subMeshes, indices);
}

void TriangulateForUpload(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<uint32_t>& indices)
{
    TriangulateInto(subMeshes, indices);
}

void ReleaseMeshIndexBuffer(GfxDevice& device, MeshGpuBuffers& buffers)
{
    DeleteBufferIfAny(&device, buffers.indexBuffer);
}

// A stream number out of range is ignored. The stride goes with the handle, so an emptied slot
// does not keep the old layout.
void ReleaseMeshVertexStream(GfxDevice& device, MeshGpuBuffers& buffers, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
        return;
    DeleteBufferIfAny(&device, buffers.vertexBuffers[stream].buffer);
    buffers.vertexBuffers[stream].stride = 0;
}

void ForgetMeshGpuBufferHandles(MeshGpuBuffers& buffers)
{
    buffers.indexBuffer = nullptr;
    for (MeshVertexBufferSlot& slot : buffers.vertexBuffers)
        slot = MeshVertexBufferSlot{nullptr, 0};
    buffers.vertexFormat = nullptr;
}

void ReleaseAllMeshGpuBuffers(GfxDevice& device, MeshGpuBuffers& buffers)
{
    ReleaseMeshIndexBuffer(device, buffers);
    for (int s = 0; s < kMaxVertexStreams; ++s)
        ReleaseMeshVertexStream(device, buffers, s);
    buffers.vertexFormat = nullptr;
}

// A buffer with usage 0 is replaced even if its description is the same. On replacement the old
// buffer is deleted first and the handle takes whatever CreateBuffer returns, so callers must
// check it for null.
void UpdateOrCreateMeshBuffer(GfxDevice& device, GfxBuffer*& buffer, const GfxBufferDesc& desc, const void* data, uint32_t flags)
{
    if (buffer != nullptr && desc.usage != 0 && SameDesc(buffer->GetDesc(), desc))
    {
        device.UpdateBuffer(buffer, data, flags);
        return;
    }
    if (buffer != nullptr)
        device.DeleteBuffer(buffer);
    buffer = device.CreateBuffer(desc, data, flags);
}

void UpdateOrCreateMeshIndexBuffer(GfxDevice& device, MeshGpuBuffers& buffers, const GfxBufferDesc& desc, const void* data,
    uint32_t flags)
{
    UpdateOrCreateMeshBuffer(device, buffers.indexBuffer, desc, data, flags);
}

// The channel and stream tables are copied, but data points into the shared vertex data: the
// layout must not be used once that data is resized, freed or replaced by unsharing.
MeshVertexLayout Mesh::GetVertexLayout() const
{
    const VertexData& vertices = m_SharedData->vertexData;
    MeshVertexLayout layout;
    std::memcpy(layout.channels.channels, vertices.GetChannels(), sizeof(layout.channels.channels));
    std::memcpy(layout.streams, vertices.GetStreams(), sizeof(layout.streams));
    layout.data = vertices.GetDataPtr();
    layout.dataSize = vertices.GetDataSize();
    layout.vertexCount = vertices.GetVertexCount();
    return layout;
}

// Uploads what the dirty bits ask for: check the bounds, build the triangle lists, retain the CPU
// data, upload streams and indices, then clear the upload bits. Both unsharing steps come before
// the writes they protect, so other holders of the same data or buffers see no change.
void Mesh::CreateMesh()
{
    // Invalid vertices make the squared length of the bounds centre infinite or NaN.
    const Vector3f center = m_LocalAABB.GetCenter();
    const float lengthSquared = center.x * center.x + center.y * center.y + center.z * center.z;
    // The square can overflow for a finite centre too: a coordinate of 1e20 squares to 1e40,
    // beyond a float's range, and the mesh is rejected as well.
    if (!std::isfinite(lengthSquared))
    {
        const Vector3f extent = m_LocalAABB.GetExtent();
        const Vector3f minimum = center - extent;
        const Vector3f maximum = center + extent;
        ErrorString(Format("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to "
                           "errors exporting.\nMesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh "
                           "is exported without any errors.",
            GetName(), minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z)
                        .c_str());
        m_LocalAABB = AABB::zero;
        Clear(true);
        return;
    }

    GfxDevice* device = UploadDevice();
    if (device == nullptr)
        return; // without a device the upload bits stay set for the first one
    GfxDevice* backend = GetBackendGfxDevice() != nullptr ? GetBackendGfxDevice() : device;

    // Devices that draw only triangles read quads and strips from lists appended to a copy.
    dynamic_array<uint16_t> indices16(kMemTempAlloc);
    dynamic_array<uint32_t> indices32(kMemTempAlloc);
    bool triangulated = false;
    const uint32_t indexSize = GetIndexSize();
    if ((m_DirtyFlags & kDirtyIndexData) != 0 && m_SharedData->indexBuffer.size() >= indexSize && !m_SharedData->subMeshes.empty() &&
        NeedsTriangulation(m_SharedData->subMeshes))
    {
        // The triangulated ranges are written into the sub-meshes, so the mesh needs data of its
        // own first. It also has to happen before the data is retained below, so that the
        // reference is to the data really uploaded.
        UnshareSharedData();
        SharedMeshData& data = *m_SharedData;
        const size_t count = data.indexBuffer.size() / indexSize;
        if (indexSize == 2)
        {
            indices16.resize_uninitialized(count);
            // If the array did not reach the wanted size, the flag stays false and the original
            // indices are uploaded without triangle lists.
            if (indices16.size() == count)
            {
                std::memcpy(indices16.data(), data.indexBuffer.data(), count * 2);
                TriangulateForUpload(data.subMeshes, indices16);
                triangulated = true;
            }
        }
        else
        {
            indices32.resize_uninitialized(count);
            if (indices32.size() == count)
            {
                std::memcpy(indices32.data(), data.indexBuffer.data(), count * 4);
                TriangulateForUpload(data.subMeshes, indices32);
                triangulated = true;
            }
        }
    }

    const uint32_t dynamic = (m_DirtyFlags & kDirtyDynamic) != 0 ? 1 : 0;
    const uint32_t usage2 = (m_DirtyFlags & kDirtySecondUsage) != 0 ? 1 : 0;
    // The device may read the bytes after this call returns (a threaded device): it holds a
    // reference until its queued work is done.
    SharedMeshData* retained = RetainSharedData();
    const bool skinsOnGPU = DeviceSkinsOnGPU();
    // Slots are overwritten and buffers deleted from here on, which must not touch a record that
    // another mesh still uses.
    UnshareGpuBuffers();
    MeshGpuBuffers& buffers = *m_GpuBuffers;

    if ((m_DirtyFlags & kDirtyVertexData) != 0)
    {
        const MeshVertexLayout layout = GetVertexLayout();
        // These are sized by the vertex count and filled from the weights, so new vertex data
        // outdates them. GetBoneWeightBuffer makes them again on demand.
        ReleaseBoneWeightBuffers();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = layout.streams[s];
            MeshVertexBufferSlot& slot = buffers.vertexBuffers[s];
            // An unused stream loses its old buffer. GetMeshBuffers stops at the first null slot,
            // so a leftover here would be drawn as a live stream.
            if (stream.channelMask == 0 || layout.vertexCount == 0)
            {
                DeleteBufferIfAny(device, slot.buffer);
                slot.stride = 0;
                continue;
            }
            // The skinning target needs all three: a device that skins, a stream holding a
            // rewritten channel, and a mesh with skin weights. A stream with only other channels
            // stays a plain vertex buffer.
            const bool skinned = skinsOnGPU && (stream.channelMask & kSkinnedChannels) != 0 && !retained->skin.empty();
            const uint32_t target = skinned ? kTargetSkinnedVertex : kTargetVertex;
            // An in-place update keeps the id of the buffer it rewrites.
            int32_t skinningID = 0;
            // The id is part of the description, so a fresh one would make SameDesc fail and rule
            // out the in-place update. The old id is therefore kept when the buffer is already a
            // skinned one, the mesh is dynamic and the byte size is equal, such as 100 vertices of
            // stride 32 again giving 3200 bytes.
            if (skinned)
                skinningID = slot.buffer != nullptr && slot.buffer->GetDesc().target == kTargetSkinnedVertex && dynamic != 0 &&
                        slot.buffer->GetDesc().size == uint32_t(stream.stride) * layout.vertexCount
                    ? int32_t(slot.buffer->GetDesc().flags)
                    : backend->CreateSkinningBufferID();
            const GfxBufferDesc desc = MakeDesc(uint32_t(stream.stride) * layout.vertexCount, target, dynamic, usage2, stream.stride,
                skinningID);
            UploadBuffer(*device, *backend, slot.buffer, desc, layout.data + stream.offset, 1, GetName());
            slot.stride = stream.stride;
        }
        VertexFormatRegistry* registry = GetVertexFormatRegistry();
        // Without a registry the format stays null, and GetMeshBuffers then reports that there is
        // nothing to draw.
        buffers.vertexFormat = registry != nullptr ? registry->FindOrCreateFormat(layout.channels) : nullptr;
    }

    if ((m_DirtyFlags & kDirtyIndexData) != 0)
    {
        const SharedMeshData& data = *m_SharedData;
        uint32_t count = uint32_t(data.indexBuffer.size() / indexSize);
        const void* source = data.indexBuffer.data();
        uint32_t createFlags = 1;
        if (triangulated)
        {
            // The count now covers the original indices and the lists appended to them, so the
            // untouched sub-mesh ranges stay valid in the uploaded buffer.
            count = indexSize == 2 ? uint32_t(indices16.size()) : uint32_t(indices32.size());
            source = indexSize == 2 ? static_cast<const void*>(indices16.data()) : static_cast<const void*>(indices32.data());
            // The triangulated copy is local to this function and not covered by the retained
            // reference; it passes 0 where the mesh's own bytes pass 1.
            createFlags = 0;
        }
        if (count > 0)
            UploadBuffer(*device, *backend, buffers.indexBuffer, MakeDesc(count * indexSize, kTargetIndex, dynamic, usage2, indexSize, 0),
                source, createFlags, GetName());
        else
            DeleteBufferIfAny(device, buffers.indexBuffer);
    }

    // Given back through the device after both uploads, so the reference spans all the work that
    // reads the bytes.
    device->ReleaseSharedMeshData(retained);
    // Only the upload bits go; the dynamic and second usage bits stay to describe the next upload.
    m_DirtyFlags = uint8_t(m_DirtyFlags & ~(kDirtyVertexData | kDirtyIndexData));
    // Reached by index-only uploads as well, so every completed upload drops the bone-weight
    // buffers.
    ReleaseBoneWeightBuffers();
}

// Fills the record for drawing: this mesh's streams, then those of the additional mesh, then
// default streams for missing channels. With appendOnly the record's index buffer and stream count
// are kept, the streams are added behind them, and no default stream or declaration is set; the
// caller must then pass an initialised record.
bool Mesh::GetMeshBuffers(MeshBuffers& record, uint32_t wantedChannels, Mesh* additionalStreams, bool appendOnly)
{
    // The pending upload runs only if the mesh is readable or keeps its vertices; otherwise the
    // existing buffers are used as they are.
    if ((m_IsReadable || m_KeepVertices) && (m_DirtyFlags & (kDirtyVertexData | kDirtyIndexData)) != 0)
        CreateMesh();
    const MeshGpuBuffers& buffers = *m_GpuBuffers;
    // The whole record is zeroed on failure, in append mode too, so streams gathered earlier are
    // lost.
    if (buffers.vertexFormat == nullptr || GetVertexCount() == 0)
    {
        std::memset(&record, 0, sizeof(record));
        return false;
    }
    if (!appendOnly)
    {
        record.indexBuffer = buffers.indexBuffer;
        record.streamCount = 0;
    }
    // Streams are taken up to the first empty slot, and the record never holds more than
    // kMaxVertexStreams.
    for (int s = 0; s < kMaxVertexStreams && buffers.vertexBuffers[s].buffer != nullptr && record.streamCount < kMaxVertexStreams; ++s)
        record.streams[record.streamCount++] = buffers.vertexBuffers[s];

    uint32_t available = buffers.vertexFormat->GetAvailableChannels();
    const VertexFormat* second = nullptr;
    // Passing the mesh as its own addition is ignored, which keeps its streams from being listed
    // twice.
    if (additionalStreams != nullptr && additionalStreams != this)
    {
        if ((additionalStreams->m_IsReadable || additionalStreams->m_KeepVertices) &&
            (additionalStreams->m_DirtyFlags & (kDirtyVertexData | kDirtyIndexData)) != 0)
            additionalStreams->CreateMesh();
        const MeshGpuBuffers& extra = *additionalStreams->m_GpuBuffers;
        int appended = 0;
        for (int s = 0; s < kMaxVertexStreams && extra.vertexBuffers[s].buffer != nullptr && record.streamCount < kMaxVertexStreams; ++s)
        {
            record.streams[record.streamCount++] = extra.vertexBuffers[s];
            ++appended;
        }
        // The second format takes part in the declaration only if at least one of its streams got
        // into the record; otherwise the declaration would name channels with no buffer behind
        // them.
        if (appended > 0 && extra.vertexFormat != nullptr)
        {
            second = extra.vertexFormat;
            available |= extra.vertexFormat->GetAvailableChannels();
        }
    }

    if (!appendOnly)
    {
        if (GfxDevice* device = UploadDevice())
        {
            DrawStreamList list;
            list.count = record.streamCount;
            for (int s = 0; s < record.streamCount; ++s)
                list.streams[s] = VertexStreamSource{record.streams[s].buffer, record.streams[s].stride};
            AddDefaultVertexStream(*device, list, GetVertexCount(), wantedChannels, available);
            // Only the entries added to the list are copied back: with two streams before and
            // three after, just slot 2 is written.
            for (int s = record.streamCount; s < list.count; ++s)
                record.streams[s] = MeshVertexBufferSlot{list.streams[s].buffer, list.streams[s].stride};
            record.streamCount = list.count;
        }
        record.vertexDeclaration = buffers.vertexFormat->LookUpDeclaration(wantedChannels, second, 0);
    }
    return record.indexBuffer != nullptr || record.streamCount > 0;
}

// Brings the vertices into formats the device reads, uploads, and then frees the CPU copy where
// nothing needs it. The readable flag is cleared before the early return, so it takes effect even
// without a device.
void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    // Without a device nothing is prepared for one, and the CPU copy is all there is.
    if (UploadDevice() == nullptr)
        return;
    // Has to precede the dirty test: a conversion sets the vertex bit, which makes the upload
    // below happen.
    FormatVerticesForDevice();
    if ((m_DirtyFlags & (kDirtyVertexData | kDirtyIndexData)) != 0)
        CreateMesh();
    // Skinned meshes keep their CPU data for skinning; a refused upload (abnormal bounds) keeps
    // the upload bits, and with them what there is.
    if (m_IsReadable || !m_SharedData->skin.empty() || (m_DirtyFlags & (kDirtyVertexData | kDirtyIndexData)) != 0)
        return;
    // The mesh frees only data of its own, so others sharing it keep their vertices and indices.
    UnshareSharedData();
    SharedMeshData& data = *m_SharedData;
    if (!m_KeepVertices)
        data.vertexData.FreeData();
    if (!m_KeepIndices)
    {
        data.indexBuffer.clear_dealloc();
        data.indexBuffer.set_memory_label(kMemDynamicArray);
    }
}

// Setting both upload bits makes the next use upload again, as far as the CPU data is still there.
// The buffers are unshared first, so the handles cleared are this mesh's own.
void Mesh::ReleaseGpuBuffers()
{
    UnshareGpuBuffers();
    MeshGpuBuffers& buffers = *m_GpuBuffers;
    if (GfxDevice* device = UploadDevice())
        ReleaseAllMeshGpuBuffers(*device, buffers);
    else
        ForgetMeshGpuBufferHandles(buffers); // no device to delete them on
    ReleaseBoneWeightBuffers();
    m_DirtyFlags |= kDirtyVertexData | kDirtyIndexData;
}

void Mesh::ReloadToGpu()
{
    // Set before either path, because an upload does nothing for geometry whose bit is clear.
    m_DirtyFlags |= kDirtyVertexData | kDirtyIndexData;
    // With the CPU copy still there the upload of loading is enough; without it only the file
    // has the geometry (reading it wakes the mesh, which uploads).
    if (m_IsReadable || m_SharedData->vertexData.GetDataPtr() != nullptr)
        CallOnLoaded(*this, 0);
    else
        GetPersistentStore().ReloadObjectFromDisk(this);
}

namespace
{
// Its bone-weight buffers come only with its streams.
bool HasGpuBuffers(const Mesh& mesh)
{
    const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
    if (buffers.indexBuffer != nullptr)
        return true;
    for (const MeshVertexBufferSlot& slot : buffers.vertexBuffers)
        if (slot.buffer != nullptr)
            return true;
    return false;
}

// The meshes whose buffers the last release took, by instance id; the re-create step empties it.
dynamic_array<int32_t> s_MeshesReleasedForReset(kMemGeometry);
}

void ReleaseMeshesForDeviceReset()
{
    dynamic_array<Object*> meshes(kMemTempAlloc);
    CollectObjectsOfType(&kTypeRecordMesh, meshes, true);
    for (Object* object : meshes)
    {
        Mesh& mesh = *static_cast<Mesh*>(object);
        // A mesh never uploaded (or already released) has nothing to give back.
        if (!HasGpuBuffers(mesh))
            continue;
        // The check above must come first: after this call the mesh has no handles left to show
        // that it needs a reload.
        mesh.ReleaseGpuBuffers();
        s_MeshesReleasedForReset.push_back(mesh.GetInstanceID());
    }
}

void ReloadMeshesAfterDeviceReset()
{
    // Taken out first: a reload that resets the device again fills the list anew.
    dynamic_array<int32_t> ids(kMemGeometry);
    ids.swap(s_MeshesReleasedForReset);
    for (int32_t id : ids)
    {
        // Resolved again: a mesh destroyed since the release has nothing to upload, and reading a
        // mesh from its file may destroy others.
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordMesh))
            continue;
        static_cast<Mesh*>(object)->ReloadToGpu();
    }
}

namespace
{
// The initialiser runs once at static initialisation, only for its effect of registering both
// callbacks; the constant exists to hold its result.
const bool s_MeshResetListsRegistered = [] {
    // After a device reset (or a lost context) the meshes' buffers would name the old device's storage.
    GetGfxDeviceReleaseResourceCallbacks().Register(ReleaseMeshesForDeviceReset);
    GetGfxDeviceResourceCallbacks().Register(ReloadMeshesAfterDeviceReset);
    return true;
}();
}

void Mesh::ReleaseBoneWeightBuffers()
{
    GfxDevice* device = UploadDevice();
    for (GfxBuffer*& buffer : m_BoneWeightBuffers)
        DeleteBufferIfAny(device, buffer);
}

// Returns the cached buffer for the given number of bones per vertex, made on first use. Null
// means no weights, no uploaded index buffer, no device or too large a size. The mesh keeps
// ownership, and the next upload or release deletes the buffer.
GfxBuffer* Mesh::GetBoneWeightBuffer(int bonesPerVertex)
{
    const void* weights = GetBoneWeights(bonesPerVertex);
    if (weights == nullptr)
        return nullptr;
    MeshBuffers scratch;
    std::memset(&scratch, 0, sizeof(scratch));
    // Called before the cache is read because a pending upload inside it deletes the bone-weight
    // buffers; a handle fetched earlier could be dangling. The record itself only shows whether
    // the indices were uploaded.
    GetMeshBuffers(scratch, m_SharedData->vertexData.GetChannelMask(), nullptr, false);
    if (scratch.indexBuffer == nullptr && !m_SharedData->indexBuffer.empty())
        return nullptr;
    // Four bones use slot 0, two use slot 1 and any other count slot 2, matching the strides of
    // 32, 16 and 4 bytes below.
    const int slot = bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : 2;
    if (m_BoneWeightBuffers[slot] != nullptr)
        return m_BoneWeightBuffers[slot];
    GfxDevice* device = UploadDevice();
    if (device == nullptr)
        return nullptr;
    const uint32_t stride = bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
    // Multiplied in 64 bits so the limit test sees the true size: at stride 32, 134217728 vertices
    // make exactly 2^32 bytes and are refused.
    const uint64_t size = uint64_t(stride) * GetVertexCount();
    if (size > 0xFFFFFFFFull)
        return nullptr;
    const bool skinsOnGPU = DeviceSkinsOnGPU();
    GfxDevice* backend = GetBackendGfxDevice() != nullptr ? GetBackendGfxDevice() : device;
    // Usage is 0, so this buffer is not a candidate for in-place updates; changed weights reach
    // the device through a release and a new buffer. Only a device that skins gets the bone-weight
    // target and a skinning id.
    const GfxBufferDesc desc = MakeDesc(uint32_t(size), skinsOnGPU ? kTargetBoneWeights : kTargetVertex, 0, 0, stride,
        skinsOnGPU ? backend->CreateSkinningBufferID() : 0);
    m_BoneWeightBuffers[slot] = device->CreateBuffer(desc, weights, 0);
    return m_BoneWeightBuffers[slot];
}

// Converts to float each channel whose format and dimension the device cannot read. If there is
// none, the data is neither unshared nor marked for upload.
void Mesh::FormatVerticesForDevice()
{
    const VertexData& vertices = m_SharedData->vertexData;
    const GraphicsCaps& caps = GetGraphicsCaps();
    VertexChannelFormats formats = vertices.GetChannelFormats();
    uint32_t converted = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& info = vertices.GetChannel(c);
        // Empty and float channels need no conversion, and a format past the known ones must not
        // index the mask table.
        if (info.dimension == 0 || info.format == kVertexFormatFloat || info.format >= kVertexFormatCount)
            continue;
        // Bit n - 1 of the format's mask stands for n components: a four-component channel tests
        // bit 3, value 8.
        if ((uint32_t(caps.vertexFormatDimensionMask[info.format]) & (1u << (info.dimension - 1))) != 0)
            continue;
        // Normals become three floats whatever their stored dimension; other channels keep theirs.
        formats.channels[c] = ChannelFormat{kVertexFormatFloat, uint8_t(c == kShaderChannelNormal ? 3 : info.dimension)};
        converted |= 1u << c;
    }
    if (converted == 0)
        return;
    // The count and stream layout are read before unsharing, because the vertices reference points
    // at the data held until then.
    const uint32_t vertexCount = vertices.GetVertexCount();
    const VertexStreamLayout streams = GetStreamLayout();
    UnshareSharedData();
    m_SharedData->vertexData.Resize(vertexCount, converted, 0, streams, formats);
    // The bytes and strides have changed, so the buffers made from the old format must be uploaded
    // again.
    m_DirtyFlags |= kDirtyVertexData;
}
