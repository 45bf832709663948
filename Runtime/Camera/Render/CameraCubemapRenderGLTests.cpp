// Rendering a camera into a cubemap on the OpenGL core device (llvmpipe): a camera in the middle of
// six coloured quads, one along each axis, rendered into a 32 x 32 cube render texture and into a
// readable Cubemap; every face read back sees the quad of its own axis in its middle, the camera's
// background at its corners, and the quad's marker where the face's view puts it.
#include "Runtime/Camera/Render/CameraCubemapRender.h"

#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/Cubemap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    constexpr int32_t kFaceSize = CubeSceneGLTest::kTargetSize;

    // The quad colours in face order +X, -X, +Y, -Y, +Z, -Z, and the camera's background.
    const auto& kFaceColors = kCubeSceneQuadColors;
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

    class CameraCubemapRenderGL : public CubeSceneGLTest
    {
    protected:
        void SetUp() override
        {
            CubeSceneGLTest::SetUp();
            if (device == nullptr || HasFatalFailure())
                return;
            // Each quad with a white marker in front of it, off its middle towards +u and +v of
            // the other two axes, so that a face turned or mirrored shows it in the wrong place.
            CreateAxisQuads(kCameraPosition);
            for (int32_t face = 0; face < 6; ++face)
                quads.push_back(CreateSquare(MarkerCentre(face), face / 2, kMarkerHalfSide));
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
            s_Test = nullptr;
            CubeSceneGLTest::TearDown();
        }

        // The scene, drawn where the forward loop ends its opaque geometry.
        void DrawQuads(Camera& camera)
        {
            VertexDeclaration* declaration = BeginQuads(camera);
            // Depth written, less-or-equal passes.
            device->SetDepthState(device->CreateDepthState(GfxDepthState{1, 4}));
            // Markers first: each stays in front of its quad only through the face's depth buffer.
            for (int32_t i = 0; i < 12; ++i)
            {
                const int32_t quad = (i + 6) % 12;
                DrawQuad(quads[size_t(quad)], quad < 6 ? kFaceColors[quad] : kMarker, declaration);
            }
            ++drawnFaces;
        }

        // The face's middle holds its axis's quad, its corners the background, and the marker lies
        // where the face's view and a square 90 degree projection put it (rows from the bottom).
        static void ExpectFace(const std::vector<uint8_t>& pixels, int32_t face, int32_t stride, const std::string& name,
            const uint8_t* background = kBackground)
        {
            ExpectMiddleAndCorners(pixels, kFaceColors[face], background, name + " face " + std::to_string(face), stride);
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

        Cubemap* NewCubemap()
        {
            Cubemap* cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
            cube->InitTexture(kFaceSize, kFaceSize, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4);
            cube->SetIsReadable(true);
            textureObjects.push_back(cube);
            return cube;
        }
        static inline CameraCubemapRenderGL* s_Test = nullptr;
        int32_t drawnFaces = 0;
    };
}

TEST_F(CameraCubemapRenderGL, EveryFaceOfACubeRenderTextureSeesTheQuadAlongItsAxis)
{
    ASSERT_NE(nullptr, device);
    RenderTexture* cube = NewTarget(kTexDimCube);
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
    RenderTexture* cube = NewTarget(kTexDimCube);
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
