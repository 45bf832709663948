#include "Runtime/Mono/ScriptingRuntimeVersion.h"

#include <atomic>

namespace
{
// Set once at start-up; read by every thread that attaches.
std::atomic<int> s_ScriptingRuntimeVersion{kScriptingRuntimeLegacy};
}

void SetScriptingRuntimeVersion(int version)
{
    s_ScriptingRuntimeVersion.store(version, std::memory_order_relaxed);
}

int GetScriptingRuntimeVersion()
{
    return s_ScriptingRuntimeVersion.load(std::memory_order_relaxed);
}
