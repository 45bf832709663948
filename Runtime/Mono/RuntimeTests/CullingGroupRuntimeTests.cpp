// Culling groups from managed code against the real latest runtime: the 8-byte event record as the
// runtime lays it out, the events of one cull delivered through SendEvents in two calls, the
// queries, the refusals that raise, and a disposed group.
#include "Runtime/Bindings/CullingGroupBindings.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// Runs fixture methods of a managed class by name and compares the lines they log with expected
// text, so each check covers the path from script to native code and back. The culling test is one
// sequence whose order matters: Setup makes the managed group, the native cull then fires its
// events, and Check queries the states that cull left behind. The group lives on between those
// steps in the culling group registry, and the log is emptied after each step.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class CullingGroupScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        RegisterCullingGroupBindings();
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped, and then no manager was made and no seams were
        // installed.
        if (m_Manager == nullptr)
            return;
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    // Calls the fixture method without an instance or arguments and returns the lines it logged.
    // An exception that escapes it only marks the test as failed, so the lines are still returned.
    // Clearing the log here keeps one step's lines out of the next comparison.
    Lines Run(const char* method)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Culling", "CullingGroupScripting"), method, 0);
        runtime.Invoke(found, nullptr, nullptr, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    MonoManager* m_Manager = nullptr;
};
}

TEST_F(CullingGroupScripting, TheEventRecordIsEightBytesWithTheNativeOffsets)
{
    // The managed layout and the native one are checked against the same numbers, so a field moved
    // on one side alone fails here.
    EXPECT_EQ(Lines{"size 8 index 0 previous 4 current 5"}, Run("Layout"));
    EXPECT_EQ(8u, sizeof(CullingGroupEvent));
    EXPECT_EQ(4u, offsetof(CullingGroupEvent, previousState));
    EXPECT_EQ(5u, offsetof(CullingGroupEvent, currentState));
}

TEST_F(CullingGroupScripting, OneCullSendsBothEventCallsAndTheQueriesSeeTheStates)
{
    const Lines setup = {
        "enabled True, no camera True",
        "index 3: System.IndexOutOfRangeException: Sphere index is out of range.",
        "first -1: System.ArgumentException: firstIndex must not be negative.",
    };
    EXPECT_EQ(setup, Run("Setup"));

    // The box |x|, |y|, |z| <= 10 culled for "no camera", the group's target.
    SceneCullingParameters parameters{};
    // Two opposite normals per axis at the same distance, so six planes close the box.
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        parameters.cullingPlanes[i] = Plane(normals[i], 10);
    CreateJobQueue("Culling Group Jobs", "Culling Group Worker", 2);
    UpdateCullingGroupsForCamera(GetCullingGroupRegistry(), parameters, 0, nullptr, nullptr);
    DestroyJobQueue();
    const Lines events = {
        "event 0 visible True was False distance 0",
        "event 1 visible True was False distance 1",
        "event 2 visible False was False distance 2",
    };
    // The log is read directly because the native cull, not a call through Run, caused these
    // lines. Sphere 2 is reported although its visibility stayed False.
    EXPECT_EQ(events, MonoTestRuntime::Get().GetTestLogLines());
    MonoTestRuntime::Get().ClearTestLog();

    const Lines check = {
        "visible 2: 0 1",
        "band 2: 1, sphere 1 visible True band 1",
        "after erase: sphere 0 at 30, index 2: System.IndexOutOfRangeException: Sphere index is out of range.",
        "disposed: System.NullReferenceException",
    };
    EXPECT_EQ(check, Run("Check"));
    // Check disposed the group, which must also take it out of the native registry.
    EXPECT_EQ(0u, GetCullingGroupRegistry().GetCount());
}
