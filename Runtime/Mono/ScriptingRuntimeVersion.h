// Which build of the managed runtime the player runs: fixed once at start-up from the boot
// configuration, read by the root domain, the class resolution and the thread attachment.
#pragma once

enum ScriptingRuntimeVersion : int
{
    kScriptingRuntimeLegacy = 0,
    kScriptingRuntimeLatest = 1,
};

// 0 (legacy) until first set.
void SetScriptingRuntimeVersion(int version);
int GetScriptingRuntimeVersion();
