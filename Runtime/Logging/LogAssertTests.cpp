// Tests of the report path: classification, printed blocks, cleaned copies, stack traces,
// listeners and the per-thread re-entrance guard.
#include "Runtime/Logging/LogAssert.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Logging/NativeStackTrace.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

// Sends reports through the real path, mostly with a LogTestCapture in place, and compares the
// printed text, the cleaned copies and the listener calls it recorded with exact expected strings.
// Fake trace providers and recording callbacks keep their results in file statics, so the tests
// that use them reset those first. The capture restores the stack-trace table, but providers,
// hooks and list entries that a test installs itself are removed by that test.
TEST(LogAssert, LogTypeFollowsTheFirstMatchingModeTest)
{
    struct Case { unsigned mode; LogType expected; };
    // Mixed modes pin down the order of the tests: 0x20001 is an exception despite its error bit,
    // 0x201 an error despite its warning bit, and 0x202 an assert. 0x40000 alone is in no mask and
    // falls through to log.
    const Case cases[] = {
        {0x20001, kLogTypeException}, {0x20100, kLogTypeException}, {0x20000, kLogTypeException},
        {0x1, kLogTypeError}, {0x201, kLogTypeError}, {0x11, kLogTypeError}, {0x8011, kLogTypeError},
        {0x40001, kLogTypeError}, {0x40100, kLogTypeError}, {0x804, kLogTypeError}, {0x44, kLogTypeError},
        {0x100, kLogTypeError}, {0x2000, kLogTypeError}, {0x100000, kLogTypeError}, {0x4100, kLogTypeError},
        {0x2, kLogTypeAssert}, {0x202, kLogTypeAssert}, {0x200000, kLogTypeAssert}, {0x204000, kLogTypeAssert},
        {0x200, kLogTypeWarning}, {0x80, kLogTypeWarning}, {0x1000, kLogTypeWarning}, {0x40200, kLogTypeWarning},
        {0x4, kLogTypeLog}, {0x400, kLogTypeLog}, {0x4400, kLogTypeLog}, {0x0, kLogTypeLog}, {0x40000, kLogTypeLog},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, LogTypeFromMode(c.mode)) << std::hex << "mode 0x" << c.mode;
}

TEST(LogAssert, PrintRoutineFollowsItsOwnBitTests)
{
    struct Case { unsigned mode; LogType printedAs; };
    // Several modes print differently from their log type: 0x804 is an error printed as a log,
    // 0x202 an assert printed as a warning, and 0x1000 a warning printed as an error.
    const Case cases[] = {
        {0x4, kLogTypeLog}, {0x400, kLogTypeLog}, {0x804, kLogTypeLog}, {0x44, kLogTypeLog},
        {0x200, kLogTypeWarning}, {0x80, kLogTypeWarning}, {0x202, kLogTypeWarning},
        {0x2, kLogTypeAssert}, {0x200000, kLogTypeAssert},
        {0x1, kLogTypeError}, {0x20001, kLogTypeError}, {0x20100, kLogTypeError}, {0x1000, kLogTypeError},
        {0x8011, kLogTypeError},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        ReportLogEntry("message", 0, "file.cpp", 1, c.mode);
        ASSERT_EQ(1u, capture.printed.size()) << std::hex << "mode 0x" << c.mode;
        EXPECT_EQ(c.printedAs, capture.printed[0].logType) << std::hex << "mode 0x" << c.mode;
    }
}

