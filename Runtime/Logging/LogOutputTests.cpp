// Tests of the log stream, the print hook, the log text callbacks, the cleaned log file, the
// stored path, line splitting and the console redirection.
#include "Runtime/Logging/LogOutput.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Player/PlatformServices.h"
#include "Runtime/Settings/PlayerSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    // The process id keeps test runs going on at the same time from sharing files in /tmp.
    std::string TempPath(const char* name)
    {
        return std::string("/tmp/kavri-logging-") + std::to_string(getpid()) + "-" + name;
    }

    // A file that cannot be opened gives a marker text, so an expectation of an empty file does
    // not pass when the file is absent.
    std::string ReadFile(const std::string& path)
    {
        std::string text;
        FILE* file = fopen(path.c_str(), "rb");
        if (file == nullptr)
            return "<missing>";
        char buffer[4096];
        size_t read;
        while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
            text.append(buffer, read);
        fclose(file);
        return text;
    }

    // Captures everything written to the standard output descriptor while it lives.
    class StdoutCapture
    {
    public:
        // Swaps the descriptor underneath stdout, not the FILE object, so printf and direct writes
        // to descriptor 1 are caught alike. The flush comes first, or text buffered earlier would
        // end up in the capture file.
        explicit StdoutCapture(const char* name) : m_Path(TempPath(name))
        {
            fflush(stdout);
            m_Saved = dup(STDOUT_FILENO);
            // Append mode puts each write at the end of the file wherever the offset stands.
            // RestoreConsoleOutput sets the offset back to its saved position, and without append
            // the next text could overwrite what WriteConsoleRaw wrote in between.
            int file = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
            dup2(file, STDOUT_FILENO);
            close(file);
        }
        ~StdoutCapture()
        {
            Stop();
            unlink(m_Path.c_str());
        }
        // Can be called repeatedly: m_Saved turns to -1 after the first restore, so the
        // destructor's own call merely reads the file again.
        std::string Stop()
        {
            if (m_Saved != -1)
            {
                fflush(stdout);
                dup2(m_Saved, STDOUT_FILENO);
                close(m_Saved);
                m_Saved = -1;
            }
            return ReadFile(m_Path);
        }
        const std::string& GetPath() const { return m_Path; }

    private:
        std::string m_Path;
        int m_Saved = -1;
    };
}

// ReportLogEntry shares the log stream with PrintConsole, so the file holds both texts in the
// order of the calls. It is read after the switch to "-", which has closed it and so completed its
// contents.
TEST(LogOutput, LogFileReceivesPrintedLinesAndDashReturnsToTheConsole)
{
    const std::string path = TempPath("log.txt");
    FILE* stream = SetLogFilePath(path.c_str());
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(stream, GetLogStream());
    EXPECT_STREQ(path.c_str(), GetLogFilePath());
    PrintConsole("first %d\n", 1);
    ReportLogEntry("Boom", 0, "a.cpp", 4, 0x1);

    StdoutCapture console("console.txt");
    EXPECT_EQ(stdout, SetLogFilePath("-"));
    PrintConsole("on the console\n");
    EXPECT_EQ("on the console\n", console.Stop());

    EXPECT_EQ("first 1\nBoom\n \n(Filename: a.cpp Line: 4)\n\n", ReadFile(path));
    // "-" keeps the stored path.
    EXPECT_STREQ(path.c_str(), GetLogFilePath());
    ClearLogFilePath();
    unlink(path.c_str());
}

TEST(LogOutput, OpeningALogFileTruncatesIt)
{
    const std::string path = TempPath("truncate.txt");
    FILE* old = fopen(path.c_str(), "w");
    fputs("old contents\n", old);
    fclose(old);
    ASSERT_NE(nullptr, SetLogFilePath(path.c_str()));
    PrintConsole("new\n");
    SetLogFilePath("-");
    EXPECT_EQ("new\n", ReadFile(path));
    ClearLogFilePath();
    unlink(path.c_str());
}

