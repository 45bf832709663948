// Rendering a camera into a cubemap on the OpenGL core device (llvmpipe): a camera in the middle of
// six coloured quads, one along each axis, rendered into a 32 x 32 cube render texture and into a
// readable Cubemap; every face read back sees the quad of its own axis in its middle, the camera's
// background at its corners, and the quad's marker where the face's view puts it.
#include "Runtime/Camera/Render/CameraCubemapRender.h"

#include "Runtime/Camera/Blit/Blit.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Images/RenderSurfaceOwnerMap.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Textures/CameraTargetServices.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Tools/DataWriter/HiddenShaders.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    constexpr int32_t kFaceSize = 32;

    // Object-space positions through the built-in view-projection matrix, the value "_Color".
    const char* const kUnlitColorSource =
        "#ifdef VERTEX\n#version 150\nin vec4 in_POSITION0;\nuniform vec4 hlslcc_mtx4x4kavri_MatrixVP[4];\n"
        "void main() {\n"
        "    gl_Position = hlslcc_mtx4x4kavri_MatrixVP[0] * in_POSITION0.x + hlslcc_mtx4x4kavri_MatrixVP[1] * in_POSITION0.y +\n"
        "        hlslcc_mtx4x4kavri_MatrixVP[2] * in_POSITION0.z + hlslcc_mtx4x4kavri_MatrixVP[3];\n"
        "}\n#endif\n"
        "#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";

    // The quad colours in face order +X, -X, +Y, -Y, +Z, -Z, and the camera's background.
    const uint8_t kFaceColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    const uint8_t kBackground[3] = {64, 64, 64};
    const Vector3f kCameraPosition(1.0f, -2.0f, 0.5f);
    const uint8_t kMarker[3] = {255, 255, 255};
    constexpr float kMarkerHalfSide = 0.35f;

    // The marker of the face's quad: just in front of it, 0.6 along each of the other two axes.
    Vector3f MarkerCentre(int32_t face)
    {
        const int32_t axis = face / 2;
        Vector3f centre = kCameraPosition;
        centre[axis] += face % 2 == 0 ? 2.9f : -2.9f;
        centre[(axis + 1) % 3] += 0.6f;
        centre[(axis + 2) % 3] += 0.6f;
        return centre;
    }

    // The camera's render state, with the GL device in place of the recording one.
    class CubeScene : public CameraRenderTestBase
    {
    public:
        void TestBody() override {}
        using CameraRenderTestBase::SetUp;
        using CameraRenderTestBase::TearDown;
    };

    class CameraCubemapRenderGL : public LlvmpipeProgramTest
    {
    protected:
        void SetUp() override
        {
            LlvmpipeProgramTest::SetUp();
            if (device == nullptr)
                return;
            scene.SetUp();
            InstallAsCurrentDevice();
            // The render textures' own target binding, in place of the recording fixture's.
            InstallCameraTargetServices();
            CreateRenderSurfaceOwnerMap();
            InstallRenderTexturePoolProvider();
            // The cube render texture takes its faces through the blit copy shader.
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
            // One quad of side 2 three units along each axis from the camera, in world space.
            // Each with a white marker in front of it, off its middle towards +u and +v of the
            // other two axes, so that a face turned or mirrored shows it in the wrong place.
            for (int32_t quad = 0; quad < 12; ++quad)
            {
                const int32_t face = quad % 6, axis = face / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
                const bool marker = quad >= 6;
                const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
                float vertices[6][3];
                for (int32_t i = 0; i < 6; ++i)
                {
                    const Vector3f centre = MarkerCentre(face);
                    float* p = vertices[i];
                    p[0] = kCameraPosition.x, p[1] = kCameraPosition.y, p[2] = kCameraPosition.z;
                    p[axis] += face % 2 == 0 ? 3.0f : -3.0f;
                    if (marker)
                        p[axis] = centre[axis], p[u] = centre[u], p[v] = centre[v];
                    p[u] += corners[i][0] * (marker ? kMarkerHalfSide : 1.0f);
                    p[v] += corners[i][1] * (marker ? kMarkerHalfSide : 1.0f);
                }
                GfxBufferDesc desc = {};
                desc.size = sizeof(vertices);
                desc.target = kGLBufferFlagVertex;
                desc.stride = 12;
                s_Quads[quad] = device->CreateBuffer(desc, vertices, 0);
                buffers.push_back(s_Quads[quad]);
            }
            s_Test = this;

            scene.camera->GetGameObjectPtr()->GetTransform()->SetPosition(kCameraPosition);
            scene.camera->SetBackgroundColor(ColorRGBAf(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f));
            // The camera clears to its background itself; the quads come with its opaque geometry.
            scene.camera->SetClearFlags(2);
            SetCommandBufferExecuteProvider([](RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t instanceID) {
                if (event == kCameraEventAfterForwardOpaque && instanceID == s_Test->scene.camera->GetInstanceID())
                    s_Test->DrawQuads(*s_Test->scene.camera);
            });
        }
        void TearDown() override
        {
            if (device != nullptr)
            {
                RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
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

        // The scene, drawn where the forward loop ends its opaque geometry.
        void DrawQuads(Camera& camera)
        {
            device->SetProjectionMatrix(camera.GetProjectionMatrix());
            device->SetViewMatrix(camera.GetWorldToCameraMatrix());
            device->SetRasterState(device->CreateRasterState(GfxRasterState{0, 0.0f, 0.0f, 1}));
            // Depth written, less-or-equal passes.
            device->SetDepthState(device->CreateDepthState(GfxDepthState{1, 4}));
            VertexChannelLayout layout = {};
            layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
            VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
            // Markers first: each stays in front of its quad only through the face's depth buffer.
            for (int32_t i = 0; i < 12; ++i)
            {
                const int32_t quad = (i + 6) % 12;
                const uint8_t* rgb = quad < 6 ? kFaceColors[quad] : kMarker;
                const float color[4] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
                SetProgram(s_Program, "_Color", color);
                const VertexStreamSource stream = {s_Quads[quad], 12};
                DrawBuffersRange range = {};
                range.vertexCount = 6;
                device->DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration, 1u << kShaderChannelVertex);
            }
            ++drawnFaces;
        }

        // The face's middle holds its axis's quad, its corners the background, and the marker lies
        // where the face's view and a square 90 degree projection put it (rows from the bottom).
        static void ExpectFace(const std::vector<uint8_t>& pixels, int32_t face, int32_t stride, const std::string& name,
            const uint8_t* background = kBackground)
        {
            const int32_t middle = kFaceSize / 2;
            const int32_t points[5][2] = {{middle, middle}, {1, 1}, {kFaceSize - 2, 1}, {1, kFaceSize - 2}, {kFaceSize - 2, kFaceSize - 2}};
            for (int32_t i = 0; i < 5; ++i)
            {
                const uint8_t* p = &pixels[size_t(points[i][1] * kFaceSize + points[i][0]) * size_t(stride)];
                const uint8_t* expected = i == 0 ? kFaceColors[face] : background;
                for (int32_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(int(expected[c]), int(p[c]), 1) << name << " face " << face << " point " << i << " channel " << c;
            }
            const Vector3f view = GetCubemapFaceWorldToCamera(face, kCameraPosition).MultiplyPoint3(MarkerCentre(face));
            const int32_t x = int32_t((view.x / -view.z * 0.5f + 0.5f) * kFaceSize);
            const int32_t y = int32_t((view.y / -view.z * 0.5f + 0.5f) * kFaceSize);
            // The marker's middle, and the same point mirrored across the face's middle on each axis.
            const int32_t spots[3][2] = {{x, y}, {kFaceSize - 1 - x, y}, {x, kFaceSize - 1 - y}};
            for (int32_t i = 0; i < 3; ++i)
            {
                const uint8_t* p = &pixels[size_t(spots[i][1] * kFaceSize + spots[i][0]) * size_t(stride)];
                const uint8_t* expected = i == 0 ? kMarker : kFaceColors[face];
                for (int32_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(int(expected[c]), int(p[c]), 1) << name << " face " << face << " marker spot " << i << " channel " << c;
            }
        }

        std::vector<uint8_t> ReadFace(RenderTexture* cube, int32_t face)
        {
            std::vector<uint8_t> pixels(size_t(kFaceSize) * kFaceSize * 4);
            RenderTexture::SetActive(cube, 0, face, 0, 0);
            EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, kFaceSize, kFaceSize}, pixels.data(), int32_t(pixels.size())));
            return pixels;
        }
        Cubemap* NewCubemap()
        {
            Cubemap* cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
            cube->InitTexture(kFaceSize, kFaceSize, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4);
            cube->SetIsReadable(true);
            textures.push_back(cube);
            return cube;
        }
        RenderTexture* NewCubeRenderTexture()
        {
            RenderTexture* texture = static_cast<RenderTexture*>(
                ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
            texture->SetWidth(kFaceSize);
            texture->SetHeight(kFaceSize);
            texture->SetDimension(kTexDimCube);
            texture->SetDepthFormat(0);
            textures.push_back(texture);
            EXPECT_TRUE(texture->Create());
            return texture;
        }

        static inline CameraCubemapRenderGL* s_Test = nullptr;
        static inline GLSLProgramGLES* s_Program = nullptr;
        static inline GfxBuffer* s_Quads[12] = {};
        CubeScene scene;
        ScriptMapper* mapper = nullptr;
        GameManager* m_SavedMapper = nullptr;
        std::vector<Object*> objects;
        std::vector<Object*> textures;
        int32_t drawnFaces = 0;
    };
}

