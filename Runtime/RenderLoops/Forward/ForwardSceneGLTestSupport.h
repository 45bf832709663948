// Test support: a lit scene drawn end to end on the OpenGL core device (llvmpipe, 64 x 64): mesh
// filters and mesh renderers of built-in cubes with materials over a small lit shader of our own,
// one directional light, and a camera drawing into a target texture of its own; the scene may be
// drawn directly or through a threaded device client whose render thread executes on the same GL
// device. Cull and render as the frame loop does, read the target back, compare with the light.
#pragma once

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDeviceTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Tools/DataWriter/LitShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ForwardScene
{
constexpr float kAmbient = kLitShaderAmbient;
constexpr int32_t kSize = 64;
constexpr float kPi = 3.14159265f;
const ColorRGBAf kBackground(0.1f, 0.2f, 0.3f, 1.0f);
// Channels at 0 or 1 come through the colour-space conversion unchanged.
const ColorRGBAf kLightColor(1.0f, 1.0f, 0.0f, 1.0f);
// The light shines along (-1, 0, 1) / sqrt 2: towards it is (1, 0, -1) / sqrt 2.
const Vector3f kTowardsLight(0.70710677f, 0.0f, -0.70710677f);
constexpr uint32_t kHiddenLayer = 5;

// Two cubes in view, one turned to the light and one square to the camera, and a third in view on a
// layer the camera leaves out.
struct LitScene
{
    ColorRGBAf purple{0.6f, 0.4f, 0.8f, 1.0f}, green{0.2f, 0.8f, 0.4f, 1.0f}, red{1.0f, 0.0f, 0.0f, 1.0f};
    // Turned by 45 degrees: its former -Z face looks along (-1, 0, -1), square to the light, its
    // former +X face along (1, 0, -1), straight at it.
    Vector3f turnedAt{-1.2f, 0.0f, 0.0f};
    // Square to the camera: its front face and its -X face are at 45 and 135 degrees to the light.
    Vector3f squareAt{1.2f, 0.0f, 0.0f};
    // In view, on a layer the camera leaves out.
    Vector3f hiddenAt{0.0f, 1.3f, 0.0f};
};

class ForwardSceneGL : public CubeSceneGLTest
{
protected:
    void SetUp() override
    {
        CubeSceneGLTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        // Everything the scene makes on the device from here on goes through the client.
        if (threaded)
            StartClient();
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        m_PreviousRegistry = GetRendererUpdateRegistry();
        SetRendererUpdateRegistry(&m_Registry);
        MeshRenderer::InitializeClass();
        MessageHandlers* table = GetMessageHandlers();
        MeshFilter::RegisterMessageHandlers(*table);
        MeshRenderer::RegisterMessageHandlers(*table);
        table->BuildMessageHandlerTable();

        shader = shaders.Add(MakeLitShaderData("Kavri/Test/ForwardLit"));
        mesh = objects->Make<Mesh>();
        MakeBuiltinMesh(kBuiltinMeshCube, *mesh);
        mesh->CreateMesh();

        camera = scene.camera;
        camera->SetFieldOfView(60.0f);
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(kBackground);
        camera->SetCullingMask(~(1u << kHiddenLayer));
        target = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        target->SetWidth(kSize);
        target->SetHeight(kSize);
        target->SetDimension(kTexDim2D);
        target->SetDepthFormat(2);
        textureObjects.push_back(target);
        ASSERT_TRUE(target->Create());
        camera->SetTargetTexture(target->GetInstanceID());
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            if (camera != nullptr)
                camera->SetTargetTexture(0);
            lights.Clear();
            if (mesh != nullptr)
                mesh->ReleaseGpuBuffers();
            objects.reset();
            for (Material* material : materials)
                DeleteObject(material);
            SetRendererUpdateRegistry(m_PreviousRegistry);
            GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
            if (client != nullptr)
                StopClient();
        }
        CubeSceneGLTest::TearDown();
    }

    // A device client in the threaded mode in front of the fixture's GL device: its render thread
    // takes the context and executes what the scene records.
    void StartClient()
    {
        s_Backend = device;
        client = CreateTestDeviceWithClient(kGfxThreadingModeThreaded, [](int32_t) -> GfxDevice* { return s_Backend; });
        ASSERT_NE(nullptr, client);
        ASSERT_NE(static_cast<GfxDevice*>(device), client);
        SetGfxDevice(client);
    }
    // What was made through the client goes through it; then the context comes back to this
    // thread and the GL device stays the fixture's (the worker would delete its device: it gets a
    // stand-in to delete instead).
    void StopClient()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        GetTempBufferManager().DestroyAll();
        std::erase(textureObjects, static_cast<Object*>(target));
        DeleteObject(target);
        target = nullptr;
        // The shaders' state caches hold state objects the client made: the shaders go with it.
        for (size_t i = shaders.shaders.size(); i-- > 0;)
            DeleteObject(shaders.shaders[i]);
        shaders.shaders.clear();
        GfxDeviceClient* threadedClient = static_cast<GfxDeviceClient*>(client);
        threadedClient->AcquireDeviceOnCurrentThread();
        threadedClient->GetWorker()->SetDevice(KAVRI_NEW(NullGfxDevice, kMemGfxDevice)(kMemGfxDevice));
        DestroyTestDeviceWithClient(client, nullptr);
        client = nullptr;
        s_Backend = nullptr;
        SetGfxDevice(device);
        SetBackendGfxDevice(device);
    }

    // Over the lit shader unless another is given.
    Material* MakeMaterial(const ColorRGBAf& color, Shader* over = nullptr)
    {
        Material* material = Material::CreateMaterial(over != nullptr ? over : shader, 0);
        const float value[4] = {color.r, color.g, color.b, color.a};
        material->SetVector(PropertyNameToID("_Color"), value);
        materials.push_back(material);
        return material;
    }
    // A unit cube (or the given mesh) turned about the vertical axis, drawn with the material.
    GameObject* AddCube(const Vector3f& position, float turnDegrees, Material* material, uint32_t layer = 0, Mesh* shape = nullptr)
    {
        GameObject* gameObject = objects->MakeGameObject("Cube", nullptr, false);
        gameObject->GetTransform()->SetPositionAndRotation(position, AxisAngleToQuaternion(Vector3f(0, 1, 0), turnDegrees * kPi / 180.0f));
        gameObject->SetLayer(layer);
        MeshFilter* filter = objects->Make<MeshFilter>();
        gameObject->AddComponentInternal(filter);
        MeshRenderer* renderer = objects->Make<MeshRenderer>();
        gameObject->AddComponentInternal(renderer);
        filter->SetSharedMesh((shape != nullptr ? shape : mesh)->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material->GetInstanceID());
        gameObject->Activate();
        return gameObject;
    }
    void AddLitScene(const LitScene& scene)
    {
        AddCube(scene.turnedAt, 45.0f, MakeMaterial(scene.purple));
        AddCube(scene.squareAt, 0.0f, MakeMaterial(scene.green));
        AddCube(scene.hiddenAt, 0.0f, MakeMaterial(scene.red), kHiddenLayer);
        AddLight();
    }
    // The directional light, shining along -kTowardsLight.
    void AddLight()
    {
        SharedLightData& light = lights.Add(kLightDirectional, Vector3f(0, 10, 0), 10.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), -kPi / 4.0f));
        light.m_Color = kLightColor;
        light.m_Intensity = 1.0f;
        lights.GetLight(0).RefreshDerivedData();
    }

    // Cull and render the camera as the frame loop does; the number of nodes the cull gave.
    uint32_t CullAndRender()
    {
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        CullResults results;
        camera->Cull(results, 0);
        EXPECT_TRUE(results.culled);
        uint32_t nodes = 0;
        if (results.sharedSceneData != nullptr)
        {
            results.sharedSceneData->queue->WaitForJobs();
            nodes = results.sharedSceneData->queue->GetSize();
        }
        camera->RenderDefault(results, GetDefaultPassContext(), kRenderFlagApplyViewport, nullptr);
        ReadTarget();
        return nodes;
    }
    // The frame loop over every listed camera, then the target read back.
    void RenderFrameLoop()
    {
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        RenderAllCameras();
        ReadTarget();
    }
    void ReadTarget()
    {
        pixels.assign(size_t(kSize) * kSize * 4, 0);
        GfxDevice& gfx = *GetGfxDevice();
        gfx.BeginFrame();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, kSize, kSize}, pixels.data(), int32_t(pixels.size())));
        gfx.EndFrame();
    }
    // The read-back colour where the camera sees the world point.
    std::vector<int> At(const Vector3f& world)
    {
        const Vector3f screen = camera->WorldToScreenPoint(world);
        const int x = int(std::floor(screen.x)), y = int(std::floor(screen.y));
        EXPECT_TRUE(x >= 0 && x < kSize && y >= 0 && y < kSize) << x << ", " << y;
        if (!(x >= 0 && x < kSize && y >= 0 && y < kSize))
            return {};
        const uint8_t* p = &pixels[size_t(y * kSize + x) * 4];
        return {p[0], p[1], p[2]};
    }
    static std::vector<int> Expected(const ColorRGBAf& color, float lambert)
    {
        const float c[3] = {color.r, color.g, color.b};
        const float l[3] = {kLightColor.r, kLightColor.g, kLightColor.b};
        std::vector<int> result;
        for (int i = 0; i < 3; ++i)
            result.push_back(int(std::lround(std::fmin(1.0f, c[i] * l[i] * lambert + c[i] * kAmbient) * 255.0f)));
        return result;
    }
    static void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, const std::string& name)
    {
        ASSERT_EQ(3u, actual.size()) << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[size_t(i)], actual[size_t(i)], 2) << name << " channel " << i;
    }

    // A point light beside the main light: the quad's light list holds it as a pixel light, so the
    // additive pass adds its colour, only inside the light's scissor rectangle.
    void CheckPixelLightScene()
    {
        quality.SetPixelLightCount(4);
        const ColorRGBAf color(0.6f, 0.4f, 0.5f, 1.0f);
        // The built-in quad faces -Z, towards the camera; five units a side.
        Mesh* quadMesh = objects->Make<Mesh>();
        MakeBuiltinMesh(kBuiltinMeshQuad, *quadMesh);
        quadMesh->CreateMesh();
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(color), 0, quadMesh)->GetTransform()->SetLocalScale(Vector3f(5, 5, 1));
        AddLight();
        const Vector3f lightAt(1.0f, 0.5f, -1.0f);
        SharedLightData& point = lights.Add(kLightPoint, lightAt, 1.6f);
        point.m_Color = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
        point.m_Intensity = 1.0f;
        lights.GetLight(1).RefreshDerivedData();

        EXPECT_EQ(1u, CullAndRender());
        const float mainLambert = Dot(Vector3f(0, 0, -1), kTowardsLight);
        std::vector<int> base = Expected(color, mainLambert);
        // Straight below the point light its direction is the normal: all of its blue is added.
        std::vector<int> lit = base;
        lit[2] = int(std::lround(std::fmin(1.0f, color.b * kAmbient + color.b) * 255.0f));
        ExpectNear(lit, At(Vector3f(lightAt.x, lightAt.y, 0)), "below the point light");
        // Far from the light the additive pass would still add a quarter of its blue without the scissor.
        ExpectNear(base, At(Vector3f(-2.0f, -1.5f, 0)), "outside the light's rectangle");
        quadMesh->ReleaseGpuBuffers();
    }

    RendererUpdateRegistry m_Registry;
    RendererUpdateRegistry* m_PreviousRegistry = nullptr;
    ScopedSceneRendererTable m_Table;
    QualitySettings quality{kMemDefault};
    ScopedManager qualityInstalled{kManagerQualitySettings, &quality};
    LightCullingTest::LightScene lights;
    std::unique_ptr<SceneObjects> objects = std::make_unique<SceneObjects>();
    Shader* shader = nullptr;
    Mesh* mesh = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    std::vector<Material*> materials;
    std::vector<uint8_t> pixels;
    // Set before SetUp: the scene is drawn through a threaded device client.
    bool threaded = false;
    GfxDevice* client = nullptr;
    static inline GfxDeviceGLES* s_Backend = nullptr;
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
    bool Ready() const { return device != nullptr && (!threaded || client != nullptr); }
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
};
} // namespace ForwardScene
