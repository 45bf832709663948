// Reflection probe captures on the OpenGL core device (llvmpipe) with the probe manager's hidden
// capture camera: a cube probe among six coloured quads, one along each axis from it, captured into
// a 32 x 32 cube render texture (every face read back: its axis's quad in the middle, the probe's
// 8-bit background at the corners), a partial capture keeping the other faces, and a card probe
// looking back along its forward axis. The quality shadow distance is the same after each.
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/CameraTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Tools/DataWriter/HiddenShaders.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    constexpr int32_t kSize = 32;

    const char* const kUnlitColorSource =
        "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "void main() {\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
        "}\n#endif\n"
        "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";

    // Quad colours in face order +X, -X, +Y, -Y, +Z, -Z.
    const uint8_t kQuadColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    const Vector3f kProbePosition(1.0f, -2.0f, 0.5f);
    // The capture stores each component as the 8-bit value it becomes: 1.7 is 255, 0.5 is 128.
    const ColorRGBAf kProbeBackground(0.5f, 0.25f, 1.7f, 0.0f);
    const uint8_t kCapturedBackground[3] = {128, 64, 255};
    constexpr float kQualityShadowDistance = 150.0f;

    class ProbeScene : public CameraRenderTestBase
    {
    public:
        void TestBody() override {}
        using CameraRenderTestBase::SetUp;
        using CameraRenderTestBase::TearDown;
    };

    class ReflectionProbeCaptureGL : public LlvmpipeProgramTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeProgramTest::SetUp();
            if (device == nullptr)
                return;
            scene.SetUp();
            InstallAsCurrentDevice();
            InstallCameraTargetServices();
            CreateRenderSurfaceOwnerMap();
            InstallRenderTexturePoolProvider();
            quality.SetShadowDistance(kQualityShadowDistance);
            // The cube target takes its faces through the blit copy shader.
            m_SavedMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
            mapper = static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
            SetManagerByIndex(kManagerScriptMapper, mapper);
            ReleaseBlitMaterials();
            for (const char* name : GetHiddenShaderNames())
            {
                ShaderFileData data = MakeHiddenShaderData(name);
                Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
                ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
                shader->OnLoaded();
                mapper->AddShader(*shader);
                objects.push_back(shader);
            }
            GLSLProgramCreateInfo info;
            s_Program = Create(kUnlitColorSource, info);
            ASSERT_TRUE(s_Program->IsSupported());
            // A quad of side 2 three units along each axis from the probe.
            for (int32_t face = 0; face < 6; ++face)
            {
                const int32_t axis = face / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
                const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                float vertices[6][3];
                for (int32_t i = 0; i < 6; ++i)
                {
                    float* p = vertices[i];
                    p[0] = kProbePosition.x, p[1] = kProbePosition.y, p[2] = kProbePosition.z;
                    p[axis] += face % 2 == 0 ? 3.0f : -3.0f;
                    p[u] += corners[i][0];
                    p[v] += corners[i][1];
                }
                GfxBufferDesc desc = {};
                desc.size = sizeof(vertices);
                desc.target = kGLBufferFlagVertex;
                desc.stride = 12;
                s_Quads[face] = device->CreateBuffer(desc, vertices, 0);
                buffers.push_back(s_Quads[face]);
            }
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
                GetTempBufferManager().DestroyAll();
                for (Object* texture : textures)
                    DeleteObject(texture);
                for (int32_t i = 0; i < kBlitMaterialCount; ++i)
                    if (Material* material = GetBlitMaterial(i))
                        objects.push_back(material);
                ReleaseBlitMaterials();
                for (size_t i = objects.size(); i-- > 0;)
                    DeleteObject(objects[i]);
                SetManagerByIndex(kManagerScriptMapper, m_SavedMapper);
                DeleteObject(mapper);
                scene.TearDown();
                installed = false;
            }
            s_Test = nullptr;
            LlvmpipeProgramTest::TearDown();
        }

        // The probe's surroundings, drawn where the render loop draws the sky: the camera's
        // background, then the quads.
        void DrawQuads(Camera& camera)
        {
            const ColorRGBAf background = camera.GetBackgroundColor();
            const float clear[4] = {background.r, background.g, background.b, 1.0f};
            device->Clear(kGfxClearColor, clear, 1.0f, 0);
            device->SetProjectionMatrix(camera.GetProjectionMatrix());
            device->SetViewMatrix(camera.GetWorldToCameraMatrix());
            device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0.0f, 0.0f, 1}));
            VertexChannelLayout layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
            VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
            for (int32_t face = 0; face < 6; ++face)
            {
                const float color[4] = {kQuadColors[face][0] / 255.0f, kQuadColors[face][1] / 255.0f, kQuadColors[face][2] / 255.0f, 1.0f};
                SetProgram(s_Program, "_Color", color);
                const VertexStreamSource stream = {s_Quads[face], 12};
                DrawBuffersRange range = {};
                range.vertexCount = 6;
                device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
            }
            ++drawn;
        }

        // The middle holds the quad's colour, the four corners the background.
        static void ExpectImage(const std::vector<uint8_t>& pixels, const uint8_t* middle, const uint8_t* background, const std::string& name)
        {
            const int32_t points[5][2] = {{kSize / 2, kSize / 2}, {1, 1}, {kSize - 2, 1}, {1, kSize - 2}, {kSize - 2, kSize - 2}};
            for (int32_t i = 0; i < 5; ++i)
            {
                const uint8_t* p = &pixels[size_t(points[i][1] * kSize + points[i][0]) * 4];
                const uint8_t* expected = i == 0 ? middle : background;
                for (int32_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(int(expected[c]), int(p[c]), 1) << name << " point " << i << " channel " << c;
            }
        }
        std::vector<uint8_t> Read(RenderTexture* texture, int32_t face)
        {
            std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
            RenderTexture::SetActive(texture, 0, face, 0, 0);
            EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, kSize, kSize}, pixels.data(), int32_t(pixels.size())));
            return pixels;
        }
        RenderTexture* NewTarget(int32_t dimension)
        {
            RenderTexture* texture = static_cast<RenderTexture*>(
                ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
            texture->SetWidth(kSize);
            texture->SetHeight(kSize);
            texture->SetDimension(dimension);
            texture->SetDepthFormat(0);
            textures.push_back(texture);
            EXPECT_TRUE(texture->Create());
            return texture;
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
        static inline GLSLProgramGLES* s_Program = nullptr;
        static inline GfxBuffer* s_Quads[6] = {};
        ProbeScene scene;
        CameraRenderProvider m_Provider;
        QualitySettings quality{kMemDefault};
        ScopedManager qualityInstalled{kManagerQualitySettings, &quality};
        ScriptMapper* mapper = nullptr;
        GameManager* m_SavedMapper = nullptr;
        Camera* capture = nullptr;
        std::vector<Object*> objects;
        std::vector<Object*> textures;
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
        ExpectImage(Read(data.captured, face), kQuadColors[face], kCapturedBackground, "face " + std::to_string(face));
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
        ExpectImage(Read(data.captured, face), kQuadColors[face], face == 1 || face == 4 ? redrawn : kCapturedBackground,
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
    ExpectImage(Read(data.captured, 0), kQuadColors[5], kCapturedBackground, "card");
    device->EndFrame();
    ExpectCaptureLeftNoTrace();
    EXPECT_TRUE(capture->GetOrthographic());
    EXPECT_FLOAT_EQ(3.0f, capture->GetOrthographicSize());
}