// The first call makes stdout the stored stream and the second replaces it. Comparing device and
// inode shows that descriptor 1 still refers to the same file, not just that something is open
// under that number.
TEST(LogOutput, SwitchingToAFileNeverClosesTheStandardOutput)
{
    const std::string path = TempPath("keep-stdout.txt");
    struct stat before;
    ASSERT_EQ(0, fstat(STDOUT_FILENO, &before));
    SetLogFilePath("-");
    FILE* stream = SetLogFilePath(path.c_str());
    ASSERT_NE(nullptr, stream);
    // Had the console been closed, the log file would have taken its descriptor.
    EXPECT_NE(STDOUT_FILENO, fileno(stream));
    struct stat after;
    ASSERT_EQ(0, fstat(STDOUT_FILENO, &after));
    EXPECT_EQ(before.st_dev, after.st_dev);
    EXPECT_EQ(before.st_ino, after.st_ino);
    SetLogFilePath("-");
    ClearLogFilePath();
    unlink(path.c_str());
}

// Here stdout is stored by GetLogStream itself, through the settings query, and not by a call with
// "-". The following SetLogFilePath must leave it open, which the fcntl check and the later printf
// confirm.
TEST(LogOutput, ConsoleFixedOnceTheSettingsExistSurvivesALaterLogFile)
{
    const std::string path = TempPath("after-settings.txt");
    PlayerSettings settings(kMemManager);
    SetPlayerSettingsInstance(&settings);
    {
        StdoutCapture console("settings-console.txt");
        PrintConsole("fixed\n");
        EXPECT_EQ("fixed\n", console.Stop());
    }
    ASSERT_NE(nullptr, SetLogFilePath(path.c_str()));
    SetPlayerSettingsInstance(nullptr);
    EXPECT_NE(-1, fcntl(STDOUT_FILENO, F_GETFD));
    PrintConsole("to the file\n");
    StdoutCapture console("settings-console-2.txt");
    SetLogFilePath("-");
    printf("console works\n");
    EXPECT_EQ("console works\n", console.Stop());
    EXPECT_EQ("to the file\n", ReadFile(path));
    ClearLogFilePath();
    unlink(path.c_str());
}

// The folder does not exist, so fopen fails and the stored stream stays null; GetLogStream then
// answers stdout. The path is stored even so, which is why the test clears it at the end.
TEST(LogOutput, UnopenableLogFileFallsBackToTheStandardOutput)
{
    EXPECT_EQ(nullptr, SetLogFilePath("/nonexistent-folder-for-logging-tests/Player.log"));
    StdoutCapture console("fallback.txt");
    PrintConsole("still visible %s\n", "here");
    EXPECT_EQ("still visible here\n", console.Stop());
    EXPECT_EQ(stdout, GetLogStream());
    SetLogFilePath("-");
    ClearLogFilePath();
}

static int s_HookCalls = 0;
static bool s_HookAnswer = false;
static std::string s_HookText;
// Formatting uses up the argument list, so the line printed afterwards is right only if PrintLogVA
// handed over a copy. The recorded text has the log type's number in front, 2 for a warning.
static bool CountingHook(LogType logType, const char* format, va_list arguments)
{
    ++s_HookCalls;
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    s_HookText = std::to_string(logType) + ":" + buffer;
    return s_HookAnswer;
}

// With either answer the hook must be called once with the same text; only the written output
// differs. The hook found at the start is put back in each round, so other tests see it unchanged.
TEST(LogOutput, PrintHookDecidesWhetherTheLineIsWritten)
{
    struct Case { bool answer; const char* written; };
    const Case cases[] = { {false, ""}, {true, "value 42\n"} };
    for (const Case& c : cases)
    {
        PrintHook saved = GetPrintHook();
        s_HookCalls = 0;
        s_HookAnswer = c.answer;
        SetPrintHook(CountingHook);
        EXPECT_EQ(CountingHook, GetPrintHook());
        StdoutCapture console("hook.txt");
        SetLogFilePath("-");
        PrintWarningText("value %d\n", 42);
        std::string written = console.Stop();
        SetPrintHook(saved);
        EXPECT_EQ(1, s_HookCalls);
        EXPECT_EQ("2:value 42\n", s_HookText);
        EXPECT_EQ(c.written, written);
    }
}

