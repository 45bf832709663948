// KavriEngine.AI.NavMeshPath (6), NavMeshData (6) and the static NavMesh (39): queries with their
// filters built on the stack, data instances and links, the project's areas and agent types,
// the triangulation, and the path's corners. A missing data object is refused before it is read.
#include "Modules/AI/Bindings/AIBindingSupport.h"

#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Data/NavMeshProjectSettings.h"
#include "Modules/AI/Manager/AIManagedTypes.h"
#include "Runtime/Bindings/FinalizedValueRelease.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/ThreadHandOff.h"

#include <new>

// Connects managed paths, navigation data and the static queries to the native manager and project
// settings. A path object owns a native record, made in its constructor and released through its
// finaliser; the queries write into that record and the corner calls read it back. Query calls
// turn their plain arguments into a filter on the stack, pass it to the manager and give a neutral
// answer when there is no manager. Wrapper arguments are resolved before the manager is looked at,
// so a bad one raises in either case. The small helpers at the top are shared with the other
// binding files.
NavMeshPathRecord& NativePathOrRaise(MonoObject* path)
{
    // Must precede the field read below, which would otherwise go through a null pointer.
    RaiseNullReferenceIfNull(path);
    NavMeshPathRecord* record = *reinterpret_cast<NavMeshPathRecord**>(reinterpret_cast<uint8_t*>(path) + kManagedFirstFieldOffset);
    // The field is null when the constructor could not allocate its record, or after the path was
    // destroyed on the main thread.
    if (record == nullptr)
        RaiseNullObjectException(path);
    return *record;
}

// Answers null for a zero id, an id with no object and an object of another class alike; nothing
// is raised, so callers cannot tell these cases apart.
MonoObject* WrapperOfInstanceIDIfType(int32_t instanceID, const TypeRecord& type)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindOrLoadObject(instanceID);
    // The class is checked before the wrapper is requested, so an object of the wrong type does
    // not get one made for it.
    return object != nullptr && object->IsDerivedFrom(&type) ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Copies raw bytes, which suits plain records only: elements holding managed references would need
// the collector's write barrier. elementSize has to match the class's real element size, since it
// sets both the allocation and the copy length.
MonoArray* NewManagedArrayCopy(MonoClass* elementClass, int elementSize, const void* data, uint32_t count)
{
    // An unresolved element class gives a null array, not an exception.
    if (elementClass == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(elementClass), elementSize, count);
    // With a count of zero the result is an empty array and data is not touched, so callers may
    // pass null for it, as an empty vector's data() can be.
    if (array != nullptr && count != 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, elementSize), data, size_t(count) * size_t(elementSize));
    return static_cast<MonoArray*>(array);
}

MonoClass* Vector3ManagedClass() { return GetCoreScriptingClasses().vector3; }
// The runtime entry point may be absent from the function table. The null class then makes
// NewManagedArrayCopy return null.
MonoClass* Int32ManagedClass() { return g_MonoFunctions.mono_get_int32_class != nullptr ? g_MonoFunctions.mono_get_int32_class() : nullptr; }

