// The legacy runtime started as the player starts it: the engine's InitializeScriptingRuntime over
// a data folder from the data builder, with its root domain set-up, the internal calls every
// module registers and the library hooks the runtime resolves managed imports through.
#include "KavriBuildPaths.h"
#include "Runtime/Mono/Manager/NativeLibraryResolution.h"
#include "Runtime/Mono/Manager/ScriptingHostProvider.h"
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <signal.h>

KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true, true)

namespace
{
TEST(EngineStartLegacy, PrintsTheSearchPathsAndSetsTheDomainUp)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    const std::vector<std::string> expected = {
        "Mono path[0] = '" + runtime.GetDataFolder() + "/Managed'\n",
        "Mono config path = '" + runtime.GetDataFolder() + "/Mono/etc'\n",
    };
    EXPECT_EQ(runtime.GetStartConsoleLines(), expected);
    EXPECT_EQ(GetScriptingRuntimeVersion(), kScriptingRuntimeLegacy);
    EXPECT_TRUE(IsMonoLibraryLoaded());
    EXPECT_TRUE(IsScriptingDomainInitialized());
    ASSERT_NE(GetAssemblySearchPaths(), nullptr);
    ASSERT_EQ(GetAssemblySearchPaths()->size(), 1u);
    EXPECT_STREQ((*GetAssemblySearchPaths())[0].c_str(), (runtime.GetDataFolder() + "/Managed").c_str());
    ASSERT_NE(GetScriptingRuntimeFolder(), nullptr);
    EXPECT_EQ(std::string(GetScriptingRuntimeFolder()), runtime.GetRuntimeFolder());
    EXPECT_EQ(runtime.GetDomain(), runtime.Table().mono_domain_get());
}

// The harness's test internal call is registered by the engine's registration pass (module
// callback list), run by the root domain set-up.
TEST(EngineStartLegacy, ModuleRegistrationsRanInTheSetUp)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoTestRuntime::Get().ClearTestLog();
    std::string failure;
    MonoTestRuntime::Get().Invoke(MonoTestRuntime::Get().FindFixtureMethod("CollectorFixture", "CollectFromManaged", 0), nullptr, nullptr, &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(MonoTestRuntime::Get().GetTestLogLines(), std::vector<std::string>{"collected from managed code"});
}

// A managed import of a name no library has resolves through the plugin finder, which asks the
// player's plugin loader.
TEST(EngineStartLegacy, ManagedImportsResolveThroughThePluginLoader)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    ScriptingHostProvider host = GetScriptingHostProvider();
    const ScriptingHostProvider saved = host;
    host.loadPlugin = [](const char* name, void** outHandle) -> const char* {
        return strcmp(name, "kavri_test_plugin_name") == 0 ? KAVRI_TEST_PLUGIN_ENTRY : name;
    };
    SetScriptingHostProvider(host);
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoMethod* callPlugin = runtime.FindMethod(runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Adapter", "Plugins"), "CallPlugin", 0);
    std::string failure;
    MonoObject* result = runtime.Invoke(callPlugin, nullptr, nullptr, &failure);
    SetScriptingHostProvider(saved);
    EXPECT_EQ(failure, "");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int*>(MonoTestRuntime::Get().Table().mono_object_unbox(result)), 0);
}

// Our crash handlers sit under the runtime's: SIGSEGV is the runtime's now (it chains to ours),
// SIGBUS keeps ours when the runtime leaves it alone.
TEST(EngineStartLegacy, CrashHandlersAreInstalled)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);
}
} // namespace
