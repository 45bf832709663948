// Collecting every object that hangs together with a given one through the references it holds
// with the strong meta flag (0x40), via a reference remapping transfer that only observes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <cstdint>

class Object;
struct TypeRecord;

// An ordered set of instance ids.
class InstanceIDSet
{
public:
    explicit InstanceIDSet(MemLabel label = kMemSerialization) : m_IDs(label) {}
    // False when the id was there already.
    bool Insert(int32_t instanceID);
    bool Contains(int32_t instanceID) const;
    size_t size() const { return m_IDs.size(); }
    const int32_t* begin() const { return m_IDs.begin(); }
    const int32_t* end() const { return m_IDs.end(); }

private:
    size_t LowerBound(int32_t instanceID) const;

    dynamic_array<int32_t> m_IDs;
};

class ReferenceCollector : public GenerateIDFunctor
{
public:
    explicit ReferenceCollector(InstanceIDSet* collected, dynamic_array<int32_t>* pending) : m_Collected(collected), m_Pending(pending) {}
    // Queues strong references for a visit; never alters a reference.
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    InstanceIDSet* m_Collected;
    dynamic_array<int32_t>* m_Pending;
};

void CollectReferencedObjects(int32_t instanceID, InstanceIDSet& collected);
// The collected objects that are instances of the class (or of a class derived from it), in
// ascending id order.
void CollectReferencedObjectsOfType(int32_t instanceID, dynamic_array<Object*>& output, const TypeRecord* type);
