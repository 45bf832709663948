// MallocAllocator: C library blocks with a size header, and a four-level radix map that holds one
// bit per 16-byte granule of the address space for the start of every live block.
#include "Runtime/Memory/MallocAllocator.h"

#include "Runtime/Utilities/BuildInfo.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

// With 64-bit addresses, four levels above those below (address bits 63-56, 55-48, 47-40 and
// 39-32), so that blocks whose addresses differ only above bit 31 never share a bit.
struct MallocAllocator::MapUpperNode
{
    void* children[256];
    uint32_t count;
};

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
    // One upper level per address byte above bit 31.
    constexpr int kUpperLevelCount = static_cast<int>(sizeof(uintptr_t) - 4);
    // Upper levels, levels 1 and 2, level 3, then the leaf.
    constexpr int kMapLevelCount = kUpperLevelCount + 4;

    struct MapPath
    {
        uint32_t index[kMapLevelCount - 1];
        uint32_t word;
        uint32_t bit;
    };

    MapPath GetMapPath(const void* p)
    {
        uintptr_t address = reinterpret_cast<uintptr_t>(p);
        MapPath path;
        for (int level = 0; level < kUpperLevelCount; ++level)
            path.index[level] = static_cast<uint32_t>((address >> (32 + 8 * (kUpperLevelCount - 1 - level))) & 255);
        path.index[kUpperLevelCount] = static_cast<uint32_t>((address >> 25) & 127);
        path.index[kUpperLevelCount + 1] = static_cast<uint32_t>((address >> 18) & 127);
        path.index[kUpperLevelCount + 2] = static_cast<uint32_t>((address >> 13) & 31);
        path.word = static_cast<uint32_t>((address >> 9) & 15);
        path.bit = static_cast<uint32_t>((address >> 4) & 31);
        return path;
    }

    template<typename Node>
    uint32_t& CountOf(void* node)
    {
        return static_cast<Node*>(node)->count;
    }

    template<typename Node>
    void*& ChildOf(void* node, uint32_t index)
    {
        return static_cast<Node*>(node)->children[index];
    }

    // Node sizes and the child and count accessors of each level, root first.
    struct MapLevel
    {
        size_t nodeSize;
        uint32_t& (*count)(void* node);
        void*& (*child)(void* node, uint32_t index);
    };

    template<int Level>
    constexpr MapLevel MakeMapLevel()
    {
        if constexpr (Level < kUpperLevelCount)
            return MapLevel{sizeof(MallocAllocator::MapUpperNode), &CountOf<MallocAllocator::MapUpperNode>, &ChildOf<MallocAllocator::MapUpperNode>};
        else if constexpr (Level < kUpperLevelCount + 2)
            return MapLevel{sizeof(MallocAllocator::MapNode), &CountOf<MallocAllocator::MapNode>, &ChildOf<MallocAllocator::MapNode>};
        else if constexpr (Level < kUpperLevelCount + 3)
            return MapLevel{sizeof(MallocAllocator::MapMiddleNode), &CountOf<MallocAllocator::MapMiddleNode>, &ChildOf<MallocAllocator::MapMiddleNode>};
        else
            return MapLevel{sizeof(MallocAllocator::MapLeafNode), &CountOf<MallocAllocator::MapLeafNode>, nullptr};
    }

    template<int... Levels>
    constexpr auto MakeMapLevels(std::integer_sequence<int, Levels...>)
    {
        return std::array<MapLevel, sizeof...(Levels)>{MakeMapLevel<Levels>()...};
    }

    constexpr std::array<MapLevel, kMapLevelCount> kMapLevels = MakeMapLevels(std::make_integer_sequence<int, kMapLevelCount>());

    // The slots that hold the nodes of one path (the root slot first); null past a missing node.
    struct MapWalk
    {
        void** slot[kMapLevelCount];
    };

    MapWalk WalkMap(void*& root, const MapPath& path)
    {
        MapWalk walk;
        void** slot = &root;
        for (int level = 0; level < kMapLevelCount; ++level)
        {
            walk.slot[level] = slot;
            if (slot != nullptr && *slot != nullptr && level + 1 < kMapLevelCount)
                slot = &kMapLevels[level].child(*slot, path.index[level]);
            else
                slot = nullptr;
        }
        return walk;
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

#if KAVRI_I386_LAYOUT
static_assert(sizeof(MallocAllocator::MapNode) == 516, "top map nodes are 516 bytes");
static_assert(sizeof(MallocAllocator::MapMiddleNode) == 132, "middle map nodes are 132 bytes");
static_assert(sizeof(MallocAllocator::MapLeafNode) == 68, "leaf map nodes are 68 bytes");
static_assert(kUpperLevelCount == 0, "32-bit addresses need no upper levels");
#endif

const size_t MallocAllocator::kMapPathBytes = kUpperLevelCount * sizeof(MapUpperNode) + 2 * sizeof(MapNode) + sizeof(MapMiddleNode) + sizeof(MapLeafNode);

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
    // With 32-bit sizes a large size and a large alignment together do not fit the raw block.
    if (align + 3 > std::numeric_limits<size_t>::max() - size)
        return nullptr;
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
    if (align + 3 > std::numeric_limits<size_t>::max() - size)
        return nullptr;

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

bool MallocAllocator::RegisterAllocation(const void* p, size_t size, bool pathHeld)
{
    MapPath path = GetMapPath(p);
    if (!pathHeld)
    {
        void** slot = &m_MapRoot;
        void* nodes[kMapLevelCount];
        for (int level = 0; level < kMapLevelCount; ++level)
        {
            if (*slot == nullptr)
            {
                *slot = SystemCallocChecked(1, kMapLevels[level].nodeSize);
                if (*slot == nullptr)
                {
                    // Nodes created on the way are released again.
                    PruneMap(p);
                    return false;
                }
                m_BookKeepingMemoryUsage += kMapLevels[level].nodeSize;
            }
            nodes[level] = *slot;
            if (level + 1 < kMapLevelCount)
                slot = &kMapLevels[level].child(*slot, path.index[level]);
        }
        for (int level = 0; level < kMapLevelCount; ++level)
            kMapLevels[level].count(nodes[level])++;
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
    MapWalk walk = WalkMap(m_MapRoot, GetMapPath(p));
    void** leafSlot = walk.slot[kMapLevelCount - 1];
    if (leafSlot == nullptr || *leafSlot == nullptr)
        return;
    for (int level = 0; level < kMapLevelCount; ++level)
        kMapLevels[level].count(*walk.slot[level])--;
    PruneMap(p);
}

MallocAllocator::MapLeafNode* MallocAllocator::FindLeaf(const void* p) const
{
    MapWalk walk = WalkMap(const_cast<void*&>(m_MapRoot), GetMapPath(p));
    void** leafSlot = walk.slot[kMapLevelCount - 1];
    return leafSlot != nullptr ? static_cast<MapLeafNode*>(*leafSlot) : nullptr;
}

void MallocAllocator::PruneMap(const void* p)
{
    // Deepest first: a node goes once nothing below it counts any more.
    MapWalk walk = WalkMap(m_MapRoot, GetMapPath(p));
    for (int level = kMapLevelCount - 1; level >= 0; --level)
    {
        void** slot = walk.slot[level];
        if (slot == nullptr || *slot == nullptr || kMapLevels[level].count(*slot) != 0)
            continue;
        SystemFree(*slot);
        m_BookKeepingMemoryUsage -= kMapLevels[level].nodeSize;
        *slot = nullptr;
    }
}
