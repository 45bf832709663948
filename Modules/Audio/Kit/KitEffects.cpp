// The built-in DSP effects of createDSPByType: low and high pass, echo, distortion, chorus, the SFX
// reverb, the mixer and an oscillator, each with its parameters by index.
#include "KitInternal.h"

#include <cmath>

namespace AudioKit
{
namespace
{
// Implements the built-in effects as classes that turn a block of interleaved floats into another
// of the same size. CreateBuiltinEffect picks the class by type and gives it the sample rate,
// which must be set before the first Process because the timings and filters are worked out from
// it. Parameters are plain floats held by ParameterEffect and read again in each block. Effects
// with memory keep it between blocks, and those built on DelayLine allocate it in Process and pass
// the input through unchanged if that fails.
constexpr double kPi = 3.14159265358979323846;
// Sizes the per-channel state arrays of the pass filter and the reverb.
constexpr int kMaxEffectChannels = int(kMaxUnitChannels);

FMOD_DSP_PARAMETERDESC Parameter(const char* name, const char* label, float min, float max, float defaultValue)
{
    FMOD_DSP_PARAMETERDESC info = {};
    info.min = min;
    info.max = max;
    info.defaultval = defaultValue;
    CopyName(info.name, sizeof(info.name), name);
    CopyName(info.label, sizeof(info.label), label);
    // The description keeps the pointer itself, unlike the name and label, which are copied. The
    // name must therefore outlive the effect, as a string literal does.
    info.description = name;
    return info;
}

// Holds Count parameters and their descriptions. A derived constructor must fill m_Info first and
// call SetDefaults after, since the defaults are read from there. An index has to lie within 0 to
// Count - 1.
template<int Count>
class ParameterEffect : public BuiltinEffect
{
public:
    int ParameterCount() const override { return Count; }
    const FMOD_DSP_PARAMETERDESC& ParameterInfo(int index) const override { return m_Info[index]; }
    // Stores the value as given; the minimum and maximum in m_Info are not applied here.
    void SetParameter(int index, float value) override
    {
        m_Values[index] = value;
        m_Dirty = true;
    }
    float GetParameter(int index) const override { return m_Values[index]; }

protected:
    void SetDefaults()
    {
        for (int i = 0; i < Count; ++i)
            m_Values[i] = m_Info[i].defaultval;
        m_Dirty = true;
    }
    FMOD_DSP_PARAMETERDESC m_Info[Count];
    float m_Values[Count];
    // Tells an effect that values derived from its parameters are out of date. PassFilter acts on
    // it; the other effects here work theirs out in each Process.
    bool m_Dirty = true;
};

// A delay line of floats per channel, interleaved.
class DelayLine
{
public:
    ~DelayLine() { Free(m_Data, FMOD_MEMORY_DSP_CODEC); }
    // Makes the line the given size. It is called for every block, so a line that already fits is
    // left alone with its contents; a change of length or channel count starts again with silence.
    // Read, ReadWhole and Advance divide by the length and may be used only after this has
    // returned true.
    bool Ensure(uint32_t frames, int channels)
    {
        if (m_Data != nullptr && m_Frames == frames && m_Channels == channels)
            return true;
        Free(m_Data, FMOD_MEMORY_DSP_CODEC);
        m_Data = static_cast<float*>(Allocate(sizeof(float) * size_t(frames) * size_t(channels), FMOD_MEMORY_DSP_CODEC));
        // A failed allocation leaves a length of 0 and a null buffer, so the next Ensure tries
        // again.
        m_Frames = m_Data != nullptr ? frames : 0;
        m_Channels = channels;
        Clear();
        return m_Data != nullptr;
    }
    void Clear()
    {
        // Reset can come before the first Ensure, when there is no buffer yet.
        if (m_Data != nullptr)
            std::memset(m_Data, 0, sizeof(float) * size_t(m_Frames) * size_t(m_Channels));
        m_Write = 0;
    }
    // The value delay frames ago (0 < delay < length), with linear interpolation.
    float Read(int channel, double delay) const
    {
        // With the write index at 2, a length of 10 and a delay of 3.5, the position is -1.5 and
        // wraps to 8.5: half of slot 8 (4 frames ago) and half of slot 9 (3 frames ago).
        double position = double(m_Write) - delay;
        while (position < 0.0)
            position += double(m_Frames);
        const uint32_t a = uint32_t(position) % m_Frames;
        const uint32_t b = (a + 1) % m_Frames;
        const float t = float(position - std::floor(position));
        return m_Data[size_t(a) * m_Channels + channel] * (1.0f - t) + m_Data[size_t(b) * m_Channels + channel] * t;
    }
    float ReadWhole(int channel, uint32_t delay) const
    {
        // The length is added before the subtraction so that the unsigned sum cannot fall below
        // zero: index 2, length 10 and delay 3 give slot 9.
        const uint32_t index = (m_Write + m_Frames - delay % m_Frames) % m_Frames;
        return m_Data[size_t(index) * m_Channels + channel];
    }
    void Write(int channel, float value) { m_Data[size_t(m_Write) * m_Channels + channel] = value; }
    // All channels share one write index, so this is called once a frame, after every channel has
    // been written.
    void Advance() { m_Write = (m_Write + 1) % m_Frames; }
    bool Ready() const { return m_Data != nullptr; }
    uint32_t Frames() const { return m_Frames; }

private:
    float* m_Data = nullptr;
    uint32_t m_Frames = 0;
    int m_Channels = 0;
    uint32_t m_Write = 0;
};

// The low and high pass: one biquad per channel, cutoff (0) and resonance (1).
class PassFilter : public ParameterEffect<2>
{
public:
    explicit PassFilter(bool high) : m_High(high)
    {
        m_Info[0] = Parameter("Cutoff freq", "Hz", 10.0f, 22000.0f, 5000.0f);
        m_Info[1] = Parameter("Resonance", "", 1.0f, 10.0f, 1.0f);
        SetDefaults();
        // m_State has no initial value of its own, so the constructor has to clear it.
        Reset();
    }
    const char* Name() const override { return m_High ? "Highpass" : "Lowpass"; }
    void Reset() override { std::memset(m_State, 0, sizeof(m_State)); }
    void Process(const float* in, float* out, uint32_t frames, int channels) override
    {
        // The designed rate starts at 0, so the first block designs the filter; later ones do so
        // only after a change of parameter or rate.
        if (m_Dirty || m_Rate != m_DesignedRate)
            Design();
        // The state lives in locals, which the writes to out cannot alias. Each channel's filter
        // waits on its own last output, so stereo runs both channels side by side.
        const float b0 = m_B0, b1 = m_B1, b2 = m_B2, a1 = m_A1, a2 = m_A2;
        const size_t stride = size_t(channels);
        if (channels == 2)
        {
            // Both channels' state as one pair each, which the compiler keeps in one vector
            // register; every lane computes exactly what the loop below computes per channel.
            typedef float Pair __attribute__((vector_size(8)));
            Pair x1 = {m_State[0][0], m_State[1][0]}, x2 = {m_State[0][1], m_State[1][1]};
            Pair y1 = {m_State[0][2], m_State[1][2]}, y2 = {m_State[0][3], m_State[1][3]};
            for (uint32_t f = 0; f < frames; ++f)
            {
                // Both inputs of the frame are read before either output is written, so in and out
                // may be the same buffer.
                const Pair x = {in[size_t(f) * 2], in[size_t(f) * 2 + 1]};
                const Pair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                // The older value has to be moved on before the newer one replaces it.
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[size_t(f) * 2] = y[0];
                out[size_t(f) * 2 + 1] = y[1];
            }
            // The state goes back in the layout of the general loop, so a later block with another
            // channel count carries on from it.
            for (int c = 0; c < 2; ++c)
            {
                m_State[c][0] = x1[c];
                m_State[c][1] = x2[c];
                m_State[c][2] = y1[c];
                m_State[c][3] = y2[c];
            }
            return;
        }
        for (int c = 0; c < channels && c < kMaxEffectChannels; ++c)
        {
            float* s = m_State[c];
            float x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
            const float* source = in + c;
            float* target = out + c;
            for (uint32_t f = 0; f < frames; ++f)
            {
                const float x = source[size_t(f) * stride];
                const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                target[size_t(f) * stride] = y;
            }
            s[0] = x1;
            s[1] = x2;
            s[2] = y1;
            s[3] = y2;
        }
    }

private:
    // Works out the biquad for the cutoff and resonance, with all coefficients divided by a0 so
    // that Process needs no division. For a low pass at 12000 Hz, rate 48000 and resonance 1: w is
    // pi/2, alpha 0.7071 and a0 1.7071, which gives b0 and b2 0.2929, b1 0.5858, a1 0 and a2
    // 0.1716.
    void Design()
    {
        double cutoff = m_Values[0];
        // The cutoff must stay below half the rate, where sin(w) reaches 0 and the filter
        // degenerates. At 44100 Hz the limit is 21609, so the highest setting of 22000 is lowered
        // to that.
        const double nyquistGuard = 0.49 * double(m_Rate);
        if (cutoff > nyquistGuard)
            cutoff = nyquistGuard;
        const double w = 2.0 * kPi * cutoff / double(m_Rate);
        // Resonance 1 gives a q of 0.7071, the flattest response without a peak; higher values
        // raise a peak at the cutoff.
        const double q = 0.70710678 * double(m_Values[1]);
        const double alpha = std::sin(w) / (2.0 * q);
        const double cosine = std::cos(w);
        const double a0 = 1.0 + alpha;
        if (m_High)
        {
            // These make the gain 0 at 0 Hz, while the low pass set below has a gain of exactly 1
            // there.
            m_B0 = float((1.0 + cosine) / 2.0 / a0);
            m_B1 = float(-(1.0 + cosine) / a0);
        }
        else
        {
            m_B0 = float((1.0 - cosine) / 2.0 / a0);
            m_B1 = float((1.0 - cosine) / a0);
        }
        m_B2 = m_B0;
        m_A1 = float(-2.0 * cosine / a0);
        m_A2 = float((1.0 - alpha) / a0);
        m_Dirty = false;
        m_DesignedRate = m_Rate;
    }
    bool m_High;
    int m_DesignedRate = 0;
    float m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
    // For each channel: the last two inputs, then the last two outputs, newest first in each pair.
    float m_State[kMaxEffectChannels][4];
};

// Echo: delay (0, ms), decay (1), channels (2, kept), dry (3) and wet (4).
class Echo : public ParameterEffect<5>
{
public:
    Echo()
    {
        // The maximum of 5000 ms goes with the 5.0 seconds of line that Process asks for; raise
        // one and the other must follow.
        m_Info[0] = Parameter("Delay", "ms", 10.0f, 5000.0f, 500.0f);
        m_Info[1] = Parameter("Decay", "", 0.0f, 1.0f, 0.5f);
        m_Info[2] = Parameter("Max channels", "", 0.0f, 16.0f, 0.0f);
        m_Info[3] = Parameter("Dry mix", "", 0.0f, 1.0f, 1.0f);
        m_Info[4] = Parameter("Wet mix", "", 0.0f, 1.0f, 1.0f);
        SetDefaults();
    }
    const char* Name() const override { return "Echo"; }
    void Reset() override { m_Line.Clear(); }
    void Process(const float* in, float* out, uint32_t frames, int channels) override
    {
        // Room for the longest delay at this rate.
        if (!m_Line.Ensure(uint32_t(double(m_Rate) * 5.0) + 2, channels))
        {
            std::memcpy(out, in, sizeof(float) * size_t(frames) * size_t(channels));
            return;
        }
        // In whole frames: 500 ms at 48000 Hz is 24000.
        const uint32_t delay = uint32_t(double(m_Values[0]) * 0.001 * double(m_Rate));
        for (uint32_t f = 0; f < frames; ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float x = in[size_t(f) * channels + c];
                // A delay of 0 would read the slot about to be written, which holds the oldest
                // sound in the line, so 1 is the least.
                const float echoed = m_Line.ReadWhole(c, delay < 1 ? 1 : delay);
                // The echo is fed back into the line scaled by the decay: at 0.5 a click returns
                // at full level, then at a half, then at a quarter, each time before the wet mix
                // is applied.
                m_Line.Write(c, x + echoed * m_Values[1]);
                out[size_t(f) * channels + c] = x * m_Values[3] + echoed * m_Values[4];
            }
            m_Line.Advance();
        }
    }

private:
    DelayLine m_Line;
};

// Bends each sample along (1 + k)x / (1 + k|x|), which lifts quiet parts and leaves 0 and full
// scale where they are. At level 0.5, k is 2 and an input of 0.5 becomes 1.5 / 2 = 0.75; at level
// 0 the sound is unchanged.
class Distortion : public ParameterEffect<1>
{
public:
    Distortion()
    {
        m_Info[0] = Parameter("Level", "", 0.0f, 1.0f, 0.5f);
        SetDefaults();
    }
    const char* Name() const override { return "Distortion"; }
    void Reset() override {}
    void Process(const float* in, float* out, uint32_t frames, int channels) override
    {
        // A level of 1 would divide by zero in the next step; the cap keeps k near 1998.
        const float level = m_Values[0] > 0.999f ? 0.999f : m_Values[0];
        const float k = 2.0f * level / (1.0f - level);
        for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
            out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    }
};

// Chorus: dry (0), three taps' wet levels (1-3), delay (4, ms), rate (5, Hz), depth (6), feedback (7).
class Chorus : public ParameterEffect<8>
{
public:
    Chorus()
    {
        m_Info[0] = Parameter("Dry mix", "", 0.0f, 1.0f, 0.5f);
        m_Info[1] = Parameter("Wet mix tap 1", "", 0.0f, 1.0f, 0.5f);
        m_Info[2] = Parameter("Wet mix tap 2", "", 0.0f, 1.0f, 0.5f);
        m_Info[3] = Parameter("Wet mix tap 3", "", 0.0f, 1.0f, 0.5f);
        m_Info[4] = Parameter("Delay", "ms", 0.1f, 100.0f, 40.0f);
        m_Info[5] = Parameter("Rate", "Hz", 0.0f, 20.0f, 0.8f);
        m_Info[6] = Parameter("Depth", "", 0.0f, 1.0f, 0.03f);
        m_Info[7] = Parameter("Feedback", "", 0.0f, 1.0f, 0.0f);
        SetDefaults();
    }
    const char* Name() const override { return "Chorus"; }
    void Reset() override
    {
        m_Line.Clear();
        m_Phase = 0.0;
    }
    void Process(const float* in, float* out, uint32_t frames, int channels) override
    {
        // A quarter of a second covers the longest swing: 100 ms at full depth reaches 200 ms.
        if (!m_Line.Ensure(uint32_t(double(m_Rate) * 0.25) + 4, channels))
        {
            std::memcpy(out, in, sizeof(float) * size_t(frames) * size_t(channels));
            return;
        }
        const double base = double(m_Values[4]) * 0.001 * double(m_Rate);
        const double step = 2.0 * kPi * double(m_Values[5]) / double(m_Rate);
        for (uint32_t f = 0; f < frames; ++f)
        {
            // The tap delays are worked out once a frame and shared by all channels, so the
            // channels sway together.
            double taps[3];
            for (int t = 0; t < 3; ++t)
            {
                // The three taps follow one sine a third of a turn apart. With the defaults at
                // 48000 Hz the base is 1920 frames and each tap swings about 58 frames either way.
                const double delay = base * (1.0 + double(m_Values[6]) * std::sin(m_Phase + 2.0 * kPi * t / 3.0));
                // At least 1 keeps Read away from the slot not yet written in this frame, and the
                // upper limit keeps the interpolated pair inside the line.
                taps[t] = delay < 1.0 ? 1.0 : (delay > double(m_Line.Frames() - 2) ? double(m_Line.Frames() - 2) : delay);
            }
            for (int c = 0; c < channels; ++c)
            {
                const float x = in[size_t(f) * channels + c];
                float wet = 0.0f;
                for (int t = 0; t < 3; ++t)
                    wet += m_Line.Read(c, taps[t]) * m_Values[1 + t];
                // Only the first tap feeds back. The write comes after the reads, as the taps
                // count back from the frame before this one.
                m_Line.Write(c, x + m_Line.Read(c, taps[0]) * m_Values[7]);
                out[size_t(f) * channels + c] = x * m_Values[0] + wet;
            }
            m_Line.Advance();
            m_Phase += step;
            // Keeps the phase small so that it loses no precision over a long run; a step is far
            // below a full turn, so one subtraction is enough.
            if (m_Phase > 2.0 * kPi)
                m_Phase -= 2.0 * kPi;
        }
    }

private:
    DelayLine m_Line;
    double m_Phase = 0.0;
};

// The SFX reverb, levels in millibels: dry (0), room (1), room HF (2), decay time (3), decay HF ratio
// (4), reflections (5) and their delay (6), reverb (7) and its delay (8), diffusion (9), density
// (10), HF reference (11), room LF (12), LF reference (13). Early reflections from one tap, the late
// tail from four damped combs and two all-passes per channel.
class SFXReverb : public ParameterEffect<14>
{
public:
    SFXReverb()
    {
        m_Info[0] = Parameter("Dry Level", "mB", -10000.0f, 0.0f, 0.0f);
        // At the default of -10000 mB the wet sound is 100 dB down, so a new reverb is all but dry
        // until Room is raised.
        m_Info[1] = Parameter("Room", "mB", -10000.0f, 0.0f, -10000.0f);
        m_Info[2] = Parameter("Room HF", "mB", -10000.0f, 0.0f, 0.0f);
        m_Info[3] = Parameter("Decay Time", "s", 0.1f, 20.0f, 1.0f);
        m_Info[4] = Parameter("Decay HF Ratio", "", 0.1f, 2.0f, 0.5f);
        m_Info[5] = Parameter("Reflections", "mB", -10000.0f, 1000.0f, -10000.0f);
        m_Info[6] = Parameter("Reflect Delay", "s", 0.0f, 0.3f, 0.02f);
        m_Info[7] = Parameter("Reverb", "mB", -10000.0f, 2000.0f, 0.0f);
        m_Info[8] = Parameter("Reverb Delay", "s", 0.0f, 0.1f, 0.04f);
        m_Info[9] = Parameter("Diffusion", "%", 0.0f, 100.0f, 100.0f);
        m_Info[10] = Parameter("Density", "%", 0.0f, 100.0f, 100.0f);
        m_Info[11] = Parameter("HF Reference", "Hz", 20.0f, 20000.0f, 5000.0f);
        m_Info[12] = Parameter("Room LF", "mB", -10000.0f, 0.0f, 0.0f);
        m_Info[13] = Parameter("LF Reference", "Hz", 20.0f, 1000.0f, 250.0f);
        SetDefaults();
    }
    const char* Name() const override { return "SFX Reverb"; }
    // Clears the filter memories along with the lines; anything left in either would ring on into
    // the next sound.
    void Reset() override
    {
        m_Delay.Clear();
        for (DelayLine& comb : m_Combs)
            comb.Clear();
        for (DelayLine& pass : m_AllPasses)
            pass.Clear();
        std::memset(m_Damp, 0, sizeof(m_Damp));
        std::memset(m_Tone, 0, sizeof(m_Tone));
    }
    void Process(const float* in, float* out, uint32_t frames, int channels) override
    {
        // 0.45 seconds hold the longest pre-delay, 0.3 for the reflections plus 0.1 for the tail.
        const bool ready = m_Delay.Ensure(uint32_t(double(m_Rate) * 0.45) + 2, channels) && EnsureTail(channels);
        if (!ready)
        {
            std::memcpy(out, in, sizeof(float) * size_t(frames) * size_t(channels));
            return;
        }
        const float dry = MillibelsToGain(m_Values[0]);
        const float room = MillibelsToGain(m_Values[1]);
        const float roomHF = MillibelsToGain(m_Values[2]);
        const float roomLF = MillibelsToGain(m_Values[12]);
        const float reflections = MillibelsToGain(m_Values[5]);
        const float late = MillibelsToGain(m_Values[7]);
        const uint32_t reflectDelay = uint32_t(double(m_Values[6]) * m_Rate) + 1;
        // The tail's delay counts from the reflections, not from the input: 0.02 and 0.04 s put it
        // about 0.06 s behind. The added 1 keeps the delay above 0.
        const uint32_t lateDelay = uint32_t(double(m_Values[6] + m_Values[8]) * m_Rate) + 1;
        // Density scales the comb lengths from half at 0 to full at 100, so the repeats lie closer
        // together at low settings.
        const float density = 0.5f + 0.5f * m_Values[10] / 100.0f;
        // Stays at or below 0.7, as an all-pass is stable only with a gain under 1.
        const float diffusion = 0.7f * m_Values[9] / 100.0f;
        const float hfCoefficient = float(std::exp(-2.0 * kPi * double(m_Values[11]) / double(m_Rate)));
        const float lfCoefficient = float(std::exp(-2.0 * kPi * double(m_Values[13]) / double(m_Rate)));
        // An HF ratio of 1 or more gives no damping, and 0.5 gives 0.3; a higher value makes the
        // treble die sooner.
        const float damping = (1.0f - (m_Values[4] > 1.0f ? 1.0f : m_Values[4])) * 0.6f;
        float feedback[4];
        uint32_t combDelay[4];
        for (int k = 0; k < 4; ++k)
        {
            combDelay[k] = uint32_t(double(kCombSeconds[k]) * density * m_Rate) + 1;
            // Sets the loss per pass so that the tail falls by 60 dB, a factor of 1000, in the
            // decay time. At 48000 Hz, full density and 1 s, the first comb is 1426 frames long
            // and feeds back about 0.81. The result is below 1 for any positive decay time, so the
            // tail dies away.
            feedback[k] = float(std::pow(10.0, -3.0 * double(combDelay[k]) / double(m_Rate) / double(m_Values[3])));
        }
        for (uint32_t f = 0; f < frames; ++f)
        {
            for (int c = 0; c < channels; ++c)
            {
                const float x = in[size_t(f) * channels + c];
                // Written before the reads, which is fine as both delays are at least 1 and so
                // reach only earlier frames.
                m_Delay.Write(c, x);
                const float early = m_Delay.ReadWhole(c, reflectDelay) * reflections;
                const float tailInput = m_Delay.ReadWhole(c, lateDelay);
                float tail = 0.0f;
                // Each channel's combs run a little apart so that the channels do not sound alike.
                for (int k = 0; k < 4; ++k)
                {
                    const float delayed = m_Combs[k].ReadWhole(c, combDelay[k] + uint32_t(c) * 7u);
                    float& damp = m_Damp[c][k];
                    // A one-pole low pass inside the loop: each trip round the comb takes off more
                    // treble, as a real room does.
                    damp = delayed * (1.0f - damping) + damp * damping;
                    m_Combs[k].Write(c, tailInput + damp * feedback[k]);
                    tail += delayed;
                }
                // Averages the four combs so that their sum does not grow with their number.
                tail *= 0.25f;
                for (int k = 0; k < 2; ++k)
                {
                    const uint32_t delay = uint32_t(double(kAllPassSeconds[k]) * m_Rate) + 1;
                    const float delayed = m_AllPasses[k].ReadWhole(c, delay);
                    // The same gain goes in with a plus here and out with a minus below; that
                    // pairing makes the stage all-pass, smearing the echoes without colouring
                    // them. With diffusion at 0 it is a plain delay.
                    const float fed = tail + delayed * diffusion;
                    m_AllPasses[k].Write(c, fed);
                    tail = delayed - fed * diffusion;
                }
                // Room shapes the wet sound: its high and low parts weighed apart.
                float wet = early + tail * late;
                float* tone = m_Tone[c];
                tone[0] = wet * (1.0f - hfCoefficient) + tone[0] * hfCoefficient;
                const float low = tone[0];
                tone[1] = wet * (1.0f - lfCoefficient) + tone[1] * lfCoefficient;
                const float lowest = tone[1];
                // Splits the wet sound into below the LF reference, between the two references and
                // above the HF reference, and weighs the outer bands. With both gains at 1 the
                // parts add up to the wet sound again.
                wet = lowest * roomLF + (low - lowest) + (wet - low) * roomHF;
                out[size_t(f) * channels + c] = x * dry + wet * room;
            }
            m_Delay.Advance();
            for (DelayLine& comb : m_Combs)
                comb.Advance();
            for (DelayLine& pass : m_AllPasses)
                pass.Advance();
        }
    }

private:
    // The lengths are uneven so that the repeats of the combs seldom coincide, which would be
    // heard as a pitch.
    static constexpr float kCombSeconds[4] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    static constexpr float kAllPassSeconds[2] = {0.005f, 0.0017f};
    // Sizes the lines for full density plus 7 frames for each of 16 channels, the offset Process
    // adds. Density is left out of the size so that changing it does not reallocate the lines and
    // cut the tail.
    bool EnsureTail(int channels)
    {
        for (int k = 0; k < 4; ++k)
            if (!m_Combs[k].Ensure(uint32_t(double(kCombSeconds[k]) * m_Rate) + 16u * 7u + 4u, channels))
                return false;
        for (int k = 0; k < 2; ++k)
            if (!m_AllPasses[k].Ensure(uint32_t(double(kAllPassSeconds[k]) * m_Rate) + 4u, channels))
                return false;
        return true;
    }
    DelayLine m_Delay;
    DelayLine m_Combs[4];
    DelayLine m_AllPasses[2];
    float m_Damp[kMaxEffectChannels][4] = {};
    float m_Tone[kMaxEffectChannels][2] = {};
};

// A plain gain on every sample, up to 4 times; it keeps no state between blocks.
class Mixer : public ParameterEffect<1>
{
public:
    Mixer()
    {
        m_Info[0] = Parameter("Gain", "", 0.0f, 4.0f, 1.0f);
        SetDefaults();
    }
    const char* Name() const override { return "Mixer"; }
    void Reset() override {}
    void Process(const float* in, float* out, uint32_t frames, int channels) override
    {
        for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i)
            out[i] = in[i] * m_Values[0];
    }
};

