// The report path: classification of mode bits, stack traces, the per-thread re-entrance guard,
// the listeners, the cleaned copy for the log text callbacks and the printed block.
#include "Runtime/Logging/LogAssert.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogMessageListeners.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Logging/NativeStackTrace.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <pthread.h>

// Takes a report with its mode bits, derives its log type, collects stack traces and hands the
// result to the listener list (when the entry asks for it), the log callbacks, a print function
// and the listener hook, in that order. ReportLogEntry builds the entry, AttachStackTraces adds
// traces to a local copy, and FormatAndDispatchLogEntry sends it out. A thread-specific depth
// counter lets a report made during another one through once and drops deeper ones. The trace
// table and the hooks are statics shared by all threads.
static StackTraceLogType s_StackTraceLogTypes[kLogTypeCount] = {
    kStackTraceLogScriptOnly, // error
    kStackTraceLogScriptOnly, // assert
    kStackTraceLogScriptOnly, // warning
    kStackTraceLogNone,       // log
    kStackTraceLogScriptOnly, // exception
    kStackTraceLogScriptOnly, // console
};

static ScriptStackTraceProvider s_ScriptStackTraceProvider = nullptr;
static LogListenerHook s_LogListenerHook = nullptr;
static InstalledHook s_InstalledHook = nullptr;
static InstalledHook s_SecondInstalledHook = nullptr;

// ---------------------------------------------------------------------------------------------
// Report depth: one thread-specific slot counting the reports in progress on each thread.

static pthread_key_t s_LogDepthKey;
// Constant-initialised, so a report from another file's static initialiser can set it before this
// file's own initialisers run.
static bool s_LogDepthKeyCreated = false;
static uint64_t s_LogDepthCleanupId = RuntimeInitializeAndCleanupTable::kInvalidRegistrationId;

static void CreateLogDepthKey()
{
    // The slot holds the count itself cast to a pointer, so there is nothing to free at thread
    // exit and no destructor is passed.
    if (pthread_key_create(&s_LogDepthKey, nullptr) == 0)
        s_LogDepthKeyCreated = true;
}

static void DeleteLogDepthKey()
{
    if (s_LogDepthKeyCreated)
        pthread_key_delete(s_LogDepthKey);
    s_LogDepthKeyCreated = false;
}

// A fresh key makes every thread start again at depth 0.
static void RecreateLogDepthKey(void*)
{
    DeleteLogDepthKey();
    CreateLogDepthKey();
}

static void DestroyLogDepthKey()
{
    // Unregistered first, since a later call of RecreateLogDepthKey would create a key again after
    // this teardown.
    RegisterRuntimeInitializeAndCleanup::UnregisterById(s_LogDepthCleanupId);
    s_LogDepthCleanupId = RuntimeInitializeAndCleanupTable::kInvalidRegistrationId;
    DeleteLogDepthKey();
}

namespace
{
    struct LogDepthKeyOwner
    {
        LogDepthKeyOwner()
        {
            // An earlier report may have made the key already; creating it again would overwrite
            // the handle and lose the first key.
            if (!s_LogDepthKeyCreated)
                CreateLogDepthKey();
            s_LogDepthCleanupId = RegisterRuntimeInitializeAndCleanup::Register(nullptr, RecreateLogDepthKey, -1000000);
        }
        ~LogDepthKeyOwner() { DestroyLogDepthKey(); }
    };
}

static LogDepthKeyOwner s_LogDepthKeyOwner;

static intptr_t GetLogDepth()
{
    // Reports from static initialisers that run before this file's, or from destructors after it.
    if (!s_LogDepthKeyCreated)
        CreateLogDepthKey();
    if (!s_LogDepthKeyCreated)
        return 0;
    // A thread that has stored nothing yet reads null, which becomes depth 0.
    return reinterpret_cast<intptr_t>(pthread_getspecific(s_LogDepthKey));
}

