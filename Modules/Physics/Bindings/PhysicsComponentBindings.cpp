// KavriEngine.Rigidbody, the colliders and CharacterController: every call checks the managed
// object first (a destroyed component raises the null-object exception and does nothing else),
// then calls the component's own getter or setter, whose checks and messages are its own.
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"

#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/CapsuleCollider.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/ConstantForce.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SphereCollider.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Dereferenced without a null test: the callers rely on NativeOrRaise not coming back when the
// managed object has no native body.
Rigidbody& Body(MonoObject* self) { return *NativeOrRaise<Rigidbody>(self); }
// Asks for the base type, so the functions built on it serve the different collider shapes alike.
// Shape-specific members ask for their concrete type instead.
Collider& AnyCollider(MonoObject* self) { return *NativeOrRaise<Collider>(self); }
CharacterController& Controller(MonoObject* self) { return *NativeOrRaise<CharacterController>(self); }
}

// --- Rigidbody ---

void Rigidbody_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = Body(self).GetVelocity(); }
// Vectors and quaternions cross the managed boundary by pointer, while scalars go by value. The
// binding table stores these functions as untyped pointers, so the compiler does not notice a
// changed parameter list; it has to be changed together with the managed declaration.
void Rigidbody_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { Body(self).SetVelocity(*value); }
// The getter's result is written to the caller's storage after the self check and the read are
// done, so a call that raises leaves that storage as it was.
void Rigidbody_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value) { *value = Body(self).GetAngularVelocity(); }
void Rigidbody_INTERNAL_set_angularVelocity(MonoObject* self, const Vector3f* value) { Body(self).SetAngularVelocity(*value); }
void Rigidbody_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = Body(self).GetPosition(); }
void Rigidbody_INTERNAL_set_position(MonoObject* self, const Vector3f* value) { Body(self).SetPosition(*value); }
void Rigidbody_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = Body(self).GetRotation(); }
void Rigidbody_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value) { Body(self).SetRotation(*value); }
void Rigidbody_INTERNAL_get_centerOfMass(MonoObject* self, Vector3f* value) { *value = Body(self).GetCenterOfMass(); }
void Rigidbody_INTERNAL_set_centerOfMass(MonoObject* self, const Vector3f* value) { Body(self).SetCenterOfMass(*value); }
void Rigidbody_INTERNAL_get_worldCenterOfMass(MonoObject* self, Vector3f* value) { *value = Body(self).GetWorldCenterOfMass(); }
void Rigidbody_INTERNAL_get_inertiaTensorRotation(MonoObject* self, Quaternionf* value) { *value = Body(self).GetInertiaTensorRotation(); }
void Rigidbody_INTERNAL_set_inertiaTensorRotation(MonoObject* self, const Quaternionf* value) { Body(self).SetInertiaTensorRotation(*value); }
void Rigidbody_INTERNAL_get_inertiaTensor(MonoObject* self, Vector3f* value) { *value = Body(self).GetInertiaTensor(); }
void Rigidbody_INTERNAL_set_inertiaTensor(MonoObject* self, const Vector3f* value) { Body(self).SetInertiaTensor(*value); }
bool Rigidbody_get_detectCollisions(MonoObject* self) { return Body(self).GetDetectCollisions(); }
// Managed booleans arrive as a 32-bit integer. Comparing with zero makes each nonzero value true,
// so 1 and 2 mean the same, and the component receives a real bool. The other boolean setters here
// follow the same pattern.
void Rigidbody_set_detectCollisions(MonoObject* self, int32_t value) { Body(self).SetDetectCollisions(value != 0); }
void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(MonoObject* self) { Body(self).ResetInertiaTensor(); }
float Rigidbody_get_mass(MonoObject* self) { return Body(self).GetMass(); }
void Rigidbody_set_mass(MonoObject* self, float value) { Body(self).SetMass(value); }
float Rigidbody_get_drag(MonoObject* self) { return Body(self).GetDrag(); }
void Rigidbody_set_drag(MonoObject* self, float value) { Body(self).SetDrag(value); }
float Rigidbody_get_angularDrag(MonoObject* self) { return Body(self).GetAngularDrag(); }
void Rigidbody_set_angularDrag(MonoObject* self, float value) { Body(self).SetAngularDrag(value); }
bool Rigidbody_get_useGravity(MonoObject* self) { return Body(self).GetUseGravity(); }
void Rigidbody_set_useGravity(MonoObject* self, int32_t value) { Body(self).SetUseGravity(value != 0); }
bool Rigidbody_get_isKinematic(MonoObject* self) { return Body(self).GetIsKinematic(); }
void Rigidbody_set_isKinematic(MonoObject* self, int32_t value) { Body(self).SetIsKinematic(value != 0); }
bool Rigidbody_get_freezeRotation(MonoObject* self) { return Body(self).GetFreezeRotation(); }
void Rigidbody_set_freezeRotation(MonoObject* self, int32_t value) { Body(self).SetFreezeRotation(value != 0); }
int32_t Rigidbody_get_constraints(MonoObject* self) { return Body(self).GetConstraints(); }
// The managed enum value is handed over as a plain integer without a range test here, so the
// component must cope with combinations and values it does not know.
void Rigidbody_set_constraints(MonoObject* self, int32_t value) { Body(self).SetConstraints(value); }
int32_t Rigidbody_get_collisionDetectionMode(MonoObject* self) { return Body(self).GetCollisionDetectionMode(); }
void Rigidbody_set_collisionDetectionMode(MonoObject* self, int32_t value) { Body(self).SetCollisionDetectionMode(value); }
int32_t Rigidbody_get_interpolation(MonoObject* self) { return Body(self).GetInterpolation(); }
// Unlike the neighbouring enum setters this one narrows to the component's 8-bit type: values 0 to
// 255 pass unchanged, and larger ones keep their low 8 bits, so 257 arrives as 1.
void Rigidbody_set_interpolation(MonoObject* self, int32_t value) { Body(self).SetInterpolation(uint8_t(value)); }
float Rigidbody_get_maxAngularVelocity(MonoObject* self) { return Body(self).GetMaxAngularVelocity(); }
void Rigidbody_set_maxAngularVelocity(MonoObject* self, float value) { Body(self).SetMaxAngularVelocity(value); }
float Rigidbody_get_maxDepenetrationVelocity(MonoObject* self) { return Body(self).GetMaxDepenetrationVelocity(); }
void Rigidbody_set_maxDepenetrationVelocity(MonoObject* self, float value) { Body(self).SetMaxDepenetrationVelocity(value); }
float Rigidbody_get_sleepThreshold(MonoObject* self) { return Body(self).GetSleepThreshold(); }
void Rigidbody_set_sleepThreshold(MonoObject* self, float value) { Body(self).SetSleepThreshold(value); }
int32_t Rigidbody_get_solverIterations(MonoObject* self) { return Body(self).GetSolverIterations(); }
void Rigidbody_set_solverIterations(MonoObject* self, int32_t value) { Body(self).SetSolverIterations(value); }
int32_t Rigidbody_get_solverVelocityIterations(MonoObject* self) { return Body(self).GetSolverVelocityIterations(); }
void Rigidbody_set_solverVelocityIterations(MonoObject* self, int32_t value) { Body(self).SetSolverVelocityIterations(value); }
// Obsolete members still check self.
float Rigidbody_ObsoleteGetFloat(MonoObject* self) { Body(self); return 0.0f; }
// The value is dropped, but the parameter stays in the signature because the managed caller still
// passes it. Calling Body for its check alone keeps the null-object exception for a destroyed
// component.
void Rigidbody_ObsoleteSetFloat(MonoObject* self, float) { Body(self); }
bool Rigidbody_ObsoleteGetBool(MonoObject* self) { Body(self); return false; }
void Rigidbody_ObsoleteSetBool(MonoObject* self, int32_t) { Body(self); }

