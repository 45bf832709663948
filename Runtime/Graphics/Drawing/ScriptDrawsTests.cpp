// Scripts' render targets and meshes drawn now, on the recording device: the render buffers'
// checks in order, eight of nine colour buffers bound, memoryless refusals, pending actions taken
// once, and DrawMeshNow's pass checks, channels and camera view.
#include "Runtime/Graphics/Drawing/ScriptDraws.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Graphics/Drawing/DrawingTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Surfaces as the device makes them: colour or depth, of a render texture or of the screen.
struct Surfaces
{
    // One more than kMaxScriptColorBuffers, so that tests can show the ninth being ignored.
    RenderSurfaceBase colors[9] = {};
    RenderSurfaceBase depth = {};
    RenderSurfaceBase screenColor = {};
    RenderSurfaceBase screenDepth = {};

    Surfaces()
    {
        // The values are positional and must follow the order of RenderSurfaceBase's fields. Only
        // the last two differ between the four kinds: 1, 0 for a texture's colour, 0, 0 for its
        // depth, 1, 1 for the screen's colour and 0, 1 for its depth.
        for (RenderSurfaceBase& color : colors)
            color = RenderSurfaceBase{TextureID{}, 16, 16, 1, 1, 0, 2, 0, 0, 1, 0};
        depth = RenderSurfaceBase{TextureID{}, 16, 16, 1, 1, 0, 2, 0, 0, 0, 0};
        screenColor = RenderSurfaceBase{TextureID{}, 16, 16, 1, 1, 0, 2, 0, 0, 1, 1};
        screenDepth = RenderSurfaceBase{TextureID{}, 16, 16, 1, 1, 0, 2, 0, 0, 0, 1};
    }
    // The buffer points into this object, so a later change to the surface's flags or actions is
    // seen through buffers made earlier. The leading 0 means no texture, so the binding looks up
    // no owner.
    CameraRenderBuffer Color(int i) { return CameraRenderBuffer{0, &colors[i]}; }
    CameraRenderBuffer Depth() { return CameraRenderBuffer{0, &depth}; }
};

// The last script pass and the current camera are global and outlive a test. The pass is reset on
// both sides of each test, and the camera is cleared afterwards so that no later test draws under
// it.
class ScriptDraws : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        EnsureMaterialClassesRegistered();
        ResetLastScriptPass();
    }
    void TearDown() override
    {
        ResetLastScriptPass();
        GetCameraRegistry().SetCurrentCamera(nullptr);
        DrawingTest::TearDown();
    }
    Surfaces surfaces;
};
} // namespace

// Rows that break more than one rule pin down the order of the checks: a colour and a depth both
// without surfaces must report the depth.
TEST_F(ScriptDraws, RenderBuffersAreCheckedInOrderAndOnlyTheFirstEightColours)
{
    Surfaces& s = surfaces;
    const CameraRenderBuffer none{0, nullptr};
    struct Case
    {
        const char* name;
        std::vector<CameraRenderBuffer> colors;
        CameraRenderBuffer depth;
        // Null means that the buffers are accepted.
        const char* expected;
    } cases[] = {
        {"no colour buffers", {}, s.Depth(), kScriptRenderTargetEmptyColor},
        {"depth without a surface comes next", {none}, none, kScriptRenderTargetBadDepth},
        {"a first colour without a surface", {none, s.Color(1)}, s.Depth(), kScriptRenderTargetBadColor},
        {"a later colour without a surface", {s.Color(0), none}, s.Depth(), kScriptRenderTargetBadColor},
        {"texture and screen colours", {s.Color(0), CameraRenderBuffer{0, &s.screenColor}}, s.Depth(), kScriptRenderTargetMixedColors},
        {"a screen colour with a texture's depth", {CameraRenderBuffer{0, &s.screenColor}}, s.Depth(), kScriptRenderTargetScreenColor},
        {"a texture's colour with the screen's depth", {s.Color(0)}, CameraRenderBuffer{0, &s.screenDepth}, kScriptRenderTargetScreenDepth},
        {"the screen's own buffers", {CameraRenderBuffer{0, &s.screenColor}}, CameraRenderBuffer{0, &s.screenDepth}, nullptr},
        {"one texture's buffers", {s.Color(0)}, s.Depth(), nullptr},
        // A ninth buffer is not looked at, whatever it holds.
        {"nine colours, the last without a surface",
            {s.Color(0), s.Color(1), s.Color(2), s.Color(3), s.Color(4), s.Color(5), s.Color(6), s.Color(7), none}, s.Depth(), nullptr},
    };
    for (const Case& c : cases)
    {
        // An empty vector's data() need not be null, so null is passed explicitly for the row
        // without colours.
        const char* result = ValidateScriptRenderBuffers(int32_t(c.colors.size()), c.colors.empty() ? nullptr : c.colors.data(), c.depth);
        // Comparing strings checks the text instead of the pointers and prints both on failure. A
        // null becomes an empty string, so an accepted row fails if any message comes back.
        EXPECT_EQ(std::string(c.expected != nullptr ? c.expected : ""), std::string(result != nullptr ? result : "")) << c.name;
    }
}

