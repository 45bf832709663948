// The render settings: the consistency rules as tables, the stored form with the strengths read
// from a scene's data and clamped, older layouts, and the active scene's settings as the default.
#include "Runtime/Graphics/Lighting/LightingSettings.h"

#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

TEST(RenderSettings, TheReflectionResolutionGoesToTheNearerPowerOfTwoInRange)
{
    const int32_t cases[][2] = {{200, 256}, {150, 128}, {192, 256}, {8, 16}, {5000, 2048}, {0, 16}, {128, 128}, {-5, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], ClampReflectionResolution(c[0])) << c[0];
}

TEST(RenderSettings, ConsistencyClampsTheStoredValues)
{
    struct Case
    {
        float fogDensity, halo, fogStart, fogEnd;
        int32_t bounces;
        float wantDensity, wantHalo, wantEnd;
        int32_t wantBounces;
    };
    const Case cases[] = {
        {3.0f, -1.0f, 50.0f, 50.005f, 0, 1.0f, 0.0f, 50.01f, 1},
        {-0.5f, 2.0f, 0.0f, 300.0f, 9, 0.0f, 1.0f, 300.0f, 5},
        {0.25f, 0.75f, 10.0f, 5.0f, 3, 0.25f, 0.75f, 10.01f, 3},
    };
    for (const Case& c : cases)
    {
        RenderSettings settings;
        settings.m_FogDensity = c.fogDensity;
        settings.m_HaloStrength = c.halo;
        settings.m_LinearFogStart = c.fogStart;
        settings.m_LinearFogEnd = c.fogEnd;
        settings.m_ReflectionBounces = c.bounces;
        settings.m_FlareStrength = 7.0f;
        settings.CheckConsistency();
        EXPECT_FLOAT_EQ(c.wantDensity, settings.m_FogDensity);
        EXPECT_FLOAT_EQ(c.wantHalo, settings.m_HaloStrength);
        EXPECT_NEAR(c.wantEnd, settings.m_LinearFogEnd, 1e-4f);
        EXPECT_EQ(c.wantBounces, settings.m_ReflectionBounces);
        EXPECT_EQ(7.0f, settings.m_FlareStrength) << "only the halo strength is clamped";
    }
}

// A scene's stored settings read back with their halo and flare strengths; the loader's
// consistency step then clamps what a scene file holds out of range.
TEST(RenderSettings, TheStrengthsAreReadFromStoredDataAndClamped)
{
    RenderSettings stored;
    stored.m_HaloStrength = 3.0f;
    stored.m_FlareStrength = 0.25f;
    stored.m_FlareFadeSpeed = 9.0f;
    stored.m_Fog = true;
    stored.m_FogDensity = 0.5f;
    stored.m_AmbientProbe.sh[26] = 2.0f;
    stored.m_SkyboxMaterial = 0;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    for (bool viaTree : {false, true})
    {
        SCOPED_TRACE(viaTree);
        RenderSettings read;
        if (viaTree)
        {
            TypeTree tree(kMemTempAlloc);
            {
                TypeTreeBuildTransfer build(tree, 0, nullptr, 0);
                build.AddNode("Base", "RenderSettings", nullptr, 0);
                stored.VirtualTransfer(build);
                build.EndNode();
            }
            ReadWithTypeTree(read, tree, bytes);
        }
        else
            ReadWithStreamTransfer(read, bytes);
        EXPECT_FLOAT_EQ(3.0f, read.m_HaloStrength);
        EXPECT_FLOAT_EQ(0.25f, read.m_FlareStrength);
        EXPECT_FLOAT_EQ(9.0f, read.m_FlareFadeSpeed);
        EXPECT_TRUE(read.m_Fog);
        EXPECT_FLOAT_EQ(0.5f, read.m_FogDensity);
        EXPECT_FLOAT_EQ(2.0f, read.m_AmbientProbe.sh[26]);
        read.CheckConsistency();
        EXPECT_FLOAT_EQ(1.0f, read.m_HaloStrength);
        EXPECT_FLOAT_EQ(9.0f, read.m_FlareFadeSpeed);
    }
}

namespace
{
// The first layout: one ambient colour.
struct FirstRenderSettingsLayout
{
    ColorRGBAf ambient;
    float intensity;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(ambient, "m_AmbientLight");
        transfer.Transfer(intensity, "m_AmbientIntensity");
    }
};
}

TEST(RenderSettings, TheFirstLayoutLoadsAsFlatAmbientScaledByItsIntensity)
{
    FirstRenderSettingsLayout layout{ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f), 2.0f};
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "RenderSettings", tree);
    RenderSettings read;
    ReadWithTypeTree(read, tree, bytes);
    EXPECT_EQ(3, read.m_AmbientMode);
    for (const ColorRGBAf* color : {&read.m_AmbientSkyColor, &read.m_AmbientEquatorColor, &read.m_AmbientGroundColor})
    {
        EXPECT_FLOAT_EQ(0.4f, color->r);
        EXPECT_FLOAT_EQ(0.8f, color->b);
        EXPECT_FLOAT_EQ(2.0f, color->a);
    }
}

TEST(RenderSettings, TheActiveScenesSettingsAnswerUnlessOthersAreInstalled)
{
    // Tests install their settings only for their own span: none is installed here.
    SetRenderSettings(nullptr);
    GameManager* savedSlot = GetManagerByIndexOrNull(kManagerRenderSettings);
    RenderSettings scene;
    SetManagerByIndex(kManagerRenderSettings, &scene);
    EXPECT_EQ(&scene, GetRenderSettings());
    RenderSettings installed;
    SetRenderSettings(&installed);
    EXPECT_EQ(&installed, GetRenderSettings());
    SetRenderSettings(nullptr);
    SetManagerByIndex(kManagerRenderSettings, savedSlot);
}
