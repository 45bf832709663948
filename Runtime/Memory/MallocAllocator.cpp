// MallocAllocator: C library blocks with a size header, and a four-level radix map that holds one
// bit per 16-byte granule of the address space for the start of every live block.
#include "Runtime/Memory/MallocAllocator.h"

#include <cstdlib>
#include <cstring>

// Levels 1 and 2 (address bits 31-25 and 24-18).
struct MallocAllocator::MapNode
{
    void* children[128];
    uint32_t count;
};

// Level 3 (address bits 17-13).
struct MallocAllocator::MapMiddleNode
{
    void* children[32];
    uint32_t count;
};

// Level 4: bits 12-9 pick the word, bits 8-4 the bit.
struct MallocAllocator::MapLeafNode
{
    uint32_t words[16];
    uint32_t count;
};

namespace
{
    struct MapPath
    {
        uint32_t level1;
        uint32_t level2;
        uint32_t level3;
        uint32_t word;
        uint32_t bit;
    };

    MapPath GetMapPath(const void* p)
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        MapPath path;
        path.level1 = static_cast<uint32_t>((address >> 25) & 127);
        path.level2 = static_cast<uint32_t>((address >> 18) & 127);
        path.level3 = static_cast<uint32_t>((address >> 13) & 31);
        path.word = static_cast<uint32_t>((address >> 9) & 15);
        path.bit = static_cast<uint32_t>((address >> 4) & 31);
        return path;
    }

    // The raw block b of size + alignment + 3 bytes gets its header; returns the aligned pointer.
    void* PlaceHeader(char* block, size_t size, size_t alignment)
    {
        uintptr_t raw = reinterpret_cast<uintptr_t>(block);
        uint32_t gap = static_cast<uint32_t>(alignment - ((raw + 3) % alignment) - 1);
        uint32_t* sizeWord = reinterpret_cast<uint32_t*>(block + gap);
        uint32_t word = 0;
        if (gap != 0)
        {
            memset(block, 0xAA, gap);
            sizeWord[-1] = gap;
            word = 1;
        }
        *sizeWord = word | static_cast<uint32_t>(size << 1);
        return block + gap + 4;
    }

    uint32_t ReadSizeWord(const void* p)
    {
        return static_cast<const uint32_t*>(p)[-1];
    }

    uint32_t ReadGap(const void* p)
    {
        uint32_t word = ReadSizeWord(p);
        return (word & 1) != 0 ? static_cast<const uint32_t*>(p)[-2] : 0;
    }

    char* RawBlockOf(void* p)
    {
        return static_cast<char*>(p) - 4 - ReadGap(p);
    }
}

static_assert(sizeof(MallocAllocator::MapNode) == 516, "top map nodes are 516 bytes");
static_assert(sizeof(MallocAllocator::MapMiddleNode) == 132, "middle map nodes are 132 bytes");
static_assert(sizeof(MallocAllocator::MapLeafNode) == 68, "leaf map nodes are 68 bytes");

MallocAllocator::MallocAllocator(const char* name)
    : BaseAllocator(name)
    , m_MapRoot(nullptr)
{
}

MallocAllocator::~MallocAllocator()
{
}

void* MallocAllocator::Allocate(size_t size, int alignment)
{
    // Larger sizes do not fit the 31 bits of the size word.
    if (size > kMaxAllocationSize || alignment <= 0)
        return nullptr;
    // The gap must be a multiple of 4 so that the gap word fits in front of the size word.
    size_t align = alignment < 4 ? 4 : static_cast<size_t>(alignment);
    char* block = static_cast<char*>(malloc(size + align + 3));
    if (block == nullptr)
        return nullptr;
    void* p = PlaceHeader(block, size, align);
    Mutex::AutoLock lock(m_Mutex);
    if (!RegisterAllocation(p, size, false))
    {
        free(block);
        return nullptr;
    }
    return p;
}

void* MallocAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    if (size > kMaxAllocationSize || alignment <= 0)
        return nullptr;
    size_t align = alignment < 4 ? 4 : static_cast<size_t>(alignment);

    uint32_t oldGap = ReadGap(p);
    size_t oldSize = ReadSizeWord(p) >> 1;
    char* oldBlock = static_cast<char*>(p) - 4 - oldGap;
    {
        // The old block's path keeps its counts until the new block is registered, so that no
        // other thread prunes it and putting the old block back never needs memory.
        Mutex::AutoLock lock(m_Mutex);
        UnregisterAllocation(p, oldSize, true);
    }

    char* block = static_cast<char*>(realloc(oldBlock, size + align + 3));
    if (block == nullptr)
    {
        Mutex::AutoLock lock(m_Mutex);
        RegisterAllocation(p, oldSize, true);
        return nullptr;
    }

    uintptr_t raw = reinterpret_cast<uintptr_t>(block);
    uint32_t newGap = static_cast<uint32_t>(align - ((raw + 3) % align) - 1);
    if (newGap != oldGap)
        memmove(block + newGap + 4, block + oldGap + 4, oldSize < size ? oldSize : size);
    void* result = PlaceHeader(block, size, align);

    Mutex::AutoLock lock(m_Mutex);
    bool registered = RegisterAllocation(result, size, false);
    ReleasePath(p);
    if (!registered)
    {
        free(block);
        return nullptr;
    }
    return result;
}

void MallocAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    size_t size = ReadSizeWord(p) >> 1;
    char* block = RawBlockOf(p);
    {
        Mutex::AutoLock lock(m_Mutex);
        UnregisterAllocation(p, size, false);
    }
    free(block);
}

