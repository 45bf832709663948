// PlayerPersistentStore: the player's persistent store, whose files are named by paths compared
// without regard to ASCII letter case.
#pragma once

#include "Runtime/Assets/PersistentManager.h"

class PlayerPersistentStore : public PersistentStore
{
public:
    PlayerPersistentStore();
    ~PlayerPersistentStore() override;

    int32_t IndexForPath(const EngineString& path, bool create) override;
    // The spelling first given; empty for an index that does not exist.
    EngineString PathForIndex(int32_t index) override;

private:
    // Lower-cased path -> file index.
    HashMap<EngineString, int32_t> m_PathIndex;
    // The path of each index as first given.
    dynamic_array<EngineString> m_Paths;
};