static void SetLogDepth(intptr_t depth)
{
    if (s_LogDepthKeyCreated)
        pthread_setspecific(s_LogDepthKey, reinterpret_cast<void*>(depth));
}

// ---------------------------------------------------------------------------------------------

LogType LogTypeFromMode(unsigned mode)
{
    // The first match wins: 0x201 holds the warning bit 0x200 but is an error through bit 0x1, and
    // 0x202 is an assert. A mode outside all four masks, such as 0x40000, is a plain log.
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void SetStackTraceLogType(LogType logType, StackTraceLogType stackTraceType)
{
    if (logType >= 0 && logType < kLogTypeCount)
        s_StackTraceLogTypes[logType] = stackTraceType;
}

StackTraceLogType GetStackTraceLogType(LogType logType)
{
    if (logType < 0 || logType >= kLogTypeCount)
        return kStackTraceLogNone;
    return s_StackTraceLogTypes[logType];
}

void SetStackTraceLogTypeForAll(StackTraceLogType stackTraceType)
{
    for (int i = 0; i < kLogTypeCount; ++i)
        s_StackTraceLogTypes[i] = stackTraceType;
}

void SetScriptStackTraceProvider(ScriptStackTraceProvider provider)
{
    s_ScriptStackTraceProvider = provider;
}

void SetLogListenerHook(LogListenerHook hook)
{
    s_LogListenerHook = hook;
}

void ClearLogListenerHook(LogListenerHook hook)
{
    if (s_LogListenerHook == hook)
        s_LogListenerHook = nullptr;
}

void SetInstalledHook(InstalledHook hook)
{
    s_InstalledHook = hook;
}

void SetSecondInstalledHook(InstalledHook hook)
{
    s_SecondInstalledHook = hook;
}

void InvokeInstalledHook(void* argument)
{
    if (s_InstalledHook != nullptr)
        s_InstalledHook(argument);
}

void InvokeSecondInstalledHook(void* argument)
{
    if (s_SecondInstalledHook != nullptr)
        s_SecondInstalledHook(argument);
}

bool IsDebuggerAttached()
{
    return false;
}

void ErrorBreakHook(const char*, const char*, int)
{
}

// ---------------------------------------------------------------------------------------------

void ReportLogEntry(const char* message, int errorNum, const char* file, int line, unsigned mode,
    int instanceID, int identifier, int extra)
{
    LogEntry entry;
    entry.message = message;
    entry.stackTraceForListeners = "";
    entry.stackTraceForLog = "";
    entry.errorNum = errorNum;
    entry.file = file;
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.extra = extra;
    entry.notifyListeners = true;
    AttachStackTraces(entry);
}

void ReportAssertion(const char* message, const char* file, int, int line)
{
    ReportLogEntry(message, 0, file, line, kLogModeAssert, 0, 0, 0);
}

// Replaces both trace pointers even when nothing is collected, so traces already in the entry are
// lost on this route.
void AttachStackTraces(const LogEntry& entry)
{
    LogEntry local = entry;
    // These strings own the text that local points to, so they must outlive the
    // FormatAndDispatchLogEntry call.
    EngineString stackTraceForListeners;
    EngineString stackTraceForLog;
    EngineString fileCopy;

    if ((local.mode & kLogModeDontExtractStacktrace) == 0)
    {
        switch (GetStackTraceLogType(LogTypeFromMode(local.mode)))
        {
            case kStackTraceLogScriptOnly:
                if (s_ScriptStackTraceProvider != nullptr)
                {
                    EngineString messageCopy(local.message != nullptr ? local.message : "");
                    fileCopy = local.file != nullptr ? local.file : "";
                    int lineCopy = local.line;
                    s_ScriptStackTraceProvider(messageCopy, stackTraceForListeners, stackTraceForLog,
                        local.errorNum, fileCopy, &lineCopy, local.mode, local.instanceID);
                    local.line = lineCopy;
                    // A null file stays null unless the provider filled in a name. The pointer is
                    // taken after the call because the provider may change the string.
                    if (local.file != nullptr || !fileCopy.empty())
                        local.file = fileCopy.c_str();
                }
                break;
            case kStackTraceLogFull:
                GetNativeStackTrace(stackTraceForLog, 0);
                stackTraceForListeners = stackTraceForLog;
                break;
            default:
                break;
        }
    }

    // Missing traces are passed as empty strings, not null, so ComposeText still adds its line
    // feed: "Boom" becomes "Boom\n" and prints in the multi-line form.
    local.stackTraceForListeners = stackTraceForListeners.c_str();
    local.stackTraceForLog = stackTraceForLog.c_str();
    FormatAndDispatchLogEntry(local);
}

static void ComposeText(EngineString& text, const char* message, const char* stackTrace)
{
    text = message;
    if (stackTrace != nullptr)
    {
        text += "\n";
        text += stackTrace;
    }
}

void FormatAndDispatchLogEntry(const LogEntry& entry)
{
    const LogType logType = LogTypeFromMode(entry.mode);

    const intptr_t depth = GetLogDepth();
    // Depth 0 is an outer report and depth 1 is one made while handling it. At depth 2 the report
    // is dropped, which ends the recursion of a listener that reports on every call.
    if (depth > 1)
        return;
    SetLogDepth(depth + 1);

    const char* message = entry.message != nullptr ? entry.message : "";

    if (entry.notifyListeners)
    {
        const bool isMainThread = CurrentThreadIsMainThread();
        GetLogMessageListeners().Invoke(entry, logType, isMainThread);
    }

    EngineString logText;
    EngineString listenerText;
    ComposeText(logText, message, entry.stackTraceForLog);
    ComposeText(listenerText, message, entry.stackTraceForListeners);

    // An error number takes precedence over the assert prefix: an assert "x > 0" with error 5
    // sends "x > 0 (Error: 5)", and listenerText stays without the prefix.
    if (entry.errorNum != 0)
        CallLogCallbacks(logType, "%s (Error: %d)\n\n", message, entry.errorNum);
    else if (logType == kLogTypeAssert)
    {
        EngineString prefixed("Assertion failed: ");
        prefixed += listenerText;
        // The listener hook below gets this prefixed text too, while the printed logText keeps the
        // bare message.
        listenerText = prefixed;
        CallLogCallbacks(kLogTypeAssert, "%s\n\n", listenerText.c_str());
    }
    else
        CallLogCallbacks(logType, "%s\n\n", message);

    // The print routine follows its own bit tests, not the log type.
    void (*print)(const char* format, ...);
    // Mode 0x804 is an error by type but prints as a log through bit 0x4; 0x1000 is a warning by
    // type but matches no test here and prints as an error.
    if (entry.mode & 0x404)
        print = PrintLogText;
    else if (entry.mode & 0x280)
        print = PrintWarningText;
    else if (entry.mode & 0x200002)
        print = PrintAssertText;
    else
        print = PrintErrorText;

    // Bits 0x100 and 0x200 force the block with the source position even when the type's trace
    // setting is None.
    if (GetStackTraceLogType(logType) == kStackTraceLogNone && (entry.mode & 0x300) == 0)
    {
        print("%s\n", message);
    }
    else
    {
        const bool multiLine = logText.find('\n') != EngineString::npos;
        char errorText[128];
        errorText[0] = 0;
        if (entry.errorNum != 0)
            snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNum);
        print("%s %s(%sFilename: %s Line: %i)%s", logText.c_str(), multiLine ? "\n" : "", errorText,
            entry.file, entry.line, multiLine ? "\n\n" : "\n");
    }

    if (s_LogListenerHook != nullptr)
    {
        s_LogListenerHook(listenerText, entry.errorNum, entry.file, entry.line, entry.mode, entry.instanceID,
            entry.identifier, entry.extra);
    }

    // Puts back the value read at the start, so a nested report returns its thread to depth 1, not
    // 0.
    SetLogDepth(depth);
}
