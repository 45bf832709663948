// The mesh's stored form (serializedVersion 8): sub-meshes, blend shapes, bind poses and bone
// hashes, the flags, then either the raw index, skin and vertex data or the compressed record,
// the bounds, the usage flags and the baked collision data. Older layouts (version 5 vertex
// arrays, version 1 sub-meshes) are read through the type tree.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/SubMeshSerialize.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstring>
#include <type_traits>

template<>
struct SerializeTraits<BoneWeights4>
{
    static const char* GetTypeString() { return "BoneWeights4"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 32;
    template<class TransferFunction>
    static void Transfer(BoneWeights4& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.weight[0], "weight[0]");
        transfer.Transfer(data.weight[1], "weight[1]");
        transfer.Transfer(data.weight[2], "weight[2]");
        transfer.Transfer(data.weight[3], "weight[3]");
        transfer.Transfer(data.boneIndex[0], "boneIndex[0]");
        transfer.Transfer(data.boneIndex[1], "boneIndex[1]");
        transfer.Transfer(data.boneIndex[2], "boneIndex[2]");
        transfer.Transfer(data.boneIndex[3], "boneIndex[3]");
    }
};

namespace
{
// The stream reader in the machine's byte order takes the skin as one block: the stored record is
// the in-memory one (four floats, four 32-bit indices), so the per-field walk only costs time.
template<class TransferFunction>
void TransferSkin(TransferFunction& transfer, dynamic_array<BoneWeights4, 16>& skin)
{
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
    {
        int32_t count = 0;
        transfer.ReadArraySize(count, SerializeTraits<BoneWeights4>::kMinimumStreamSize);
        skin.resize_uninitialized(size_t(count));
        const size_t byteCount = size_t(count) * sizeof(BoneWeights4);
        if (skin.size() == size_t(count))
        {
            if (count != 0)
                transfer.ReadBytes(skin.data(), byteCount);
        }
        else
            transfer.GetCachedReader().Skip(byteCount);
    }
    else
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
}

template<class TransferFunction>
constexpr bool kIsTypeTreeRead = std::is_same_v<TransferFunction, TypeTreeReadTransfer>;

// True once a read of the record went past its end (the reader's flag stays set).
template<class TransferFunction>
bool ReadOutOfBounds(TransferFunction& transfer)
{
    if constexpr (kIsTypeTreeRead<TransferFunction>)
        return transfer.GetReader().HasReadOutOfBounds();
    else
        return transfer.GetCachedReader().HasReadOutOfBounds();
}

// The stored bytes are byte-reversed: the byte arrays (index and vertex bytes) need their own swap.
template<class TransferFunction>
bool SwapsBytes(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransferSwapped> || std::is_same_v<TransferFunction, StreamWriteTransferSwapped>)
        return true;
    else if constexpr (kIsTypeTreeRead<TransferFunction>)
        return (transfer.GetFlags() & kSwapEndianOption) != 0;
    else
        return false;
}

constexpr uint32_t kForceRawOption = kSerializeForCopyOption;

// A zero-bit vector is covered by no bytes at all, so a few stored bytes could claim a billion
// indices. Stored indices are reached only through the sub-meshes, so a zero-bit index vector may
// claim no more than the sub-meshes stored before it reach (an index vector with bits is bounded
// by its own bytes).
bool ZeroBitIndicesOutreachSubMeshes(const CompressedMesh& stored, const dynamic_array<SubMesh, 4>& subMeshes)
{
    if (stored.triangles.bitSize != 0 || stored.triangles.numItems == 0)
        return false;
    uint64_t reached = 0;
    for (const SubMesh& run : subMeshes)
    {
        if (run.indexCount == 0)
            continue;
        const uint64_t end = run.firstByte / sizeof(uint16_t) + uint64_t(run.indexCount);
        reached = end > reached ? end : reached;
    }
    return stored.triangles.numItems > reached;
}

