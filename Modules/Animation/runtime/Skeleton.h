// Skeletons: a transform hierarchy as a constant blob (nodes with parent and axes indices, one
// 32-bit id per node, per-node rotation axes and limits), their stored forms, creation, copies,
// id lookups and node maps between skeletons, node chains, and the skeleton mask of weighted paths.
// Node 0 is the root and every parent has a smaller index than its child: whole-skeleton passes
// run forward over the node array.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Serialization/BlobTransfer.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationAllocator;

struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static const char* GetTypeString() { return "Node"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

// A new limit has its minimum above its maximum in every component: no limit.
struct Limit
{
    float3 m_Min{1.0f, 1.0f, 1.0f, 1.0f};
    float3 m_Max{-1.0f, -1.0f, -1.0f, -1.0f};

    static const char* GetTypeString() { return "Limit"; }
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

struct Axes
{
    float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    float3 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;

    static const char* GetTypeString() { return "Axes"; }
    static constexpr size_t kMinimumStreamSize = 76;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};

struct Skeleton;

namespace SkeletonDetail
{
    // Stored nodes and ids of one count that disagree, or parent and axes indices that would
    // reach outside the arrays: the skeleton is emptied and the data reported as corrupted.
    void CheckReadSkeleton(Skeleton& skeleton, uint32_t nodeCount, uint32_t idCount);
}

struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    static const char* GetTypeString() { return "Skeleton"; }
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_Count, "m_Count", transfer);
        // The node and id arrays share one count: a reader sees each array's own length.
        const uint32_t countBefore = m_Count;
        TransferBlobArray(m_Node, m_Count, "m_Node", transfer);
        const uint32_t nodeCount = m_Count;
        if constexpr (TransferFunction::IsReading())
            m_Count = countBefore;
        TransferBlobArray(m_ID, m_Count, "m_ID", transfer);
        const uint32_t idCount = m_Count;
        TransferBlobOnly(m_AxesCount, "m_AxesCount", transfer);
        TransferBlobArray(m_AxesArray, m_AxesCount, "m_AxesArray", transfer);
        if constexpr (TransferFunction::IsReading())
            SkeletonDetail::CheckReadSkeleton(*this, nodeCount, idCount);
    }
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    static constexpr size_t kMinimumStreamSize = 8;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobOnly(m_Count, "m_Count", transfer);
        TransferBlobArray(m_Data, m_Count, "m_Data", transfer);
    }
};

// Offset pointers are 4 bytes on every build: these hold for the host as for the product.
static_assert(sizeof(Node) == 8 && sizeof(Limit) == 32 && sizeof(Axes) == 96, "the stored strides of skeleton elements");
static_assert(sizeof(Skeleton) == 20 && alignof(Skeleton) == 4, "a skeleton is five 32-bit words in memory and in a blob");
static_assert(sizeof(SkeletonMask) == 8 && sizeof(SkeletonMaskElement) == 8, "a mask is a count and an offset");

// Nodes {-1, -1}, ids 0, default axes; empty arrays keep null offsets. Null without memory.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, AnimationAllocator& allocator);
void DestroySkeleton(Skeleton* skeleton, AnimationAllocator& allocator);
// Into a destination with room for the source's nodes and axes (false, nothing copied, otherwise).
bool CopySkeleton(const Skeleton& source, Skeleton& destination);

// The first node with the id; -1 when none.
int32_t FindIDInOffsetArray(const Skeleton& skeleton, uint32_t id);
// The node itself or its nearest ancestor with the id; -1 when none.
int32_t FindAncestorWithID(const Skeleton& skeleton, int32_t node, uint32_t id);
// map[i]: the destination node with the id of source node i, or -1.
void BuildNodeIndexMap(int32_t* map, const Skeleton& source, const Skeleton& destination);
// out[map[i]] = i (later i win), -1 elsewhere.
void InvertNodeIndexMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination);
// flags[k] |= bits for the node and its ancestors up to the stop node (or the root).
void FlagNodeChain(const Skeleton& skeleton, int32_t* flags, int32_t node, int32_t stopNode, int32_t bits);

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, AnimationAllocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, AnimationAllocator& allocator);
