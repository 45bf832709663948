// Filling the command-line store (Runtime/Utilities/CommandLine.h) once as the entry point's first
// step, printing the arguments, the separate argument list and the batch-mode abort.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/CommandLine.h"

class EngineString;

// Keeps the array itself (not a copy), then fixes the start-up flags and the stack-trace type.
void SetupCommandLine(int argc, const char* const* argv);

// Prints every recorded argument on its own console line; the one after "-password" (any case)
// is printed as "(hidden)".
void PrintCommandLineArguments();

// A separate argument list that callers may install; nothing in the player sets it.
dynamic_array<EngineString> GetCommandLineArgumentList();
void SetCommandLineArgumentList(const dynamic_array<EngineString>& arguments);
// Arguments 1 to count - 1 (the program path left out).
dynamic_array<EngineString> BuildCommandLineArgumentList();

// Reports a non-empty message as an error; in batch mode then restores the console, prints the
// abort notice and ends the process with exit code 1.
void ReportFailureAndAbortBatchmode(const EngineString& message);
// Opens the file named by "-cleanedLogFile" as the cleaned log; false when it cannot.
bool OpenCleanedLogFile();
