// Mesh: the geometry asset. Its CPU geometry lives in a reference-counted SharedMeshData and its
// device buffers in a reference-counted MeshGpuBuffers, both copied before a write while another
// holder keeps them; users linked into the mesh hear of changes through engine messages.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Scene/NamedObject.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

class GfxBuffer;
class Mesh;
struct BlendShapeDeltaArray;
struct BlendShapeDeltaOutput;
class VertexFormat;
class VersionedIndexPool;
struct MessageIdentifier;

// A sub-mesh's topology is the device's primitive type (one set of names for both).
using MeshTopology = GfxPrimitiveType;

enum MeshIndexFormat : uint32_t
{
    kMeshIndexFormat16 = 0,
    kMeshIndexFormat32 = 1,
};

// The in-memory sub-mesh record.
struct SubMesh
{
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(SubMesh) == 56, "the in-memory sub-mesh record");
#endif

struct BoneWeights4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneWeights4) == 32, "four weights and four indices");

struct BoneWeights2
{
    float weight[2];
    int32_t boneIndex[2];
};

struct SharedMeshData
{
    explicit SharedMeshData(MemLabel label);

    MemLabel memLabel;
    std::atomic<int32_t> refCount;
    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer;
    dynamic_array<SubMesh, 4> subMeshes;
    dynamic_array<Matrix4x4f, 16> bindPoses;
    dynamic_array<BoneWeights4, 16> skin;
    dynamic_array<BoneWeights2> skin2;
    dynamic_array<int32_t> skin1;
    uint32_t indexFormat;

    // Exactly the position and first texture-coordinate channels for vertexCount vertices (other
    // channels go); false, with the data unchanged, when the layout cannot be allocated.
    bool ResizeVertices(uint32_t vertexCount);
    // Exactly indexCount 16-bit indices (a buffer the array does not own is copied first).
    void ResizeIndices(uint32_t indexCount);
};


struct MeshVertexBufferSlot
{
    GfxBuffer* buffer;
    uint32_t stride;
};

struct MeshGpuBuffers
{
    explicit MeshGpuBuffers(MemLabel label);

    MemLabel memLabel;
    std::atomic<int32_t> refCount;
    GfxBuffer* indexBuffer;
    MeshVertexBufferSlot vertexBuffers[kMaxVertexStreams];
    VertexFormat* vertexFormat;
};

// Drops one reference; the last one frees the record (the buffers belong to whoever holds the handles).
void ReleaseMeshGpuBuffers(MeshGpuBuffers* buffers);

struct VertexDeclaration;

// What a draw needs of a mesh: its index buffer, up to four vertex streams (the mesh's, an
// additional-streams mesh's, one default stream) and the declaration to draw them with.
struct MeshBuffers
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    MeshVertexBufferSlot streams[kMaxVertexStreams];
    VertexDeclaration* vertexDeclaration;
};

// The vertex data as the upload reads it.
struct MeshVertexLayout
{
    VertexChannelLayout channels;
    StreamInfo streams[kMaxVertexStreams];
    const uint8_t* data;
    size_t dataSize;
    uint32_t vertexCount;
};

// The channel's name in messages ("vertices" ... "tangents"); "" outside the eight channels.
const char* GetChannelMessageName(int channel);

// Appends triangle lists for the quad and strip sub-meshes to the index copy, recording where
// each list starts (in bytes) and its index count in the sub-mesh.
void TriangulateForUpload(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<uint16_t>& indices);
void TriangulateForUpload(dynamic_array<SubMesh, 4>& subMeshes, dynamic_array<uint32_t>& indices);

// The two physics meshes cooked from a mesh, and whether the mesh changed after cooking.
class CollisionMeshCache
{
public:
    void* GetTriangleMesh(Mesh& mesh);
    void* GetConvexMesh(Mesh& mesh);
    void PrepareFromUsageFlags(Mesh& mesh);
    void MarkModified();
    void Release();

    void* triangleMesh = nullptr;
    void* convexMesh = nullptr;
    uint8_t modified = 0;
};

