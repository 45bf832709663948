// The process-wide random generator and its seeding from the calendar time before main.
#include "Runtime/Math/Random.h"

#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <ctime>

namespace
{
    // The state of seed 0 until the start-up seeding runs.
    constinit RandomState s_GlobalRandom = {0, 1, 1812433254u, 1900727103u};

    // Seeded at start-up from the calendar time, so that a player that never seeds the
    // generator draws a different sequence on every start in another second.
    void SeedGlobalRandomAtStartUp(void*)
    {
        SeedGlobalRandomFromTime(static_cast<uint32_t>(std::time(nullptr)));
    }

    RegisterRuntimeInitializeAndCleanup s_GlobalRandomRegistration(SeedGlobalRandomAtStartUp, nullptr, 0);
}

RandomState* GetGlobalRandom()
{
    return &s_GlobalRandom;
}

void SeedGlobalRandomFromTime(uint32_t secondsSinceEpoch)
{
    s_GlobalRandom.InitState(secondsSinceEpoch);
}
