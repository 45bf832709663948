// A runtime test of a module's scripting side: the fixtures' script manager with the module's
// assembly (from the data folder) and its test scripts (KavriTest<Module>Fixtures.dll, from the
// build) in the image table, the scripting seams, the module's internal calls, the message
// numbering, the behaviour managers and a delayed-call manager, as a player's domain start has
// them. Derived tests name the two assemblies and register the calls; TearDown frees the
// module's class cache through the given function.
#pragma once

#include "KavriManagedRuntimeFiles.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class ModuleScriptingTest : public ::testing::Test
{
protected:
    typedef std::vector<std::string> Lines;

    ModuleScriptingTest(const char* moduleAssembly, const char* fixturesAssembly, void (*registerCalls)(), void (*freeClasses)())
        : m_ModuleAssembly(moduleAssembly), m_FixturesAssembly(fixturesAssembly), m_RegisterCalls(registerCalls), m_FreeClasses(freeClasses)
    {
    }
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The module's assembly ships in the data folder; its test scripts come from the build.
        m_ModuleImage = OpenImage(runtime.GetDataFolder() + "/Managed/" + m_ModuleAssembly);
        m_FixturesImage = OpenImage(std::string(KAVRI_MANAGED_ENGINE_FOLDER) + "/" + m_FixturesAssembly);
        ASSERT_NE(nullptr, m_ModuleImage);
        ASSERT_NE(nullptr, m_FixturesImage);
        FixtureImageTable& table = GetFixtureImageTable();
        table.names.push_back(EngineString(m_ModuleAssembly));
        table.images.push_back(m_ModuleImage);
        table.names.push_back(EngineString(m_FixturesAssembly));
        table.images.push_back(m_FixturesImage);
        m_Manager->RebuildTypeTables();
        InstallScriptingRuntimeSeams();
        // As every start of the scripting domain does for the module.
        m_RegisterCalls();
        // The module's messages are numbered with the engine's before any script's method table exists.
        FinalizeMessageIdentifiers();
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        CreateExecutionOrderTable();
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        if (m_Delayed != nullptr)
            DeleteObject(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        BehaviourCleanupClass();
        DestroyExecutionOrderTable();
        m_FreeClasses();
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
    }

    Lines Take()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    // Runs a static method of a fixture class; the managed failure's text, "" when it returned.
    std::string CallFixtureMethod(const char* nameSpace, const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        std::string failure;
        InvokeFixture(nameSpace, className, method, arguments, failure);
        return failure;
    }
    // The same for a method that returns an object: its result, expected to return without a failure.
    MonoObject* ReturnedByFixtureMethod(const char* nameSpace, const char* className, const char* method, std::initializer_list<void*> arguments)
    {
        std::string failure;
        MonoObject* result = InvokeFixture(nameSpace, className, method, arguments, failure);
        EXPECT_EQ("", failure) << method;
        return result;
    }

    MonoManager* m_Manager = nullptr;
    MonoImage* m_ModuleImage = nullptr;
    MonoImage* m_FixturesImage = nullptr;
    DelayedCallManager* m_Delayed = nullptr;

private:
    MonoObject* InvokeFixture(const char* nameSpace, const char* className, const char* method, std::initializer_list<void*> arguments, std::string& failure)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoMethod* found = runtime.FindMethod(runtime.FindClass(m_FixturesImage, nameSpace, className), method, int(arguments.size()));
        EXPECT_NE(nullptr, found) << method;
        if (found == nullptr)
        {
            failure = "missing";
            return nullptr;
        }
        std::vector<void*> values(arguments);
        return runtime.Invoke(found, nullptr, values.data(), &failure);
    }

    static MonoImage* OpenImage(const std::string& path)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), path.c_str());
        return assembly != nullptr ? runtime.Table().mono_assembly_get_image(assembly) : nullptr;
    }

    const char* m_ModuleAssembly;
    const char* m_FixturesAssembly;
    void (*m_RegisterCalls)();
    void (*m_FreeClasses)();
};