// An object that is told when a mesh goes away or its bounds change.
class MeshListener
{
public:
    virtual void OnMeshDeleted(Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(Mesh& mesh) = 0;

protected:
    ~MeshListener() = default;
};

// Intrusive nodes that belong to the users and listeners; a node is linked into one list at most.
struct MeshListNode
{
    MeshListNode* previous = nullptr;
    MeshListNode* next = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};
struct MeshUserNode : MeshListNode
{
    Object* owner = nullptr;
};
struct MeshListenerNode : MeshListNode
{
    MeshListener* listener = nullptr;
};

extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidModifyMeshDelete;

// The global pool of mesh ids (null before the runtime initialisers run).
VersionedIndexPool* GetMeshIDGenerator();

class Mesh : public NamedObject
{
public:
    enum DirtyFlags : uint8_t
    {
        kDirtyVertexData = 1 << 0,
        kDirtyIndexData = 1 << 1,
        kDirtyDynamic = 1 << 2,
        kDirtySecondUsage = 1 << 3,
    };
    enum UsageFlags : int32_t
    {
        kBakeConvexCollisionMesh = 1 << 1,
        kBakeTriangleCollisionMesh = 1 << 2,
    };

    explicit Mesh(MemLabel label);
    ~Mesh() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    bool HasCustomTransfer() const override { return true; }
    DECLARE_OBJECT_SERIALIZE()
    // The stored form, serializedVersion 8 (MeshSerialization.cpp).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Sharing.
    SharedMeshData* RetainSharedData();
    MeshGpuBuffers* RetainGpuBuffers();
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }
    // The record for writing: private to this mesh (copied first when shared).
    SharedMeshData& GetWritableSharedData()
    {
        UnshareSharedData();
        return *m_SharedData;
    }
    void UnshareSharedData();
    void CopySharedData();
    // This mesh becomes a copy of source whose positions, normals and tangents m has moved
    // (TransformedMeshCopy.cpp); a mesh given itself transforms its own geometry in place.
    void AssignTransformed(const Mesh& source, const Matrix4x4f& m);
    void UnshareGpuBuffers();
    const MeshGpuBuffers& GetGpuBuffers() const { return *m_GpuBuffers; }
    MeshGpuBuffers& GetWritableGpuBuffers()
    {
        UnshareGpuBuffers();
        return *m_GpuBuffers;
    }

    // Modification and notification.
    void NotifyUsers(const MessageIdentifier& message);
    void MarkModified(uint32_t channelMask, bool indicesChanged);
    void MarkChannelsModified(uint32_t channelMask);
    void MarkIndicesModified(bool vertexDataChanged);
    void MarkDynamic();
    void NotifyBoundsChanged();
    void AddUser(MeshUserNode& node, Object* owner);
    void AddListener(MeshListenerNode& node, MeshListener* listener);

    void SetBlendShapeData(const BlendShapeData& shapes);
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetBlendShapeDataForWriting() { return m_Shapes; }
    // Blend shape editing from scripts (BlendShapeEditing.cpp): null, or the message of the
    // refusal with nothing changed. Each array holds one delta per mesh vertex. Users are not
    // notified and the device data is left as it is.
    const char* AddBlendShapeFrame(const char* name, float frameWeight, const BlendShapeDeltaArray& deltaVertices,
        const BlendShapeDeltaArray& deltaNormals, const BlendShapeDeltaArray& deltaTangents);
    const char* GetBlendShapeFrameVertices(int32_t shapeIndex, int32_t frameIndex, const BlendShapeDeltaOutput& deltaVertices,
        const BlendShapeDeltaOutput& deltaNormals, const BlendShapeDeltaOutput& deltaTangents) const;

    // Queries.
    size_t GetSubMeshCount() const { return m_SharedData->subMeshes.size(); }
    uint32_t GetIndexFormat() const { return m_SharedData->indexFormat; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    uint32_t GetVertexCount() const { return m_SharedData->vertexData.GetVertexCount(); }
    uint8_t GetDirtyFlags() const { return m_DirtyFlags; }
    void ClearDirtyFlags(uint8_t flags) { m_DirtyFlags = uint8_t(m_DirtyFlags & ~flags); }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& aabb) { m_LocalAABB = aabb; }
    uint32_t GetMeshID() const { return m_MeshID; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    int32_t GetOwnerID() const { return m_OwnerID; }
    void SetOwnerID(int32_t ownerID) { m_OwnerID = ownerID; }
    CollisionMeshCache& GetCollisionMeshCache() { return m_CollisionMesh; }
    // The cache as it is, without rebuilding it.
    const dynamic_array<BoundsMinMax>& PeekCachedBonesBounds() const { return m_CachedBonesBounds; }
    dynamic_array<BoundsMinMax>& GetCachedBonesBoundsForWriting() { return m_CachedBonesBounds; }
    int32_t GetMaxBoneIndexCache() const { return m_MaxBoneIndex; }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    dynamic_array<uint32_t>& GetBoneNameHashesForWriting() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }

