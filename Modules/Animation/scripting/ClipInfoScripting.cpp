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

namespace
{
// The three fields of a managed List<T> that the fill touches. The runtime lays reference fields
// out first, so their places are asked of the list's class rather than assumed.
struct ManagedListFields
{
    int items = -1;
    int size = -1;
    int version = -1;
};

ManagedListFields FindListFields(MonoObject* list)
{
    ManagedListFields fields;
    MonoClass* klass = GetManagedObjectClass(list);
    MonoClassField* items = klass != nullptr ? FindManagedField(klass, "_items") : nullptr;
    MonoClassField* size = klass != nullptr ? FindManagedField(klass, "_size") : nullptr;
    MonoClassField* version = klass != nullptr ? FindManagedField(klass, "_version") : nullptr;
    if (items != nullptr && size != nullptr && version != nullptr)
    {
        fields.items = GetManagedFieldOffset(items);
        fields.size = GetManagedFieldOffset(size);
        fields.version = GetManagedFieldOffset(version);
    }
    return fields;
}
}

ManagedAnimatorClipInfo ClipInfoToScripting(const AnimatorClipInfoEntry& entry)
{
    Object* clip = entry.clipInstanceID != 0 ? FindOrLoadPPtrTarget(entry.clipInstanceID) : nullptr;
    ManagedAnimatorClipInfo info;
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
        std::memcpy(GetManagedArrayElementAddress(array, uint32_t(i), sizeof(info)), &info, sizeof(info));
    }
    return static_cast<MonoArray*>(array);
}

void ClipInfosIntoManagedList(const dynamic_array<AnimatorClipInfoEntry>& entries, MonoObject* list)
{
    if (list == nullptr)
        return;
    const ManagedListFields fields = FindListFields(list);
    if (fields.items < 0)
        return;
    uint8_t* base = reinterpret_cast<uint8_t*>(list);
    void** items = reinterpret_cast<void**>(base + fields.items);
    const uint32_t count = uint32_t(entries.size());
    if (GetManagedArrayLength(*items) < count)
    {
        void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(GetAnimationScriptingClasses().animatorClipInfo), sizeof(ManagedAnimatorClipInfo), count);
        if (array == nullptr)
            return;
        StoreManagedReference(reinterpret_cast<uint8_t*>(items), array);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const ManagedAnimatorClipInfo info = ClipInfoToScripting(entries[i]);
        std::memcpy(GetManagedArrayElementAddress(*items, i, sizeof(info)), &info, sizeof(info));
    }
    *reinterpret_cast<int32_t*>(base + fields.size) = int32_t(count);
    *reinterpret_cast<int32_t*>(base + fields.version) += 1;
}
