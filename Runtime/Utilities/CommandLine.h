// Queries over the process's command line: switches ("-" plus a name, whole arguments, ASCII case
// ignored), their values, the stored arguments and the start-up flags.
#pragma once

class EngineString;

bool HasCommandLineFlag(const EngineString& name);
bool HasCommandLineFlag(const char* name);
// The first value after the switch, or the empty text (label String) when there is none.
EngineString GetCommandLineOptionValue(const EngineString& name);
EngineString GetCommandLineOptionValue(const char* name);

int GetArgc();
const char* const* GetArgv();

bool IsBatchmode();
bool IsRunningTests();
bool IsAutomated();
// True when none of batch mode, automated runs and test runs applies.
bool IsHumanControllingUs();
void SetBatchmodeFlag(bool batchmode);
