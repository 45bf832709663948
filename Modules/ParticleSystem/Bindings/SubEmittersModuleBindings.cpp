// The 17 internal calls of "KavriEngine.ParticleSystem/SubEmittersModule". The list calls resolve the
// system first (the empty-message null reference), then test an index against the usable count,
// wait before a change and leave the culling state alone.
#include "Modules/ParticleSystem/Bindings/ModuleStructCallRows.h"
#include "Runtime/Mono/ScriptingExceptions.h"

// Gives scripts access to a particle system's sub-emitter list. Only the enabled flag is an
// ordinary table row with two calls; the other 15 calls are CUSTOM rows whose bodies are written
// out below. The changing calls share one order: resolve the system, obtain and check the
// arguments, wait, then write. Emitters are kept as instance IDs, so a getter turns the ID back
// into a managed wrapper and a setter does the reverse.
#define SUB_EMITTERS_MODULE_CALLS(ROW) \
    ROW(BOOL, SubEmittersModule, Enabled, sub.enabled, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetSubEmittersCount, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, SetBirth, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetBirth, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, SetCollision, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetCollision, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, SetDeath, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetDeath, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, AddSubEmitter, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, RemoveSubEmitter, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, SetSubEmitterSystem, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetSubEmitterSystem, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, SetSubEmitterType, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetSubEmitterType, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, SetSubEmitterProperties, _, _, _) \
    ROW(CUSTOM, SubEmittersModule, GetSubEmitterProperties, _, _, _)

namespace
{
SUB_EMITTERS_MODULE_CALLS(KAVRI_MODULE_CALL_FUNCTIONS)

SubModule& SubEmitters(ParticleSystem& system) { return system.GetModules().sub; }

// An indexed call's index against the usable count, tested once the system was resolved.
void CheckIndex(ParticleSystem& system, int32_t index)
{
    // The count serves both the test and the message: with 3 usable entries, index 3 raises with 2
    // as the highest index. An empty list refuses every index and reports -1.
    const int count = SubEmitters(system).GetUsableSubEmitterCount();
    if (index < 0 || index >= count)
        RaiseIndexOutOfRangeException(kModuleListIndexMessage, index, count - 1);
}

// The entry at index of a resolved system; waited for first when it is about to change.
SubEmitterData& Entry(MonoObject* const* slot, int32_t index, bool changing)
{
    // The index is tested before the wait, so a bad one raises without waiting. The returned
    // reference points into the array itself and must not be held across an add or a removal; the
    // callers here use it up within one statement.
    ParticleSystem* owner = GetModuleParticleSystem(slot);
    CheckIndex(*owner, index);
    if (changing)
        WaitBeforeModuleWrite(*owner);
    return SubEmitters(*owner).subEmitters[size_t(index)];
}

// Type and index go together to GetSubEmitter, which answers with an instance ID, so this path
// does not use CheckIndex or Entry.
MonoObject* GetTyped(MonoObject* const* slot, int32_t type, int32_t index)
{
    ParticleSystem* owner = GetModuleParticleSystem(slot);
    return ModuleStructCalls::WrapperOfInstanceID(SubEmitters(*owner).GetSubEmitter(type, index));
}

void SetTyped(MonoObject* const* slot, int32_t type, int32_t index, MonoObject* emitter)
{
    ParticleSystem* owner = GetModuleParticleSystem(slot);
    // The wrapper is turned into its ID before the wait, leaving only the store itself to do
    // afterwards.
    const int32_t instanceID = GetInstanceIDOfManagedObject(emitter);
    WaitBeforeModuleWrite(*owner);
    SubEmitters(*owner).SetSubEmitter(type, index, instanceID);
}

KAVRI_PARTICLE_BINDING int32_t SubEmittersModule_GetSubEmittersCount(MonoObject* system)
{
    // The count does not raise for a missing system as the list calls do; it answers 0.
    ParticleSystem* owner = GetModuleOwnerOrNull(&system);
    return owner != nullptr ? SubEmitters(*owner).GetUsableSubEmitterCount() : 0;
}

KAVRI_PARTICLE_BINDING void SubEmittersModule_SetBirth(MonoObject* system, int32_t index, MonoObject* emitter)
{
    SetTyped(&system, kSubEmitterBirth, index, emitter);
}
KAVRI_PARTICLE_BINDING MonoObject* SubEmittersModule_GetBirth(MonoObject* system, int32_t index) { return GetTyped(&system, kSubEmitterBirth, index); }
KAVRI_PARTICLE_BINDING void SubEmittersModule_SetCollision(MonoObject* system, int32_t index, MonoObject* emitter)
{
    SetTyped(&system, kSubEmitterCollision, index, emitter);
}
KAVRI_PARTICLE_BINDING MonoObject* SubEmittersModule_GetCollision(MonoObject* system, int32_t index)
{
    return GetTyped(&system, kSubEmitterCollision, index);
}
KAVRI_PARTICLE_BINDING void SubEmittersModule_SetDeath(MonoObject* system, int32_t index, MonoObject* emitter)
{
    SetTyped(&system, kSubEmitterDeath, index, emitter);
}
KAVRI_PARTICLE_BINDING MonoObject* SubEmittersModule_GetDeath(MonoObject* system, int32_t index) { return GetTyped(&system, kSubEmitterDeath, index); }

// The null argument is reported before the system is looked at; a destroyed one adds id 0.
KAVRI_PARTICLE_BINDING void SubEmittersModule_AddSubEmitter(MonoObject* system, MonoObject* subEmitter, int32_t type, int32_t properties)
{
    if (subEmitter == nullptr)
        RaiseNullReferenceException("subEmitter is null");
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    Object* native = GetNativeObjectOfWrapper(subEmitter);
    // The type test has to come before the static_cast, which checks nothing itself. A native
    // object of another class ends as a null child, just as a destroyed one does.
    ParticleSystem* child = native != nullptr && native->IsDerivedFrom(ParticleSystem::GetTypeRecord()) ? static_cast<ParticleSystem*>(native) : nullptr;
    WaitBeforeModuleWrite(*owner);
    SubEmitters(*owner).AddSubEmitter(child, type, properties);
}

KAVRI_PARTICLE_BINDING void SubEmittersModule_RemoveSubEmitter(MonoObject* system, int32_t index)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    // The index is checked before the wait and the list is touched only after it.
    CheckIndex(*owner, index);
    WaitBeforeModuleWrite(*owner);
    dynamic_array<SubEmitterData>& list = SubEmitters(*owner).subEmitters;
    // Erasing moves the later entries down by one: with three entries, removing index 1 makes the
    // old index 2 the new index 1, so indices a script kept from before may name another entry.
    list.erase(list.begin() + index);
}