TEST_F(ScriptDraws, NineColourBuffersBindTheFirstEightWithTheirActions)
{
    std::vector<CameraRenderBuffer> colors;
    for (int i = 0; i < 9; ++i)
        colors.push_back(surfaces.Color(i));
    // Loads alternate by slot and stores by pair, so slots 0 to 3 hold all four combinations: 2
    // with 3, 0 with 3, 2 with 0 and 0 with 0. Swapped arrays or a shift by one slot would
    // therefore show.
    const uint8_t loads[9] = {2, 0, 2, 0, 2, 0, 2, 0, 2};
    const uint8_t stores[9] = {3, 3, 0, 0, 3, 3, 0, 0, 3};
    // None of the surfaces is memoryless, so the zeros among the actions are accepted. Mip level 1
    // and face 2 differ, so exchanging them would be noticed.
    ASSERT_TRUE(SetScriptRenderTargets(ScriptRenderTargets{9, colors.data(), surfaces.Depth(), 1, 2, 0, loads, 9, stores, 9, 2, 3}));
    const RenderTargetSetup& bound = device.GetBoundSetup();
    EXPECT_EQ(8, bound.colorCount);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(&surfaces.colors[i], bound.color[i]) << i;
        EXPECT_EQ(loads[i], bound.colorLoadAction[i]) << i;
        EXPECT_EQ(stores[i], bound.colorStoreAction[i]) << i;
    }
    EXPECT_EQ(&surfaces.depth, bound.depth);
    EXPECT_EQ(1, bound.mipLevel);
    EXPECT_EQ(2, bound.cubemapFace);
    EXPECT_EQ(2, bound.depthLoadAction);
    EXPECT_EQ(3, bound.depthStoreAction);

    // Action arrays shorter than the colours give the others 0.
    ASSERT_TRUE(SetScriptRenderTargets(ScriptRenderTargets{3, colors.data(), surfaces.Depth(), 0, -1, 0, loads, 1, stores, 0, 0, 0}));
    EXPECT_EQ(3, device.GetBoundSetup().colorCount);
    // The load array's count is 1, so slot 0 gets loads[0], which is 2, and slot 1 falls back to
    // 0. The store count is 0, so even slot 0 gets 0 although stores[0] holds 3.
    EXPECT_EQ(2, device.GetBoundSetup().colorLoadAction[0]);
    EXPECT_EQ(0, device.GetBoundSetup().colorLoadAction[1]);
    EXPECT_EQ(0, device.GetBoundSetup().colorStoreAction[0]);
}

