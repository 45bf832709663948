// A plane shadowed by a cube under a directional light, drawn end to end on the OpenGL core device
// (llvmpipe, 64 x 64) through Camera::Cull and Camera::Render: the light's shadow map rendered with
// the objects' caster pass and the plane's base pass sampling it, hard (one compare) and soft (four),
// with one cascade and with four (a 2 x 2 atlas read through the screen-space mask). Where the cube
// hides the light the plane keeps only its ambient; elsewhere it is lit. The light's command buffer
// after the map reads the map back through the copy-depth shader. Each scene and its map read back
// the same bytes directly and through the threaded device client, and match their golden images.
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265f;
constexpr int32_t kMapSize = 256;
const ColorRGBAf kPlaneColor(0.8f, 0.8f, 0.8f, 1.0f);
const ColorRGBAf kCubeColor(0.3f, 0.6f, 0.9f, 1.0f);
// The light shines down and along +X and +Z: d = (1, -2, 1) / sqrt 6.
const Vector3f kLightDirection = Normalize(Vector3f(1.0f, -2.0f, 1.0f));

// The shadow map as the light's command buffer after it sees it: its depth through the copy-depth
// shader (which reads it raw, with comparisons off for the copy) into red.
RenderTexture* s_MapCopy = nullptr;
Material* s_CopyDepth = nullptr;
std::vector<uint8_t>* s_MapPixels = nullptr;
void CopyShadowMapAtLightEvent(RenderingCommandBuffer*, int32_t lightEvent, ShaderPassState& state, RenderNodeQueue*, int32_t)
{
    RenderTexture* map = RenderTexture::GetActive(0);
    if (lightEvent != kLightEventAfterShadowMap || map == nullptr || s_MapCopy == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    TextureSamplerRecord raw = {kTexDim2D, kTexFilterNearest, kTexWrapClamp, kTexWrapClamp, kTexWrapClamp, 0, 0.0f, 0, 0, kTexCompareNone};
    device.SetTextureParams(map->GetTextureID(), raw);
    BlitMaterialPass(&state, map, s_MapCopy, 0, s_CopyDepth, 0, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    map->ApplySettings();
    const int32_t size = s_MapCopy->GetWidth();
    s_MapPixels->assign(size_t(size) * size * 4, 0);
    RenderTexture::SetActive(s_MapCopy, 0, -1, 0, 0);
    EXPECT_TRUE(device.ReadPixels(RectInt{0, 0, size, size}, s_MapPixels->data(), int32_t(s_MapPixels->size())));
}

// A point light's map as the light's command buffer sees it after each face's casters: the face
// read back as it was drawn, in face order.
std::vector<std::vector<uint8_t>>* s_FacePixels = nullptr;
int32_t s_FaceSize = 0;
void ReadCubeFaceAtLightEvent(RenderingCommandBuffer*, int32_t lightEvent, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    RenderTexture* map = RenderTexture::GetActive(0);
    if (lightEvent != kLightEventAfterShadowMapPass || map == nullptr || s_FacePixels == nullptr)
        return;
    EXPECT_EQ(kTexDimCube, map->GetDimension()) << "the point light's map is a cube";
    s_FaceSize = map->GetWidth();
    std::vector<uint8_t> face(size_t(s_FaceSize) * s_FaceSize * 4, 0);
    EXPECT_TRUE(GetGfxDevice()->ReadPixels(RectInt{0, 0, s_FaceSize, s_FaceSize}, face.data(), int32_t(face.size())));
    s_FacePixels->push_back(std::move(face));
}

struct ShadowedScene
{
    const char* golden;
    int32_t shadowType;
    int32_t cascades;
    // One cascade draws the same map for both filters; with cascades the soft filter widens the
    // casters' normal bias, so that map has its own image.
    const char* mapGolden;
};

class ShadowedSceneGL : public forward_scene::ForwardSceneGL
{
protected:
    void SetUp() override
    {
        ForwardSceneGL::SetUp();
        if (device == nullptr || HasFatalFailure())
            return;
        shadowedShader = shaders.Add(MakeShadowedLitShaderData("Kavri/Test/ShadowedLit"));
        maskShader = shaders.Add(MakeScreenSpaceShadowsShaderData());
        m_SavedGraphics = GetManagerByIndexOrNull(kManagerGraphicsSettings);
        SetManagerByIndex(kManagerGraphicsSettings, &graphics);
        BuiltinShaderSettings& mask = graphics.GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
        mask.m_Mode = 1;
        mask.m_Shader = PPtr<Shader>(maskShader->GetInstanceID());
        quality.SetShadows(2);
        quality.SetShadowDistance(20.0f);
        quality.SetShadowResolution(3);
        quality.SetShadowProjection(1);
        // The light's command buffer copies its map after drawing it; the light's record takes it.
        lightComponent = objects->Make<LightComponent>();
        mapBuffer = RenderingCommandBuffer::Create(kMemTempAlloc);
        SetCommandBufferExecuteProvider(CopyShadowMapAtLightEvent);
        mapCopy = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
        mapCopy->SetWidth(kMapSize);
        mapCopy->SetHeight(kMapSize);
        mapCopy->SetDimension(kTexDim2D);
        mapCopy->SetDepthFormat(0);
        textureObjects.push_back(mapCopy);
        ASSERT_TRUE(mapCopy->Create());
        s_MapCopy = mapCopy;
        s_CopyDepth = MakeMaterial(ColorRGBAf(1, 1, 1, 1), shaders.Add(MakeCopyDepthShaderData()));
        s_MapPixels = &mapPixels;
        // Above the plane, looking down at it at 45 degrees.
        camera->GetGameObjectPtr()->GetTransform()->SetPositionAndRotation(Vector3f(0, 3.0f, -3.0f), AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi / 4.0f));
        lightColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            SetCommandBufferExecuteProvider(nullptr);
            s_MapCopy = nullptr;
            s_CopyDepth = nullptr;
            s_MapPixels = nullptr;
            s_FacePixels = nullptr;
            if (mapBuffer != nullptr)
                mapBuffer->Release();
            SetManagerByIndex(kManagerGraphicsSettings, m_SavedGraphics);
        }
        ForwardSceneGL::TearDown();
    }

    // The built-in plane (10 x 10, facing up) at the origin and a unit cube standing on it.
    void DrawScene(const ShadowedScene& scene)
    {
        for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
            graphics.GetTierSettings(tier).useCascadedShadowMaps = scene.cascades > 1;
        quality.SetShadowCascades(scene.cascades);
        Mesh* plane = objects->Make<Mesh>();
        MakeBuiltinMesh(kBuiltinMeshPlane, *plane);
        plane->CreateMesh();
        planeMesh = plane;
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(kPlaneColor, shadowedShader), 0, plane);
        AddCube(Vector3f(0, 0.5f, 0), 0.0f, MakeMaterial(kCubeColor, shadowedShader));
        // The light's +Z along the direction: a turn about X, then about Y.
        const float pitch = std::asin(-kLightDirection.y);
        const float yaw = std::atan2(kLightDirection.x, kLightDirection.z);
        ShadowSettings shadows;
        shadows.Reset();
        shadows.m_Type = scene.shadowType;
        shadows.m_Strength = 1.0f;
        shadows.m_Bias = 0.05f;
        shadows.m_NormalBias = 0.4f;
        shadows.m_NearPlane = 0.2f;
        shadows.m_Resolution = -1;
        AddDirectionalLight(AxisAngleToQuaternion(Vector3f(0, 1, 0), yaw) * AxisAngleToQuaternion(Vector3f(1, 0, 0), pitch), &shadows);
        SharedLightData& record = *lights.GetLight(lights.GetCount() - 1).GetSharedData();
        record.m_OwnerInstanceID = lightComponent->GetInstanceID();
        record.AddCommandBuffer(kLightEventAfterShadowMap, mapBuffer, ~0u);
        EXPECT_EQ(2u, CullAndRender());
    }
    // The plane and the cube as DrawScene makes them, under a shadowed point light above the cube
    // whose command buffer reads each face of its map back.
    void DrawUnderPointLight(const Vector3f& position, float range)
    {
        Mesh* plane = objects->Make<Mesh>();
        MakeBuiltinMesh(kBuiltinMeshPlane, *plane);
        plane->CreateMesh();
        planeMesh = plane;
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(kPlaneColor, shadowedShader), 0, plane);
        AddCube(Vector3f(0, 0.5f, 0), 0.0f, MakeMaterial(kCubeColor, shadowedShader));
        SetCommandBufferExecuteProvider(ReadCubeFaceAtLightEvent);
        s_FacePixels = &facePixels;
        const size_t index = lights.GetCount();
        SharedLightData& light = lights.Add(kLightPoint, position, range);
        light.m_Color = lightColor;
        light.m_Intensity = 1.0f;
        light.m_Shadows.Reset();
        light.m_Shadows.m_Type = 1;
        light.m_Shadows.m_Strength = 1.0f;
        light.m_Shadows.m_Bias = 0.05f;
        light.m_Shadows.m_NormalBias = 0.4f;
        light.m_Shadows.m_NearPlane = 0.2f;
        light.m_Shadows.m_Resolution = 0;
        light.m_OwnerInstanceID = lightComponent->GetInstanceID();
        light.AddCommandBuffer(kLightEventAfterShadowMapPass, mapBuffer, ~0u);
        lights.GetLight(index).RefreshDerivedData();
        CullAndRender();
        s_FacePixels = nullptr;
    }
    // The map's copy: the cleared far depth where nothing casts, the plane's depth over most of the
    // middle and the cube nearer the light than the plane around it.
    void CheckShadowMapCopy()
    {
        ASSERT_EQ(size_t(kMapSize * kMapSize * 4), mapPixels.size()) << "the light's command buffer saw the map";
        std::set<int> depths;
        for (size_t p = 0; p < mapPixels.size(); p += 4)
            depths.insert(mapPixels[p]);
        EXPECT_EQ(255, *depths.rbegin()) << "cleared to the far depth";
        EXPECT_LT(*depths.begin(), 200) << "casters are drawn nearer the light";
        EXPECT_GE(depths.size(), 8u) << "the plane's depth runs across the map";
    }
    void TearDownMeshes()
    {
        if (planeMesh != nullptr)
            planeMesh->ReleaseGpuBuffers();
    }
    // A point of the plane whose way to the light the cube blocks, and one in the open.
    void CheckShadow()
    {
        const float lambert = Dot(Vector3f(0, 1, 0), -kLightDirection);
        ExpectNear(Expected(kPlaneColor, 0.0f), At(Vector3f(0.75f, 0.0f, 0.25f)), "in the cube's shadow");
        ExpectNear(Expected(kPlaneColor, lambert), At(Vector3f(-1.2f, 0.0f, -1.0f)), "in the open");
        ExpectNear(Expected(kPlaneColor, lambert), At(Vector3f(1.5f, 0.0f, -1.2f)), "beside the shadow");
    }

    LightComponent* lightComponent = nullptr;
    RenderingCommandBuffer* mapBuffer = nullptr;
    RenderTexture* mapCopy = nullptr;
    std::vector<uint8_t> mapPixels;
    std::vector<std::vector<uint8_t>> facePixels;
    GraphicsSettings graphics{kMemDefault};
    GameManager* m_SavedGraphics = nullptr;
    Shader* shadowedShader = nullptr;
    Shader* maskShader = nullptr;
    Mesh* planeMesh = nullptr;
};

