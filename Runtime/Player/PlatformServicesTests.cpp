// Tests of the player shell's platform services: processor count seam, stack-trace provider,
// launching programs (exit statuses, argument vectors, reaping) and opening URLs.
#include "Runtime/Player/PlatformServices.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Waits, with a deadline, until every polled child has been collected.
bool ReapAllWithin(std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    // Each round collects the children that have ended and returns how many still run, so 0 means
    // the table is empty. The steady clock keeps the deadline unaffected by changes to the system
    // time.
    while (ReapLaunchedChildren() != 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// A pipe standing in for the log descriptor of launched children.
class ChildLogPipe
{
public:
    ChildLogPipe()
    {
        // With O_CLOEXEC a program that starts successfully loses its copies of the pipe at exec.
        // A child whose exec failed still has them and can write its error.
        EXPECT_EQ(0, pipe2(m_Descriptors, O_CLOEXEC));
        SetLaunchLogDescriptorForTests(m_Descriptors[1]);
    }
    ~ChildLogPipe()
    {
        // The override is removed before the pipe is closed, so no later launch picks up a dead
        // descriptor.
        SetLaunchLogDescriptorForTests(-1);
        close(m_Descriptors[0]);
        // ReadAll sets this to -1 after closing it, which prevents a second close of a number that
        // may have been reused by then.
        if (m_Descriptors[1] >= 0)
            close(m_Descriptors[1]);
    }
    // Everything written so far; call once every writer has ended.
    std::string ReadAll()
    {
        // The parent's own write end has to go first: while any write end is open, read would
        // block instead of reporting the end. Launches that should write to the pipe must
        // therefore come before this call.
        close(m_Descriptors[1]);
        m_Descriptors[1] = -1;
        std::string text;
        char buffer[256];
        ssize_t count;
        while ((count = read(m_Descriptors[0], buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<size_t>(count));
        return text;
    }

private:
    int m_Descriptors[2];
};

// Filled by RecordLaunch and shared by the tests. The strings are copies, because the argument
// vector may be gone once the launch returns.
std::string s_LaunchedProgram;
std::vector<std::string> s_LaunchedArguments;
// Counts up across tests, so a test that checks it sets it to 0 first.
int s_LaunchCount = 0;

// Stands in for fork and exec. It returns false so that a test can see this result come back
// through the launching functions.
bool RecordLaunch(const char* program, const char* const* arguments)
{
    ++s_LaunchCount;
    s_LaunchedProgram = program;
    s_LaunchedArguments.clear();
    for (const char* const* argument = arguments; *argument != nullptr; ++argument)
        s_LaunchedArguments.push_back(*argument);
    return false;
}

// A file that cannot be opened gives an empty string, which then fails the comparison in the
// calling test.
std::string ReadFileText(const char* path)
{
    std::string text;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return text;
    char buffer[256];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    fclose(file);
    return text;
}
}

TEST(PlatformServices, WaitedLaunchReportsTheChildsExitStatus)
{
    // The last two cases cover both ways to miss a program: a bare name searched for on PATH, and
    // a path with slashes that is used as it stands.
    struct Case { const char* program; int status; const char* childLog; };
    const Case cases[] = {
        {"/bin/true", 0, ""},
        {"/bin/false", 1, ""},
        {"kavri-no-such-program", 255, "Error: execv(kavri-no-such-program): No such file or directory\n"},
        {"/nonexistent/folder/tool", 255, "Error: execv(/nonexistent/folder/tool): No such file or directory\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        // A new pipe for each case, since ReadAll closes the write end.
        ChildLogPipe childLog;
        const char* arguments[] = {c.program, nullptr};
        // Starts at a value none of the cases expects, so a status that was never written fails
        // the check.
        int status = -1;
        EXPECT_TRUE(LaunchApplicationAndWait(c.program, arguments, &status)) << c.program;
        EXPECT_EQ(c.status, status) << c.program;
        // The launch has waited for the child, so its write end is closed and ReadAll can reach
        // the end of the pipe.
        EXPECT_EQ(c.childLog, childLog.ReadAll()) << c.program;
        // The child writes straight to the descriptor; the parent's log sees nothing.
        EXPECT_TRUE(capture.printed.empty()) << c.program;
    }
}

TEST(PlatformServices, PolledLaunchesAreReapedOnceTheyEnd)
{
    const char* programs[] = {"/bin/true", "/bin/false", "kavri-no-such-program"};
    ChildLogPipe childLog;
    for (const char* program : programs)
    {
        const char* arguments[] = {program, nullptr};
        // Starting the child is success, whatever the child does afterwards.
        EXPECT_TRUE(LaunchApplication(program, arguments)) << program;
    }
    // This must come before ReadAll, which needs the children to have ended. ASSERT stops the test
    // here rather than letting it block on the pipe.
    ASSERT_TRUE(ReapAllWithin(std::chrono::seconds(20)));
    EXPECT_EQ(0, GetPendingLaunchedChildCount());
    // Nothing is left for anyone else to wait for: no zombie remains.
    errno = 0;
    // waitpid(-1) asks about every child of the process. 0 would mean one still runs and a pid
    // would mean one was left uncollected; -1 with ECHILD means there are none.
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    EXPECT_EQ("Error: execv(kavri-no-such-program): No such file or directory\n", childLog.ReadAll());
}

TEST(PlatformServices, ArgumentsReachTheProgramUnchanged)
{
    struct Case { bool quote; const char* expected; };
    const Case cases[] = {
        {false, "[a b][\"quoted\"]['single'][; exit 1][$(false)][][back\\slash]"},
        {true, "[\"a b\"][\"\"quoted\"\"][\"'single'\"][\"; exit 1\"][\"$(false)\"][\"\"][\"back\\slash\"]"},
    };
    char path[] = "/tmp/kavri-launch-XXXXXX";
    // mkstemp replaces the X characters in path and creates the file. The descriptor is not
    // needed, because the shell opens the file by name.
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    for (const Case& c : cases)
    {
        // The shell here is the launched program; the arguments still travel as a vector.
        const char* payload[] = {"a b", "\"quoted\"", "'single'", "; exit 1", "$(false)", "", "back\\slash"};
        dynamic_array<EngineString> all(kMemDefault);
        all.push_back(EngineString("-c"));
        // With sh -c the first argument after the script becomes $0, here the output file, and the
        // rest become "$@". Each is printed in brackets, so a split, joined or lost argument would
        // show, even an empty one. The redirection truncates the file, so the second case starts
        // afresh.
        all.push_back(EngineString("for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0\""));
        all.push_back(EngineString(path));
        for (const char* text : payload)
            all.push_back(c.quote ? QuoteArgument(EngineString(text)) : EngineString(text));
        // Quoting by the call itself stays off, since it would wrap -c and the script too; the
        // loop above quotes just the payload. Waiting makes sure the file is complete before it is
        // read.
        EXPECT_TRUE(LaunchApplication(EngineString("/bin/sh"), all, false, true));
        EXPECT_EQ(c.expected, ReadFileText(path));
    }
    unlink(path);
}

TEST(PlatformServices, QuotingWrapsEveryListedArgumentInDoubleQuotes)
{
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    dynamic_array<EngineString> arguments(kMemDefault);
    arguments.push_back(EngineString("a b"));
    arguments.push_back(EngineString(""));
    arguments.push_back(EngineString("\"x\""));
    LaunchApplication(EngineString("tool"), arguments, true, false);
    // The program's name stays unquoted. The empty argument becomes two quote characters, and
    // existing quotes are kept inside the new ones.
    const std::vector<std::string> quoted = {"tool", "\"a b\"", "\"\"", "\"\"x\"\""};
    EXPECT_EQ(quoted, s_LaunchedArguments);

    LaunchApplication(EngineString("tool"), arguments, false, false);
    const std::vector<std::string> plain = {"tool", "a b", "", "\"x\""};
    EXPECT_EQ(plain, s_LaunchedArguments);
    // The replacement is global, so it is removed to let other tests start real programs.
    SetLaunchApplicationFunctionForTests(nullptr);
}

TEST(PlatformServices, DefaultApplicationIsTheDesktopOpenerWithThePathAsOneArgument)
{
    EXPECT_EQ(EngineString("xdg-open"), GetDefaultOpener());
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    bool opened = OpenWithDefaultApplication(EngineString("/tmp/a folder/log file.txt"));
    bool openedAgain = OpenWithDesktopOpener(EngineString("/tmp/x;y"));
    SetLaunchApplicationFunctionForTests(nullptr);
    // False is what RecordLaunch returned, passed back unchanged through both functions.
    EXPECT_FALSE(opened);
    EXPECT_FALSE(openedAgain);
    EXPECT_EQ("xdg-open", s_LaunchedProgram);
    // Each launch overwrites the record, so this is the second path. Its semicolon would end a
    // command in a shell, yet here it stays within one argument.
    const std::vector<std::string> expected = {"xdg-open", "/tmp/x;y"};
    EXPECT_EQ(expected, s_LaunchedArguments);
}

TEST(PlatformServices, OpenURLPassesTheURLAsTheOpenersOnlyArgument)
{
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    // The space, & and $(x) would each mean something to a shell; the URL must arrive as one
    // unchanged string.
    OpenURL(EngineString("https://example.com/a b?c=1&d=$(x)"));
    SetLaunchApplicationFunctionForTests(nullptr);
    const std::vector<std::string> expected = {"xdg-open", "https://example.com/a b?c=1&d=$(x)"};
    EXPECT_EQ("xdg-open", s_LaunchedProgram);
    EXPECT_EQ(expected, s_LaunchedArguments);
}

TEST(PlatformServices, OpenURLRefusesTextThatWouldBeReadAsAnOption)
{
    LogTestCapture capture;
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    s_LaunchCount = 0;
    OpenURL(EngineString("--help"));
    SetLaunchApplicationFunctionForTests(nullptr);
    // A count of 0 shows that the refusal happens before any launch is tried, even a replaced one.
    EXPECT_EQ(0, s_LaunchCount);
    // ASSERT is needed because the next lines index the first entry. The text there ends with a
    // newline that the message in OpenURL does not contain.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Refusing to open a URL that begins with '-': --help\n", capture.listened[0].text);
    EXPECT_EQ(static_cast<unsigned>(kLogModeError), capture.listened[0].mode);
}
