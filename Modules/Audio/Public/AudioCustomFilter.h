// AudioCustomFilter: the filter of a script component that handles "OnAudioFilterRead": a kit DSP
// unit whose read callback runs on the mixer thread, attaches it to the managed runtime and hands
// each block to the script through the script buffer manager's filter array. The audio source or
// listener on the same game object places the unit; a source may also play it as a generator.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"

#include <atomic>

class AudioListener;
class AudioSource;
class MonoBehaviour;
typedef struct _MonoDomain MonoDomain;

class AudioCustomFilter
{
public:
    // Made with its unit unless audio is disabled.
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    // The same as Cleanup.
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    void Init();
    // Null while audio is off.
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops the source that plays the unit, then releases the unit.
    void Cleanup();
    void WaitForCallback();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }
    // The script's enabled state as the mixer thread reads it (the owner sets it with the unit's
    // bypass).
    void SetBehaviourEnabled(bool enabled) { m_BehaviourEnabled.store(enabled, std::memory_order_relaxed); }
    bool IsInCallback() const { return m_InCallback.load(std::memory_order_acquire); }

    // The unit's read callback (mixer thread).
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

    bool m_SavedBypassState = false;

private:
    void CreateDSP();

    MonoDomain* m_Domain = nullptr;
    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    std::atomic<bool> m_InCallback{false};
    std::atomic<bool> m_BehaviourEnabled{true};
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// The filter record a unit carries (script filters only; built-in units carry none).
AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp);
