// Reflection probe captures on the recording device: what the capture camera is dressed with while
// each face or card renders, the quality shadow distance lent to the capture and given back, the
// capture counter, the sky-only capture drawing no renderer, partial captures keeping the other
// faces, and the convolution only of captures with mip maps.
#include "Runtime/Camera/Render/ReflectionProbeRenderData.h"

#include "Runtime/Camera/Render/CameraCubemapRender.h"
#include "Runtime/Camera/Render/CameraCubemapTestSupport.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Drawing/CubemapFiltering.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    // The base supplies the camera, the recording device and faces, which holds the camera's state
    // at each render. The fixture adds the quality settings and the probe data under test.
    class ReflectionProbeCaptureTest : public CameraCubemapTestBase
    {
    protected:
        void SetUp() override
        {
            CameraCubemapTestBase::SetUp();
            // Differs from the probe's 30, so the lent distance and the restored one can be told
            // apart.
            quality.SetShadowDistance(150.0f);
            SetReflectionProbeCaptureCamera(camera);
            // Whatever an earlier capture left on the camera.
            camera->SetOrthographic(true);
            // A quarter turn round y. Like the projection above and the clear flags below, it
            // differs from what a cube capture must set, so a forgotten reset shows in the
            // recorded faces.
            camera->GetGameObjectPtr()->GetTransform()->SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
            camera->SetClearFlags(3);
        }
        void TearDown() override
        {
            // Withdrawn before the base tears down, so the capture code no longer gets this test's
            // camera.
            SetReflectionProbeCaptureCamera(nullptr);
            CameraCubemapTestBase::TearDown();
        }
        // Format and mip maps are set before Create, which builds the surfaces from them. The
        // check is an EXPECT because a fatal assertion needs a function returning void.
        RenderTexture* NewCaptureTexture(int32_t dimension, int32_t colorFormat, bool mipMaps)
        {
            RenderTexture* texture = NewRenderTexture(16, dimension);
            texture->SetColorFormat(colorFormat);
            texture->SetUseMipMap(mipMaps);
            EXPECT_TRUE(texture->Create());
            return texture;
        }
        // The values the tests look for again in the recorded state. Rotation and scale are left
        // at their defaults; the card test sets its own.
        static ReflectionProbeCaptureSettings MakeProbe(int32_t type)
        {
            ReflectionProbeCaptureSettings probe;
            probe.type = type;
            probe.nearClip = 0.5f;
            probe.farClip = 200.0f;
            probe.shadowDistance = 30.0f;
            probe.cullingMask = 0x5u;
            probe.clearFlags = 2;
            // Covers each background rule at once: 1.7 is cut to 1, 0.5 becomes 128/255, -1 rises
            // to 0 and the alpha of 0.25 is replaced by 1.
            probe.backgroundColor = ColorRGBAf(1.7f, 0.5f, -1.0f, 0.25f);
            probe.position = Vector3f(1.0f, 2.0f, 3.0f);
            return probe;
        }

        // A capture target of the probe data.
        RenderTexture* NewTarget(int32_t dimension, RenderTextureFormat format)
        {
            RenderTexture* target = NewCaptureTexture(dimension, int32_t(format), false);
            // No convolved partner, as the render tests never filter, and no ownership, so the
            // data has no claim on the texture.
            data.InitWithTextures(target, nullptr, 0);
            return target;
        }

        ReflectionProbeRenderData data;
        QualitySettings quality{kMemDefault};
        // Receives the address of quality, so it is declared after it: members are destroyed in
        // reverse order and quality outlives it.
        ScopedManager qualityInstalled{kManagerQualitySettings, &quality};
    };

    // A small tolerance, because turning vectors by the rounded 0.70710677 does not give exact
    // results.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    }
}

