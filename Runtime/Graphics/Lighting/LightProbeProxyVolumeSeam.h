// The light probe proxy volume manager as the rest of lighting reaches it before the baked-lighting
// code lands: created and destroyed with the render settings class, updated by the scene update
// before rendering. Nothing happens until its owner installs the functions.
#pragma once

struct LightProbeProxyVolumeManagerFunctions
{
    void (*create)() = nullptr;
    void (*destroy)() = nullptr;
    // Refreshes every volume's probe data for this frame.
    void (*update)() = nullptr;
};
// Copied; null removes them.
void SetLightProbeProxyVolumeManagerFunctions(const LightProbeProxyVolumeManagerFunctions* functions);

void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
void UpdateLightProbeProxyVolumes();