class ShadowedSceneRun : public ShadowedSceneGL
{
public:
    explicit ShadowedSceneRun(bool threadedRun) { threaded = threadedRun; }
    void TestBody() override {}
    using ShadowedSceneGL::CheckShadow;
    using ShadowedSceneGL::CheckShadowMapCopy;
    using ShadowedSceneGL::DrawScene;
    using ShadowedSceneGL::SetUp;
    void TearDown() override
    {
        TearDownMeshes();
        ShadowedSceneGL::TearDown();
    }
    using ShadowedSceneGL::Ready;
    bool Threaded() const { return threaded; }
    const std::vector<uint8_t>& Pixels() const { return pixels; }
    const std::vector<uint8_t>& MapPixels() const { return mapPixels; }
    using ShadowedSceneGL::DrawUnderPointLight;
    using ShadowedSceneGL::At;
    using ShadowedSceneGL::Expected;
    using ShadowedSceneGL::ExpectNear;
    const std::vector<std::vector<uint8_t>>& FacePixels() const { return facePixels; }
};

const ShadowedScene kScenes[] = {
    {"shadowed-plane-hard-1-cascade", 1, 1, "shadow-map-depth-copy"},
    {"shadowed-plane-soft-1-cascade", 2, 1, "shadow-map-depth-copy"},
    {"shadowed-plane-hard-4-cascades", 1, 4, "shadow-map-depth-copy-4-cascades"},
    {"shadowed-plane-soft-4-cascades", 2, 4, "shadow-map-depth-copy-4-cascades-soft"},
};
}

