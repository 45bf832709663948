// The audio components' warnings and errors (mode 0x200 and 0x1), carrying the component's
// instance id.
#pragma once

#include "Runtime/Logging/LogAssert.h"

#include <cstdint>

inline void AudioWarning(const char* text, int32_t instanceID)
{
    ReportLogEntry(text, 0, "", 0, kLogModeWarning, instanceID);
}

inline void AudioError(const char* text, int32_t instanceID)
{
    ReportLogEntry(text, 0, "", 0, kLogModeError, instanceID);
}
