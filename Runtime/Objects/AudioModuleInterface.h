// The audio module's services to the rest of the engine, published through SetAudioModule
// (ModuleInterfaces.h) while the module is present: the filters behind OnAudioFilterRead, the
// player-loop and pause hooks, and the DSP clock the playables' Director clock reads.
#pragma once

#include <cstdint>

class Behaviour;

class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() = default;
    // A new filter that calls the behaviour's OnAudioFilterRead; the handle is the module's.
    virtual void* CreateScriptFilter(Behaviour* behaviour) = 0;
    // The filter's DSP, made when missing; null when it cannot be made.
    virtual void* GetScriptFilterDSP(void* filter) = 0;
    // The filter's DSP only when it exists already.
    virtual void* GetExistingScriptFilterDSP(void* filter) = 0;
    // Accepts null.
    virtual void DestroyScriptFilter(void* filter) = 0;
    virtual void SetScriptFilterBypass(void* dsp, bool bypass) = 0;

    // The audio update of each frame, and of each fixed step of a playing frame.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    // The script pause and the player's (application) pause.
    virtual void SetPause(bool paused) { (void)paused; }
    virtual void SetApplicationPause(bool paused) { (void)paused; }
    // Output frames mixed so far, the output rate and the mixer's block length; 0 while the
    // sound system is not running.
    virtual uint64_t GetDSPClock() { return 0; }
    virtual uint32_t GetOutputSampleRate() { return 0; }
    virtual uint32_t GetDSPBufferSize() { return 0; }
    virtual int GetNumOutputDrivers() { return 0; }
};
