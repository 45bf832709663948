// Tests of the player shell's platform services: processor count seam, stack-trace provider and
// launching programs.
#include "Runtime/Player/PlatformServices.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Threads/ThreadReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PlatformServices, ProcessorCountFollowsOverrideUntilCleared)
{
    const int overrides[] = {1, 2, 3, 64};
    for (int count : overrides)
    {
        SetProcessorCountOverride(count);
        EXPECT_EQ(count, GetProcessorCount());
    }
    SetProcessorCountOverride(0);
    EXPECT_GE(GetProcessorCount(), 1);
    SetProcessorCountOverride(-5);
    EXPECT_GE(GetProcessorCount(), 1);
    SetProcessorCountOverride(0);
}

TEST(PlatformServices, NativeStackTraceIsEmptyWithoutProvider)
{
    EngineString trace("left over");
    GetNativeStackTrace(trace, 0);
    EXPECT_TRUE(trace.empty());
}

namespace
{
int s_SkipSeen = -1;

void FakeProvider(EngineString& trace, int skipFrames)
{
    s_SkipSeen = skipFrames;
    trace.Append("#0 Frame\n#1 Caller\n");
}
}

TEST(PlatformServices, NativeStackTraceComesFromInstalledProvider)
{
    SetNativeStackTraceProvider(FakeProvider);
    EngineString trace("left over");
    GetNativeStackTrace(trace, 2);
    SetNativeStackTraceProvider(nullptr);
    EXPECT_EQ(2, s_SkipSeen);
    EXPECT_EQ(EngineString("#0 Frame\n#1 Caller\n"), trace);

    GetNativeStackTrace(trace, 0);
    EXPECT_TRUE(trace.empty());
}

TEST(PlatformServices, LaunchOfMissingProgramFailsWithReport)
{
    ThreadReportCapture capture;
    const char* arguments[] = {"kavri-no-such-program", "--flag", nullptr};
    EXPECT_FALSE(LaunchApplication("kavri-no-such-program", arguments));
    std::vector<CapturedThreadReport> reports = capture.Get();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ("LaunchApplication failed to launch kavri-no-such-program (No such file or directory)", reports[0].message);
    EXPECT_EQ(0u, reports[0].message.rfind("LaunchApplication failed to launch ", 0));
    EXPECT_EQ(0x1u, reports[0].mode);
}

TEST(PlatformServices, LaunchOfExistingProgramSucceedsWithoutReport)
{
    ThreadReportCapture capture;
    // Arguments reach the program as they are, never through a shell.
    const char* arguments[] = {"true", "; exit 1", "$(false)", nullptr};
    EXPECT_TRUE(LaunchApplication("true", arguments));
    EXPECT_TRUE(capture.Get().empty());
}

namespace
{
std::string s_LaunchedProgram;
std::vector<std::string> s_LaunchedArguments;

bool RecordLaunch(const char* program, const char* const* arguments)
{
    s_LaunchedProgram = program;
    s_LaunchedArguments.clear();
    for (const char* const* argument = arguments; *argument != nullptr; ++argument)
        s_LaunchedArguments.push_back(*argument);
    return false;
}
}

TEST(PlatformServices, DesktopOpenerStartsXdgOpenWithPathAsOneArgument)
{
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    bool result = OpenWithDesktopOpener(EngineString("/tmp/a folder/log file.txt"));
    SetLaunchApplicationFunctionForTests(nullptr);
    EXPECT_FALSE(result);
    EXPECT_EQ("xdg-open", s_LaunchedProgram);
    ASSERT_EQ(2u, s_LaunchedArguments.size());
    EXPECT_EQ("xdg-open", s_LaunchedArguments[0]);
    EXPECT_EQ("/tmp/a folder/log file.txt", s_LaunchedArguments[1]);
}