// The mode travels as the raw managed integer through this whole family of calls, and its meaning
// is left to the component.
void Rigidbody_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, int32_t mode) { Body(self).AddForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddRelativeForce(MonoObject* self, const Vector3f* force, int32_t mode) { Body(self).AddRelativeForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddTorque(MonoObject* self, const Vector3f* torque, int32_t mode) { Body(self).AddTorque(*torque, mode); }
void Rigidbody_INTERNAL_CALL_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int32_t mode) { Body(self).AddRelativeTorque(*torque, mode); }
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    Body(self).AddForceAtPosition(*force, *position, mode);
}
// The parameters keep the managed order, with the radius and the upwards value after the position.
// Both are floats, so swapping them would compile without a warning.
void Rigidbody_INTERNAL_CALL_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius, float upwards, int32_t mode)
{
    Body(self).AddExplosionForce(force, *position, radius, upwards, mode);
}
void Rigidbody_INTERNAL_CALL_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value) { *value = Body(self).GetPointVelocity(*point); }
void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Body(self).GetRelativePointVelocity(*point);
}
void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    // The component reports the squared distance along with the point, and its signature requires
    // a place for it. The managed call returns the point alone, so the number is discarded.
    float squaredDistance = 0.0f;
    Body(self).ClosestPointOnBounds(*position, *value, squaredDistance);
}
void Rigidbody_INTERNAL_CALL_MovePosition(MonoObject* self, const Vector3f* position) { Body(self).MovePosition(*position); }
void Rigidbody_INTERNAL_CALL_MoveRotation(MonoObject* self, const Quaternionf* rotation) { Body(self).MoveRotation(*rotation); }
void Rigidbody_INTERNAL_CALL_Sleep(MonoObject* self) { Body(self).Sleep(); }
bool Rigidbody_INTERNAL_CALL_IsSleeping(MonoObject* self) { return Body(self).IsSleeping(); }
void Rigidbody_INTERNAL_CALL_WakeUp(MonoObject* self) { Body(self).WakeUp(); }
void Rigidbody_INTERNAL_CALL_SetDensity(MonoObject* self, float density) { Body(self).SetDensity(density); }
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(MonoObject* self) { Body(self).ResetCenterOfMass(); }

