// Tests of the debugger waits: the decision from the environment and boot keys, the dialog
// thread, the once-only rule and the dialog tool's argument vector.
#include "Runtime/Player/DebuggerWait.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::atomic<int> s_Shown{0};
std::vector<std::string> s_Texts;
ThreadId s_MainThread;
std::atomic<bool> s_RanOnOtherThread{false};

int RecordMessage(const char* text)
{
    s_Texts.push_back(text);
    s_RanOnOtherThread = Thread::GetCurrentThreadID() != s_MainThread;
    ++s_Shown;
    return 0;
}

class DebuggerWaitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        unsetenv("KAVRI_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        GetBootConfig().Clear();
        ResetDebuggerWaitForTests();
        SetMessageToolFunctionForTests(RecordMessage);
        s_Shown = 0;
        s_Texts.clear();
        s_MainThread = Thread::GetCurrentThreadID();
    }
    void TearDown() override
    {
        unsetenv("KAVRI_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        GetBootConfig().Clear();
        ResetDebuggerWaitForTests();
        SetMessageToolFunctionForTests(nullptr);
    }

    static void SetBootText(const char* text)
    {
        GetBootConfig().Clear();
        GetBootConfig().ParseText(nullptr, 0, text);
    }
};
}

TEST_F(DebuggerWaitTest, BootValuesDecideTheNativeWait)
{
    struct Case { const char* boot; bool shown; };
    const Case cases[] = {
        {"", false},
        {"wait-for-native-debugger=YES\n", true},
        {"wait-for-native-debugger=true\n", true},
        {"wait-for-native-debugger=1\n", true},
        {"wait-for-native-debugger\n", true},
        {"wait-for-native-debugger=maybe\n", false},
        {"wait-for-native-debugger=no\n", false},
        {"wait-for-managed-debugger=1\n", false},
    };
    for (const Case& c : cases)
    {
        ResetDebuggerWaitForTests();
        SetBootText(c.boot);
        s_Shown = 0;
        WaitForNativeDebugger();
        EXPECT_EQ(c.shown ? 1 : 0, s_Shown.load()) << c.boot;
    }
}

TEST_F(DebuggerWaitTest, BootValuesDecideTheManagedWait)
{
    struct Case { const char* boot; bool shown; };
    const Case cases[] = {
        {"", false},
        {"wait-for-managed-debugger=Yes\n", true},
        {"wait-for-managed-debugger\n", true},
        {"wait-for-managed-debugger=0\n", false},
        {"wait-for-native-debugger=1\n", false},
    };
    for (const Case& c : cases)
    {
        ResetDebuggerWaitForTests();
        SetBootText(c.boot);
        s_Shown = 0;
        WaitForManagedDebugger();
        EXPECT_EQ(c.shown ? 1 : 0, s_Shown.load()) << c.boot;
    }
}

TEST_F(DebuggerWaitTest, EnvironmentVariableOverridesBootKeys)
{
    SetBootText("wait-for-native-debugger=false\nwait-for-managed-debugger=false\n");
    setenv("KAVRI_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    WaitForNativeDebugger();
    WaitForManagedDebugger();
    const std::vector<std::string> expected = {
        "You can attach a native debugger now if you want", "You can attach a managed debugger now if you want"};
    EXPECT_EQ(expected, s_Texts);
    EXPECT_TRUE(s_RanOnOtherThread.load());
}

TEST_F(DebuggerWaitTest, EachWaitHappensOncePerProcess)
{
    SetBootText("wait-for-native-debugger=1\nwait-for-managed-debugger=1\n");
    WaitForNativeDebugger();
    WaitForNativeDebugger();
    WaitForManagedDebugger();
    WaitForManagedDebugger();
    EXPECT_EQ(2, s_Shown.load());
}

TEST_F(DebuggerWaitTest, FalseDecisionIsTakenAgainLater)
{
    WaitForManagedDebugger();
    EXPECT_EQ(0, s_Shown.load());
    SetBootText("wait-for-managed-debugger=1\n");
    WaitForManagedDebugger();
    EXPECT_EQ(1, s_Shown.load());
}

namespace
{
std::string s_Program;
std::vector<std::string> s_Arguments;

bool RecordLaunch(const char* program, const char* const* arguments)
{
    s_Program = program;
    s_Arguments.clear();
    for (const char* const* argument = arguments; *argument != nullptr; ++argument)
        s_Arguments.push_back(*argument);
    return true;
}
}

TEST_F(DebuggerWaitTest, DialogToolGetsUnquotedArguments)
{
    SetMessageToolFunctionForTests(nullptr);
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    EXPECT_EQ(0, ShowMessageWithTool("Attach \"now\" please"));
    SetLaunchApplicationFunctionForTests(nullptr);
    EXPECT_EQ("zenity", s_Program);
    const std::vector<std::string> expected = {"zenity", "--info", "--title=Debug", "--text=Attach \"now\" please"};
    EXPECT_EQ(expected, s_Arguments);
}
