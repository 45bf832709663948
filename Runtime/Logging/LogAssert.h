// The single report path for errors, warnings, asserts, exceptions and log messages: the log
// entry record, its classification into log types, the stack-trace settings and the listener hooks.
#pragma once

#include <cstdint>

class EngineString;

// Mode bits of a report (the log type is decided from them).
enum LogMessageMode : unsigned
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeScriptingError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeScriptingLog = 0x400,
    kLogModeScript = 0x4000,
    kLogModeOutOfMemory = 0x8000,
    kLogModeScriptingException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptingAssertion = 0x200000,

    // Errors of the memory manager and the registries, and fatal reports such as out of memory.
    kLogModeManagerError = kLogModeError | kLogModeFatal,
    kLogModeOutOfMemoryError = kLogModeOutOfMemory | kLogModeFatal | kLogModeError,
};

enum LogType : int32_t
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    // Plain console lines; only the console print functions use it, no report has it.
    kLogTypeConsole = 5,
};
inline constexpr int kLogTypeCount = 6;

enum StackTraceLogType : int32_t
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

// Built on the caller's stack for one report; borrows every text it points to.
struct LogEntry
{
    const char* message;
    const char* stackTraceForListeners;
    const char* stackTraceForLog;
    int32_t errorNum;
    const char* file;
    int32_t line;
    uint32_t mode;
    int32_t instanceID;
    int32_t identifier;
    int32_t extra;
    bool notifyListeners;
};

// The log type a report with these mode bits has.
LogType LogTypeFromMode(unsigned mode);

void ReportLogEntry(const char* message, int errorNum, const char* file, int line, unsigned mode,
    int instanceID = 0, int identifier = 0, int extra = 0);
void ReportAssertion(const char* message, const char* file, int ignored, int line);
void AttachStackTraces(const LogEntry& entry);
// Also called directly for reports that come with their own stack traces.
void FormatAndDispatchLogEntry(const LogEntry& entry);

void SetStackTraceLogType(LogType logType, StackTraceLogType stackTraceType);
StackTraceLogType GetStackTraceLogType(LogType logType);
void SetStackTraceLogTypeForAll(StackTraceLogType stackTraceType);

// Installed by the scripting runtime: fills both stack traces; may rewrite the file and the line.
typedef void (*ScriptStackTraceProvider)(const EngineString& message, EngineString& stackTraceForListeners,
    EngineString& stackTraceForLog, int errorNum, EngineString& file, int* line, unsigned mode, int instanceID);
void SetScriptStackTraceProvider(ScriptStackTraceProvider provider);

// Called last for every handled report, with the message and its listeners' stack trace.
typedef void (*LogListenerHook)(const EngineString& text, int errorNum, const char* file, int line,
    unsigned mode, int instanceID, int identifier, int extra);
void SetLogListenerHook(LogListenerHook hook);
// Removes the hook only when it is the installed one.
void ClearLogListenerHook(LogListenerHook hook);

typedef void (*InstalledHook)(void* argument);
void SetInstalledHook(InstalledHook hook);
void SetSecondInstalledHook(InstalledHook hook);
void InvokeInstalledHook(void* argument);
void InvokeSecondInstalledHook(void* argument);

// Always false here; callers raise SIGTRAP after an error report only when it is true.
bool IsDebuggerAttached();
void ErrorBreakHook(const char* text, const char* file, int line);

#define KAVRI_REPORT(message, mode) ReportLogEntry((message), 0, __FILE__, __LINE__, (mode))
#define ErrorString(message) KAVRI_REPORT(message, kLogModeError)
#define WarningString(message) KAVRI_REPORT(message, kLogModeWarning)
#define LogString(message) KAVRI_REPORT(message, kLogModeLog)
#define ErrorStringObject(message, instanceID) ReportLogEntry((message), 0, __FILE__, __LINE__, kLogModeError, (instanceID))
