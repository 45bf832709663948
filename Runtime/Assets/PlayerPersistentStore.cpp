// PlayerPersistentStore: the path table of the player's persistent store.
#include "Runtime/Assets/PlayerPersistentStore.h"

#include "Runtime/Utilities/StringUtility.h"

PlayerPersistentStore::PlayerPersistentStore()
    : m_PathIndex(kMemManager)
    , m_Paths(kMemManager)
{
}

PlayerPersistentStore::~PlayerPersistentStore()
{
    Lock();
    m_PathIndex.clear();
    m_Paths.clear_dealloc();
    Unlock();
}

int32_t PlayerPersistentStore::IndexForPath(const EngineString& path, bool create)
{
    EngineString lowered = ToLower(path);
    auto* found = m_PathIndex.Find(lowered);
    if (found != nullptr)
        return found->value;
    if (!create)
        return -1;
    // The new index is the array size before the push below, so the map value and the array
    // position agree: the first path gets 0, the second 1. Entries must be appended and not
    // removed singly, or stored indices would name other paths.
    const int32_t index = static_cast<int32_t>(m_Paths.size());
    auto* inserted = m_PathIndex.Insert(EngineString(lowered, kMemManager));
    // Giving up here leaves m_Paths without an entry that the map lacks.
    if (inserted == nullptr)
        return -1;
    inserted->value = index;
    m_Paths.push_back(EngineString(path, kMemManager));
    AddStreamEntry();
    return index;
}

EngineString PlayerPersistentStore::PathForIndex(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Paths.size())
        return EngineString(kMemString);
    return m_Paths[index];
}
