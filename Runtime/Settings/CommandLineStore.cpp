// SetupCommandLine, argument printing and lists, the batch-mode abort and the cleaned log file.
#include "Runtime/Settings/CommandLineStore.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills the process-wide command-line store and serves what start-up needs from it: flags,
// stack-trace types, argument printing, the batch-mode abort and the cleaned log. SetupCommandLine
// must run first, since the other store readers and the option queries work on the array it
// records. That array is not copied, so it must outlive its use. The list below is separate:
// SetupCommandLine does not fill it, and it changes only through its setter.
static dynamic_array<EngineString> s_CommandLineArgumentList(kMemString);

void SetupCommandLine(int argc, const char* const* argv)
{
    CommandLineStore& store = GetCommandLineStore();
    // The flag queries below read the store, so the count and array must be in place before the
    // first of them.
    store.argc = argc;
    store.argv = argv;
    store.batchmode = HasCommandLineFlag("batchmode");
    store.runningTests = HasCommandLineFlag("runTests") || HasCommandLineFlag("runEditorTests");
    store.automated = HasCommandLineFlag("automated");

    if (HasCommandLineFlag("stackTraceLogType"))
    {
        EngineString value = GetCommandLineOptionValue("stackTraceLogType");
        // Case-sensitive on purpose: only the exact names are accepted.
        static const struct { const char* name; StackTraceLogType type; } kStackTraceNames[] = {
            { "None", kStackTraceLogNone },
            { "ScriptOnly", kStackTraceLogScriptOnly },
            { "Full", kStackTraceLogFull },
        };
        // A missing value or an unknown name such as "full" matches no row and leaves the
        // stack-trace types as they were.
        for (const auto& candidate : kStackTraceNames)
        {
            if (strcmp(value.c_str(), candidate.name) == 0)
            {
                SetStackTraceLogTypeForAll(candidate.type);
                break;
            }
        }
    }
}

void PrintCommandLineArguments()
{
    const CommandLineStore& store = GetCommandLineStore();
    for (int i = 0; i < store.argc; ++i)
    {
        const char* previous = i > 0 ? store.argv[i - 1] : nullptr;
        // Any spelling of the switch hides the password that follows it.
        if (previous != nullptr && StrICmp(previous, "-password") == 0)
            PrintConsole("(hidden)\n");
        else
            PrintConsole("%s\n", store.argv[i] != nullptr ? store.argv[i] : "");
    }
}

dynamic_array<EngineString> GetCommandLineArgumentList()
{
    return s_CommandLineArgumentList;
}

void SetCommandLineArgumentList(const dynamic_array<EngineString>& arguments)
{
    s_CommandLineArgumentList = arguments;
}

dynamic_array<EngineString> BuildCommandLineArgumentList()
{
    const CommandLineStore& store = GetCommandLineStore();
    dynamic_array<EngineString> arguments(kMemString);
    if (store.argc > 0)
        arguments.reserve(static_cast<size_t>(store.argc));
    // Null arguments become empty strings rather than being skipped, so entry k of the list is
    // always argument k + 1.
    for (int i = 1; i < store.argc; ++i)
        arguments.push_back(EngineString(store.argv[i] != nullptr ? store.argv[i] : "", kMemString));
    return arguments;
}

void ReportFailureAndAbortBatchmode(const EngineString& message)
{
    if (message.empty())
        return;
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError);
    if (!GetCommandLineStore().batchmode)
        return;
    RestoreConsoleOutput();
    PrintConsole("\nAborting batchmode due to failure:\n%s\n\n", message.c_str());
    // exit still runs the exit handlers and static destructors, but not the destructors of locals
    // in the calling functions.
    exit(1);
}

bool OpenCleanedLogFile()
{
    EngineString path = GetCommandLineOptionValue("cleanedLogFile");
    // The path is empty when the switch is absent, ends the command line or is followed by another
    // switch.
    if (path.empty())
    {
        PrintConsole("Unable to open log %s\n", path.c_str());
        return false;
    }
    // Separators are unified before the folder is cut off, so "logs\clean.log" becomes
    // "logs/clean.log" and the folder is "logs".
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '\\')
            path[i] = '/';
    }
    // The folder's result does not matter: opening the file decides.
    CreateDirectoryRecursive(RemoveLastPathComponent(path));
    // Mode "w" empties a log left at that path.
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr)
    {
        PrintConsole("Unable to open log %s\n", path.c_str());
        return false;
    }
    // The open file is handed over here and stays open; CloseCleanedLogFile ends its use.
    SetCleanedLogFile(file);
    return true;
}
