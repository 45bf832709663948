// Test support: scenes drawn end to end on a real device (64 x 64), over the device fixture
// DeviceTest (OpenGL core on llvmpipe or Vulkan on lavapipe): mesh filters and mesh renderers of
// built-in meshes with materials over a small lit shader of our own, directional and point
// lights, culled by Camera::Cull and drawn by Camera::Render through the forward loop into the
// camera's target texture (or by the frame loop over every listed camera), and the checks of the
// read-back: the lit scene (each face by the main light, the object on a layer the camera does
// not see absent), a pixel light's scissor, and a projector drawing its receivers again in its
// projector coordinates.
#pragma once

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/Camera/Render/CameraSceneTestSupport.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DeviceDrawTestSupport.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RendererTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Forward/ForwardRenderLoop.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/DataWriter/BuiltinMeshes.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Tools/DataWriter/LitShader.h"
#include "Tools/DataWriter/ProjectorShader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace forward_scene
{
constexpr float kAmbient = kLitShaderAmbient;
constexpr int32_t kSize = 64;
constexpr float kPi = 3.14159265f;
const ColorRGBAf kBackground(0.1f, 0.2f, 0.3f, 1.0f);
// The clear colour, 8-bit.
inline const std::vector<int> kBackgroundBytes = {26, 51, 77};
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

template <class DeviceTest>
class ForwardSceneOn : public CameraSceneTestOn<DeviceTest>
{
    using Base = CameraSceneTestOn<DeviceTest>;

protected:
    using DeviceTest::device;
    using Base::scene;
    using Base::shaders;
    using Base::textureObjects;

    void SetUp() override
    {
        Base::SetUp();
        if (device == nullptr || ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        BeforeScene();
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        m_PreviousRegistry = GetRendererUpdateRegistry();
        SetRendererUpdateRegistry(&m_Registry);
        MeshRenderer::InitializeClass();
        MessageHandlers* table = GetMessageHandlers();
        MeshFilter::RegisterMessageHandlers(*table);
        MeshRenderer::RegisterMessageHandlers(*table);
        table->BuildMessageHandlerTable();

        // The lit shader's ambient is the scene's: flat, of kAmbient in every channel.
        ambient.m_AmbientMode = 3;
        ambient.m_AmbientSkyColor = ColorRGBAf(kAmbient, kAmbient, kAmbient, 1.0f);
        ambient.UpdateAmbientProbe();
        SetRenderSettings(&ambient);
        shader = shaders.Add(MakeLitShaderData("Kavri/Test/ForwardLit"));
        mesh = objects->template Make<Mesh>();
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
        m_SceneReady = true;
    }
    void TearDown() override
    {
        if (m_SceneReady)
        {
            if (camera != nullptr)
                camera->SetTargetTexture(0);
            lights.Clear();
            for (Mesh* made : {mesh, quadMesh})
                if (made != nullptr)
                    made->ReleaseGpuBuffers();
            objects.reset();
            for (Material* material : materials)
                DeleteObject(material);
            SetRendererUpdateRegistry(m_PreviousRegistry);
            SetRenderSettings(nullptr);
            GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
            AfterScene();
            m_SceneReady = false;
        }
        Base::TearDown();
    }
    RenderSettings ambient;
    // Around what the scene makes: from the device's set-up to before the base fixture goes.
    virtual void BeforeScene() {}
    virtual void AfterScene() {}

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
        MeshFilter* filter = objects->template Make<MeshFilter>();
        gameObject->AddComponentInternal(filter);
        MeshRenderer* renderer = objects->template Make<MeshRenderer>();
        gameObject->AddComponentInternal(renderer);
        filter->SetSharedMesh((shape != nullptr ? shape : mesh)->GetInstanceID());
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(0, material->GetInstanceID());
        gameObject->Activate();
        return gameObject;
    }
    void AddLitScene(const LitScene& lit)
    {
        AddCube(lit.turnedAt, 45.0f, MakeMaterial(lit.purple));
        AddCube(lit.squareAt, 0.0f, MakeMaterial(lit.green));
        AddCube(lit.hiddenAt, 0.0f, MakeMaterial(lit.red), kHiddenLayer);
        AddLight();
    }
    // The directional light, shining along -kTowardsLight.
    void AddLight() { AddDirectionalLight(AxisAngleToQuaternion(Vector3f(0, 1, 0), -kPi / 4.0f)); }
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
    // The built-in quad (facing -Z, towards the camera), made on first use.
    Mesh* QuadMesh()
    {
        if (quadMesh == nullptr)
        {
            quadMesh = objects->template Make<Mesh>();
            MakeBuiltinMesh(kBuiltinMeshQuad, *quadMesh);
            quadMesh->CreateMesh();
        }
        return quadMesh;
    }
    // The built-in quad scaled to the side, at the position.
    GameObject* AddQuad(const Vector3f& position, float side, Material* material)
    {
        GameObject* quad = AddCube(position, 0.0f, material, 0, QuadMesh());
        quad->GetTransform()->SetLocalScale(Vector3f(side, side, 1));
        return quad;
    }

    // Cull and render the camera as the frame loop does (the camera current while it culls and
    // renders); the number of nodes the cull gave.
    uint32_t CullAndRender()
    {
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        GetCameraRegistry().SetCurrentCamera(camera);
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
        GetCameraRegistry().SetCurrentCamera(nullptr);
        ReadTarget();
        return nodes;
    }
    // The frame loop over every listed camera, then the target read back.
    void RenderFrameLoop()
    {
        m_Registry.UpdateAllRenderers(m_Table.table);
        m_Table.table.ApplyPendingChangesAndRebuild();
        GetCameraRegistry().RenderOffscreenCameras();
        GetCameraRegistry().RenderScreenCameras(0, nullptr);
        ReadTarget();
    }
    // The camera's target into pixels.
    void ReadTarget()
    {
        GfxDevice& gfx = *GetGfxDevice();
        gfx.BeginFrame();
        RenderTexture::SetActive(target, 0, -1, 0, 0);
        EXPECT_TRUE(ReadTargetPixels(gfx, RectInt{0, 0, kSize, kSize}, pixels));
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
    // The lit shader's colour under the main light at the lambert factor (0: ambient only).
    std::vector<int> Expected(const ColorRGBAf& color, float lambert) const
    {
        const float c[3] = {color.r, color.g, color.b};
        const float l[3] = {lightColor.r, lightColor.g, lightColor.b};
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

    // The lit scene: each face by the main light, the background where nothing is and where the
    // object on the hidden layer stands.
    void CheckLitScene()
    {
        const LitScene lit;
        const ColorRGBAf &purple = lit.purple, &green = lit.green;
        const Vector3f &turnedAt = lit.turnedAt, &squareAt = lit.squareAt, &hiddenAt = lit.hiddenAt;
        const float r = 0.70710677f;
        AddLitScene(lit);

        EXPECT_EQ(2u, CullAndRender());

        struct Face
        {
            const char* name;
            Vector3f centre;
            Vector3f normal;
            ColorRGBAf color;
        };
        const Face faces[] = {
            {"face towards the light", turnedAt + Vector3f(r, 0, -r) * 0.5f, Vector3f(r, 0, -r), purple},
            {"face square to the light", turnedAt + Vector3f(-r, 0, -r) * 0.5f, Vector3f(-r, 0, -r), purple},
            {"front face", squareAt + Vector3f(0, 0, -0.5f), Vector3f(0, 0, -1), green},
            {"side face turned away", squareAt + Vector3f(-0.5f, 0, -0.2f), Vector3f(-1, 0, 0), green},
        };
        for (const Face& face : faces)
            ExpectNear(Expected(face.color, std::fmax(0.0f, Dot(face.normal, kTowardsLight))), At(face.centre), face.name);
        const std::pair<const char*, Vector3f> empty[] = {
            {"object left out", hiddenAt + Vector3f(0, 0, -0.5f)},
            {"below the cubes", Vector3f(0, -1.5f, 0)},
            {"between the cubes", Vector3f(0, 0, 0)},
        };
        for (const auto& [name, point] : empty)
            ExpectNear(kBackgroundBytes, At(point), name);
        EXPECT_EQ(0, GetTempBufferManager().GetInUseCount());
    }

    // A point light beside the main light: the quad's light list holds it as a pixel light, so the
    // additive pass adds its colour, only inside the light's scissor rectangle.
    void CheckPixelLightScene()
    {
        quality.SetPixelLightCount(4);
        const ColorRGBAf color(0.6f, 0.4f, 0.5f, 1.0f);
        // Five units a side.
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(color), 0, QuadMesh())->GetTransform()->SetLocalScale(Vector3f(5, 5, 1));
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
    }

    // A perspective projector four units in front of two lit quads, looking at them: the receiver
    // on a layer it takes shows its projector coordinates (texture-space u, v and the normalised
    // depth between its planes, worked out here from its view volume) wherever the volume covers
    // it, the receiver on a layer it ignores only its own lit colour.
    void CheckProjectorScene()
    {
        constexpr uint32_t kIgnoredLayer = 6;
        const ColorRGBAf color(0.6f, 0.4f, 0.5f, 1.0f);
        const Vector3f receiverAt(-1.2f, 0, 0), ignoredAt(1.2f, 0, 0);
        for (const Vector3f& at : {receiverAt, ignoredAt})
            AddCube(at, 0.0f, MakeMaterial(color), at.x < 0 ? 0 : kIgnoredLayer, QuadMesh())->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
        AddLight();

        const Vector3f projectorAt(0, 0, -4);
        const float fieldOfView = 60.0f, aspect = 2.5f, nearPlane = 1.0f, farPlane = 9.0f;
        GameObject* holder = objects->MakeGameObject("Projector", nullptr, false);
        holder->GetTransform()->SetPosition(projectorAt);
        Projector* projector = objects->template Make<Projector>();
        projector->Reset();
        holder->AddComponentInternal(projector);
        projector->m_FieldOfView = fieldOfView;
        projector->m_AspectRatio = aspect;
        projector->m_NearClipPlane = nearPlane;
        projector->m_FarClipPlane = farPlane;
        projector->m_IgnoreLayers = 1u << kIgnoredLayer;
        Shader* projection = shaders.Add(MakeProjectorShaderData("Kavri/Test/Projector"));
        projector->SetMaterial(MakeMaterial(color, projection)->GetInstanceID());
        holder->Activate();

        // The two receivers and the projector's own node.
        EXPECT_EQ(3u, CullAndRender());
        const float cotangent = 1.0f / std::tan(fieldOfView * 0.5f * kPi / 180.0f);
        auto projected = [&](const Vector3f& world) {
            const Vector3f local = world - projectorAt;
            const float u = 0.5f + 0.5f * cotangent / aspect * local.x / local.z;
            const float v = 0.5f + 0.5f * cotangent * local.y / local.z;
            const float depth = (local.z - nearPlane) / (farPlane - nearPlane);
            return std::vector<int>{int(std::lround(u * 255.0f)), int(std::lround(v * 255.0f)), int(std::lround(depth * 255.0f))};
        };
        const std::vector<int> lit = Expected(color, Dot(Vector3f(0, 0, -1), kTowardsLight));
        for (const Vector3f offset : {Vector3f(0, 0, 0), Vector3f(-0.6f, 0.7f, 0), Vector3f(0.7f, -0.8f, 0)})
        {
            // At pixel centres, where the read-back colour belongs.
            const Vector3f screen = camera->WorldToScreenPoint(receiverAt + offset);
            const Vector3f centre = camera->ScreenToWorldPoint(Vector3f(std::floor(screen.x) + 0.5f, std::floor(screen.y) + 0.5f, screen.z));
            ExpectNear(projected(centre), At(receiverAt + offset), "receiver");
            ExpectNear(lit, At(ignoredAt + offset), "receiver on the ignored layer");
        }
        ExpectNear(kBackgroundBytes, At(Vector3f(0, 0, 0)), "between the receivers");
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
    RenderTexture* target = nullptr;
    std::vector<Material*> materials;
    std::vector<uint8_t> pixels;
    // The main light's colour, which Expected lights by.
    ColorRGBAf lightColor = kLightColor;

private:
    bool m_SceneReady = false;
};
}
