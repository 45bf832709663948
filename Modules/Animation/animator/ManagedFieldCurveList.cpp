// The animated managed fields of script playables.
#include "Modules/Animation/animator/ManagedFieldCurveList.h"

#include "Modules/Animation/animator/AnimatedPropertyEntry.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/clips/AnimationClipCurves.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/EngineClassRecords.h"

#include <new>

// Writes the values of an animation clip's float curves into fields of a managed object. Create
// builds the list and passes each curve to AddCurve, which keeps an entry only if the curve's
// attribute resolves on the object's class. Update then evaluates the entries against the field
// data it is given, and the destructor frees them.
ManagedFieldCurveList::ManagedFieldCurveList() : m_Entries(kMemDynamicArray) {}

ManagedFieldCurveList::~ManagedFieldCurveList()
{
    for (AnimatedPropertyEntry* entry : m_Entries)
    {
        // The entries were built with placement new in separately allocated memory, so each is
        // released, destructed and freed by hand, in that order, because the first two steps still
        // use the entry.
        AnimatedPropertyEntry::Release(*entry);
        entry->~AnimatedPropertyEntry();
        KAVRI_FREE(kMemAnimation, entry);
    }
    m_Entries.clear_dealloc();
}

ManagedFieldCurveList* ManagedFieldCurveList::Create(Object* clip, void* managedObject)
{
    if (clip == nullptr || !clip->IsDerivedFrom(&kTypeRecordAnimationClip))
        return nullptr;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, sizeof(ManagedFieldCurveList), 16);
    if (memory == nullptr)
        return nullptr;
    ManagedFieldCurveList* list = new (memory) ManagedFieldCurveList();
    if (managedObject == nullptr)
        return list;
    for (const FloatCurve& curve : static_cast<AnimationClip*>(clip)->GetFloatCurves())
        AddCurve(*list, curve, managedObject);
    return list;
}

bool ManagedFieldCurveList::AddCurve(ManagedFieldCurveList& list, const FloatCurve& curve, void* managedObject)
{
    if (managedObject == nullptr)
        return false;
    BoundScriptField field;
    // The path is resolved against the class and the entry gets no instance, so the data later
    // passed to Update must belong to an object with this field layout.
    if (!ResolveManagedFieldPath(GetManagedObjectClass(static_cast<MonoObject*>(managedObject)), curve.attribute.c_str(), field))
        return false;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAnimation, sizeof(AnimatedPropertyEntry), 16);
    if (memory == nullptr)
        return false;
    AnimatedPropertyEntry* entry = new (memory) AnimatedPropertyEntry();
    AnimatedPropertyEntry::Init(*entry, field, curve.curve);
    list.m_Entries.push_back(entry);
    return true;
}

void ManagedFieldCurveList::Update(float time, void* fieldData)
{
    if (fieldData == nullptr)
        return;
    for (AnimatedPropertyEntry* entry : m_Entries)
        AnimatedPropertyEntry::Evaluate(*entry, time, fieldData);
}

void DestroyManagedFieldCurveSet(ManagedFieldCurveSet* set)
{
    if (set == nullptr)
        return;
    set->~ManagedFieldCurveSet();
    KAVRI_FREE(kMemAnimation, set);
}