bool Rigidbody_INTERNAL_CALL_SweepTest(MonoObject* self, const Vector3f* direction, RaycastHit* hit, float maxDistance, int32_t qti)
{
    // The object first: a destroyed body raises before the hit or the direction is touched.
    Rigidbody& body = Body(self);
    // Clears the whole record before any early return, so a miss leaves zeros in the caller's hit
    // instead of values from an earlier query. The cast to void pointer states that clearing a
    // class type byte by byte is intended.
    std::memset(static_cast<void*>(hit), 0, sizeof(RaycastHit));
    Vector3f unit;
    // A direction for which no unit vector can be made counts as a miss and is not reported as an
    // error. The sweep gets the unit vector, so the length of the script's direction does not
    // scale maxDistance.
    if (!UnitDirectionOf(*direction, unit))
        return false;
    if (!body.SweepTest(unit, *hit, maxDistance, qti))
        return false;
    // The sweep fills the collider slot in its native form, while managed code reads that slot as
    // a managed reference. The conversion therefore has to be the last step before a hit is
    // returned; on a miss the slot is still zero and needs none.
    ConvertHitColliderToManaged(*hit);
    return true;
}

MonoArray* Rigidbody_INTERNAL_CALL_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int32_t qti)
{
    // Fetched before the direction is examined, although a bad direction never uses it: a
    // destroyed body must raise even then, and not quietly give an empty array.
    Rigidbody& body = Body(self);
    Vector3f unit;
    // Null stands for two cases here, an unusable direction and a sweep that returned no list. The
    // list is borrowed: it is copied into the managed array at once and not freed here.
    const dynamic_array<RaycastHit, 0>* hits = UnitDirectionOf(*direction, unit) ? body.SweepTestAll(unit, maxDistance, qti) : nullptr;
    // Both null cases become an array of length zero, so a script can loop over the result without
    // testing it for null.
    return hits != nullptr ? NewManagedHitArray(hits->data(), uint32_t(hits->size())) : NewManagedHitArray(nullptr, 0);
}