TEST(ProbeBackground, ComponentsAreClampedAndStoredAsBytes)
{
    // The last two values lie on either side of the first rounding step: 0.0019 * 255 + 0.5 is
    // about 0.98 and truncates to 0, while 0.002 * 255 + 0.5 is 1.01 and gives 1.
    const struct
    {
        float value;
        float expected;
    } cases[] = {{1.7f, 1.0f}, {0.5f, 128.0f / 255.0f}, {-0.3f, 0.0f}, {0.2f, 51.0f / 255.0f}, {0.0019f, 0.0f}, {0.002f, 1.0f / 255.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.expected, QuantizeProbeBackgroundComponent(c.value)) << c.value;
    EXPECT_FLOAT_EQ(1.0f, QuantizeProbeBackgroundColor(ColorRGBAf(0, 0, 0, 0)).a);
}

TEST(ReflectionProbeRenderDataTest, InitialisersAndTheCullingFilter)
{
    ReflectionProbeRenderData data;
    // Made-up addresses work because the initialisers only store the pointers. The 7 shows that
    // the ownership value is kept as passed and not reduced to 0 or 1.
    data.InitWithTextures(reinterpret_cast<RenderTexture*>(16), reinterpret_cast<RenderTexture*>(32), 7);
    EXPECT_EQ(0, data.isFree);
    EXPECT_EQ(7, data.ownsTextures);
    // Run over a filled entry to prove that every field is reset. It must not touch the old
    // textures, which here do not exist.
    data.Init();
    EXPECT_EQ(1, data.isFree);
    EXPECT_EQ(nullptr, data.captured);
    EXPECT_EQ(nullptr, data.convolved);
    EXPECT_EQ(0, data.ownsTextures);
    EXPECT_FALSE(data.hash.IsValid());

    // Three visible entries go in and none may remain. The other arguments are null because the
    // filter uses only the list.
    int32_t indices[3] = {0, 1, 2};
    VisibleList list = {indices, 3, 0};
    ReflectionProbeRenderData::CullNothing(nullptr, nullptr, list, nullptr);
    EXPECT_EQ(0, list.count);
}

TEST_F(ReflectionProbeCaptureTest, ACubeProbeDressesTheCameraForEveryFaceAndLendsItsShadowDistance)
{
    RenderTexture* target = NewTarget(kTexDimCube, RenderTextureFormat::kARGBHalf);
    const ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCube);
    data.Render(&probe, kCubemapAllFaces, true);

    // Fatal, since the loop below would pass without checking anything if no face had been
    // rendered.
    ASSERT_EQ(6u, faces.size());
    for (const FaceState& face : faces)
    {
        ExpectNear(probe.position, face.position, "position");
        EXPECT_EQ(Quaternionf::identity(), face.rotation);
        EXPECT_FALSE(face.orthographic);
        EXPECT_TRUE(face.hdr) << "a half-float target";
        EXPECT_TRUE(face.occlusionCulling);
        EXPECT_FLOAT_EQ(0.5f, face.nearClip);
        EXPECT_FLOAT_EQ(200.0f, face.farClip);
        EXPECT_EQ(2u, face.clearFlags);
        EXPECT_EQ(0x5u, face.cullingMask);
        EXPECT_EQ(ColorRGBAf(1.0f, 128.0f / 255.0f, 0.0f, 1.0f), face.background);
        // Six square views of 90 degrees meet at their edges and together cover every direction.
        EXPECT_FLOAT_EQ(90.0f, face.fieldOfView);
        EXPECT_FLOAT_EQ(30.0f, face.shadowDistance);
        // Recorded during the face's render, inside the counting scope; after the capture the
        // count has to be 0 again.
        EXPECT_EQ(1, face.captureCount);
    }
    EXPECT_FLOAT_EQ(150.0f, quality.GetCurrent().shadowDistance);
    EXPECT_EQ(0, GetReflectionProbeCaptureCount());
    // With all six faces redrawn nothing of the old colour is needed, so it may be discarded.
    EXPECT_TRUE(cubeDevice.WasDiscarded(target->GetColorSurface()));
}

