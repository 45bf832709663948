// Platform services of the player shell: processor count, native stack traces and launching
// programs (the desktop opener) by fork and exec with an argument vector.
#pragma once

class EngineString;

// Online processors, at least 1 (or the override when one is set).
int GetProcessorCount();
// Test seam: fixes the processor count; 0 removes the override.
void SetProcessorCountOverride(int count);

// The calling thread's native stack trace as one text; empty until a provider is installed.
void GetNativeStackTrace(EngineString& trace, int skipFrames);
typedef void (*NativeStackTraceProvider)(EngineString& trace, int skipFrames);
// Null restores the default (empty text).
void SetNativeStackTraceProvider(NativeStackTraceProvider provider);

// Starts program (looked up on PATH) with the null-terminated argument vector (arguments[0]
// is the program's own name) without waiting for it. False, with a report, when it cannot start.
bool LaunchApplication(const char* program, const char* const* arguments);

// Starts "xdg-open" with the path as its argument.
bool OpenWithDesktopOpener(const EngineString& path);

// Test seam: replaces LaunchApplication for the callers above (null restores it).
typedef bool (*LaunchApplicationFunction)(const char* program, const char* const* arguments);
void SetLaunchApplicationFunctionForTests(LaunchApplicationFunction function);