// A sine in every channel: rate (0, Hz) and amplitude (1).
class Oscillator : public ParameterEffect<2>
{
public:
    Oscillator()
    {
        m_Info[0] = Parameter("Rate", "Hz", 1.0f, 22000.0f, 220.0f);
        m_Info[1] = Parameter("Amplitude", "", 0.0f, 1.0f, 1.0f);
        SetDefaults();
        // Marks the effect as one that makes its own sound; Process ignores its input.
        m_Generates = true;
    }
    const char* Name() const override { return "Oscillator"; }
    void Reset() override { m_Phase = 0.0; }
    void Process(const float*, float* out, uint32_t frames, int channels) override
    {
        // The angle moved per frame. The phase carries over between blocks, so the wave goes on
        // without a jump, even when the rate changes.
        const double step = 2.0 * kPi * double(m_Values[0]) / double(m_Rate);
        for (uint32_t f = 0; f < frames; ++f)
        {
            const float value = float(std::sin(m_Phase)) * m_Values[1];
            for (int c = 0; c < channels; ++c)
                out[size_t(f) * channels + c] = value;
            m_Phase += step;
            if (m_Phase > 2.0 * kPi)
                m_Phase -= 2.0 * kPi;
        }
    }

private:
    double m_Phase = 0.0;
};
}

