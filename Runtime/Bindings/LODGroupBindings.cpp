/*
 * Lets scripts read and change LOD groups, mostly through one-line calls that resolve the managed
 * object to its native group, raise if there is none, and forward to it. The cross-fade duration
 * is the exception: it is static and lives in the global manager. Whole level arrays are copied
 * element by element between the native levels and a struct that mirrors the managed value, once
 * the runtime's element size has been found to match. Writing gathers and validates every level in
 * local storage before the group is touched. A static initializer puts the registrar in the core
 * table, and the registrar then binds names to functions.
 */
#include "Runtime/Bindings/LODGroupBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstddef>

namespace
{
// The vector crosses through a pointer, not as a return value. The native group is looked up again
// on each call, so no native pointer is kept between calls.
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
// There is no self argument, as the duration belongs to the manager and is shared by the groups.
float LODGroup_get_crossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManager();
    // Without a manager the answer is half a second, whatever was set before.
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.5f;
}
void LODGroup_set_crossFadeAnimationDuration(float seconds)
{
    // Checked before the manager is looked up, so 0 or -1 raises even without one, while 0.25
    // passes.
    if (seconds <= 0.0f)
        RaiseArgumentException("Duration must be positive.");
    // Without a manager the value is dropped: setting 2 and reading back then gives 0.5.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(seconds);
}

// The managed LOD value as the runtime lays it out: two floats, then the Renderer[] reference.
struct ManagedLOD
{
    // The field order is part of the contract with the managed type, since elements are read and
    // written in place through this struct.
    float screenRelativeTransitionHeight;
    float fadeTransitionWidth;
    // Holds the array reference itself, not a pointer to its elements. With 8-byte pointers the
    // struct takes 4 + 4 + 8 = 16 bytes.
    void* renderers;
};
static_assert(offsetof(ManagedLOD, renderers) == 8, "the reference follows the two floats");

// The runtime's element size for LOD must be ours, else the element reads and writes would stray.
ScriptingClass* ManagedLODClass()
{
    MonoClass* lodClass = GetCoreScriptingClasses().lOD;
    // A missing class gives null silently; only a size mismatch is logged. Both callers give up on
    // null.
    if (lodClass == nullptr)
        return nullptr;
    // Compares the total size only. The order of the two floats is not checked, so a change to the
    // managed type must be mirrored by hand.
    if (g_MonoFunctions.mono_class_array_element_size(lodClass) != int32_t(sizeof(ManagedLOD)))
    {
        ErrorString("The managed LOD value does not have the layout the LOD group bindings read");
        return nullptr;
    }
    return reinterpret_cast<ScriptingClass*>(lodClass);
}

MonoArray* LODGroup_GetLODs(MonoObject* self)
{
    // Read once and used for both the array length and the loop bound, so the loop cannot run past
    // the managed array.
    const int count = NativeOrRaise<LODGroup>(self)->GetLODCount();
    ScriptingClass* lodClass = ManagedLODClass();
    MonoClass* rendererClass = GetManagedClassForEngineType(&kTypeRecordRenderer);
    // Both classes are needed: one for the outer array's elements, the other for each level's
    // renderer array.
    if (lodClass == nullptr || rendererClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(lodClass, int(sizeof(ManagedLOD)), uint32_t(count));
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        // Wrapping may load objects and run managed code: the group is looked up afresh per level.
        const LOD& level = NativeOrRaise<LODGroup>(self)->GetLOD(i);
        // Everything needed from the level is copied out before the first allocation or wrapping,
        // because the reference to it may not stay valid across them.
        const uint32_t rendererCount = uint32_t(level.renderers.size());
        // Instance ids stand in for the renderers: they stay usable even if the wrapping below
        // changes the level's own list.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.reserve(rendererCount);
        for (const LODRenderer& entry : level.renderers)
            ids.push_back(entry.renderer.GetInstanceID());
        const float height = level.screenRelativeHeight;
        const float width = level.fadeTransitionWidth;
        void* renderers = NewManagedArray(reinterpret_cast<ScriptingClass*>(rendererClass), int(sizeof(void*)), rendererCount);
        // A failed inner allocation abandons the whole result; a partly filled array is not
        // returned.
        if (renderers == nullptr)
            return nullptr;
        for (uint32_t r = 0; r < rendererCount; ++r)
            StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(renderers, r, int(sizeof(void*)))),
                WrapperOfInstanceID(ids[r]));
        ManagedLOD* element = static_cast<ManagedLOD*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(ManagedLOD))));
        // The floats are plain writes into the element, while object references go through
        // StoreManagedReference, here and in the renderer loop.
        element->screenRelativeTransitionHeight = height;
        element->fadeTransitionWidth = width;
        StoreManagedReference(reinterpret_cast<uint8_t*>(&element->renderers), renderers);
    }
    return static_cast<MonoArray*>(array);
}

