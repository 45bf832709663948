// Test support: a plane shadowed by a cube under a directional light, over the forward scene
// fixture of either real device (ForwardSceneGL on llvmpipe, ForwardSceneOn<LavapipeProgramTest>
// on lavapipe), drawn end to end through Camera::Cull and Camera::Render: the light's shadow map
// rendered with the objects' caster pass, the plane's base pass sampling it (directly, or through
// the screen-space mask with cascades). The light's command buffer after the map reads the map back
// through the copy-depth shader; a point light's variant (with a cube cookie or without) reads
// each face of its map back. The
// checks: the plane keeps only its ambient where the cube hides the light, and the map copy holds
// the cleared far depth, the casters nearer the light and the plane's depth running across it, on
// a reversed depth buffer as on a plain one.
#pragma once

#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneTestSupport.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Tools/DataWriter/HiddenShaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace shadowed_scene
{
constexpr float kPi = 3.14159265f;
constexpr int32_t kMapSize = 256;
const ColorRGBAf kPlaneColor(0.8f, 0.8f, 0.8f, 1.0f);
const ColorRGBAf kCubeColor(0.3f, 0.6f, 0.9f, 1.0f);
// The light shines down and along +X and +Z: d = (1, -2, 1) / sqrt 6.
const Vector3f kLightDirection = Normalize(Vector3f(1.0f, -2.0f, 1.0f));

// The shadow map as the light's command buffer after it sees it: its depth through the copy-depth
// shader (which reads it raw, with comparisons off for the copy) into red.
inline RenderTexture* s_MapCopy = nullptr;
inline Material* s_CopyDepth = nullptr;
inline std::vector<uint8_t>* s_MapPixels = nullptr;
inline void CopyShadowMapAtLightEvent(RenderingCommandBuffer*, int32_t lightEvent, ShaderPassState& state, RenderNodeQueue*, int32_t)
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
inline std::vector<std::vector<uint8_t>>* s_FacePixels = nullptr;
inline int32_t s_FaceSize = 0;
inline void ReadCubeFaceAtLightEvent(RenderingCommandBuffer*, int32_t lightEvent, ShaderPassState&, RenderNodeQueue*, int32_t)
{
    RenderTexture* map = RenderTexture::GetActive(0);
    if (lightEvent != kLightEventAfterShadowMapPass || map == nullptr || s_FacePixels == nullptr)
        return;
    EXPECT_EQ(kTexDimCube, map->GetDimension()) << "the point light's map is a cube";
    s_FaceSize = map->GetWidth();
    std::vector<uint8_t> face;
    EXPECT_TRUE(ReadTargetPixels(*GetGfxDevice(), RectInt{0, 0, s_FaceSize, s_FaceSize}, face));
    s_FacePixels->push_back(std::move(face));
}

// The red of the face's texel that looks along the direction from the light, by the face's basis
// in the cube-face table: rows go up the basis's up vector, columns along its right.
inline int FaceRedAlong(const std::vector<uint8_t>& face, int32_t size, int32_t faceIndex, const Vector3f& direction)
{
    const CubemapFaceBasis& basis = kCubemapFaceBases[faceIndex];
    const float ahead = -Dot(direction, basis.back);
    EXPECT_GT(ahead, 0.0f) << "the direction lies in face " << faceIndex;
    const int column = std::clamp(int((Dot(direction, basis.right) / ahead + 1.0f) * 0.5f * float(size)), 0, size - 1);
    const int row = std::clamp(int((Dot(direction, basis.up) / ahead + 1.0f) * 0.5f * float(size)), 0, size - 1);
    return face[(size_t(row) * size + column) * 4];
}

// The six faces of a point light at `light` beside the cube: each cleared to white and drawn along
// its own basis of the cube-face table: the downward face sees the cube's top and the plane around
// it, the upward one nothing, each side face the plane below the horizon and nothing above it.
inline void CheckPointLightFaces(const std::vector<std::vector<uint8_t>>& faces, int32_t size, const Vector3f& light)
{
    ASSERT_EQ(6u, faces.size()) << "one read-back after each face's casters";
    ASSERT_GT(size, 0);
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

struct ShadowedScene
{
    const char* golden;
    int32_t shadowType;
    int32_t cascades;
    // One cascade draws the same map for both filters; with cascades the soft filter widens the
    // casters' normal bias, so that map has its own image.
    const char* mapGolden;
};

// SceneTest: the forward scene fixture of a device (ForwardSceneOn<DeviceTest> or one derived from it).
template <class SceneTest>
class ShadowedSceneOn : public SceneTest
{
protected:
    using SceneTest::AddCube;
    using SceneTest::AddDirectionalLight;
    using SceneTest::camera;
    using SceneTest::CullAndRender;
    using SceneTest::device;
    using SceneTest::lightColor;
    using SceneTest::lights;
    using SceneTest::MakeMaterial;
    using SceneTest::objects;
    using SceneTest::quality;
    using SceneTest::shaders;
    using SceneTest::textureObjects;

    void SetUp() override
    {
        SceneTest::SetUp();
        if (device == nullptr || ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
        shadowedShader = shaders.Add(MakeShadowedLitShaderData("Kavri/Test/ShadowedLit"));
        // The mask is one of the hidden shaders the scene fixture adds.
        for (Shader* added : shaders.shaders)
            if (std::strcmp(added->GetShaderName().c_str(), kScreenSpaceShadowsShaderName) == 0)
                maskShader = added;
        ASSERT_NE(nullptr, maskShader);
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
        lightComponent = objects->template Make<LightComponent>();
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
            mapBuffer = nullptr;
            SetManagerByIndex(kManagerGraphicsSettings, m_SavedGraphics);
            if (planeMesh != nullptr)
                planeMesh->ReleaseGpuBuffers();
            planeMesh = nullptr;
        }
        SceneTest::TearDown();
    }

    // The built-in plane (10 x 10, facing up) at the origin with a unit cube standing on it.
    void AddPlaneAndCube()
    {
        Mesh* plane = objects->template Make<Mesh>();
        MakeBuiltinMesh(kBuiltinMeshPlane, *plane);
        plane->CreateMesh();
        planeMesh = plane;
        AddCube(Vector3f(0, 0, 0), 0.0f, MakeMaterial(kPlaneColor, shadowedShader), 0, plane);
        AddCube(Vector3f(0, 0.5f, 0), 0.0f, MakeMaterial(kCubeColor, shadowedShader));
    }
    // The plane and the cube under the directional light with the scene's shadow type and cascades.
    void DrawScene(const ShadowedScene& scene)
    {
        for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
            graphics.GetTierSettings(tier).useCascadedShadowMaps = scene.cascades > 1;
        quality.SetShadowCascades(scene.cascades);
        AddPlaneAndCube();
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
    // A cube cookie lit only through its downward face: below the light the plane is lit out to
    // 45 degrees from straight down, beyond that (where a side face looks) only its ambient.
    Cubemap* MakeDownwardCubeCookie()
    {
        Cubemap* cookie = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
        cookie->Reset();
        cookie->OnLoaded();
        constexpr int32_t kCookieSize = 8;
        EXPECT_TRUE(cookie->InitTexture(kCookieSize, kCookieSize, TextureFormat::kRGBA32, 0, 6, 1, nullptr, kTexDimCube));
        for (int32_t face = 0; face < 6; ++face)
        {
            const float value = face == 3 ? 1.0f : 0.0f;
            for (int32_t y = 0; y < kCookieSize; ++y)
                for (int32_t x = 0; x < kCookieSize; ++x)
                    cookie->SetPixel(face, x, y, ColorRGBAf(value, value, value, value));
        }
        GLTextureSettings& settings = cookie->GetSettingsForWriting();
        settings.m_FilterMode = kTexFilterNearest;
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        cookie->Apply(false, false);
        textureObjects.push_back(cookie);
        return cookie;
    }
    // The plane and the cube under a shadowed point light above the cube whose command buffer
    // reads each face of its map back; with a cookie, through it.
    void DrawUnderPointLight(const Vector3f& position, float range, Cubemap* cookie = nullptr)
    {
        AddPlaneAndCube();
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
        if (cookie != nullptr)
            light.SetCookie(cookie->GetInstanceID());
        light.AddCommandBuffer(kLightEventAfterShadowMapPass, mapBuffer, ~0u);
        lights.GetLight(index).RefreshDerivedData();
        CullAndRender();
        s_FacePixels = nullptr;
    }
    // Under the point light at `light`: lit beside the shadow, ambient only where the cube hides it.
    void CheckPointLightShadow(const Vector3f& light)
    {
        const Vector3f open(1.0f, 0, -1.6f);
        const float lambert = Dot(Vector3f(0, 1, 0), Normalize(light - open));
        SceneTest::ExpectNear(SceneTest::Expected(kPlaneColor, 0.0f), SceneTest::At(Vector3f(1.0f, 0, -0.3f)), "in the cube's shadow");
        SceneTest::ExpectNear(SceneTest::Expected(kPlaneColor, lambert), SceneTest::At(open), "beside the shadow");
    }
    // Under the point light at `light` through the downward cookie: as without it inside the
    // cookie's square, only the ambient beyond it.
    void CheckCookiePointLightShadow(const Vector3f& light)
    {
        CheckPointLightShadow(light);
        SceneTest::ExpectNear(SceneTest::Expected(kPlaneColor, 0.0f), SceneTest::At(Vector3f(light.x + 3.4f, 0, -0.5f)), "beyond the cookie's square");
    }
    // The map's copy as distance from the light, 0 nearest: the raw depth, or its complement on a
    // reversed depth buffer (which stores the far end as 0).
    std::vector<int> MapDistances() const
    {
        const bool reversed = GetGraphicsCaps().usesReversedZBuffer;
        std::vector<int> distances;
        for (size_t p = 0; p < mapPixels.size(); p += 4)
            distances.push_back(reversed ? 255 - mapPixels[p] : mapPixels[p]);
        return distances;
    }
    // The map's copy: the cleared far depth where nothing casts, the plane's depth over most of the
    // middle and the cube nearer the light than the plane around it.
    void CheckShadowMapCopy()
    {
        ASSERT_EQ(size_t(kMapSize * kMapSize * 4), mapPixels.size()) << "the light's command buffer saw the map";
        const std::vector<int> distances = MapDistances();
        const std::set<int> depths(distances.begin(), distances.end());
        EXPECT_EQ(255, *depths.rbegin()) << "cleared to the far depth";
        EXPECT_LT(*depths.begin(), 200) << "casters are drawn nearer the light";
        EXPECT_GE(depths.size(), 8u) << "the plane's depth runs across the map";
    }
    // A point of the plane whose way to the light the cube blocks, and two in the open.
    void CheckShadow()
    {
        const float lambert = Dot(Vector3f(0, 1, 0), -kLightDirection);
        SceneTest::ExpectNear(SceneTest::Expected(kPlaneColor, 0.0f), SceneTest::At(Vector3f(0.75f, 0.0f, 0.25f)), "in the cube's shadow");
        SceneTest::ExpectNear(SceneTest::Expected(kPlaneColor, lambert), SceneTest::At(Vector3f(-1.2f, 0.0f, -1.0f)), "in the open");
        SceneTest::ExpectNear(SceneTest::Expected(kPlaneColor, lambert), SceneTest::At(Vector3f(1.5f, 0.0f, -1.2f)), "beside the shadow");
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
} // namespace shadowed_scene
