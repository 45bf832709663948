// The internal calls of KavriEngine.Time: the time manager's clocks as scripts see them.
#pragma once

#include <cstdint>

// The registrar of the core table's Time group (installed by static registration).
void RegisterTimeBindings();

// Time.frameCount: the time manager's frame count (0 before the time manager exists).
int32_t Time_get_frameCount();
// Time.time: the time manager's current time in seconds, the start of this frame (0 before the
// time manager exists).
float Time_get_time();
