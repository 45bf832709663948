// Search nodes of the navigation queries: a fixed pool found by polygon reference through a
// small hash, and the open list, a min-heap ordered by total cost. Sized once, never allocating
// while a search runs.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

inline constexpr uint32_t kNodeOpen = 1u << 30;
inline constexpr uint32_t kNodeClosed = 1u << 31;
inline constexpr uint32_t kNodeParentMask = 0x3FFFFFFFu;
inline constexpr uint32_t kNodeFlagsMask = 0xC0000000u;

struct NavMeshNode
{
    // Where the search entered the polygon.
    Vector3f pos;
    float cost;
    // Cost plus heuristic: the heap key.
    float total;
    // Bits 0-29: parent node index + 1 (0 none); bit 30 open; bit 31 closed.
    uint32_t parentAndFlags;
    NavMeshPolyRef id;

    uint32_t GetParent() const { return parentAndFlags & kNodeParentMask; }
    void SetParent(uint32_t parent) { parentAndFlags = (parentAndFlags & kNodeFlagsMask) | (parent & kNodeParentMask); }
    bool IsOpen() const { return (parentAndFlags & kNodeOpen) != 0; }
    bool IsClosed() const { return (parentAndFlags & kNodeClosed) != 0; }
    bool IsNew() const { return (parentAndFlags & kNodeFlagsMask) == 0; }
    void SetFlags(uint32_t flags) { parentAndFlags = (parentAndFlags & kNodeParentMask) | (flags & kNodeFlagsMask); }
};
static_assert(sizeof(NavMeshNode) == 32, "search nodes stay small");

// The 64-to-32-bit mix that spreads references over the buckets.
uint32_t HashNavMeshNodeRef(NavMeshPolyRef ref);

class NavMeshNodePool
{
public:
    static constexpr uint16_t kNullIndex = 0xFFFF;
    // Node indices are 16-bit with 0xFFFF as the end marker.
    static constexpr int kMaxNodes = 0xFFFF;

    NavMeshNodePool();
    ~NavMeshNodePool() { Release(); }

    // hashSize must be a power of two; false when an array cannot be had or a size is out of range.
    bool Init(int maxNodes, int hashSize);
    void Release();
    void Clear();
    NavMeshNode* FindNode(NavMeshPolyRef ref);
    // The node of ref, a fresh one, or null when the pool is full.
    NavMeshNode* GetNode(NavMeshPolyRef ref);
    // Index + 1 of a node of this pool (the parent encoding), and back; 0 and null for none.
    uint32_t GetNodeIndex(const NavMeshNode* node) const { return node != nullptr ? uint32_t(node - m_Nodes.data()) + 1 : 0; }
    NavMeshNode* GetNodeAtIndex(uint32_t index) { return index != 0 && index <= uint32_t(m_NodeCount) ? &m_Nodes[index - 1] : nullptr; }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetHashSize() const { return m_HashSize; }
    int GetNodeCount() const { return m_NodeCount; }

private:
    int m_MaxNodes;
    int m_HashSize;
    int m_NodeCount;
    dynamic_array<NavMeshNode> m_Nodes;
    dynamic_array<uint16_t> m_First;
    dynamic_array<uint16_t> m_Next;
};

class NavMeshNodeQueue
{
public:
    NavMeshNodeQueue();
    ~NavMeshNodeQueue() { Release(); }

    bool Init(int maxNodes);
    void Release();
    void Clear() { m_Count = 0; }
    bool Empty() const { return m_Count == 0; }
    int GetCount() const { return m_Count; }
    NavMeshNode* Top() const { return m_Heap[0]; }
    void Push(NavMeshNode* node);
    NavMeshNode* Pop();
    // Re-sorts a node whose total went down; a node not in the heap is left alone.
    void Modify(NavMeshNode* node);
    void BubbleUp(int index, NavMeshNode* node);
    void TrickleDown(int index, NavMeshNode* node);

private:
    dynamic_array<NavMeshNode*> m_Heap;
    int m_Capacity;
    int m_Count;
};
