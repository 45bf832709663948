// The fatal-signal handlers without a runtime: a child process crashes, the parent reads what the
// handler wrote and how the child ended.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/Manager/CrashSignals.h"
#include "Runtime/Mono/Manager/CrashSignalsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
__attribute__((noinline)) void WriteThroughNull()
{
    // An address in the first page, which is never mapped: the fault of a null write, but not a
    // null pointer, which the undefined-behaviour checker would stop before the store.
    volatile int* volatile nowhere = reinterpret_cast<volatile int*>(uintptr_t(8));
    *nowhere = 1;
}

TEST(CrashSignals, EveryFatalSignalPrintsTheLineAndFramesThenAborts)
{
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

__attribute__((noinline)) void FrameOverUnreadableStack()
{
    asm volatile("");
}

// A crash context whose stack pointer points into a mapped page past the end of an empty file
// (reading it faults): the walk starts at the context's frame, names it, ends at the unreadable
// caller and the process still aborts.
TEST(CrashSignals, AWalkIntoMemoryThatCannotBeReadEndsAndStillAborts)
{
    const CrashChildResult result = RunCrashingChild([]() {
        InstallCrashSignalHandlers();
        const long pageSize = sysconf(_SC_PAGESIZE);
        const int emptyFile = memfd_create("crash-walk", 0);
        void* page = mmap(nullptr, size_t(pageSize), PROT_READ, MAP_SHARED, emptyFile, 0);
        if (emptyFile < 0 || page == MAP_FAILED)
            _exit(4);
        ucontext_t context;
        getcontext(&context);
#if defined(__x86_64__)
        context.uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(&FrameOverUnreadableStack));
        context.uc_mcontext.gregs[REG_RSP] = greg_t(reinterpret_cast<uintptr_t>(page));
#else
        context.uc_mcontext.gregs[REG_EIP] = greg_t(reinterpret_cast<uintptr_t>(&FrameOverUnreadableStack));
        context.uc_mcontext.gregs[REG_ESP] = greg_t(reinterpret_cast<uintptr_t>(page));
#endif
        HandleCrashSignal(SIGSEGV, nullptr, &context);
    });
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(result.killedBySignal) << "exit " << result.exitCode << ":\n" << result.output;
    EXPECT_EQ(result.signalNumber, SIGABRT) << result.output;
    const CrashReport report = ParseCrashReport(result.output);
    EXPECT_TRUE(report.headerFirst) << result.output;
    ASSERT_FALSE(report.frames.empty()) << result.output;
    EXPECT_NE(report.frames[0].find("FrameOverUnreadableStack"), std::string::npos) << result.output;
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
