// KavriEngine.Physics, RaycastHit and ContactPoint: the manager's settings and the scene queries
// as scripts call them, and the managed records the engine hands to script handlers.
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsScriptingClasses.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Carries script calls on Physics to the physics manager and its query object, and brings the
// results back as managed records. Settings are forwarded directly. Casts first normalise their
// direction, run the native query, then convert each hit, whose last word changes from a native
// collider pointer to a managed reference; that conversion must happen exactly once per record.
// The allocating forms return a new managed array, while the NonAlloc forms fill the caller's
// array and return a count. Raycasts can also run the other way, from native code into a managed
// method.
const char kSimulateWhileAutoMessage[] =
    "Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling this function therefore "
    "the simulation was not run.";
const char kBroadphaseSubdivisionsMessage[] = "Physics.RebuildBroadphaseRegions requires the subdivisions to be greater than zero and less than 17.";

// Asks the manager for its query object on each call, so no pointer is cached that could outlive
// it.
PhysicsQuery& Query()
{
    return GetPhysicsManager().GetPhysicsQuery();
}


// Sets a managed field found by name by copying raw bytes to its offset in the object. T must have
// the size and layout of the managed field, since sizeof(T) bytes are written without a check. It
// is meant for plain values; references go through WriteReferenceField.
template<typename T>
void WriteField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
{
    MonoClassField* field = FindManagedField(klass, name);
    // A field the class does not have is skipped silently, so renaming one in the scripts loses
    // the value without an error.
    if (field != nullptr)
        std::memcpy(reinterpret_cast<uint8_t*>(object) + GetManagedFieldOffset(field), &value, sizeof(T));
}

// Same lookup by name, but the store goes through StoreManagedReference, which a raw byte copy of
// the reference would bypass.
void WriteReferenceField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    MonoClassField* field = FindManagedField(klass, name);
    if (field != nullptr)
        StoreManagedReference(reinterpret_cast<uint8_t*>(object) + GetManagedFieldOffset(field), value);
}

// Returns null when the scripting classes are not available. A count of 0 still yields a real,
// empty array, which the All queries use as the answer to a rejected direction.
MonoArray* NewHitArray(uint32_t count)
{
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->raycastHit == nullptr)
        return nullptr;
    // The native record size serves as the element size, so the managed RaycastHit must have the
    // same layout as the native one. The in-place copies and conversions below depend on it.
    return static_cast<MonoArray*>(NewManagedArray(reinterpret_cast<ScriptingClass*>(classes->raycastHit), int(sizeof(RaycastHit)), count));
}
}

// Runs a raycast by calling the managed method. False can mean no hit or that the method is not
// available, and the caller cannot tell these apart from the result alone.
bool CallManagedRaycast(const Vector3f& origin, const Vector3f& direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
    MonoObject** exception)
{
    // Cleared before any early return, so the caller never reads a stale exception.
    if (exception != nullptr)
        *exception = nullptr;
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->raycast == nullptr)
        return false;
    ManagedCall call = ManagedCall::Prepare(classes->raycast);
    // Arguments are added in the order of the managed method's parameters; a changed signature in
    // the scripts has to be followed here.
    call.AddStructPointer(&origin);
    call.AddStructPointer(&direction);
    call.AddReference(&hit);
    call.AddFloat(maxDistance);
    call.AddInt(layerMask);
    // An exception is logged by the call itself only when the caller gave no place to receive it.
    // Otherwise the caller gets it and has to deal with it.
    call.logException = exception == nullptr;
    return call.InvokeBool(exception);
}

// The array form follows the same exception rules. The ray crosses as one struct rather than as
// separate origin and direction, and null is returned when the managed method is missing.
MonoArray* CallManagedRaycastAll(const Ray& ray, float maxDistance, int32_t layerMask, MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->raycastAll == nullptr)
        return nullptr;
    ManagedCall call = ManagedCall::Prepare(classes->raycastAll);
    call.AddStructPointer(&ray);
    call.AddFloat(maxDistance);
    call.AddInt(layerMask);
    call.logException = exception == nullptr;
    return call.InvokeForObject<MonoArray>(exception);
}

