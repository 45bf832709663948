#include "Runtime/Graphics/Lighting/LightComponent.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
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

// Activating the object lists one light with the component's settings; deactivating it, or
// destroying the component, takes the light out again.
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
    EXPECT_EQ(nullptr, light->GetLight());
    gameObject->Activate();
    ASSERT_NE(nullptr, light->GetLight());
    EXPECT_EQ(before + 1, manager.GetLightCount());
    const SharedLightData& data = *light->GetLight()->GetSharedData();
    EXPECT_EQ(int32_t(kLightDirectional), data.m_Type);
    EXPECT_FLOAT_EQ(0.5f, data.m_Intensity);
    EXPECT_EQ(gameObject->GetTransform(), light->GetLight()->GetTransform());
    EXPECT_EQ(light->GetInstanceID(), data.m_OwnerInstanceID);
    gameObject->Deactivate(0);
    EXPECT_EQ(nullptr, light->GetLight());
    EXPECT_EQ(before, manager.GetLightCount());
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
