// Tests of SetupCommandLine (start-up flags, stack-trace switch) and the values after a switch.
#include "Runtime/Settings/CommandLineStore.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // Installs an argument list for one test and restores the process's own afterwards.
    class CommandLineFixture : public testing::Test
    {
    protected:
        // SetupCommandLine changes process-wide state, so the store and the stack-trace type of
        // every log type are saved before each test.
        void SetUp() override
        {
            m_Saved = GetCommandLineStore();
            for (int i = 0; i < kLogTypeCount; ++i)
                m_SavedTypes[i] = GetStackTraceLogType(static_cast<LogType>(i));
        }
        void TearDown() override
        {
            // The store may still point into m_Arguments, which dies with the fixture, so the
            // saved store has to go back before then.
            GetCommandLineStore() = m_Saved;
            for (int i = 0; i < kLogTypeCount; ++i)
                SetStackTraceLogType(static_cast<LogType>(i), m_SavedTypes[i]);
        }
        // Not the framework's SetUp hook: tests call this one themselves, as often as they like.
        // The vector is moved into a member because the store keeps only the pointer to its data.
        // A second call frees the previous array, then points the store at the new one. The
        // strings themselves are not copied and must live as long as the test uses them.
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
    // Equal addresses, not just equal text, show that no copy was made.
    EXPECT_EQ(m_Arguments.data(), GetArgv());
}

TEST_F(CommandLineFixture, StartUpFlagsComeFromTheirSwitches)
{
    struct Case { std::vector<const char*> arguments; bool batchmode; bool runningTests; bool automated; bool human; };
    // In these rows a human is in control exactly when the other three flags are all false. One
    // dash is taken off and the whole remaining name is compared without regard to case, so
    // "--batchmode" and "-automated=1" set nothing. The last row has no arguments at all, not even
    // a program path.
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
        // The empty row has no element 1, so the label must check the size first.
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
        // Reset for every row, because a rejected value leaves the previous row's types standing.
        // Error and log start out different, so an accepted value has to change at least one of
        // them: "ScriptOnly" shows in the log type, "None" in the error type.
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
    // A dash followed by a digit, or a dash alone, counts as a value, so "-5", "-" and "x" are all
    // collected. An empty argument ends the run even when more text follows, which is why "b" is
    // lost. When the switch is repeated, only its first occurrence supplies values.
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
        // The single-value query must agree with the first entry of the list, or be empty when the
        // list is.
        const std::string first = c.values.empty() ? "" : c.values[0];
        EngineString value = GetCommandLineOptionValue("server");
        EXPECT_EQ(first, value.c_str()) << c.arguments[1];
        // The returned string must carry the general string label even though the query was given
        // none.
        EXPECT_EQ(kMemString.identifier, value.GetLabel().identifier);
    }
}

