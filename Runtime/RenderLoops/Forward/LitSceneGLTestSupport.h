// Test support: lit scenes drawn end to end on the OpenGL core device (llvmpipe, 64 x 64): mesh
// filters and mesh renderers of built-in meshes with materials over the project's lit shader,
// culled by Camera::Cull and drawn by Camera::Render into the camera's target texture, and read
// back; directly, or through a threaded device client whose render thread executes on the same GL
// device.
#pragma once

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Render/CubeSceneGLTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Tools/DataWriter/LitShader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr int32_t kLitSceneSize = 64;
inline const ColorRGBAf kLitSceneBackground(0.1f, 0.2f, 0.3f, 1.0f);

class LitSceneGLTest : public CubeSceneGLTest
{
protected:
    void SetUp() override
    {
        CubeSceneGLTest::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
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
        camera->SetBackgroundColor(kLitSceneBackground);
        target = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        target->SetWidth(kLitSceneSize);
        target->SetHeight(kLitSceneSize);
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
            if (quadMesh != nullptr)
                quadMesh->ReleaseGpuBuffers();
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

    // Everything the scene makes on the device from the hidden shaders on goes through the client.
    void BeforeSceneShaders() override
    {
        if (threaded)
            StartThreadedClient();
    }
    // What was made through the client goes through it before the client stops.
    void StopClient()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
        GetTempBufferManager().DestroyAll();
        std::erase(textureObjects, static_cast<Object*>(target));
        DeleteObject(target);
        target = nullptr;
        // The shaders' state caches hold state objects the client made: the shaders go with it.
        DeleteBlitMaterials();
        for (size_t i = shaders.shaders.size(); i-- > 0;)
            DeleteObject(shaders.shaders[i]);
        shaders.shaders.clear();
        StopThreadedClient();
    }

    Material* MakeMaterial(const ColorRGBAf& color, Shader* materialShader = nullptr)
    {
        Material* material = Material::CreateMaterial(materialShader != nullptr ? materialShader : shader, 0);
        const float value[4] = {color.r, color.g, color.b, color.a};
        material->SetVector(PropertyNameToID("_Color"), value);
        materials.push_back(material);
        return material;
    }
    // A unit cube (or the given mesh) turned about the vertical axis, drawn with the material.
    GameObject* AddCube(const Vector3f& position, float turnDegrees, Material* material, uint32_t layer = 0, Mesh* shape = nullptr)
    {
        GameObject* gameObject = objects->MakeGameObject("Cube", nullptr, false);
        gameObject->GetTransform()->SetPositionAndRotation(position, AxisAngleToQuaternion(Vector3f(0, 1, 0), turnDegrees * 3.14159265f / 180.0f));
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
    // The fixture has its device and, for a threaded run, its client.
    bool Ready() const { return device != nullptr && (!threaded || client != nullptr); }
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
        // The frame loop makes the camera current while it renders: screen-sized temporaries take its size.
        CameraRegistry& registry = GetCameraRegistry();
        Camera* previousCamera = registry.GetCurrentCamera();
        registry.SetCurrentCamera(camera);
        camera->RenderDefault(results, GetDefaultPassContext(), kRenderFlagApplyViewport, nullptr);
        registry.SetCurrentCamera(previousCamera);
        pixels.assign(size_t(kLitSceneSize) * kLitSceneSize * 4, 0);
        GfxDevice& gfx = *GetGfxDevice();
        gfx.BeginFrame();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        EXPECT_TRUE(gfx.ReadPixels(RectInt{0, 0, kLitSceneSize, kLitSceneSize}, pixels.data(), int32_t(pixels.size())));
        gfx.EndFrame();
        return nodes;
    }
    // The read-back colour where the camera sees the world point.
    std::vector<int> At(const Vector3f& world)
    {
        const Vector3f screen = camera->WorldToScreenPoint(world);
        const int x = int(std::floor(screen.x)), y = int(std::floor(screen.y));
        EXPECT_TRUE(x >= 0 && x < kLitSceneSize && y >= 0 && y < kLitSceneSize) << x << ", " << y;
        if (!(x >= 0 && x < kLitSceneSize && y >= 0 && y < kLitSceneSize))
            return {};
        const uint8_t* p = &pixels[size_t(y * kLitSceneSize + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // The lit shader's colour under the main light at the lambert factor (0: ambient only).
    std::vector<int> Expected(const ColorRGBAf& color, float lambert) const
    {
        const float c[3] = {color.r, color.g, color.b};
        const float l[3] = {lightColor.r, lightColor.g, lightColor.b};
        std::vector<int> result;
        for (int i = 0; i < 3; ++i)
            result.push_back(int(std::lround(std::fmin(1.0f, c[i] * l[i] * lambert + c[i] * kLitShaderAmbient) * 255.0f)));
        return result;
    }
    static void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, const std::string& name)
    {
        ASSERT_EQ(3u, actual.size()) << name;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected[size_t(i)], actual[size_t(i)], 2) << name << " channel " << i;
    }

    // The built-in quad, which faces -Z, towards the camera.
    Mesh* QuadMesh()
    {
        if (quadMesh == nullptr)
        {
            quadMesh = objects->Make<Mesh>();
            MakeBuiltinMesh(kBuiltinMeshQuad, *quadMesh);
            quadMesh->CreateMesh();
        }
        return quadMesh;
    }
    GameObject* AddQuad(const Vector3f& position, float side, Material* material)
    {
        GameObject* quad = AddCube(position, 0.0f, material, 0, QuadMesh());
        quad->GetTransform()->SetLocalScale(Vector3f(side, side, 1));
        return quad;
    }

    // A directional light turned by the rotation (it shines along the turned +Z), in lightColor,
    // with the shadow settings given. Its light writes a record of its own from here on.
    void AddDirectionalLight(const Quaternionf& rotation, const ShadowSettings* shadows = nullptr)
    {
        const size_t index = lights.GetCount();
        SharedLightData& light = lights.Add(kLightDirectional, Vector3f(0, 10, 0), 10.0f, rotation);
        light.m_Color = lightColor;
        light.m_Intensity = 1.0f;
        if (shadows != nullptr)
            light.m_Shadows = *shadows;
        lights.GetLight(index).RefreshDerivedData();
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
    Mesh* quadMesh = nullptr;
    Camera* camera = nullptr;
    // The main light's colour, which Expected lights by.
    ColorRGBAf lightColor{1.0f, 1.0f, 0.0f, 1.0f};
    RenderTexture* target = nullptr;
    std::vector<Material*> materials;
    std::vector<uint8_t> pixels;
    // Set before SetUp: the scene is drawn through a threaded device client.
    bool threaded = false;
};

// A whole run of the fixture Run (made with its threaded flag) outside the test framework's own, on
// the direct device and then through the threaded client: what draw gave in each (left empty where
// the run could not start or failed fatally, which is reported with the mode).
template<class Run, class Draw>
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