namespace
{
// Returns a reference to the slot, so the constructor and the destroy call can write it as well as
// read it. There is no null check: the caller must hold a real object.
NavMeshPathRecord*& PathField(MonoObject* path)
{
    return *reinterpret_cast<NavMeshPathRecord**>(reinterpret_cast<uint8_t*>(path) + kManagedFirstFieldOffset);
}
// The managed class's second field, one pointer after the record: 8 bytes further on a 64-bit
// platform. The two offsets depend on the managed class keeping this field order.
MonoObject*& CornerCacheField(MonoObject* path)
{
    return *reinterpret_cast<MonoObject**>(reinterpret_cast<uint8_t*>(path) + kManagedFirstFieldOffset + sizeof(void*));
}

// Filter A: unit costs, the mask, no agent type; B with the agent type; C with the project costs.
NavMeshQueryFilter MakeFilter(int32_t areaMask, int32_t agentTypeID, bool projectCosts)
{
    NavMeshQueryFilter filter;
    // Without project settings the costs fall back to 1, the same as when project costs are not
    // requested.
    const NavMeshProjectSettings* project = projectCosts ? GetNavMeshProjectSettings() : nullptr;
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        filter.areaCost[i] = project != nullptr ? project->GetArea(i).cost : 1.0f;
    // Scripts hold the mask as a signed number; -1 becomes 0xFFFFFFFF and allows every area.
    filter.areaMask = uint32_t(areaMask);
    filter.agentTypeID = agentTypeID;
    return filter;
}

// The result is never null, so the callers dereference it directly.
NavMeshData* DataOrRaise(MonoObject* data)
{
    NavMeshData* native = NativeOrNull<NavMeshData>(data);
    if (native == nullptr)
        RaiseNullObjectException(data);
    return native;
}

// --- NavMeshPath ---

void NavMeshPath_ctor(MonoObject* self)
{
    // Runs before the new record is allocated, so that records handed over by the finaliser can be
    // released first.
    RunPendingFinalizedReleases();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(NavMeshPathRecord), 16);
    // If the allocation fails the constructor still completes with a null field. Later path calls
    // then raise the null-object exception, and the destroy call has nothing to release.
    PathField(self) = memory != nullptr ? new (memory) NavMeshPathRecord() : nullptr;
    CornerCacheField(self) = nullptr;
    // The finaliser reads the field on its own thread (ThreadHandOff.h).
    FinalizerHandOff::Publish();
}
// Called by the finaliser: the record goes on the main thread, whose path calls wrote it last.
void NavMeshPath_DestroyNavMeshPath(MonoObject* self)
{
    // The counterpart of the constructor's Publish. It has to come before the field is read, or
    // this thread might not see the record the constructor stored.
    FinalizerHandOff::Accept();
    // Raises nothing for a null object or an empty field. After a destroy on the main thread the
    // field is null, so a second call returns early.
    NavMeshPathRecord* record = self != nullptr ? PathField(self) : nullptr;
    if (record == nullptr)
        return;
    // The finaliser leaves the dead object's field alone: main-thread reads are not ordered before it.
    if (CurrentThreadIsMainThread())
        PathField(self) = nullptr;
    // The lambda captures nothing and gets the record as its argument, so it does not depend on
    // the managed object still existing. It destroys first and then frees under kMemAI, the label
    // the constructor allocated with.
    ReleaseFinalizedValueOnMainThread([](void* value) {
        NavMeshPathRecord* path = static_cast<NavMeshPathRecord*>(value);
        path->~NavMeshPathRecord();
        KAVRI_FREE(kMemAI, path);
    }, record);
}
// Fills the caller's array in place and returns the number of corners written. The path is checked
// first, so a bad path raises even when results is null; a null or empty array just gives 0.
int32_t NavMeshPath_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    NavMeshPathRecord& path = NativePathOrRaise(self);
    const NavMeshManager* manager = Manager();
    if (results == nullptr || manager == nullptr)
        return 0;
    const uint32_t capacity = GetManagedArrayLength(results);
    if (capacity == 0)
        return 0;
    // The array's length is passed as the limit, which keeps the manager from writing past its
    // last element.
    return manager->CalculatePathCorners(static_cast<Vector3f*>(GetManagedArrayElementAddress(results, 0, int(sizeof(Vector3f)))), int32_t(capacity), path);
}
MonoArray* NavMeshPath_CalculateCornersInternal(MonoObject* self)
{
    NavMeshPathRecord& path = NativePathOrRaise(self);
    // Room for two corners more than there are polygons: 3 polygons give space for 5, and an empty
    // path still has space for 2.
    const int capacity = int(path.polygons.size()) + 2;
    const size_t bytes = size_t(capacity) * sizeof(Vector3f);
    Vector3f stack[166];
    // Short paths avoid an allocation. At 12 bytes a corner the stack array holds 166, or 1992
    // bytes, within the limit; 167 corners need 2004 bytes and go to temporary memory. The switch
    // therefore happens between 164 and 165 polygons. The limit and the array size must be changed
    // together.
    Vector3f* corners = bytes <= 1996 ? stack : static_cast<Vector3f*>(KAVRI_MALLOC_ALIGNED(kMemTempAlloc, bytes, 4));
    int32_t count = 0;
    // A failed allocation or an absent manager leaves the count at 0, and the script receives an
    // empty array.
    if (corners != nullptr && Manager() != nullptr)
        count = Manager()->CalculatePathCorners(corners, capacity, path);
    // A negative count is treated as zero, since its unsigned form would ask for a huge array.
    MonoArray* result = NewManagedArrayCopy(Vector3ManagedClass(), int(sizeof(Vector3f)), corners, uint32_t(count > 0 ? count : 0));
    // Only the temporary block is freed, and only after its corners have been copied out.
    if (corners != stack && corners != nullptr)
        KAVRI_FREE(kMemTempAlloc, corners);
    return result;
}
// Empties the polygon list and nothing else: the record stays allocated and its status keeps the
// old value.
void NavMeshPath_ClearCornersInternal(MonoObject* self) { NativePathOrRaise(self).polygons.resize_uninitialized(0); }
int32_t NavMeshPath_get_status(MonoObject* self) { return NativePathOrRaise(self).status; }

