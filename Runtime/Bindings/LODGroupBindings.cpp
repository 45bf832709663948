#include "Runtime/Bindings/LODGroupBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
void LODGroup_INTERNAL_get_localReferencePoint(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<LODGroup>(self)->GetLocalReferencePoint(); }
void LODGroup_INTERNAL_set_localReferencePoint(MonoObject* self, const Vector3f* value) { NativeOrRaise<LODGroup>(self)->SetLocalReferencePoint(*value); }
float LODGroup_get_size(MonoObject* self) { return NativeOrRaise<LODGroup>(self)->GetSize(); }
void LODGroup_set_size(MonoObject* self, float value) { NativeOrRaise<LODGroup>(self)->SetSize(value); }
int32_t LODGroup_get_lodCount(MonoObject* self) { return NativeOrRaise<LODGroup>(self)->GetLODCount(); }
int32_t LODGroup_get_fadeMode(MonoObject* self) { return NativeOrRaise<LODGroup>(self)->GetFadeMode(); }
void LODGroup_set_fadeMode(MonoObject* self, int32_t value) { NativeOrRaise<LODGroup>(self)->SetFadeMode(value); }
bool LODGroup_get_animateCrossFading(MonoObject* self) { return NativeOrRaise<LODGroup>(self)->GetAnimateCrossFading(); }
void LODGroup_set_animateCrossFading(MonoObject* self, bool value) { NativeOrRaise<LODGroup>(self)->SetAnimateCrossFading(value); }
bool LODGroup_get_enabled(MonoObject* self) { return NativeOrRaise<LODGroup>(self)->GetEnabled(); }
void LODGroup_set_enabled(MonoObject* self, bool value) { NativeOrRaise<LODGroup>(self)->SetEnabled(value); }
void LODGroup_RecalculateBounds(MonoObject* self) { NativeOrRaise<LODGroup>(self)->RecalculateBounds(); }
void LODGroup_ForceLOD(MonoObject* self, int32_t index) { NativeOrRaise<LODGroup>(self)->ForceLOD(index); }
float LODGroup_get_crossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManager();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.5f;
}
void LODGroup_set_crossFadeAnimationDuration(float seconds)
{
    // The manager keeps its old value for one that is not positive.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(seconds);
}

const char* const kLODGroupNames[] = {
    "KavriEngine.LODGroup::INTERNAL_get_localReferencePoint",
    "KavriEngine.LODGroup::INTERNAL_set_localReferencePoint",
    "KavriEngine.LODGroup::get_size",
    "KavriEngine.LODGroup::set_size",
    "KavriEngine.LODGroup::get_lodCount",
    "KavriEngine.LODGroup::get_fadeMode",
    "KavriEngine.LODGroup::set_fadeMode",
    "KavriEngine.LODGroup::get_animateCrossFading",
    "KavriEngine.LODGroup::set_animateCrossFading",
    "KavriEngine.LODGroup::get_enabled",
    "KavriEngine.LODGroup::set_enabled",
    "KavriEngine.LODGroup::RecalculateBounds",
    "KavriEngine.LODGroup::ForceLOD",
    "KavriEngine.LODGroup::get_crossFadeAnimationDuration",
    "KavriEngine.LODGroup::set_crossFadeAnimationDuration",
    nullptr,
};
const void* const kLODGroupFunctions[] = {
    reinterpret_cast<const void*>(&LODGroup_INTERNAL_get_localReferencePoint),
    reinterpret_cast<const void*>(&LODGroup_INTERNAL_set_localReferencePoint),
    reinterpret_cast<const void*>(&LODGroup_get_size),
    reinterpret_cast<const void*>(&LODGroup_set_size),
    reinterpret_cast<const void*>(&LODGroup_get_lodCount),
    reinterpret_cast<const void*>(&LODGroup_get_fadeMode),
    reinterpret_cast<const void*>(&LODGroup_set_fadeMode),
    reinterpret_cast<const void*>(&LODGroup_get_animateCrossFading),
    reinterpret_cast<const void*>(&LODGroup_set_animateCrossFading),
    reinterpret_cast<const void*>(&LODGroup_get_enabled),
    reinterpret_cast<const void*>(&LODGroup_set_enabled),
    reinterpret_cast<const void*>(&LODGroup_RecalculateBounds),
    reinterpret_cast<const void*>(&LODGroup_ForceLOD),
    reinterpret_cast<const void*>(&LODGroup_get_crossFadeAnimationDuration),
    reinterpret_cast<const void*>(&LODGroup_set_crossFadeAnimationDuration),
};
static_assert(sizeof(kLODGroupNames) / sizeof(kLODGroupNames[0]) == sizeof(kLODGroupFunctions) / sizeof(kLODGroupFunctions[0]) + 1);

const bool s_LODGroupBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsLODGroup, RegisterLODGroupBindings), true);
} // namespace

void RegisterLODGroupBindings()
{
    (void)s_LODGroupBindingsInstalled;
    RegisterBindingTable(kLODGroupNames, kLODGroupFunctions);
}
