/*
 * Ties the legacy particles into the engine's start-up and frame loop. A static registrar hands
 * over the registration function, which names the module of six types and adds three callbacks.
 * The initialise callback then installs the emitter update in a player-loop slot and on the
 * scene-load list.
 */
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"

#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

namespace
{
// In registration order.
TypeRecord* const kParticlesLegacyTypes[] = {&kTypeRecordParticleAnimator, &kTypeRecordEllipsoidParticleEmitter, &kTypeRecordParticleRenderer,
    &kTypeRecordWorldParticleCollider, &kTypeRecordMeshParticleEmitter, &kTypeRecordParticleEmitter};

StaticModuleRegistrar s_ParticlesLegacyModule(kStaticModuleParticlesLegacy, RegisterParticlesLegacyModule);
} // namespace

void RegisterParticlesLegacyModule()
{
    SetModuleOfTypes("ParticlesLegacy", kParticlesLegacyTypes, int(sizeof(kParticlesLegacyTypes) / sizeof(kParticlesLegacyTypes[0])));
    RegisterModuleCallbacks(RegisterParticlesLegacyBindings, InitializeParticlesLegacyModule, CleanupParticlesLegacyModule);
}

void InitializeParticlesLegacyModule()
{
    PlayerLoopSlot(kPlayerLoopLegacyParticles) = UpdateLegacyParticlesSlot;
    // Writing the slot twice is harmless, but a second list entry would update the emitters twice
    // per scene load, so the list is asked first.
    FixedCallbackList<>& finishing = GetEngineEventCallbacks().finishingSceneLoad;
    if (!finishing.IsRegistered(UpdateLegacyParticlesAfterSceneLoad))
        finishing.Register(UpdateLegacyParticlesAfterSceneLoad);
}

// The slot and the scene-load entry stay for the life of the process.
void CleanupParticlesLegacyModule() {}

void UpdateLegacyParticlesSlot() { UpdateAllParticleEmitters(); }
void UpdateLegacyParticlesAfterSceneLoad() { UpdateAllParticleEmitters(); }