// The name ".ctor" is turned into text by the macro and gives "KavriEngine.AI.NavMeshPath::.ctor",
// the runtime's own name for a constructor.
const AIBindingEntry kNavMeshPathBindings[] = {
    KAVRI_AI_CALL(NavMeshPath, .ctor, NavMeshPath_ctor),
    KAVRI_AI_CALL(NavMeshPath, DestroyNavMeshPath, NavMeshPath_DestroyNavMeshPath),
    KAVRI_AI_CALL(NavMeshPath, GetCornersNonAlloc, NavMeshPath_GetCornersNonAlloc),
    KAVRI_AI_CALL(NavMeshPath, CalculateCornersInternal, NavMeshPath_CalculateCornersInternal),
    KAVRI_AI_CALL(NavMeshPath, ClearCornersInternal, NavMeshPath_ClearCornersInternal),
    KAVRI_AI_CALL(NavMeshPath, get_status, NavMeshPath_get_status),
};

// --- NavMeshData ---

void NavMeshData_Internal_Create(MonoObject* managed, int32_t agentTypeID)
{
    // Creates the native object behind a new managed NavMeshData. When memory runs out it returns
    // with nothing bound.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemBaseObject, sizeof(NavMeshData), 16);
    if (memory == nullptr)
        return;
    NavMeshData* data = new (memory) NavMeshData(kMemBaseObject);
    Object::AssignInstanceID(data);
    // The agent type is set after Reset so that the caller's value is the one that stands.
    data->Reset();
    data->SetAgentTypeID(agentTypeID);
    BindScriptingWrapper(managed, data);
    // Comes last, when the object already has its id, its agent type and its wrapper.
    CallOnLoaded(*data, 4);
}
// This and the four accessors below resolve the wrapper through DataOrRaise first, so an empty one
// raises before anything is read or written.
void NavMeshData_INTERNAL_get_sourceBounds(MonoObject* self, AABB* out) { *out = DataOrRaise(self)->GetSourceBounds(); }
void NavMeshData_INTERNAL_get_position(MonoObject* self, Vector3f* out) { *out = DataOrRaise(self)->GetPosition(); }
void NavMeshData_INTERNAL_set_position(MonoObject* self, const Vector3f* value) { DataOrRaise(self)->SetPosition(*value); }
void NavMeshData_INTERNAL_get_rotation(MonoObject* self, Quaternionf* out) { *out = DataOrRaise(self)->GetRotation(); }
void NavMeshData_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value) { DataOrRaise(self)->SetRotation(*value); }

// --- NavMesh ---