// --- ConstantForce ---

void ConstantForce_INTERNAL_get_force(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<ConstantForce>(self)->m_Force; }
// These accessors read and write the component's public fields directly. No setter stands between,
// so nothing is validated or announced at this point, and a new value counts from the next time
// the component reads the field.
void ConstantForce_INTERNAL_set_force(MonoObject* self, const Vector3f* value) { NativeOrRaise<ConstantForce>(self)->m_Force = *value; }
void ConstantForce_INTERNAL_get_relativeForce(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<ConstantForce>(self)->m_RelativeForce; }
void ConstantForce_INTERNAL_set_relativeForce(MonoObject* self, const Vector3f* value) { NativeOrRaise<ConstantForce>(self)->m_RelativeForce = *value; }
void ConstantForce_INTERNAL_get_torque(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<ConstantForce>(self)->m_Torque; }
void ConstantForce_INTERNAL_set_torque(MonoObject* self, const Vector3f* value) { NativeOrRaise<ConstantForce>(self)->m_Torque = *value; }
void ConstantForce_INTERNAL_get_relativeTorque(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<ConstantForce>(self)->m_RelativeTorque; }
void ConstantForce_INTERNAL_set_relativeTorque(MonoObject* self, const Vector3f* value) { NativeOrRaise<ConstantForce>(self)->m_RelativeTorque = *value; }

// --- Collider ---

bool Collider_get_enabled(MonoObject* self) { return AnyCollider(self).GetEnabled(); }
void Collider_set_enabled(MonoObject* self, int32_t value) { AnyCollider(self).SetEnabled(value != 0); }
bool Collider_get_isTrigger(MonoObject* self) { return AnyCollider(self).GetIsTrigger(); }
void Collider_set_isTrigger(MonoObject* self, int32_t value) { AnyCollider(self).SetIsTrigger(value != 0); }
float Collider_get_contactOffset(MonoObject* self) { return AnyCollider(self).GetContactOffset(); }
void Collider_set_contactOffset(MonoObject* self, float value) { AnyCollider(self).SetContactOffset(value); }
// The native side hands out a Rigidbody pointer, which a script cannot hold. The wrapper is looked
// up or made on demand, so the body need not have been touched by a script before.
MonoObject* Collider_get_attachedRigidbody(MonoObject* self) { return GetOrCreateScriptingWrapper(AnyCollider(self).GetRigidbody()); }
// The box is copied as a block into the caller's struct, so the managed type has to keep the same
// field order and size as AABB.
void Collider_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = AnyCollider(self).GetBounds(); }
void Collider_INTERNAL_CALL_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    // Needed by the component's signature and then dropped, as in the Rigidbody version above.
    float squaredDistance = 0.0f;
    AnyCollider(self).ClosestPointOnBounds(*position, *value, squaredDistance);
}
void Collider_INTERNAL_CALL_ClosestPoint(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    Collider& collider = AnyCollider(self);
    // The query takes the pose separately from the collider, so the current position and rotation
    // of the collider's own transform are passed. Another pose would answer for a collider
    // standing somewhere else.
    const Transform* transform = collider.GetGameObjectPtr()->GetTransform();
    *value = GetPhysicsManager().GetPhysicsQuery().ClosestPoint(*position, collider, transform->GetPosition(), transform->GetRotation());
}
bool Collider_INTERNAL_CALL_Internal_Raycast(MonoObject* self, const Ray* ray, RaycastHit* hit, float maxDistance)
{
    Collider& collider = AnyCollider(self);
    // Just the collider slot is cleared, unlike SweepTest, which zeroes the record. On a miss the
    // remaining fields may keep what the caller had in them, so the return value has to be tested
    // before they are read.
    hit->collider = nullptr;
    // Tests this one collider and not the scene, so no layer mask or trigger setting is involved.
    // The ray is passed on as given, without the unit-vector step of the sweeps.
    if (!collider.Raycast(*ray, maxDistance, *hit))
        return false;
    // Turns the native collider in the slot into the managed reference that the script expects,
    // and so runs on a hit alone.
    ConvertHitColliderToManaged(*hit);
    return true;
}
MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    // The collider stores an instance ID, which is resolved on each read. The script gets the
    // stored material itself, so a change made through it reaches the other users of that
    // material; Collider_get_material is the read that makes a private copy.
    return GetOrCreateScriptingWrapper(ResolveInstanceIDForScripts(AnyCollider(self).GetMaterial()));
}
void Collider_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    // Taken into a local first, so that a destroyed collider raises before the material argument
    // is looked at.
    Collider& collider = AnyCollider(self);
    // Stores the ID and not a pointer. No copy is made, so several colliders given the same
    // material go on sharing it.
    collider.SetMaterial(InstanceIDOfManaged(material));
}

