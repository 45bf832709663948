// MemoryPool: fixed-size blocks carved from large bubbles and kept on an intrusive free list, and
// the process-wide registry of pools.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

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
