// KavriEngine.DebugLogHandler: the log calls of scripts.
#include "Runtime/Bindings/DebugBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Threads/MainThread.h"

// Turns a script's log call into one entry of the engine's log. DebugLogHandler_Internal_Log looks
// up the context's instance id, converts the managed message and reports both, with mode bits
// chosen here from the log type. The registration at the end ties that function to its managed
// name.
uint32_t ScriptLogModeOfLogType(int32_t logType)
{
    uint32_t mode;
    switch (logType)
    {
    case kLogTypeError:
        mode = kLogModeScriptingError;
        break;
    case kLogTypeWarning:
        mode = kLogModeWarning;
        break;
    case kLogTypeLog:
        mode = kLogModeScriptingLog;
        break;
    case kLogTypeException:
        mode = kLogModeScriptingException;
        break;
    // Asserts and unknown values share this branch, so mode is set on every path.
    default:
        mode = kLogModeScriptingAssertion;
        break;
    }
    // The flag marks the entry as coming from script even where the base mode does not: a warning
    // gives kLogModeWarning | kLogModeScript.
    return mode | kLogModeScript;
}

void DebugLogHandler_Internal_Log(int32_t logType, ScriptingStringPtr message, MonoObject* context)
{
    // A context from another thread is not looked at: its native object may be going away there.
    const int32_t contextID = context != nullptr && CurrentThreadIsMainThread() ? GetInstanceIDOfManagedObject(context) : 0;
    const EngineString text = ManagedStringToString(message);
    // The report takes a plain character pointer, so text has to live until it returns. File and
    // line are constants and do not point at the calling script.
    ReportLogEntry(text.c_str(), 0, kDebugBindingsFile, kDebugBindingsLogLine, ScriptLogModeOfLogType(logType), contextID);
}

namespace
{
const char* const kDebugLogHandlerNames[] = {
    "KavriEngine.DebugLogHandler::Internal_Log",
    nullptr,
};
const void* const kDebugLogHandlerFunctions[] = {
    reinterpret_cast<const void*>(&DebugLogHandler_Internal_Log),
};
// Two names, counting the closing null, against one function.
static_assert(sizeof(kDebugLogHandlerNames) / sizeof(kDebugLogHandlerNames[0])
    == sizeof(kDebugLogHandlerFunctions) / sizeof(kDebugLogHandlerFunctions[0]) + 1);

const bool s_DebugLogHandlerBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsDebugLogHandler, RegisterDebugLogHandlerBindings), true);
}

void RegisterDebugLogHandlerBindings()
{
    (void)s_DebugLogHandlerBindingsInstalled;
    RegisterBindingTable(kDebugLogHandlerNames, kDebugLogHandlerFunctions);
}
