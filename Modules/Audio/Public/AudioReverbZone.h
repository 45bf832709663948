// AudioReverbZone: a sphere of reverb around its game object, one kit 3D reverb with an inner and
// an outer radius and the properties of a built-in environment or, for the user preset, of the
// zone's own fields. The kit weighs the active reverbs by the listener's position.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Modules/Audio/Public/AudioListMembers.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class AudioReverbZone : public Behaviour, public AudioReverbZoneMember
{
public:
    typedef Behaviour Super;

    explicit AudioReverbZone(MemLabel label);
    ~AudioReverbZone() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void PostRead() override { ClampProperties(); }
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void AudioUpdate() override { Update(); }
    void ReleaseReverb() override;
    void RecreateReverb() override;

    void UpdateReverb();
    void ClampProperties();
    // The properties handed to the kit: the preset's record or the user record of the fields.
    FMOD_REVERB_PROPERTIES GetProperties() const;

    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int32_t preset);
    // A scripting write of one property field: stored, clamped, sent.
    void PropertiesChanged();
    FMOD::Reverb* GetReverb() const { return m_FMODReverb; }

    float m_MinDistance;
    float m_MaxDistance;
    int32_t m_ReverbPreset;
    int32_t m_Room;
    int32_t m_RoomHF;
    int32_t m_RoomLF;
    float m_DecayTime;
    float m_DecayHFRatio;
    int32_t m_Reflections;
    float m_ReflectionsDelay;
    int32_t m_Reverb;
    float m_ReverbDelay;
    float m_HFReference;
    float m_LFReference;
    float m_Diffusion;
    float m_Density;

private:
    void CopyPresetFields(int32_t preset);
    void CreateAndActivate();

    FMOD::Reverb* m_FMODReverb;
};