TEST(LogAssert, PrintedTextWithInitialStackTraceSettings)
{
    struct Case { const char* message; int errorNum; const char* file; int line; unsigned mode; const char* expected; };
    // The log type starts with no stack trace, so 0x4 and 0x4400 print the bare message. The
    // others get an empty trace, which still adds a line feed: "Boom\n", a space, a second line
    // feed, then the bracketed position and two line feeds. Mode 0x40001 skips the extraction but
    // gives the same layout, and an empty file name leaves two spaces before "Line".
    const Case cases[] = {
        {"Hello", 0, "a.cpp", 3, 0x4, "Hello\n"},
        {"Script says", 0, "Assets/S.cs", 3, 0x4400, "Script says\n"},
        {"Boom", 0, "a.cpp", 12, 0x1, "Boom\n \n(Filename: a.cpp Line: 12)\n\n"},
        {"Boom", 7, "a.cpp", 12, 0x1, "Boom\n \n(Error: 7 Filename: a.cpp Line: 12)\n\n"},
        {"Careful", 0, "b.cpp", 40, 0x200, "Careful\n \n(Filename: b.cpp Line: 40)\n\n"},
        {"Out of memory", 0, "", 0, 0x8011, "Out of memory\n \n(Filename:  Line: 0)\n\n"},
        {"Quiet error", 0, "c.cpp", 5, 0x40001, "Quiet error\n \n(Filename: c.cpp Line: 5)\n\n"},
        {"Negative", -3, "d.cpp", 6, 0x2, "Negative\n \n(Error: -3 Filename: d.cpp Line: 6)\n\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        ReportLogEntry(c.message, c.errorNum, c.file, c.line, c.mode);
        EXPECT_EQ(c.expected, capture.AllPrinted()) << c.message;
    }
}

TEST(LogAssert, SourcePositionBitsForceTheBlockWhenStackTracesAreOff)
{
    struct Case { unsigned mode; const char* expected; };
    // With tracing off, only modes that share a bit with 0x300 keep the position: 0x20100 does
    // through 0x100, while 0x1 and 0x40001 do not.
    const Case cases[] = {
        {0x1, "Boom\n"},
        {0x40001, "Boom\n"},
        {0x4, "Boom\n"},
        {0x200, "Boom\n \n(Filename: f.cpp Line: 2)\n\n"},
        {0x100, "Boom\n \n(Filename: f.cpp Line: 2)\n\n"},
        {0x20100, "Boom\n \n(Filename: f.cpp Line: 2)\n\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        SetStackTraceLogTypeForAll(kStackTraceLogNone);
        ReportLogEntry("Boom", 0, "f.cpp", 2, c.mode);
        EXPECT_EQ(c.expected, capture.AllPrinted()) << std::hex << "mode 0x" << c.mode;
    }
}

TEST(LogAssert, LogMessagesPrintTheBlockOnceTheirStackTraceTypeIsSet)
{
    LogTestCapture capture;
    // No script provider is installed, so the trace stays empty; the setting alone switches the
    // block on.
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogScriptOnly);
    ReportLogEntry("Hello", 0, "a.cpp", 3, 0x4);
    EXPECT_EQ("Hello\n \n(Filename: a.cpp Line: 3)\n\n", capture.AllPrinted());
}

TEST(LogAssert, InitialStackTraceTable)
{
    const StackTraceLogType expected[kLogTypeCount] = {
        kStackTraceLogScriptOnly, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
        kStackTraceLogNone, kStackTraceLogScriptOnly, kStackTraceLogScriptOnly,
    };
    // Read without a capture, so this holds only as long as tests that change the table put it
    // back.
    for (int i = 0; i < kLogTypeCount; ++i)
        EXPECT_EQ(expected[i], GetStackTraceLogType(static_cast<LogType>(i))) << "log type " << i;
}

TEST(LogAssert, StackTraceTableEntriesChangeOneByOneOrAllAtOnce)
{
    LogTestCapture capture; // restores the table
    SetStackTraceLogType(kLogTypeWarning, kStackTraceLogFull);
    EXPECT_EQ(kStackTraceLogFull, GetStackTraceLogType(kLogTypeWarning));
    EXPECT_EQ(kStackTraceLogScriptOnly, GetStackTraceLogType(kLogTypeError));
    SetStackTraceLogTypeForAll(kStackTraceLogNone);
    for (int i = 0; i < kLogTypeCount; ++i)
        EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(static_cast<LogType>(i)));
}

