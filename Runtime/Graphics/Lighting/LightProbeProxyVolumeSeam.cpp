// The light probe proxy volume manager's seam.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeSeam.h"

namespace
{
LightProbeProxyVolumeManagerFunctions s_Functions;
}

// Null stores a default-built table, whose three pointers are null, so the calls below go back to
// doing nothing.
void SetLightProbeProxyVolumeManagerFunctions(const LightProbeProxyVolumeManagerFunctions* functions)
{
    s_Functions = functions != nullptr ? *functions : LightProbeProxyVolumeManagerFunctions();
}

void CreateLightProbeProxyVolumeManager()
{
    // Each pointer is checked on its own, so a table may fill in just some of the functions.
    if (s_Functions.create != nullptr)
        s_Functions.create();
}

void DestroyLightProbeProxyVolumeManager()
{
    if (s_Functions.destroy != nullptr)
        s_Functions.destroy();
}

void UpdateLightProbeProxyVolumes()
{
    if (s_Functions.update != nullptr)
        s_Functions.update();
}
