// The engine's wall-clock stopwatch: seconds since it was first asked.
#pragma once

// 0.0 on the first call; later calls follow the wall clock, so a change of the system time moves
// the result by the same amount (backwards included).
double GetElapsedRealtime();

// Test seams: replace the wall clock (seconds since 1970; null restores it) and forget the base.
typedef double (*WallClockSeconds)();
void SetElapsedRealtimeClockForTesting(WallClockSeconds clock);
void ResetElapsedRealtimeForTesting();
