// The blend tree constants of a controller: the per-kind data of a node (thresholds of a 1D
// node, positions and precomputed pair tables of a 2D node, parameter ids of a direct node), the
// node and the tree, as blobs with their stored forms in every transfer kind. The runtime reads
// them in this layout (Modules/Animation/runtime/BlendTree.h).
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

// The value of a node's m_BlendType.
enum BlendTreeType : uint32_t
{
    kBlendTreeLinear1D = 0,
    kBlendTreeDirectional2D = 1,
    kBlendTreePolarGradientBand2D = 2,
    kBlendTreeCartesianGradientBand2D = 3,
    kBlendTreeDirect = 4,
};

inline constexpr uint32_t kBlendTreeNoParameter = 0xFFFFFFFFu;
inline constexpr uint32_t kBlendTreeNoClip = 0xFFFFFFFFu;

namespace BlendTreeConstantDetail
{
    // A counted array of Vector2f whose element nodes carry the compact-value flag.
    template<class TransferFunction>
    void TransferVector2Array(OffsetPtr<Vector2f>& pointer, uint32_t& count, const char* name, TransferFunction& transfer)
    {
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeBuild)
        {
            transfer.AddNode(name, "vector", &pointer, 0);
            transfer.BeginArray("Array", "Array", nullptr, 0);
            Vector2f element(0.0f, 0.0f);
            transfer.Transfer(element, "data", kCompactValueFlag);
            transfer.EndArray();
            transfer.EndNode();
        }
        else
            TransferBlobArray(pointer, count, name, transfer);
    }
}

struct Blend1dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_ChildCount, "m_ChildCount", transfer);
        TransferBlobArray(m_ChildThresholdArray, m_ChildCount, "m_ChildThresholdArray", transfer);
    }
};

struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    static const char* GetTypeString() { return "MotionNeighborList"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_Count, "m_Count", transfer);
        TransferBlobArray(m_NeighborArray, m_Count, "m_NeighborArray", transfer);
    }
};

// Element i + j * n of the pair arrays describes the ordered pair (i, j) of the n children.
struct Blend2dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    static constexpr size_t kMinimumStreamSize = 20;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_ChildCount, "m_ChildCount", transfer);
        BlendTreeConstantDetail::TransferVector2Array(m_ChildPositionArray, m_ChildCount, "m_ChildPositionArray", transfer);
        TransferBlobOnly(m_ChildMagnitudeCount, "m_ChildMagnitudeCount", transfer);
        TransferBlobArray(m_ChildMagnitudeArray, m_ChildMagnitudeCount, "m_ChildMagnitudeArray", transfer);
        TransferBlobOnly(m_ChildPairVectorCount, "m_ChildPairVectorCount", transfer);
        BlendTreeConstantDetail::TransferVector2Array(m_ChildPairVectorArray, m_ChildPairVectorCount, "m_ChildPairVectorArray", transfer);
        TransferBlobOnly(m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvCount", transfer);
        TransferBlobArray(m_ChildPairAvgMagInvArray, m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvArray", transfer);
        TransferBlobOnly(m_ChildNeighborListCount, "m_ChildNeighborListCount", transfer);
        TransferBlobArray(m_ChildNeighborListArray, m_ChildNeighborListCount, "m_ChildNeighborListArray", transfer);
    }
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_ChildBlendEventIDCount, "m_ChildBlendEventIDCount", transfer);
        TransferBlobArray(m_ChildBlendEventIDArray, m_ChildBlendEventIDCount, "m_ChildBlendEventIDArray", transfer);
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }
};

// A leaf has a clip id and no children; an inner node blends its children, whose indices are all
// greater than its own, with the data constant of its kind.
struct BlendTreeNodeConstant
{
    static constexpr int kVersion = 2;

    uint32_t m_BlendType = kBlendTreeLinear1D;
    uint32_t m_BlendEventID = kBlendTreeNoParameter;
    uint32_t m_BlendEventYID = kBlendTreeNoParameter;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kBlendTreeNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static constexpr size_t kMinimumStreamSize = 64;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferBlobOnly(m_ChildCount, "m_ChildCount", transfer);
        TransferBlobArray(m_ChildIndices, m_ChildCount, "m_ChildIndices", transfer);
        transfer.Transfer(m_Blend1dData, "m_Blend1dData");
        transfer.Transfer(m_Blend2dData, "m_Blend2dData");
        transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeRead)
        {
            // The first stored layout kept the thresholds in the node itself.
            if (transfer.IsStoredVersion(1))
            {
                Blend1dDataConstant* data = BlobTransferDetail::EnsureTarget(m_Blend1dData, transfer);
                if (data != nullptr)
                    TransferBlobArray(data->m_ChildThresholdArray, data->m_ChildCount, "m_ChildThresholdArray", transfer);
            }
        }
    }
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static const char* GetTypeString() { return "BlendTreeConstant"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_NodeCount, "m_NodeCount", transfer);
        TransferBlobArray(m_NodeArray, m_NodeCount, "m_NodeArray", transfer);
    }

    // Node i, or null when out of range or not set.
    const BlendTreeNodeConstant* GetNode(uint32_t index) const
    {
        if (index >= m_NodeCount || m_NodeArray.IsNull())
            return nullptr;
        return m_NodeArray[index].Get();
    }
};

// Offset pointers are 4 bytes on every build: the blob images are the same on the product and
// the host.
static_assert(sizeof(Blend1dDataConstant) == 8 && sizeof(MotionNeighborList) == 8, "a count and an offset");
static_assert(sizeof(Blend2dDataConstant) == 40, "five counted arrays");
static_assert(sizeof(BlendDirectDataConstant) == 12, "a counted array and a flag");
static_assert(sizeof(BlendTreeNodeConstant) == 48 && alignof(BlendTreeNodeConstant) == 4, "the node's blob layout");
static_assert(sizeof(BlendTreeConstant) == 8, "a counted array of node pointers");
static_assert(sizeof(Vector2f) == 8, "positions are two floats");