// The collider's own material: a shared one is replaced by a private copy on the first read,
// which later reads return.
MonoObject* Collider_get_material(MonoObject* self)
{
    Object* stored = ResolveInstanceIDForScripts(AnyCollider(self).GetMaterial());
    // An ID that resolves to nothing, or to an object of another type, is treated as no material.
    // The type test has to come before the static_cast, which checks nothing itself.
    PhysicMaterial* shared = stored != nullptr && stored->Is<PhysicMaterial>() ? static_cast<PhysicMaterial*>(stored) : nullptr;
    // The collider is passed as the owner, which lets CreateInstance tell a copy already made for
    // this collider from a material shared with others. In the first case it gives back the same
    // pointer.
    PhysicMaterial* instance = PhysicMaterial::CreateInstance(shared, &AnyCollider(self));
    // Without an instance the script gets null and the collider keeps the material ID it had.
    if (instance == nullptr)
        return nullptr;
    // Stores the new copy's ID so that the next read finds it. Example: the first read resolves
    // shared material A, gets copy B and stores B; the second resolves B, gets B back and skips
    // this call, so the setter does not run on plain reads.
    if (instance != shared)
        AnyCollider(self).SetMaterial(instance->GetInstanceID());
    return GetOrCreateScriptingWrapper(instance);
}

// --- PhysicMaterial ---

namespace
{
// The counterpart of Body for materials, with the same reliance on NativeOrRaise not returning for
// a destroyed object.
PhysicMaterial& Material(MonoObject* self) { return *NativeOrRaise<PhysicMaterial>(self); }
}

float PhysicMaterial_get_dynamicFriction(MonoObject* self) { return Material(self).GetDynamicFriction(); }
void PhysicMaterial_set_dynamicFriction(MonoObject* self, float value) { Material(self).SetDynamicFriction(value); }
float PhysicMaterial_get_staticFriction(MonoObject* self) { return Material(self).GetStaticFriction(); }
void PhysicMaterial_set_staticFriction(MonoObject* self, float value) { Material(self).SetStaticFriction(value); }
float PhysicMaterial_get_bounciness(MonoObject* self) { return Material(self).GetBounciness(); }
void PhysicMaterial_set_bounciness(MonoObject* self, float value) { Material(self).SetBounciness(value); }
int32_t PhysicMaterial_get_frictionCombine(MonoObject* self) { return Material(self).GetFrictionCombine(); }
// Combine modes are passed as plain integers in both directions, and any check on the range is
// left to the material.
void PhysicMaterial_set_frictionCombine(MonoObject* self, int32_t value) { Material(self).SetFrictionCombine(value); }
int32_t PhysicMaterial_get_bounceCombine(MonoObject* self) { return Material(self).GetBounceCombine(); }
void PhysicMaterial_set_bounceCombine(MonoObject* self, int32_t value) { Material(self).SetBounceCombine(value); }
// Obsolete and static: self is not examined.
float PhysicMaterial_ObsoleteGet() { return 0.0f; }
// There is no self parameter, in contrast to the obsolete Rigidbody members, so calling this on a
// destroyed material raises nothing. The value is ignored.
void PhysicMaterial_ObsoleteSet(float) {}

