// A runtime test over one fixture class's static methods: each test starts the fixtures' script
// manager and the scripting seams, registers the bindings it needs, and runs methods that report
// through the test log; Run returns the lines one method logged.
#pragma once

#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScriptFixtureTest : public ::testing::Test
{
protected:
    typedef std::vector<std::string> Lines;

    ScriptFixtureTest(const char* fixtureNamespace, const char* fixtureClass, void (*registerBindings)())
        : m_Namespace(fixtureNamespace), m_Class(fixtureClass), m_RegisterBindings(registerBindings)
    {
    }
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        InstallScriptingRuntimeSeams();
        m_RegisterBindings();
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    // The arguments are the method's, as the runtime takes them (argumentCount of them).
    Lines Run(const char* method, void** arguments = nullptr, int argumentCount = 0)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), m_Namespace, m_Class), method, argumentCount);
        runtime.Invoke(found, nullptr, arguments, &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = runtime.GetTestLogLines();
        runtime.ClearTestLog();
        return lines;
    }

    MonoManager* m_Manager = nullptr;

private:
    const char* m_Namespace;
    const char* m_Class;
    void (*m_RegisterBindings)();
};
