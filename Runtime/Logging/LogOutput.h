// The lowest layer of text output: the log stream every printed line ends in, the print hook,
// the log text callbacks (with the cleaned log file), the stored log file path and the console.
#pragma once

#include "Runtime/Logging/LogAssert.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#define KAVRI_LOG_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))

class EngineString;

// A null, empty or "-" path selects the standard output and stores nothing. Returns the new log
// stream, null when the file cannot be opened (output then goes to the standard output).
FILE* SetLogFilePath(const char* path);
FILE* GetLogStream();

void PrintLogVA(LogType logType, const char* format, va_list arguments) KAVRI_LOG_PRINTF_FORMAT(2, 0);
void PrintErrorText(const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(1, 2);
void PrintAssertText(const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(1, 2);
void PrintWarningText(const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(1, 2);
void PrintLogText(const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(1, 2);
void PrintLogTextV(const char* format, va_list arguments) KAVRI_LOG_PRINTF_FORMAT(1, 0);
void PrintConsole(const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(1, 2);
void PrintConsoleString(const char* text);
// Prints a long text line by line, never an empty line; lines longer than maxLineLength
// (-1 means 1023) are cut into pieces.
void PrintConsoleLines(const char* text, int maxLineLength = -1);

// Offered every line before it is written; returning false suppresses the line.
typedef bool (*PrintHook)(LogType logType, const char* format, va_list arguments);
void SetPrintHook(PrintHook hook);
PrintHook GetPrintHook();

// Receives the cleaned copy (message only) of every report. The return value is not used.
typedef bool (*LogTextCallback)(LogType logType, const char* format, va_list arguments);
void AddLogCallback(LogTextCallback callback);
// Removes every registration of the callback.
void RemoveLogCallback(LogTextCallback callback);
void CallLogCallbacks(LogType logType, const char* format, ...) KAVRI_LOG_PRINTF_FORMAT(2, 3);

// Keeps the open stream as the cleaned log file and adds WriteCleanedLog to the callbacks.
void SetCleanedLogFile(FILE* file);
bool WriteCleanedLog(LogType logType, const char* format, va_list arguments) KAVRI_LOG_PRINTF_FORMAT(2, 0);
void CloseCleanedLogFile();

void StoreLogFilePath(const char* path);
void StoreLogFilePath(const EngineString& path);
// The stored path, or the empty text.
const char* GetLogFilePath();
bool HasLogFilePath();
void ClearLogFilePath();
// Frees the log text callback list and the stored path (the engine's final cleanup).
void ReleaseLogState();
// Opens the stored log file with the desktop's default application, through the opener the
// player shell installs (Runtime/Player/PlatformServices.h); without one nothing opens.
void OpenConsoleFile();
typedef bool (*ConsoleFileOpenerProvider)(const EngineString& path);
void SetConsoleFileOpenerProvider(ConsoleFileOpenerProvider opener);
// Whether the console is now fixed as the log stream: the player settings install the answer
// "once they exist" (Runtime/Settings/PlayerSettings.h). Until a query is installed the choice
// stays open.
typedef bool (*LogStreamFixedProvider)();
void SetLogStreamFixedProvider(LogStreamFixedProvider query);

EngineString GetEnvironmentString(const char* name);
EngineString GetLogFileFromEnvironment();
EngineString GetCleanedLogFileFromEnvironment();

// Console output that bypasses a redirection of the standard output.
void WriteConsoleRaw(const char* text, size_t length);
// Points the standard output at the file (keeping the console's descriptor and position for
// WriteConsoleRaw and RestoreConsoleOutput). False when the file cannot be opened or a
// redirection is already active.
bool RedirectConsoleOutput(const char* path);
void RestoreConsoleOutput();
bool IsConsoleOutputRedirected();
