// The latest runtime as the boot key "scripting-runtime-version=latest" selects it: the data
// folder's "MonoBleedingEdge/x86/libmonobdwgc-2.0.so" with that folder's own configuration, the
// root domain created for the 4.5 profile.
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true)

namespace
{
const MonoFunctionTable& T()
{
    return MonoTestRuntime::Get().Table();
}

TEST(LatestRuntime, BindsEveryFunctionFromItsOwnFolder)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    EXPECT_TRUE(runtime.GetMissingFunctions().empty());
    EXPECT_EQ(runtime.GetDataFolder() + "/MonoBleedingEdge/x86/libmonobdwgc-2.0.so", runtime.GetLibraryPath());
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_NE(nullptr, GetMonoFunctionEntry(runtime.Table(), i)) << kMonoFunctionNames[i];
}

TEST(LatestRuntime, EngineClassesHaveTheSameLayout)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoClass* viaFacade = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetEngineImage(), "KavriEngine", "Object");
    MonoClass* object = MonoTestRuntime::Get().FindClass(MonoTestRuntime::Get().GetCoreModuleImage(), "KavriEngine", "Object");
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, viaFacade);
    EXPECT_EQ(kManagedFirstFieldOffset, T().mono_field_get_offset(T().mono_class_get_field_from_name(object, "m_CachedPtr")));
}

// Number formatting goes through the runtime's native helper, which this folder's configuration
// maps to the copy in this folder.
TEST(LatestRuntime, ClassLibraryReachesTheNativeHelper)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    std::string failure;
    EXPECT_EQ("2.25", MonoTestRuntime::Get().FormatNumberWithFixture(2.25, &failure));
    EXPECT_EQ("", failure);
}
} // namespace