KAVRI_PARTICLE_BINDING void SubEmittersModule_SetSubEmitterSystem(MonoObject* system, int32_t index, MonoObject* subEmitter)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    CheckIndex(*owner, index);
    const int32_t instanceID = GetInstanceIDOfManagedObject(subEmitter);
    WaitBeforeModuleWrite(*owner);
    // Only the emitter ID of the entry is replaced; its type and properties stay as they were.
    SubEmitters(*owner).subEmitters[size_t(index)].emitter = instanceID;
}
KAVRI_PARTICLE_BINDING MonoObject* SubEmittersModule_GetSubEmitterSystem(MonoObject* system, int32_t index)
{
    return ModuleStructCalls::WrapperOfInstanceID(Entry(&system, index, false).emitter);
}
KAVRI_PARTICLE_BINDING void SubEmittersModule_SetSubEmitterType(MonoObject* system, int32_t index, int32_t type)
{
    // Passing true makes Entry wait before it hands out the reference that is assigned here; the
    // getters pass false and read without waiting.
    Entry(&system, index, true).type = type;
}
KAVRI_PARTICLE_BINDING int32_t SubEmittersModule_GetSubEmitterType(MonoObject* system, int32_t index) { return Entry(&system, index, false).type; }
KAVRI_PARTICLE_BINDING void SubEmittersModule_SetSubEmitterProperties(MonoObject* system, int32_t index, int32_t properties)
{
    Entry(&system, index, true).properties = properties;
}
KAVRI_PARTICLE_BINDING int32_t SubEmittersModule_GetSubEmitterProperties(MonoObject* system, int32_t index)
{
    return Entry(&system, index, false).properties;
}
} // namespace

KAVRI_MODULE_CALL_GROUP(SubEmittersModule, SUB_EMITTERS_MODULE_CALLS)
