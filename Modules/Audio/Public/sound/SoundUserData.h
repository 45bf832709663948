// The record the engine attaches to the kit's sounds and channels as their user data, so that a
// callback that gets a kit object finds the engine object; readers check its tag first.
#pragma once

#include <cstdint>

struct SoundUserData
{
    uint32_t tag;
    void* owner;
    const char* typeName;
};

// The type-name texts the tags are computed from.
extern const char* const kSoundInstanceUserDataName;
extern const char* const kSoundChannelUserDataName;
// CRC-32 of each text, computed once on first use (safe when two threads ask first together).
uint32_t GetSoundInstanceUserDataTag();
uint32_t GetSoundChannelUserDataTag();
