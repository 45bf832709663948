// Exposed references by binary search over the sorted pairs.
#include "Runtime/Playables/ExposedReferenceTable.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"

size_t ExposedReferenceTable::LowerBound(int32_t nameID) const
{
    size_t first = 0;
    size_t count = m_References.size();
    while (count > 0)
    {
        // With ids -7, 3, 12, 40 a search for 12 tests index 2 (not below, count becomes 2), then
        // index 1 (3 is below, first becomes 2, count 0) and returns 2. A search for 41 ends at 4,
        // the size, so callers must check the position before reading it.
        const size_t half = count / 2;
        if (m_References[first + half].nameID < nameID)
        {
            first = first + half + 1;
            count = count - half - 1;
        }
        else
        {
            count = half;
        }
    }
    return first;
}

Object* ExposedReferenceTable::Get(int32_t nameID, bool& found) const
{
    const size_t position = LowerBound(nameID);
    found = position < m_References.size() && m_References[position].nameID == nameID;
    if (!found || m_References[position].instanceID == 0)
        return nullptr;
    return FindObjectByInstanceID(m_References[position].instanceID);
}

void ExposedReferenceTable::SetInstanceID(int32_t nameID, int32_t instanceID)
{
    const size_t position = LowerBound(nameID);
    // Inserting at the lower bound keeps the order without a sort, and leaves the new pair at
    // position for the store below.
    if (position == m_References.size() || m_References[position].nameID != nameID)
        m_References.insert(m_References.begin() + position, ExposedReference{nameID, 0});
    m_References[position].instanceID = instanceID;
}

void ExposedReferenceTable::Set(int32_t nameID, Object* object)
{
    SetInstanceID(nameID, object != nullptr ? object->GetInstanceID() : 0);
}

void ExposedReferenceTable::Clear(int32_t nameID)
{
    const size_t position = LowerBound(nameID);
    // The id must be compared too, because the position of an absent id belongs to its next larger
    // neighbour.
    if (position < m_References.size() && m_References[position].nameID == nameID)
        m_References.erase(m_References.begin() + position);
}
