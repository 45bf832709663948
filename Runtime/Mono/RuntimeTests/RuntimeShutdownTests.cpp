// The engine's assemblies alone (no game assemblies), and the runtime's clean-up: it may print
// only the one line about threads that did not park in time, which the comparison drops.
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", false)

namespace
{
TEST(RuntimeShutdown, EngineAssembliesStartWithoutGameAssemblies)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    // The legacy version string starts the 4.5 profile without a word.
    EXPECT_EQ("", MonoTestRuntime::Get().TakeRuntimeOutput());
    const MonoTestRuntime& runtime = MonoTestRuntime::Get();
    EXPECT_EQ(nullptr, runtime.GetFixturesImage());
    MonoClass* behaviour = runtime.FindClass(runtime.GetEngineImage(), "KavriEngine", "MonoBehaviour");
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(behaviour, runtime.FindClass(runtime.GetCoreModuleImage(), "KavriEngine", "MonoBehaviour"));
}

// Runs last (tests run in the order they are written): the runtime is gone afterwards.
TEST(RuntimeShutdown, CleanupPrintsNothingElse)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    MonoTestRuntime::Get().TakeRuntimeOutput();
    TemporaryFolder folder("kavri-shutdown-");
    ASSERT_TRUE(folder.IsValid());
    const std::string capturePath = folder.Path() + "/shutdown.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int capture = open(capturePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(capture, 0);
    const int savedOut = dup(1);
    const int savedError = dup(2);
    dup2(capture, 1);
    dup2(capture, 2);
    MonoTestRuntime::Get().Shut();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedError, 2);
    close(savedOut);
    close(savedError);
    close(capture);
    EXPECT_FALSE(MonoTestRuntime::Get().IsRunning());

    std::ifstream file(capturePath);
    std::stringstream text;
    text << file.rdbuf() << MonoTestRuntime::Get().TakeRuntimeOutput();
    EXPECT_EQ("", WithoutThreadParkTimeoutLines(text.str())) << "the clean-up printed: " << text.str();
}
} // namespace
