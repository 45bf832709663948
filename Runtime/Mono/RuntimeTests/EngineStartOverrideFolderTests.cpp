// "-overrideMonoSearchPath" naming a folder: it is searched first, before the managed folder. The
// core module lives only there, and the harness opens only the facade, so the runtime must find
// the core module through the search path.
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", true, true, false, true)

namespace
{
TEST(EngineStartOverrideFolder, OverrideFolderIsPathZero)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    const std::vector<std::string> expected = {
        "Mono path[0] = '" + runtime.GetOverrideFolder() + "'\n",
        "Mono path[1] = '" + runtime.GetDataFolder() + "/Managed'\n",
        "Mono config path = '" + runtime.GetDataFolder() + "/Mono/etc'\n",
    };
    EXPECT_EQ(runtime.GetStartConsoleLines(), expected);
    ASSERT_NE(GetAssemblySearchPaths(), nullptr);
    ASSERT_EQ(GetAssemblySearchPaths()->size(), 2u);
    EXPECT_STREQ((*GetAssemblySearchPaths())[0].c_str(), runtime.GetOverrideFolder().c_str());
}

TEST(EngineStartOverrideFolder, CoreModuleIsFoundInTheOverrideFolder)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    ASSERT_NE(runtime.GetCoreModuleImage(), nullptr);
    const std::string file = runtime.Table().mono_image_get_filename(runtime.GetCoreModuleImage());
    EXPECT_EQ(file, runtime.GetOverrideFolder() + "/KavriEngine.CoreModule.dll");
    // The game's assembly, which needs the core module, loads and runs.
    std::string failure;
    MonoObject* text = runtime.Invoke(runtime.FindFixtureMethod("LayoutFixture", "MakeString", 1), nullptr,
        std::vector<void*>{runtime.NewString("probe")}.data(), &failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(runtime.ToUTF8(reinterpret_cast<MonoString*>(text)), "probe");
}
} // namespace