bool NavMesh_INTERNAL_CALL_Raycast(const Vector3f* source, const Vector3f* target, NavMeshHit* hit, int32_t areaMask)
{
    // The plain query forms pass -1 as the agent type, where the Filter forms pass the script's.
    // Without a manager the answer is false and the hit keeps its former contents.
    return Manager() != nullptr && Manager()->Raycast(*hit, *source, *target, MakeFilter(areaMask, -1, false));
}
bool NavMesh_INTERNAL_CALL_RaycastFilter(const Vector3f* source, const Vector3f* target, NavMeshHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    // Scripts send the agent type before the mask while MakeFilter takes the mask first. Both are
    // int32_t, so a swap would compile without complaint.
    return Manager() != nullptr && Manager()->Raycast(*hit, *source, *target, MakeFilter(areaMask, agentTypeID, false));
}
bool NavMesh_INTERNAL_CALL_FindClosestEdge(const Vector3f* source, NavMeshHit* hit, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->FindClosestEdge(*hit, *source, MakeFilter(areaMask, -1, false));
}
bool NavMesh_INTERNAL_CALL_FindClosestEdgeFilter(const Vector3f* source, NavMeshHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->FindClosestEdge(*hit, *source, MakeFilter(areaMask, agentTypeID, false));
}
bool NavMesh_INTERNAL_CALL_SamplePosition(const Vector3f* source, NavMeshHit* hit, float maxDistance, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->SamplePosition(*hit, *source, MakeFilter(areaMask, -1, false), maxDistance);
}
bool NavMesh_INTERNAL_CALL_SamplePositionFilter(const Vector3f* source, NavMeshHit* hit, float maxDistance, int32_t agentTypeID, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->SamplePosition(*hit, *source, MakeFilter(areaMask, agentTypeID, false), maxDistance);
}
bool NavMesh_INTERNAL_CALL_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask, MonoObject* path)
{
    NavMeshPathRecord& record = NativePathOrRaise(path);
    // The one query here that asks for the project's area costs; the others run with unit costs or
    // costs given by the script. Only a positive result counts as a path.
    return Manager() != nullptr && Manager()->CalculatePath(record, *source, *target, MakeFilter(areaMask, -1, true)) > 0;
}
bool NavMesh_INTERNAL_CALL_CalculatePathFilterInternal(const Vector3f* source, const Vector3f* target, MonoObject* path, int32_t agentTypeID,
    int32_t areaMask, MonoArray* costs)
{
    NavMeshPathRecord& record = NativePathOrRaise(path);
    // Starts from unit costs, which remain for each area the script's array does not reach.
    NavMeshQueryFilter filter = MakeFilter(areaMask, agentTypeID, false);
    const uint32_t given = costs != nullptr ? GetManagedArrayLength(costs) : 0;
    // Limits the copy to the filter's own array. Three given costs replace areas 0 to 2 and leave
    // the rest at 1; entries beyond kNavMeshAreaCount are ignored.
    const uint32_t used = given < uint32_t(kNavMeshAreaCount) ? given : uint32_t(kNavMeshAreaCount);
    if (used != 0)
        std::memcpy(filter.areaCost, GetManagedArrayElementAddress(costs, 0, int(sizeof(float))), used * sizeof(float));
    return Manager() != nullptr && Manager()->CalculatePath(record, *source, *target, filter) > 0;
}
void NavMesh_SetAreaCost(int32_t area, float cost)
{
    // Without project settings the call is dropped silently. The index is passed on as unsigned,
    // so a script's -1 arrives as 4294967295.
    if (NavMeshProjectSettings* project = GetNavMeshProjectSettings())
        project->SetAreaCost(uint32_t(area), cost);
}
float NavMesh_GetAreaCost(int32_t area)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // Falls back to 0 without settings, whereas MakeFilter falls back to 1.
    return project != nullptr ? project->GetAreaCost(uint32_t(area)) : 0.0f;
}
int32_t NavMesh_GetAreaFromName(ScriptingStringPtr name)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // -1 stands for no area when there are no settings to search.
    return project != nullptr ? project->GetAreaFromName(ManagedStringToString(name)) : -1;
}
MonoObject* NavMesh_TriangulateInternal()
{
    // Stays empty without a manager, so the script then gets arrays of length zero.
    NavMeshTriangulation triangulation;
    if (Manager() != nullptr)
        Manager()->Triangulate(triangulation);
    MonoArray* vertices = NewManagedArrayCopy(Vector3ManagedClass(), int(sizeof(Vector3f)), triangulation.vertices.data(), uint32_t(triangulation.vertices.size()));
    // The element size of 4 is that of int32 and has to match the stored elements of indices and
    // areas.
    MonoArray* indices = NewManagedArrayCopy(Int32ManagedClass(), 4, triangulation.indices.data(), uint32_t(triangulation.indices.size()));
    MonoArray* areas = NewManagedArrayCopy(Int32ManagedClass(), 4, triangulation.areas.data(), uint32_t(triangulation.areas.size()));
    AIManagedTypes* types = GetAIManagedTypes();
    // The result class is looked up at run time; if it is unknown the call returns null and the
    // three arrays are left to the collector.
    MonoObject* result = types != nullptr && types->navMeshTriangulation != nullptr ? NewManagedObject(types->navMeshTriangulation) : nullptr;
    if (result == nullptr)
        return nullptr;
    // Fields in the order vertices, indices, areas; stored through the collector's write barrier.
    uint8_t* fields = reinterpret_cast<uint8_t*>(result) + kManagedFirstFieldOffset;
    MonoArray* const arrays[3] = {vertices, indices, areas};
    // Slot i lies i pointers after the first field, so at 0, 8 and 16 bytes on a 64-bit platform.
    // A plain store could hide the new reference from the collector.
    for (int i = 0; i < 3; ++i)
        g_MonoFunctions.mono_gc_wbarrier_generic_store(fields + i * sizeof(void*), reinterpret_cast<MonoObject*>(arrays[i]));
    return result;
}
// The older form with two outputs: it runs the same triangulation, returns the arrays through the
// caller's variables and leaves the areas out.
void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    NavMeshTriangulation triangulation;
    if (Manager() != nullptr)
        Manager()->Triangulate(triangulation);
    *vertices = NewManagedArrayCopy(Vector3ManagedClass(), int(sizeof(Vector3f)), triangulation.vertices.data(), uint32_t(triangulation.vertices.size()));
    *indices = NewManagedArrayCopy(Int32ManagedClass(), 4, triangulation.indices.data(), uint32_t(triangulation.indices.size()));
}
// Bound to both AddOffMeshLinks and RestoreNavMesh, so scripts calling those names still resolve
// and nothing happens.
void NavMesh_DoNothing() {}
void NavMesh_SetAvoidancePredictionTime(float time)
{
    // Without a manager the value is not remembered for later; the getter then reports 0.
    if (Manager() != nullptr)
        Manager()->SetAvoidancePredictionTime(time);
}
float NavMesh_GetAvoidancePredictionTime() { return Manager() != nullptr ? Manager()->GetAvoidancePredictionTime() : 0.0f; }
void NavMesh_SetPathfindingIterationsPerFrame(int32_t count)
{
    if (Manager() != nullptr)
        Manager()->SetPathfindingIterationsPerFrame(count);
}
int32_t NavMesh_GetPathfindingIterationsPerFrame() { return Manager() != nullptr ? Manager()->GetPathfindingIterationsPerFrame() : 0; }
bool NavMesh_IsValidNavMeshDataHandle(int32_t handle) { return Manager() != nullptr && Manager()->IsValidNavMeshDataHandle(handle); }
// Link handles are unsigned natively and signed in scripts. The cast keeps the bits, so a handle
// that looks negative to a script still matches.
bool NavMesh_IsValidLinkHandle(int32_t handle) { return Manager() != nullptr && Manager()->IsValidLinkHandle(uint32_t(handle)); }
MonoObject* NavMesh_InternalGetOwner(int32_t handle)
{
    // The manager stores the owner as an instance id; an id of zero, or one whose object is gone,
    // comes back as null.
    return Manager() != nullptr ? WrapperOfInstanceIDIfType(Manager()->GetOwner(handle), kTypeRecordObject) : nullptr;
}
// Takes the owner's instance id, not its wrapper, while the getter above returns a wrapper.
bool NavMesh_InternalSetOwner(int32_t handle, int32_t owner) { return Manager() != nullptr && Manager()->SetOwner(handle, owner); }
MonoObject* NavMesh_InternalGetLinkOwner(int32_t handle)
{
    return Manager() != nullptr ? WrapperOfInstanceIDIfType(Manager()->GetLinkOwner(uint32_t(handle)), kTypeRecordObject) : nullptr;
}
bool NavMesh_InternalSetLinkOwner(int32_t handle, int32_t owner) { return Manager() != nullptr && Manager()->SetLinkOwner(uint32_t(handle), owner); }
int32_t NavMesh_AddNavMeshDataInternal(MonoObject* data)
{
    // The manager reads the data at once: a missing one is refused here.
    NavMeshData* native = DataOrRaise(data);
    // Without a manager the handle is 0.
    return Manager() != nullptr ? Manager()->AddNavMeshData(native) : 0;
}
int32_t NavMesh_INTERNAL_CALL_AddNavMeshDataTransformedInternal(MonoObject* data, const Vector3f* position, const Quaternionf* rotation)
{
    // Resolved ahead of the manager test, so an empty wrapper raises even when there is no manager
    // to add it to.
    NavMeshData* native = DataOrRaise(data);
    return Manager() != nullptr ? Manager()->AddNavMeshDataTransformed(native, *position, *rotation) : 0;
}
void NavMesh_RemoveNavMeshDataInternal(int32_t handle)
{
    if (Manager() != nullptr)
        Manager()->RemoveNavMeshData(handle);
}
int32_t NavMesh_INTERNAL_CALL_AddLinkInternal(const NavMeshLinkData* link, const Vector3f* position, const Quaternionf* rotation)
{
    // The unsigned handle is returned as signed: 0x80000001 reaches the script as -2147483647, and
    // RemoveLinkInternal casts it back to the same bits.
    return Manager() != nullptr ? int32_t(Manager()->AddLink(*link, *position, *rotation)) : 0;
}
void NavMesh_RemoveLinkInternal(int32_t handle)
{
    if (Manager() != nullptr)
        Manager()->RemoveLink(uint32_t(handle));
}
void NavMesh_INTERNAL_CALL_CreateSettings(NavMeshBuildSettings* out)
{
    NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // The script receives a copy, so editing it does not change the project's entry. When nothing
    // was created it gets default settings, without the -1 marker that the lookups below use.
    const NavMeshBuildSettings* created = project != nullptr ? project->CreateSettings() : nullptr;
    *out = created != nullptr ? *created : NavMeshBuildSettings();
}
void NavMesh_RemoveSettings(int32_t agentTypeID)
{
    if (NavMeshProjectSettings* project = GetNavMeshProjectSettings())
        project->RemoveSettings(agentTypeID);
}
// Shared ending of both settings lookups. The caller's record is always fully written, either with
// a copy of the entry or with marked defaults.
void CopySettingsOrDefault(const NavMeshBuildSettings* found, NavMeshBuildSettings* out)
{
    if (found != nullptr)
        *out = *found;
    else
    {
        *out = NavMeshBuildSettings();
        // Marks the result as not found. It must follow the assignment above, which would
        // overwrite it.
        out->agentTypeID = -1;
    }
}
void NavMesh_INTERNAL_CALL_GetSettingsByID(int32_t agentTypeID, NavMeshBuildSettings* out)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // Absent project settings and an unknown id take the same route, so the script sees an agent
    // type of -1 for both.
    CopySettingsOrDefault(project != nullptr ? project->GetSettingsByID(agentTypeID) : nullptr, out);
}
void NavMesh_INTERNAL_CALL_GetSettingsByIndex(int32_t index, NavMeshBuildSettings* out)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // An index the project does not know gives the marked defaults, not an exception.
    CopySettingsOrDefault(project != nullptr ? project->GetSettingsByIndex(index) : nullptr, out);
}
int32_t NavMesh_GetSettingsCount()
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    return project != nullptr ? project->GetSettingsCount() : 0;
}
ScriptingStringPtr NavMesh_GetSettingsNameFromID(int32_t agentTypeID)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    const EngineString* name = project != nullptr ? project->GetSettingsNameFromID(agentTypeID) : nullptr;
    // The stored length is passed along with the buffer, so the text is not measured again. An
    // unknown agent type gives an empty string in place of null.
    return name != nullptr ? NewManagedStringFromBuffer(name->c_str(), name->size()) : NewManagedString("");
}

