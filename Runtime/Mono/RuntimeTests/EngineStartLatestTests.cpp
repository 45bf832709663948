// The latest runtime started as the player starts it when the boot key says "latest": its own
// folder's library and configuration, the 4.5 root domain.
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, true)

namespace
{
TEST(EngineStartLatest, UsesItsOwnFolder)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    EXPECT_EQ(GetScriptingRuntimeVersion(), kScriptingRuntimeLatest);
    const std::vector<std::string> expected = {
        "Mono path[0] = '" + runtime.GetDataFolder() + "/Managed'\n",
        "Mono config path = '" + runtime.GetDataFolder() + "/MonoBleedingEdge/etc'\n",
    };
    EXPECT_EQ(runtime.GetStartConsoleLines(), expected);
    // The 4.5 profile was asked for: the runtime starts it without a word.
    EXPECT_EQ(MonoTestRuntime::Get().TakeRuntimeOutput(), "");
    EXPECT_TRUE(IsScriptingDomainInitialized());
}

TEST(EngineStartLatest, ClassLibraryWorks)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    std::string failure;
    EXPECT_EQ("2.25", MonoTestRuntime::Get().FormatNumberWithFixture(2.25, &failure));
    EXPECT_EQ("", failure);
}
} // namespace
