// The 15 internal calls of "KavriEngine.ParticleSystem/TriggerModule": the four overlap actions, the
// radius scale and the six collider slots.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"

#define TRIGGER_MODULE_CALLS(ROW) \
    ROW(CUSTOM, TriggerModule, GetMaxColliderCount, _, _, _) \
    ROW(BOOL, TriggerModule, Enabled, trigger.enabled, _, _) \
    ROW(INT, TriggerModule, Inside, trigger.inside, 0, 2) \
    ROW(INT, TriggerModule, Outside, trigger.outside, 0, 2) \
    ROW(INT, TriggerModule, Enter, trigger.enter, 0, 2) \
    ROW(INT, TriggerModule, Exit, trigger.exit, 0, 2) \
    ROW(FLOAT, TriggerModule, RadiusScale, trigger.radiusScale, 0.0001f, kCurveUnlimited.hi) \
    ROW(CUSTOM, TriggerModule, SetCollider, _, _, _) \
    ROW(CUSTOM, TriggerModule, GetCollider, _, _, _)

namespace
{
TRIGGER_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)

static_assert(TriggerModule::kColliderSlotCount == kParticleCollisionPlaneCount, "the colliders have as many slots as the planes");

// The slot index brought into 0..5: above 5 first, then below 0. The slot calls resolve the
// system without the owner check (an empty message when there is none).
int SlotIndex(int32_t index)
{
    if (index > TriggerModule::kColliderSlotCount - 1)
        index = TriggerModule::kColliderSlotCount - 1;
    return index < 0 ? 0 : index;
}

KAVRI_PARTICLE_BINDING int32_t TriggerModule_GetMaxColliderCount() { return TriggerModule::kColliderSlotCount; }

// Unlike a plane, a collider change leaves the culling state as it is.
KAVRI_PARTICLE_BINDING void TriggerModule_SetCollider(MonoObject* system, int32_t index, MonoObject* component)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    const int32_t instanceID = GetInstanceIDOfManagedObject(component);
    WaitBeforeModuleWrite(*owner);
    owner->GetModules().trigger.collisionShapes[SlotIndex(index)] = instanceID;
}

KAVRI_PARTICLE_BINDING MonoObject* TriggerModule_GetCollider(MonoObject* system, int32_t index)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    return ModuleStructCalls::WrapperOfInstanceID(owner->GetModules().trigger.collisionShapes[SlotIndex(index)]);
}
} // namespace

KAVRI_MODULE_CALL_GROUP(TriggerModule, TRIGGER_MODULE_CALLS)
