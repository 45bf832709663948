// The internal calls of KavriEngine.DebugLogHandler: script log messages into the engine's log.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The registrar of the core table's DebugLogHandler group (installed by static registration).
void RegisterDebugLogHandlerBindings();

// The mode bits of a script message of that log type: the type's base mode and the script flag;
// an unknown type counts as an assert.
uint32_t ScriptLogModeOfLogType(int32_t logType);
// The file and line every script message is reported with.
inline constexpr char kDebugBindingsFile[] = "artifacts/generated/common/runtime/DebugBindings.gen.cpp";
inline constexpr int kDebugBindingsLogLine = 51;

// DebugLogHandler.Internal_Log(log type, message, context): one log entry; the context's instance
// id rides along only on the main thread. A null message logs an empty one. Never raises.
void DebugLogHandler_Internal_Log(int32_t logType, ScriptingStringPtr message, MonoObject* context);
