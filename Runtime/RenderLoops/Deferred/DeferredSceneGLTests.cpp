// The deferred paths drawn end to end on the OpenGL core device (llvmpipe, 64 x 64) through
// Camera::Cull and Camera::Render, with the project's own hidden shaders and the lit shader's
// deferred passes.
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"

#include "Runtime/Assets/BuiltinResourcesTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Tools/DataWriter/DeferredShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;
const ColorRGBAf kPlaneColor(0.8f, 0.8f, 0.8f, 1.0f);
const ColorRGBAf kCubeColor(0.3f, 0.6f, 0.9f, 1.0f);

int32_t DeferredTierPath()
{
    return kRenderingPathDeferredShading;
}
bool EveryPathSupported(int32_t)
{
    return true;
}
const CameraGraphicsQueries kDeferredQueries = {DeferredTierPath, EveryPathSupported};

// The light volume meshes at the ids the built-in table gives them.
const struct
{
    int64_t localID;
    const char* name;
    BuiltinMeshShape shape;
} kLightVolumes[] = {{10211, "icosphere.fbx", kBuiltinMeshIcosphere}, {10212, "icosahedron.fbx", kBuiltinMeshIcosahedron},
    {10213, "pyramid.fbx", kBuiltinMeshPyramid}};

class DeferredSceneGL : public forward_scene::ForwardSceneGL
{
protected:
    void SetUp() override
    {
        ForwardSceneGL::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        // Made again over the client (when there is one), whose state objects their passes keep;
        // the name map gives the later of two shaders of one name.
        for (const char* name : GetDeferredHiddenShaderNames())
        {
            hidden.push_back(shaders.Add(MakeHiddenShaderData(name)));
            ASSERT_EQ(hidden.back(), shaders.mapper->LookUpShader(EngineString(name))) << name;
        }
        m_SavedGraphics = GetManagerByIndexOrNull(kManagerGraphicsSettings);
        SetManagerByIndex(kManagerGraphicsSettings, &graphics);
        const int32_t settings[][2] = {{kBuiltinShaderDeferred, 0}, {kBuiltinShaderDeferredReflections, 1}, {kBuiltinShaderLegacyDeferred, 2},
            {kBuiltinShaderMotionVectors, 3}};
        for (const auto& setting : settings)
        {
            BuiltinShaderSettings& record = graphics.GetBuiltinShaderSettings(setting[0]);
            record.m_Mode = 1;
            record.m_Shader = PPtr<Shader>(hidden[size_t(setting[1])]->GetInstanceID());
        }
        CreateBuiltinTextures();
        RegisterLightVolumes();
        SetCameraGraphicsQueries(&kDeferredQueries);
        camera->SetRenderingPath(kRenderingPathDeferredShading);
        camera->GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(Vector3f(0, 3.0f, -4.0f),
            AxisAngleToQuaternion(Vector3f(1, 0, 0), 35.0f * kPi / 180.0f));
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            SetCameraGraphicsQueries(nullptr);
            for (Mesh* volume : volumes)
                volume->ReleaseGpuBuffers();
            for (Mesh* plane : planes)
                plane->ReleaseGpuBuffers();
            m_Table.reset();
            ResetLightVolumeMeshes();
            DestroyBuiltinTextures();
            SetManagerByIndex(kManagerGraphicsSettings, m_SavedGraphics);
        }
        ForwardSceneGL::TearDown();
    }
    // The device's caps before the lit shader is made: a shader keeps only the passes the caps
    // support when it loads.
    void BeforeScene() override
    {
        ForwardSceneGL::BeforeScene();
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedCaps[0] = caps.hasDeferredShading;
        m_SavedCaps[1] = caps.hasDeferredLighting;
        caps.hasDeferredShading = caps.hasDeferredLighting = true;
    }
    void AfterScene() override
    {
        ForwardSceneGL::AfterScene();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredShading = m_SavedCaps[0];
        caps.hasDeferredLighting = m_SavedCaps[1];
    }

    // The meshes are the written ones, already in memory, so the lookups find them without loading
    // the resource file.
    void RegisterLightVolumes()
    {
        m_Table = std::make_unique<ScopedBuiltinResourceTable>(false);
        for (const auto& volume : kLightVolumes)
        {
            const int32_t id = m_Table->AddEntry(volume.localID, volume.name, &kTypeRecordMesh);
            Mesh* mesh = static_cast<Mesh*>(ProduceObject(&kTypeRecordObject, &kTypeRecordMesh, id, kMemDefault, kCreateObjectDefault));
            ASSERT_NE(nullptr, mesh);
            MakeBuiltinMesh(volume.shape, *mesh);
            mesh->CreateMesh();
            volumes.push_back(mesh);
        }
        m_Table->SortEntries();
        ResetLightVolumeMeshes();
    }

    // As the frame loop renders the camera: inside its camera stack, whose built-in temporaries the
    // deferred paths take.
    uint32_t CullAndRenderInStack()
    {
        CameraStackScope stack(camera);
        return CullAndRender();
    }

    Mesh* Plane()
    {
        Mesh* plane = objects->Make<Mesh>();
        MakeBuiltinMesh(kBuiltinMeshPlane, *plane);
        plane->CreateMesh();
        planes.push_back(plane);
        return plane;
    }

    // A round cookie fading from the middle to nothing at its rim, drawn by its alpha.
    Texture2D* MakeSpotCookie()
    {
        Texture2D* cookie =
            static_cast<Texture2D*>(ProduceObject(&kTypeRecordTexture2D, &kTypeRecordTexture2D, 0, kMemTexture, kCreateObjectDefault));
        cookie->Reset();
        cookie->OnLoaded();
        constexpr int32_t kSize = 32;
        cookie->InitTexture(kSize, kSize, TextureFormat::kRGBA32, 0, 1, -1, nullptr, kTexDim2D);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                const float u = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f, v = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
                const float value = std::fmax(0.0f, 1.0f - (u * u + v * v));
                cookie->SetPixel(0, x, y, ColorRGBAf(value, value, value, value));
            }
        GLTextureSettings& settings = cookie->GetSettingsForWriting();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        cookie->Apply(false, false);
        textureObjects.push_back(cookie);
        return cookie;
    }

    // The camera's target in a half-float colour format: the camera then renders in HDR.
    void MakeTargetHDR()
    {
        camera->SetTargetTexture(0);
        target->Release();
        target->SetColorFormat(2);
        ASSERT_TRUE(target->Create());
        camera->SetTargetTexture(target->GetInstanceID());
    }

    // The plane with a cube on it, a point light to the left and a spot light shining down on the right.
    void AddPointAndSpotScene()
    {
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(kPlaneColor), 0, Plane());
        AddCube(Vector3f(0, 0.5f, 0), 30.0f, MakeMaterial(kCubeColor));
        SharedLightData& point = lights.Add(kLightPoint, Vector3f(-1.5f, 1.0f, -0.5f), 3.0f);
        point.m_Color = ColorRGBAf(1.0f, 0.8f, 0.4f, 1.0f);
        point.m_Intensity = 3.0f;
        lights.GetLight(0).RefreshDerivedData();
        SharedLightData& spot = lights.Add(kLightSpot, Vector3f(1.5f, 2.5f, 0.0f), 5.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi / 2.0f));
        spot.m_Color = ColorRGBAf(0.4f, 0.8f, 1.0f, 1.0f);
        spot.m_Intensity = 3.0f;
        spot.m_SpotAngle = 60.0f;
        spot.m_Cookie = MakeSpotCookie()->GetInstanceID();
        lights.GetLight(1).RefreshDerivedData();
    }

    // Orange under the point light, blue under the spot light, the plane's ambient beyond both and
    // the background above the horizon.
    void CheckPointAndSpotScene(bool hdr)
    {
        EXPECT_EQ(hdr, camera->IsHDRActive());
        const std::vector<int> point = At(Vector3f(-1.5f, 0.0f, -0.5f));
        const std::vector<int> spot = At(Vector3f(1.6f, 0.0f, 0.0f));
        ASSERT_EQ(3u, point.size());
        ASSERT_EQ(3u, spot.size());
        EXPECT_GT(point[1], point[2]) << "orange";
        EXPECT_GT(spot[2], spot[0]) << "blue";
        EXPECT_GT(point[0], 200);
        EXPECT_GT(spot[2], 200);
        ExpectNear(Expected(kPlaneColor, 0.0f), At(Vector3f(2.5f, 0.0f, 3.5f)), "beyond the lights");
        ExpectNear(forward_scene::kBackgroundBytes, At(Vector3f(0.0f, -1.0f, 20.0f)), "background beyond the plane");
    }

    bool m_SavedCaps[2] = {};
    GraphicsSettings graphics{kMemDefault};
    GameManager* m_SavedGraphics = nullptr;
    std::vector<Shader*> hidden;
    std::vector<Mesh*> volumes;
    std::vector<Mesh*> planes;
    std::unique_ptr<ScopedBuiltinResourceTable> m_Table;
};