void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* managed, ScriptingStringPtr name)
{
    // Allocates raw memory for placement new, with 16-byte alignment requested explicitly. The
    // same memory label is given to the constructor below, and the two should stay equal.
    void* memory = KAVRI_MALLOC_ALIGNED(kMemBaseObject, sizeof(PhysicMaterial), 16);
    // If the allocation fails the managed object is left without a native partner, and no
    // exception is raised here.
    if (memory == nullptr)
        return;
    PhysicMaterial* material = new (memory) PhysicMaterial(kMemBaseObject);
    // The setup order matters: the material gets its instance ID first, then Reset fills in the
    // default values, and OnLoaded runs on an object that already has both.
    Object::AssignInstanceID(material);
    material->Reset();
    material->OnLoaded();
    // A null managed name becomes an empty one. The converted string is a temporary that lives to
    // the end of this statement, so the pointer from c_str is valid during SetName but must not be
    // kept in a local beyond it.
    material->SetName(name != nullptr ? ManagedStringToString(name).c_str() : "");
    // Bound last, so the managed object is tied to a material that is already numbered,
    // initialized and named.
    BindScriptingWrapper(managed, material);
}

void BoxCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<BoxCollider>(self)->GetCenter(); }
// The shape accessors ask for the concrete collider type, since center, size, radius and the like
// belong to the individual shapes and not to the base type behind AnyCollider.
void BoxCollider_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { NativeOrRaise<BoxCollider>(self)->SetCenter(*value); }
void BoxCollider_INTERNAL_get_size(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<BoxCollider>(self)->GetSize(); }
void BoxCollider_INTERNAL_set_size(MonoObject* self, const Vector3f* value) { NativeOrRaise<BoxCollider>(self)->SetSize(*value); }
void SphereCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<SphereCollider>(self)->GetCenter(); }
void SphereCollider_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { NativeOrRaise<SphereCollider>(self)->SetCenter(*value); }
float SphereCollider_get_radius(MonoObject* self) { return NativeOrRaise<SphereCollider>(self)->GetRadius(); }
void SphereCollider_set_radius(MonoObject* self, float value) { NativeOrRaise<SphereCollider>(self)->SetRadius(value); }
void CapsuleCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = NativeOrRaise<CapsuleCollider>(self)->GetCenter(); }
void CapsuleCollider_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { NativeOrRaise<CapsuleCollider>(self)->SetCenter(*value); }
float CapsuleCollider_get_radius(MonoObject* self) { return NativeOrRaise<CapsuleCollider>(self)->GetRadius(); }
void CapsuleCollider_set_radius(MonoObject* self, float value) { NativeOrRaise<CapsuleCollider>(self)->SetRadius(value); }
float CapsuleCollider_get_height(MonoObject* self) { return NativeOrRaise<CapsuleCollider>(self)->GetHeight(); }
void CapsuleCollider_set_height(MonoObject* self, float value) { NativeOrRaise<CapsuleCollider>(self)->SetHeight(value); }
int32_t CapsuleCollider_get_direction(MonoObject* self) { return NativeOrRaise<CapsuleCollider>(self)->GetDirection(); }
// The axis is passed as a plain integer without a range test here, so handling a value outside the
// known axes is up to the collider.
void CapsuleCollider_set_direction(MonoObject* self, int32_t value) { NativeOrRaise<CapsuleCollider>(self)->SetDirection(value); }
bool MeshCollider_get_convex(MonoObject* self) { return NativeOrRaise<MeshCollider>(self)->GetConvex(); }
void MeshCollider_set_convex(MonoObject* self, int32_t value) { NativeOrRaise<MeshCollider>(self)->SetConvex(value != 0); }
int32_t MeshCollider_get_cookingOptions(MonoObject* self) { return NativeOrRaise<MeshCollider>(self)->GetCookingOptions(); }
void MeshCollider_set_cookingOptions(MonoObject* self, int32_t value) { NativeOrRaise<MeshCollider>(self)->SetCookingOptions(value); }
float MeshCollider_get_skinWidth(MonoObject* self) { return NativeOrRaise<MeshCollider>(self)->GetSkinWidth(); }
void MeshCollider_set_skinWidth(MonoObject* self, float value) { NativeOrRaise<MeshCollider>(self)->SetSkinWidth(value); }
MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    // The collider keeps its mesh as an instance ID, so the object has to be resolved on each read
    // and may turn out to be missing.
    Object* mesh = ResolveInstanceIDForScripts(NativeOrRaise<MeshCollider>(self)->GetSharedMesh());
    // The script expects a Mesh, so an ID that leads to another kind of object gives null instead
    // of a wrapper of the wrong type.
    return mesh != nullptr && mesh->Is<Mesh>() ? GetOrCreateScriptingWrapper(mesh) : nullptr;
}
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    // The collider is checked before the mesh argument is converted, the same order as in
    // Collider_set_sharedMaterial.
    MeshCollider& collider = *NativeOrRaise<MeshCollider>(self);
    collider.SetSharedMesh(InstanceIDOfManaged(mesh));
}

