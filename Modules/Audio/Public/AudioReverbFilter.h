// AudioReverbFilter: the SFX reverb unit as a component, fourteen levels and times in parameter
// order, set from one of the built-in environments unless its preset is the user one.
#pragma once

#include "Modules/Audio/Public/AudioFilter.h"

class AudioReverbFilter : public AudioFilter
{
public:
    typedef AudioFilter Super;

    explicit AudioReverbFilter(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    // Copies the preset first (built-in presets only), then sets parameters 0 to 13.
    void Update() override;

    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int32_t preset);
    // The copy of the built-in preset's twelve values alone.
    void ApplyPreset();

    // In parameter order (parameter i is the i-th).
    float m_DryLevel;
    float m_Room;
    float m_RoomHF;
    float m_DecayTime;
    float m_DecayHFRatio;
    float m_ReflectionsLevel;
    float m_ReflectionsDelay;
    float m_ReverbLevel;
    float m_ReverbDelay;
    float m_Diffusion;
    float m_Density;
    float m_HFReference;
    float m_RoomLF;
    float m_LFReference;
    int32_t m_ReverbPreset;
};