// Creates the effect for a type, with its default parameters and the rate set. Null means either a
// type not listed here or a failed allocation. No pointer is kept, so the caller owns the result.
BuiltinEffect* CreateBuiltinEffect(FMOD_DSP_TYPE type, int rate)
{
    BuiltinEffect* effect = nullptr;
    switch (type)
    {
    case FMOD_DSP_TYPE_LOWPASS: effect = New<PassFilter>(FMOD_MEMORY_DSP_CODEC, false); break;
    case FMOD_DSP_TYPE_HIGHPASS: effect = New<PassFilter>(FMOD_MEMORY_DSP_CODEC, true); break;
    case FMOD_DSP_TYPE_ECHO: effect = New<Echo>(FMOD_MEMORY_DSP_CODEC); break;
    case FMOD_DSP_TYPE_DISTORTION: effect = New<Distortion>(FMOD_MEMORY_DSP_CODEC); break;
    case FMOD_DSP_TYPE_CHORUS: effect = New<Chorus>(FMOD_MEMORY_DSP_CODEC); break;
    case FMOD_DSP_TYPE_SFXREVERB: effect = New<SFXReverb>(FMOD_MEMORY_DSP_CODEC); break;
    case FMOD_DSP_TYPE_MIXER: effect = New<Mixer>(FMOD_MEMORY_DSP_CODEC); break;
    case FMOD_DSP_TYPE_OSCILLATOR: effect = New<Oscillator>(FMOD_MEMORY_DSP_CODEC); break;
    default: return nullptr;
    }
    if (effect != nullptr)
        effect->SetRate(rate);
    return effect;
}
}