// Each scene directly and through the threaded client: the shadow where the cube hides the light,
// equal bytes both ways, and the golden image.
TEST(ShadowedSceneGL, APlaneShadowedByACubeGivesItsGoldenImageDirectlyAndThroughTheThreadedClient)
{
    for (const ShadowedScene& scene : kScenes)
    {
        SCOPED_TRACE(scene.golden);
        const auto runs = forward_scene::RunDirectAndThreaded<ShadowedSceneRun>([&](ShadowedSceneRun& run) {
            run.DrawScene(scene);
            run.CheckShadow();
            run.CheckShadowMapCopy();
            return std::pair{run.Pixels(), run.MapPixels()};
        });
        const std::vector<uint8_t>* images[2] = {&runs[0].first, &runs[1].first};
        ASSERT_EQ(size_t(forward_scene::kSize * forward_scene::kSize * 4), images[0]->size());
        ASSERT_EQ(images[0]->size(), images[1]->size());
        EXPECT_TRUE(*images[0] == *images[1]) << "the threaded client's read-back differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, *images[0], forward_scene::kSize, forward_scene::kSize)) << "direct";
        EXPECT_EQ("", CompareWithGoldenImage(scene.golden, *images[1], forward_scene::kSize, forward_scene::kSize)) << "threaded";
        ASSERT_EQ(size_t(kMapSize * kMapSize * 4), runs[0].second.size());
        EXPECT_TRUE(runs[0].second == runs[1].second) << "the threaded client's map copy differs from the direct device's";
        EXPECT_EQ("", CompareWithGoldenImage(scene.mapGolden, runs[0].second, kMapSize, kMapSize));
    }
}

