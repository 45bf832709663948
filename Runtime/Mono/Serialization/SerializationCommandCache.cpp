// The command cache of a script class and the registry of its extensions.
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"

#include <atomic>
#include <new>

namespace
{
dynamic_array<SerializationCacheExtension>& Extensions()
{
    // A function-local static is built on first use, so an extension can be registered from
    // another source file's static initializer, whichever of them runs first.
    static dynamic_array<SerializationCacheExtension> extensions(kMemDynamicArray);
    return extensions;
}

void DestroyCommandCache(SerializationCommandCache* cache)
{
    FreeSerializationCommandCache(cache);
}

// The script cache record frees its slot through this once script serialization is linked in.
struct InstallCommandCacheDestroyer
{
    InstallCommandCacheDestroyer() { SetSerializationCommandCacheDestroyer(DestroyCommandCache); }
} s_InstallCommandCacheDestroyer;
} // namespace

void BuildSerializationCommandList(MonoClass* klass, TransferKindKey key, SerializationCommandList& list)
{
    // The null cache argument means the commands go to the caller's list alone, and no script
    // cache record is filled or consulted here.
    SerializationCommandBuilder builder = {klass, klass, &GetCoreScriptingClasses(), 0, key, GetSerializationHandlerSet(key)};
    builder.BuildClassCommands(list, nullptr, false, nullptr);
}

bool BuildCachedCommandList(const SerializationHandlerSet* set, TransferKindKey key, MonoClass* klass, SerializationCommandCache& cache, bool* depthReported)
{
    // Extensions beyond the nine entries are refused rather than written past the block.
    if (cache.count >= kSerializationCommandCacheCapacity)
    {
        ErrorString("The serialization command cache of a script is full; a further transfer kind gets no cached list.");
        return false;
    }
    // The list starts with the caller's warning state, and the state is merged back after the
    // build, so it carries over from one transfer kind to the next.
    SerializationCommandList list(depthReported != nullptr && *depthReported);
    SerializationCommandBuilder builder = {klass, klass, &GetCoreScriptingClasses(), 0, key, set};
    builder.BuildClassCommands(list, &cache, false, nullptr);
    // The entry is claimed only after the builder has run, so the cache handed to the builder does
    // not yet count this unfinished list. With five lists stored, the new one goes to index 5 and
    // the count becomes 6.
    SerializationCommandCacheEntry& entry = cache.entries[cache.count++];
    entry.key = key;
    entry.commands.assign(list.commands.begin(), list.commands.end());
    if (depthReported != nullptr)
        *depthReported = *depthReported || list.depthLimitReported;
    return true;
}

bool BuildCommandListForKind(TransferKindKey key, MonoClass* klass, SerializationCommandCache& cache, bool* depthReported)
{
    return BuildCachedCommandList(GetSerializationHandlerSet(key), key, klass, cache, depthReported);
}

SerializationCommandCache* CreateSerializationCommandCache(MonoClass* klass, bool* depthReported)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemMono, sizeof(SerializationCommandCache), 16);
    if (memory == nullptr)
        return nullptr;
    SerializationCommandCache* cache = static_cast<SerializationCommandCache*>(memory);
    cache->count = 0;
    // The block is raw memory, so every entry is constructed in place, including those that stay
    // unused: FreeSerializationCommandCache destroys all nine without looking at the count.
    for (SerializationCommandCacheEntry& entry : cache->entries)
        new (&entry) SerializationCommandCacheEntry{TransferKindKey{0, 0}, dynamic_array<SerializationCommand>(kMemDynamicArray)};
    // Results are not checked: a list that could not be added is simply absent, and a lookup of
    // its key gives null. The built-in kinds come first, which leaves four of the nine entries to
    // extensions.
    for (TransferKindKey key : kSerializationCacheBuiltInKeys)
        BuildCommandListForKind(key, klass, *cache, depthReported);
    for (SerializationCacheExtension extension : Extensions())
        extension(klass, *cache, depthReported);
    return cache;
}

void FreeSerializationCommandCache(SerializationCommandCache* cache)
{
    if (cache == nullptr)
        return;
    for (SerializationCommandCacheEntry& entry : cache->entries)
        entry.~SerializationCommandCacheEntry();
    KAVRI_FREE(kMemMono, cache);
}

const dynamic_array<SerializationCommand>* GetCachedSerializationCommands(MonoScriptCache* record, TransferKindKey key, bool* depthReported)
{
    if (record == nullptr)
        return nullptr;
    std::atomic_ref<SerializationCommandCache*> slot(record->m_SerializationCommands);
    // The acquire load pairs with the release in the exchange below, so a thread that sees the
    // pointer also sees the finished lists behind it.
    SerializationCommandCache* cache = slot.load(std::memory_order_acquire);
    while (cache == nullptr)
    {
        // The build works on a local copy of the flag, so the caller's flag changes only when a
        // cache was really built. A thread that loses the race still passes its flag on, because
        // its own build may have logged the warning.
        bool reported = depthReported != nullptr && *depthReported;
        SerializationCommandCache* built = CreateSerializationCommandCache(record->m_Class, &reported);
        if (built == nullptr)
            return nullptr;
        if (depthReported != nullptr)
            *depthReported = reported;
        SerializationCommandCache* expected = nullptr;
        // The strong exchange fails only when another thread has installed its cache, and then
        // expected holds that non-null pointer. The loop therefore ends after one pass, and no
        // other thread has seen the copy freed here.
        if (slot.compare_exchange_strong(expected, built, std::memory_order_acq_rel, std::memory_order_acquire))
            cache = built;
        else
        {
            FreeSerializationCommandCache(built);
            cache = expected;
        }
    }
    for (int32_t i = 0; i < cache->count; ++i)
        if (cache->entries[i].key == key)
            return &cache->entries[i].commands;
    return nullptr;
}

void RegisterSerializationCacheExtension(SerializationCacheExtension extension)
{
    dynamic_array<SerializationCacheExtension>& extensions = Extensions();
    size_t position = 0;
    // Finds the first entry whose address is not below the new one; a duplicate can only be at
    // that position, so one comparison is enough.
    while (position < extensions.size() && reinterpret_cast<uintptr_t>(extensions[position]) < reinterpret_cast<uintptr_t>(extension))
        ++position;
    if (position < extensions.size() && extensions[position] == extension)
        return;
    // The push only makes room; the entries from the position on then move up, last one first.
    // Adding 20 to {10, 30} gives position 1, then {10, 30, 20}, {10, 30, 30} and finally {10, 20,
    // 30}.
    extensions.push_back(extension);
    for (size_t i = extensions.size() - 1; i > position; --i)
        extensions[i] = extensions[i - 1];
    extensions[position] = extension;
}

void UnregisterSerializationCacheExtension(SerializationCacheExtension extension)
{
    dynamic_array<SerializationCacheExtension>& extensions = Extensions();
    for (size_t i = 0; i < extensions.size(); ++i)
        if (extensions[i] == extension)
        {
            // Closing the gap by moving later entries down keeps the address order that
            // registration relies on. An extension that was never registered changes nothing.
            for (size_t j = i + 1; j < extensions.size(); ++j)
                extensions[j - 1] = extensions[j];
            extensions.pop_back();
            return;
        }
}
