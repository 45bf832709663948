// The single report path for errors, warnings, asserts, exceptions and log messages.
#pragma once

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
};

void ReportLogEntry(const char* message, int errorNum, const char* file, int line, unsigned mode,
    int instanceID = 0, int identifier = 0, int extra = 0);

#define KAVRI_REPORT(message, mode) ReportLogEntry((message), 0, __FILE__, __LINE__, (mode))
#define ErrorString(message) KAVRI_REPORT(message, kLogModeError)
#define WarningString(message) KAVRI_REPORT(message, kLogModeWarning)
#define LogString(message) KAVRI_REPORT(message, kLogModeLog)
#define ErrorStringObject(message, instanceID) ReportLogEntry((message), 0, __FILE__, __LINE__, kLogModeError, (instanceID))
