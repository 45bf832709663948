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