// A deferred scene, directly or through the threaded client.
class DeferredSceneRun : public DeferredSceneGL
{
public:
    explicit DeferredSceneRun(bool threadedRun) { threaded = threadedRun; }
    void TestBody() override {}
    using DeferredSceneGL::SetUp;
    using DeferredSceneGL::TearDown;
    using DeferredSceneGL::Ready;
    const std::vector<uint8_t>& Pixels() const { return pixels; }
    using DeferredSceneGL::AddPointAndSpotScene;
    using DeferredSceneGL::CheckPointAndSpotScene;
    using DeferredSceneGL::CullAndRenderInStack;
    using DeferredSceneGL::MakeTargetHDR;
};

struct DeferredScene
{
    const char* golden;
    bool hdr;
};
const DeferredScene kPointAndSpotScenes[] = {{"deferred-point-spot-ldr", false}, {"deferred-point-spot-hdr", true}};

}

// The point light's orange and the spot light's blue on the plane around the cube, ambient only
// outside both, drawn into the LDR lighting buffer and into an HDR target; equal bytes directly and
// through the threaded client, and the golden images.
TEST(DeferredSceneGL, PointAndSpotLightsGiveTheGoldenImagesDirectlyAndThroughTheThreadedClient)
{
    for (const DeferredScene& scene : kPointAndSpotScenes)
    {
        SCOPED_TRACE(scene.golden);
        const auto images = forward_scene::RunDirectAndThreaded<DeferredSceneRun>([&scene](DeferredSceneRun& run) {
            if (scene.hdr)
                run.MakeTargetHDR();
            run.AddPointAndSpotScene();
            EXPECT_EQ(2u, run.CullAndRenderInStack());
            run.CheckPointAndSpotScene(scene.hdr);
            return run.Pixels();
        });
        ASSERT_EQ(size_t(forward_scene::kSize * forward_scene::kSize * 4), images[0].size());
        EXPECT_TRUE(images[0] == images[1]) << "the threaded client's read-back differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[0], forward_scene::kSize, forward_scene::kSize)) << "direct";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, images[1], forward_scene::kSize, forward_scene::kSize)) << "threaded";
    }
}
