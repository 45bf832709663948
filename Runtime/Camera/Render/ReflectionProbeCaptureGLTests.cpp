// Reflection probe captures on the OpenGL core device (llvmpipe) with the probe manager's hidden
// capture camera: a cube probe among six coloured quads, one along each axis from it, captured into
// a 32 x 32 cube render texture (every face read back: its axis's quad in the middle, the probe's
// 8-bit background at the corners), a partial capture keeping the other faces, and a card probe
// looking back along its forward axis. The quality shadow distance is the same after each.
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Quad colours in face order +X, -X, +Y, -Y, +Z, -Z.
    const auto& kQuadColors = kCubeSceneQuadColors;
    const Vector3f kProbePosition(1.0f, -2.0f, 0.5f);
    // The capture stores each component as the 8-bit value it becomes: 1.7 is 255, 0.5 is 128.
    const ColorRGBAf kProbeBackground(0.5f, 0.25f, 1.7f, 0.0f);
    const uint8_t kCapturedBackground[3] = {128, 64, 255};
    constexpr float kQualityShadowDistance = 150.0f;

    class ReflectionProbeCaptureGL : public CubeSceneGLTest
    {
    protected:
        void SetUp() override
        {
            CubeSceneGLTest::SetUp();
            if (device == nullptr || HasFatalFailure())
                return;
            quality.SetShadowDistance(kQualityShadowDistance);
            CreateAxisQuads(kProbePosition);
            s_Test = this;
            m_Provider = CameraRenderTestSkybox();
            m_Provider.drawSkybox = [](Camera& camera, Material*) { s_Test->DrawQuads(camera); };
            SetCameraRenderProvider(&m_Provider);

            capture = GetReflectionProbeCaptureCamera();
            ASSERT_NE(nullptr, capture);
            // Whatever an earlier capture left on the camera.
            capture->SetOrthographic(true);
            capture->GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
            capture->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(40.0f, 0.0f, 0.0f));
        }
        void TearDown() override
        {
            if (device != nullptr)
            {
                RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
                DestroyReflectionProbeCaptureCamera();
            }
            s_Test = nullptr;
            CubeSceneGLTest::TearDown();
        }

        void DrawQuads(Camera& camera)
        {
            DrawBackgroundAndAxisQuads(camera);
            ++drawn;
        }

        static ReflectionProbeCaptureSettings MakeProbe(int32_t type)
        {
            ReflectionProbeCaptureSettings probe;
            probe.type = type;
            probe.nearClip = 0.3f;
            probe.farClip = 100.0f;
            probe.shadowDistance = 30.0f;
            // The sky step (clear flags 1) draws the quads.
            probe.clearFlags = 1;
            probe.backgroundColor = kProbeBackground;
            probe.position = kProbePosition;
            return probe;
        }
        void ExpectCaptureLeftNoTrace()
        {
            EXPECT_FLOAT_EQ(kQualityShadowDistance, quality.GetCurrent().shadowDistance);
            EXPECT_EQ(0, GetReflectionProbeCaptureCount());
            EXPECT_EQ(0, GetTempBufferManager().GetInUseCount());
        }

        static inline ReflectionProbeCaptureGL* s_Test = nullptr;
        CameraRenderProvider m_Provider;
        QualitySettings quality{kMemDefault};
        ScopedManager qualityInstalled{kManagerQualitySettings, &quality};
        Camera* capture = nullptr;
        int32_t drawn = 0;
    };
}

TEST_F(ReflectionProbeCaptureGL, ACubeProbeSeesTheQuadAlongEachAxisOnItsFaceFromItsPosition)
{
    ASSERT_NE(nullptr, device);
    ReflectionProbeRenderData data;
    data.InitWithTextures(NewTarget(kTexDimCube), nullptr, 0);
    const ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCube);
    {
        LogTestCapture log;
        data.Render(&probe, kCubemapAllFaces, false);
        EXPECT_EQ("", log.AllPrinted()) << "the face texture is made with the depth format it asks for";
    }
    EXPECT_EQ(6, drawn);
    device->BeginFrame();
    for (int32_t face = 0; face < 6; ++face)
        ExpectMiddleAndCorners(ReadFace(data.captured, face), kQuadColors[face], kCapturedBackground, "face " + std::to_string(face));
    device->EndFrame();
    ExpectCaptureLeftNoTrace();
    EXPECT_FALSE(capture->GetOrthographic());
    EXPECT_EQ(Vector3f(kProbePosition), capture->GetGameObjectPtr()->GetTransform()->GetPosition());
}

TEST_F(ReflectionProbeCaptureGL, APartialCaptureRedrawsItsFacesAndKeepsTheOthers)
{
    ASSERT_NE(nullptr, device);
    ReflectionProbeRenderData data;
    data.InitWithTextures(NewTarget(kTexDimCube), nullptr, 0);
    ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCube);
    data.Render(&probe, kCubemapAllFaces, false);
    // A new background, and only -X and +Z redrawn.
    probe.backgroundColor = ColorRGBAf(0.0f, 0.5f, 0.25f, 1.0f);
    const uint8_t redrawn[3] = {0, 128, 64};
    drawn = 0;
    data.Render(&probe, (1u << 1) | (1u << 4), false);
    EXPECT_EQ(2, drawn);
    device->BeginFrame();
    for (int32_t face = 0; face < 6; ++face)
        ExpectMiddleAndCorners(ReadFace(data.captured, face), kQuadColors[face], face == 1 || face == 4 ? redrawn : kCapturedBackground,
            "partial capture face " + std::to_string(face));
    device->EndFrame();
    ExpectCaptureLeftNoTrace();
}

TEST_F(ReflectionProbeCaptureGL, ACardProbeLooksBackAlongItsForwardAxis)
{
    ASSERT_NE(nullptr, device);
    ReflectionProbeRenderData data;
    data.InitWithTextures(NewTarget(kTexDim2D), nullptr, 0);
    ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCard);
    // Orthographic size 3: the 2-unit quad three units behind the probe fills the middle third.
    probe.lossyScale = Vector3f(3.0f, 3.0f, 1.0f);
    data.Render(&probe, kCubemapAllFaces, false);
    EXPECT_EQ(1, drawn);
    device->BeginFrame();
    ExpectMiddleAndCorners(ReadFace(data.captured, 0), kQuadColors[5], kCapturedBackground, "card");
    device->EndFrame();
    ExpectCaptureLeftNoTrace();
    EXPECT_TRUE(capture->GetOrthographic());
    EXPECT_FLOAT_EQ(3.0f, capture->GetOrthographicSize());
}
