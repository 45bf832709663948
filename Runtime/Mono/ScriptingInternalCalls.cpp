// Internal calls handed to the runtime through its function table.
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include "Runtime/Mono/MonoFunctionTable.h"

void RegisterInternalCall(const char* name, const void* function)
{
    // Modules register their calls whenever the internal-call lists run; without a loaded runtime
    // there is nothing to register into, and calling through the empty table would crash.
    if (g_MonoFunctions.mono_add_internal_call == nullptr)
        return;
    g_MonoFunctions.mono_add_internal_call(name, function);
}

void RegisterInternalCallTable(const char* const* names, const void* const* functions)
{
    // A table has at least one entry: the first pair is registered before the terminator test.
    int i = 0;
    do
    {
        RegisterInternalCall(names[i], functions[i]);
        ++i;
    } while (names[i] != nullptr);
}
