// The stored class names of the mixer's classes for persistent pointers to them, usable where the
// classes are only declared (sources and the mixer classes point at each other).
#pragma once

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/PPtr.h"

class AudioMixer;
class AudioMixerGroup;
class AudioMixerSnapshot;

template<>
struct PPtrClassName<AudioMixer>
{
    static const char* Get() { return kTypeRecordAudioMixer.className; }
};
template<>
struct PPtrClassName<AudioMixerGroup>
{
    static const char* Get() { return kTypeRecordAudioMixerGroup.className; }
};
template<>
struct PPtrClassName<AudioMixerSnapshot>
{
    static const char* Get() { return kTypeRecordAudioMixerSnapshot.className; }
};
