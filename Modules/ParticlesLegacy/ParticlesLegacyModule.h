// The legacy particle module's registration (its place in the static module list, the six classes
// named "ParticlesLegacy", its three module callbacks) and the frame hooks its initialise installs.
#pragma once

void RegisterParticlesLegacyModule();
void InitializeParticlesLegacyModule();
void CleanupParticlesLegacyModule();
// The module's internal calls, from the module list that runs when the scripting domain starts.
void RegisterParticlesLegacyBindings();
// Player-loop slot 82 (after the scripts' late update) and the scene-load completion list: both
// only run the emitter update.
void UpdateLegacyParticlesSlot();
void UpdateLegacyParticlesAfterSceneLoad();
