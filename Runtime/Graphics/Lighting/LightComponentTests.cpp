#include "Runtime/Graphics/Lighting/LightComponent.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class LightComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (GetLightManager() == nullptr)
            CreateLightManager();
        ASSERT_NE(nullptr, GetLightManager());
    }
    SceneObjects objects;
};
}

// Activating the object lists the light with the component's settings; deactivating it takes the
// light out again. The record is the component's for its whole life, listed or not.
TEST_F(LightComponentTest, AnActiveLightIsListedWithItsSettingsUntilItsObjectGoesInactive)
{
    LightManager& manager = *GetLightManager();
    const int32_t before = manager.GetLightCount();
    GameObject* gameObject = objects.MakeGameObject("Sun", nullptr, false);
    LightComponent* light = objects.Make<LightComponent>();
    gameObject->AddComponentInternal(light);
    light->m_Type = kLightDirectional;
    light->m_Color = ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f);
    light->m_Intensity = 0.5f;
    light->m_Shadows.m_Strength = 0.25f;
    light->m_BounceIntensity = 3.0f;
    ASSERT_NE(nullptr, light->GetLight());
    EXPECT_FALSE(light->IsInLightManager());
    gameObject->Activate();
    EXPECT_TRUE(light->IsInLightManager());
    EXPECT_EQ(before + 1, manager.GetLightCount());
    const SharedLightData& data = *light->GetLight()->GetSharedData();
    EXPECT_EQ(int32_t(kLightDirectional), data.m_Type);
    EXPECT_FLOAT_EQ(0.5f, data.m_Intensity);
    EXPECT_FLOAT_EQ(0.25f, data.m_Shadows.m_Strength) << "every stored setting reaches the record";
    EXPECT_FLOAT_EQ(3.0f, data.m_BounceIntensity);
    EXPECT_EQ(gameObject->GetTransform(), light->GetLight()->GetTransform());
    EXPECT_EQ(light->GetInstanceID(), data.m_OwnerInstanceID);
    const SharedLightData* record = light->GetLight()->GetSharedData();
    gameObject->Deactivate(0);
    EXPECT_FALSE(light->IsInLightManager());
    EXPECT_EQ(before, manager.GetLightCount());
    gameObject->Activate();
    EXPECT_EQ(record, light->GetLight()->GetSharedData()) << "rejoining keeps the record nobody else holds";
    EXPECT_EQ(before + 1, manager.GetLightCount());
    gameObject->Deactivate(0);
}

// A light drawing a halo has a halo entry exactly while it is listed: disabling removes it,
// enabling registers it again.
TEST_F(LightComponentTest, TheHaloEntryFollowsTheLightInAndOutOfTheManager)
{
    if (GetHaloManager() == nullptr)
        CreateCameraRegistry();
    ASSERT_NE(nullptr, GetHaloManager());
    HaloManager& halos = *GetHaloManager();
    const size_t before = halos.GetEntryCount();
    GameObject* gameObject = objects.MakeGameObject("Lamp", nullptr, false);
    LightComponent* light = objects.Make<LightComponent>();
    gameObject->AddComponentInternal(light);
    light->m_DrawHalo = true;
    EXPECT_EQ(0, light->GetLight()->GetHaloHandle());
    gameObject->Activate();
    EXPECT_NE(0, light->GetLight()->GetHaloHandle());
    EXPECT_EQ(before + 1, halos.GetEntryCount());
    light->SetEnabled(false);
    EXPECT_EQ(0, light->GetLight()->GetHaloHandle());
    EXPECT_EQ(before, halos.GetEntryCount());
    light->SetEnabled(true);
    EXPECT_NE(0, light->GetLight()->GetHaloHandle());
    gameObject->Deactivate(0);
    EXPECT_EQ(before, halos.GetEntryCount());
}

// The record's rules reach the stored settings, and reset keeps the cookie as the record does.
TEST_F(LightComponentTest, ConsistencyClampsTheStoredSettingsAndResetKeepsTheCookie)
{
    LightComponent* light = objects.Make<LightComponent>();
    light->m_Type = 7;
    light->m_SpotAngle = 200.0f;
    light->m_Intensity = -3.0f;
    light->m_Range = 5.0f;
    light->m_Shadows.m_NearPlane = 0.0f;
    light->m_Lightmapping = 9;
    light->CheckConsistency();
    EXPECT_EQ(int32_t(kLightArea), light->m_Type);
    EXPECT_EQ(int32_t(kLightBakeBaked), light->m_Lightmapping);
    EXPECT_FLOAT_EQ(179.0f, light->m_SpotAngle);
    EXPECT_FLOAT_EQ(0.0f, light->m_Intensity);
    EXPECT_FLOAT_EQ(0.05f, light->m_Shadows.m_NearPlane);

    light->m_CookieID = 77;
    light->m_Shadows.m_Resolution = 3;
    light->Reset();
    EXPECT_EQ(77, light->m_CookieID);
    EXPECT_EQ(-1, light->m_Shadows.m_Resolution);
    EXPECT_EQ(int32_t(kLightPoint), light->m_Type);
}