    // Indices and sub-meshes (MeshIndices.cpp).
    enum SetIndicesFlags : uint32_t
    {
        kIndices16Bit = 0x01,
        kIndicesMarkCollisionModified = 0x04,
        kIndicesReserveOnly = 0x08,
        kIndicesWholeMeshRange = 0x10,
        kIndicesKeepBounds = 0x20,
        kIndicesSkipRangeCheck = 0x40,
    };
    enum AppendTrianglesResult
    {
        kAppendTrianglesSuccess = 0,
        kAppendTrianglesSubMeshOutOfRange = 1,
        kAppendTrianglesNotTriangles = 4,
    };
    uint32_t GetIndexSize() const { return m_SharedData->indexFormat == kMeshIndexFormat32 ? 4 : 2; }
    // The general form; the shorthands below choose the flags (a separate name keeps typed pointers with
    // flags from meeting the bool overloads).
    bool SetIndicesWithFlags(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t flags, uint32_t baseVertex);
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds, uint32_t baseVertex)
    {
        return SetIndicesWithFlags(indices, count, subMesh, topology, calculateBounds ? 0x04u : 0x24u, baseVertex);
    }
    bool SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, int32_t topology, bool calculateBounds, uint32_t baseVertex)
    {
        return SetIndicesWithFlags(indices, count, subMesh, topology, calculateBounds ? 0x05u : 0x25u, baseVertex);
    }
    void SetIndexRegion(uint32_t subMesh, uint32_t count, const void* source, int32_t topology, uint32_t flags);
    void RecalculateSubMeshVertexRange(uint32_t subMesh);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void SetIndexFormat(uint32_t format);
    void Clear(bool keepVertexLayout);
    int AppendTriangles(dynamic_array<int32_t>& triangles, uint32_t subMesh, bool applyBaseVertex) const;
    void GetTriangles(dynamic_array<int32_t>& triangles, uint32_t subMesh, bool applyBaseVertex) const;
    void GetAllTriangles(dynamic_array<int32_t>& triangles) const;
    bool GetTriangle(uint32_t triangleIndex, uint32_t outIndices[3]) const;
    void GetIndices(dynamic_array<int32_t>& indices, uint32_t subMesh, bool applyBaseVertex) const;
    bool IndicesFitVertexCount(uint32_t vertexCount) const;
    const uint8_t* GetSubMeshIndexData(uint32_t subMesh) const;
    uint32_t GetTotalIndexCount() const { return uint32_t(m_SharedData->indexBuffer.size() / GetIndexSize()); }
    uint32_t GetPrimitiveCount() const;
    uint32_t CountTriangles() const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(int32_t topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    bool HasSmallSubMeshes() const;
    // After loading: a sub-mesh whose run leaves the index buffer, or whose indices plus base vertex
    // reach past the vertices, is emptied with a message. Returns the number emptied.
    uint32_t ValidateSubMeshesAfterLoad();
    void SwapIndexBytes();
    // Triangle order for a 16-entry first-in-first-out vertex cache (MeshTriangleOrder.cpp): each
    // step takes the first remaining triangle with the most vertices in the cache (the worst case
    // the fewest); triangle sub-meshes only, base vertex kept.
    void OptimizeTriangleOrder();
    void WorstCaseTriangleOrder();
    // Vertices renumbered in the order the sub-mesh indices first use them; vertices no index uses
    // are dropped with their bone weights and blend-shape deltas. Base vertices become 0.
    void ReorderVerticesByFirstUse();

    // Vertex channels (MeshVertices.cpp).
    struct StridedChannel
    {
        uint8_t* data;
        uint32_t stride;
    };
    VertexStreamLayout GetStreamLayout() const;
    StridedChannel GetChannelView(int channel, uint8_t format, uint8_t minimumDimension) const;
    // clearNewBytes as in VertexData::Resize.
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t extraChannels, const VertexStreamLayout& layout,
        const VertexChannelFormats& formats, bool clearNewBytes = true);
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels)
    {
        ResizeVertices(vertexCount, wantedChannels, 0, GetStreamLayout(), kDefaultVertexChannelFormats);
    }
    void AddChannel(int channel);
    void SetChannelFormat(int channel, uint8_t format, uint8_t dimension);
    void RemoveChannel(int channel);
    void ClearVertexRange(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void SetUVs(uint32_t uvIndex, const float* uvs, uint32_t dimension, uint32_t count);
    void SetUV2D(uint32_t uvIndex, const Vector2f* uvs, uint32_t count);
    // Readers fill vertex-count elements.
    void GetVertices(Vector3f* out) const;
    void GetNormals(Vector3f* out) const;
    void GetTangents(Vector4f* out) const;
    void GetUVs(uint32_t uvIndex, float* out, uint32_t dimension) const;
    void GetColors32(ColorRGBA32* out) const;
    void GetColors(ColorRGBAf* out) const;
    // Any of channels 0-7 converted to format and dimension (colours read as their own getters do).
    void ExtractChannel(int channel, uint8_t format, uint8_t dimension, void* out) const;
    int GetBestTexCoordChannel(int channel) const;
    bool SetVertexData(const void* source, size_t elementSize, uint32_t count, uint32_t destOffset, uint32_t stream);
    bool GetVertexData(void* destination, size_t elementSize, size_t count, uint32_t stream);
    void RecalculateNormals();
    void RecalculateTangents();

    // Bind poses and bone weights (MeshBoneData.cpp).
    void SetSubMeshBounds(uint32_t subMesh, const AABB& aabb);
    void SetBindposes(const Matrix4x4f* matrices, uint32_t count);
    void SetBoneWeights(const BoneWeights4* weights, uint32_t count);
    bool CheckBoneIndices(int32_t boneCount);
    // 4, 2 or 1 bones per vertex; null without weights or for another count.
    const void* GetBoneWeights(int bonesPerVertex);
    void ClearSkinCaches();
    const dynamic_array<BoundsMinMax>& GetCachedBonesBounds();

    // Device buffers (Device/MeshGpuBuffers.cpp): built lazily from the upload bits.
    void CreateMesh();
    bool GetMeshBuffers(MeshBuffers& buffers, uint32_t wantedChannels, Mesh* additionalStreams, bool appendOnly);
    void UploadMeshData(bool markNoLongerReadable);
    void ReleaseGpuBuffers();
    // Uploads again from the CPU copy, or, when the upload dropped it, reads the mesh again from
    // its file first.
    void ReloadToGpu();
    void ReleaseBoneWeightBuffers();
    GfxBuffer* GetBoneWeightBuffer(int bonesPerVertex);
    MeshVertexLayout GetVertexLayout() const;
    // Channels the device cannot read in their format become Float.
    void FormatVerticesForDevice();
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }

    // Bounds (MeshIndices.cpp).
    void ComputeBounds();
    void ComputeSubMeshBounds(uint32_t subMesh);
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    void SetBounds(const AABB& aabb);

