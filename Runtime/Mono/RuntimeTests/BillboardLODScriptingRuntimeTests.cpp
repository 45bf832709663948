// Billboards and LOD groups from managed code against the real latest runtime: an asset made and
// filled by a script reaches the native asset and a renderer, a script's property block gets the
// card's and the camera's values, and a script's LOD group settings, levels, forced level and
// cross-fade duration reach the group and the global manager.
#include "Runtime/Bindings/BillboardBindings.h"
#include "Runtime/Bindings/LODGroupBindings.h"
#include "Runtime/Bindings/ShaderBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardCameraParams.h"
#include "Runtime/Effects/BillboardRenderer.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

// Calls methods of a managed fixture class by name, then checks both the lines the script logged
// and the state it left in the native objects. The fixture prepares the script manager, seams and
// bindings; its Run wraps native objects, passes them to the script and hands back the log,
// emptied for the next call. Native objects are built first because the script receives wrappers
// of them. The cross-fade duration belongs to a global manager that is not rebuilt for a test, so
// the test that changes it puts the old value back.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class BillboardLODScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here leaves m_Manager null, and TearDown depends on that: GoogleTest runs
        // TearDown even after SetUp was skipped.
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        // The manager is created before the seams are installed, and TearDown goes the other way,
        // seams first and manager last.
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        RegisterBillboardBindings();
        RegisterLODGroupBindings();
        // Property blocks and Shader.PropertyToID.
        RegisterShaderBindings();
        LODGroup::InitializeClass();
        // Run returns whatever the log holds and the tests compare it whole, so lines left from
        // set-up or an earlier test would break the first comparison.
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    // Looks the method up by name and by the number of objects, then invokes it without a target,
    // so it has to be a static method taking just those objects. At most four fit, the size of the
    // arguments array. A managed exception is reported as a non-fatal failure, so the lines logged
    // before it are still returned.
    Lines Run(const char* method, std::initializer_list<Object*> objects)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.BillboardLOD", "BillboardLODScripting"), method,
            int(objects.size()));
        void* arguments[4] = {};
        int count = 0;
        for (Object* object : objects)
            arguments[count++] = GetOrCreateScriptingWrapper(object);
        runtime.Invoke(found, nullptr, arguments, &failure);
        EXPECT_EQ("", failure) << method;
        // Copied before the log is cleared, so each Run yields only its own lines.
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    MonoManager* m_Manager = nullptr;
};
} // namespace

TEST_F(BillboardLODScripting, AScriptsAssetReachesTheNativeAssetAndTheRenderer)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("card", nullptr, false);
    BillboardRenderer* renderer = objects.Make<BillboardRenderer>();
    gameObject->AddComponentInternal(renderer);
    const Lines lines = Run("MakeAsset", {renderer});
    const Lines expected = {"sizes 2 4 0.5", "counts 3 3 1", "indices 3 last 2 vertex 1 image w -1", "null vertices: ArgumentNullException",
        "renderer has it: True"};
    EXPECT_EQ(expected, lines);
    // The asset was created on the managed side, so the native test can reach it only through the
    // renderer the script assigned it to.
    BillboardAsset* asset = renderer->GetCachedAsset();
    ASSERT_NE(nullptr, asset);
    EXPECT_TRUE(asset->GetData().IsDrawable());
    EXPECT_EQ(4.0f, asset->GetHeight());
    // The script's sizes are 2 wide, 4 high and 0.5 for the bottom. Half the width gives 1 for
    // both x and z, since the card can turn about the vertical axis, and half the height gives 2.
    // The centre sits at 0.5 + 4 / 2 = 2.5.
    EXPECT_EQ(Vector3f(1, 2, 1), renderer->GetLocalAABB().m_Extent);
    EXPECT_EQ(Vector3f(0, 2.5f, 0), renderer->GetLocalAABB().m_Center);
}

