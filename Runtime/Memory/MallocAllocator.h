// MallocAllocator: serves a label straight from the C library's malloc, with the engine's alignment,
// a size header before each block, statistics and an exact ownership map over 16-byte granules.
#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class MallocAllocator : public BaseAllocator
{
public:
    explicit MallocAllocator(const char* name);
    ~MallocAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    // Overhead counted per block: gap word, size word and the worst-case alignment gap.
    static constexpr size_t kAllocationOverhead = 19;
    // The size word keeps the requested size in 31 bits.
    static constexpr size_t kMaxAllocationSize = 0x7FFFFFFFu;

    struct MapUpperNode;
    struct MapNode;
    struct MapMiddleNode;
    struct MapLeafNode;
    // Bookkeeping bytes of one map path from the root down to a leaf.
    static const size_t kMapPathBytes;

private:
    // These run under the mutex. Every node counts the live blocks below it. Registration fails
    // only when a map node cannot be had. A held path keeps its node counts (and so its nodes)
    // while the block's bit is clear; ReleasePath drops that hold.
    bool RegisterAllocation(const void* p, size_t size, bool pathHeld);
    void UnregisterAllocation(const void* p, size_t size, bool holdPath);
    void ReleasePath(const void* p);
    // Frees the nodes on the path of p whose count is 0.
    void PruneMap(const void* p);
    MapLeafNode* FindLeaf(const void* p) const;

    // A MapUpperNode with 64-bit addresses, else a MapNode.
    void* m_MapRoot;
    mutable Mutex m_Mutex;
};