// False for a direction too short to normalise; the ray then queries nothing.
bool UnitDirectionOf(const Vector3f& direction, Vector3f& unit)
{
    // Euclidean length of the direction: (3, 0, 4) gives 5, and the resulting unit vector is (0.6,
    // 0, 0.8).
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that a NaN length fails as well; a plain "length <=
    // limit" test would let NaN through.
    if (!(length > 0.00001f))
        return false;
    // The output is written on success alone, so callers must not use it after a false return.
    unit = direction * (1.0f / length);
    return true;
}

// --- Records handed to scripts ---

void ConvertHitColliderToManaged(RaycastHit& hit)
{
    // The record's last word changes meaning: the native collider becomes its managed object.
    MonoObject* managed = GetOrCreateScriptingWrapper(hit.collider);
    // The wrapper is fetched before this line because the native pointer is its input. Clearing
    // the word means the slot holds null, not a native address, when the managed reference is
    // stored over it. Calling the function twice on one record would treat a managed reference as
    // a Collider pointer.
    hit.collider = nullptr;
    StoreManagedReference(reinterpret_cast<uint8_t*>(&hit.collider), managed);
}

// Copies native hits into a new managed array and converts the copies; the source records keep
// their native pointers. Null means that the array could not be created.
MonoArray* NewManagedHitArray(const RaycastHit* hits, uint32_t count)
{
    MonoArray* array = NewHitArray(count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        RaycastHit* element = static_cast<RaycastHit*>(GetManagedArrayElementAddress(array, i, int(sizeof(RaycastHit))));
        // The copy brings the native collider pointer along, so the conversion has to follow
        // straight away, before anything reads the element as managed data.
        std::memcpy(static_cast<void*>(element), &hits[i], sizeof(RaycastHit));
        ConvertHitColliderToManaged(*element);
    }
    return array;
}

// Builds an array of references, one wrapper per collider, in the order the query returned them. A
// count of 0 gives an empty array, and null means the class or the array was unavailable.
MonoArray* NewManagedColliderArray(Collider* const* colliders, uint32_t count)
{
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->collider == nullptr)
        return nullptr;
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(classes->collider), int(sizeof(void*)), count);
    if (array == nullptr)
        return nullptr;
    // Each element is stored singly through StoreManagedReference. The native list cannot be block
    // copied, because its pointers are not managed references.
    for (uint32_t i = 0; i < count; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, i, int(sizeof(void*)))),
            GetOrCreateScriptingWrapper(colliders[i]));
    return static_cast<MonoArray*>(array);
}

// Builds the collision object passed to script handlers by filling its private fields by name. The
// strings must match the field names in the managed class, as a mismatch is skipped by the write
// helpers.
MonoObject* NewManagedCollision(const ManagedCollisionValues& values)
{
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->collision == nullptr)
        return nullptr;
    MonoClass* klass = classes->collision;
    MonoObject* object = NewManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    WriteField(object, klass, "m_Impulse", values.impulse);
    WriteField(object, klass, "m_RelativeVelocity", values.relativeVelocity);
    WriteReferenceField(object, klass, "m_Rigidbody", GetOrCreateScriptingWrapper(values.rigidbody));
    WriteReferenceField(object, klass, "m_Collider", GetOrCreateScriptingWrapper(values.collider));
    // Without a ContactPoint class the collision is still delivered, just with its contacts field
    // left unwritten.
    if (classes->contactPoint != nullptr)
    {
        const uint32_t count = uint32_t(values.contacts.size());
        void* contacts = NewManagedArray(reinterpret_cast<ScriptingClass*>(classes->contactPoint), int(sizeof(ManagedContactPoint)), count);
        // The count test avoids asking for element 0 of an empty array; the empty array itself is
        // still stored below. The points are copied as one block, so ManagedContactPoint must hold
        // plain values and no managed references.
        if (contacts != nullptr && count != 0)
            std::memcpy(GetManagedArrayElementAddress(contacts, 0, int(sizeof(ManagedContactPoint))), values.contacts.data(),
                size_t(count) * sizeof(ManagedContactPoint));
        WriteReferenceField(object, klass, "m_Contacts", contacts);
    }
    return object;
}

