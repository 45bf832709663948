// The internal call of "KavriEngine.ParticleCollisionEvent": the collider an event carries by
// instance id, as its managed component (no type check).
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
KAVRI_PARTICLE_BINDING MonoObject* ParticleCollisionEvent_InstanceIDToColliderComponent(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadPPtrTarget(instanceID) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}

const char* const kNames[] = {"KavriEngine.ParticleCollisionEvent::InstanceIDToColliderComponent", nullptr};
const void* const kFunctions[] = {reinterpret_cast<const void*>(&ParticleCollisionEvent_InstanceIDToColliderComponent), nullptr};
} // namespace

extern const ParticleBindingGroup kParticleBindingsParticleCollisionEvent = {"ParticleCollisionEvent", kNames, kFunctions};
