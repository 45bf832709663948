// KavriEngine.AI.NavMeshBuildSettings, NavMeshBuildSource, NavMeshBuildMarkup and NavMeshBuilder
// (8 static calls): the settings' validation report, the three instance-id resolvers, source
// collection and the synchronous and asynchronous updates. A missing data object raises the
// null-reference exception before the builder reads it; a missing source list builds from no
// sources.
#include "Modules/AI/Bindings/AIBindingSupport.h"

#include "Modules/AI/Build/NavMeshBuildSource.h"
#include "Modules/AI/Build/NavMeshBuildSourceCollection.h"
#include "Modules/AI/Build/NavMeshBuildTypes.h"
#include "Modules/AI/Build/RuntimeNavMeshBuilder.h"
#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/AIManagedTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/Transform.h"


namespace
{
// A managed List<NavMeshBuildSource>: its item array and count (cut to the array's length); a
// missing list is no sources.
const NavMeshBuildSource* SourcesOfList(MonoObject* list, int& count)
{
    // The count is zeroed before the first test, so each early return hands back a null pointer
    // together with a count of 0, and both update calls pass that pair straight on.
    count = 0;
    if (list == nullptr)
        return nullptr;
    uint32_t size = 0;
    void* items = GetManagedListItems(list, size);
    if (items == nullptr || size == 0)
        return nullptr;
    // The returned pointer leads into the managed item array itself, with no copy made, so
    // NavMeshBuildSource has to keep the size and layout of the managed element.
    count = int(size);
    return static_cast<const NavMeshBuildSource*>(GetManagedArrayElementAddress(items, 0, int(sizeof(NavMeshBuildSource))));
}

// Both update calls run this before they look at the source list. They hand the result on without
// a null test of their own, so they depend on the raise leaving the call.
NavMeshData* DataOrRaise(MonoObject* data)
{
    NavMeshData* native = NativeOrNull<NavMeshData>(data);
    if (native == nullptr)
        RaiseNullObjectException(data);
    return native;
}

MonoArray* NavMeshBuildSettings_INTERNAL_CALL_InternalValidationReport(const NavMeshBuildSettings* settings, const AABB* bounds)
{
    // The validator writes its adjusted settings here, but this call returns just the report
    // strings. The script's own settings come in as const and are not changed.
    NavMeshBuildSettings validated;
    dynamic_array<EngineString> report(kMemTempAlloc);
    ValidateNavMeshBuildSettings(validated, &report, *settings, *bounds);
    // The string class comes through a table of Mono functions whose entry may be absent. Without
    // the class no array can be typed, so the script gets null instead of a report.
    MonoClass* stringClass = g_MonoFunctions.mono_get_string_class != nullptr ? g_MonoFunctions.mono_get_string_class() : nullptr;
    if (stringClass == nullptr)
        return nullptr;
    // The elements are string references, hence the pointer size. A report with no entries asks
    // for an array of length 0, not for null.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(stringClass), int(sizeof(void*)), uint32_t(report.size()));
    // The array test in the loop condition covers a failed allocation: nothing is stored and null
    // is returned. Each string goes in through the write barrier because the collector has to
    // learn of references placed in a managed heap object; a plain pointer write could leave it
    // unaware of the new string.
    for (size_t i = 0; array != nullptr && i < report.size(); ++i)
        g_MonoFunctions.mono_gc_wbarrier_generic_store(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*))),
            reinterpret_cast<MonoObject*>(NewManagedStringFromBuffer(report[i].c_str(), report[i].size())));
    return static_cast<MonoArray*>(array);
}
MonoObject* NavMeshBuildSource_InternalGetComponent(int32_t instanceID) { return WrapperOfInstanceIDIfType(instanceID, *Component::GetTypeRecord()); }
MonoObject* NavMeshBuildSource_InternalGetObject(int32_t instanceID) { return WrapperOfInstanceIDIfType(instanceID, kTypeRecordObject); }
// The type record passed is Transform's, the same type that source collection takes as its root.
MonoObject* NavMeshBuildMarkup_InternalGetRootGO(int32_t instanceID) { return WrapperOfInstanceIDIfType(instanceID, *Transform::GetTypeRecord()); }
MonoArray* NavMeshBuilder_INTERNAL_CALL_CollectSourcesInternal(int32_t layerMask, const AABB* bounds, MonoObject* root, int32_t useBounds, int32_t geometry,
    int32_t defaultArea, MonoArray* markups)
{
    // Collection fills this temporary native list first, since the number of sources is not known
    // until it ends; the managed array is then made in one step at the right length.
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    // A missing markup array counts as an empty one. The address of element 0 is taken only when
    // there is an element, so an empty array passes null and 0.
    const uint32_t markupCount = markups != nullptr ? GetManagedArrayLength(markups) : 0;
    const NavMeshBuildMarkup* markupData =
        markupCount != 0 ? static_cast<const NavMeshBuildMarkup*>(GetManagedArrayElementAddress(markups, 0, int(sizeof(NavMeshBuildMarkup)))) : nullptr;
    // Just the low byte of useBounds is tested, so 0x01 is true and 0x100 is false. A null root is
    // passed on as a null Transform.
    CollectNavMeshBuildSources(layerMask, *bounds, NativeOrNull<Transform>(root), (useBounds & 0xFF) != 0, geometry, defaultArea, markupData,
        int(markupCount), sources);
    AIManagedTypes* types = GetAIManagedTypes();
    return NewManagedArrayCopy(types != nullptr ? types->navMeshBuildSource : nullptr, int(sizeof(NavMeshBuildSource)), sources.data(),
        uint32_t(sources.size()));
}
bool NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataListInternal(MonoObject* data, const NavMeshBuildSettings* settings, MonoObject* sources,
    const AABB* localBounds)
{
    // The data is checked first, ahead of the list being read or the settings being dereferenced.
    NavMeshData* native = DataOrRaise(data);
    int count = 0;
    const NavMeshBuildSource* items = SourcesOfList(sources, count);
    return UpdateNavMeshData(native, *settings, items, count, *localBounds);
}
MonoObject* NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(MonoObject* data, const NavMeshBuildSettings* settings, MonoObject* sources,
    const AABB* localBounds)
{
    NavMeshData* native = DataOrRaise(data);
    int count = 0;
    const NavMeshBuildSource* items = SourcesOfList(sources, count);
    NavMeshBuildOperation* operation = UpdateNavMeshDataAsync(native, *settings, items, count, *localBounds);
    MonoClass* klass = GetCoreScriptingClasses().asyncOperation;
    if (operation == nullptr || klass == nullptr)
        return nullptr;
    // The script receives a managed object that stands for the running operation; its first field
    // stores the native pointer.
    MonoObject* managed = NewManagedObject(klass);
    if (managed == nullptr)
        return nullptr;
    *reinterpret_cast<AsyncOperation**>(reinterpret_cast<uint8_t*>(managed) + kManagedFirstFieldOffset) = operation;
    // This is the other half of the link: the managed object now points at the operation, and the
    // operation learns its wrapper. Both directions have to be set before the object reaches the
    // script.
    operation->SetScriptingWrapper(managed);
    return managed;
}
void NavMeshBuilder_Cancel(MonoObject* data)
{
    NavMeshManager* manager = Manager();
    NavMeshData* native = NativeOrNull<NavMeshData>(data);
    // Unlike the updates, cancelling with missing data raises nothing. With no manager, no queue
    // or no data, the call simply does nothing.
    if (manager != nullptr && manager->GetBuildQueue() != nullptr && native != nullptr)
        manager->GetBuildQueue()->Cancel(native);
}

