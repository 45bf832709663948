// Test support: the forward scenes (ForwardSceneTestSupport.h) on the OpenGL core device
// (llvmpipe), drawn directly or through a threaded device client whose render thread executes on
// the same GL device, and whole fixture runs outside the test framework's own in either mode: the
// lit scene by the camera's cull and render or by the frame loop, lit cubes rendered into a cube
// render texture, and the lit scene with a GUITexture drawn over it by the camera's GUI layer.
#pragma once

#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"

#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/Graphics/GUI/GUIElement.h"
#include "Runtime/Graphics/GUI/GUILayer.h"
#include "Runtime/Graphics/GUI/GUITexture.h"
#include "Runtime/Graphics/GUI/GUITextureDrawing.h"
#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace forward_scene
{
const ColorRGBAf kOpaqueQuadColor(0.9f, 0.3f, 0.1f, 1.0f);
const ColorRGBAf kTransparentQuadColor(0.1f, 0.4f, 1.0f, 0.5f);

class ForwardSceneGL : public ForwardSceneOn<LlvmpipeProgramTest>
{
protected:
    // Everything the scene makes on the device from the hidden shaders on goes through the client.
    void BeforeSceneShaders() override
    {
        if (threaded)
            StartThreadedClient();
    }
    void AfterScene() override
    {
        if (client != nullptr)
            StopClient();
    }
    // What was made through the client goes through it before the client stops.
    void StopClient()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        GetTempBufferManager().DestroyAll();
        std::erase(textureObjects, static_cast<Object*>(target));
        DeleteObject(target);
        target = nullptr;
        // Every render texture the run made (shadow maps, cube faces) holds surfaces of the
        // client's: destroyed through the direct device later they would be read as its own.
        for (Object* texture : textureObjects)
            DeleteObject(texture);
        textureObjects.clear();
        // The shaders' state caches hold state objects the client made: the shaders go with it.
        DeleteBlitMaterials();
        for (size_t i = shaders.shaders.size(); i-- > 0;)
            DeleteObject(shaders.shaders[i]);
        shaders.shaders.clear();
        StopThreadedClient();
        // The camera took the client's back buffer when its target went: those surfaces went with
        // the client, and the camera stays current after the frame's passes.
        if (camera != nullptr)
            camera->ResetTargetBuffers();
    }
    // The fixture has its device and, for a threaded run, its client.
    bool Ready() const { return device != nullptr && (!threaded || client != nullptr); }

    // One opaque quad lit by the main light.
    void DrawOpaqueQuadScene()
    {
        AddQuad(Vector3f(0.3f, -0.2f, 0.0f), 2.5f, MakeMaterial(kOpaqueQuadColor));
        AddLight();
        EXPECT_EQ(1u, CullAndRender());
    }
    // A half-transparent quad in front of an opaque one, overlapping it on the right: the
    // transparent pass blends it over the opaque quad and the background.
    void DrawTransparentQuadScene()
    {
        if (transparentShader == nullptr)
            transparentShader = shaders.Add(MakeTransparentLitShaderData("Kavri/Test/ForwardLitTransparent"));
        AddQuad(Vector3f(0.8f, 0.0f, 0.5f), 2.0f, MakeMaterial(kOpaqueQuadColor));
        AddQuad(Vector3f(-0.6f, 0.0f, -0.5f), 2.0f, MakeMaterial(kTransparentQuadColor, transparentShader));
        AddLight();
        EXPECT_EQ(2u, CullAndRender());
    }
    // The light's colour on a face square to the camera (normal -Z).
    static float QuadLambert() { return Dot(Vector3f(0, 0, -1), kTowardsLight); }

    // Set before SetUp: the scene is drawn through a threaded device client.
    bool threaded = false;
    Shader* transparentShader = nullptr;
};

// One whole fixture run outside the test framework's own, in either device mode.
class ForwardSceneRun : public ForwardSceneGL
{
public:
    explicit ForwardSceneRun(bool threadedRun) { threaded = threadedRun; }
    void TestBody() override {}
    using ForwardSceneGL::SetUp;
    using ForwardSceneGL::TearDown;
    using ForwardSceneGL::CheckPixelLightScene;
    using ForwardSceneGL::Ready;
    using ForwardSceneGL::DrawOpaqueQuadScene;
    using ForwardSceneGL::DrawTransparentQuadScene;
    const std::vector<uint8_t>& Pixels() const { return pixels; }
    // The lit scene's read-back and its node count.
    std::pair<std::vector<uint8_t>, uint32_t> Draw()
    {
        AddLitScene(LitScene{});
        const uint32_t nodes = CullAndRender();
        return {pixels, nodes};
    }
    // The same through the frame loop.
    std::vector<uint8_t> DrawFrame()
    {
        AddLitScene(LitScene{});
        RenderFrameLoop();
        return pixels;
    }