template<class T>
void CopyLegacyChannel(Mesh& mesh, int channel, uint8_t format, uint8_t minimumDimension, const T* values, size_t count, size_t bytes)
{
    const Mesh::StridedChannel view = mesh.GetChannelView(channel, format, minimumDimension);
    if (view.data == nullptr || count == 0)
        return;
    const size_t n = count < mesh.GetVertexCount() ? count : mesh.GetVertexCount();
    for (size_t v = 0; v < n; ++v)
        std::memcpy(view.data + v * view.stride, &values[v], bytes);
}
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(8);
    UnshareSharedData();
    SharedMeshData& data = *m_SharedData;

    transfer.Transfer(data.subMeshes, "m_SubMeshes", kHideInEditorMask);
    transfer.Transfer(m_Shapes, "m_Shapes", kHideInEditorMask);
    transfer.Transfer(data.bindPoses, "m_BindPose", kHideInEditorMask);
    transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kHideInEditorMask);
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kHideInEditorMask);

    // A level the encoder refuses (32-bit indices) is stored as level 0, so that the raw data
    // that follows is what a reader takes.
    const bool forceRaw = (transfer.GetFlags() & kForceRawOption) != 0;
    uint8_t compression = m_MeshCompression;
    CompressedMesh encoded;
    if constexpr (TransferFunction::IsWriting())
    {
        if (compression != 0 && !forceRaw && !encoded.Encode(*this, GetMeshCompressionBits(compression)))
            compression = 0;
    }
    transfer.Transfer(compression, "m_MeshCompression", kHideInEditorMask);
    if constexpr (TransferFunction::IsReading())
        m_MeshCompression = compression;
    transfer.Transfer(m_IsReadable, "m_IsReadable", kHideInEditorMask);
    transfer.Transfer(m_KeepVertices, "m_KeepVertices", kHideInEditorMask);
    transfer.Transfer(m_KeepIndices, "m_KeepIndices", kHideInEditorMask);
    transfer.Align();

    const bool compressed = compression != 0 && !forceRaw;
    const bool swap = SwapsBytes(transfer);
    // Decoded only once the whole record has been read: a record cut short or damaged after its
    // compressed part never gets a decode (which can be large) of what it claims.
    CompressedMesh stored;
    bool decodeStored = false;
    if (!compressed)
    {
        int32_t indexFormat = int32_t(data.indexFormat);
        transfer.Transfer(indexFormat, "m_IndexFormat", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            // Only the two widths exist; anything else makes the stored indices unreadable.
            if (indexFormat != int32_t(kMeshIndexFormat16) && indexFormat != int32_t(kMeshIndexFormat32))
            {
                ErrorStringObject("Mesh has an unknown index format; its indices are dropped", GetInstanceID());
                indexFormat = kMeshIndexFormat16;
                data.indexBuffer.clear_dealloc();
            }
            data.indexFormat = uint32_t(indexFormat);
        }
        if constexpr (TransferFunction::IsWriting())
            if (swap)
                SwapIndexBytes();
        transfer.Transfer(data.indexBuffer, "m_IndexBuffer", kHideInEditorMask);
        if (swap)
            SwapIndexBytes(); // back after writing, into the machine's order after reading
        TransferSkin(transfer, data.skin);

        bool legacyVertices = false;
        if constexpr (kIsTypeTreeRead<TransferFunction>)
            legacyVertices = transfer.IsStoredVersionAtMost(5);
        if (legacyVertices)
        {
            if constexpr (kIsTypeTreeRead<TransferFunction>)
                TransferLegacyVertexArrays(transfer);
        }
        else
        {
            if constexpr (TransferFunction::IsWriting())
                if (swap)
                    data.vertexData.SwapEndianness();
            transfer.Transfer(data.vertexData, "m_VertexData", kHideInEditorMask);
            if (swap)
                data.vertexData.SwapEndianness();
        }
        transfer.Align();
        CompressedMesh unused;
        transfer.Transfer(unused, "m_CompressedMesh", kHideInEditorMask);
    }
    else
    {
        // The raw fields are stored empty; reading sends whatever they hold to temporaries.
        int32_t indexFormat = 0;
        dynamic_array<uint8_t> indexBuffer(kMemTempAlloc);
        dynamic_array<BoneWeights4, 16> skin(kMemTempAlloc);
        VertexData vertexData;
        transfer.Transfer(indexFormat, "m_IndexFormat", kHideInEditorMask);
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kHideInEditorMask);
        transfer.Transfer(skin, "m_Skin", kHideInEditorMask);
        transfer.Transfer(vertexData, "m_VertexData", kHideInEditorMask);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            transfer.Transfer(stored, "m_CompressedMesh", kHideInEditorMask);
            decodeStored = true;
            if constexpr (kIsTypeTreeRead<TransferFunction>)
                decodeStored = transfer.DidReadLastField();
        }
        else
            transfer.Transfer(encoded, "m_CompressedMesh", kHideInEditorMask);
    }

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kHideInEditorMask);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kHideInEditorMask);

    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kHideInEditorMask);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kHideInEditorMask);

    if constexpr (TransferFunction::IsReading())
    {
        // The fields after the compressed part leave what it decodes into alone.
        if (decodeStored && !ReadOutOfBounds(transfer))
        {
            // Refused before anything is allocated for it.
            if (ZeroBitIndicesOutreachSubMeshes(stored, data.subMeshes))
            {
                ErrorStringObject("Mesh claims more compressed indices than its sub-meshes use, stored in no bits; the mesh is loaded empty", GetInstanceID());
                Clear(false);
            }
            else if (stored.DecodesTooMuchFromNoBits(*this))
            {
                ErrorStringObject("Mesh claims more compressed data stored in no bits than a mesh may decode; the mesh is loaded empty", GetInstanceID());
                Clear(false);
            }
            else
                stored.Decode(*this);
        }
        // Without the physics module the cooked data is dropped; collision meshes are then
        // made on demand.
        if (PhysicsModuleInterface* physics = GetPhysicsModule())
        {
            if (!bakedConvex.empty())
                m_CollisionMesh.convexMesh = physics->CreateMeshFromCookedData(true, bakedConvex.data(), unsigned(bakedConvex.size()));
            if (!bakedTriangles.empty())
                m_CollisionMesh.triangleMesh =
                    physics->CreateMeshFromCookedData(false, bakedTriangles.data(), unsigned(bakedTriangles.size()));
        }
        // Later code writes through these ranges: they are checked once, here.
        ValidateSubMeshesAfterLoad();
        ValidateBlendShapeDataAfterLoad(m_Shapes, GetVertexCount(), GetInstanceID());
        m_DirtyFlags |= kDirtyVertexData | kDirtyIndexData;
    }
}

