// The sorting group's internal calls: its sorting layer and order, and the group words the
// manager gives it. Each takes the native group behind the managed object first and raises a
// NullReferenceException for a null or destroyed one.
#include "Runtime/2D/Sorting/SortingGroupBindings.h"

#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <limits>

namespace
{
// Raising leaves the frame without destructors: nothing with one lives where these raise.
SortingGroup* GroupOrRaise(MonoObject* self)
{
    // A null wrapper is never looked up; it yields a null object and so takes the same raise as a
    // wrapper with no native object behind it.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // The type test is what makes the static_cast below valid: an object of another class raises
    // as a null one does.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSortingGroup))
        RaiseNullObjectException(self);
    return static_cast<SortingGroup*>(object);
}

ScriptingStringPtr SortingGroup_get_sortingLayerName(MonoObject* self)
{
    // GroupOrRaise runs before the temporary name string exists, so a raise there skips no
    // destructor.
    return NewManagedStringFromEngineString(GroupOrRaise(self)->GetSortingLayerName());
}
void SortingGroup_set_sortingLayerName(MonoObject* self, ScriptingStringPtr name)
{
    // The group must be taken before the text is built: a raise with the string already alive
    // would leave it undestroyed.
    SortingGroup* group = GroupOrRaise(self);
    const EngineString text = ManagedStringToString(name);
    group->SetSortingLayerName(text.c_str());
}
int32_t SortingGroup_get_sortingLayerID(MonoObject* self) { return GroupOrRaise(self)->GetSortingLayerID(); }
void SortingGroup_set_sortingLayerID(MonoObject* self, int32_t id) { GroupOrRaise(self)->SetSortingLayerID(id); }
int32_t SortingGroup_get_sortingOrder(MonoObject* self) { return GroupOrRaise(self)->GetSortingOrder(); }
// The stored order is 16 bits: a script's int is clamped into it rather than wrapped.
void SortingGroup_set_sortingOrder(MonoObject* self, int32_t order)
{
    // 40000 becomes 32767 and -40000 becomes -32768; a plain cast would turn 40000 into -25536 and
    // sort the group at the wrong end.
    const int32_t clamped = order < std::numeric_limits<int16_t>::min() ? std::numeric_limits<int16_t>::min()
        : order > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max() : order;
    GroupOrRaise(self)->SetSortingOrder(int16_t(clamped));
}
// A group with no enclosing group reports kSortingGroupIndexNone, which reaches the script as
// 1048575, not as -1.
int32_t SortingGroup_get_sortingGroupID(MonoObject* self) { return int32_t(GroupOrRaise(self)->GetSortingGroupID()); }
int32_t SortingGroup_get_sortingGroupOrder(MonoObject* self) { return int32_t(GroupOrRaise(self)->GetSortingGroupOrder()); }
// The index is not a lasting handle: removing a group moves the last one into its place, so with
// groups at 0, 1 and 2, disabling the first gives the third index 0.
int32_t SortingGroup_get_index(MonoObject* self) { return int32_t(GroupOrRaise(self)->GetIndex()); }

// Names pair with the functions below by position, and the closing null marks the end, since no
// count is passed on registration.
const char* const kSortingGroupNames[] = {"KavriEngine.Rendering.SortingGroup::get_sortingLayerName",
    "KavriEngine.Rendering.SortingGroup::set_sortingLayerName", "KavriEngine.Rendering.SortingGroup::get_sortingLayerID",
    "KavriEngine.Rendering.SortingGroup::set_sortingLayerID", "KavriEngine.Rendering.SortingGroup::get_sortingOrder",
    "KavriEngine.Rendering.SortingGroup::set_sortingOrder", "KavriEngine.Rendering.SortingGroup::get_sortingGroupID",
    "KavriEngine.Rendering.SortingGroup::get_sortingGroupOrder", "KavriEngine.Rendering.SortingGroup::get_index", nullptr};
// The casts erase the signatures, so the compiler can't notice two swapped entries; keep this
// order equal to that of the names.
const void* const kSortingGroupFunctions[] = {reinterpret_cast<const void*>(&SortingGroup_get_sortingLayerName),
    reinterpret_cast<const void*>(&SortingGroup_set_sortingLayerName), reinterpret_cast<const void*>(&SortingGroup_get_sortingLayerID),
    reinterpret_cast<const void*>(&SortingGroup_set_sortingLayerID), reinterpret_cast<const void*>(&SortingGroup_get_sortingOrder),
    reinterpret_cast<const void*>(&SortingGroup_set_sortingOrder), reinterpret_cast<const void*>(&SortingGroup_get_sortingGroupID),
    reinterpret_cast<const void*>(&SortingGroup_get_sortingGroupOrder), reinterpret_cast<const void*>(&SortingGroup_get_index)};
// Nine functions need ten name entries, the extra one being the null. This catches a missing entry
// but not a wrong order.
static_assert(sizeof(kSortingGroupNames) / sizeof(kSortingGroupNames[0]) == sizeof(kSortingGroupFunctions) / sizeof(kSortingGroupFunctions[0]) + 1);

// Initialising this constant hands the register function to its core group during static
// initialisation; the comma expression only supplies the value true.
const bool s_SortingGroupBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsSortingGroup, RegisterSortingGroupBindings), true);
}

void RegisterSortingGroupBindings()
{
    (void)s_SortingGroupBindingsInstalled;
    RegisterInternalCallTable(kSortingGroupNames, kSortingGroupFunctions);
}
