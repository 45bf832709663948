// The fog density lens flares fade with: the active scene's, only while its fog is on.
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include <gtest/gtest.h>

TEST(FlareFogInstall, DensityFollowsTheSceneFogSwitch)
{
    RenderSettings* saved = GetRenderSettings();
    SetRenderSettings(nullptr);
    EXPECT_EQ(0.0f, GetFlareFogDensity()) << "no scene settings";
    RenderSettings settings;
    settings.m_FogDensity = 0.25f;
    settings.m_Fog = false;
    SetRenderSettings(&settings);
    EXPECT_EQ(0.0f, GetFlareFogDensity()) << "fog off";
    settings.m_Fog = true;
    EXPECT_EQ(0.25f, GetFlareFogDensity());
    SetRenderSettings(saved);
}