// Same scheme as the collision object: references first, then plain values, matched by field name.
// Null is returned when the class or the object is unavailable.
MonoObject* NewManagedControllerColliderHit(CharacterController& controller, const ControllerHitRecord& record)
{
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    if (classes == nullptr || classes->controllerColliderHit == nullptr)
        return nullptr;
    MonoClass* klass = classes->controllerColliderHit;
    MonoObject* object = NewManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    WriteReferenceField(object, klass, "m_Controller", GetOrCreateScriptingWrapper(&controller));
    WriteReferenceField(object, klass, "m_Collider", GetOrCreateScriptingWrapper(record.collider));
    WriteField(object, klass, "m_Point", record.point);
    WriteField(object, klass, "m_Normal", record.normal);
    WriteField(object, klass, "m_MoveDirection", record.moveDirection);
    WriteField(object, klass, "m_MoveLength", record.moveLength);
    return object;
}

// --- Physics settings ---

void Physics_INTERNAL_get_gravity(Vector3f* value) { *value = GetPhysicsManager().GetGravity(); }
void Physics_INTERNAL_set_gravity(const Vector3f* value) { GetPhysicsManager().SetGravity(*value); }
float Physics_get_defaultContactOffset() { return GetPhysicsManager().GetDefaultContactOffset(); }
void Physics_set_defaultContactOffset(float value) { GetPhysicsManager().SetDefaultContactOffset(value); }
float Physics_get_bounceThreshold() { return GetPhysicsManager().GetBounceThreshold(); }
void Physics_set_bounceThreshold(float value) { GetPhysicsManager().SetBounceThreshold(value); }
int32_t Physics_get_defaultSolverIterations() { return GetPhysicsManager().GetDefaultSolverIterations(); }
void Physics_set_defaultSolverIterations(int32_t value) { GetPhysicsManager().SetDefaultSolverIterations(value); }
int32_t Physics_get_defaultSolverVelocityIterations() { return GetPhysicsManager().GetDefaultSolverVelocityIterations(); }
void Physics_set_defaultSolverVelocityIterations(int32_t value) { GetPhysicsManager().SetDefaultSolverVelocityIterations(value); }
float Physics_get_sleepThreshold() { return GetPhysicsManager().GetSleepThreshold(); }
void Physics_set_sleepThreshold(float value) { GetPhysicsManager().SetSleepThreshold(value); }
bool Physics_get_queriesHitTriggers() { return GetPhysicsManager().GetQueriesHitTriggers(); }
// Script booleans arrive as 32-bit integers, and any non-zero value counts as true.
void Physics_set_queriesHitTriggers(int32_t value) { GetPhysicsManager().SetQueriesHitTriggers(value != 0); }
bool Physics_get_queriesHitBackfaces() { return GetPhysicsManager().GetQueriesHitBackfaces(); }
void Physics_set_queriesHitBackfaces(int32_t value) { GetPhysicsManager().SetQueriesHitBackfaces(value != 0); }
bool Physics_get_autoSimulation() { return GetPhysicsManager().GetAutoSimulation(); }
void Physics_set_autoSimulation(int32_t value) { GetPhysicsManager().SetAutoSimulation(value != 0); }
bool Physics_get_autoSyncTransforms() { return GetPhysicsManager().GetAutoSyncTransforms(); }
void Physics_set_autoSyncTransforms(int32_t value) { GetPhysicsManager().SetAutoSyncTransforms(value != 0); }
// The script-side inter-collision settings are the manager's cloth settings; the shorter names
// drop that word.
float Physics_get_interCollisionDistance() { return GetPhysicsManager().GetClothInterCollisionDistance(); }
void Physics_set_interCollisionDistance(float value) { GetPhysicsManager().SetClothInterCollisionDistance(value); }
float Physics_get_interCollisionStiffness() { return GetPhysicsManager().GetClothInterCollisionStiffness(); }
void Physics_set_interCollisionStiffness(float value) { GetPhysicsManager().SetClothInterCollisionStiffness(value); }
bool Physics_get_interCollisionSettingsToggle() { return GetPhysicsManager().GetClothInterCollisionSettingsToggle(); }
void Physics_set_interCollisionSettingsToggle(int32_t value) { GetPhysicsManager().SetClothInterCollisionSettingsToggle(value != 0); }
// Does not look at any state: the getter returns 0 whatever was passed to the matching setter,
// which ignores its argument.
float Physics_ObsoleteGet() { return 0.0f; }
void Physics_ObsoleteSet(float) {}

