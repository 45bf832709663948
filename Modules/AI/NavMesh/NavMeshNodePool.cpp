// The node pool's hash and chains, and the open list's heap.
#include "Modules/AI/NavMesh/NavMeshNodePool.h"

#include <cstring>

// Hands out search nodes from a fixed array and orders the open ones by total. A reference is
// hashed to a bucket, and the bucket's chain runs through 16-bit indices in m_Next, so finding or
// adding a node allocates nothing. The queue holds pointers into the pool's array, which dangle
// once the pool is released or initialized again. Init must succeed on both before a search, and
// both are cleared between searches.
uint32_t HashNavMeshNodeRef(NavMeshPolyRef ref)
{
    // Unsigned arithmetic wraps, so overflow in these steps is well defined. Callers mask the low
    // bits of the result to pick a bucket, which is why the high bits are folded down.
    uint64_t key = ref;
    key = ~key + (key << 18);
    key = key ^ (key >> 31);
    key = key * 21;
    key = key ^ (key >> 11);
    key = key + (key << 6);
    key = key ^ (key >> 22);
    return uint32_t(key);
}

NavMeshNodePool::NavMeshNodePool()
    : m_MaxNodes(0), m_HashSize(0), m_NodeCount(0), m_Nodes(kMemAI), m_First(kMemAI), m_Next(kMemAI)
{
}

// Releases first, so a refused or failed call leaves an empty pool that finds and hands out
// nothing.
bool NavMeshNodePool::Init(int maxNodes, int hashSize)
{
    Release();
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 3 & 2 is 2. The
    // lookups need this because they mask with m_HashSize - 1 instead of dividing.
    if (maxNodes <= 0 || maxNodes > kMaxNodes || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return false;
    NavMeshNode zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    m_Nodes.resize_initialized(size_t(maxNodes), zero);
    m_First.resize_initialized(size_t(hashSize), kNullIndex);
    m_Next.resize_initialized(size_t(maxNodes), kNullIndex);
    // A failed allocation shows as an array of the wrong size.
    if (m_Nodes.size() != size_t(maxNodes) || m_First.size() != size_t(hashSize) || m_Next.size() != size_t(maxNodes))
    {
        Release();
        return false;
    }
    m_MaxNodes = maxNodes;
    m_HashSize = hashSize;
    m_NodeCount = 0;
    return true;
}

void NavMeshNodePool::Release()
{
    m_Nodes.clear_dealloc();
    m_First.clear_dealloc();
    m_Next.clear_dealloc();
    m_MaxNodes = 0;
    m_HashSize = 0;
    m_NodeCount = 0;
}

// Resets the buckets and the count alone. Old nodes and m_Next entries become unreachable and are
// overwritten as their slots are handed out again.
void NavMeshNodePool::Clear()
{
    for (int i = 0; i < m_HashSize; ++i)
        m_First[i] = kNullIndex;
    m_NodeCount = 0;
}

NavMeshNode* NavMeshNodePool::FindNode(NavMeshPolyRef ref)
{
    if (m_HashSize == 0)
        return nullptr;
    for (uint16_t i = m_First[HashNavMeshNodeRef(ref) & uint32_t(m_HashSize - 1)]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    return nullptr;
}

// Looks for the node first, so a full pool still returns those it holds and gives null just for
// new references.
NavMeshNode* NavMeshNodePool::GetNode(NavMeshPolyRef ref)
{
    if (m_HashSize == 0)
        return nullptr;
    const uint32_t bucket = HashNavMeshNodeRef(ref) & uint32_t(m_HashSize - 1);
    for (uint16_t i = m_First[bucket]; i != kNullIndex; i = m_Next[i])
        if (m_Nodes[i].id == ref)
            return &m_Nodes[i];
    if (m_NodeCount >= m_MaxNodes)
        return nullptr;
    // At most 65534, since maxNodes is capped at 65535, so an index cannot collide with
    // kNullIndex.
    const uint16_t index = uint16_t(m_NodeCount++);
    NavMeshNode& node = m_Nodes[index];
    // The position is the caller's to set on first sight.
    node.id = ref;
    node.cost = 0.0f;
    node.total = 0.0f;
    node.parentAndFlags = 0;
    // The new node goes in front of its chain; the old head must be saved in m_Next before m_First
    // is overwritten.
    m_Next[index] = m_First[bucket];
    m_First[bucket] = index;
    return &node;
}

NavMeshNodeQueue::NavMeshNodeQueue() : m_Heap(kMemAI), m_Capacity(0), m_Count(0)
{
}

bool NavMeshNodeQueue::Init(int maxNodes)
{
    Release();
    if (maxNodes <= 0)
        return false;
    m_Heap.resize_initialized(size_t(maxNodes) + 1, nullptr);
    if (m_Heap.size() != size_t(maxNodes) + 1)
    {
        Release();
        return false;
    }
    m_Capacity = maxNodes + 1;
    m_Count = 0;
    return true;
}

void NavMeshNodeQueue::Release()
{
    m_Heap.clear_dealloc();
    m_Capacity = 0;
    m_Count = 0;
}

// Moves larger parents down into the gap at i and writes node once, where it fits. At i = 0 the
// parent also computes to 0, and the loop stops on i > 0.
void NavMeshNodeQueue::BubbleUp(int i, NavMeshNode* node)
{
    int parent = (i - 1) / 2;
    // Equal totals stay put: the earlier node keeps its place above a later one.
    while (i > 0 && m_Heap[parent]->total > node->total)
    {
        m_Heap[i] = m_Heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_Heap[i] = node;
}

// Pulls the smaller child up, the left one on a tie, until the gap reaches a leaf, then lets
// BubbleUp raise node from there to its place.
void NavMeshNodeQueue::TrickleDown(int i, NavMeshNode* node)
{
    int child = i * 2 + 1;
    while (child < m_Count)
    {
        if (child + 1 < m_Count && m_Heap[child]->total > m_Heap[child + 1]->total)
            ++child;
        m_Heap[i] = m_Heap[child];
        i = child;
        child = i * 2 + 1;
    }
    BubbleUp(i, node);
}

void NavMeshNodeQueue::Push(NavMeshNode* node)
{
    // Each pool node is in the heap at most once, so maxNodes + 1 slots always suffice.
    if (m_Count >= m_Capacity)
        return;
    ++m_Count;
    BubbleUp(m_Count - 1, node);
}

// The heap must not be empty. The last entry fills the gap at the root; with a single entry it is
// written back to slot 0, now beyond the count.
NavMeshNode* NavMeshNodeQueue::Pop()
{
    NavMeshNode* top = m_Heap[0];
    --m_Count;
    TrickleDown(0, m_Heap[m_Count]);
    return top;
}

// Set the lower total first. The node is found by a linear scan and can move just towards the
// root, so a raised total would not be sorted.
void NavMeshNodeQueue::Modify(NavMeshNode* node)
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Heap[i] == node)
        {
            BubbleUp(i, node);
            return;
        }
}
