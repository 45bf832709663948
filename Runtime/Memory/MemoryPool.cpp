// MemoryPool: bubbles threaded into the free list in address order; the registry of all pools.
#include "Runtime/Memory/MemoryPool.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>

namespace
{
    // A plain growable array under PoolAlloc: capacity doubles (1 from empty).
    struct MemoryPoolRegistry
    {
        // Slots 0 to count - 1 hold pools in registration order; the rest up to capacity are
        // spare.
        MemoryPool** pools;
        int count;
        int capacity;
    };

    // Null before the first CreateRegistry and again after DestroyRegistry, so readers and
    // UnregisterMemoryPool test it first. No lock guards it.
    MemoryPoolRegistry* s_Registry = nullptr;

    // Returns the existing registry when there is one, so the runtime start and an earlier
    // registration can both call it without losing entries. Null means its memory could not be
    // had.
    MemoryPoolRegistry* CreateRegistry()
    {
        if (s_Registry == nullptr)
        {
            MemoryPoolRegistry* registry = static_cast<MemoryPoolRegistry*>(
                KavriMalloc(sizeof(MemoryPoolRegistry), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            if (registry == nullptr)
                return nullptr;
            registry->pools = nullptr;
            registry->count = 0;
            registry->capacity = 0;
            s_Registry = registry;
        }
        return s_Registry;
    }

    // Frees the pointer array and the registry, but no pool. The pointer is reset so that a pool
    // destroyed later finds no registry and its unregistration does nothing.
    void DestroyRegistry()
    {
        if (s_Registry == nullptr)
            return;
        if (s_Registry->pools != nullptr)
            KavriFree(s_Registry->pools, kMemPoolAlloc);
        KavriFree(s_Registry, kMemPoolAlloc);
        s_Registry = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_MemoryPoolRegistryRegistration(
        [](void*) { CreateRegistry(); }, [](void*) { DestroyRegistry(); }, 0);
}

MemoryPool::MemoryPool(MemLabel label, bool threadCheck, const char* name, int blockSize, int bubbleSize, int bubbleAlignment)
    : m_Bubbles(label)
    , m_FreeList(nullptr)
    , m_AllowGrowing(true)
    , m_BubbleAlignment(bubbleAlignment)
    , m_Label(label)
{
    (void)threadCheck;
    (void)name;
    m_BlockSize = blockSize < 4 ? 4 : blockSize;
    // Rounds up to whole granules of 4096: 5000 becomes (5000 + 4095) / 4096 = 2 granules, so 8192
    // bytes.
    int32_t bubble = (bubbleSize + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    // A bubble must hold at least one block, or carving it would write outside it.
    if (bubble < m_BlockSize)
        bubble = (m_BlockSize + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    m_BubbleSize = bubble;
    // The division drops the remainder: 8192 / 24 gives 341 blocks, and the last 8 bytes of each
    // bubble stay unused.
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

// Unregistering comes first, so the registry never lists a pool whose bubbles are gone. Blocks
// still in use become invalid.
MemoryPool::~MemoryPool()
{
    UnregisterMemoryPool(this);
    DeallocateAll();
}

void* MemoryPool::Allocate(uint32_t size)
{
    // Checked before the free list is touched, so a refused request takes no bubble. Smaller
    // sizes, 0 included, get a whole block.
    if (size > static_cast<uint32_t>(m_BlockSize))
    {
        EngineString message = Format("requested larger amount than block size! requested: %d, blocksize: %d",
            static_cast<int>(size), m_BlockSize);
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    return AllocateBlock();
}

// Pops the head of the free list. An empty list takes one new bubble if growing is allowed;
// otherwise, or if that bubble fails, the answer is null.
void* MemoryPool::AllocateBlock()
{
    if (m_FreeList == nullptr)
    {
        if (!m_AllowGrowing)
            return nullptr;
        AllocateBubble();
        // AllocateBubble returns nothing, so a list that is still empty is the sign that it
        // failed.
        if (m_FreeList == nullptr)
            return nullptr;
    }
    FreeBlock* block = m_FreeList;
    m_FreeList = block->next;
    return block;
}

// Pushes the block on the front of the list, so the last one freed is the next one served. The
// link overwrites the start of the block, and nothing checks that the block came from this pool or
// is still in use.
void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = m_FreeList;
    m_FreeList = freed;
}

void MemoryPool::DeallocateAll()
{
    for (size_t i = 0; i < m_Bubbles.size(); ++i)
        KavriFree(m_Bubbles[i], m_Label);
    // A buffer the array does not own is left alone.
    m_Bubbles.clear_dealloc();
    // The list ran through the freed bubbles. With it null and no bubbles left, the pool can be
    // used again and grows from the start.
    m_FreeList = nullptr;
}

// Adds one bubble without looking at m_AllowGrowing; AllocateBlock makes that check. The bubble's
// blocks go in front of those already free.
void MemoryPool::AllocateBubble()
{
    // May fail quietly: the pool reports the failure itself and carries on with its old free list.
    uint8_t* bubble = static_cast<uint8_t*>(KavriMalloc(m_BubbleSize, m_BubbleAlignment, m_Label,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (bubble == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Bubbles.push_back(bubble);
    // Links each block to the next higher address. The last block is left out, as it has no
    // neighbour within the bubble.
    for (int32_t k = 0; k < m_BlocksPerBubble - 1; ++k)
        reinterpret_cast<FreeBlock*>(bubble + k * m_BlockSize)->next = reinterpret_cast<FreeBlock*>(bubble + (k + 1) * m_BlockSize);
    // The last block leads on to the old free list, so blocks that were free before a Reserve are
    // served after the new ones.
    reinterpret_cast<FreeBlock*>(bubble + (m_BlocksPerBubble - 1) * m_BlockSize)->next = m_FreeList;
    m_FreeList = reinterpret_cast<FreeBlock*>(bubble);
}

// Adds bubbles whatever is already free, and works with growing switched off.
void MemoryPool::Reserve(uint32_t bytes)
{
    bool allowGrowing = m_AllowGrowing;
    m_AllowGrowing = true;
    // Usable bytes per bubble are block size times block count. One is added to the quotient, so 0
    // bytes still takes one bubble and an exact fit takes one more than needed.
    uint32_t bubbles = bytes / (static_cast<uint32_t>(m_BlockSize) * static_cast<uint32_t>(m_BlocksPerBubble)) + 1;
    for (uint32_t i = 0; i < bubbles; ++i)
        AllocateBubble();
    m_AllowGrowing = allowGrowing;
}

void RegisterMemoryPool(MemoryPool* pool)
{
    // Pools made by static initialisers may register before the runtime start creates the list.
    MemoryPoolRegistry* registry = CreateRegistry();
    if (registry == nullptr)
        return;
    if (registry->count == registry->capacity)
    {
        // Capacity runs 1, 2, 4, 8, so a fifth pool grows the array from 4 to 8.
        int capacity = registry->capacity == 0 ? 1 : registry->capacity * 2;
        MemoryPool** pools = static_cast<MemoryPool**>(KavriRealloc(registry->pools, sizeof(MemoryPool*) * capacity, 16,
            kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__));
        // On failure the registry's fields stay as they were, and the pool is just not listed.
        if (pools == nullptr)
            return;
        registry->pools = pools;
        registry->capacity = capacity;
    }
    registry->pools[registry->count++] = pool;
}

// Removes the first matching entry and ignores a pool that was never registered, which lets the
// destructor call it for every pool.
void UnregisterMemoryPool(MemoryPool* pool)
{
    if (s_Registry == nullptr)
        return;
    for (int i = 0; i < s_Registry->count; ++i)
    {
        if (s_Registry->pools[i] == pool)
        {
            // Closes the gap and keeps the order. Source and target overlap, hence memmove: with 4
            // entries and i = 1, two pointers move down one slot.
            memmove(s_Registry->pools + i, s_Registry->pools + i + 1, sizeof(MemoryPool*) * (s_Registry->count - i - 1));
            --s_Registry->count;
            return;
        }
    }
}

int GetRegisteredMemoryPoolCount()
{
    return s_Registry != nullptr ? s_Registry->count : 0;
}

// The index must be from 0 to the count - 1 and the registry must exist, as neither is checked.
// Unregistering a pool shifts the later indices down by one.
MemoryPool* GetRegisteredMemoryPool(int index)
{
    return s_Registry->pools[index];
}

int GetRegisteredMemoryPoolCapacity()
{
    return s_Registry != nullptr ? s_Registry->capacity : 0;
}
