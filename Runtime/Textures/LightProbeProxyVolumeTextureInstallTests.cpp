// The proxy volumes' textures as the texture code makes them: two named, readable four-float
// volume textures of (4X) x Y x Z per volume, filled and uploaded to the device once per refill.
#include "Runtime/Graphics/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ProxyVolumeTestSupport.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Texture3D.h"

#include "Tools/DataWriter/LightProbeCells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST_F(Texture2DDeviceTest, ProxyVolumeTexturesAreMadeFilledAndUploadedOnTheDevice)
{
    m_Device.EditCaps().has3DTextures = true;
    LightProbeProxyVolumeManager::Cleanup();
    LightProbeProxyVolumeManager::Initialize();
    LightProbeData probes;
    MakeOneCellProbes(probes, [](int p, int i) { return i == 0 ? 1.0f + float(p) : 0.0f; });
    const SceneLightingData lighting = ProxyVolumeLightingOf(probes);
    SceneObjects objects;
    LightProbeProxyVolume* volume = MakeCustomProxyVolume(objects, Vector3f(4, 4, 4), 4, 2, 2);

    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
    CreateJobQueue("Proxy Volume Jobs", "Proxy Volume Worker", 2);
    manager.Update(lighting, true, false);
    ASSERT_NE(0, volume->m_CombinedTextures[0]);
    ASSERT_NE(0, volume->m_CombinedTextures[1]);
    Texture3D* texture = static_cast<Texture3D*>(FindObjectByInstanceID(volume->m_CombinedTextures[volume->m_CurrentSlot]));
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("LPPV_CombinedSHCoefficients", texture->GetName());
    EXPECT_EQ(16, texture->GetWidth());
    EXPECT_EQ(2, texture->GetHeight());
    EXPECT_EQ(2, texture->GetDepth());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_NE(nullptr, texture->GetImageData()) << "readable after the upload";
    const std::string prefix = "UploadTexture3D(" + std::to_string(texture->GetTextureID()) + ",";
    const std::vector<std::string> uploads = m_Device.CallsStartingWith(prefix.c_str());
    EXPECT_EQ(1u, uploads.size());
    // The red slab's fourth float is c[0] - c[6]: a blend of 1..4, never the fill pattern.
    const float* first = reinterpret_cast<const float*>(texture->GetImageData());
    EXPECT_GE(first[3], 1.0f);
    EXPECT_LE(first[3], 4.0f);

    ProbeVolumeData data;
    GetProbeVolumeData(manager.GetRenderData(), volume->m_VolumeIndex, data);
    EXPECT_EQ(uint32_t(texture->GetTextureID()), data.volumeTexture);

    // The next refill writes the other slot; the same size keeps both textures.
    const int32_t kept[2] = {volume->m_CombinedTextures[0], volume->m_CombinedTextures[1]};
    volume->RequestUpdate();
    manager.Update(lighting, true, false);
    EXPECT_EQ(0u, volume->m_CurrentSlot);
    EXPECT_EQ(kept[0], volume->m_CombinedTextures[0]);
    EXPECT_EQ(kept[1], volume->m_CombinedTextures[1]);

    DestroyJobQueue();
    // Without a queue the fill runs here and writes the same values.
    const std::vector<uint8_t> queued(texture->GetImageData(), texture->GetImageData() + texture->GetDataSize());
    volume->RequestUpdate();
    manager.Update(lighting, true, false);
    volume->RequestUpdate();
    manager.Update(lighting, true, false);
    EXPECT_EQ(0, std::memcmp(queued.data(), texture->GetImageData(), queued.size()));

    volume->CleanupBeforeDestroy();
    EXPECT_EQ(nullptr, FindObjectByInstanceID(kept[0]));
    LightProbeProxyVolumeManager::Cleanup();
}