#define KAVRI_DATA_CALL(method) KAVRI_AI_CALL(NavMeshData, method, NavMeshData_##method)
#define KAVRI_NAVMESH_CALL(method) KAVRI_AI_CALL(NavMesh, method, NavMesh_##method)
// One table for two managed classes: six NavMeshData calls followed by 39 for NavMesh, registered
// together as one group. The Layer names are second names for the Area functions next to them.
const AIBindingEntry kNavMeshBindings[] = {
    KAVRI_DATA_CALL(Internal_Create),
    KAVRI_DATA_CALL(INTERNAL_get_sourceBounds),
    KAVRI_DATA_CALL(INTERNAL_get_position),
    KAVRI_DATA_CALL(INTERNAL_set_position),
    KAVRI_DATA_CALL(INTERNAL_get_rotation),
    KAVRI_DATA_CALL(INTERNAL_set_rotation),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_Raycast),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_RaycastFilter),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_FindClosestEdge),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_FindClosestEdgeFilter),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_SamplePosition),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_SamplePositionFilter),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_CalculatePathInternal),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_CalculatePathFilterInternal),
    KAVRI_NAVMESH_CALL(SetAreaCost),
    KAVRI_AI_CALL(NavMesh, SetLayerCost, NavMesh_SetAreaCost),
    KAVRI_NAVMESH_CALL(GetAreaCost),
    KAVRI_AI_CALL(NavMesh, GetLayerCost, NavMesh_GetAreaCost),
    KAVRI_NAVMESH_CALL(GetAreaFromName),
    KAVRI_AI_CALL(NavMesh, GetNavMeshLayerFromName, NavMesh_GetAreaFromName),
    KAVRI_NAVMESH_CALL(TriangulateInternal),
    KAVRI_NAVMESH_CALL(Triangulate),
    KAVRI_AI_CALL(NavMesh, AddOffMeshLinks, NavMesh_DoNothing),
    KAVRI_AI_CALL(NavMesh, RestoreNavMesh, NavMesh_DoNothing),
    KAVRI_NAVMESH_CALL(SetAvoidancePredictionTime),
    KAVRI_NAVMESH_CALL(GetAvoidancePredictionTime),
    KAVRI_NAVMESH_CALL(SetPathfindingIterationsPerFrame),
    KAVRI_NAVMESH_CALL(GetPathfindingIterationsPerFrame),
    KAVRI_NAVMESH_CALL(IsValidNavMeshDataHandle),
    KAVRI_NAVMESH_CALL(IsValidLinkHandle),
    KAVRI_NAVMESH_CALL(InternalGetOwner),
    KAVRI_NAVMESH_CALL(InternalSetOwner),
    KAVRI_NAVMESH_CALL(InternalGetLinkOwner),
    KAVRI_NAVMESH_CALL(InternalSetLinkOwner),
    KAVRI_NAVMESH_CALL(AddNavMeshDataInternal),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_AddNavMeshDataTransformedInternal),
    KAVRI_NAVMESH_CALL(RemoveNavMeshDataInternal),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_AddLinkInternal),
    KAVRI_NAVMESH_CALL(RemoveLinkInternal),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_CreateSettings),
    KAVRI_NAVMESH_CALL(RemoveSettings),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_GetSettingsByID),
    KAVRI_NAVMESH_CALL(INTERNAL_CALL_GetSettingsByIndex),
    KAVRI_NAVMESH_CALL(GetSettingsCount),
    KAVRI_NAVMESH_CALL(GetSettingsNameFromID),
};
#undef KAVRI_DATA_CALL
#undef KAVRI_NAVMESH_CALL
// 6 + 39 = 45, aliases and the two calls that do nothing included; adding a call means raising
// this number.
static_assert(sizeof(kNavMeshBindings) / sizeof(kNavMeshBindings[0]) == 45, "the data's and NavMesh's calls");
}

const AIBindingEntry* GetNavMeshPathBindingTable(int& count)
{
    // The tables have internal linkage, so these two getters are the way other files reach them.
    count = int(sizeof(kNavMeshPathBindings) / sizeof(kNavMeshPathBindings[0]));
    return kNavMeshPathBindings;
}

const AIBindingEntry* GetNavMeshBindingTable(int& count)
{
    count = int(sizeof(kNavMeshBindings) / sizeof(kNavMeshBindings[0]));
    return kNavMeshBindings;
}
