// Test support: the deferred paths drawn end to end through Camera::Cull and Camera::Render over
// the forward scene fixture of either real device (ForwardSceneGL on llvmpipe,
// ForwardSceneOn<LavapipeProgramTest> on lavapipe), with the project's own hidden shaders and the
// lit shader's deferred passes: the point and spot light scene, the legacy path without lights,
// the G-buffer's object classes, the camera's motion vectors over two frames and shadows on the
// deferred plane, with the checks both devices share.
#pragma once

#include "Runtime/RenderLoops/Deferred/DeferredShading.h"

#include "Runtime/Assets/BuiltinResourcesTestSupport.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/RenderLoops/Deferred/CameraMotionVectors.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Tools/DataWriter/DeferredShaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace deferred_scene
{
constexpr float kPi = 3.14159265f;
const ColorRGBAf kPlaneColor(0.8f, 0.8f, 0.8f, 1.0f);
const ColorRGBAf kCubeColor(0.3f, 0.6f, 0.9f, 1.0f);
// A light up on the left; a spot light there shines down and to the right, past the cube's top.
const Vector3f kShadowedLightPosition(-1.5f, 3.0f, 0.0f);
const Vector3f kShadowedSpotDirection(1.5f, -2.5f, 0.0f);

inline int32_t DeferredTierPath()
{
    return kRenderingPathDeferredShading;
}
inline bool EveryPathSupported(int32_t)
{
    return true;
}
inline const CameraGraphicsQueries kDeferredQueries = {DeferredTierPath, EveryPathSupported};

// The light volume meshes at the ids the built-in table gives them.
const struct
{
    int64_t localID;
    const char* name;
    BuiltinMeshShape shape;
} kLightVolumes[] = {{10211, "icosphere.fbx", kBuiltinMeshIcosphere}, {10212, "icosahedron.fbx", kBuiltinMeshIcosahedron},
    {10213, "pyramid.fbx", kBuiltinMeshPyramid}};

// What the camera's command buffer at an event (by default after the G-buffer or the legacy base
// pass) sees: the camera's built-in textures of the given types read back through the device in
// use and, where the device has a way to read it (set by its test), the stencil of the camera
// target's depth buffer as stencil indices, with the target bound.
struct GBufferReadBack
{
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    void (*readStencil)(GBufferReadBack& read) = nullptr;
    void* stencilDevice = nullptr;
    int32_t event = kCameraEventAfterGBuffer;
    std::vector<int32_t> types;
    std::vector<std::vector<uint8_t>> targets;
    std::vector<uint8_t> stencil;
};
inline GBufferReadBack* s_GBufferReadBack = nullptr;
inline void ReadGBufferAtCameraEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    GBufferReadBack* read = s_GBufferReadBack;
    if (read == nullptr || event != read->event)
        return;
    constexpr int32_t kSize = forward_scene::kSize;
    GfxDevice& gfx = *GetGfxDevice();
    read->targets.assign(read->types.size(), std::vector<uint8_t>());
    for (size_t i = 0; i < read->types.size(); ++i)
    {
        RenderTexture* texture = read->camera->GetBuiltinRenderTexture(read->types[i]);
        if (texture == nullptr)
        {
            ADD_FAILURE() << "no built-in texture of type " << read->types[i];
            continue;
        }
        EXPECT_EQ(kSize, texture->GetWidth()) << read->types[i];
        RenderTexture::SetActive(texture, 0, -1, 0, 0);
        // Bottom row first on either device, as a flipped Vulkan target needs its rows put back.
        EXPECT_TRUE(ReadTargetPixels(gfx, RectInt{0, 0, kSize, kSize}, read->targets[i])) << read->types[i];
    }
    RenderTexture::SetActive(read->target, 0, -1, 0, 0);
    if (read->readStencil != nullptr)
        read->readStencil(*read);
}

