// The mixer's own effects on blocks of samples: the fader's pass-through at a gain close to one
// and its ramp, the send's per-sample level ramp, the receive adding without clearing, the duck's
// parameter indices and attack, and metering of at most eight channels.
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Both pointers are borrowed, so the state record and the side-chain buffer must outlive the
// returned value. Everything else is zeroed.
AudioEffectState StateWith(void* effectData, float* sideChain = nullptr)
{
    AudioEffectState state{};
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    return state;
}
}

TEST(AudioMixerEffects, FaderCopiesNearAGainOfOneAndRampsOtherwise)
{
    AudioMixerFaderState fader{};
    InitAudioMixerFaderState(fader, 48000.0f);
    fader.flags = kAudioMixerFaderApplyVolume;
    AudioEffectState state = StateWith(&fader);
    std::vector<float> in(8, 1.0f), out(8, 0.0f);

    // The stored volume is far from 1 on purpose: if the ramp ran, the output would differ from
    // the input. The target of 1.0005 lies within the 0.001 tolerance.
    fader.currentVolume = 0.3f;
    fader.targetVolume = 1.0005f;
    ProcessAudioMixerFader(&state, in.data(), out.data(), 4, 2, 2);
    EXPECT_EQ(in, out);
    EXPECT_EQ(0.3f, fader.currentVolume) << "within 0.001 of 1 the current volume is left as it was";

    fader.currentVolume = 1.0f;
    fader.targetVolume = 0.5f;
    // The step is (0.5 - 1) / 4 = -0.125 per frame, applied before the first frame is written.
    ProcessAudioMixerFader(&state, in.data(), out.data(), 4, 2, 2);
    // Per frame, both channels of a frame alike, ending at the target.
    const float expected[] = {0.875f, 0.875f, 0.75f, 0.75f, 0.625f, 0.625f, 0.5f, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(expected[i], out[size_t(i)]) << i;
    EXPECT_EQ(0.5f, fader.currentVolume);
}

TEST(AudioMixerEffects, MeteringCoversAtMostEightChannels)
{
    AudioMixerFaderState fader{};
    InitAudioMixerFaderState(fader, 48000.0f);
    fader.flags = kAudioMixerFaderMeter;
    AudioEffectState state = StateWith(&fader);
    // Two more channels than the meter arrays hold, so the limit on metered channels is really
    // exercised.
    const int channels = 10;
    std::vector<float> in(size_t(channels) * 16, 0.0f), out(in.size());
    for (size_t f = 0; f < 16; ++f)
        in[f * channels + 9] = 1.0f; // only the tenth channel is loud
    // A single loud sample in the first frame of channel 3. The 15 silent frames after it each
    // multiply the peak by peakRelease.
    in[3] = 0.25f;
    ProcessAudioMixerFader(&state, in.data(), out.data(), 16, channels, channels);
    EXPECT_NEAR(0.25f * std::pow(fader.peakRelease, 15.0f), fader.channels[3].peak, 1e-6f) << "the peak decays per frame after the first";
    EXPECT_LT(fader.blockPeak.load(), 0.5f) << "the tenth channel is not metered";
}

TEST(AudioMixerEffects, SendRampsPerSampleAndReceiveAddsWithoutClearing)
{
    std::vector<float> buffer(4, 0.0f);
    // Target 1, current level 0: over 2 frames of 2 channels the level rises by 0.25 for each
    // value, 0.25, 0.5, 0.75 and 1.
    AudioMixerSendState send{{1.0f}, 0.0f, buffer.data()};
    AudioEffectState sendState = StateWith(&send);
    std::vector<float> in(4, 1.0f), out(4, 0.0f);
    ProcessAudioMixerSend(&sendState, in.data(), out.data(), 2, 2, 2);
    EXPECT_EQ(in, out);
    // Two samples of one frame get different levels.
    EXPECT_FLOAT_EQ(0.25f, buffer[0]);
    EXPECT_FLOAT_EQ(0.5f, buffer[1]);
    EXPECT_FLOAT_EQ(1.0f, buffer[3]);
    EXPECT_EQ(1.0f, send.currentLevel);

    // The receive needs no state record, only the side-chain buffer, here the one the send has
    // just filled. The first output is 1 + 0.25 and the last 1 + 1.
    AudioEffectState receive = StateWith(nullptr, buffer.data());
    ProcessAudioMixerReceive(&receive, in.data(), out.data(), 2, 2, 2);
    EXPECT_FLOAT_EQ(1.25f, out[0]);
    EXPECT_FLOAT_EQ(2.0f, out[3]);
    EXPECT_FLOAT_EQ(0.25f, buffer[0]) << "the receive leaves its buffer as it was";
}

TEST(AudioMixerEffects, DuckIgnoresUnknownIndicesAndJumpsWithoutAttack)
{
    AudioMixerDuckState duck{};
    InitAudioMixerDuckState(duck, 48000.0f);
    float before[7];
    for (int i = 0; i < 7; ++i)
        before[i] = duck.parameters[i].load();
    // One index below the range, the first one past it and one far outside. The value 5 differs
    // from every default, so a stray write would show.
    for (int index : {-1, 7, 100})
        SetAudioMixerDuckParameter(duck, index, 5.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(before[i], duck.parameters[i].load());
    // A zero attack time makes the attack factor 1, so one frame is enough to reach the detected
    // level.
    SetAudioMixerDuckParameter(duck, 2, 0.0f); // attack time 0
    std::vector<float> side(2, 0.5f), in(2, 0.0f), out(2, 0.0f);
    AudioEffectState state = StateWith(&duck, side.data());
    // The side-chain mix is 1 by default, so only the side chain counts and the detected power is
    // 0.5 * 0.5 = 0.25. A single frame does not reach the eighth-frame gain update, so this checks
    // the envelope alone.
    ProcessAudioMixerDuck(&state, in.data(), out.data(), 1, 2, 2);
    EXPECT_NEAR(0.25f, duck.envelope.load(), 1e-6f) << "the envelope jumps to the detected level";
    float query[2];
    QueryAudioMixerDuck(duck, query);
    EXPECT_NEAR(10.0f * std::log10(0.25f), query[0], 1e-4f);
}

TEST(AudioMixerEffects, AWrappedDefinitionKeepsAtMost31NameBytes)
{
    // Taken by value, so overwriting the name leaves the shared table untouched.
    AudioEffectDefinition definition = GetAudioMixerEffectDefinition("Send");
    // Fills the whole field and leaves no terminator, so the length check below passes only if the
    // wrapper ends the name itself.
    std::memset(definition.name, 'x', sizeof(definition.name));
    AudioEffectWrapper wrapper;
    ASSERT_TRUE(wrapper.SetDefinition(definition));
    EXPECT_EQ(31u, std::strlen(wrapper.GetDefinition()->name));
}