namespace
{
// The red of the face's texel that looks along the direction from the light, by the face's basis
// in the cube-face table: rows go up the basis's up vector, columns along its right.
int FaceRedAlong(const std::vector<uint8_t>& face, int32_t size, int32_t faceIndex, const Vector3f& direction)
{
    const CubemapFaceBasis& basis = kCubemapFaceBases[faceIndex];
    const float ahead = -Dot(direction, basis.back);
    EXPECT_GT(ahead, 0.0f) << "the direction lies in face " << faceIndex;
    const int column = std::clamp(int((Dot(direction, basis.right) / ahead + 1.0f) * 0.5f * float(size)), 0, size - 1);
    const int row = std::clamp(int((Dot(direction, basis.up) / ahead + 1.0f) * 0.5f * float(size)), 0, size - 1);
    return face[(size_t(row) * size + column) * 4];
}
}

// The six faces of a point light's map beside the cube: each cleared to white and drawn along
// its own basis of the cube-face table: the downward face sees the cube's top and the plane around
// it, the upward one nothing, each side face the plane below the horizon and nothing above it. The
// additive pass reads the map back: the plane keeps its ambient where the cube hides the light.
// Faces and image are the same bytes directly and through the threaded client.
TEST(ShadowedSceneGL, APointLightsMapHasSixFacesEachClearedToWhiteAndDrawnAlongItsBasis)
{
    const Vector3f light(-1.5f, 3.0f, 0);
    const auto runs = forward_scene::RunDirectAndThreaded<ShadowedSceneRun>([&](ShadowedSceneRun& run) {
        run.DrawUnderPointLight(light, 10.0f);
        // Lit by the point light beside the shadow, ambient only where the cube hides it.
        const Vector3f open(1.0f, 0, -1.6f);
        const float lambert = Dot(Vector3f(0, 1, 0), Normalize(light - open));
        run.ExpectNear(run.Expected(kPlaneColor, 0.0f), run.At(Vector3f(1.0f, 0, -0.3f)), "in the cube's shadow");
        run.ExpectNear(run.Expected(kPlaneColor, lambert), run.At(open), "beside the shadow");
        return std::pair{run.FacePixels(), run.Pixels()};
    });
    const std::vector<std::vector<uint8_t>>& faces = runs[0].first;
    ASSERT_EQ(6u, faces.size()) << "one read-back after each face's casters";
    const int32_t size = s_FaceSize;
    ASSERT_GT(size, 0);
    EXPECT_TRUE(runs[0].first == runs[1].first) << "the threaded client's faces differ from the direct device's";
    EXPECT_TRUE(runs[0].second == runs[1].second) << "the threaded client's image differs from the direct device's";
    // A caster nearer than the light's range is darker than the clear.
    const auto drawn = [&](int32_t face, const Vector3f& offset) { return FaceRedAlong(faces[size_t(face)], size, face, offset) < 250; };
    const auto cleared = [&](int32_t face, const Vector3f& offset) { return FaceRedAlong(faces[size_t(face)], size, face, offset) == 255; };
    // +Y: nothing above the light.
    for (size_t p = 0; p < faces[2].size(); p += 4)
        ASSERT_EQ(255, faces[2][p]) << "the upward face stays cleared at texel " << p / 4;
    // -Y: the cube's top below and beside the light, the plane towards the face's corners.
    EXPECT_TRUE(drawn(3, Vector3f(0, 1.0f, 0) - light));
    EXPECT_TRUE(drawn(3, Vector3f(2.0f, -3.0f, 2.5f)));
    EXPECT_TRUE(drawn(3, Vector3f(-2.0f, -3.0f, -2.5f)));
    // +X, -X, +Z, -Z: the plane below the horizon, nothing level with the light or above it.
    const Vector3f out[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    const int32_t sides[4] = {0, 1, 4, 5};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(sides[i]);
        EXPECT_TRUE(drawn(sides[i], out[i] * 3.2f + Vector3f(0, -2.8f, 0)));
        EXPECT_TRUE(cleared(sides[i], out[i] + Vector3f(0, 0.1f, 0)));
        EXPECT_TRUE(cleared(sides[i], out[i] + Vector3f(0, 0.8f, 0)));
    }
}