// The legacy path's light buffer as its final pass is about to read it.
struct LightBufferSeen
{
    Camera* camera = nullptr;
    std::string name;
    int32_t width = 0;
};
inline LightBufferSeen* s_LightBufferSeen = nullptr;
inline void NoteLightBufferAtCameraEvent(RenderingCommandBuffer*, int32_t event, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    if (event != kCameraEventBeforeFinalPass || s_LightBufferSeen == nullptr)
        return;
    if (RenderTexture* buffer = s_LightBufferSeen->camera->GetBuiltinRenderTexture(8))
    {
        s_LightBufferSeen->name = buffer->GetName();
        s_LightBufferSeen->width = buffer->GetWidth();
    }
}

// The object classes of the G-buffer's stencil, as quads in two rows facing the camera: a
// lightmapped one, a plain one, one on each of the first four layers a light leaves out (stencil
// channels 3 to 0) and one on the fifth such layer, which has no channel.
constexpr uint32_t kFirstExcludedLayer = 8;
constexpr uint32_t kFifthExcludedLayer = 12;
struct GBufferObject
{
    const char* name;
    float x, y;
    ColorRGBAf color;
    uint32_t layer;
    bool lightmapped;
    // Bit 7 drawn, bit 6 without a static lightmap (plain lighting), bits 0 to 3 the layer channel.
    uint8_t stencil;
};
const GBufferObject kGBufferObjects[] = {
    {"lightmapped", -1.8f, 0.6f, ColorRGBAf(0.8f, 0.2f, 0.2f, 1.0f), 0, true, 0x80},
    {"plain", -0.6f, 0.6f, ColorRGBAf(0.2f, 0.8f, 0.2f, 1.0f), 0, false, 0xC0},
    {"first excluded layer", 0.6f, 0.6f, ColorRGBAf(0.2f, 0.2f, 0.8f, 1.0f), kFirstExcludedLayer, false, 0xC8},
    {"fifth excluded layer", 1.8f, 0.6f, ColorRGBAf(0.8f, 0.8f, 0.2f, 1.0f), kFifthExcludedLayer, false, 0xC0},
    {"second excluded layer", -1.2f, -0.6f, ColorRGBAf(0.2f, 0.8f, 0.8f, 1.0f), kFirstExcludedLayer + 1, false, 0xC4},
    {"third excluded layer", 0.0f, -0.6f, ColorRGBAf(0.8f, 0.2f, 0.8f, 1.0f), kFirstExcludedLayer + 2, false, 0xC2},
    {"fourth excluded layer", 1.2f, -0.6f, ColorRGBAf(0.6f, 0.6f, 0.6f, 1.0f), kFirstExcludedLayer + 3, false, 0xC1},
};

struct GBufferRun
{
    std::vector<std::vector<uint8_t>> targets;
    std::vector<uint8_t> stencil;
    std::vector<uint8_t> image;
    // Where each of kGBufferObjects' centres lands.
    std::vector<std::pair<int, int>> texels;
};

inline std::vector<int> RGBAt(const std::vector<uint8_t>& pixels, const std::pair<int, int>& texel)
{
    const uint8_t* p = &pixels[(size_t(texel.second) * forward_scene::kSize + size_t(texel.first)) * 4];
    return {p[0], p[1], p[2]};
}
inline std::vector<int> Bytes(float r, float g, float b)
{
    return {int(std::lround(r * 255.0f)), int(std::lround(g * 255.0f)), int(std::lround(b * 255.0f))};
}
inline void ExpectBytesNear(const std::vector<int>& expected, const std::vector<int>& actual, const char* what)
{
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 2) << what << " channel " << i;
}

// What a path's pass leaves in a built-in texture: the albedo, nothing (no specular colour), the
// encoded normal or the ambient as the LDR lighting buffer holds it (2^-ambient).
enum GBufferContent
{
    kAlbedo,
    kNothing,
    kNormal,
    kEncodedAmbient,
};
struct GBufferPath
{
    const char* name;
    int32_t renderingPath;
    std::vector<std::pair<int32_t, GBufferContent>> textures;
};
inline const GBufferPath kGBufferPaths[] = {
    {"deferred shading", kRenderingPathDeferredShading, {{10, kAlbedo}, {11, kNothing}, {12, kNormal}, {13, kEncodedAmbient}}},
    {"legacy deferred", kRenderingPathDeferredLighting, {{7, kNormal}}},
};