TEST_F(CameraCubemapRenderGL, EveryFaceOfACubeRenderTextureSeesTheQuadAlongItsAxis)
{
    ASSERT_NE(nullptr, device);
    RenderTexture* cube = NewCubeRenderTexture();
    const float fieldOfView = scene.camera->GetFieldOfView();
    LogTestCapture log;
    ASSERT_TRUE(scene.camera->RenderToCubemap(cube, kCubemapAllFaces, nullptr, nullptr, 1));
    EXPECT_TRUE(log.ListenedTexts().empty()) << log.AllPrinted();
    EXPECT_EQ(6, drawnFaces);
    device->BeginFrame();
    for (int32_t face = 0; face < 6; ++face)
        ExpectFace(ReadFace(cube, face), face, 4, "cube render texture");
    device->EndFrame();
    EXPECT_FLOAT_EQ(fieldOfView, scene.camera->GetFieldOfView());
    EXPECT_TRUE(scene.camera->IsImplicitWorldToCamera());
    EXPECT_EQ(0, scene.camera->GetTargetTextureID());
}

TEST_F(CameraCubemapRenderGL, EveryFaceOfAReadableCubemapSeesTheQuadAlongItsAxis)
{
    ASSERT_NE(nullptr, device);
    Cubemap* cube = NewCubemap();
    LogTestCapture log;
    ASSERT_TRUE(scene.camera->RenderToCubemap(cube, kCubemapAllFaces, nullptr, nullptr, 1));
    EXPECT_TRUE(log.ListenedTexts().empty()) << log.AllPrinted();
    EXPECT_EQ(6, drawnFaces);
    for (int32_t face = 0; face < 6; ++face)
    {
        std::vector<ColorRGBA32> texels(size_t(kFaceSize) * kFaceSize);
        ASSERT_TRUE(cube->GetPixels32Rect(0, 0, kFaceSize, kFaceSize, 0, texels.data(), face));
        std::vector<uint8_t> pixels(texels.size() * 4);
        for (size_t i = 0; i < texels.size(); ++i)
            pixels[i * 4] = texels[i].r, pixels[i * 4 + 1] = texels[i].g, pixels[i * 4 + 2] = texels[i].b, pixels[i * 4 + 3] = texels[i].a;
        ExpectFace(pixels, face, 4, "Cubemap");
    }
    EXPECT_EQ(0, GetTempBufferManager().GetInUseCount()) << "the face texture went back to the pool";
}

