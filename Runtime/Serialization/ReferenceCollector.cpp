// The reference walk: each object reached through strong references is found (or loaded) and
// visited once.
#include "Runtime/Serialization/ReferenceCollector.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"

// Finds everything an object strongly references by running the transfer code of each object
// reached. CollectReferencedObjects takes ids from a pending list, and during VirtualTransfer the
// collector adds new ones to that same list, until it is empty. Collected ids are kept in a sorted
// array, which allows binary search and gives ascending iteration.
size_t InstanceIDSet::LowerBound(int32_t instanceID) const
{
    size_t low = 0;
    size_t high = m_IDs.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (m_IDs[middle] < instanceID)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool InstanceIDSet::Insert(int32_t instanceID)
{
    const size_t at = LowerBound(instanceID);
    // The position equals the size when every stored id is smaller, so it is checked before the
    // element is read.
    if (at < m_IDs.size() && m_IDs[at] == instanceID)
        return false;
    m_IDs.insert(m_IDs.begin() + at, instanceID);
    return true;
}

bool InstanceIDSet::Contains(int32_t instanceID) const
{
    const size_t at = LowerBound(instanceID);
    return at < m_IDs.size() && m_IDs[at] == instanceID;
}

int32_t ReferenceCollector::GenerateInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    // An id can be queued twice, because only visited ids are in the set; the walk drops the
    // second one.
    if ((metaFlags & kStrongPPtrMask) != 0 && instanceID != 0 && !m_Collected->Contains(instanceID))
        m_Pending->push_back(instanceID);
    return instanceID;
}

void CollectReferencedObjects(int32_t instanceID, InstanceIDSet& collected)
{
    // A work list instead of recursion: long reference chains must not exhaust the stack.
    dynamic_array<int32_t> pending(kMemSerialization);
    pending.push_back(instanceID);
    ReferenceCollector collector(&collected, &pending);
    while (!pending.empty())
    {
        const int32_t id = pending[pending.size() - 1];
        pending.pop_back();
        if (id == 0)
            continue;
        Object* object = FindOrLoadPPtrTarget(id);
        // The null test comes first, so ids without an object stay out of the set. A failed Insert
        // ends cycles such as A to B to A.
        if (object == nullptr || !collected.Insert(id))
            continue;
        PPtrRemapTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(&collector);
        object->VirtualTransfer(transfer);
    }
}

void CollectReferencedObjectsOfType(int32_t instanceID, dynamic_array<Object*>& output, const TypeRecord* type)
{
    InstanceIDSet collected(kMemSerialization);
    CollectReferencedObjects(instanceID, collected);
    // The starting object is among these ids if it was found, and results are appended to what
    // output already holds.
    for (int32_t id : collected)
    {
        Object* object = FindOrLoadPPtrTarget(id);
        if (object != nullptr && object->IsDerivedFrom(type))
            output.push_back(object);
    }
}
