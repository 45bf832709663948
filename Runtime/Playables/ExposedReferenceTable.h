// The table of exposed references a PlayableDirector keeps: property-name ids mapped to instance
// ids of scene objects, sorted by name id with each id once.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Object;

struct ExposedReference
{
    int32_t nameID;
    int32_t instanceID;
};

class ExposedReferenceTable
{
public:
    ExposedReferenceTable() : m_References(kMemDirector) {}

    // Absent: found false and null. Present with instance id 0: found true and null. Otherwise the
    // object with that id (loaded when necessary).
    Object* Get(int32_t nameID, bool& found) const;
    // Inserts {id, 0} at its sorted place when absent, then stores the object's id (0 for null).
    void Set(int32_t nameID, Object* object);
    void SetInstanceID(int32_t nameID, int32_t instanceID);
    void Clear(int32_t nameID);

    size_t GetCount() const { return m_References.size(); }
    const ExposedReference& GetReference(size_t index) const { return m_References[index]; }
    dynamic_array<ExposedReference>& GetReferences() { return m_References; }

private:
    // The position of the first pair whose id is not below the id.
    size_t LowerBound(int32_t nameID) const;

    dynamic_array<ExposedReference> m_References;
};
