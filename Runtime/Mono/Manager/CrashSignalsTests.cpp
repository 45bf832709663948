// The fatal-signal handlers without a runtime: a child process crashes, the parent reads what the
// handler wrote and how the child ended.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/CrashSignals.h"
#include "Runtime/Mono/Manager/CrashSignalsTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace
{
__attribute__((noinline)) void WriteThroughNull()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

TEST(CrashSignals, EveryFatalSignalPrintsTheLineAndFramesThenAborts)
{
#if defined(__SANITIZE_THREAD__)
    // The handler's frame names come from libunwind's unw_get_proc_name, which allocates (its ELF
    // image lookup), and from __cxa_demangle, which allocates too: ThreadSanitizer reports the
    // allocation inside the signal handler and exits before the abort. That allocation is a real
    // hazard for a crash inside malloc; it goes once the names come from a table made before any
    // crash. The plain host build runs the scenario.
    GTEST_SKIP() << "the crash child exits through ThreadSanitizer's report";
#endif
    struct Case
    {
        const char* name;
        int signalNumber; // 0: a real null-pointer write
    };
    const Case cases[] = {{"null write", 0}, {"SIGSEGV", SIGSEGV}, {"SIGBUS", SIGBUS}, {"SIGFPE", SIGFPE}, {"SIGILL", SIGILL}};
    for (const Case& c : cases)
    {
        const CrashChildResult result = RunCrashingChild([&c]() {
            InstallCrashSignalHandlers();
            if (c.signalNumber == 0)
                WriteThroughNull();
            else
                raise(c.signalNumber);
        });
        ASSERT_TRUE(result.started) << c.name;
        EXPECT_TRUE(result.killedBySignal) << c.name << ": exit " << result.exitCode;
        EXPECT_EQ(result.signalNumber, SIGABRT) << c.name;
        const CrashReport report = ParseCrashReport(result.output);
        EXPECT_TRUE(report.headerFirst) << c.name << ":\n" << result.output;
        EXPECT_TRUE(report.framesWellFormed) << c.name << ":\n" << result.output;
        EXPECT_GE(report.frames.size(), 2u) << c.name << ":\n" << result.output;
        // The frame that crashed comes first (a raised signal's first frames are the C library's).
        if (c.signalNumber == 0 && !report.frames.empty())
        {
            EXPECT_NE(report.frames[0].find("WriteThroughNull"), std::string::npos) << c.name << ":\n" << result.output;
        }
        // Names are demangled: the test body runs inside GoogleTest's C++ frames.
        bool demangled = false;
        for (const std::string& frame : report.frames)
            demangled = demangled || frame.find("testing::") != std::string::npos;
        EXPECT_TRUE(demangled) << c.name << ":\n" << result.output;
    }
}

TEST(CrashSignals, HandlerThatCannotBeInstalledIsReported)
{
    LogTestCapture capture;
    InstallCrashSignalHandler(SIGKILL);
    EXPECT_EQ(capture.AllPrinted(), "Error setting signal handler for signal 9\n");
}

TEST(CrashSignals, ReportReaderKeepsOnlyWellFormedHandlerLines)
{
    const CrashReport report = ParseCrashReport("mono: before\nReceiving unhandled NULL exception\n#0  0x00000000000abc in Crash()\n"
                                                "Native stacktrace:\n#1  0x007ffd12345678 in main\n#2             (nil) in (Unknown)\n");
    EXPECT_TRUE(report.headerFirst);
    EXPECT_TRUE(report.framesWellFormed);
    EXPECT_EQ(report.frames, (std::vector<std::string>{"Crash()", "main", "(Unknown)"}));
    struct Case
    {
        const char* text;
    };
    for (const Case& c : {Case{"Receiving unhandled NULL exception\n#1  0x00000000000abc in f\n"},
             Case{"Receiving unhandled NULL exception\n#0 0x00000000000abc in f\n"},
             Case{"Receiving unhandled NULL exception\n#0  0xabc in f\n"}, Case{"Receiving unhandled NULL exception\n#0  0x00000000000abc in \n"}})
        EXPECT_FALSE(ParseCrashReport(c.text).framesWellFormed) << c.text;
}
} // namespace
