#include "Runtime/Mono/ScriptingRuntimeVersion.h"

namespace
{
int s_ScriptingRuntimeVersion = kScriptingRuntimeLegacy;
}

void SetScriptingRuntimeVersion(int version)
{
    s_ScriptingRuntimeVersion = version;
}

int GetScriptingRuntimeVersion()
{
    return s_ScriptingRuntimeVersion;
}
