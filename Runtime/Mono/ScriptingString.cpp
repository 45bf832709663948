// The table of managed-string calls and its built-in form for a process without a scripting runtime.
#include "Runtime/Mono/ScriptingString.h"

#include "Runtime/Containers/EngineString.h"

#include <atomic>

static EngineString NoRuntimeToString(ScriptingStringPtr) { return EngineString(); }
static ScriptingStringPtr NoRuntimeNewString(const char*) { return nullptr; }
static const uint16_t* NoRuntimeChars(ScriptingStringPtr) { return nullptr; }
static int NoRuntimeLength(ScriptingStringPtr) { return 0; }

static const ScriptingStringProvider kNoRuntimeFunctions = {NoRuntimeToString, NoRuntimeNewString, NoRuntimeChars, NoRuntimeLength};
// Installed once by the runtime's start-up (or a test) and read from any attached thread.
static std::atomic<const ScriptingStringProvider*> s_Functions{&kNoRuntimeFunctions};

void SetScriptingStringProvider(const ScriptingStringProvider* functions)
{
    s_Functions.store(functions != nullptr ? functions : &kNoRuntimeFunctions, std::memory_order_release);
}

static inline const ScriptingStringProvider& Functions()
{
    return *s_Functions.load(std::memory_order_acquire);
}

EngineString ManagedStringToString(ScriptingStringPtr string)
{
    if (string == nullptr)
        return EngineString();
    return Functions().managedStringToString(string);
}

ScriptingStringPtr NewManagedString(const char* utf8)
{
    return Functions().newManagedString(utf8);
}

const uint16_t* GetManagedStringChars(ScriptingStringPtr string)
{
    return Functions().getChars(string);
}

int GetManagedStringLength(ScriptingStringPtr string)
{
    if (string == nullptr)
        return 0;
    return Functions().getLength(string);
}
