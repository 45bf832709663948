// KavriEngine.CullingGroup. The managed object's first field holds the native group. Each call
// raises first (no native group, a bad index), before anything is owned.
#include "Runtime/Bindings/CullingGroupBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

namespace
{
// Connects the managed CullingGroup calls to a native CullingGroup whose pointer is stored inside
// the managed object. Init stores that pointer, Dispose and FinalizerFailure clear it, and the
// calls in between fetch it through GroupOrRaise, so a call on a disposed object raises instead of
// reaching a freed group. Cameras and transforms cross as instance ids, arrays as an element
// address with a length. In the other direction the engine reaches script through two hooks, one
// sending events and one freeing GC handles. The registrar at the end installs the hooks and the
// table of calls.
const char kSphereIndexMessage[] = "Sphere index is out of range.";
const char kFirstIndexMessage[] = "firstIndex must not be negative.";

// Addresses the field by raw offset, so the managed class must keep its native pointer as its
// first field. self is not tested here; callers do that first.
CullingGroup** NativeSlot(MonoObject* self) { return reinterpret_cast<CullingGroup**>(reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset); }

// A null self and an empty slot take the same path. Callers dereference the result without a test,
// so they rely on the raise leaving the call.
CullingGroup* GroupOrRaise(MonoObject* self)
{
    CullingGroup* group = self != nullptr ? *NativeSlot(self) : nullptr;
    if (group == nullptr)
        RaiseNullObjectException(self);
    return group;
}

// Valid indices run from 0 to the sphere count less one: with 4 spheres, 3 passes while 4 and -1
// raise. With a count of 0 no index passes.
int32_t CheckedIndex(const CullingGroup& group, int32_t index)
{
    if (index < 0 || index >= group.GetSphereCount())
        RaiseIndexOutOfRangeException("%s", kSphereIndexMessage);
    return index;
}

// Reached from the engine through kScriptingHooks. A zero handle, or one whose target is gone,
// drops the events without an error.
void SendEventsToScript(uint32_t objectHandle, CullingGroupEvent* events, int32_t count)
{
    MonoObject* target = objectHandle != 0 ? g_MonoFunctions.mono_gchandle_get_target(objectHandle) : nullptr;
    if (target != nullptr)
        InvokeCullingGroupSendEvents(target, events, count);
}

// Zero means that no handle was taken. The function pointer is tested as well, so a release
// without mono_gchandle_free does nothing instead of calling through null.
void ReleaseScriptHandle(uint32_t handle)
{
    if (handle != 0 && g_MonoFunctions.mono_gchandle_free != nullptr)
        g_MonoFunctions.mono_gchandle_free(handle);
}

// The initialisers are positional, so their order must follow the members of
// CullingGroupScriptingHooks. The table is static because the engine is given its address.
const CullingGroupScriptingHooks kScriptingHooks = {SendEventsToScript, ReleaseScriptHandle};
}

void CullingGroup_Init(MonoObject* self)
{
    // Tested before the handle is made, so the raise leaves no handle behind.
    if (self == nullptr)
        RaiseNullObjectException(self);
    // A strong handle: SendEvents needs the object for as long as the group lives.
    const uint32_t handle = g_MonoFunctions.mono_gchandle_new(self, 0);
    *NativeSlot(self) = KAVRI_NEW(CullingGroup, kMemCulling)(handle);
}

void CullingGroup_Dispose(MonoObject* self)
{
    // A null self is ignored here, where most calls of the class raise.
    if (self == nullptr)
        return;
    // The slot is emptied before the group is deleted, so the managed object does not keep a
    // pointer to freed memory. A second Dispose finds null and does nothing.
    CullingGroup* group = *NativeSlot(self);
    *NativeSlot(self) = nullptr;
    if (group != nullptr)
        KAVRI_DELETE(group, kMemCulling);
}

void CullingGroup_FinalizerFailure(MonoObject* self)
{
    // Unlike Dispose, this only detaches the group and passes it on. Emptying the slot makes any
    // later call on the object raise instead of using a group that is waiting to be freed.
    CullingGroup* group = self != nullptr ? *NativeSlot(self) : nullptr;
    if (self != nullptr)
        *NativeSlot(self) = nullptr;
    // The finaliser thread: the group is freed by the main thread before the next cull.
    CullingGroupFinalizerFailure(group);
}