TEST(LogOutput, TypedPrintFunctionsPassTheirLogType)
{
    LogTestCapture capture;
    PrintErrorText("e");
    PrintAssertText("a");
    PrintWarningText("w");
    PrintLogText("l");
    PrintConsole("c");
    PrintConsoleString("s");
    // Lists the types in the order of the six calls above. PrintConsole and PrintConsoleString
    // share the console type, but only the second adds a line break.
    const LogType expected[] = {kLogTypeError, kLogTypeAssert, kLogTypeWarning, kLogTypeLog, kLogTypeConsole, kLogTypeConsole};
    ASSERT_EQ(6u, capture.printed.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], capture.printed[i].logType) << i;
    EXPECT_EQ("s\n", capture.printed[5].text);
}

// The 2500 characters exceed the default maximum of 1023 twice: 1023 + 1023 + 454. With a maximum
// of 2, "ab" and "cd" just fit, so the break between them must not produce an extra empty piece.
TEST(LogOutput, PrintConsoleLinesSplitsAtBreaksAndAtTheMaximumLength)
{
    struct Case { std::string text; int maximum; std::vector<std::string> lines; };
    const Case cases[] = {
        {"\r\n\nfirst\r\n\r\nsecond\n", -1, {"first", "second"}},
        {"\n\r\n\r", -1, {}},
        {"", -1, {}},
        {"abcdef", 4, {"abcd", "ef"}},
        {"ab\ncd", 2, {"ab", "cd"}},
        {"abc\rdef", 3, {"abc", "def"}},
        {std::string(2500, 'x'), -1, {std::string(1023, 'x'), std::string(1023, 'x'), std::string(454, 'x')}},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        PrintConsoleLines(c.text.c_str(), c.maximum);
        ASSERT_EQ(c.lines.size(), capture.printed.size()) << c.text.substr(0, 20);
        for (size_t i = 0; i < c.lines.size(); ++i)
        {
            EXPECT_EQ(c.lines[i] + "\n", capture.printed[i].text);
            EXPECT_EQ(kLogTypeConsole, capture.printed[i].logType);
        }
    }
}

static std::vector<std::string> s_CallbackCalls;
static bool FirstCallback(LogType logType, const char* format, va_list arguments)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    s_CallbackCalls.push_back(std::string("first ") + std::to_string(logType) + " " + buffer);
    return true;
}
static bool SecondCallback(LogType logType, const char* format, va_list arguments)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, arguments);
    s_CallbackCalls.push_back(std::string("second ") + std::to_string(logType) + " " + buffer);
    return true;
}

// FirstCallback is added on both sides of SecondCallback, so removing it takes out the head and
// the tail of the list and leaves the middle node. Each of the three calls must read "text" and 9,
// which would fail if they shared one argument list.
TEST(LogOutput, LogCallbacksRunInRegistrationOrderWithTheirOwnArguments)
{
    s_CallbackCalls.clear();
    AddLogCallback(FirstCallback);
    AddLogCallback(SecondCallback);
    AddLogCallback(FirstCallback);
    CallLogCallbacks(kLogTypeWarning, "%s %d", "text", 9);
    const std::vector<std::string> expected = {"first 2 text 9", "second 2 text 9", "first 2 text 9"};
    EXPECT_EQ(expected, s_CallbackCalls);

    // Every registration of a function goes at once.
    RemoveLogCallback(FirstCallback);
    s_CallbackCalls.clear();
    CallLogCallbacks(kLogTypeLog, "%s", "again");
    EXPECT_EQ(std::vector<std::string>{"second 3 again"}, s_CallbackCalls);

    RemoveLogCallback(SecondCallback);
    s_CallbackCalls.clear();
    CallLogCallbacks(kLogTypeLog, "%s", "none");
    EXPECT_TRUE(s_CallbackCalls.empty());
    // A function added again after the list emptied is appended normally.
    AddLogCallback(SecondCallback);
    CallLogCallbacks(kLogTypeLog, "%s", "back");
    EXPECT_EQ(std::vector<std::string>{"second 3 back"}, s_CallbackCalls);
    RemoveLogCallback(SecondCallback);
}

