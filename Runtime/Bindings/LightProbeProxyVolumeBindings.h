// The internal calls of KavriEngine.LightProbeProxyVolume: its settings (each setter marks the
// volume for a refill only when the value changes; the per-frame update clamps), the world box,
// the scripted refill request and whether the running device can use volumes at all.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// Installed in the core table's LightProbeProxyVolume group.
void RegisterLightProbeProxyVolumeBindings();

// The device kind takes volume textures and the active tier has the feature on.
bool LightProbeProxyVolume_get_isFeatureSupported();