TEST(LogAssert, CleanedCopyCarriesTheMessageOnly)
{
    struct Case { const char* message; int errorNum; unsigned mode; LogType logType; const char* expected; };
    // The file, line and trace stay out of these copies, except that an assertion without an error
    // number includes the listeners' trace. With error 5 the number branch is taken first and the
    // prefix is missing.
    const Case cases[] = {
        {"Boom", 0, 0x1, kLogTypeError, "Boom\n\n"},
        {"Boom", 7, 0x1, kLogTypeError, "Boom (Error: 7)\n\n"},
        {"Careful", 0, 0x200, kLogTypeWarning, "Careful\n\n"},
        {"Hello", 0, 0x4, kLogTypeLog, "Hello\n\n"},
        {"Thrown", 0, 0x20100, kLogTypeException, "Thrown\n\n"},
        // The assertion copy is made from the listeners' text: message, line feed, empty trace.
        {"x > 0", 0, 0x2, kLogTypeAssert, "Assertion failed: x > 0\n\n\n"},
        {"x > 0", 5, 0x2, kLogTypeAssert, "x > 0 (Error: 5)\n\n"},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        ReportLogEntry(c.message, c.errorNum, "file.cpp", 10, c.mode);
        ASSERT_EQ(1u, capture.cleaned.size()) << c.message;
        EXPECT_EQ(c.logType, capture.cleaned[0].logType) << c.message;
        EXPECT_EQ(c.expected, capture.cleaned[0].text) << c.message;
    }
}

TEST(LogAssert, ListenerHookReceivesComposedTextAndAllFields)
{
    LogTestCapture capture;
    ReportLogEntry("Boom", 3, "g.cpp", 77, 0x1, 1234, 5, 6);
    ASSERT_EQ(1u, capture.listened.size());
    const CapturedListenerCall& call = capture.listened[0];
    // The line feed at the end comes from joining the message with an empty trace.
    EXPECT_EQ("Boom\n", call.text);
    EXPECT_EQ(3, call.errorNum);
    EXPECT_EQ("g.cpp", call.file);
    EXPECT_EQ(77, call.line);
    EXPECT_EQ(0x1u, call.mode);
    EXPECT_EQ(1234, call.instanceID);
    EXPECT_EQ(5, call.identifier);
    EXPECT_EQ(6, call.extra);
}

TEST(LogAssert, AssertionListenerTextHasThePrefix)
{
    LogTestCapture capture;
    // The 99 goes to the ignored parameter and must not show up; 8 is the line. The prefix is
    // expected in the listener text but not in the printed text.
    ReportAssertion("x > 0", "h.cpp", 99, 8);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Assertion failed: x > 0\n", capture.listened[0].text);
    EXPECT_EQ(0x2u, capture.listened[0].mode);
    EXPECT_EQ(8, capture.listened[0].line);
    EXPECT_EQ("x > 0\n \n(Filename: h.cpp Line: 8)\n\n", capture.AllPrinted());
    EXPECT_EQ(kLogTypeAssert, capture.printed[0].logType);
}

static void OtherListener(const EngineString&, int, const char*, int, unsigned, int, int, int) {}

TEST(LogAssert, ClearLogListenerHookRemovesOnlyTheInstalledHook)
{
    LogTestCapture capture;
    // OtherListener was never installed, so this call must leave the current hook in place.
    ClearLogListenerHook(OtherListener);
    ReportLogEntry("still heard", 0, "", 0, 0x1);
    EXPECT_EQ(1u, capture.listened.size());
}

// Native stack trace stand-in.
static int s_NativeTraceCalls = 0;
// Returns two frames only when no frames are to be skipped, so a different skip count shows up as
// a wrong trace.
static void FakeNativeStackTrace(EngineString& trace, int skipFrames)
{
    ++s_NativeTraceCalls;
    trace = skipFrames == 0 ? "frame1\nframe2" : "skipped";
}

TEST(LogAssert, FullStackTraceIsUsedForLogAndListeners)
{
    LogTestCapture capture;
    s_NativeTraceCalls = 0;
    SetNativeStackTraceProvider(FakeNativeStackTrace);
    SetStackTraceLogType(kLogTypeError, kStackTraceLogFull);
    ReportLogEntry("Boom", 0, "a.cpp", 1, 0x1);
    // Removed before the checks, because a failed ASSERT_EQ leaves the function at once and the
    // fake would stay installed for later tests.
    SetNativeStackTraceProvider(nullptr);
    // One call serves both outputs, since the listeners' trace is copied from the log trace.
    EXPECT_EQ(1, s_NativeTraceCalls);
    EXPECT_EQ("Boom\nframe1\nframe2 \n(Filename: a.cpp Line: 1)\n\n", capture.AllPrinted());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Boom\nframe1\nframe2", capture.listened[0].text);
}