// Each row binds the same two colours and depth, changing only which surface is memoryless and
// which store actions are given. The load actions are 2 throughout, so a refusal can come only
// from a store of 0.
TEST_F(ScriptDraws, MemorylessSurfacesRefuseLoadingOrStoringAndLeaveTheTargetAlone)
{
    const CameraRenderBuffer colors[2] = {surfaces.Color(0), surfaces.Color(1)};
    const uint8_t dontCare[2] = {2, 2}, discard[2] = {3, 3}, store[2] = {0, 0};
    struct Case
    {
        const char* name;
        bool memorylessColor;
        bool memorylessDepth;
        const uint8_t* stores;
        uint8_t depthStore;
        const char* warning;
    } cases[] = {
        {"colour 1 stored", true, false, store, 3, "Memoryless color RenderBuffer with index 0 can't be used with load/store action."},
        {"depth stored", false, true, discard, 0, kScriptMemorylessDepthMessage},
        {"nothing loaded or stored", true, true, discard, 3, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both flags are written for every row, so nothing carries over from the row before. The
        // colours array already points at these surfaces and sees the change.
        surfaces.colors[0].flags = c.memorylessColor ? kSurfaceMemoryless : 0;
        surfaces.depth.flags = c.memorylessDepth ? kSurfaceMemoryless : 0;
        // Without this, the single binding expected further down would be counted together with
        // those of earlier rows.
        device.ClearLog();
        LogTestCapture log;
        const bool bound =
            SetScriptRenderTargets(ScriptRenderTargets{2, colors, surfaces.Depth(), 0, -1, 0, dontCare, 2, c.stores, 2, 2, c.depthStore});
        EXPECT_EQ(c.warning == nullptr, bound);
        // An accepted row reaches the device exactly once. A refused one must not reach it at all,
        // which shows that the earlier target stays bound.
        EXPECT_EQ(c.warning == nullptr ? 1u : 0u, device.CallsStartingWith("SetRenderTargetsNative").size());
        if (c.warning != nullptr)
        {
            ASSERT_EQ(1u, log.listened.size());
            // The captured text ends with a line break that the message constants lack.
            EXPECT_EQ(std::string(c.warning) + "\n", log.listened[0].text);
            // The mode is a set of bits, so only the warning bit is tested.
            EXPECT_NE(0u, log.listened[0].mode & kLogModeWarning);
        }
        else
            EXPECT_TRUE(log.listened.empty());
    }
}

// Runs the same call twice on the same surfaces: the first binding must carry the pending actions,
// the second must find them spent.
TEST_F(ScriptDraws, TheSimpleFormSpendsThePendingActionsOnItsFirstBinding)
{
    surfaces.colors[0].loadAction = 2;
    surfaces.colors[0].storeAction = 3;
    surfaces.depth.loadAction = 2;
    surfaces.depth.storeAction = 3;
    const CameraRenderBuffer color = surfaces.Color(0);
    ASSERT_TRUE(SetScriptRenderTargetsSimple(1, &color, surfaces.Depth(), 0, -1, 0));
    EXPECT_EQ(2, device.GetBoundSetup().colorLoadAction[0]);
    EXPECT_EQ(3, device.GetBoundSetup().colorStoreAction[0]);
    EXPECT_EQ(2, device.GetBoundSetup().depthLoadAction);
    EXPECT_EQ(3, device.GetBoundSetup().depthStoreAction);
    // One field of each surface is enough here, since the second binding below checks that all
    // four actions are gone.
    EXPECT_EQ(0, surfaces.colors[0].loadAction);
    EXPECT_EQ(0, surfaces.depth.storeAction);

    ASSERT_TRUE(SetScriptRenderTargetsSimple(1, &color, surfaces.Depth(), 0, -1, 0));
    EXPECT_EQ(0, device.GetBoundSetup().colorLoadAction[0]);
    EXPECT_EQ(0, device.GetBoundSetup().colorStoreAction[0]);
    EXPECT_EQ(0, device.GetBoundSetup().depthLoadAction);
    EXPECT_EQ(0, device.GetBoundSetup().depthStoreAction);
}

// The failing rows come first, while no camera is current, and then one good draw is checked in
// detail.
TEST_F(ScriptDraws, DrawMeshNowNeedsASuccessfulSetPassAndDrawsWithItsChannelsUnderTheCamerasView)
{
    // Two index lists make two sub-meshes, which is why the good draw at the end expects two
    // draws.
    Mesh& mesh = MakeMesh(3, {{0, 1, 2}, {0, 2, 1}}, kPrimitiveTriangles);
    Material* material = Material::CreateMaterial(nullptr, 0);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    // The first row has neither a material nor valid channels and must report the missing pass, as
    // the material is checked first. The last row pairs good channels with an ID meant to match no
    // object, so only the lookup can fail.
    struct Case
    {
        const char* name;
        int32_t materialID;
        int32_t channels;
        const char* error;
    } cases[] = {
        {"no SetPass yet", 0, -1, kDrawMeshNeedsSetPass},
        {"a failed SetPass", material->GetInstanceID(), -1, kDrawMeshNeedsSuccessfulSetPass},
        {"a material destroyed since", material->GetInstanceID() + 1000, 3, kDrawMeshNeedsSetPass},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLastScriptPass(c.materialID, c.channels);
        LogTestCapture log;
        DrawMeshNowFromScript(mesh, -1, matrix, 1);
        // The list is never cleared between rows, so a draw from any earlier row would show here
        // as well.
        EXPECT_TRUE(device.draws.empty());
        ASSERT_EQ(1u, log.listened.size());
        EXPECT_EQ(std::string(c.error) + "\n", log.listened[0].text);
    }

    // With a pass: every sub-mesh with its channels, the matrix as the world matrix for the draw,
    // the current camera's view during it and the view before afterwards.
    SceneObjects scene;
    GameObject* object = scene.MakeGameObject("Camera");
    Camera* camera = scene.Make<Camera>();
    object->AddComponentInternal(camera);
    camera->Reset();
    // Moves the camera off the origin, so that its view differs from an identity matrix as well as
    // from the view set below.
    object->GetTransform()->SetPosition(Vector3f(0, 0, -5));
    GetCameraRegistry().SetCurrentCamera(camera);
    Matrix4x4f before;
    before.SetTranslate(Vector3f(7, 7, 7));
    // Must be set before the draw, which saves the device's view when it starts and puts it back
    // at the end.
    device.SetViewMatrix(before);
    SetLastScriptPass(material->GetInstanceID(), 3);
    DrawMeshNowFromScript(mesh, -1, matrix, 1);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(3u, device.draws[0].channelMask);
    // The recorded view belongs to the moment of the draw; the device's own view has been put back
    // by now.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(camera->GetWorldToCameraMatrix().m_Data[i], device.draws[0].view.m_Data[i]) << i;
    ASSERT_FALSE(device.worldMatrices.empty());
    // Elements 12 to 14 hold the translation, here 1, 2 and 3, so element 13 is the y of 2.
    EXPECT_FLOAT_EQ(2.0f, device.worldMatrices[0].m_Data[13]);
    // The transform flags given to the draw arrive unchanged as the world matrix's type.
    EXPECT_EQ(1u, device.worldTypes[0]);
    EXPECT_FLOAT_EQ(7.0f, device.GetViewMatrix().m_Data[12]) << "the view before the draw is put back";
    DeleteObject(material);
}
