// Tests of SetupCommandLine (start-up flags, stack-trace switch) and the values after a switch.
#include "Runtime/Settings/CommandLineStore.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Installs an argument list for one test and restores the process's own afterwards.
    class CommandLineFixture : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Saved = GetCommandLineStore();
            for (int i = 0; i < kLogTypeCount; ++i)
                m_SavedTypes[i] = GetStackTraceLogType(static_cast<LogType>(i));
        }
        void TearDown() override
        {
            GetCommandLineStore() = m_Saved;
            for (int i = 0; i < kLogTypeCount; ++i)
                SetStackTraceLogType(static_cast<LogType>(i), m_SavedTypes[i]);
        }
        void Setup(std::vector<const char*> arguments)
        {
            m_Arguments = std::move(arguments);
            SetupCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
        }

        std::vector<const char*> m_Arguments;
        CommandLineStore m_Saved;
        StackTraceLogType m_SavedTypes[kLogTypeCount];
    };

    std::vector<std::string> ToStd(const dynamic_array<EngineString>& values)
    {
        std::vector<std::string> result;
        for (size_t i = 0; i < values.size(); ++i)
            result.push_back(values[i].c_str());
        return result;
    }
}

TEST_F(CommandLineFixture, SetupKeepsTheArrayItself)
{
    Setup({"player", "-batchmode"});
    EXPECT_EQ(2, GetArgc());
    EXPECT_EQ(m_Arguments.data(), GetArgv());
}

TEST_F(CommandLineFixture, StartUpFlagsComeFromTheirSwitches)
{
    struct Case { std::vector<const char*> arguments; bool batchmode; bool runningTests; bool automated; bool human; };
    const Case cases[] = {
        {{"player"}, false, false, false, true},
        {{"player", "-batchmode"}, true, false, false, false},
        {{"player", "-BATCHMODE"}, true, false, false, false},
        {{"player", "--batchmode"}, false, false, false, true},
        {{"player", "-runTests"}, false, true, false, false},
        {{"player", "-runEditorTests"}, false, true, false, false},
        {{"player", "-automated"}, false, false, true, false},
        {{"player", "-automated=1"}, false, false, false, true},
        {{}, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        Setup(c.arguments);
        std::string label = c.arguments.size() > 1 ? c.arguments[1] : "(none)";
        EXPECT_EQ(c.batchmode, IsBatchmode()) << label;
        EXPECT_EQ(c.runningTests, IsRunningTests()) << label;
        EXPECT_EQ(c.automated, IsAutomated()) << label;
        EXPECT_EQ(c.human, IsHumanControllingUs()) << label;
    }
}

TEST_F(CommandLineFixture, StackTraceSwitchAcceptsOnlyTheExactNames)
{
    struct Case { std::vector<const char*> arguments; StackTraceLogType expectedError; StackTraceLogType expectedLog; };
    // Initial table: error ScriptOnly, log None.
    const Case cases[] = {
        {{"player", "-stackTraceLogType", "None"}, kStackTraceLogNone, kStackTraceLogNone},
        {{"player", "-stackTraceLogType", "ScriptOnly"}, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly},
        {{"player", "-stackTraceLogType", "Full"}, kStackTraceLogFull, kStackTraceLogFull},
        {{"player", "-STACKTRACELOGTYPE", "Full"}, kStackTraceLogFull, kStackTraceLogFull},
        {{"player", "-stackTraceLogType", "full"}, kStackTraceLogScriptOnly, kStackTraceLogNone},
        {{"player", "-stackTraceLogType", "Full "}, kStackTraceLogScriptOnly, kStackTraceLogNone},
        {{"player", "-stackTraceLogType"}, kStackTraceLogScriptOnly, kStackTraceLogNone},
        {{"player", "-stackTraceLogType", "-batchmode"}, kStackTraceLogScriptOnly, kStackTraceLogNone},
        {{"player", "Full"}, kStackTraceLogScriptOnly, kStackTraceLogNone},
    };
    for (const Case& c : cases)
    {
        SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
        Setup(c.arguments);
        std::string label = c.arguments.size() > 2 ? c.arguments[2] : "(no value)";
        EXPECT_EQ(c.expectedError, GetStackTraceLogType(kLogTypeError)) << label;
        EXPECT_EQ(c.expectedLog, GetStackTraceLogType(kLogTypeLog)) << label;
    }
}

TEST_F(CommandLineFixture, OptionValuesRunUntilAnEmptyArgumentOrASwitch)
{
    struct Case { std::vector<const char*> arguments; std::vector<std::string> values; };
    const Case cases[] = {
        {{"player", "-server", "a", "b", "-other", "c"}, {"a", "b"}},
        {{"player", "-SERVER", "a"}, {"a"}},
        {{"player", "-server", "-5", "-", "x"}, {"-5", "-", "x"}},
        {{"player", "-server", "a", "", "b"}, {"a"}},
        {{"player", "-server"}, {}},
        {{"player", "-server", "-batchmode", "a"}, {}},
        {{"player", "-server", "first", "-server", "second"}, {"first"}},
        {{"player", "--server", "a"}, {}},
        {{"player", "server", "a"}, {}},
    };
    for (const Case& c : cases)
    {
        Setup(c.arguments);
        EXPECT_EQ(c.values, ToStd(GetCommandLineOptionValues(EngineString("server")))) << c.arguments[1];
        const std::string first = c.values.empty() ? "" : c.values[0];
        EngineString value = GetCommandLineOptionValue("server");
        EXPECT_EQ(first, value.c_str()) << c.arguments[1];
        EXPECT_EQ(kMemString.identifier, value.GetLabel().identifier);
    }
}

TEST(CommandLineStore, SwitchesStartWithADashAndANonDigit)
{
    struct Case { const char* argument; bool isSwitch; };
    const Case cases[] = {
        {"-a", true}, {"--a", true}, {"-.", true}, {"-", false}, {"-1", false}, {"-0.5", false},
        {"a", false}, {"", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.isSwitch, IsCommandLineSwitch(c.argument)) << (c.argument != nullptr ? c.argument : "(null)");
}
