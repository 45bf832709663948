// The 49 internal calls of "KavriEngine.ParticleSystem/CollisionModule": dampen and lifetime loss held
// in 0..1, bounce in 0..2, and the six plane slots.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

// One table of rows drives both the functions and their registration. A row names its kind, the
// module, the property, the field it reaches and, for numbers and curves, the lowest and highest
// value; an underscore fills a place the kind doesn't use. The 23 ordinary rows stand for a setter
// and a getter each and the 3 CUSTOM rows for one call each, which makes 46 + 3 = 49. A curve and
// its multiplier name the same field, so their limits have to be changed together.
#define COLLISION_MODULE_CALLS(ROW) \
    ROW(CUSTOM, CollisionModule, GetMaxPlaneCount, _, _, _) \
    ROW(BOOL, CollisionModule, Enabled, collision.enabled, _, _) \
    ROW(INT, CollisionModule, Type, collision.type, 0, 1) \
    ROW(INT, CollisionModule, Mode, collision.collisionMode, 0, 1) \
    ROW(CURVE, CollisionModule, Dampen, collision.m_Dampen, 0.0f, 1.0f) \
    ROW(MULTIPLIER, CollisionModule, DampenMultiplier, collision.m_Dampen, 0.0f, 1.0f) \
    ROW(CURVE, CollisionModule, Bounce, collision.m_Bounce, 0.0f, 2.0f) \
    ROW(MULTIPLIER, CollisionModule, BounceMultiplier, collision.m_Bounce, 0.0f, 2.0f) \
    ROW(CURVE, CollisionModule, LifetimeLoss, collision.m_EnergyLossOnCollision, 0.0f, 1.0f) \
    ROW(MULTIPLIER, CollisionModule, LifetimeLossMultiplier, collision.m_EnergyLossOnCollision, 0.0f, 1.0f) \
    ROW(FLOAT, CollisionModule, MinKillSpeed, collision.minKillSpeed, 0.0f, kCurveUnlimited.hi) \
    ROW(FLOAT, CollisionModule, MaxKillSpeed, collision.maxKillSpeed, 0.0f, kCurveUnlimited.hi) \
    ROW(INT, CollisionModule, CollidesWith, collision.collidesWith.m_Bits, INT32_MIN, INT32_MAX) \
    ROW(BOOL, CollisionModule, EnableDynamicColliders, collision.collidesWithDynamic, _, _) \
    ROW(BOOL, CollisionModule, EnableInteriorCollisions, collision.interiorCollisions, _, _) \
    ROW(INT, CollisionModule, MaxCollisionShapes, collision.maxCollisionShapes, 0, INT32_MAX) \
    ROW(INT, CollisionModule, Quality, collision.quality, 0, 2) \
    ROW(FLOAT, CollisionModule, VoxelSize, collision.voxelSize, 0.0001f, kCurveUnlimited.hi) \
    ROW(FLOAT, CollisionModule, RadiusScale, collision.radiusScale, 0.0001f, kCurveUnlimited.hi) \
    ROW(BOOL, CollisionModule, UsesCollisionMessages, collision.collisionMessages, _, _) \
    ROW(FLOAT, CollisionModule, ColliderForce, collision.colliderForce, 0.0f, kCurveUnlimited.hi) \
    ROW(BOOL, CollisionModule, MultiplyColliderForceByCollisionAngle, collision.multiplyColliderForceByCollisionAngle, _, _) \
    ROW(BOOL, CollisionModule, MultiplyColliderForceByParticleSpeed, collision.multiplyColliderForceByParticleSpeed, _, _) \
    ROW(BOOL, CollisionModule, MultiplyColliderForceByParticleSize, collision.multiplyColliderForceByParticleSize, _, _) \
    ROW(CUSTOM, CollisionModule, SetPlane, _, _, _) \
    ROW(CUSTOM, CollisionModule, GetPlane, _, _, _)

namespace
{
// The ordinary rows become functions here; the bodies of the CUSTOM rows are written by hand
// below.
COLLISION_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)

// The slot index brought into 0..5: above 5 first, then below 0. The slot calls resolve the
// system without the owner check (an empty message when there is none).
int SlotIndex(int32_t index)
{
    // An index of 9 becomes 5 and an index of -3 becomes 0, so a bad index lands on an end slot
    // and is not refused.
    if (index > kParticleCollisionPlaneCount - 1)
        index = kParticleCollisionPlaneCount - 1;
    return index < 0 ? 0 : index;
}

KAVRI_PARTICLE_BINDING int32_t CollisionModule_GetMaxPlaneCount() { return kParticleCollisionPlaneCount; }

// The plane is kept as the transform's instance id, not as a pointer. Since the index is clamped,
// setting slot 9 replaces what slot 5 held.
KAVRI_PARTICLE_BINDING void CollisionModule_SetPlane(MonoObject* system, int32_t index, MonoObject* transform)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    const int32_t instanceID = GetInstanceIDOfManagedObject(transform);
    // The wait has to stand before the write and the invalidation after it, so that what is
    // refreshed is based on the new plane.
    WaitBeforeModuleWrite(*owner);
    owner->GetModules().collision.planes[SlotIndex(index)].SetInstanceID(instanceID);
    InvalidateAfterModuleWrite(*owner);
}

KAVRI_PARTICLE_BINDING MonoObject* CollisionModule_GetPlane(MonoObject* system, int32_t index)
{
    // A read needs neither the wait nor the invalidation of the setter; the stored id is turned
    // back into a managed wrapper.
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    return ModuleStructCalls::WrapperOfInstanceID(owner->GetModules().collision.planes[SlotIndex(index)].GetInstanceID());
}
} // namespace

// The same table is expanded again for the registration, so a new row reaches both places. It
// stands after the namespace because it needs the functions defined there.
KAVRI_MODULE_CALL_GROUP(CollisionModule, COLLISION_MODULE_CALLS)