// Keeps its own copies of the texts, because the strings passed to the provider are gone once the
// report is finished.
struct ProviderCall
{
    int calls;
    std::string message;
    std::string file;
    int errorNum;
    unsigned mode;
    int instanceID;
};
static ProviderCall s_ProviderCall;

static void FakeScriptProvider(const EngineString& message, EngineString& forListeners, EngineString& forLog,
    int errorNum, EngineString& file, int* line, unsigned mode, int instanceID)
{
    ++s_ProviderCall.calls;
    s_ProviderCall.message = message.c_str();
    s_ProviderCall.file = file.c_str();
    s_ProviderCall.errorNum = errorNum;
    s_ProviderCall.mode = mode;
    s_ProviderCall.instanceID = instanceID;
    // Different texts for the two traces reveal a mix-up between the printed and the listener
    // output. The file is overwritten only after its incoming value was recorded.
    forListeners = "listener trace";
    forLog = "log trace";
    file = "Assets/Script.cs";
    *line = 99;
}

TEST(LogAssert, ScriptProviderFillsTracesAndRewritesThePosition)
{
    LogTestCapture capture;
    s_ProviderCall = ProviderCall{};
    SetScriptStackTraceProvider(FakeScriptProvider);
    // Mode 0x4100 is an error through bit 0x100, and errors start with script traces, so the
    // provider is asked. Its file and line must replace native.cpp and 10 in both outputs.
    ReportLogEntry("Boom", 4, "native.cpp", 10, 0x4100, 42);
    SetScriptStackTraceProvider(nullptr);
    EXPECT_EQ(1, s_ProviderCall.calls);
    EXPECT_EQ("Boom", s_ProviderCall.message);
    EXPECT_EQ("native.cpp", s_ProviderCall.file);
    EXPECT_EQ(4, s_ProviderCall.errorNum);
    EXPECT_EQ(0x4100u, s_ProviderCall.mode);
    EXPECT_EQ(42, s_ProviderCall.instanceID);
    EXPECT_EQ("Boom\nlog trace \n(Error: 4 Filename: Assets/Script.cs Line: 99)\n\n", capture.AllPrinted());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Boom\nlistener trace", capture.listened[0].text);
    EXPECT_EQ("Assets/Script.cs", capture.listened[0].file);
    EXPECT_EQ(99, capture.listened[0].line);
}

TEST(LogAssert, NoStackTraceSourceIsAskedWhenTheModeForbidsOrTheTypeIsNone)
{
    struct Case { unsigned mode; StackTraceLogType errorType; };
    // Bit 0x40000 blocks the lookup under either setting. In the last case only the error entry is
    // set to full, which does not affect a report of type log.
    const Case cases[] = {
        {0x40001, kStackTraceLogScriptOnly},
        {0x40001, kStackTraceLogFull},
        {0x4, kStackTraceLogFull}, // log type 3 stays None
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        s_ProviderCall = ProviderCall{};
        s_NativeTraceCalls = 0;
        SetScriptStackTraceProvider(FakeScriptProvider);
        SetNativeStackTraceProvider(FakeNativeStackTrace);
        SetStackTraceLogType(kLogTypeError, c.errorType);
        ReportLogEntry("Boom", 0, "a.cpp", 1, c.mode);
        SetScriptStackTraceProvider(nullptr);
        SetNativeStackTraceProvider(nullptr);
        EXPECT_EQ(0, s_ProviderCall.calls) << std::hex << c.mode;
        EXPECT_EQ(0, s_NativeTraceCalls) << std::hex << c.mode;
    }
}

TEST(LogAssert, OwnStackTracesOfDirectDispatchArePrinted)
{
    LogTestCapture capture;
    // Direct dispatch bypasses AttachStackTraces, so both traces arrive unchanged. The final false
    // keeps the entry from the log-message event list, yet the listener hook is still called.
    LogEntry entry{"Managed", "for listeners", "at Foo()\nat Bar()", 0, "Assets/A.cs", 5, 0x20100, 0, 0, 0, false};
    FormatAndDispatchLogEntry(entry);
    EXPECT_EQ("Managed\nat Foo()\nat Bar() \n(Filename: Assets/A.cs Line: 5)\n\n", capture.AllPrinted());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Managed\nfor listeners", capture.listened[0].text);
}

