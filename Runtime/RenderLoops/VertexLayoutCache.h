// The per-device cache from a vertex layout (eight 4-byte channel descriptors: stream, offset,
// format, dimension) to the device's vertex declaration. Lookups come from every thread that
// records draws. The main map is read without a lock; a miss takes the mutex, looks in the map of
// declarations made since the last merge and otherwise asks the device's CreateVertexDeclaration.
// MergeNewDeclarations moves the new map into the main map; the owning device calls it only at
// its synchronisation points, where no other thread looks declarations up, and before Clear. The
// device's derived class frees the declarations (Clear) in its destructor, since only it knows how.
#pragma once

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

struct VertexDeclaration;

struct VertexLayoutKey
{
    uint32_t words[8];

    bool operator==(const VertexLayoutKey& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
};

// Layouts are ordered by their last word first, down to word 0.
struct VertexLayoutKeyLess
{
    bool operator()(const VertexLayoutKey& a, const VertexLayoutKey& b) const
    {
        for (int i = 7; i >= 0; --i)
            if (a.words[i] != b.words[i])
                return a.words[i] < b.words[i];
        return false;
    }
};

// Map nodes come from the vertex data label, 16-byte aligned.
template <typename T>
struct VertexLayoutNodeAllocator
{
    typedef T value_type;

    VertexLayoutNodeAllocator() = default;
    template <typename U>
    VertexLayoutNodeAllocator(const VertexLayoutNodeAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KAVRI_MALLOC_ALIGNED(kMemVertexData, sizeof(T) * count, 16)); }
    void deallocate(T* pointer, size_t) { KAVRI_FREE(kMemVertexData, pointer); }
    template <typename U>
    bool operator==(const VertexLayoutNodeAllocator<U>&) const { return true; }
    template <typename U>
    bool operator!=(const VertexLayoutNodeAllocator<U>&) const { return false; }
};

class VertexLayoutCache
{
public:
    static constexpr size_t kLayoutSize = sizeof(VertexLayoutKey);

    VertexLayoutCache() = default;
    // Frees the map nodes; the declarations are the derived device's to release (Clear).
    virtual ~VertexLayoutCache() = default;
    VertexLayoutCache(const VertexLayoutCache&) = delete;
    VertexLayoutCache& operator=(const VertexLayoutCache&) = delete;

    // The declaration for the 32-byte layout, made once per distinct layout. A null answer of the
    // device is kept like any other, so a layout the device cannot make is not retried per draw.
    // Any thread.
    virtual VertexDeclaration* GetVertexDeclaration(const void* layout);
    // Declarations made since the last merge join the main map (an entry already there wins).
    // Only while no other thread looks declarations up.
    void MergeNewDeclarations();
    // Merges, then frees every declaration through DeleteVertexDeclaration. Same rule as the merge.
    void Clear();

    int GetDeclarationCount();
    int GetNewDeclarationCount();
    // Lookups that missed the main map and took the mutex, since the cache was made.
    uint32_t GetLockedLookupCount() const { return m_LockedLookups.load(std::memory_order_relaxed); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const void* layout) = 0;
    virtual void DeleteVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::map<VertexLayoutKey, VertexDeclaration*, VertexLayoutKeyLess,
        VertexLayoutNodeAllocator<std::pair<const VertexLayoutKey, VertexDeclaration*>>>
        DeclarationMap;

    DeclarationMap m_Declarations;
    DeclarationMap m_NewDeclarations;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_LockedLookups{0};
};
