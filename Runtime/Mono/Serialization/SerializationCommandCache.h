// The per-script cache of finished command lists: built all at once, for the five keys in common
// use and those that registered extensions add, the first time any of them is asked for, and
// published into the script cache record with a compare-and-swap.
//
// Threads: any attached thread may ask; two may build at once and the first to install wins, the
// other frees its own copy. Entries never change once installed, so readers take no lock.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include <cstdint>

struct MonoScriptCache;

struct SerializationCommandCacheEntry
{
    TransferKindKey key;
    dynamic_array<SerializationCommand> commands;
};

inline constexpr int32_t kSerializationCommandCacheCapacity = 9;

struct SerializationCommandCache
{
    int32_t count;
    SerializationCommandCacheEntry entries[kSerializationCommandCacheCapacity];
};

// The built-in keys, in the order their lists are built.
inline constexpr TransferKindKey kSerializationCacheBuiltInKeys[] = {
    {kTransferKindStreamRead, 0}, {kTransferKindStreamWrite, 0}, {kTransferKindTypeTreeBuild, 0}, {kTransferKindRemap, 1}, {kTransferKindTypeTreeRead, 0}};

// Null for a null record or a key no entry carries. Builds the record's cache on first use;
// depthReported (may be null) collects whether the depth-limit warning was logged.
const dynamic_array<SerializationCommand>* GetCachedSerializationCommands(MonoScriptCache* record, TransferKindKey key, bool* depthReported);
SerializationCommandCache* CreateSerializationCommandCache(MonoClass* klass, bool* depthReported);
// Builds the class's list for the key into the next free entry; false (and nothing stored) when
// all entries are taken or the kind has no set.
bool BuildCachedCommandList(const SerializationHandlerSet* set, TransferKindKey key, MonoClass* klass, SerializationCommandCache& cache, bool* depthReported);
bool BuildCommandListForKind(TransferKindKey key, MonoClass* klass, SerializationCommandCache& cache, bool* depthReported);
void FreeSerializationCommandCache(SerializationCommandCache* cache);

typedef void (*SerializationCacheExtension)(MonoClass* klass, SerializationCommandCache& cache, bool* depthReported);
// Ordered by function address, each at most once.
void RegisterSerializationCacheExtension(SerializationCacheExtension extension);
void UnregisterSerializationCacheExtension(SerializationCacheExtension extension);

// Builds the list of the class for the key into a caller's list: what the cache would hold.
void BuildSerializationCommandList(MonoClass* klass, TransferKindKey key, SerializationCommandList& list);