TEST(LogAssert, NullStackTracesAddNoLineFeed)
{
    LogTestCapture capture;
    // Null differs from an empty trace: no line feed is added, so the text has a single line and
    // the position follows on that line with one line feed at the end.
    LogEntry entry{"One line", nullptr, nullptr, 0, "x.cpp", 9, 0x1, 0, 0, 0, false};
    FormatAndDispatchLogEntry(entry);
    EXPECT_EQ("One line (Filename: x.cpp Line: 9)\n", capture.AllPrinted());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("One line", capture.listened[0].text);
}

// Re-entrance: every listener call reports again, naming the level.
static int s_NestingLevel = 0;
// Counts before reporting, so the level includes an attempt that is then dropped. The drop at
// depth 2 is what stops this recursion.
static void ReportAgain(const CapturedListenerCall&)
{
    ++s_NestingLevel;
    std::string message = "level " + std::to_string(s_NestingLevel);
    ReportLogEntry(message.c_str(), 0, "", 0, 0x4);
}

TEST(LogAssert, ReportFromAListenerIsHandledOnceMoreAndTheNextLevelIsDropped)
{
    LogTestCapture capture;
    s_NestingLevel = 0;
    capture.onListener = ReportAgain;
    // The outer report runs at depth 0 and its listener reports "level 1" at depth 1, which is
    // handled. That one's listener reports "level 2" at depth 2, which is dropped, so two listener
    // calls and two lines are expected.
    ReportLogEntry("outer", 0, "", 0, 0x4);
    capture.onListener = nullptr;
    EXPECT_EQ("outer\nlevel 1\n", capture.AllPrinted());
    // "level 2" was reported from inside the nested report and dropped.
    EXPECT_EQ(2, s_NestingLevel);
    ASSERT_EQ(2u, capture.listened.size());

    // The depth went back to zero: the next report is handled normally.
    capture.printed.clear();
    ReportLogEntry("afterwards", 0, "", 0, 0x4);
    EXPECT_EQ("afterwards\n", capture.AllPrinted());
}

static std::string s_WorkerPrinted;
static bool s_WorkerStarted = false;
// Runs for three reports: "outer" leads to "level 1", whose call starts the worker and then tries
// "level 2". The compared texts end in a line feed because the empty trace adds one.
static void ReportFromWorkerWhileNested(const CapturedListenerCall& call)
{
    // The worker's own report ends here; otherwise it would start a nested chain of its own.
    if (call.text == "from worker\n")
        return;
    if (call.text != "level 1\n" || s_WorkerStarted)
    {
        ReportAgain(call);
        return;
    }
    s_WorkerStarted = true;
    // Depth is 2 on this thread now; a new thread starts at 0 and is not dropped.
    std::thread worker([] { ReportLogEntry("from worker", 0, "", 0, 0x4); });
    // Waiting here means the worker's listener call is over before this thread touches the shared
    // statics and the capture again.
    worker.join();
    ReportAgain(call);
}

TEST(LogAssert, ReentranceGuardIsPerThread)
{
    LogTestCapture capture;
    s_NestingLevel = 0;
    s_WorkerStarted = false;
    capture.onListener = ReportFromWorkerWhileNested;
    ReportLogEntry("outer", 0, "", 0, 0x4);
    capture.onListener = nullptr;
    EXPECT_TRUE(s_WorkerStarted);
    // A counter shared by all threads would have read 2 in the worker and dropped its report, just
    // as "level 2" is dropped here.
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("from worker\n"));
    EXPECT_EQ(std::string::npos, capture.AllPrinted().find("level 2"));
}

TEST(LogAssert, ConcurrentReportsOnManyThreadsAreNeverDropped)
{
    // The print hook only counts, so that the threads share nothing else.
    static std::atomic<int> s_Printed{0};
    PrintHook saved = GetPrintHook();
    // s_Printed is static, so the lambda can use it without a capture. The hook runs on all four
    // threads at once, hence the atomic counter.
    SetPrintHook([](LogType, const char*, va_list) { s_Printed.fetch_add(1); return false; });
    const int kThreads = 4;
    const int kReports = 200;
    std::thread threads[kThreads];
    for (std::thread& thread : threads)
        thread = std::thread([] { for (int i = 0; i < kReports; ++i) ReportLogEntry("tick", 0, "", 0, 0x4); });
    // Joined before the saved hook returns, so that no late report escapes the count; 4 threads
    // with 200 reports each must give 800.
    for (std::thread& thread : threads)
        thread.join();
    SetPrintHook(saved);
    EXPECT_EQ(kThreads * kReports, s_Printed.load());
}

