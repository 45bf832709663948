// The audio module's services to the rest of the engine, published through SetAudioModule
// (ModuleInterfaces.h) while the module is present: pause, the player-loop hooks, the DSP clock
// the playables' Director clock reads, the video textures, clips made from downloads, the filters
// behind OnAudioFilterRead and the output device.
#pragma once

#include <cstdint>

class Behaviour;
class DownloadStream;
class MovieDataStream;
class Object;

class AudioModuleInterface
{
public:
    virtual ~AudioModuleInterface() = default;
    // The listener's pause (scripts) and the player's (application) pause.
    virtual void SetListenerPaused(bool paused) { (void)paused; }
    virtual void SetApplicationPaused(bool paused) { (void)paused; }
    // The audio update of each fixed step of a playing frame, and of each frame.
    virtual void FixedUpdate() {}
    virtual void Update() {}
    // Output frames mixed so far, the output rate and the mixer's block length; 0 while the
    // sound system is not running.
    virtual uint64_t GetDSPClock() { return 0; }
    virtual uint32_t GetOutputSampleRate() { return 0; }
    virtual uint32_t GetDSPBufferSize() { return 0; }
    // Every live video texture: stopped and re-uploaded (quit), updated (each frame), paused
    // (asset loading). Nothing while no video texture exists.
    virtual void StopVideoTextures() {}
    virtual void UpdateVideoTextures() {}
    virtual void PauseVideoTextures() {}
    // Every live video texture's notification around rendering (none of ours acts on them).
    virtual void NotifyVideoTexturesBeforeRender() {}
    virtual void NotifyVideoTexturesAfterRender() {}
    // A movie texture reading a download as it grows; null when none can be made.
    virtual Object* CreateMovieTextureFromStream(MovieDataStream* stream) { (void)stream; return nullptr; }
    // A clip fed by a download; null when the download cannot be played (the clip is gone).
    virtual Object* CreateAudioClipFromStream(DownloadStream* stream, const char* url, bool stream3D, bool compressed, int audioType)
    {
        (void)stream, (void)url, (void)stream3D, (void)compressed, (void)audioType;
        return nullptr;
    }
    // Whether a file of that name can be streamed (its extension names a known type, not MPEG).
    virtual bool IsSupportedAudioFileName(const char* name) { (void)name; return false; }
    // The filters behind a script component's OnAudioFilterRead; the handle is the module's.
    // The filter's DSP, made when missing; null when it cannot be made.
    virtual void* GetCustomFilterDSP(void* filter) = 0;
    // A new filter that calls the behaviour's OnAudioFilterRead.
    virtual void* CreateCustomFilter(Behaviour* behaviour) = 0;
    // Accepts null.
    virtual void DestroyCustomFilter(void* filter) = 0;
    // The filter's DSP only when it exists already.
    virtual void* GetExistingCustomFilterDSP(void* filter) = 0;
    virtual void SetDSPBypass(void* dsp, bool bypass) = 0;
    // Kept so that the operations after them keep their places; they do nothing.
    virtual void ReservedOperation0() {}
    virtual void ReservedOperation1() {}
    virtual void ReservedOperation2() {}
    // The audio manager's awake-from-load (the mode is the loader's); nothing without a manager.
    virtual void AwakeAudioManager(int32_t mode) { (void)mode; }
    // The output driver with that 16-byte id (null or zero: the default driver); false when the
    // kit refuses it.
    virtual bool SetOutputDriverByGUID(const uint8_t* id) { (void)id; return false; }
    virtual void SetPreferredRecordDeviceGUID(const uint8_t* id) { (void)id; }
    // 0 without a manager or a sound system.
    virtual int GetOutputDriverCount() { return 0; }
    // True without a manager.
    virtual bool IsAudioDisabled() { return true; }
};
