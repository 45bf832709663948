// AudioLowPassFilter: the low-pass unit as a component. Its cutoff lives in a curve over the
// normalised distance to the listener (the key value v stands for 10 + 21990 v Hz): a source on
// the same game object sets the unit's cutoff from it every update, a listener from its first key.
#pragma once

#include "Modules/Audio/Public/AudioFilter.h"
#include "Runtime/Math/AnimationCurve.h"

class AudioLowPassFilter : public AudioFilter
{
public:
    typedef AudioFilter Super;

    explicit AudioLowPassFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded() override;
    // Only the resonance: the cutoff is set by the unit's users.
    void Update() override;

    float GetCutoffFrequency() const;
    // The curve becomes one key; the unit is not touched.
    void SetCutoffFrequency(float hz);
    void SetDSPCutoff(float hz);
    const AnimationCurve& GetCurve() const { return lowpassLevelCustomCurve; }
    // A new curve the caller owns.
    AnimationCurve* GetCustomCutoffCurve() const;
    // Stored normalised to [0, 1] (nothing when it equals the stored one).
    void SetCustomCutoffCurve(const AnimationCurve& curve);
    bool NeedsDistanceRescale() const { return m_NeedsDistanceRescale; }

    float m_LowpassResonanceQ;
    AnimationCurve lowpassLevelCustomCurve;

private:
    bool m_NeedsDistanceRescale;
};