TEST_F(BillboardLODScripting, AScriptsGroupSettingsReachTheGroupAndTheManager)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("tower", nullptr, false);
    LODGroup* group = objects.Make<LODGroup>();
    group->Reset();
    group->ScriptReset();
    gameObject->AddComponentInternal(group);
    gameObject->Activate();
    // Index 0 means the group is not registered with the manager; the check after the script
    // relies on the group having been registered here.
    ASSERT_NE(0u, group->GetManagerIndex());
    // The script leaves the duration at 2 in the global manager, so the earlier value is kept for
    // restoring at the end.
    const float savedDuration = GetLODGroupManager()->GetCrossFadeAnimationDuration();
    const size_t index = group->GetManagerIndex();
    const Lines lines = Run("DriveGroup", {group});
    const Lines expected = {"levels 3 size 1", "size 3 mode CrossFade animated True point y 2", "negative duration: ArgumentException",
        "zero duration: ArgumentException", "duration 2", "enabled False", "null group: NullReferenceException"};
    EXPECT_EQ(expected, lines);
    // Disabling the component is enough to take the group out of the manager, although its game
    // object is still active at this point.
    EXPECT_EQ(0u, group->GetManagerIndex()) << "disabled from the script";
    EXPECT_EQ(Vector3f(1, 2, 3), group->GetLocalReferencePoint());
    (void)index;
    GetLODGroupManager()->SetCrossFadeAnimationDuration(savedDuration);
    gameObject->Deactivate(0);
}

namespace
{
// A group on an active game object with two child renderers, as a script meets it.
struct ScriptedTower
{
    explicit ScriptedTower(SceneObjects& objects)
    {
        GameObject* root = objects.MakeGameObject("tower", nullptr, false);
        group = objects.Make<LODGroup>();
        group->Reset();
        group->ScriptReset();
        root->AddComponentInternal(group);
        // Walks the addresses of the two members, so each pass creates a child and stores its
        // renderer straight into near, then far.
        for (BillboardRenderer** renderer : {&near, &far})
        {
            GameObject* child = objects.MakeGameObject("level", root, false);
            *renderer = objects.Make<BillboardRenderer>();
            child->AddComponentInternal(*renderer);
        }
        // Activated last, when the group and both child renderers are already attached.
        root->Activate();
        gameObject = root;
    }
    GameObject* gameObject = nullptr;
    LODGroup* group = nullptr;
    BillboardRenderer* near = nullptr;
    BillboardRenderer* far = nullptr;
};

// Counts the entries that contain the text anywhere, not those equal to it, because a logged entry
// may carry a managed stack after its message.
int Listened(const LogTestCapture& log, const char* text)
{
    int count = 0;
    for (const std::string& line : log.ListenedTexts())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}
} // namespace

// Covers the copy in both directions: what the script reads back, and what the native group holds.
// Fade widths end up between 0 and 1, and a null renderer keeps its slot in the level but is not
// claimed.
TEST_F(BillboardLODScripting, AScriptsLevelsAreClampedCopiedBothWaysAndClaimTheirRenderers)
{
    SceneObjects objects;
    ScriptedTower tower(objects);
    ASSERT_NE(0u, tower.group->GetManagerIndex());
    const Lines lines = Run("LevelsRoundTrip", {tower.group, tower.near, tower.far});
    const Lines expected = {"read 3 heights 0.6 0.1 widths 1 0", "renderers 1 2 0 near True far True empty slot True", "the group keeps its own: True"};
    EXPECT_EQ(expected, lines);
    ASSERT_EQ(3, tower.group->GetLODCount());
    EXPECT_EQ(tower.near->GetInstanceID(), tower.group->GetLOD(0).renderers[0].renderer.GetInstanceID());
    EXPECT_EQ(0, tower.group->GetLOD(1).renderers[1].renderer.GetInstanceID()) << "a null renderer is an empty slot";
    EXPECT_EQ(1.0f, tower.group->GetLOD(0).fadeTransitionWidth);
    const dynamic_array<Renderer*>& claimed = tower.group->GetClaimedRenderers();
    // Three slots are filled in across the levels, one in the first and two in the second, but the
    // empty one claims nothing, which leaves near and far.
    EXPECT_EQ(2u, claimed.size());
    EXPECT_NE(claimed.end(), std::find(claimed.begin(), claimed.end(), static_cast<Renderer*>(tower.far)));
    tower.gameObject->Deactivate(0);
}

