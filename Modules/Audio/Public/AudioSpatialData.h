// The records the spatializer and ambisonic-decoder plug-ins read on the mixer thread while an
// audio source writes them on the main thread once per update: the listener and source matrices
// in two slots, the published one named by an atomic index (the source writes the other slot,
// then publishes it), and every value a single atomic word, so no read of the mixer races a
// write of the main thread.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <atomic>
#include <cstdint>

class Matrix4x4f;

// (plug-in state, distance, attenuation in, attenuation out) -> 0 when it gave an attenuation.
typedef int (*AudioDistanceAttenuationCallback)(void* state, float distance, float attenuationIn, float* attenuationOut);

struct AudioSpatialMatrices
{
    std::atomic<float> listener[16];
    std::atomic<float> source[16];
};

struct SpatializerData
{
    SpatializerData();
    SpatializerData(const SpatializerData&) = delete;
    SpatializerData& operator=(const SpatializerData&) = delete;

    // Main thread: writes the slot not published, then publishes it.
    void PublishMatrices(const Matrix4x4f& listenerMatrix, const Matrix4x4f& sourceMatrix);
    // Any thread: the published pair (16 floats each, column major).
    void ReadMatrices(float* listenerMatrix, float* sourceMatrix) const;

    AudioSpatialMatrices matrices[2];
    std::atomic<uint32_t> publishedMatrices;
    std::atomic<float> spatialBlend;
    std::atomic<float> reverbZoneMix;
    std::atomic<float> spread;
    std::atomic<float> stereoPan;
    std::atomic<AudioDistanceAttenuationCallback> distanceAttenuationCallback;
};

// The source's own record for an ambisonic decoder (label "Audio"): the spatializer's members,
// the output channel count, and the decoder's parameter values (+infinity: never set).
struct AmbisonicData
{
    AmbisonicData();

    SpatializerData spatial;
    std::atomic<int32_t> outputChannelCount;
    dynamic_array<float> parameters;
};
