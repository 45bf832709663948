/*
 * Keeps control names in one sorted array, searched by halving for a name and by a linear scan for
 * an id. Set keeps both names and ids unique, which the lookups rely on.
 */
#include "Modules/IMGUI/NamedControlMap.h"

size_t NamedControlMap::LowerBound(const EngineString& name) const
{
    size_t low = 0, high = m_Entries.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (m_Entries[middle].name < name)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void NamedControlMap::Set(const EngineString& name, int32_t controlID, int32_t windowID)
{
    // At most one entry holds the id, so the scan stops at the first. Erasing shifts later
    // entries, so the insert position is searched only afterwards.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].control.controlID == controlID)
        {
            m_Entries.erase(m_Entries.begin() + i);
            break;
        }
    }
    size_t at = LowerBound(name);
    if (at < m_Entries.size() && !(name < m_Entries[at].name))
    {
        m_Entries[at].control = {controlID, windowID};
        return;
    }
    m_Entries.insert(m_Entries.begin() + at, Entry{EngineString(name), {controlID, windowID}});
}

// The result points into the array, so a later Set can invalidate it.
const NamedControl* NamedControlMap::Find(const EngineString& name) const
{
    size_t at = LowerBound(name);
    // The entry found is not less than name; if name is not less either, they are equal.
    if (at < m_Entries.size() && !(name < m_Entries[at].name))
        return &m_Entries[at].control;
    return nullptr;
}

EngineString NamedControlMap::GetNameOfID(int32_t controlID) const
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.control.controlID == controlID)
            return EngineString(entry.name);
    }
    return EngineString(kMemString);
}