void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    // The casts do not check the range: a layer of -1 arrives at the manager as 4294967295.
    GetPhysicsManager().IgnoreLayerCollision(uint32_t(layer1), uint32_t(layer2), ignore != 0);
}

bool Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    return GetPhysicsManager().GetIgnoreLayerCollision(uint32_t(layer1), uint32_t(layer2));
}

void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, int32_t ignore)
{
    // The second collider is checked first.
    Collider& second = *NativeOrRaise<Collider>(collider2);
    // Both colliders are resolved before the manager is called, so a bad argument leaves the
    // ignore state unchanged. When both are bad, the raise is for collider2.
    Collider& first = *NativeOrRaise<Collider>(collider1);
    GetPhysicsManager().IgnoreCollision(first, second, ignore != 0);
}

void Physics_Simulate(float step)
{
    PhysicsManager& manager = GetPhysicsManager();
    // Manual stepping is refused while automatic simulation is on: a warning is logged and the
    // world does not advance. Scripts have to turn autoSimulation off first.
    if (manager.GetAutoSimulation())
    {
        ReportLogEntry(kSimulateWhileAutoMessage, 0, __FILE__, __LINE__, kLogModeWarning);
        return;
    }
    manager.Simulate(step);
}

void Physics_SyncTransforms() { GetPhysicsManager().SyncTransforms(); }

void Physics_INTERNAL_CALL_RebuildBroadphaseRegions(const AABB* bounds, int32_t subdivisions)
{
    // Accepts 1 to 16; 0 and 17 both raise, before bounds is read. The text goes through "%s" so
    // that it is not itself taken as a format string.
    if (subdivisions < 1 || subdivisions > 16)
        RaiseArgumentException("%s", kBroadphaseSubdivisionsMessage);
    GetPhysicsManager().RebuildBroadphaseRegions(*bounds, subdivisions);
}

// --- Queries ---

bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, RaycastHit* hit, float maxDistance, int32_t mask,
    int32_t qti)
{
    // The record is cleared first, so on either false return below caused by a bad direction the
    // script sees zeros rather than leftovers from an earlier call.
    std::memset(static_cast<void*>(hit), 0, sizeof(RaycastHit));
    Vector3f unit;
    if (!UnitDirectionOf(*direction, unit))
        return false;
    // The cast keeps the mask's bits, so a script value of -1 becomes a mask with all 32 bits set.
    if (!Query().Raycast(Ray(*origin, unit), maxDistance, *hit, uint32_t(mask), qti))
        return false;
    // Done after a reported hit only, because that is when the collider word holds something to
    // convert.
    ConvertHitColliderToManaged(*hit);
    return true;
}

bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    // The short circuit matters: unit has no usable value unless UnitDirectionOf returned true. No
    // record is produced, so there is nothing to convert.
    return UnitDirectionOf(*direction, unit) && Query().RaycastTest(Ray(*origin, unit), maxDistance, uint32_t(mask), qti);
}

MonoArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    // A direction that cannot be normalised gives an empty array, so scripts can loop over the
    // result as they would after a miss.
    if (!UnitDirectionOf(*direction, unit))
        return NewHitArray(0);
    const dynamic_array<RaycastHit>& hits = Query().RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(mask), qti);
    return NewManagedHitArray(hits.data(), uint32_t(hits.size()));
}

int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results, float maxDistance, int32_t mask,
    int32_t qti)
{
    Vector3f unit;
    const uint32_t capacity = GetManagedArrayLength(results);
    // The zero capacity test also protects the request for element 0 below.
    if (!UnitDirectionOf(*direction, unit) || capacity == 0)
        return 0;
    // The query writes its native records directly into the managed array, which works because
    // both layouts match and the elements are contiguous.
    RaycastHit* storage = static_cast<RaycastHit*>(GetManagedArrayElementAddress(results, 0, int(sizeof(RaycastHit))));
    const int count = Query().RaycastNonAlloc(Ray(*origin, unit), storage, int(capacity), maxDistance, uint32_t(mask), qti);
    // Converts just the records reported by the query. Elements from count onward are not
    // converted, so scripts must go by the returned count and not by the array length.
    for (int i = 0; i < count; ++i)
        ConvertHitColliderToManaged(storage[i]);
    return count;
}

MonoArray* Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* center, float radius, int32_t mask, int32_t qti)
{
    const dynamic_array<Collider*>& found = Query().OverlapSphere(*center, radius, uint32_t(mask), qti);
    return NewManagedColliderArray(found.data(), uint32_t(found.size()));
}

int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* center, float radius, MonoArray* results, int32_t mask, int32_t qti)
{
    const uint32_t capacity = GetManagedArrayLength(results);
    if (capacity == 0)
        return 0;
    // The query produces native pointers, which must not be put in an array of managed references,
    // so they are collected in a temporary array first.
    dynamic_array<Collider*> found(kMemTempAlloc);
    // Left uninitialised because just the first count entries, those the query filled, are read
    // afterwards.
    found.resize_uninitialized(capacity);
    const int count = Query().OverlapSphereNonAlloc(*center, radius, found.data(), int(capacity), uint32_t(mask), qti);
    for (int i = 0; i < count; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(results, uint32_t(i), int(sizeof(void*)))),
            GetOrCreateScriptingWrapper(found[size_t(i)]));
    return count;
}

namespace
{
// Fills a NonAlloc array's first count elements from a temporary native array as long as it.
template<class Query>
int32_t FillColliderArray(MonoArray* results, Query query)
{
    const uint32_t capacity = GetManagedArrayLength(results);
    if (capacity == 0)
        return 0;
    dynamic_array<Collider*> found(kMemTempAlloc);
    found.resize_uninitialized(capacity);
    // The callback must return no more than the capacity it was given; the loop below trusts that
    // count for both arrays.
    const int count = query(found.data(), int(capacity));
    for (int i = 0; i < count; ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(results, uint32_t(i), int(sizeof(void*)))),
            GetOrCreateScriptingWrapper(found[size_t(i)]));
    return count;
}

// Hit counterpart of FillColliderArray. It needs no temporary array, since a RaycastHit can be
// converted in place. Inside the template the name Query means the callback's type and hides the
// function above; the lambdas are written in the callers, where Query() still reaches the physics
// query.
template<class Query>
int32_t FillHitArray(MonoArray* results, Query query)
{
    const uint32_t capacity = GetManagedArrayLength(results);
    if (capacity == 0)
        return 0;
    RaycastHit* storage = static_cast<RaycastHit*>(GetManagedArrayElementAddress(results, 0, int(sizeof(RaycastHit))));
    const int count = query(storage, int(capacity));
    for (int i = 0; i < count; ++i)
        ConvertHitColliderToManaged(storage[i]);
    return count;
}
}

bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
    RaycastHit* hit, float maxDistance, int32_t mask, int32_t qti)
{
    std::memset(static_cast<void*>(hit), 0, sizeof(RaycastHit));
    Vector3f unit;
    // The query is skipped when the direction is rejected, and both failures share one exit. The
    // two points and the radius are passed on unchecked.
    if (!UnitDirectionOf(*direction, unit) || !Query().CapsuleCast(*point0, *point1, radius, unit, maxDistance, *hit, uint32_t(mask), qti))
        return false;
    ConvertHitColliderToManaged(*hit);
    return true;
}

MonoArray* Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
    float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    if (!UnitDirectionOf(*direction, unit))
        return NewHitArray(0);
    const dynamic_array<RaycastHit>& hits = Query().CapsuleCastAll(*point0, *point1, radius, unit, maxDistance, uint32_t(mask), qti);
    return NewManagedHitArray(hits.data(), uint32_t(hits.size()));
}

int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
    MonoArray* results, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    // Tested before the results array is touched, so a bad direction returns 0 and leaves the
    // array as it was.
    if (!UnitDirectionOf(*direction, unit))
        return 0;
    // Capturing by reference is fine here, because FillHitArray runs the callback before it
    // returns and does not keep it.
    return FillHitArray(results, [&](RaycastHit* hits, int capacity) {
        return Query().CapsuleCastNonAlloc(*point0, *point1, radius, unit, hits, capacity, maxDistance, uint32_t(mask), qti);
    });
}

bool Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
    const Vector3f* direction, RaycastHit* hit, float maxDistance, int32_t mask, int32_t qti)
{
    std::memset(static_cast<void*>(hit), 0, sizeof(RaycastHit));
    Vector3f unit;
    // The native call wants the direction before the orientation, the reverse of this binding's
    // parameters.
    if (!UnitDirectionOf(*direction, unit) || !Query().BoxCast(*center, *halfExtents, unit, *orientation, maxDistance, *hit, uint32_t(mask), qti))
        return false;
    ConvertHitColliderToManaged(*hit);
    return true;
}

// Here the direction comes before the orientation, unlike in the single box cast above. The
// managed declarations must follow each signature separately.
MonoArray* Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
    const Quaternionf* orientation, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    if (!UnitDirectionOf(*direction, unit))
        return NewHitArray(0);
    const dynamic_array<RaycastHit>& hits = Query().BoxCastAll(*center, *halfExtents, unit, *orientation, maxDistance, uint32_t(mask), qti);
    return NewManagedHitArray(hits.data(), uint32_t(hits.size()));
}

int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction, MonoArray* results,
    const Quaternionf* orientation, float maxDistance, int32_t mask, int32_t qti)
{
    Vector3f unit;
    if (!UnitDirectionOf(*direction, unit))
        return 0;
    return FillHitArray(results, [&](RaycastHit* hits, int capacity) {
        // The native NonAlloc form places the output buffer and its capacity between direction and
        // orientation.
        return Query().BoxCastNonAlloc(*center, *halfExtents, unit, hits, capacity, *orientation, maxDistance, uint32_t(mask), qti);
    });
}

MonoArray* Physics_INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t mask, int32_t qti)
{
    const dynamic_array<Collider*>& found = Query().OverlapCapsule(*point0, *point1, radius, uint32_t(mask), qti);
    return NewManagedColliderArray(found.data(), uint32_t(found.size()));
}

int32_t Physics_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results, int32_t mask,
    int32_t qti)
{
    // An overlap has no direction to normalise, so the query runs whenever the results array has
    // room for at least one collider.
    return FillColliderArray(results, [&](Collider** found, int capacity) {
        return Query().OverlapCapsuleNonAlloc(*point0, *point1, radius, found, capacity, uint32_t(mask), qti);
    });
}

