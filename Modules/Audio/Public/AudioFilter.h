// The built-in filter components: AudioFilter, the base that owns one kit DSP unit of a built-in
// type (created on demand, bypassed while the component is disabled) and the four filters that are
// plain parameter sets (high pass, echo, distortion, chorus). The reverb and low-pass filters
// have files of their own. A filter does not place its unit: the source or listener on the same
// game object puts it into its chain.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

// The type value that stands for no unit.
inline constexpr int32_t kAudioFilterNoDSP = 65536;

class AudioFilter : public Behaviour
{
public:
    typedef Behaviour Super;

    AudioFilter(MemLabel label, int32_t dspType);
    ~AudioFilter() override {}

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    // Values read from a file are clamped before use.
    void PostRead() override { CheckConsistency(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // Pushes the parameters into the unit (nothing without one); the setters call it.
    void Update() override {}
    // The unit, made (bypassed unless enabled) when missing and audio runs.
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    void ReleaseDSP();
    int32_t GetDSPType() const { return m_DSPType; }

protected:
    // A parameter of the unit; results are not looked at.
    void SetParameter(int index, float value);

    int32_t m_DSPType;
    FMOD::DSP* m_DSP;

private:
    bool CreateDSP();
};

class AudioHighPassFilter : public AudioFilter
{
public:
    typedef AudioFilter Super;

    explicit AudioHighPassFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_CutoffFrequency;
    float m_HighpassResonanceQ;
};

class AudioEchoFilter : public AudioFilter
{
public:
    typedef AudioFilter Super;

    explicit AudioEchoFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    // Milliseconds, stored unsigned and clamped as a signed value.
    uint32_t m_Delay;
    float m_DecayRatio;
    float m_DryMix;
    float m_WetMix;
};

class AudioDistortionFilter : public AudioFilter
{
public:
    typedef AudioFilter Super;

    explicit AudioDistortionFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DistortionLevel;
};

class AudioChorusFilter : public AudioFilter
{
public:
    typedef AudioFilter Super;

    explicit AudioChorusFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DryMix;
    float m_WetMix1;
    float m_WetMix2;
    float m_WetMix3;
    float m_Delay;
    float m_Rate;
    float m_Depth;
};