// The second frame's motion vectors and where the points of kMotionPoints land.
struct MotionRun
{
    std::vector<uint8_t> motion;
    std::vector<std::pair<int, int>> texels;
};
// Where the quads stand in the second frame, and the motion each shows (x in normalized device
// units: a unit at depth 5 under a 60-degree field of view is cot(30) / 5 of them).
inline const float kMotionUnit = 1.0f / std::tan(kPi / 6.0f) / 5.0f;
struct MotionPoint
{
    const char* name;
    Vector3f at;
    float motion;
};
inline const MotionPoint kMotionPoints[] = {
    {"moving quad", Vector3f(-0.4f, 0.8f, 0), (1.0f + 0.5f) * kMotionUnit * 0.5f},
    {"still quad", Vector3f(-0.2f, -0.8f, 0), 0.5f * kMotionUnit * 0.5f},
    {"quad forcing no motion", Vector3f(1.2f, -0.8f, 0), 0.0f},
    {"background", Vector3f(1.5f, 1.5f, 0), 0.0f},
};

// A light with shadows over the deferred plane, in a rendering path.
struct ShadowScene
{
    const char* name;
    int32_t renderingPath;
    int32_t lightType;
    int32_t shadowType;
};
inline const ShadowScene kShadowScenes[] = {{"spot, hard", kRenderingPathDeferredShading, kLightSpot, 1},
    {"spot, soft", kRenderingPathDeferredShading, kLightSpot, 2}, {"point", kRenderingPathDeferredShading, kLightPoint, 1},
    {"legacy path, spot", kRenderingPathDeferredLighting, kLightSpot, 1}, {"legacy path, point", kRenderingPathDeferredLighting, kLightPoint, 1}};
// Behind the cube as the light sees it, and beside that shadow.
inline const Vector3f kShadowedPoint(1.0f, 0.0f, 0.0f), kLitPoint(1.0f, 0.0f, -1.2f);
struct ShadowRun
{
    std::vector<uint8_t> image;
    std::vector<int> shadowed, lit;
};

template <class ForwardScene>
class DeferredSceneOn : public ForwardScene
{
protected:
    using ForwardScene::device;
    using ForwardScene::shaders;
    using ForwardScene::textureObjects;
    using ForwardScene::objects;
    using ForwardScene::camera;
    using ForwardScene::target;
    using ForwardScene::lights;
    using ForwardScene::quality;
    using ForwardScene::pixels;
    using ForwardScene::m_Registry;
    using ForwardScene::AddCube;
    using ForwardScene::AddQuad;
    using ForwardScene::MakeMaterial;
    using ForwardScene::CullAndRender;
    using ForwardScene::At;
    using ForwardScene::Expected;
    using ForwardScene::ExpectNear;

