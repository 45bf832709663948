// The names GUI code gave its controls (GUI.SetNextControlName): name -> {control id, window id},
// one name per id, ordered by the names' bytes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct NamedControl
{
    int32_t controlID;
    int32_t windowID; // -1 outside a window
};

class NamedControlMap
{
public:
    NamedControlMap() : m_Entries(kMemDynamicArray) {}

    // The id's earlier name, if any, is dropped first.
    void Set(const EngineString& name, int32_t controlID, int32_t windowID);
    const NamedControl* Find(const EngineString& name) const;
    // Empty (label "String") when no name is bound to the id.
    EngineString GetNameOfID(int32_t controlID) const;
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        EngineString name;
        NamedControl control;
    };
    // Sorted by name.
    dynamic_array<Entry> m_Entries;
    size_t LowerBound(const EngineString& name) const;
};