TEST(LogOutput, ReleaseLogStateEmptiesTheListAndThePath)
{
    s_CallbackCalls.clear();
    AddLogCallback(FirstCallback);
    StoreLogFilePath("stored.log");
    ReleaseLogState();
    CallLogCallbacks(kLogTypeLog, "%s", "gone");
    EXPECT_TRUE(s_CallbackCalls.empty());
    EXPECT_FALSE(HasLogFilePath());
    EXPECT_STREQ("", GetLogFilePath());
}

// The reports go through the real report path, which hands the callbacks the message without file
// name and line. A non-zero error number does show up: 7 turns "Numbered" into "Numbered (Error:
// 7)".
TEST(LogOutput, CleanedLogFileHoldsMessagesWithoutSourcePositions)
{
    const std::string path = TempPath("cleaned.txt");
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    SetCleanedLogFile(file);
    SetCleanedLogFile(file); // a second hand-over must not double the lines
    {
        LogTestCapture capture; // keeps the console quiet
        ReportLogEntry("Boom", 0, "a.cpp", 1, 0x1);
        ReportLogEntry("Numbered", 7, "a.cpp", 2, 0x1);
        ReportLogEntry("Hello", 0, "a.cpp", 3, 0x4);
        ReportAssertion("x > 0", "a.cpp", 0, 4);
    }
    CloseCleanedLogFile();
    EXPECT_EQ("Boom\n\nNumbered (Error: 7)\n\nHello\n\nAssertion failed: x > 0\n\n\n", ReadFile(path));

    // With the file closed the callback writes nothing and the report path still works.
    {
        LogTestCapture capture;
        ReportLogEntry("after close", 0, "", 0, 0x1);
        EXPECT_EQ(1u, capture.printed.size());
    }
    RemoveLogCallback(WriteCleanedLog);
    unlink(path.c_str());
}

// Changing path[5] turns the caller's buffer into "/tmp/Xirst.log", which the stored text must not
// follow. The test starts by expecting no stored path, so tests that run earlier have to clear
// theirs.
TEST(LogOutput, StoredPathIsACopy)
{
    EXPECT_FALSE(HasLogFilePath());
    EXPECT_STREQ("", GetLogFilePath());
    char path[] = "/tmp/first.log";
    StoreLogFilePath(path);
    path[5] = 'X';
    EXPECT_TRUE(HasLogFilePath());
    EXPECT_STREQ("/tmp/first.log", GetLogFilePath());
    StoreLogFilePath(EngineString("/tmp/second.log"));
    EXPECT_STREQ("/tmp/second.log", GetLogFilePath());
    ClearLogFilePath();
    EXPECT_FALSE(HasLogFilePath());
}

static std::vector<std::string> s_Launched;
// Starts nothing and only records the program name, then the arguments up to the terminating null.
// That is why "xdg-open" is expected twice, once as the program and once as argument 0.
static bool RecordLaunch(const char* program, const char* const* arguments)
{
    s_Launched.clear();
    s_Launched.push_back(program);
    for (int i = 0; arguments[i] != nullptr; ++i)
        s_Launched.push_back(arguments[i]);
    return true;
}