private:
    // The vertex arrays of stored version 5 and below.
    template<class TransferFunction>
    void TransferLegacyVertexArrays(TransferFunction& transfer);
    void DropCachedCollisionAndBounds();
    // The index of the run at position i, whatever the width.
    uint32_t IndexAt(const uint8_t* run, uint32_t i) const;

    SharedMeshData* m_SharedData;
    MeshGpuBuffers* m_GpuBuffers;
    uint8_t m_MeshCompression;
    bool m_IsReadable;
    bool m_KeepVertices;
    bool m_KeepIndices;
    uint8_t m_DirtyFlags;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<BoundsMinMax> m_CachedBonesBounds;
    uint32_t m_RootBoneNameHash;
    int32_t m_MaxBoneIndex;
    GfxBuffer* m_BoneWeightBuffers[3];
    CollisionMeshCache m_CollisionMesh;
    int32_t m_MeshUsageFlags;
    uint32_t m_MeshID;
    MeshListNode m_Users;
    MeshListNode m_Listeners;
    int32_t m_OwnerID;
};

// A sub-mesh of the shared data as a 32-bit triangle list appended to triangles (strips and quads
// converted, lines and points refused), the base vertex added when asked; a Mesh::AppendTriangles
// result. Reads only the shared data, so build jobs use it without the Mesh.
int AppendSharedMeshTriangles(const SharedMeshData& data, dynamic_array<int32_t>& triangles, uint32_t subMesh, bool applyBaseVertex);

// A mesh of the owner's own (a mesh filter's): the mesh itself when it was made for that owner
// (0 stands for no owner); else a copy of a mesh with vertices, named after it with " Instance";
// else the given empty mesh, or a new one, reset and named after the owner. Every mesh this
// makes is registered and owned by no one else; the caller keeps it alive.
Mesh* InstantiateMeshForOwner(Mesh* mesh, Object* owner);