// Levels from a script: at most eight, heights and widths clamped to [0, 1], heights strictly
// decreasing (else the group stays as it was); the bounds follow the new renderers.
void LODGroup_SetLODs(MonoObject* self, MonoArray* lods)
{
    if (lods == nullptr)
        RaiseArgumentNullException("lods");
    // Must come before any element is addressed, as the addresses below are computed with our
    // struct's size.
    if (ManagedLODClass() == nullptr)
        return;
    uint32_t count = GetManagedArrayLength(lods);
    if (count > uint32_t(kMaximumLODLevels))
    {
        // With ten levels given, the first eight are kept and the last two are ignored; the call
        // still goes on.
        WarningString(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", int(kMaximumLODLevels)).c_str());
        count = kMaximumLODLevels;
    }
    // A fixed array, which is why the count is limited first: a ninth level would be written past
    // its end. The levels are built here so that a rejected one leaves the group alone.
    LOD levels[kMaximumLODLevels];
    for (uint32_t i = 0; i < count; ++i)
    {
        const ManagedLOD& element = *static_cast<const ManagedLOD*>(GetManagedArrayElementAddress(lods, i, int(sizeof(ManagedLOD))));
        // NaN clamps to 0, so that it cannot slip past the ordering test.
        const float height = element.screenRelativeTransitionHeight > 0.0f ? std::min(element.screenRelativeTransitionHeight, 1.0f) : 0.0f;
        // Compares heights after clamping. Inputs 1.5 and 1.2 both become 1, so the second is
        // refused although it was smaller as given. Likewise 0.6, 0.3, 0.3 fails at the third
        // level, and only the last level can have height 0.
        if (i > 0 && height >= levels[i - 1].screenRelativeHeight)
        {
            ErrorString("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.");
            return;
        }
        levels[i].screenRelativeHeight = height;
        // Same clamp as the height, NaN included, but widths have no ordering rule between levels.
        levels[i].fadeTransitionWidth = element.fadeTransitionWidth > 0.0f ? std::min(element.fadeTransitionWidth, 1.0f) : 0.0f;
        const uint32_t rendererCount = GetManagedArrayLength(element.renderers);
        // Creates all entries first; the loop then fills in just the renderer of each and leaves
        // the rest as initialized.
        levels[i].renderers.resize_initialized(rendererCount);
        for (uint32_t r = 0; r < rendererCount; ++r)
        {
            MonoObject* renderer = *static_cast<MonoObject* const*>(GetManagedArrayElementAddress(element.renderers, r, int(sizeof(void*))));
            // Stored as an instance id, so the level holds no managed reference.
            levels[i].renderers[r].renderer = PPtr<Renderer>(InstanceIDOfManaged(renderer, kTypeRecordRenderer));
        }
    }
    // The group is resolved only now, so a null array or a bad order is reported before a missing
    // native group. An empty array arrives here with a count of 0.
    NativeOrRaise<LODGroup>(self)->SetLODs(levels, int(count));
    // Has to follow SetLODs; run earlier, it would measure the renderers being replaced.
    NativeOrRaise<LODGroup>(self)->RecalculateBounds();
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
    "KavriEngine.LODGroup::GetLODs",
    "KavriEngine.LODGroup::SetLODs",
    "KavriEngine.LODGroup::get_crossFadeAnimationDuration",
    "KavriEngine.LODGroup::set_crossFadeAnimationDuration",
    nullptr,
};
// Each function must stand at the same position as its name above.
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
    reinterpret_cast<const void*>(&LODGroup_GetLODs),
    reinterpret_cast<const void*>(&LODGroup_SetLODs),
    reinterpret_cast<const void*>(&LODGroup_get_crossFadeAnimationDuration),
    reinterpret_cast<const void*>(&LODGroup_set_crossFadeAnimationDuration),
};
// Seventeen functions against eighteen names with the terminator. A call added to one table alone
// fails to compile.
static_assert(sizeof(kLODGroupNames) / sizeof(kLODGroupNames[0]) == sizeof(kLODGroupFunctions) / sizeof(kLODGroupFunctions[0]) + 1);

// The comma expression runs the installation during static initialization and yields true, merely
// to give the constant a value. The names are bound later, when the registrar is called.
const bool s_LODGroupBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsLODGroup, RegisterLODGroupBindings), true);
} // namespace

void RegisterLODGroupBindings()
{
    (void)s_LODGroupBindingsInstalled;
    RegisterBindingTable(kLODGroupNames, kLODGroupFunctions);
}
