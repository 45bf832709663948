// The project's flat-faced sky drawn on the OpenGL core device (llvmpipe) into a square target:
// looking along +Z every corner and the middle show the front face's colour (the corner rays'
// largest component is z); looking up, the up face's; and a nearer surface already in the depth
// buffer keeps its colour, the sky only filling what is left at the far plane.
#include "Runtime/Graphics/Drawing/SkyboxDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Asset/ShaderGLTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DataWriter/SkyboxShader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t kSize = 32;
// Face colours in the shader's order (+Z, -Z, +X, -X, +Y, -Y), exact in 8 bits.
const uint8_t kFaces[6][3] = {{64, 115, 204}, {204, 51, 51}, {51, 204, 51}, {204, 204, 51}, {230, 230, 242}, {77, 51, 26}};

class SkyboxDrawingGL : public LlvmpipeShaderTest
{
protected:
    void SetUp() override
    {
        LlvmpipeShaderTest::SetUp();
        if (device == nullptr || IsSkipped())
            return;
        StaticVertexFormat::InitializeAll();
        shaders.Install();
        Shader* shader = shaders.Add(MakeFlatFaceSkyShaderData());
        material = Material::CreateMaterial(shader, 0);
        for (int32_t face = 0; face < 6; ++face)
        {
            const float color[4] = {kFaces[face][0] / 255.0f, kFaces[face][1] / 255.0f, kFaces[face][2] / 255.0f, 1.0f};
            material->SetVector(PropertyNameToID(kFlatFaceSkyColorNames[face]), color);
        }
        GameObject* gameObject = objects.MakeGameObject("Camera");
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        camera->SetAspect(1.0f);
        target = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        target->SetWidth(kSize);
        target->SetHeight(kSize);
        target->SetDepthFormat(2);
        ASSERT_TRUE(target->Create());
        device->BeginFrame();
    }
    void TearDown() override
    {
        if (device != nullptr && target != nullptr)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
            device->EndFrame();
            ReleaseSkyboxBuffers();
            DeleteObject(target);
            DeleteObject(material);
            shaders.Restore();
        }
        LlvmpipeShaderTest::TearDown();
    }
    // The sky over a black target with its depth cleared to the far plane (or the given depth
    // over its left half), read back.
    std::vector<uint8_t> Draw(const Quaternionf& rotation, float leftHalfDepth = 1.0f)
    {
        camera->GetGameObjectPtr()->GetTransform()->SetRotation(rotation);
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        device->SetViewport(RectInt{0, 0, kSize, kSize});
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
        if (leftHalfDepth < 1.0f)
        {
            device->SetScissorRect(RectInt{0, 0, kSize / 2, kSize});
            device->Clear(kGfxClearDepth, black, leftHalfDepth, 0);
            device->DisableScissor();
        }
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());
        DrawSkybox(material, *camera);
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(ReadTargetPixels(*device, RectInt{0, 0, kSize, kSize}, pixels));
        return pixels;
    }
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y, const uint8_t* rgb, const char* what)
    {
        const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(rgb[c]), int(p[c]), 1) << what << " at " << x << ", " << y << " channel " << c;
    }

    SceneObjects objects;
    TestScriptMapper shaders;
    Material* material = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
};
} // namespace

TEST_F(SkyboxDrawingGL, TheCornersShowTheFaceTheCameraLooksAt)
{
    ASSERT_NE(nullptr, device);
    const std::vector<uint8_t> front = Draw(Quaternionf::identity());
    for (const auto& point : {std::pair{1, 1}, std::pair{kSize - 2, 1}, std::pair{1, kSize - 2}, std::pair{kSize - 2, kSize - 2}, std::pair{kSize / 2, kSize / 2}})
        ExpectPixel(front, point.first, point.second, kFaces[0], "looking along +Z");
    // A quarter turn about x takes the view axis from +Z to +Y.
    const std::vector<uint8_t> up = Draw(Quaternionf(-0.70710677f, 0.0f, 0.0f, 0.70710677f));
    ExpectPixel(up, 1, 1, kFaces[4], "looking up");
    ExpectPixel(up, kSize / 2, kSize / 2, kFaces[4], "looking up");
}

TEST_F(SkyboxDrawingGL, TheSkyFillsOnlyWhatTheSceneLeftAtTheFarPlane)
{
    ASSERT_NE(nullptr, device);
    const std::vector<uint8_t> pixels = Draw(Quaternionf::identity(), 0.5f);
    const uint8_t black[3] = {0, 0, 0};
    ExpectPixel(pixels, 2, kSize / 2, black, "the nearer surface");
    ExpectPixel(pixels, kSize - 3, kSize / 2, kFaces[0], "the free half");
}
