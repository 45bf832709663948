// Connects the quality levels' pushes to the owners below the player shell: the textures' global
// filtering mode and master limit, and the active VR device's eye textures. The screen installs
// its own member from the player shell, the LOD group manager its two from Runtime/Effects.
#include "Runtime/Graphics/QualitySettings.h"

#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRDeviceInterface.h"

namespace
{
void PushAnisotropicFiltering(int32_t mode)
{
    Texture::SetAnisotropicFilteringMode(mode);
}

void PushMasterTextureLimit(int32_t limit, bool reload)
{
    Texture::SetMasterTextureLimit(limit, reload);
}

void RequestVREyeTextureRebuild()
{
    if (VRDeviceInterface* device = GetVRDevice())
        device->RequestEyeTextureRebuild();
}

bool InstallQualitySettingsTargets()
{
    QualitySettingsTargetsProvider targets = GetQualitySettingsTargetsProvider();
    targets.setAnisotropicFiltering = PushAnisotropicFiltering;
    targets.setMasterTextureLimit = PushMasterTextureLimit;
    targets.requestEyeTextureRebuild = RequestVREyeTextureRebuild;
    SetQualitySettingsTargetsProvider(targets);
    return true;
}

const bool s_QualitySettingsTargetsInstalled = InstallQualitySettingsTargets();
}