MonoArray* Physics_INTERNAL_CALL_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t mask,
    int32_t qti)
{
    const dynamic_array<Collider*>& found = Query().OverlapBox(*center, *halfExtents, *orientation, uint32_t(mask), qti);
    return NewManagedColliderArray(found.data(), uint32_t(found.size()));
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
    const Quaternionf* orientation, int32_t mask, int32_t qti)
{
    return FillColliderArray(results, [&](Collider** found, int capacity) {
        // Orientation comes before the output buffer in this native call, while the binding
        // receives the results array first.
        return Query().OverlapBoxNonAlloc(*center, *halfExtents, *orientation, found, capacity, uint32_t(mask), qti);
    });
}

bool Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t mask, int32_t qti)
{
    return Query().CheckCapsule(*point0, *point1, radius, uint32_t(mask), qti);
}

bool Physics_INTERNAL_CALL_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t mask, int32_t qti)
{
    return Query().CheckBox(*center, *halfExtents, *orientation, uint32_t(mask), qti);
}

// Tests two colliders at poses given by the caller rather than taken from their transforms.
// Direction and distance are outputs filled by the query.
bool Physics_INTERNAL_CALL_ComputePenetration(MonoObject* colliderA, const Vector3f* positionA, const Quaternionf* rotationA, MonoObject* colliderB,
    const Vector3f* positionB, const Quaternionf* rotationB, Vector3f* direction, float* distance)
{
    // NativeOrNull is used instead of NativeOrRaise so that the exception can name the argument at
    // fault. The first collider is checked first, so it is the one reported when both are missing.
    Collider* a = NativeOrNull<Collider>(colliderA);
    if (a == nullptr)
        RaiseArgumentNullException("colliderA");
    Collider* b = NativeOrNull<Collider>(colliderB);
    if (b == nullptr)
        RaiseArgumentNullException("colliderB");
    // Both pointers are dereferenced here, which relies on the raises above not returning.
    return Query().ComputePenetration(*a, *positionA, *rotationA, *b, *positionB, *rotationB, *direction, *distance);
}

void Physics_INTERNAL_CALL_ClosestPoint(const Vector3f* point, MonoObject* collider, const Vector3f* position, const Quaternionf* rotation,
    Vector3f* result)
{
    // As in ComputePenetration, the missing argument is reported by name, and the pose comes from
    // the caller.
    Collider* native = NativeOrNull<Collider>(collider);
    if (native == nullptr)
        RaiseArgumentNullException("collider");
    *result = Query().ClosestPoint(*point, *native, *position, *rotation);
}

bool Physics_INTERNAL_CALL_CheckSphere(const Vector3f* center, float radius, int32_t mask, int32_t qti)
{
    return Query().CheckSphere(*center, radius, uint32_t(mask), qti);
}

// --- RaycastHit and ContactPoint ---

namespace
{
// Interpolates a texture coordinate inside one mesh triangle. Channel 1 selects the second
// coordinate set; any other number, 2 included, selects the first.
Vector2f TexCoordOf(const Mesh& mesh, int32_t triangle, int32_t channel, float u, float v)
{
    // Scripts pass any index: one outside the triangles, a vertex index outside the vertices or a
    // missing channel gives (0, 0) rather than a read past the data.
    const Mesh::StridedChannel view = mesh.GetChannelView(channel == 1 ? kShaderChannelTexCoord1 : kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    uint32_t corners[3];
    // The sign is tested before the cast, since -1 would otherwise become the index 4294967295.
    if (view.data == nullptr || triangle < 0 || !mesh.GetTriangle(uint32_t(triangle), corners))
        return Vector2f(0.0f, 0.0f);
    Vector2f t[3];
    for (int corner = 0; corner < 3; ++corner)
    {
        if (corners[corner] >= mesh.GetVertexCount())
            return Vector2f(0.0f, 0.0f);
        // Vertices lie stride bytes apart, so with a stride of 32 the data of vertex 3 starts at
        // byte 96. Copying the bytes avoids assuming any alignment for them.
        std::memcpy(&t[corner], view.data + size_t(corners[corner]) * view.stride, sizeof(Vector2f));
    }
    // The three weights add up to 1: u belongs to corner 1, v to corner 2 and the remainder to
    // corner 0. With u 0.25 and v 0.5, w is 0.25, and corners (0, 0), (1, 0) and (0, 1) give
    // (0.25, 0.5).
    const float w = 1.0f - u - v;
    return Vector2f(t[0].x * w + t[1].x * u + t[2].x * v, t[0].y * w + t[1].y * u + t[2].y * v);
}
}

Vector2f RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* uv, const Vector3f* point, int32_t triangle,
    int32_t channel)
{
    // A null wrapper is not unwrapped; it is passed on as a null object, for which the function
    // below returns (0, 0).
    return CalculateRaycastTexCoord(collider != nullptr ? GetNativeObjectOfWrapper(collider) : nullptr, *uv, *point, triangle, channel);
}

