// Test support: the built-in resource table over a player store of the test's own, for objects the
// test makes in memory at the ids the table gives them (the lookups then find them without loading
// the resource file). The table is emptied and put back as it was, with the store, afterwards.
#pragma once

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PlayerPersistentStore.h"

#include <string>

class ScopedBuiltinResourceTable
{
public:
    // Ready: the table answers lookups of names it lacks with the error its loads report.
    explicit ScopedBuiltinResourceTable(bool ready)
    {
        m_SavedStore = GetCreatedPersistentStore();
        SetPersistentStore(&m_Store);
        BuiltinResources& table = GetBuiltinResources();
        m_SavedPath = table.GetResourcePath().c_str();
        m_SavedReady = table.IsReady();
        table.SetResourcePath("Library/kavri default resources");
        if (ready)
            table.SetReady(true);
    }
    ~ScopedBuiltinResourceTable()
    {
        BuiltinResources& table = GetBuiltinResources();
        table.UnloadAll();
        table.SetResourcePath(m_SavedPath.c_str());
        table.SetReady(m_SavedReady);
        SetPersistentStore(m_SavedStore);
    }
    ScopedBuiltinResourceTable(const ScopedBuiltinResourceTable&) = delete;
    ScopedBuiltinResourceTable& operator=(const ScopedBuiltinResourceTable&) = delete;

    // The entry's instance id; SortEntries once every entry is in.
    int32_t AddEntry(int64_t localID, const char* name, const TypeRecord* type) { return GetBuiltinResources().AddEntry(localID, name, type); }
    void SortEntries() { GetBuiltinResources().SortEntries(); }

private:
    PlayerPersistentStore m_Store;
    PersistentStore* m_SavedStore = nullptr;
    std::string m_SavedPath;
    bool m_SavedReady = false;
};
