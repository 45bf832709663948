// The skybox ambient probe on the OpenGL core device (llvmpipe): a sky drawn as a cube around the
// camera that samples a cube render texture by direction, rendered into the six probe faces, read
// back and projected.
#include "Runtime/RenderLoops/Common/SkyboxAmbientProbe.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataWriter/CubeFilterShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    RenderTexture* s_SkyCube = nullptr;
    int s_SkyDraws = 0;

    // The sky: the cube around the camera, each corner carrying its own direction, drawn with the
    // material (a cube copy of the sky cube at level 0).
    void DrawCubeSky(Material& material, int32_t)
    {
        ++s_SkyDraws;
        GfxDevice& device = *GetGfxDevice();
        const int32_t channels = material.SetPass(0, &GetDefaultPassContext(), 0, false);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& face : kCubeFaceCornerDirections)
            for (const Vector3f& corner : face)
            {
                device.ImmediateTexCoordAll(corner.x, corner.y, corner.z);
                device.ImmediateVertex(corner.x, corner.y, corner.z);
            }
        device.ImmediateEnd();
    }

    class SkyboxAmbientProbeGL : public LlvmpipeShaderTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeShaderTest::SetUp();
            if (device == nullptr)
                return;
            shader = MakeShaderFromData(MakeCubeFilterShaderData("Hidden/CubeCopy"));
            sky = Material::CreateMaterial(shader, 0);

            s_SkyCube = static_cast<RenderTexture*>(
                ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
            s_SkyCube->SetWidth(16);
            s_SkyCube->SetHeight(16);
            s_SkyCube->SetDimension(kTexDimCube);
            s_SkyCube->SetDepthFormat(0);
            ASSERT_TRUE(s_SkyCube->Create());
            sky->SetTexture(FastPropertyName("_MainTex").index, s_SkyCube);
            sky->SetFloat(FastPropertyName("_Level").index, 0.0f);
            s_SkyDraws = 0;
            SkyboxAmbientProbeServices services;
            services.drawSkybox = DrawCubeSky;
            SetSkyboxAmbientProbeServices(services);
        }
        void TearDown() override
        {
            if (device != nullptr)
            {
                SetSkyboxAmbientProbeServices(SkyboxAmbientProbeServices());
                RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
                GetTempBufferManager().DestroyAll();
                DeleteObject(sky);
                DeleteObject(s_SkyCube);
                s_SkyCube = nullptr;
                DeleteObject(shader);
            }
            LlvmpipeShaderTest::TearDown();
        }
        void PaintSky(const float colors[6][4])
        {
            for (int32_t face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(s_SkyCube, 0, face, 0, 0);
                device->Clear(kGfxClearColor, colors[face], 1.0f, 0);
            }
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        }

        Shader* shader = nullptr;
        Material* sky = nullptr;
    };

    TEST_F(SkyboxAmbientProbeGL, UniformWhiteSkyGivesTheConstantTermOnly)
    {
        const float white[6][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        PaintSky(white);
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(ComputeSkyboxAmbientProbeIfAny(sky, sh));
        EXPECT_EQ(s_SkyDraws, 6);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(sh.sh[9 * c], 1.0f, 1e-3f) << c;
            for (int k = 1; k < 9; ++k)
                EXPECT_NEAR(sh.sh[9 * c + k], 0.0f, 1e-3f) << c << " " << k;
        }
    }

    TEST_F(SkyboxAmbientProbeGL, OneColourPerFaceChecksTheFaceTable)
    {
        // Red only on +X, green only on +Y, blue only on +Z: each channel's linear term points
        // along its axis, the others vanish.
        const float colors[6][4] = {{1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}};
        PaintSky(colors);
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(ComputeSkyboxAmbientProbeIfAny(sky, sh));
        const float linear = 0.325735f * 0.488603f * 2.0f * std::sqrt(2.0f) * std::atan(1.0f / std::sqrt(2.0f));
        // Coefficients 1, 2, 3 are -y, z and -x, each with a negative band scale for 1 and 3.
        const int axisCoefficient[3] = {3, 1, 2};
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(sh.sh[9 * c], 1.0f / 6.0f, 2e-3f) << c;
            for (int k = 1; k <= 3; ++k)
                EXPECT_NEAR(sh.sh[9 * c + k], k == axisCoefficient[c] ? linear : 0.0f, 2e-3f) << "channel " << c << " coefficient " << k;
        }
    }
}
