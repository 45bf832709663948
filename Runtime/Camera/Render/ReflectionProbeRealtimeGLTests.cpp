// A realtime reflection probe refreshed through the probe manager on the OpenGL core device
// (llvmpipe): the manager's hidden camera captures the six coloured quads around the probe, the
// cube filter convolves the capture's mips and blends it into the probe's own texture, which the
// probe then shows and the manager's slot names. Read back, every face of that texture holds its
// axis's quad in the middle and the probe's background at the corners, and its rougher mips mix
// the two.
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"
#include "Runtime/Graphics/Lighting/ReflectionProbe.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TimeManagerClocks.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Tools/DataWriter/CubeFilterShaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Off the origin on each axis, so a capture taken from the origin would not find the quads centred
// on its faces.
const Vector3f kProbePosition(-1.0f, 0.5f, 2.0f);
const ColorRGBAf kBackground(0.25f, 0.5f, 0.75f, 1.0f);
// The background as 8-bit values: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128 and 191.25 gives
// 191; the face checks allow a difference of 1.
const uint8_t kBackgroundBytes[3] = {64, 128, 191};

class ReflectionProbeCaptureGLRealtime : public CubeSceneGLTest
{
protected:
    void SetUp() override
    {
        CubeSceneGLTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be tested for here.
        if (device == nullptr || HasFatalFailure())
            return;
        ClearCubemapFilterMaterials();
        for (const char* name : kCubeFilterShaderNames)
            shaders.Add(MakeCubeFilterShaderData(name));
        CreateAxisQuads(kProbePosition);
        // The sky callback captures nothing and reaches the fixture through s_Test, which must
        // therefore be set before a camera renders.
        s_Test = this;
        m_Provider = CameraRenderTestSkybox();
        m_Provider.drawSkybox = [](Camera& camera, Material*) { s_Test->DrawQuads(camera); };
        SetCameraRenderProvider(&m_Provider);
        m_SavedFrame = GetTimeManagerClocks().frameCount;
        // A fixed frame number makes the id that RenderProbe returns predictable: the test expects
        // 50.
        GetTimeManagerClocks().frameCount = 50;
    }
    void TearDown() override
    {
        // s_Test is set only when SetUp got past its early return; without that check a frame
        // count that was never saved would be written back as 0.
        if (device != nullptr && s_Test != nullptr)
        {
            GetTimeManagerClocks().frameCount = m_SavedFrame;
            // The test ends with the probe texture's last mip active, so it is unbound before
            // render targets are released.
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            // Disabling comes before the release of free targets, so that anything the probe hands
            // back is covered by it.
            if (probe != nullptr)
                probe->SetEnabled(false);
            GetReflectionProbeManager().ReleaseFreeRenderTargets(true);
            DestroyReflectionProbeCaptureCamera();
            // The materials go while their shaders still exist, since the base TearDown restores
            // the script mapper; the table is cleared last because the loop finds them through it.
            for (int which = 0; which < kCubemapFilterShaderCount; ++which)
                if (Material* material = GetCubemapFilterMaterial(CubemapFilterShader(which)))
                    DeleteObject(material);
            ClearCubemapFilterMaterials();
        }
        s_Test = nullptr;
        CubeSceneGLTest::TearDown();
    }

    void DrawQuads(Camera& camera)
    {
        DrawBackgroundAndAxisQuads(camera);
        ++drawn;
    }

    static inline ReflectionProbeCaptureGLRealtime* s_Test = nullptr;
    CameraRenderProvider m_Provider;
    QualitySettings quality{kMemDefault};
    // Declared after quality, so it is destroyed first and never outlives the settings it points
    // to.
    ScopedManager qualityInstalled{kManagerQualitySettings, &quality};
    ReflectionProbe* probe = nullptr;
    int32_t drawn = 0;
    int32_t m_SavedFrame = 0;
};
} // namespace