// Nine levels are cut to eight with one message. The two refused sets, one rising and one whose
// heights both clamp to 1 and so are equal, each log the other message and leave the eight in
// place. An empty array is accepted and clears the group.
TEST_F(BillboardLODScripting, LevelsBeyondEightAreCutAndLevelsNotFallingInHeightLeaveTheGroupAsItWas)
{
    SceneObjects objects;
    ScriptedTower tower(objects);
    LogTestCapture log;
    const Lines lines = Run("LevelsRefused", {tower.group});
    const Lines expected = {"nine give 8 last 0.2", "rising leaves 8", "both clamped to one leaves 8", "null levels: ArgumentNullException",
        "empty gives 0 0"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(1, Listened(log, "SetLODs: Attempting to set more then the maximum number of LODS (8) clamping"));
    EXPECT_EQ(2, Listened(log, "SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level."));
    tower.gameObject->Deactivate(0);
}

TEST_F(BillboardLODScripting, AScriptsPropertyBlockGetsTheCardAndTheCamerasPlane)
{
    SceneObjects objects;
    BillboardAsset* asset = objects.Make<BillboardAsset>();
    asset->Reset();
    asset->SetWidth(2.0f);
    asset->SetHeight(3.0f);
    asset->SetBottom(0.25f);
    // Two images, matching the count in the first expected line.
    const Vector4f images[2] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, 0.5f, 1)};
    asset->SetImageTexCoords(images, 2);
    GameObject* cameraObject = objects.MakeGameObject("camera");
    cameraObject->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    cameraObject->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.3f, 1.1f, 0.0f)));
    Camera* camera = objects.Make<Camera>();
    cameraObject->AddComponentInternal(camera);
    camera->Reset();

    const Lines lines = Run("CardProperties", {asset, camera});
    // Fatal, because the lines are indexed one by one below.
    ASSERT_EQ(7u, lines.size());
    EXPECT_EQ("size 2 3 0.25 images 2 leftover 0", lines[0]) << "the block is emptied first";
    Vector3f tangent;
    Vector3f normal;
    float yaw = 0.0f;
    // The expected plane is computed natively from the same camera matrix, so the check is that
    // the script's block received the same values, whatever the rotation gives.
    CalculateBillboardCameraParams(camera->GetWorldToCameraMatrix(), tangent, normal, yaw);
    float read[4] = {};
    // sscanf returns the number of values it converted, so 4 means the whole line had the expected
    // form.
    ASSERT_EQ(4, std::sscanf(lines[1].c_str(), "tangent %f %f %f %f", &read[0], &read[1], &read[2], &read[3])) << lines[1];
    EXPECT_NEAR(tangent.x, read[0], 1e-3f);
    EXPECT_NEAR(tangent.y, read[1], 1e-3f);
    EXPECT_NEAR(tangent.z, read[2], 1e-3f);
    // The fourth component is 0, as the block stores the three-component direction in a
    // four-component vector.
    EXPECT_EQ(0.0f, read[3]);
    // Zero vectors on both sides would pass the comparisons above, so the expected tangent itself
    // has to have some length in the horizontal plane.
    EXPECT_GT(std::abs(tangent.x) + std::abs(tangent.z), 0.5f) << "a real plane, not zeros";
    ASSERT_EQ(4, std::sscanf(lines[2].c_str(), "normal %f %f %f %f", &read[0], &read[1], &read[2], &read[3])) << lines[2];
    EXPECT_NEAR(normal.x, read[0], 1e-3f);
    EXPECT_NEAR(normal.y, read[1], 1e-3f);
    EXPECT_NEAR(normal.z, read[2], 1e-3f);
    EXPECT_EQ(0.0f, read[3]);
    ASSERT_EQ(4, std::sscanf(lines[3].c_str(), "camera %f %f %f yaw %f", &read[0], &read[1], &read[2], &read[3])) << lines[3];
    // The camera position comes from the transform set above, (1, 2, 3), with the yaw in the
    // fourth component.
    EXPECT_NEAR(1.0f, read[0], 1e-4f);
    EXPECT_NEAR(2.0f, read[1], 1e-4f);
    EXPECT_NEAR(3.0f, read[2], 1e-4f);
    EXPECT_NEAR(yaw, read[3], 1e-3f);
    EXPECT_EQ("no asset: NullReferenceException", lines[4]);
    EXPECT_EQ("no block: NullReferenceException", lines[5]);
    EXPECT_EQ("no camera: NullReferenceException", lines[6]);
}