    void SetUp() override
    {
        ForwardScene::SetUp();
        if (device == nullptr || ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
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
        ForwardScene::TearDown();
    }
    // The device's caps before the lit shader is made: a shader keeps only the passes the caps
    // support when it loads.
    void BeforeScene() override
    {
        ForwardScene::BeforeScene();
        GraphicsCaps& caps = GetGraphicsCaps();
        m_SavedCaps[0] = caps.hasDeferredShading;
        m_SavedCaps[1] = caps.hasDeferredLighting;
        caps.hasDeferredShading = caps.hasDeferredLighting = true;
    }
    void AfterScene() override
    {
        ForwardScene::AfterScene();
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
    // The same with an empty command buffer at the camera event, which the execute function sees.
    uint32_t CullAndRenderWithCommandBufferAt(int32_t event, CommandBufferExecuteFunction execute)
    {
        SetCommandBufferExecuteProvider(execute);
        camera->GetCommandBuffers().AddCommandBuffer(event, nullptr, ~0u);
        const uint32_t nodes = CullAndRenderInStack();
        SetCommandBufferExecuteProvider(nullptr);
        return nodes;
    }

    Mesh* Plane()
    {
        Mesh* plane = objects->template Make<Mesh>();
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

    // The plane with a cube on it, turned by 30 degrees.
    void AddPlaneAndCube()
    {
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(kPlaneColor), 0, Plane());
        AddCube(Vector3f(0, 0.5f, 0), 30.0f, MakeMaterial(kCubeColor));
    }

    // The plane with a cube on it, a point light to the left and a spot light shining down on the right.
    void AddPointAndSpotScene()
    {
        AddPlaneAndCube();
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

    // Without lights each object shows its ambient alone; the background stays the clear colour.
    void CheckUnlitScene(bool hdr)
    {
        EXPECT_EQ(hdr, camera->IsHDRActive());
        ExpectNear(Expected(kPlaneColor, 0.0f), At(Vector3f(-1.5f, 0.0f, -0.5f)), "plane");
        ExpectNear(Expected(kPlaneColor, 0.0f), At(Vector3f(2.5f, 0.0f, 3.5f)), "far plane");
        ExpectNear(Expected(kCubeColor, 0.0f), At(Vector3f(0.0f, 1.0f, 0.0f)), "cube top");
        ExpectNear(forward_scene::kBackgroundBytes, At(Vector3f(0.0f, -1.0f, 20.0f)), "background beyond the plane");
    }

    // Where the device can read the stencil back, it sets the read's reader.
    virtual void PrepareStencilRead(GBufferReadBack&) {}

    // The quads of kGBufferObjects in front of the camera and a white point light between
    // them and the camera that leaves out five layers, drawn by the rendering path; the read's
    // textures and the stencil read back after the G-buffer stage (or the legacy base pass).
    void DrawGBufferScene(int32_t renderingPath, GBufferReadBack& read)
    {
        camera->SetRenderingPath(renderingPath);
        camera->GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(Vector3f(0, 0, -5.0f), Quaternionf::identity());
        for (const GBufferObject& object : kGBufferObjects)
        {
            GameObject* quad = AddQuad(Vector3f(object.x, object.y, 0), 1.0f, MakeMaterial(object.color));
            quad->SetLayer(object.layer);
            if (object.lightmapped)
                static_cast<MeshRenderer*>(quad->GetComponentOfType(&kTypeRecordMeshRenderer))->SetLightmapIndex(0, 0);
        }
        SharedLightData& point = lights.Add(kLightPoint, Vector3f(0, 0, -1.5f), 6.0f);
        point.m_Color = ColorRGBAf(1, 1, 1, 1);
        point.m_Intensity = 1.0f;
        point.m_CullingMask = ~0u;
        for (uint32_t layer = kFirstExcludedLayer; layer <= kFifthExcludedLayer; ++layer)
            point.m_CullingMask &= ~(1u << layer);
        lights.GetLight(0).RefreshDerivedData();
        read.camera = camera;
        read.target = target;
        PrepareStencilRead(read);
        s_GBufferReadBack = &read;
        EXPECT_EQ(uint32_t(std::size(kGBufferObjects)), CullAndRenderWithCommandBufferAt(kCameraEventAfterGBuffer, ReadGBufferAtCameraEvent));
        s_GBufferReadBack = nullptr;
    }

    // Two frames of a deferred camera with depth and motion-vector texture modes that moves half a
    // unit left between them, looking at three quads: one moving a unit right, one standing still
    // and one standing still that forces no motion. The second frame's motion vectors read back
    // before the image effects after the opaque objects.
    void DrawMotionScene(GBufferReadBack& read)
    {
        camera->SetDepthTextureMode(1 | 4);
        camera->GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(Vector3f(0.5f, 0, -5.0f), Quaternionf::identity());
        GameObject* moving = AddQuad(Vector3f(-1.4f, 0.8f, 0), 1.0f, MakeMaterial(kPlaneColor));
        GameObject* still = AddQuad(Vector3f(-0.2f, -0.8f, 0), 1.0f, MakeMaterial(kPlaneColor));
        GameObject* noMotion = AddQuad(Vector3f(1.2f, -0.8f, 0), 1.0f, MakeMaterial(kPlaneColor));
        const std::pair<GameObject*, int> modes[] = {{moving, 1}, {still, 1}, {noMotion, 2}};
        for (const auto& [quad, mode] : modes)
            static_cast<MeshRenderer*>(quad->GetComponentOfType(&kTypeRecordMeshRenderer))->SetMotionVectorGenerationMode(mode);
        EXPECT_EQ(3u, CullAndRenderInStack());
        // The frame ends: this frame's view-projection becomes the previous one, the renderers
        // keep their matrices as last frame's.
        camera->StorePreviousViewProjection();
        m_Registry.AdvanceFrame();
        moving->GetTransform()->SetPosition(Vector3f(-0.4f, 0.8f, 0));
        camera->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(0, 0, -5.0f));
        read.camera = camera;
        read.target = target;
        read.event = kCameraEventBeforeImageEffectsOpaque;
        read.types = {kMotionVectorsTextureType};
        s_GBufferReadBack = &read;
        EXPECT_EQ(3u, CullAndRenderWithCommandBufferAt(kCameraEventBeforeImageEffectsOpaque, ReadGBufferAtCameraEvent));
        s_GBufferReadBack = nullptr;
    }

    // The plane drawn deferred with a cube on it that casts a shadow (the shadowed lit shader: it
    // has a caster pass and no deferred one, so the cube is drawn forward), under a light with
    // shadows up on the left: a spot light shining down and along +X past the cube (hard or soft
    // shadows) or a point light.
    void DrawShadowedScene(int32_t lightType, int32_t shadowType)
    {
        quality.SetShadows(2);
        quality.SetShadowDistance(20.0f);
        quality.SetShadowResolution(3);
        Shader* caster = shaders.Add(MakeShadowedLitShaderData("Kavri/Test/DeferredShadowCaster"));
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(kPlaneColor), 0, Plane());
        AddCube(Vector3f(0, 0.5f, 0), 0.0f, MakeMaterial(kCubeColor, caster));
        // The light's +Z along the direction: a turn about X, then about Y.
        const Vector3f direction = Normalize(kShadowedSpotDirection);
        const float pitch = std::asin(-direction.y);
        const float yaw = std::atan2(direction.x, direction.z);
        SharedLightData& light = lights.Add(lightType, kShadowedLightPosition, 8.0f,
            AxisAngleToQuaternion(Vector3f(0, 1, 0), yaw) * AxisAngleToQuaternion(Vector3f(1, 0, 0), pitch));
        light.m_Color = ColorRGBAf(1, 1, 1, 1);
        light.m_Intensity = 1.5f;
        if (lightType == kLightSpot)
        {
            light.m_SpotAngle = 70.0f;
            light.m_Cookie = MakeSpotCookie()->GetInstanceID();
        }
        light.m_Shadows.Reset();
        light.m_Shadows.m_Type = shadowType;
        light.m_Shadows.m_Strength = 1.0f;
        // No bias: the plane casts nothing, so there is no acne to keep off it, and the caster's
        // depth offset is one in normalized depth, which a perspective map packs tightly.
        light.m_Shadows.m_Bias = 0.0f;
        light.m_Shadows.m_NormalBias = 0.0f;
        light.m_Shadows.m_NearPlane = 0.2f;
        light.m_Shadows.m_Resolution = -1;
        lights.GetLight(0).RefreshDerivedData();
        EXPECT_EQ(2u, CullAndRenderInStack());
    }

    // The point and spot light scene drawn and checked, into an HDR target or not.
    void DrawPointAndSpotScene(bool hdr)
    {
        if (hdr)
            MakeTargetHDR();
        AddPointAndSpotScene();
        EXPECT_EQ(2u, CullAndRenderInStack());
        CheckPointAndSpotScene(hdr);
    }
    // The plane and the cube on the legacy path without lights, drawn and checked: the final pass
    // reads the 16 x 16 "Fake Light Buffer".
    void DrawLegacyUnlitScene(bool hdr)
    {
        if (hdr)
            MakeTargetHDR();
        camera->SetRenderingPath(kRenderingPathDeferredLighting);
        AddPlaneAndCube();
        LightBufferSeen seen;
        seen.camera = camera;
        s_LightBufferSeen = &seen;
        EXPECT_EQ(2u, CullAndRenderWithCommandBufferAt(kCameraEventBeforeFinalPass, NoteLightBufferAtCameraEvent));
        s_LightBufferSeen = nullptr;
        EXPECT_EQ("Fake Light Buffer", seen.name);
        EXPECT_EQ(16, seen.width);
        CheckUnlitScene(hdr);
    }

    // The G-buffer scene of the path, its read-back and where each object's centre lands.
    GBufferRun DrawGBufferRun(const GBufferPath& path)
    {
        GBufferReadBack read;
        for (const auto& texture : path.textures)
            read.types.push_back(texture.first);
        DrawGBufferScene(path.renderingPath, read);
        GBufferRun result;
        result.targets = read.targets;
        result.stencil = read.stencil;
        result.image = pixels;
        for (const GBufferObject& object : kGBufferObjects)
        {
            const Vector3f screen = camera->WorldToScreenPoint(Vector3f(object.x, object.y, 0));
            result.texels.push_back({int(std::floor(screen.x)), int(std::floor(screen.y))});
        }
        return result;
    }
    // The motion scene's second frame and where each of kMotionPoints lands.
    MotionRun DrawMotionRun()
    {
        GBufferReadBack read;
        DrawMotionScene(read);
        MotionRun result;
        if (read.targets.size() == 1)
            result.motion = read.targets[0];
        for (const MotionPoint& point : kMotionPoints)
        {
            const Vector3f screen = camera->WorldToScreenPoint(point.at);
            result.texels.push_back({int(std::floor(screen.x)), int(std::floor(screen.y))});
        }
        return result;
    }
    ShadowRun DrawShadowRun(const ShadowScene& scene)
    {
        camera->SetRenderingPath(scene.renderingPath);
        DrawShadowedScene(scene.lightType, scene.shadowType);
        return ShadowRun{pixels, At(kShadowedPoint), At(kLitPoint)};
    }

    bool m_SavedCaps[2] = {};
    GraphicsSettings graphics{kMemDefault};
    GameManager* m_SavedGraphics = nullptr;
    std::vector<Shader*> hidden;
    std::vector<Mesh*> volumes;
    std::vector<Mesh*> planes;
    std::unique_ptr<ScopedBuiltinResourceTable> m_Table;
};


// Each object class of the G-buffer scene: the path's textures at its centre (the albedo, no
// specular, the world normal, the encoded ambient), its stencil where the run read one, and the
// light on it only where its layer has no stencil channel.
inline void CheckGBufferRun(const GBufferPath& path, const GBufferRun& run)
{
    constexpr int32_t kSize = forward_scene::kSize;
    ASSERT_EQ(path.textures.size(), run.targets.size());
    for (const std::vector<uint8_t>& target : run.targets)
        ASSERT_EQ(size_t(kSize) * kSize * 4, target.size());
    const bool stencil = !run.stencil.empty();
    if (stencil)
        ASSERT_EQ(size_t(kSize) * kSize, run.stencil.size());
    ASSERT_EQ(size_t(kSize) * kSize * 4, run.image.size());
    ASSERT_EQ(std::size(kGBufferObjects), run.texels.size());
    for (size_t i = 0; i < std::size(kGBufferObjects); ++i)
    {
        const GBufferObject& object = kGBufferObjects[i];
        SCOPED_TRACE(object.name);
        const std::pair<int, int> texel = run.texels[i];
        ASSERT_TRUE(texel.first >= 0 && texel.first < kSize && texel.second >= 0 && texel.second < kSize);
        const ColorRGBAf& c = object.color;
        const float a = kLitShaderAmbient;
        for (size_t t = 0; t < path.textures.size(); ++t)
        {
            SCOPED_TRACE(path.textures[t].first);
            const std::vector<int> read = RGBAt(run.targets[t], texel);
            switch (path.textures[t].second)
            {
                case kAlbedo: ExpectBytesNear(Bytes(c.r, c.g, c.b), read, "albedo"); break;
                case kNothing: ExpectBytesNear({0, 0, 0}, read, "specular"); break;
                // Facing the camera: the normal (0, 0, -1) encoded as n / 2 + 1 / 2.
                case kNormal: ExpectBytesNear(Bytes(0.5f, 0.5f, 0.0f), read, "normal"); break;
                case kEncodedAmbient:
                    ExpectBytesNear(Bytes(std::exp2(-c.r * a), std::exp2(-c.g * a), std::exp2(-c.b * a)), read, "encoded ambient");
                    break;
            }
        }
        if (stencil)
            EXPECT_EQ(object.stencil, run.stencil[size_t(texel.second) * kSize + size_t(texel.first)]) << "stencil";
        const std::vector<int> ambient = Bytes(c.r * a, c.g * a, c.b * a);
        const std::vector<int> shown = RGBAt(run.image, texel);
        if ((object.stencil & kDeferredStencilLayerChannels) != 0)
            ExpectBytesNear(ambient, shown, "unlit: its layer's stencil channel keeps the light out");
        else
            EXPECT_GT(shown[0] + shown[1] + shown[2], ambient[0] + ambient[1] + ambient[2] + 30) << "lit";
    }
    if (stencil)
        EXPECT_EQ(0, run.stencil[size_t(kSize - 1) * kSize]) << "the background is not marked drawn";
}

// The motion of each of kMotionPoints in red (read back as 8-bit: only motion to the right shows).
inline void CheckMotionRun(const MotionRun& run)
{
    constexpr int32_t kSize = forward_scene::kSize;
    ASSERT_EQ(size_t(kSize) * kSize * 4, run.motion.size());
    ASSERT_EQ(std::size(kMotionPoints), run.texels.size());
    for (size_t i = 0; i < std::size(kMotionPoints); ++i)
    {
        SCOPED_TRACE(kMotionPoints[i].name);
        const std::pair<int, int> texel = run.texels[i];
        ASSERT_TRUE(texel.first >= 0 && texel.first < kSize && texel.second >= 0 && texel.second < kSize);
        ExpectBytesNear(Bytes(kMotionPoints[i].motion, 0.0f, 0.0f), RGBAt(run.motion, texel), "motion");
    }
}

// The plane behind the cube keeps its ambient alone; beside the shadow the light shows.
inline void CheckShadowRun(const ShadowRun& run)
{
    ASSERT_EQ(3u, run.shadowed.size());
    ASSERT_EQ(3u, run.lit.size());
    const float a = kLitShaderAmbient;
    ExpectBytesNear(Bytes(kPlaneColor.r * a, kPlaneColor.g * a, kPlaneColor.b * a), run.shadowed, "in the cube's shadow");
    EXPECT_GT(run.lit[0], run.shadowed[0] + 25) << "lit beside the shadow";
}

// The golden images of the point and spot light scene, in the LDR lighting buffer and in HDR.
struct DeferredScene
{
    const char* golden;
    bool hdr;
};
inline const DeferredScene kPointAndSpotScenes[] = {{"deferred-point-spot-ldr", false}, {"deferred-point-spot-hdr", true}};
inline const DeferredScene kLegacyUnlitScenes[] = {{"legacy-deferred-unlit-ldr", false}, {"legacy-deferred-unlit-hdr", true}};
} // namespace deferred_scene