TEST_F(ReflectionProbeCaptureTest, APartialCaptureKeepsTheOtherFacesColour)
{
    RenderTexture* target = NewTarget(kTexDimCube, RenderTextureFormat::kARGB32);
    const ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCube);
    // 0x12 has bits 1 and 4 set, so two faces are rendered and four must survive.
    data.Render(&probe, 0x12, false);
    EXPECT_EQ(2u, faces.size());
    EXPECT_FALSE(faces[0].hdr);
    EXPECT_FALSE(cubeDevice.WasDiscarded(target->GetColorSurface()));
    // Depth is discarded even in a partial capture; only the colour depends on the mask.
    EXPECT_TRUE(cubeDevice.WasDiscarded(target->GetDepthSurface()));
}

TEST_F(ReflectionProbeCaptureTest, TheSkyOnlyCaptureStartsFromTheOriginWithClearFlagsOne)
{
    NewTarget(kTexDimCube, RenderTextureFormat::kARGB32);
    // A cube probe capture first: the sky-only capture must not keep its placement.
    const ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCube);
    data.Render(&probe, 0x1, false);
    // Drops the probe capture's record, so that faces[0] below belongs to the sky-only capture.
    faces.clear();
    data.Render(nullptr, kCubemapAllFaces, false);
    ASSERT_EQ(6u, faces.size());
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), faces[0].position, "position");
    EXPECT_EQ(Quaternionf::identity(), faces[0].rotation);
    // The probe capture left 2 on the camera, so a 1 can only have been set by the sky-only path.
    EXPECT_EQ(1u, faces[0].clearFlags);
    EXPECT_FLOAT_EQ(1.0f, faces[0].aspect);
    EXPECT_EQ(1, faces[0].captureCount);
    EXPECT_FLOAT_EQ(150.0f, faces[0].shadowDistance) << "the sky capture borrows no shadow distance";
    EXPECT_EQ(0, GetReflectionProbeCaptureCount());
}

TEST_F(ReflectionProbeCaptureTest, ACardProbeRendersOrthographicallyIntoItsTexture)
{
    RenderTexture* target = NewTarget(kTexDim2D, RenderTextureFormat::kARGB32);
    ReflectionProbeCaptureSettings probe = MakeProbe(kReflectionProbeCard);
    // Turned a quarter round y: forward is +x, up stays +y.
    probe.rotation = Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    struct Case
    {
        Vector3f scale;
        float size;
        float aspect;
    };
    // A zero scale is raised to 0.01 on both axes, giving size 0.01 and aspect 0.01 / 0.01 = 1.
    // The 4 by 2 scale gives size 2 and aspect 4 / 2 = 2.
    const Case cases[] = {{Vector3f(0.0f, 0.0f, 1.0f), 0.01f, 1.0f}, {Vector3f(4.0f, 2.0f, 1.0f), 2.0f, 2.0f}};
    for (const Case& c : cases)
    {
        faces.clear();
        probe.lossyScale = c.scale;
        // The full face mask has no effect on a card: exactly one render is expected.
        data.Render(&probe, kCubemapAllFaces, false);
        ASSERT_EQ(1u, faces.size());
        const FaceState& card = faces[0];
        EXPECT_TRUE(card.orthographic);
        EXPECT_FLOAT_EQ(c.size, card.orthographicSize);
        EXPECT_FLOAT_EQ(c.aspect, card.aspect);
        EXPECT_EQ(target->GetInstanceID(), card.targetTexture);
        EXPECT_FLOAT_EQ(30.0f, card.shadowDistance);
        EXPECT_EQ(1, card.captureCount);
        // In front of the probe by the near distance, looking back at it, upside down.
        ExpectNear(Vector3f(1.5f, 2.0f, 3.0f), card.position, "card position");
        // The half turn round the probe's x axis flips its y and z. Local forward becomes -z,
        // which the quarter turn round y carries to -x; up becomes -y, which that turn leaves
        // alone.
        ExpectNear(Vector3f(-1.0f, 0.0f, 0.0f), RotateVectorByQuat(card.rotation, Vector3f(0, 0, 1)), "card forward");
        ExpectNear(Vector3f(0.0f, -1.0f, 0.0f), RotateVectorByQuat(card.rotation, Vector3f(0, 1, 0)), "card up");
    }
    EXPECT_FLOAT_EQ(150.0f, quality.GetCurrent().shadowDistance);
    EXPECT_EQ(0, GetReflectionProbeCaptureCount());
}

