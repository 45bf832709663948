// The clocks of the time manager that the delayed-call manager reads. The player shell's time
// manager writes them; tests set them directly.
#pragma once

#include <cstdint>

struct TimeManagerClocks
{
    double fixedTime;
    double frameTime;
    // Inside a fixed step the fixed-step time, otherwise the frame time.
    double currentTime;
    int32_t frameCount;
};

TimeManagerClocks& GetTimeManagerClocks();
