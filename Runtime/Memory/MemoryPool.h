// MemoryPool: fixed-size blocks carved from large bubbles and kept on an intrusive free list, and
// the process-wide registry of pools.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class MemoryPool
{
public:
    static constexpr int32_t kBubbleGranularity = 4096;

    // The flag and the name are accepted for callers' sake and not kept. Takes no memory yet.
    MemoryPool(MemLabel label, bool threadCheck, const char* name, int blockSize, int bubbleSize, int bubbleAlignment = 16);
    // Frees the bubbles and leaves the registry.
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate(uint32_t size);
    void* AllocateBlock();
    void Deallocate(void* block);
    void DeallocateAll();
    void ResetFreeList() { m_FreeList = nullptr; }
    void AllocateBubble();
    void Reserve(uint32_t bytes);

    void SetAllowGrowing(bool allow) { m_AllowGrowing = allow; }
    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    int GetBlocksPerBubble() const { return m_BlocksPerBubble; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }
    void* GetBubble(size_t index) const { return m_Bubbles[index]; }
    bool HasFreeBlock() const { return m_FreeList != nullptr; }
    MemLabel GetLabel() const { return m_Label; }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };

    int32_t m_BlockSize;
    int32_t m_BubbleSize;
    int32_t m_BlocksPerBubble;
    dynamic_array<void*> m_Bubbles;
    FreeBlock* m_FreeList;
    bool m_AllowGrowing;
    int32_t m_BubbleAlignment;
    MemLabel m_Label;
};

void RegisterMemoryPool(MemoryPool* pool);
void UnregisterMemoryPool(MemoryPool* pool);
// The registry (pools are neither owned nor emptied through it).
int GetRegisteredMemoryPoolCount();
MemoryPool* GetRegisteredMemoryPool(int index);
int GetRegisteredMemoryPoolCapacity();

// Standard-container nodes from a pool, so that node churn allocates no heap: single objects that
// fit a block come from the pool, anything else from the heap under the pool's label.
template<typename T>
struct MemoryPoolAllocator
{
    typedef T value_type;
    MemoryPool* pool;

    explicit MemoryPoolAllocator(MemoryPool* memoryPool) : pool(memoryPool) {}
    template<typename U>
    MemoryPoolAllocator(const MemoryPoolAllocator<U>& other) : pool(other.pool) {}

    T* allocate(size_t count)
    {
        if (count == 1 && sizeof(T) <= size_t(pool->GetBlockSize()))
            return static_cast<T*>(pool->Allocate(sizeof(T)));
        return static_cast<T*>(KavriMallocAligned(sizeof(T) * count, pool->GetLabel(), alignof(T) > 16 ? alignof(T) : 16, __FILE__, __LINE__));
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count == 1 && sizeof(T) <= size_t(pool->GetBlockSize()))
            pool->Deallocate(pointer);
        else
            KavriFree(pointer, pool->GetLabel());
    }
    template<typename U>
    bool operator==(const MemoryPoolAllocator<U>& other) const { return pool == other.pool; }
    template<typename U>
    bool operator!=(const MemoryPoolAllocator<U>& other) const { return pool != other.pool; }
};
