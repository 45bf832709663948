// The runtime-initialise-on-load manager's runs against the real latest runtime: the engine's list
// before the game's, only the first scene's load modes, missing classes and methods skipped
// silently, an exception logged once and the list going on.
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

class InitializeOnLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_ScriptManager = CreateFixtureScriptManager();
        m_Manager = static_cast<RuntimeInitializeOnLoadManager*>(
            ProduceObject(nullptr, &kTypeRecordRuntimeInitializeOnLoadManager, 0, kMemManager, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetManagerByIndex(kManagerRuntimeInitializeOnLoadManager, m_Manager);
        m_Manager->m_AssemblyNames.push_back(EngineString("KavriTestFixtures.dll"));
        m_Manager->m_AssemblyNames.push_back(EngineString("Missing.dll"));
        m_Manager->m_NamespaceNames.push_back(EngineString("KavriTest.InitializeOnLoad"));
        AddClass(0, "Boot");
        AddClass(0, "DerivedBoot");
        AddClass(0, "NoSuchClass");
        AddClass(1, "Boot");
        // The class initialiser registers the before-load callback where the type registry ran it.
        m_Registered = !GetEngineEventCallbacks().sceneActivating.IsRegistered(ExecuteBeforeSceneLoadCallback);
        if (m_Registered)
            RuntimeInitializeOnLoadManager::InitializeClass();
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Registered)
            RuntimeInitializeOnLoadManager::CleanupClass();
        if (m_Manager != nullptr)
        {
            SetManagerByIndex(kManagerRuntimeInitializeOnLoadManager, nullptr);
            DeleteObject(m_Manager);
        }
        DestroyFixtureScriptManager(m_ScriptManager);
    }
    void AddClass(int32_t assembly, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassInfo info;
        info.m_AssemblyNameIndex = assembly;
        info.m_ClassName = name;
        m_Manager->m_ClassInfos.push_back(info);
    }
    // The index of a new method entry of the class at classIndex.
    int32_t Method(int32_t classIndex, const char* name)
    {
        RuntimeInitializeOnLoadManager::ClassMethodInfo method;
        method.m_ClassIndex = classIndex;
        method.m_MethodName = name;
        m_Manager->m_ClassMethodInfos.push_back(method);
        return int32_t(m_Manager->m_ClassMethodInfos.size() - 1);
    }
    Lines Take()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    bool m_Registered = false;
    MonoManager* m_ScriptManager = nullptr;
    RuntimeInitializeOnLoadManager* m_Manager = nullptr;
};
}

TEST_F(InitializeOnLoad, TheEngineListRunsBeforeTheGameListOnlyForTheFirstScenesModes)
{
    // Stored so that the game's lists come first: the run order must not follow the storage.
    m_Manager->m_BeforeMethodExecutionOrders.push_back(Method(0, "GameBefore"));
    m_Manager->m_AfterMethodExecutionOrders.push_back(Method(0, "GameAfter"));
    m_Manager->m_BeforeKavriMethodExecutionOrders.push_back(Method(0, "EngineBefore"));
    m_Manager->m_AfterKavriMethodExecutionOrders.push_back(Method(1, "EngineAfter"));

    struct Case
    {
        int32_t loadMode;
        Lines before;
        Lines after;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {}, {}},
        {2, {"EngineBefore", "GameBefore"}, {"EngineAfter", "GameAfter"}},
        {3, {}, {}},
        {4, {"EngineBefore", "GameBefore"}, {"EngineAfter", "GameAfter"}},
    };
    for (const Case& c : cases)
    {
        // Through the scene-activating list, as a scene load calls it.
        GetEngineEventCallbacks().sceneActivating.Invoke(int32_t(1), static_cast<void*>(nullptr), c.loadMode);
        EXPECT_EQ(c.before, Take()) << "mode " << c.loadMode;
        ExecuteAfterSceneLoadMethods(c.loadMode);
        EXPECT_EQ(c.after, Take()) << "mode " << c.loadMode;
    }
}

TEST_F(InitializeOnLoad, MissingClassesAndMethodsAreSkippedSilentlyAndAnExceptionIsLoggedOnce)
{
    dynamic_array<int32_t>& list = m_Manager->m_BeforeMethodExecutionOrders;
    list.push_back(Method(2, "GameBefore"));  // no such class
    list.push_back(Method(3, "GameBefore"));  // an assembly the manager does not know
    list.push_back(Method(0, "NoSuchMethod"));
    list.push_back(Method(0, "Throws"));
    list.push_back(999);                      // no such entry
    list.push_back(Method(1, "GameAfter"));   // in the base class
    LogTestCapture capture;
    m_Manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kBeforeSceneLoad);
    EXPECT_EQ((Lines{"GameAfter"}), Take());
    std::vector<CapturedListenerCall> reports = EngineReportsOf(capture);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(kLogTypeException, LogTypeFromMode(reports[0].mode));
    EXPECT_EQ(0, reports[0].instanceID);
    EXPECT_NE(std::string::npos, reports[0].text.find("initialise-on-load method threw"));
}
