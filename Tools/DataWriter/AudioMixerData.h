// Builds a mixer constant from a plain description: what the data builder writes into a mixer
// asset and what tests build graphs with. Each group owns two parameters, its volume in dB and
// its pitch; effects' parameters follow in effect order.
#pragma once

#include "Modules/Audio/Public/AudioMixerConstant.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationAllocator;

struct AudioMixerGraphDescription
{
    struct Group
    {
        std::string name;
        int32_t parent = -1;
        bool mute = false;
        bool solo = false;
        bool bypassEffects = false;
        GUID guid;
    };
    struct Effect
    {
        int32_t type = -2;
        uint32_t group = 0;
        uint32_t sendTarget = kAudioMixerNoIndex;
        bool hasWetLevel = false;
        bool bypass = false;
        uint32_t parameterCount = 0;
        GUID guid;
    };
    struct Snapshot
    {
        std::string name;
        // Values by parameter index; missing ones are 0 dB volumes and pitch 1.
        std::vector<std::pair<uint32_t, float>> values;
        std::vector<std::pair<uint32_t, uint32_t>> transitions;
        GUID guid;
    };
    struct Exposed
    {
        std::string name;
        uint32_t parameter = 0;
    };

    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<Exposed> exposed;
    std::vector<std::string> pluginNames;

    static uint32_t VolumeIndex(uint32_t group) { return group * 2; }
    static uint32_t PitchIndex(uint32_t group) { return group * 2 + 1; }
    // The parameter indices of an effect: its wet level first when it has one, then its own.
    uint32_t EffectParameterBase(uint32_t effect) const;
    uint32_t ParameterCount() const;
};

// Null when the allocator refuses.
AudioMixerConstant* BuildAudioMixerConstant(const AudioMixerGraphDescription& description, AnimationAllocator& allocator);
