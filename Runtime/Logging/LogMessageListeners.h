// The listeners that hear every notified log entry, owned by the report path so that it raises
// them without reaching up to the engine event table (whose list 54 is this list).
#pragma once

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FixedCallbackList.h"

// Entry, log type, whether the report came from the main thread; called in registration order.
typedef FixedCallbackList<const LogEntry&, LogType, bool> LogMessageListeners;

// The one process-wide list: zero-filled static storage, usable by static initialisers of any
// source file and never destroyed.
LogMessageListeners& GetLogMessageListeners();
