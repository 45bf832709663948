// The sky on the recording device: the sphere's shape, which mesh a sky material takes and which
// passes it draws, the infinite projection and the sky's sun.
#include "Runtime/Graphics/Drawing/SkyboxDrawing.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeCapture.h"
#include "Runtime/Meshes/SkyboxCube.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class SkyboxDrawingTest : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        StaticVertexFormat::InitializeAll();
        GameObject* gameObject = objects.MakeGameObject("Camera");
        gameObject->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        camera = objects.Make<Camera>();
        gameObject->AddComponentInternal(camera);
        camera->Reset();
        camera->SetNearClipPlane(0.5f);
        camera->SetFarClipPlane(200.0f);
    }
    void TearDown() override
    {
        ReleaseSkyboxBuffers();
        DrawingTest::TearDown();
    }
    // A sky shader of one subshader with a pass per light mode (empty: no tag).
    Material* MakeSky(const std::vector<const char*>& lightModes)
    {
        TestShaderRecipe recipe;
        recipe.subShaderPasses = {std::vector<std::string>(lightModes.size(), "PASS")};
        SerializedShader parsed = ParsedFormOf("Test/Sky", recipe);
        for (size_t i = 0; i < lightModes.size(); ++i)
            if (lightModes[i][0] != '\0')
            {
                SetTestTag(parsed.m_SubShaders[0].m_Passes[i].m_State.m_Tags, "LIGHTMODE", lightModes[i]);
                SetTestTag(parsed.m_SubShaders[0].m_Passes[i].m_Tags, "LIGHTMODE", lightModes[i]);
            }
        return shaders.MakeMaterial(shaders.MakeShaderFromParsedForm("Test/Sky", parsed));
    }

    SceneObjects objects;
    TestShaders shaders;
    Camera* camera = nullptr;
};
}

// 5,040 vertices on the unit sphere (single-precision rounding aside).
TEST(SkyboxSphere, IsBuiltOfFiveThousandFortyVerticesOnTheUnitSphere)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    BuildSkyboxSphere(positions);
    ASSERT_EQ(size_t(kSkyboxSphereVertexCount), positions.size());
    for (const Vector3f& p : positions)
        ASSERT_NEAR(1.0f, Magnitude(p), 1e-6f);
}

// Which mesh and which passes a sky material draws: a six-pass sky without lit passes draws pass f
// on cube face f; one with a lit pass, and any other pass count, draws the sphere once per normal
// pass of light mode "ALWAYS", "VERTEX" or "FORWARDBASE".
TEST_F(SkyboxDrawingTest, TheSkyTakesTheCubeOrTheSphereByItsPasses)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> passes;
        int cubeFaces;
        int spherePasses;
    };
    const Case cases[] = {
        {"six passes without lighting", {"", "", "", "", "", ""}, 6, 0},
        {"six passes with a lit one", {"FORWARDBASE", "ALWAYS", "SHADOWCASTER", "DEFERRED", "VERTEX", ""}, 0, 4},
        {"one pass", {""}, 0, 1},
        {"never a shadow caster or a deferred pass", {"SHADOWCASTER", "DEFERRED"}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Material* sky = MakeSky(c.passes);
        device.draws.clear();
        DrawSkybox(sky, *camera);
        int cube = 0, sphere = 0;
        for (size_t i = 0; i < device.draws.size(); ++i)
        {
            const DrawRecordingDevice::Draw& draw = device.draws[i];
            ASSERT_EQ(1u, draw.ranges.size());
            EXPECT_EQ(nullptr, draw.indexBuffer) << "non-indexed";
            EXPECT_EQ(0, draw.ranges[0].topology) << "a triangle list";
            if (draw.stride == kSkyboxCubeStride)
            {
                EXPECT_EQ(uint32_t(6 * cube), draw.ranges[0].firstVertex) << "face f's six vertices";
                EXPECT_EQ(6u, draw.ranges[0].vertexCount);
                ++cube;
            }
            else
            {
                EXPECT_EQ(kSkyboxSphereStride, draw.stride);
                EXPECT_EQ(uint32_t(kSkyboxSphereVertexCount), draw.ranges[0].vertexCount);
                ++sphere;
            }
        }
        EXPECT_EQ(c.cubeFaces, cube);
        EXPECT_EQ(c.spherePasses, sphere);
    }
}

