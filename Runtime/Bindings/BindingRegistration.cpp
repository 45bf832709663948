// The shared registrar step of the binding files.
#include "Runtime/Bindings/BindingRegistration.h"

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

void RegisterBindingTable(const char* const* names, const void* const* functions)
{
    if (g_MonoFunctions.mono_add_internal_call == nullptr)
        return;
    RegisterInternalCallTable(names, functions);
}
