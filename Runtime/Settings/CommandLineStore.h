// The command-line store: the process's own argument count and array and the three start-up
// flags, filled once by SetupCommandLine as the entry point's first step.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

class EngineString;

struct CommandLineStore
{
    int argc;
    const char* const* argv;
    bool batchmode;
    bool runningTests;
    bool automated;
};

// The store itself (read by the command-line queries).
CommandLineStore& GetCommandLineStore();

// Keeps the array itself (not a copy), then fixes the start-up flags and the stack-trace type.
void SetupCommandLine(int argc, const char* const* argv);

// The arguments that follow the first "-" plus name, up to an empty argument or a switch.
dynamic_array<EngineString> GetCommandLineOptionValues(const EngineString& name);
// An argument that starts with '-' followed by something other than a digit (so negative numbers
// and a lone "-" are values).
bool IsCommandLineSwitch(const char* argument);

// The argument text when argv[index] is a value (non-empty and not a switch), else null.
const char* GetCommandLineValueArgument(int index, const char* const* argv);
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
