// A native crash with the runtime running, as the player starts it: the runtime's own SIGSEGV
// handler comes first and chains to ours, so our line and frames arrive, and the process ends by
// SIGABRT. The runtime's gdb backtrace is switched off; only our lines are compared.
#include "Runtime/Mono/Manager/CrashSignalsTestSupport.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

KAVRI_MONO_TEST_SCENARIO("Mono", "libmono.so", "v2.0.50727", false, true)

namespace
{
// Read by the runtime when it starts, before main's environment starts it.
const bool s_NoGdbBacktrace = setenv("MONO_DEBUG", "no-gdb-backtrace", 1) == 0;

__attribute__((noinline)) void WriteThroughNull()
{
    // An address in the first page, which is never mapped: the fault of a null write, but not a
    // null pointer, which the undefined-behaviour checker would stop before the store.
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(8));
    *nowhere = 1;
}

TEST(EngineStartCrash, NativeNullWriteReachesOurHandlerThroughTheRuntime)
{
    KAVRI_REQUIRE_MONO_RUNTIME();
    if (RunningUnderEmulator())
        GTEST_SKIP() << "qemu-i386 can leave a thread on another's thread-local storage after a signal, and the runtime then hangs";
    ASSERT_TRUE(s_NoGdbBacktrace);
    const CrashChildResult result = RunCrashingChild(WriteThroughNull);
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.killedBySignal) << "exit " << result.exitCode << ":\n" << result.output;
    EXPECT_EQ(result.signalNumber, SIGABRT) << result.output;
    const CrashReport report = ParseCrashReport(result.output);
    EXPECT_TRUE(report.headerFirst) << result.output;
    EXPECT_TRUE(report.framesWellFormed) << result.output;
    EXPECT_GE(report.frames.size(), 2u) << result.output;
    // The walk starts at the frame that crashed (not in the runtime's handler that chained to
    // ours); GoogleTest's demangled frames follow.
    bool demangled = false;
    bool writer = false;
    for (const std::string& frame : report.frames)
    {
        demangled = demangled || frame.find("testing::") != std::string::npos;
        writer = writer || frame.find("WriteThroughNull") != std::string::npos;
    }
    EXPECT_TRUE(demangled) << result.output;
    EXPECT_TRUE(writer) << result.output;
}
} // namespace