// The meshes are made once per device with their whole vertex data: 36 cube vertices of 24 bytes
// and 5,040 sphere vertices of 28; a release lets the next draw make them again.
TEST_F(SkyboxDrawingTest, TheMeshesAreMadeOnceAndAgainAfterARelease)
{
    Material* cubeSky = MakeSky({"", "", "", "", "", ""});
    Material* sphereSky = MakeSky({""});
    device.ClearLog();
    DrawSkybox(cubeSky, *camera);
    DrawSkybox(sphereSky, *camera);
    DrawSkybox(cubeSky, *camera);
    DrawSkybox(sphereSky, *camera);
    auto count = [&](const std::string& what) {
        int n = 0;
        for (const std::string& line : device.calls)
            n += line == what ? 1 : 0;
        return n;
    };
    EXPECT_EQ(1, count("CreateBuffer(" + std::to_string(36 * 24) + ", 1, 0)"));
    EXPECT_EQ(1, count("CreateBuffer(" + std::to_string(5040 * 28) + ", 1, 0)"));
    ReleaseSkyboxBuffers();
    EXPECT_EQ(1, count("DeleteBuffer(" + std::to_string(36 * 24) + ")"));
    EXPECT_EQ(1, count("DeleteBuffer(" + std::to_string(5040 * 28) + ")"));
    DrawSkybox(cubeSky, *camera);
    EXPECT_EQ(2, count("CreateBuffer(" + std::to_string(36 * 24) + ", 1, 0)"));
    DrawSkybox(nullptr, *camera);
}

// The sky is drawn at a hundredth of the near plane with an infinite far plane (epsilon 1e-6),
// scaled ten times the far distance around the camera; an orthographic camera takes the identity
// with the same depth terms. The device's matrices are put back afterwards.
TEST_F(SkyboxDrawingTest, TheSkyIsDrawnWithAnInfiniteProjectionAroundTheCamera)
{
    Material* sky = MakeSky({""});
    const float e = 1e-6f;
    const float nearClip = 0.5f * 0.01f;
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic);
        camera->SetOrthographic(orthographic);
        Matrix4x4f before;
        before.SetTranslate(Vector3f(7, 7, 7));
        device.SetProjectionMatrix(before);
        device.draws.clear();
        DrawSkybox(sky, *camera);
        ASSERT_EQ(1u, device.draws.size());
        const Matrix4x4f& p = device.draws[0].projection;
        EXPECT_FLOAT_EQ(e - 1.0f, p.Get(2, 2));
        EXPECT_FLOAT_EQ(-1.0f, p.Get(3, 2));
        EXPECT_FLOAT_EQ((e - 2.0f) * nearClip, p.Get(2, 3));
        if (orthographic)
        {
            EXPECT_EQ(1.0f, p.Get(0, 0));
            EXPECT_EQ(1.0f, p.Get(1, 1));
        }
        else
        {
            Matrix4x4f expected;
            camera->GetProjectionMatrixWithNear(nearClip, expected);
            EXPECT_FLOAT_EQ(expected.Get(0, 0), p.Get(0, 0));
            EXPECT_FLOAT_EQ(expected.Get(1, 1), p.Get(1, 1));
        }
        const Matrix4x4f& world = device.draws[0].world;
        EXPECT_FLOAT_EQ(2000.0f, world.Get(0, 0));
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), world.GetPosition());
        EXPECT_EQ(Vector3f(7, 7, 7), device.GetProjectionMatrix().GetPosition()) << "the projection is put back";
    }
}

// The sky's sun: the brightest directional light's direction of (0, 0, -1) and its shader
// colour; black while a reflection probe captures; (0, 0, -1) and black without a sun.
TEST_F(SkyboxDrawingTest, TheSkySeesTheSunExceptWhileAProbeCaptures)
{
    if (GetLightManager() == nullptr)
        CreateLightManager();
    RenderSettings settings;
    SetRenderSettings(&settings);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    SetupSkyboxLighting(*camera, device);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), values.vectors[kShaderVecWorldSpaceLightPos0]) << "no sun";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), values.vectors[kShaderVecMainLightColor0]);

    SharedLightData* data = SharedLightData::Create(kMemTempAlloc);
    data->Reset();
    data->m_Type = kLightDirectional;
    data->m_ShaderColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    GameObject* sunObject = objects.MakeGameObject("Sun");
    // Turned half way round y: (0, 0, -1) becomes (0, 0, 1).
    sunObject->GetTransform()->SetRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    Light sun(data, sunObject->GetTransform());
    data->Release();
    GetLightManager()->AddLight(sun);
    SetupSkyboxLighting(*camera, device);
    const Vector4f direction = values.vectors[kShaderVecWorldSpaceLightPos0];
    EXPECT_NEAR(1.0f, direction.z, 1e-6f);
    EXPECT_EQ(0.0f, direction.w);
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 1.0f, 1.0f), values.vectors[kShaderVecMainLightColor0]);
    IncrementReflectionProbeCaptureCount();
    SetupSkyboxLighting(*camera, device);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), values.vectors[kShaderVecMainLightColor0]) << "probes capture the sky without the sun colour";
    DecrementReflectionProbeCaptureCount();
    GetLightManager()->RemoveLight(sun);
    SetRenderSettings(nullptr);
}
