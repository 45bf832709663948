// What the scripting runtime needs of the player shell, which sits above it: the plugin loader the
// runtime resolves library names through, the debugger waits around the domain start and the
// runtime folder. The player installs it at start-up; the defaults run without a player.
#pragma once

class EngineString;

struct ScriptingHostProvider
{
    // The plugin path for a library name, or the name itself when no plugin answers.
    const char* (*loadPlugin)(const char* name, void** outHandle);
    void (*waitForNativeDebugger)();
    void (*waitForManagedDebugger)();
    // The data folder's runtime folder ("Mono", or its "x86" when that exists).
    EngineString (*getManagedRuntimeFolder)();
};

// Null members are replaced by the defaults.
void SetScriptingHostProvider(const ScriptingHostProvider& provider);
const ScriptingHostProvider& GetScriptingHostProvider();