TEST_F(CameraCubemapRenderGL, APartialCaptureRedrawsItsFacesAndKeepsTheOthers)
{
    ASSERT_NE(nullptr, device);
    RenderTexture* cube = NewCubeRenderTexture();
    ASSERT_TRUE(scene.camera->RenderToCubemap(cube, kCubemapAllFaces, nullptr, nullptr, 1));
    // A new background, and only +Y and -Z redrawn.
    const uint8_t redrawn[3] = {128, 32, 0};
    scene.camera->SetBackgroundColor(ColorRGBAf(redrawn[0] / 255.0f, redrawn[1] / 255.0f, redrawn[2] / 255.0f, 1.0f));
    drawnFaces = 0;
    ASSERT_TRUE(scene.camera->RenderToCubemap(cube, (1u << 2) | (1u << 5), nullptr, nullptr, 1));
    EXPECT_EQ(2, drawnFaces);
    // No face chosen renders nothing and succeeds.
    ASSERT_TRUE(scene.camera->RenderToCubemap(cube, 0, nullptr, nullptr, 1));
    EXPECT_EQ(2, drawnFaces);
    device->BeginFrame();
    for (int32_t face = 0; face < 6; ++face)
        ExpectFace(ReadFace(cube, face), face, 4, "partial capture", face == 2 || face == 5 ? redrawn : kBackground);
    device->EndFrame();
    EXPECT_TRUE(scene.camera->IsImplicitWorldToCamera());
    EXPECT_TRUE(scene.camera->IsImplicitAspect());
    EXPECT_EQ(0, scene.camera->GetTargetTextureID());
}