// The null case runs with no path stored, and the opener is still called, with an empty argument.
// Spaces and semicolons in a path must arrive within a single argument.
TEST(LogOutput, OpenConsoleFileHandsTheStoredPathToTheDesktopOpener)
{
    struct Case { const char* stored; const char* expected; };
    const Case cases[] = { {nullptr, ""}, {"/tmp/Player.log", "/tmp/Player.log"}, {"/tmp/a b;rm -rf x", "/tmp/a b;rm -rf x"},
        // Never an option of the opener.
        {"-x.log", "./-x.log"}, {"--help", "./--help"} };
    SetLaunchApplicationFunctionForTests(RecordLaunch);
    for (const Case& c : cases)
    {
        if (c.stored != nullptr)
            StoreLogFilePath(c.stored);
        OpenConsoleFile();
        // One argument, untouched by any shell.
        const std::vector<std::string> expected = {"xdg-open", "xdg-open", c.expected};
        EXPECT_EQ(expected, s_Launched);
        ClearLogFilePath();
    }
    SetLaunchApplicationFunctionForTests(nullptr);
}

// An unset and an empty variable must look alike to the caller. The label is compared too, because
// both return paths of GetEnvironmentString have to give the string the kMemString label.
TEST(LogOutput, EnvironmentStringsAreEmptyWhenUnsetOrEmpty)
{
    struct Case { const char* value; const char* expected; };
    const Case cases[] = { {nullptr, ""}, {"", ""}, {"/tmp/env.log", "/tmp/env.log"} };
    for (const Case& c : cases)
    {
        if (c.value != nullptr)
            setenv("KAVRI_LOG_FILE", c.value, 1);
        else
            unsetenv("KAVRI_LOG_FILE");
        EngineString value = GetLogFileFromEnvironment();
        EXPECT_STREQ(c.expected, value.c_str());
        EXPECT_EQ(kMemString.identifier, value.GetLabel().identifier);
    }
    setenv("KAVRI_CLEANED_LOG_FILE", "/tmp/cleaned.log", 1);
    EXPECT_STREQ("/tmp/cleaned.log", GetCleanedLogFileFromEnvironment().c_str());
    unsetenv("KAVRI_LOG_FILE");
    unsetenv("KAVRI_CLEANED_LOG_FILE");
}

// Nothing has been saved at this point, so RestoreConsoleOutput must return before it touches
// stdout. The inode would reveal a changed descriptor, the ftell value a moved position.
TEST(LogOutput, RestoreWithoutRedirectionLeavesTheConsoleAlone)
{
    StdoutCapture console("no-redirect.txt");
    printf("before ");
    fflush(stdout);
    struct stat before;
    fstat(STDOUT_FILENO, &before);
    long position = ftell(stdout);
    EXPECT_FALSE(IsConsoleOutputRedirected());
    RestoreConsoleOutput();
    struct stat after;
    fstat(STDOUT_FILENO, &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(position, ftell(stdout));
    printf("after");
    EXPECT_EQ("before after", console.Stop());
}

// While redirected, printf reaches the file and WriteConsoleRaw the saved descriptor; afterwards
// both go to the console again. "console 1" precedes the raw text, though the test does not flush
// it, because RedirectConsoleOutput does. The lengths passed, 15 and 10, leave out the terminator.
TEST(LogOutput, RawConsoleWritesBypassARedirectionUntilItIsUndone)
{
    StdoutCapture console("console-before-redirect.txt");
    const std::string redirected = TempPath("redirected.txt");
    printf("console 1\n");
    ASSERT_TRUE(RedirectConsoleOutput(redirected.c_str()));
    EXPECT_TRUE(IsConsoleOutputRedirected());
    EXPECT_FALSE(RedirectConsoleOutput(redirected.c_str()));
    printf("into the file\n");
    WriteConsoleRaw("raw to console\n", 15);
    RestoreConsoleOutput();
    EXPECT_FALSE(IsConsoleOutputRedirected());
    printf("console 2\n");
    WriteConsoleRaw("raw again\n", 10);
    EXPECT_EQ("console 1\nraw to console\nconsole 2\nraw again\n", console.Stop());
    EXPECT_EQ("into the file\n", ReadFile(redirected));
    unlink(redirected.c_str());
}