TEST_F(ReflectionProbeCaptureGLRealtime, ARefreshShowsTheProbesSurroundingsInItsOwnTexture)
{
    ASSERT_NE(nullptr, device);
    GameObject* holder = scene.objects.MakeGameObject("Probe", nullptr, false);
    holder->GetTransform()->SetPosition(kProbePosition);
    probe = scene.objects.Make<ReflectionProbe>();
    probe->Reset();
    probe->m_Mode = kReflectionProbeModeRealtime;
    probe->m_RefreshMode = kReflectionProbeRefreshViaScripting;
    // ReadFace reads a kTargetSize square, so the probe's texture must have that side.
    probe->m_Resolution = kTargetSize;
    probe->m_HDR = false;
    probe->m_NearClip = 0.3f;
    probe->m_FarClip = 100.0f;
    probe->m_BackGroundColor = kBackground;
    holder->AddComponentInternal(probe);
    holder->Activate();
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    ASSERT_TRUE(manager.IsRegistered(*probe));

    // Without time slicing, the single manager Update below is expected to finish the capture, the
    // filtering and the blend.
    const int32_t id = probe->RenderProbe(kReflectionProbeTimeSlicingNone, 0, false);
    EXPECT_EQ(50, id);
    device->BeginFrame();
    manager.Update();
    device->EndFrame();
    EXPECT_EQ(6, drawn) << "one bounce: the six faces once";
    EXPECT_TRUE(probe->IsFinishedRendering(id));

    Object* shown = FindObjectByInstanceID(probe->GetTexture());
    ASSERT_NE(nullptr, shown);
    ASSERT_TRUE(shown->Is<RenderTexture>());
    RenderTexture* texture = static_cast<RenderTexture*>(shown);
    EXPECT_EQ(probe->m_RealtimeTexture, texture);
    EXPECT_EQ(kTargetSize, texture->GetWidth());
    EXPECT_EQ(kTexDimCube, texture->GetDimension());
    // An ASSERT, because the next check indexes the first slot.
    ASSERT_EQ(1u, manager.GetSceneData().data.size());
    EXPECT_EQ(uint32_t(texture->GetTextureID()), manager.GetSceneData().data[0].textureID);
    device->BeginFrame();
    for (int32_t face = 0; face < 6; ++face)
        ExpectMiddleAndCorners(ReadFace(texture, face), kCubeSceneQuadColors[face], kBackgroundBytes, "face " + std::to_string(face));
    // The convolved mips of the +X face: each rougher level mixes more of the background into the
    // red quad, the roughest lying between the two.
    EXPECT_NE(0u, texture->GetFlags() & kRTFlagMipMap);
    // Above any byte value, so the first mip passes whatever its red is.
    int previousRed = 256;
    for (int32_t mip = 1; mip <= 5; ++mip)
    {
        // Sides run 16, 8, 4, 2, 1 for mips 1 to 5.
        const int32_t size = kTargetSize >> mip;
        std::vector<uint8_t> pixels;
        RenderTexture::SetActive(texture, mip, 0, 0, 0);
        ASSERT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, size, size}, pixels));
        // Four bytes per pixel: at side 16 the middle is pixel 8 * 16 + 8 = 136, byte 544; at side
        // 1 it is byte 0.
        const uint8_t* middle = &pixels[size_t((size / 2) * size + size / 2) * 4];
        EXPECT_LE(int(middle[0]), previousRed) << "mip " << mip;
        previousRed = middle[0];
        // The 1 x 1 mip must mix both colours: red strictly between the background's 64 and the
        // quad's 255, blue above the quad's 0 and at most the background's 191.
        if (mip == 5)
        {
            EXPECT_GT(int(middle[0]), int(kBackgroundBytes[0]));
            EXPECT_LT(int(middle[0]), 255);
            EXPECT_GT(int(middle[2]), 0);
            EXPECT_LE(int(middle[2]), int(kBackgroundBytes[2]));
        }
    }
    device->EndFrame();
    EXPECT_EQ(0, GetReflectionProbeCaptureCount());
}