TEST_F(LightComponentTest, ANullCommandBufferIsReportedAndChangesNothing)
{
    LightComponent* light = objects.Make<LightComponent>();
    LogTestCapture capture;
    light->AddCommandBuffer(0, nullptr, 1);
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    EXPECT_EQ(kNullLightCommandBufferMessage, capture.ListenedTexts()[0]);
    EXPECT_EQ(nullptr, light->GetLight()->GetSharedData()->GetCommandBuffers());
}

// A change of the light flags recomputes every light's colour, a light that is not listed too.
TEST_F(LightComponentTest, LightFlagChangesRefreshEveryLightComponent)
{
    GraphicsSettings settings(kMemDefault);
    GameManager* saved = GetManagerByIndexOrNull(kManagerGraphicsSettings);
    SetManagerByIndex(kManagerGraphicsSettings, &settings);
    GameObject* gameObject = objects.MakeGameObject("Lamp");
    LightComponent* listed = objects.Make<LightComponent>();
    gameObject->AddComponentInternal(listed);
    listed->AddToManager();
    LightComponent* unlisted = objects.Make<LightComponent>();
    for (LightComponent* light : {listed, unlisted})
    {
        light->m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        light->m_Intensity = 2.0f;
        light->RefreshDerivedData();
    }
    ASSERT_TRUE(listed->IsInLightManager());
    ASSERT_FALSE(unlisted->IsInLightManager());
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), unlisted->GetLight()->GetSharedData()->m_FinalColor.r);
    settings.SetLightsUseLinearIntensity(true);
    for (LightComponent* light : {listed, unlisted})
        EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f) * 2.0f, light->GetLight()->GetSharedData()->m_FinalColor.r);
    settings.SetLightsUseLinearIntensity(false);
    listed->RemoveFromManager();
    SetManagerByIndex(kManagerGraphicsSettings, saved);
}

