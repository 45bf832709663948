// A data folder without its runtime library: the engine's start prints exactly one line, binds
// nothing and sets nothing up (the player then prints "Failed to load mono" and ends with 1).
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true, true, true)

namespace
{
TEST(EngineStartMissingLibrary, PrintsOnlyTheUnableToLoadLine)
{
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    EXPECT_FALSE(runtime.IsRunning());
    EXPECT_EQ(runtime.GetStartConsoleLines(), std::vector<std::string>{"Unable to load mono library from " + runtime.GetLibraryPath() + "\n"});
    EXPECT_FALSE(IsMonoLibraryLoaded());
    EXPECT_FALSE(IsScriptingDomainInitialized());
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_EQ(GetMonoFunctionEntry(g_MonoFunctions, i), nullptr) << kMonoFunctionNames[i];
}
} // namespace
