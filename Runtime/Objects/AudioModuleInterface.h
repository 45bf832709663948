// The audio module's services to script components, published through SetAudioModule
// (ModuleInterfaces.h) while the module is present: the filters behind OnAudioFilterRead, and the
// output clock that the Director follows.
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
    // The output's sample clock, its sample rate in Hz and its DSP buffer length in samples; each
    // 0 while no audio system runs.
    virtual uint64_t GetDSPClock() { return 0; }
    virtual uint32_t GetOutputSampleRate() { return 0; }
    virtual uint32_t GetDSPBufferSize() { return 0; }
};