TEST(LightComponent, TheStoredFormRoundTripsAndATruncatedOneIsRefusedWhole)
{
    LightComponent stored(kMemBaseObject);
    stored.m_Type = kLightSpot;
    stored.m_Color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    stored.m_Intensity = 2.0f;
    stored.m_Range = 7.0f;
    stored.m_SpotAngle = 45.0f;
    stored.m_CullingMask = 0x100u;
    stored.m_Shadows.m_Strength = 0.5f;
    stored.m_DrawHalo = true;
    stored.m_BakingOutput.lightmapBakeMode.lightmapBakeType = 2;
    stored.m_AreaSize = Vector2f(3.0f, 4.0f);
    stored.m_UseColorTemperature = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    // The whole stored form: the behaviour's 16 bytes, then the light's 18 fields with their
    // alignment (files without type trees are read by this layout).
    EXPECT_EQ(160u, bytes.size());
    LightComponent read(kMemBaseObject);
    ReadWithStreamTransfer(read, bytes);
    EXPECT_EQ(int32_t(kLightSpot), read.m_Type);
    EXPECT_FLOAT_EQ(0.75f, read.m_Color.b);
    EXPECT_FLOAT_EQ(2.0f, read.m_Intensity);
    EXPECT_FLOAT_EQ(7.0f, read.m_Range);
    EXPECT_FLOAT_EQ(45.0f, read.m_SpotAngle);
    EXPECT_EQ(0x100u, read.m_CullingMask);
    EXPECT_FLOAT_EQ(0.5f, read.m_Shadows.m_Strength);
    EXPECT_TRUE(read.m_DrawHalo);
    EXPECT_EQ(2, read.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_FLOAT_EQ(4.0f, read.m_AreaSize.y);
    EXPECT_TRUE(read.m_UseColorTemperature);

    LightComponent cut(kMemBaseObject);
    ReadWithStreamTransfer(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
    EXPECT_EQ(int32_t(kLightPoint), cut.m_Type);
    EXPECT_FLOAT_EQ(1.0f, cut.m_Intensity);
}

// Every stored setting the render loops read reaches the light's shared record, checked as stored
// data is (a spot angle outside 1..179 and a negative range are clamped).
TEST_F(LightComponentTest, EveryStoredSettingReachesTheSharedRecord)
{
    GameObject* gameObject = objects.MakeGameObject("Lamp", nullptr, false);
    LightComponent* light = objects.Make<LightComponent>();
    gameObject->AddComponentInternal(light);
    light->m_Type = kLightSpot;
    light->m_SpotAngle = 200.0f;
    light->m_Range = -3.0f;
    light->m_CookieSize = 4.0f;
    light->m_Shadows.m_Type = 2;
    light->m_Shadows.m_Resolution = 1;
    light->m_Shadows.m_CustomResolution = 300;
    light->m_Shadows.m_Strength = 0.75f;
    light->m_Shadows.m_Bias = 0.1f;
    light->m_Shadows.m_NormalBias = 0.6f;
    light->m_Shadows.m_NearPlane = 0.3f;
    light->m_DrawHalo = true;
    light->m_BakingOutput = LightBakingOutput{2, 1, {kLightBakeMixed, 0}, true};
    light->m_RenderMode = 1;
    light->m_Lightmapping = kLightBakeMixed;
    light->m_AreaSize = Vector2f(2.0f, 3.0f);
    light->m_BounceIntensity = 0.5f;
    light->m_ColorTemperature = 4000.0f;
    light->m_UseColorTemperature = true;
    gameObject->Activate();
    ASSERT_NE(nullptr, light->GetLight());
    const SharedLightData& data = *light->GetLight()->GetSharedData();
    EXPECT_FLOAT_EQ(179.0f, data.m_SpotAngle);
    EXPECT_FLOAT_EQ(0.0f, data.m_Range);
    EXPECT_FLOAT_EQ(4.0f, data.m_CookieSize);
    EXPECT_EQ(2, data.m_Shadows.m_Type);
    EXPECT_EQ(1, data.m_Shadows.m_Resolution);
    EXPECT_EQ(300, data.m_Shadows.m_CustomResolution);
    EXPECT_FLOAT_EQ(0.75f, data.m_Shadows.m_Strength);
    EXPECT_FLOAT_EQ(0.1f, data.m_Shadows.m_Bias);
    EXPECT_FLOAT_EQ(0.6f, data.m_Shadows.m_NormalBias);
    EXPECT_FLOAT_EQ(0.3f, data.m_Shadows.m_NearPlane);
    EXPECT_TRUE(data.m_DrawHalo);
    EXPECT_EQ(2, data.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(1, data.m_BakingOutput.occlusionMaskChannel);
    EXPECT_EQ(int32_t(kLightBakeMixed), data.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_TRUE(data.m_BakingOutput.isBaked);
    EXPECT_EQ(1, data.m_RenderMode);
    EXPECT_EQ(int32_t(kLightBakeMixed), data.m_Lightmapping);
    EXPECT_EQ(Vector2f(2.0f, 3.0f), data.m_AreaSize);
    EXPECT_FLOAT_EQ(0.5f, data.m_BounceIntensity);
    EXPECT_FLOAT_EQ(4000.0f, data.m_ColorTemperature);
    EXPECT_TRUE(data.m_UseColorTemperature);
    EXPECT_EQ(0, data.m_Cookie) << "no cookie texture";
    EXPECT_FALSE(data.m_HasCookie);
    gameObject->Deactivate(0);
}

// New settings loaded while a culled copy of the record is still held (a frame's render jobs
// read it) go into a record of the light's own: the held one keeps what it had.
TEST_F(LightComponentTest, LoadedSettingsLeaveARecordOthersHoldUnchanged)
{
    GameObject* gameObject = objects.MakeGameObject("Lamp", nullptr, false);
    LightComponent* light = objects.Make<LightComponent>();
    gameObject->AddComponentInternal(light);
    light->m_Intensity = 1.0f;
    gameObject->Activate();
    ASSERT_NE(nullptr, light->GetLight());
    SharedLightData* held = light->GetLight()->GetSharedData();
    held->AddRef();
    light->m_Intensity = 3.0f;
    light->m_Shadows.m_Type = 1;
    light->OnLoaded();
    const SharedLightData* own = light->GetLight()->GetSharedData();
    EXPECT_NE(held, own);
    EXPECT_FLOAT_EQ(1.0f, held->m_Intensity) << "the held record is never written";
    EXPECT_EQ(0, held->m_Shadows.m_Type);
    EXPECT_FLOAT_EQ(3.0f, own->m_Intensity);
    EXPECT_EQ(1, own->m_Shadows.m_Type);
    EXPECT_EQ(1, held->GetRefCount()) << "the light let the old record go";
    held->Release();
    gameObject->Deactivate(0);
}
