// KavriEngine.OcclusionPortal and OcclusionArea on their native components.
#include "Runtime/Bindings/OcclusionBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/GUIBindings.h"
#include "Runtime/Bindings/SceneComponentBindings.h"
#include "Runtime/Camera/Occlusion/OcclusionArea.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"

// Lets scripts read and write a portal's open flag and an area's centre and size. Each call first
// turns the managed object into its native component, raising if there is none, and the vector
// forms then check the caller's pointer before copying through it. Two parallel tables pair the
// script-visible names with these functions, and the registrar hands them over before running the
// lens flare, projector and GUI registrars.
bool OcclusionPortal_get_open(MonoObject* self) { return NativeOrRaise<OcclusionPortal>(self)->GetOpen(); }
void OcclusionPortal_set_open(MonoObject* self, bool open) { NativeOrRaise<OcclusionPortal>(self)->SetOpen(open); }

void OcclusionArea_get_center_Injected(MonoObject* self, Vector3f* result)
{
    const OcclusionArea* area = NativeOrRaise<OcclusionArea>(self);
    // Checked after the component, so a call that lacks both raises for the object.
    RaiseNullReferenceIfNull(result);
    *result = area->GetCenter();
}

void OcclusionArea_set_center_Injected(MonoObject* self, const Vector3f* value)
{
    OcclusionArea* area = NativeOrRaise<OcclusionArea>(self);
    RaiseNullReferenceIfNull(value);
    area->SetCenter(*value);
}

void OcclusionArea_get_size_Injected(MonoObject* self, Vector3f* result)
{
    const OcclusionArea* area = NativeOrRaise<OcclusionArea>(self);
    RaiseNullReferenceIfNull(result);
    *result = area->GetSize();
}

void OcclusionArea_set_size_Injected(MonoObject* self, const Vector3f* value)
{
    OcclusionArea* area = NativeOrRaise<OcclusionArea>(self);
    RaiseNullReferenceIfNull(value);
    area->SetSize(*value);
}

namespace
{
const char* const kOcclusionNames[] = {
    "KavriEngine.OcclusionPortal::get_open",
    "KavriEngine.OcclusionPortal::set_open",
    "KavriEngine.OcclusionArea::get_center_Injected",
    "KavriEngine.OcclusionArea::set_center_Injected",
    "KavriEngine.OcclusionArea::get_size_Injected",
    "KavriEngine.OcclusionArea::set_size_Injected",
    nullptr,
};
// Paired with kOcclusionNames by position, so a new call goes at the same index in both tables.
const void* const kOcclusionFunctions[] = {
    reinterpret_cast<const void*>(&OcclusionPortal_get_open),
    reinterpret_cast<const void*>(&OcclusionPortal_set_open),
    reinterpret_cast<const void*>(&OcclusionArea_get_center_Injected),
    reinterpret_cast<const void*>(&OcclusionArea_set_center_Injected),
    reinterpret_cast<const void*>(&OcclusionArea_get_size_Injected),
    reinterpret_cast<const void*>(&OcclusionArea_set_size_Injected),
};
// Only the name table ends in a nullptr, hence the one extra entry: 7 names against 6 functions.
static_assert(sizeof(kOcclusionNames) / sizeof(kOcclusionNames[0]) == sizeof(kOcclusionFunctions) / sizeof(kOcclusionFunctions[0]) + 1);

// The comma expression installs the registrar during static initialization and then yields true
// for the flag.
const bool s_OcclusionBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsOcclusionPortal, RegisterOcclusionBindings), true);
}

void RegisterOcclusionBindings()
{
    (void)s_OcclusionBindingsInstalled;
    RegisterBindingTable(kOcclusionNames, kOcclusionFunctions);
    RegisterLensFlareBindings();
    RegisterProjectorBindings();
    RegisterGUIBindings();
}