bool CullingGroup_get_enabled(MonoObject* self) { return GroupOrRaise(self)->IsEnabled(); }
void CullingGroup_set_enabled(MonoObject* self, bool enabled) { GroupOrRaise(self)->SetEnabled(enabled); }

MonoObject* CullingGroup_get_targetCamera(MonoObject* self)
{
    // The group holds the camera as an instance id, not a pointer, so a camera that no longer
    // exists is not found and the getter returns null. The type test gives null as well when the
    // id leads to some other kind of object.
    Object* camera = FindObjectByInstanceID(GroupOrRaise(self)->GetTargetCamera());
    return camera != nullptr && camera->IsDerivedFrom(&kTypeRecordCamera) ? GetOrCreateScriptingWrapper(camera) : nullptr;
}

void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    // Null is passed as id 0, which stands for no camera.
    GroupOrRaise(self)->SetTargetCamera(camera != nullptr ? GetInstanceIDOfManagedObject(camera) : 0);
}

void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* spheres)
{
    CullingGroup* group = GroupOrRaise(self);
    // Each managed sphere must have the layout of a Vector4f, 16 bytes, so element 2 starts 32
    // bytes after element 0. The address is also what tells below whether this is the array
    // already held.
    const Vector4f* elements = spheres != nullptr ? static_cast<const Vector4f*>(GetManagedArrayElementAddress(spheres, 0, int(sizeof(Vector4f)))) : nullptr;
    // A pinned strong handle keeps the array alive and in place; none is taken for the array held already.
    const uint32_t handle = spheres != nullptr && elements != group->GetSpheres() ? g_MonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(spheres), 1) : 0;
    // A handle of 0 tells the group that no new pin was made, either because there is no array or
    // because the array is the one it already holds.
    group->SetBoundingSpheres(elements, int32_t(GetManagedArrayLength(spheres)), handle);
}

void CullingGroup_SetBoundingSphereCount(MonoObject* self, int32_t count) { GroupOrRaise(self)->SetBoundingSphereCount(count); }
void CullingGroup_EraseSwapBack(MonoObject* self, int32_t index) { GroupOrRaise(self)->EraseSwapBack(index); }

int32_t CullingGroup_QueryIndices(MonoObject* self, bool visible, int32_t distanceIndex, int32_t options, MonoArray* result, int32_t firstIndex)
{
    const CullingGroup* group = GroupOrRaise(self);
    // Tested after the group, so a disposed group raises its null-object exception even when
    // firstIndex is negative too.
    if (firstIndex < 0)
        RaiseArgumentException("%s", kFirstIndexMessage);
    // The query gets the managed array's own elements, with the array length passed as the limit;
    // a null result gives a null address.
    int32_t* indices = result != nullptr ? static_cast<int32_t*>(GetManagedArrayElementAddress(result, 0, int(sizeof(int32_t)))) : nullptr;
    return group->QueryIndices(visible, distanceIndex, options, indices, firstIndex, int32_t(GetManagedArrayLength(result)));
}

bool CullingGroup_IsVisible(MonoObject* self, int32_t index)
{
    // The group has to be fetched first because the valid range comes from it. On a disposed group
    // the null-object exception therefore wins over a bad index.
    const CullingGroup* group = GroupOrRaise(self);
    return group->IsVisible(CheckedIndex(*group, index));
}

int32_t CullingGroup_GetDistance(MonoObject* self, int32_t index)
{
    const CullingGroup* group = GroupOrRaise(self);
    return group->GetDistance(CheckedIndex(*group, index));
}

void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    CullingGroup* group = GroupOrRaise(self);
    // Read as consecutive floats; a null array is passed on as a null address.
    const float* values = distances != nullptr ? static_cast<const float*>(GetManagedArrayElementAddress(distances, 0, int(sizeof(float)))) : nullptr;
    group->SetBoundingDistances(values, int32_t(GetManagedArrayLength(distances)));
}

