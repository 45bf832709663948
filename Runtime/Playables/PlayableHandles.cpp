// Handle nodes and their pools.
#include "Runtime/Playables/PlayableHandles.h"

#include "Runtime/Memory/Allocation.h"

#include <new>

// Hands out versioned nodes from a lock-free free list and takes them back; releasing a node
// raises its version, which ends the handles taken from it. The casts between node and link rest
// on this assertion.
static_assert(offsetof(PlayableHandleNode, link) == 0, "the free list links nodes through their first word");

PlayableHandleNode* PlayableHandleNodePool::Acquire()
{
    if (LockFreeNode* node = m_FreeList.Pop())
        return reinterpret_cast<PlayableHandleNode*>(node);
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(PlayableHandleNode), 16);
    PlayableHandleNode* node = new (memory) PlayableHandleNode;
    node->link.next = nullptr;
    node->version = kNewHandleNodeVersion;
    node->target = nullptr;
    return node;
}

void PlayableHandleNodePool::Release(PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    node->target = nullptr;
    // A handle taken at version 11 fails IsValid once the node says 12, whoever owns the node
    // next.
    ++node->version;
    m_FreeList.Push(&node->link);
}

void PlayableHandleNodePool::FreeAll()
{
    LockFreeNode* node = m_FreeList.PopAll();
    while (node != nullptr)
    {
        // Read before the free, since the link lies inside the memory being freed.
        LockFreeNode* next = node->next;
        KAVRI_FREE(kMemDirector, node);
        node = next;
    }
}

PlayableHandleNode* TakeHandleNode(PlayableHandleNodePool& pool, PlayableHandleNode*& slot, void* target)
{
    if (slot == nullptr)
        slot = pool.Acquire();
    slot->target = target;
    return slot;
}
