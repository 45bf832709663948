// Platform services of the player shell: starting other programs (the desktop opener, URLs,
// dialog tools) by fork and exec with an argument vector. The processor count lives in
// Runtime/Utilities/ProcessorFeatures.h, the native stack-trace provider in
// Runtime/Logging/NativeStackTrace.h.
#pragma once

#include <cstddef>

class EngineString;
template<typename T, size_t Alignment> class dynamic_array;

// Every launch forks and execs the program (looked up on PATH) with an argument vector, never a
// shell. True once the child exists: a program that cannot be executed is reported by the child
// on the log descriptor ("Error: execv(%s): %s") and the child ends with status 255.

// arguments is null-terminated, arguments[0] being the program's own name; does not wait.
bool LaunchApplication(const char* program, const char* const* arguments);
// Runs {program, argument}.
bool LaunchApplication(const EngineString& argument, const EngineString& program);
// Runs {program, arguments...}; quoteArguments wraps each in double quotes (which then reach the
// program as part of the argument); waitForExit blocks until the child ends.
bool LaunchApplication(const EngineString& program, const dynamic_array<EngineString, 0>& arguments,
    bool quoteArguments, bool waitForExit);
// Waits for the child; exitStatus receives its exit status (128 + signal when killed).
bool LaunchApplicationAndWait(const char* program, const char* const* arguments, int* exitStatus);

EngineString QuoteArgument(const EngineString& argument);
EngineString GetDefaultOpener();
// LaunchApplication (path, default opener).
bool OpenWithDefaultApplication(const EngineString& path);
// The same as OpenWithDefaultApplication; kept for the log's console-file opener.
bool OpenWithDesktopOpener(const EngineString& path);
// Starts the default opener with the URL as its only argument and returns at once. A URL
// beginning with '-' is refused: the opener would read it as an option.
void OpenURL(const EngineString& url);

// Children that were only polled at launch are collected here (and at every launch) once they
// end, so none stays a zombie. Returns how many are still running.
int ReapLaunchedChildren();
int GetPendingLaunchedChildCount();

// Test seam: replaces the fork and exec of every launch above (null restores it).
typedef bool (*LaunchApplicationFunction)(const char* program, const char* const* arguments);
void SetLaunchApplicationFunctionForTests(LaunchApplicationFunction function);
// Test seam: the descriptor a failing child writes its error to; -1 restores the log's.
void SetLaunchLogDescriptorForTests(int descriptor);
