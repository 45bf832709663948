// The clip information arrays of the Animator and controller-playable calls. A list's element
// array is kept whenever it is long enough, so that a script polling every frame allocates nothing.
#include "Modules/Animation/scripting/ClipInfoScripting.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/scripting/AnimationScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/PPtr.h"

#include <cstring>

// Turns native clip entries into the 8-byte managed records, one at a time, for the two functions
// below, which differ only in where the records go: a new array or the caller's list. Both take
// the class from the animation class table, get the element storage first and then copy record by
// record in the entries' order.
ManagedAnimatorClipInfo ClipInfoToScripting(const AnimatorClipInfoEntry& entry)
{
    Object* clip = entry.clipInstanceID != 0 ? FindOrLoadPPtrTarget(entry.clipInstanceID) : nullptr;
    ManagedAnimatorClipInfo info;
    // An id that resolves to some other kind of object also becomes 0. The weight is kept either
    // way, so the entry holds its place in the result.
    info.clipInstanceID = clip != nullptr && clip->Is<AnimationClip>() ? entry.clipInstanceID : 0;
    info.weight = entry.weight;
    return info;
}

MonoArray* ClipInfosToNewManagedArray(const dynamic_array<AnimatorClipInfoEntry>& entries)
{
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(GetAnimationScriptingClasses().animatorClipInfo), sizeof(ManagedAnimatorClipInfo), uint32_t(entries.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const ManagedAnimatorClipInfo info = ClipInfoToScripting(entries[i]);
        // A plain byte copy is enough: the record is an id and a float, with no managed reference
        // in it.
        std::memcpy(GetManagedArrayElementAddress(array, uint32_t(i), sizeof(info)), &info, sizeof(info));
    }
    return static_cast<MonoArray*>(array);
}

void ClipInfosIntoManagedList(const dynamic_array<AnimatorClipInfoEntry>& entries, MonoObject* list)
{
    if (list == nullptr)
        return;
    const uint32_t count = uint32_t(entries.size());
    void* items = PrepareManagedListItems(list, reinterpret_cast<ScriptingClass*>(GetAnimationScriptingClasses().animatorClipInfo), sizeof(ManagedAnimatorClipInfo), count);
    if (items == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ManagedAnimatorClipInfo info = ClipInfoToScripting(entries[i]);
        std::memcpy(GetManagedArrayElementAddress(items, i, sizeof(info)), &info, sizeof(info));
    }
}
