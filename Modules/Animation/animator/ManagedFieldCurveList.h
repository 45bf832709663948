// ManagedFieldCurveList: the receiver that drives fields of a script playable's managed object
// from an animation clip's float curves, one AnimatedPropertyEntry per curve whose attribute names
// a float, double or bool field of the object's class.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/ModuleInterfaces.h"

struct AnimatedPropertyEntry;
struct FloatCurve;

class ManagedFieldCurveList final : public ManagedFieldCurveSet
{
public:
    ManagedFieldCurveList();
    ~ManagedFieldCurveList() override;

    // Null for a null (or non-clip) object; an empty list for a null managed object. The list and
    // its entries carry the label Animation, 16-byte aligned.
    static ManagedFieldCurveList* Create(Object* clip, void* managedObject);
    // Adds the curve when its attribute resolves on the object's class; false otherwise.
    static bool AddCurve(ManagedFieldCurveList& list, const FloatCurve& curve, void* managedObject);

    // Every entry in list order writes its value at the time into the object's data.
    void Update(float time, void* fieldData) override;
    size_t GetCount() const { return m_Entries.size(); }
    const AnimatedPropertyEntry& GetEntry(size_t index) const { return *m_Entries[index]; }

private:
    dynamic_array<AnimatedPropertyEntry*> m_Entries;
};

// Destroys a receiver the module made (label Animation); null does nothing.
void DestroyManagedFieldCurveSet(ManagedFieldCurveSet* set);
