// The command buffer class's internal calls from managed code against the real latest runtime:
// sizes after each command, the name across Clear, refusals and a released buffer.
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class CommandBufferScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        RegisterCommandBufferBindings();
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    Lines Run(const char* method)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.CommandBuffers", "CommandBufferScripting"), method, 0);
        runtime.Invoke(found, nullptr, nullptr, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    MonoManager* m_Manager = nullptr;
};
}

TEST_F(CommandBufferScripting, ScriptsRecordIntoTheNativeStreamAndAReleasedBufferRaises)
{
    // 12 (float) + 4 + 8 + 48 (three vectors); then 72 + 20 + 32 + 64 + 8 + 136 + 12 + 4.
    const Lines expected = {
        "new: Unnamed command buffer 0",
        "float: 12",
        "3 vectors: 72",
        "recorded: 420",
        "cleared: Lights 0",
        "null array: System.ArgumentNullException",
        "null callback: System.ArgumentException: Null callback specified.",
        "after refusals: 0",
        "released: System.NullReferenceException: The command buffer has been released",
        "released twice: ok",
    };
    EXPECT_EQ(expected, Run("Recording"));
}