bool MallocAllocator::Contains(const void* p) const
{
    MapPath path = GetMapPath(p);
    Mutex::AutoLock lock(m_Mutex);
    const MapLeafNode* leaf = FindLeaf(p);
    return leaf != nullptr && (leaf->words[path.word] & (1u << path.bit)) != 0;
}

size_t MallocAllocator::GetPtrSize(const void* p) const
{
    return ReadSizeWord(p) >> 1;
}

template<typename Node>
static Node* GetOrCreateChild(void*& slot, size_t& bookkeeping)
{
    if (slot == nullptr)
    {
        slot = SystemCallocChecked(1, sizeof(Node));
        if (slot != nullptr)
            bookkeeping += sizeof(Node);
    }
    return static_cast<Node*>(slot);
}

bool MallocAllocator::RegisterAllocation(const void* p, size_t size, bool pathHeld)
{
    MapPath path = GetMapPath(p);
    if (!pathHeld)
    {
        if (m_MapRoot == nullptr)
        {
            m_MapRoot = static_cast<MapNode*>(SystemCallocChecked(1, sizeof(MapNode)));
            if (m_MapRoot == nullptr)
                return false;
            m_BookKeepingMemoryUsage += sizeof(MapNode);
        }
        MapNode* level2 = GetOrCreateChild<MapNode>(m_MapRoot->children[path.level1], m_BookKeepingMemoryUsage);
        MapMiddleNode* level3 = level2 != nullptr ? GetOrCreateChild<MapMiddleNode>(level2->children[path.level2], m_BookKeepingMemoryUsage) : nullptr;
        MapLeafNode* leaf = level3 != nullptr ? GetOrCreateChild<MapLeafNode>(level3->children[path.level3], m_BookKeepingMemoryUsage) : nullptr;
        if (leaf == nullptr)
        {
            // Nodes created on the way are released again.
            PruneMap(p);
            return false;
        }
        m_MapRoot->count++;
        level2->count++;
        level3->count++;
        leaf->count++;
    }
    MapLeafNode* leaf = FindLeaf(p);
    leaf->words[path.word] |= 1u << path.bit;

    m_NumAllocations++;
    m_TotalAllocatedBytes += size;
    if (m_TotalAllocatedBytes > m_PeakAllocatedBytes)
        m_PeakAllocatedBytes = m_TotalAllocatedBytes;
    m_TotalReservedBytes += size + kAllocationOverhead;
    m_BookKeepingMemoryUsage += kAllocationOverhead;
    return true;
}

void MallocAllocator::UnregisterAllocation(const void* p, size_t size, bool holdPath)
{
    MapPath path = GetMapPath(p);
    MapLeafNode* leaf = FindLeaf(p);
    if (leaf == nullptr || (leaf->words[path.word] & (1u << path.bit)) == 0)
        return;
    leaf->words[path.word] &= ~(1u << path.bit);

    m_NumAllocations--;
    m_TotalAllocatedBytes -= size;
    m_TotalReservedBytes -= size + kAllocationOverhead;
    m_BookKeepingMemoryUsage -= kAllocationOverhead;

    if (!holdPath)
        ReleasePath(p);
}

void MallocAllocator::ReleasePath(const void* p)
{
    MapPath path = GetMapPath(p);
    if (m_MapRoot == nullptr)
        return;
    MapNode* level2 = static_cast<MapNode*>(m_MapRoot->children[path.level1]);
    MapMiddleNode* level3 = level2 != nullptr ? static_cast<MapMiddleNode*>(level2->children[path.level2]) : nullptr;
    MapLeafNode* leaf = level3 != nullptr ? static_cast<MapLeafNode*>(level3->children[path.level3]) : nullptr;
    if (leaf == nullptr)
        return;
    leaf->count--;
    level3->count--;
    level2->count--;
    m_MapRoot->count--;
    PruneMap(p);
}

MallocAllocator::MapLeafNode* MallocAllocator::FindLeaf(const void* p) const
{
    MapPath path = GetMapPath(p);
    if (m_MapRoot == nullptr)
        return nullptr;
    MapNode* level2 = static_cast<MapNode*>(m_MapRoot->children[path.level1]);
    if (level2 == nullptr)
        return nullptr;
    MapMiddleNode* level3 = static_cast<MapMiddleNode*>(level2->children[path.level2]);
    if (level3 == nullptr)
        return nullptr;
    return static_cast<MapLeafNode*>(level3->children[path.level3]);
}

void MallocAllocator::PruneMap(const void* p)
{
    MapPath path = GetMapPath(p);
    if (m_MapRoot == nullptr)
        return;
    MapNode* level2 = static_cast<MapNode*>(m_MapRoot->children[path.level1]);
    if (level2 != nullptr)
    {
        MapMiddleNode* level3 = static_cast<MapMiddleNode*>(level2->children[path.level2]);
        if (level3 != nullptr)
        {
            MapLeafNode* leaf = static_cast<MapLeafNode*>(level3->children[path.level3]);
            if (leaf != nullptr && leaf->count == 0)
            {
                SystemFree(leaf);
                m_BookKeepingMemoryUsage -= sizeof(MapLeafNode);
                level3->children[path.level3] = nullptr;
            }
            if (level3->count == 0)
            {
                SystemFree(level3);
                m_BookKeepingMemoryUsage -= sizeof(MapMiddleNode);
                level2->children[path.level2] = nullptr;
            }
        }
        if (level2->count == 0)
        {
            SystemFree(level2);
            m_BookKeepingMemoryUsage -= sizeof(MapNode);
            m_MapRoot->children[path.level1] = nullptr;
        }
    }
    if (m_MapRoot->count == 0)
    {
        SystemFree(m_MapRoot);
        m_BookKeepingMemoryUsage -= sizeof(MapNode);
        m_MapRoot = nullptr;
    }
}