Vector2f CalculateRaycastTexCoord(Object* object, const Vector2f& barycentric, const Vector3f& hitPoint, int32_t triangle, int32_t channel)
{
    const Vector2f* uv = &barycentric;
    const Vector3f* point = &hitPoint;
    if (object == nullptr)
        return Vector2f(0.0f, 0.0f);
    // Mesh colliders are handled before the general collider case and use the triangle, channel
    // and barycentric values. The terrain path below ignores those three and works from the hit
    // point.
    if (object->Is<MeshCollider>())
    {
        // The shared mesh is held as an id, so this may load it. An unset or unresolvable mesh, or
        // an object of another type, ends in (0, 0).
        Object* meshObject = ResolveInstanceIDForScripts(static_cast<MeshCollider*>(object)->GetSharedMesh());
        if (meshObject == nullptr || !meshObject->Is<Mesh>())
            return Vector2f(0.0f, 0.0f);
        return TexCoordOf(*static_cast<Mesh*>(meshObject), triangle, channel, uv->x, uv->y);
    }
    // Only a collider on a game object can be a terrain's: anything else gives (0, 0).
    Component* collider = object->Is<Collider>() ? static_cast<Component*>(object) : nullptr;
    // The terrain module may be absent, in which case this is null and the lookup gives (0, 0).
    TerrainPhysicsModuleInterface* terrain = GetTerrainPhysicsModule();
    Vector2f factors;
    // The order of the tests matters: the collider and the module are known to be non-null before
    // the module is called. That call fills factors, which are used below only when it returned
    // true.
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr || terrain == nullptr || !terrain->GetTerrainColliderTexCoordFactors(collider, factors))
        return Vector2f(0.0f, 0.0f);
    const Vector3f position = collider->GetGameObjectPtr()->GetTransform()->GetPosition();
    // Scales the offset from the object's position, taking x for the first coordinate and z for
    // the second; height plays no part. With the object at x 100, a hit at x 150 and a factor of
    // 0.01, the first coordinate is 0.5.
    return Vector2f((point->x - position.x) * factors.x, (point->z - position.z) * factors.y);
}

MonoObject* ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    Object* object = ResolveInstanceIDForScripts(instanceID);
    // An id may resolve to any kind of object, so anything that is not a Collider is reported to
    // the script as null.
    return object != nullptr && object->Is<Collider>() ? GetOrCreateScriptingWrapper(object) : nullptr;
}

// Shared by the joint bindings, the mesh lookup and the contact points to turn a stored id into an
// object.
Object* ResolveInstanceIDForScripts(int32_t instanceID)
{
    // Zero stands for no object and returns before any lookup or load is tried.
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    // An object already in memory is preferred, and loading is the fallback, so a call can cost a
    // load. The result is null when both fail, and callers have to check for that as well as for
    // the type.
    return object != nullptr ? object : LoadObjectByInstanceID(instanceID);
}
