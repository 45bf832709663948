// Billboards and LOD groups from managed code against the real latest runtime: an asset made and
// filled by a script reaches the native asset and a renderer, and a script's LOD group settings,
// forced level and cross-fade duration reach the group and the global manager.
#include "Runtime/Bindings/BillboardBindings.h"
#include "Runtime/Bindings/LODGroupBindings.h"
#include "Runtime/Effects/BillboardRenderer.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class BillboardLODScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        RegisterBillboardBindings();
        RegisterLODGroupBindings();
        LODGroup::InitializeClass();
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    Lines Run(const char* method, Object* argument)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.BillboardLOD", "BillboardLODScripting"), method, 1);
        void* arguments[1] = {GetOrCreateScriptingWrapper(argument)};
        runtime.Invoke(found, nullptr, arguments, &failure);
        EXPECT_EQ("", failure) << method;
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
    const Lines lines = Run("MakeAsset", renderer);
    const Lines expected = {"sizes 2 4 0.5", "counts 3 3 1", "indices 3 last 2 vertex 1 image w -1", "null vertices: ArgumentNullException",
        "renderer has it: True"};
    EXPECT_EQ(expected, lines);
    BillboardAsset* asset = renderer->GetCachedAsset();
    ASSERT_NE(nullptr, asset);
    EXPECT_TRUE(asset->GetData().IsDrawable());
    EXPECT_EQ(4.0f, asset->GetHeight());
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
    ASSERT_NE(0u, group->GetManagerIndex());
    const float savedDuration = GetLODGroupManager()->GetCrossFadeAnimationDuration();
    const size_t index = group->GetManagerIndex();
    const Lines lines = Run("DriveGroup", group);
    const Lines expected = {"levels 3 size 1", "size 3 mode CrossFade animated True point y 2", "duration 2", "enabled False",
        "null group: NullReferenceException"};
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(0u, group->GetManagerIndex()) << "disabled from the script";
    EXPECT_EQ(Vector3f(1, 2, 3), group->GetLocalReferencePoint());
    (void)index;
    GetLODGroupManager()->SetCrossFadeAnimationDuration(savedDuration);
    gameObject->Deactivate(0);
}