const AIBindingEntry kNavMeshBuilderBindings[] = {
    KAVRI_AI_CALL(NavMeshBuildSettings, INTERNAL_CALL_InternalValidationReport, NavMeshBuildSettings_INTERNAL_CALL_InternalValidationReport),
    KAVRI_AI_CALL(NavMeshBuildSource, InternalGetComponent, NavMeshBuildSource_InternalGetComponent),
    KAVRI_AI_CALL(NavMeshBuildSource, InternalGetObject, NavMeshBuildSource_InternalGetObject),
    KAVRI_AI_CALL(NavMeshBuildMarkup, InternalGetRootGO, NavMeshBuildMarkup_InternalGetRootGO),
    KAVRI_AI_CALL(NavMeshBuilder, INTERNAL_CALL_CollectSourcesInternal, NavMeshBuilder_INTERNAL_CALL_CollectSourcesInternal),
    KAVRI_AI_CALL(NavMeshBuilder, INTERNAL_CALL_UpdateNavMeshDataListInternal, NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataListInternal),
    KAVRI_AI_CALL(NavMeshBuilder, INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal, NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal),
    KAVRI_AI_CALL(NavMeshBuilder, Cancel, NavMeshBuilder_Cancel),
};
// The count is fixed here so that an entry added or dropped by accident stops the build; change
// the number together with the table.
static_assert(sizeof(kNavMeshBuilderBindings) / sizeof(kNavMeshBuilderBindings[0]) == 8, "the building calls");
}

const AIBindingEntry* GetNavMeshBuilderBindingTable(int& count)
{
    // The count comes from the array's own size, and the returned table is static, so callers may
    // keep the pointer.
    count = int(sizeof(kNavMeshBuilderBindings) / sizeof(kNavMeshBuilderBindings[0]));
    return kNavMeshBuilderBindings;
}