void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    // This form gives the reference as a transform's instance id, with 0 for null; the
    // INTERNAL_CALL form below gives a plain point.
    GroupOrRaise(self)->SetDistanceReferenceTransform(transform != nullptr ? GetInstanceIDOfManagedObject(transform) : 0);
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* point)
{
    CullingGroup* group = GroupOrRaise(self);
    // The point is dereferenced below, so a null one has to raise here.
    if (point == nullptr)
        RaiseNullReferenceIfNull(point);
    group->SetDistanceReferencePoint(*point);
}

namespace
{
// Names and functions are paired by position, so a new call needs an entry at the same place in
// both arrays. The null closes the list.
const char* const kCullingGroupNames[] = {
    "KavriEngine.CullingGroup::Init",
    "KavriEngine.CullingGroup::Dispose",
    "KavriEngine.CullingGroup::FinalizerFailure",
    "KavriEngine.CullingGroup::get_enabled",
    "KavriEngine.CullingGroup::set_enabled",
    "KavriEngine.CullingGroup::get_targetCamera",
    "KavriEngine.CullingGroup::set_targetCamera",
    "KavriEngine.CullingGroup::SetBoundingSpheres",
    "KavriEngine.CullingGroup::SetBoundingSphereCount",
    "KavriEngine.CullingGroup::EraseSwapBack",
    "KavriEngine.CullingGroup::QueryIndices",
    "KavriEngine.CullingGroup::IsVisible",
    "KavriEngine.CullingGroup::GetDistance",
    "KavriEngine.CullingGroup::SetBoundingDistances",
    "KavriEngine.CullingGroup::SetDistanceReferencePoint",
    "KavriEngine.CullingGroup::INTERNAL_CALL_SetDistanceReferencePoint",
    nullptr,
};
// The casts erase the signatures, so the compiler cannot check them against the managed
// declarations; a changed parameter list must be changed on both sides.
const void* const kCullingGroupFunctions[] = {
    reinterpret_cast<const void*>(&CullingGroup_Init),
    reinterpret_cast<const void*>(&CullingGroup_Dispose),
    reinterpret_cast<const void*>(&CullingGroup_FinalizerFailure),
    reinterpret_cast<const void*>(&CullingGroup_get_enabled),
    reinterpret_cast<const void*>(&CullingGroup_set_enabled),
    reinterpret_cast<const void*>(&CullingGroup_get_targetCamera),
    reinterpret_cast<const void*>(&CullingGroup_set_targetCamera),
    reinterpret_cast<const void*>(&CullingGroup_SetBoundingSpheres),
    reinterpret_cast<const void*>(&CullingGroup_SetBoundingSphereCount),
    reinterpret_cast<const void*>(&CullingGroup_EraseSwapBack),
    reinterpret_cast<const void*>(&CullingGroup_QueryIndices),
    reinterpret_cast<const void*>(&CullingGroup_IsVisible),
    reinterpret_cast<const void*>(&CullingGroup_GetDistance),
    reinterpret_cast<const void*>(&CullingGroup_SetBoundingDistances),
    reinterpret_cast<const void*>(&CullingGroup_SetDistanceReferencePoint),
    reinterpret_cast<const void*>(&CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint),
};
// The names have one entry more for the closing null, here 17 against 16. This catches a forgotten
// entry, but not two entries in swapped order.
static_assert(sizeof(kCullingGroupNames) / sizeof(kCullingGroupNames[0]) == sizeof(kCullingGroupFunctions) / sizeof(kCullingGroupFunctions[0]) + 1);

// The comma expression makes the call during static initialisation and yields true for the bool.
const bool s_CullingGroupBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsCullingGroup, RegisterCullingGroupBindings), true);
}

void RegisterCullingGroupBindings()
{
    (void)s_CullingGroupBindingsInstalled;
    // Installed ahead of the table, so the hooks are in place before script can create a group
    // through Init.
    SetCullingGroupScriptingHooks(&kScriptingHooks);
    RegisterBindingTable(kCullingGroupNames, kCullingGroupFunctions);
}
