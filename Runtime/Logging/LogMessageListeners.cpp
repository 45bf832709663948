// The process-wide log message listener list.
#include "Runtime/Logging/LogMessageListeners.h"

static LogMessageListeners s_LogMessageListeners;

LogMessageListeners& GetLogMessageListeners()
{
    return s_LogMessageListeners;
}