// --- CharacterController ---

int32_t CharacterController_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* motion) { return Controller(self).Move(*motion); }
bool CharacterController_INTERNAL_CALL_SimpleMove(MonoObject* self, const Vector3f* speed) { return Controller(self).SimpleMove(*speed); }
bool CharacterController_get_isGrounded(MonoObject* self) { return Controller(self).IsGrounded(); }
void CharacterController_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = Controller(self).GetVelocity(); }
// The cast brings the controller's own flag type to the 32-bit integer that the managed enum is
// read from.
int32_t CharacterController_get_collisionFlags(MonoObject* self) { return int32_t(Controller(self).GetCollisionFlags()); }
float CharacterController_get_radius(MonoObject* self) { return Controller(self).GetRadius(); }
void CharacterController_set_radius(MonoObject* self, float value) { Controller(self).SetRadius(value); }
float CharacterController_get_height(MonoObject* self) { return Controller(self).GetHeight(); }
void CharacterController_set_height(MonoObject* self, float value) { Controller(self).SetHeight(value); }
void CharacterController_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = Controller(self).GetCenter(); }
// The center is read through the pointer and handed to the setter as a reference, so the script's
// vector is not modified by this layer.
void CharacterController_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { Controller(self).SetCenter(*value); }
float CharacterController_get_slopeLimit(MonoObject* self) { return Controller(self).GetSlopeLimit(); }
void CharacterController_set_slopeLimit(MonoObject* self, float value) { Controller(self).SetSlopeLimit(value); }
float CharacterController_get_stepOffset(MonoObject* self) { return Controller(self).GetStepOffset(); }
void CharacterController_set_stepOffset(MonoObject* self, float value) { Controller(self).SetStepOffset(value); }
float CharacterController_get_skinWidth(MonoObject* self) { return Controller(self).GetSkinWidth(); }
void CharacterController_set_skinWidth(MonoObject* self, float value) { Controller(self).SetSkinWidth(value); }
float CharacterController_get_minMoveDistance(MonoObject* self) { return Controller(self).GetMinMoveDistance(); }
void CharacterController_set_minMoveDistance(MonoObject* self, float value) { Controller(self).SetMinMoveDistance(value); }
bool CharacterController_get_detectCollisions(MonoObject* self) { return Controller(self).GetDetectCollisions(); }
void CharacterController_set_detectCollisions(MonoObject* self, int32_t value) { Controller(self).SetDetectCollisions(value != 0); }
bool CharacterController_get_enableOverlapRecovery(MonoObject* self) { return Controller(self).GetEnableOverlapRecovery(); }
// Uses the same nonzero test as the Rigidbody booleans, so the controller never sees the raw
// integer.
void CharacterController_set_enableOverlapRecovery(MonoObject* self, int32_t value) { Controller(self).SetEnableOverlapRecovery(value != 0); }