TEST_F(ReflectionProbeCaptureTest, OnlyACaptureWithMipMapsIsConvolvedOverEveryFaceAndLevel)
{
    RenderTexture* plain = NewCaptureTexture(kTexDimCube, int32_t(RenderTextureFormat::kARGB32), false);
    RenderTexture* mipped = NewCaptureTexture(kTexDimCube, int32_t(RenderTextureFormat::kARGB32), true);
    RenderTexture* scratch = NewCaptureTexture(kTexDimCube, int32_t(RenderTextureFormat::kARGB32), true);
    // The captured texture has mip maps, so Convolve passes its own check and the -1 below comes
    // from the filter.
    data.InitWithTextures(mipped, scratch, 0);
    EXPECT_EQ(-1, data.ConvolveAllFaces()) << "the cube filter's answer without its shaders";

    // The cube filter's shaders, found by name through the script mapper.
    TestShaders shaders;
    // Kept so that the mapper installed for this test can be swapped out again at the end.
    GameManager* savedMapper = GetManagerByIndexOrNull(kManagerScriptMapper);
    ScriptMapper* mapper =
        static_cast<ScriptMapper*>(ProduceObject(&kTypeRecordObject, &kTypeRecordScriptMapper, 0, kMemManager, kCreateObjectDefault));
    SetManagerByIndex(kManagerScriptMapper, mapper);
    // Filter materials kept from before would not use the shaders registered below.
    ClearCubemapFilterMaterials();
    for (const char* name : {"Hidden/CubeBlur", "Hidden/CubeCopy"})
    {
        TestShaderRecipe recipe;
        recipe.floats = {{"_Level", 0.0f}};
        recipe.textures = {"_MainTex"};
        mapper->AddShader(*shaders.MakeShader(name, recipe));
    }
    // Making shaders puts their own device in place.
    SetThreadGfxDevice(&cubeDevice);
    SetBackendGfxDevice(&cubeDevice);

    data.InitWithTextures(plain, scratch, 0);
    EXPECT_EQ(-2, data.ConvolveAllFaces()) << "no mip maps: nothing filtered";
    // Convolve returned before it reached the filter, so the device saw no draw.
    EXPECT_TRUE(cubeDevice.quads.empty());

    data.InitWithTextures(mipped, scratch, 0);
    EXPECT_GE(data.ConvolveAllFaces(), 0);
    // Every level below the top of the 16-texel cube (1 to 4), on all six faces, into the captured
    // texture or its scratch partner.
    std::set<std::pair<int32_t, int32_t>> levelsAndFaces;
    // Collected in a set because a level's face may be drawn more than once, in either texture;
    // the check below asks only that each pair occurs.
    for (const CubeRenderDevice::QuadTarget& quad : cubeDevice.quads)
    {
        EXPECT_TRUE(quad.surface == mipped->GetColorSurface() || quad.surface == scratch->GetColorSurface());
        levelsAndFaces.insert({quad.mip, quad.face});
    }
    // 16 texels halve to 8, 4, 2 and 1, which makes four levels below the top.
    for (int32_t mip = 1; mip <= 4; ++mip)
        for (int32_t face = 0; face < 6; ++face)
            EXPECT_EQ(1u, levelsAndFaces.count({mip, face})) << "mip " << mip << " face " << face;

    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    // The materials are fetched and deleted before the clear, which then leaves no pointer to a
    // deleted one behind.
    for (int which = 0; which < kCubemapFilterShaderCount; ++which)
        if (Material* material = GetCubemapFilterMaterial(CubemapFilterShader(which)))
            DeleteObject(material);
    ClearCubemapFilterMaterials();
    // The old mapper goes back first, so the manager table never points at a deleted object.
    SetManagerByIndex(kManagerScriptMapper, savedMapper);
    DeleteObject(mapper);
}
