// Storage of the time manager's clocks (all zero at start).
#include "Runtime/Objects/TimeManagerClocks.h"

static TimeManagerClocks s_Clocks = {0.0, 0.0, 0.0, 0};

TimeManagerClocks& GetTimeManagerClocks()
{
    return s_Clocks;
}