TEST(CommandLineStore, SwitchesStartWithADashAndANonDigit)
{
    struct Case { const char* argument; bool isSwitch; };
    // Only the character after the first dash decides: a second dash or a dot makes a switch,
    // while the digit in "-0.5" makes a number. A null pointer is accepted and is no switch.
    const Case cases[] = {
        {"-a", true}, {"--a", true}, {"-.", true}, {"-", false}, {"-1", false}, {"-0.5", false},
        {"a", false}, {"", false}, {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.isSwitch, IsCommandLineSwitch(c.argument)) << (c.argument != nullptr ? c.argument : "(null)");
}

TEST_F(CommandLineFixture, PrintedArgumentsHideThePasswordWhateverTheSwitchCase)
{
    struct Case { std::vector<const char*> arguments; const char* expected; };
    // Only the argument right after the switch is hidden, so "-x" is printed again in the first
    // row. A "-password" at the end has nothing to hide, and "--password" is a different name, so
    // its follower is printed as it stands.
    const Case cases[] = {
        {{"player", "-password", "secret", "-x"}, "player\n-password\n(hidden)\n-x\n"},
        {{"player", "-PassWord", "secret"}, "player\n-PassWord\n(hidden)\n"},
        {{"player", "-batchmode", "-password"}, "player\n-batchmode\n-password\n"},
        {{"player", "--password", "shown"}, "player\n--password\nshown\n"},
    };
    for (const Case& c : cases)
    {
        Setup(c.arguments);
        // A new capture for each row keeps the earlier rows' output out of the comparison.
        LogTestCapture capture;
        PrintCommandLineArguments();
        EXPECT_EQ(c.expected, capture.AllPrinted()) << c.arguments[1];
    }
}

TEST_F(CommandLineFixture, ValueArgumentIsNonEmptyAndNotASwitch)
{
    // The array is passed directly and the store is not involved. The function gets no count, so
    // the caller must keep the index inside the array; a null entry inside it gives null, like an
    // empty one.
    const char* arguments[] = {"-a", "value", "", "-5", "-", nullptr};
    struct Case { int index; const char* expected; };
    const Case cases[] = { {0, nullptr}, {1, "value"}, {2, nullptr}, {3, "-5"}, {4, "-"}, {5, nullptr} };
    for (const Case& c : cases)
    {
        const char* result = GetCommandLineValueArgument(c.index, arguments);
        // Null results need their own branch, since the other assertion compares the text of two
        // strings.
        if (c.expected == nullptr)
            EXPECT_EQ(nullptr, result) << c.index;
        else
            EXPECT_STREQ(c.expected, result) << c.index;
    }
}

TEST_F(CommandLineFixture, ArgumentListLeavesOutTheProgramPath)
{
    Setup({"player", "-a", "1"});
    EXPECT_EQ((std::vector<std::string>{"-a", "1"}), ToStd(BuildCommandLineArgumentList()));
    // With the program path alone there is nothing after index 0, so the list is empty.
    Setup({"player"});
    EXPECT_TRUE(BuildCommandLineArgumentList().empty());

    // The fixture restores the store but not this separate list, so the test saves and puts it
    // back itself.
    dynamic_array<EngineString> saved = GetCommandLineArgumentList();
    dynamic_array<EngineString> list(kMemString);
    list.push_back(EngineString("x", kMemString));
    SetCommandLineArgumentList(list);
    // Emptying the source after installing it shows that the setter took a copy: "x" must still be
    // there.
    list.clear();
    EXPECT_EQ((std::vector<std::string>{"x"}), ToStd(GetCommandLineArgumentList()));
    SetCommandLineArgumentList(saved);
}

TEST_F(CommandLineFixture, FailureOutsideBatchmodeIsReportedOnly)
{
    Setup({"player"});
    LogTestCapture capture;
    // An empty message means there is no failure, so nothing reaches the log.
    ReportFailureAndAbortBatchmode(EngineString(kMemString));
    EXPECT_TRUE(capture.listened.empty());
    ReportFailureAndAbortBatchmode(EngineString("build failed", kMemString));
    ASSERT_EQ(1u, capture.listened.size());
    // The captured text ends in a line break that the message did not have.
    EXPECT_EQ("build failed\n", capture.listened[0].text);
    EXPECT_EQ(kLogModeError, capture.listened[0].mode);
    EXPECT_EQ("", capture.listened[0].file);
    // Without the batch-mode flag the function returns after reporting, which also keeps this test
    // process alive.
    EXPECT_EQ(std::string::npos, capture.AllPrinted().find("Aborting batchmode"));
}

TEST_F(CommandLineFixture, CleanedLogFileNeedsAPathThatCanBeOpened)
{
    // The folder is made through the engine's file system.
    bool createdFileSystem = !HasFileSystem();
    // Only a file system made here is destroyed at the end; one that was already running belongs
    // to other code.
    if (createdFileSystem)
        CreateFileSystem();
    TemporaryFolder temporary("cleanedlog");
    ASSERT_TRUE(temporary.IsValid());
    std::string folder = temporary.Path();
    // Backslashes are used so that the failure message also proves the conversion: "\file\sub"
    // must be printed as "/file/sub".
    std::string unopenable = folder + "\\file\\sub";
    // A plain file where the folder should be makes the open fail.
    FILE* blocker = fopen((folder + "/file").c_str(), "w");
    ASSERT_NE(nullptr, blocker);
    fclose(blocker);

    // A null expectation stands for the message with the temporary folder in it, which is known
    // only at run time and is built in the loop.
    struct Case { std::vector<const char*> arguments; const char* expected; };
    const Case cases[] = {
        {{"player", "-cleanedLogFile"}, "Unable to open log \n"},
        {{"player", "-cleanedLogFile", "-x"}, "Unable to open log \n"},
        {{"player", "-cleanedLogFile", unopenable.c_str()}, nullptr},
    };
    for (const Case& c : cases)
    {
        Setup(c.arguments);
        LogTestCapture capture;
        EXPECT_FALSE(OpenCleanedLogFile());
        std::string expected = c.expected != nullptr ? c.expected : "Unable to open log " + folder + "/file/sub\n";
        EXPECT_EQ(expected, capture.AllPrinted());
    }

    // The "logs" folder does not exist yet, so this succeeds only if the function creates it
    // before opening the file.
    std::string good = folder + "\\logs\\clean.log";
    Setup({"player", "-cleanedLogFile", good.c_str()});
    EXPECT_TRUE(OpenCleanedLogFile());
    // Closes the log that the successful open installed, so the file can be read back and the
    // folder removed.
    CloseCleanedLogFile();
    // Reopening the path with forward slashes shows that a real "logs" folder was made, not one
    // file with backslashes in its name.
    FILE* opened = fopen((folder + "/logs/clean.log").c_str(), "r");
    EXPECT_NE(nullptr, opened);
    if (opened != nullptr)
        fclose(opened);
    EXPECT_TRUE(temporary.Remove());
    if (createdFileSystem)
        DestroyFileSystem();
}

TEST_F(CommandLineFixture, FailureInBatchmodeEndsTheProcessWithCodeOne)
{
    Setup({"player", "-batchmode"});
    // Fork only: the tests run under an emulator that cannot re-execute the binary.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The statement runs in a child process, so its exit call does not end the test run; the
    // parent only checks for exit code 1. The child inherits the batch-mode flag set above.
    EXPECT_EXIT(ReportFailureAndAbortBatchmode(EngineString("import failed", kMemString)), testing::ExitedWithCode(1), "");
}