template<class TransferFunction>
void Mesh::TransferLegacyVertexArrays(TransferFunction& transfer)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices");
    transfer.Transfer(uv0, "m_UV");
    transfer.Transfer(uv1, "m_UV1");
    transfer.Transfer(tangents, "m_Tangents");
    transfer.Transfer(normals, "m_Normals");
    transfer.Transfer(colors, "m_Colors");
    // The colour word is bytes in order: a byte-swapping read reversed it.
    if ((transfer.GetFlags() & kSwapEndianOption) != 0)
        for (ColorRGBA32& c : colors)
            c = ColorRGBA32(c.a, c.b, c.g, c.r);

    uint32_t channels = 0;
    channels |= positions.empty() ? 0 : 1u << kShaderChannelVertex;
    channels |= normals.empty() ? 0 : 1u << kShaderChannelNormal;
    channels |= colors.empty() ? 0 : 1u << kShaderChannelColor;
    channels |= uv0.empty() ? 0 : 1u << kShaderChannelTexCoord0;
    channels |= uv1.empty() ? 0 : 1u << kShaderChannelTexCoord1;
    channels |= tangents.empty() ? 0 : 1u << kShaderChannelTangent;
    const uint32_t vertexCount = uint32_t(positions.size());
    const VertexData& current = m_SharedData->vertexData;
    if (vertexCount != current.GetVertexCount() || channels != current.GetChannelMask())
        ResizeVertices(vertexCount, channels, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats);

    CopyLegacyChannel(*this, kShaderChannelVertex, kVertexFormatFloat, 3, positions.data(), positions.size(), 12);
    CopyLegacyChannel(*this, kShaderChannelNormal, kVertexFormatFloat, 3, normals.data(), normals.size(), 12);
    CopyLegacyChannel(*this, kShaderChannelTexCoord0, kVertexFormatFloat, 2, uv0.data(), uv0.size(), 8);
    CopyLegacyChannel(*this, kShaderChannelTexCoord1, kVertexFormatFloat, 2, uv1.data(), uv1.size(), 8);
    CopyLegacyChannel(*this, kShaderChannelTangent, kVertexFormatFloat, 4, tangents.data(), tangents.size(), 16);
    const ChannelInfo& color = m_SharedData->vertexData.GetChannel(kShaderChannelColor);
    if (color.format == kVertexFormatColor && color.dimension == 4)
        CopyLegacyChannel(*this, kShaderChannelColor, kVertexFormatColor, 4, colors.data(), colors.size(), 4);
}

void Mesh::VirtualTransfer(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Mesh::VirtualTransfer(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

// A mesh holds no object references.
void Mesh::VirtualTransfer(PPtrRemapTransfer&)
{
}

void Mesh::VirtualTransfer(TypeTreeBuildTransfer& transfer)
{
    Transfer(transfer);
}

void Mesh::VirtualTransfer(TypeTreeReadTransfer& transfer)
{
    Transfer(transfer);
}

template void Mesh::Transfer(StreamWriteTransfer& transfer);
template void Mesh::Transfer(StreamWriteTransferSwapped& transfer);
template void Mesh::Transfer(StreamReadTransfer& transfer);
template void Mesh::Transfer(StreamReadTransferSwapped& transfer);
template void Mesh::Transfer(TypeTreeBuildTransfer& transfer);
template void Mesh::Transfer(TypeTreeReadTransfer& transfer);