// Log-message event list.
struct SeenLogEvent
{
    int calls = 0;
    std::string message;
    // No report has this type, so a callback that never ran cannot pass the type check.
    LogType logType = kLogTypeConsole;
    bool isMainThread = false;
    void* userData = nullptr;
};
static SeenLogEvent s_SeenLogEvent;

static void OnLogMessage(const LogEntry& entry, LogType logType, bool isMainThread)
{
    ++s_SeenLogEvent.calls;
    // Copied, because the entry only borrows its text for the duration of the report.
    s_SeenLogEvent.message = entry.message;
    s_SeenLogEvent.logType = logType;
    s_SeenLogEvent.isMainThread = isMainThread;
}

static void OnLogMessageWithUserData(void* userData, const LogEntry&, LogType, bool)
{
    // Leaves the call counter alone, so that it still rises by one per report with both callbacks
    // registered.
    s_SeenLogEvent.userData = userData;
}

TEST(LogAssert, LogMessageEventSeesEveryNotifiedEntry)
{
    LogTestCapture capture;
    s_SeenLogEvent = SeenLogEvent{};
    FixedCallbackList<const LogEntry&, LogType, bool>& list = GetEngineEventCallbacks().logMessage;
    int marker = 0;
    list.Register(OnLogMessage);
    list.Register(OnLogMessageWithUserData, &marker);

    ReportLogEntry("Careful", 0, "", 0, 0x200);
    EXPECT_EQ(1, s_SeenLogEvent.calls);
    EXPECT_EQ("Careful", s_SeenLogEvent.message);
    EXPECT_EQ(kLogTypeWarning, s_SeenLogEvent.logType);
    EXPECT_TRUE(s_SeenLogEvent.isMainThread);
    EXPECT_EQ(&marker, s_SeenLogEvent.userData);

    std::thread worker([] { ReportLogEntry("from worker", 0, "", 0, 0x1); });
    worker.join();
    EXPECT_EQ(2, s_SeenLogEvent.calls);
    EXPECT_FALSE(s_SeenLogEvent.isMainThread);

    LogEntry silent{"silent", "", "", 0, "", 0, 0x1, 0, 0, 0, false};
    // The false at the end of the entry turns notification off, so the count stays at 2.
    FormatAndDispatchLogEntry(silent);
    EXPECT_EQ(2, s_SeenLogEvent.calls);

    list.Unregister(OnLogMessage);
    // The user data points to a local variable, so the entry must be gone before the test returns.
    list.Unregister(OnLogMessageWithUserData, &marker);
}

static void* s_HookArgument = nullptr;
static int s_HookCalls = 0;
static void RecordHook(void* argument)
{
    ++s_HookCalls;
    s_HookArgument = argument;
}

TEST(LogAssert, InstalledHooksAreCalledOnlyWhenInstalled)
{
    s_HookCalls = 0;
    // Any non-null address would do as the argument here; with no hook installed the count has to
    // stay at 0.
    InvokeInstalledHook(&s_HookCalls);
    InvokeSecondInstalledHook(&s_HookCalls);
    EXPECT_EQ(0, s_HookCalls);

    int first = 0;
    int second = 0;
    SetInstalledHook(RecordHook);
    InvokeInstalledHook(&first);
    EXPECT_EQ(&first, s_HookArgument);
    // Only the first hook is installed, so the count stays at 1, which shows that the two slots
    // are separate.
    InvokeSecondInstalledHook(&second);
    EXPECT_EQ(1, s_HookCalls);
    SetSecondInstalledHook(RecordHook);
    InvokeSecondInstalledHook(&second);
    EXPECT_EQ(&second, s_HookArgument);
    EXPECT_EQ(2, s_HookCalls);
    // Both slots are emptied so that RecordHook is not called from later tests.
    SetInstalledHook(nullptr);
    SetSecondInstalledHook(nullptr);
}

TEST(LogAssert, NoDebuggerIsEverReported)
{
    EXPECT_FALSE(IsDebuggerAttached());
}