    // Lit cubes of the cube scene's colours three units along each axis from the camera, rendered
    // into a 32 x 32 cube render texture; its six faces read back through the device in use.
    std::vector<std::vector<uint8_t>> DrawCube()
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            Vector3f at(0, 0, 0);
            at[face / 2] = face % 2 == 0 ? 3.0f : -3.0f;
            const uint8_t* rgb = kCubeSceneQuadColors[face];
            AddCube(at, 30.0f, MakeMaterial(ColorRGBAf(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f)));
        }
        AddLight();
        camera->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, 0));
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        RenderTexture* cube = NewTarget(kTexDimCube);
        std::vector<std::vector<uint8_t>> faces;
        if (!camera->RenderToCubemap(cube, kCubemapAllFaces, nullptr, nullptr, 1))
        {
            ADD_FAILURE() << "RenderToCubemap refused the cube";
            return faces;
        }
        GfxDevice& gfx = *GetGfxDevice();
        gfx.BeginFrame();
        for (int32_t face = 0; face < 6; ++face)
        {
            std::vector<uint8_t> read(size_t(kTargetSize) * kTargetSize * 4, 0);
            RenderTexture::SetActive(cube, 0, face, 0, 0);
            EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, kTargetSize, kTargetSize}, read.data(), int32_t(read.size())));
            faces.push_back(std::move(read));
        }
        gfx.EndFrame();
        // Made through the device in use: it goes before a threaded client does.
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        std::erase(textureObjects, static_cast<Object*>(cube));
        DeleteObject(cube);
        return faces;
    }

    // The lit scene with a GUITexture over it, drawn by the camera's GUI layer at the end of the
    // camera's render: a 4 x 4 texture of four coloured quarters in a 32-pixel inset centred on
    // the 64-pixel target, blended at the element's default colour (half grey, half alpha).
    std::vector<uint8_t> DrawWithGUITexture()
    {
        static const CameraRenderProvider kGUILayerStep = {.renderGUILayer = RenderCameraGUILayer};
        SetCameraRenderProvider(&kGUILayerStep);
        // The GUI vertex format comes into being with the engine's graphics.
        StaticVertexFormat::InitializeAll();
        ForgetGUIMaterials();
        ResetGUIMatrixState();
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        AddLitScene(LitScene{});
        GUILayer* layer = objects->Make<GUILayer>();
        camera->GetGameObjectPtr()->AddComponentInternal(layer);

        Texture2D* quarters =
            static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        EXPECT_TRUE(quarters->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
        ImageBuffer image;
        EXPECT_TRUE(quarters->GetWritableImage(image, 0, 0));
        const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x)
                std::memcpy(image.GetRowPtr(y) + x * 4, colours[(y / 2) * 2 + x / 2], 4);
        quarters->SetFilterMode(0);
        quarters->Apply(false, false);
        GameObject* element = objects->MakeGameObject("Element", nullptr, false);
        element->GetTransform()->SetLocalPosition(Vector3f(0.5f, 0.5f, 0));
        element->GetTransform()->SetLocalScale(Vector3f(0, 0, 1));
        GUITexture* texture = objects->Make<GUITexture>();
        texture->Reset();
        element->AddComponentInternal(texture);
        texture->m_PixelInset = Rectf(-16, -16, 32, 32);
        texture->SetTexture(quarters);
        element->Activate();

        CullAndRender();
        // What the GUI layer made goes through the device that made it, before a threaded client does.
        for (Material* material : {GetGUITextureMaterial(), GetGUIRoundedRectMaterial()})
            if (material != nullptr)
                DeleteObject(material);
        ForgetGUIMaterials();
        DeleteObject(quarters);
        // Declarations belong to the device that made them.
        if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
            registry->ClearAllDeclarations();
        StaticVertexFormat::ClearAll();
        DestroyGUIElementRegistry();
        CreateGUIElementRegistry();
        SetCameraRenderProvider(&CameraRenderTestSkybox());
        return pixels;
    }
};

// A whole run of the fixture Run (made with its threaded flag) outside the test framework's own, on
// the direct device and then through the threaded client: what draw gave in each (left empty where
// the run could not start or failed fatally, which is reported with the mode).
template <class Run, class Draw>
auto RunDirectAndThreaded(Draw draw) -> std::array<decltype(draw(std::declval<Run&>())), 2>
{
    std::array<decltype(draw(std::declval<Run&>())), 2> results;
    for (int i = 0; i < 2; ++i)
    {
        const char* mode = i == 1 ? "threaded" : "direct";
        Run run(i == 1);
        run.SetUp();
        if (run.Ready() && !::testing::Test::HasFatalFailure())
            results[size_t(i)] = draw(run);
        else
            ADD_FAILURE() << "no " << (i == 1 ? "threaded client" : "device");
        run.TearDown();
        if (::testing::Test::HasFatalFailure())
        {
            ADD_FAILURE() << mode;
            break;
        }
    }
    return results;
}
} // namespace forward_scene
