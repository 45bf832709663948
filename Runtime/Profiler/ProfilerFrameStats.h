// The per-frame counter record of the profiler and its flat form as 32-bit words: byte counts in
// KiB, booleans as whole words, object counts per class by persistent type id.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct ProfilerFrameStats
{
    explicit ProfilerFrameStats(MemLabel classTableLabel);

    // Group A: 33 counters, the object counts by runtime type index, 16 counters.
    uint32_t groupA[33];
    dynamic_array<uint32_t> objectCountsByType;
    uint32_t groupATail[16];
    // Group B as kept: B1-B13, the flag B14, B15-B26, then B27 B29 B31 B33 B28 B30 B32 B34, then B35-B51.
    uint32_t groupBHead[13];
    bool groupBFlag;
    uint32_t groupBMiddle[12];
    uint32_t groupBPaired[8];
    uint32_t groupBTail[17];
    uint32_t groupC[15];
    uint32_t groupD[29];
    uint32_t groupE[19];
    uint32_t groupF[20];
    uint32_t groupG[3];
    uint32_t groupGUnsent[8];
    uint32_t groupH[45];
    uint32_t groupI[13];
    uint32_t groupJ[18];
    uint32_t groupK[18];
    uint32_t groupKUnsent[10];
    uint32_t groupL[16];
    // Kept in the record, never written.
    EngineString unsentText;
};

// Largest class table a reader accepts: far above any type registry.
inline constexpr uint32_t kMaxFrameStatsClassCount = 65536;

// Appends the words of the record (298 + 2 x classes with a count).
void WriteFrameStats(const ProfilerFrameStats& record, dynamic_array<uint32_t>& words);
// Reads the words at *position (advancing it) into the record; never reads at or past end.
// False when the words end early or the class table is larger than any reader keeps.
bool ReadFrameStats(ProfilerFrameStats& record, const uint32_t** position, const uint32_t* end);

void AppendWordsOfRun(dynamic_array<uint32_t>& words, const uint32_t* run, uint32_t count);
bool ReadWordsOfRun(uint32_t* run, uint32_t count, const uint32_t** position, const uint32_t* end);
// length / 4 + 1 words holding the text and at least one terminating zero.
void AppendStringToWords(dynamic_array<uint32_t>& words, const char* text);
