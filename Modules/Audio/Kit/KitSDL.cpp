// SDL2 audio: the output whose device thread is the mixer thread, and capture into a sound. The
// only file of the kit that includes SDL.
#include "KitInternal.h"

#include <SDL2/SDL.h>

namespace AudioKit
{
namespace
{
// Guards s_SDLUsers and is held across SDL's init and quit calls as well, so one thread cannot
// shut audio down while another is just starting it.
std::mutex s_SDLLock;
// Counts the holds on SDL's audio subsystem: one per SDLOutput, one per running capture, and one
// for as long as ListSDLCaptureDevices runs. SDL starts on the step from 0 to 1 and quits on the
// step from 1 to 0.
int s_SDLUsers = 0;

// SDL names the one device of drivers that only open their default device like this.
const char kDefaultOutputName[] = "System audio output device";
const char kDefaultCaptureName[] = "System audio capture device";

const char* CurrentDriver()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr ? driver : "sdl";
}

// Drivers that only open their default device list one device: it is named after the driver.
bool OnlyDefaultDevice(int capture)
{
    // A negative count is SDL's answer when it cannot list devices, and it is treated as
    // default-only. Counts of 0, 2 or more give false, and devices are then looked up by index.
    if (SDL_GetNumAudioDevices(capture) != 1)
        return SDL_GetNumAudioDevices(capture) < 0;
    const char* name = SDL_GetAudioDeviceName(0, capture);
    return name == nullptr || std::strcmp(name, capture ? kDefaultCaptureName : kDefaultOutputName) == 0;
}

// Plays the mixer through one SDL device. The object owns that device and one hold on SDL audio,
// which CreateSDLOutput must have taken before construction because the constructor already asks
// SDL for its driver.
class SDLOutput : public Output
{
public:
    explicit SDLOutput(SystemImpl* system) : m_System(system)
    {
        const char* driver = CurrentDriver();
        if (std::strcmp(driver, "alsa") == 0)
            m_Type = FMOD_OUTPUTTYPE_ALSA;
        else if (std::strcmp(driver, "pulseaudio") == 0)
            m_Type = FMOD_OUTPUTTYPE_PULSEAUDIO;
        // A copy is kept, so Name and DriverInfo do not depend on how long SDL's own string lives.
        CopyName(m_DriverName, sizeof(m_DriverName), driver);
    }
    ~SDLOutput() override
    {
        // The device is closed before the hold goes, since dropping the last hold quits SDL audio.
        // Closing also waits for a running callback, so Pull cannot touch a destroyed object.
        Close();
        ReleaseSDLAudio();
    }
    FMOD_OUTPUTTYPE Type() const override { return m_Type; }
    int DriverCount() override
    {
        const int count = SDL_GetNumAudioDevices(0);
        // A device list SDL cannot give still counts as one driver, matching OnlyDefaultDevice.
        return count < 0 ? 1 : count;
    }
    bool DriverInfo(int id, char* name, int length, FMOD_GUID* guid) override
    {
        // With only a default device the id plays no part: the driver's name is the answer for
        // whatever id is asked.
        const char* device = OnlyDefaultDevice(0) ? m_DriverName : SDL_GetAudioDeviceName(id, 0);
        if (device == nullptr)
            return false;
        CopyName(name, length, device);
        if (guid != nullptr)
            *guid = GuidFromName(device);
        return true;
    }
    bool DriverCaps(int id, FMOD_CAPS* caps, int* rate, FMOD_SPEAKERMODE* speakerMode) override
    {
        *caps = FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCM32 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
        *rate = 0;
        *speakerMode = FMOD_SPEAKERMODE_STEREO;
        SDL_AudioSpec format;
        // If this is skipped or fails, the answers set above stand: rate 0 for unknown, and
        // stereo.
        if (!OnlyDefaultDevice(0) && SDL_GetAudioDeviceSpec(id, 0, &format) == 0)
        {
            *rate = format.freq;
            // Channel counts without a case, such as 2, 3 or 7, keep the stereo answer.
            switch (format.channels)
            {
            case 1: *speakerMode = FMOD_SPEAKERMODE_MONO; break;
            case 4: *speakerMode = FMOD_SPEAKERMODE_QUAD; break;
            case 5: *speakerMode = FMOD_SPEAKERMODE_SURROUND; break;
            case 6: *speakerMode = FMOD_SPEAKERMODE_5POINT1; break;
            case 8: *speakerMode = FMOD_SPEAKERMODE_7POINT1; break;
            default: break;
            }
            if (format.channels > 2)
                *caps |= FMOD_CAPS_OUTPUT_MULTICHANNEL;
        }
        return true;
    }
    FMOD_RESULT Open(int driver, int* rate, int channels, uint32_t blockLength) override
    {
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = *rate;
        want.format = AUDIO_F32SYS;
        want.channels = Uint8(channels);
        want.samples = Uint16(blockLength);
        want.callback = Pull;
        want.userdata = this;
        // A null name makes SDL open its default device.
        const char* device = OnlyDefaultDevice(0) ? nullptr : SDL_GetAudioDeviceName(driver, 0);
        // The last argument of the open call allows no changes, so Pull gets exactly the float
        // format and channel count asked for, and `have` need not be looked at.
        SDL_AudioSpec have;
        // SDL converts from the mixer's floats at the mixer's rate to whatever the device takes.
        m_Device = SDL_OpenAudioDevice(device, 0, &want, &have, 0);
        if (m_Device == 0)
            return FMOD_ERR_OUTPUT_INIT;
        // Set before the device is unpaused: SDL opens devices paused, and Pull divides by this
        // count from its first call.
        m_Channels = channels;
        SDL_PauseAudioDevice(m_Device, 0);
        return FMOD_OK;
    }
    void Close() override
    {
        // Zero means no open device, so closing twice, or after a failed Open, does nothing.
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        m_Device = 0;
    }
    const char* Name() const override { return m_DriverName; }

private:
    // Runs on SDL's device thread. The length comes in bytes: with 2 channels, 8192 bytes are 8192
    // / 8 = 1024 frames for the mixer to fill.
    static void SDLCALL Pull(void* userdata, Uint8* stream, int length)
    {
        SDLOutput* self = static_cast<SDLOutput*>(userdata);
        const uint32_t frames = uint32_t(length) / uint32_t(sizeof(float) * self->m_Channels);
        self->m_System->ReadFromMixer(reinterpret_cast<float*>(stream), frames);
    }

    SystemImpl* m_System;
    FMOD_OUTPUTTYPE m_Type = FMOD_OUTPUTTYPE_SDL;
    char m_DriverName[64];
    SDL_AudioDeviceID m_Device = 0;
    int m_Channels = 2;
};

// PCM24 falls to the 32-bit default along with PCM32; DrainSDLCapture packs it afterwards.
SDL_AudioFormat CaptureFormat(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return AUDIO_S8;
    case FMOD_SOUND_FORMAT_PCM16: return AUDIO_S16SYS;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return AUDIO_F32SYS;
    default: return AUDIO_S32SYS;
    }
}

// SDL's capture thread only fills the driver's ring; the system moves the bytes into the sound
// under its own lock (DrainSDLCapture), so closing the device never waits on that lock.
void SDLCALL Capture(void* userdata, Uint8* stream, int length)
{
    RecordDriver* driver = static_cast<RecordDriver*>(userdata);
    std::lock_guard<std::mutex> guard(driver->ringLock);
    for (int i = 0; i < length; ++i)
    {
        // One slot stays empty, so equal positions can only mean an empty ring. The usable size is
        // a whole number of frames and the drain removes whole frames, so dropping on a full ring
        // does not shift the channels.
        const uint32_t next = (driver->ringWrite + 1) % driver->ringBytes;
        if (next == driver->ringRead)
            break; // full: the newest bytes are dropped until the system catches up
        driver->ring[driver->ringWrite] = stream[i];
        driver->ringWrite = next;
    }
}
}

// Moves whole frames from the ring into the sound until less than a frame is left or the recording
// ends. A partial frame stays in the ring for the next call.
void DrainSDLCapture(RecordDriver* driver)
{
    SoundImpl* sound = driver->sound;
    if (driver->ring == nullptr || sound == nullptr || sound->data == nullptr)
        return;
    const uint32_t frameBytes = uint32_t(sound->channels * BytesOfFormat(sound->format));
    // 24-bit sounds are captured as 32-bit and packed down.
    const bool pack24 = sound->format == FMOD_SOUND_FORMAT_PCM24;
    const uint32_t capturedFrameBytes = pack24 ? uint32_t(sound->channels) * 4u : frameBytes;
    std::lock_guard<std::mutex> guard(driver->ringLock);
    // Room for the largest frame StartSDLCapture accepts: 64 channels of 4 bytes.
    uint8_t frame[64 * 4];
    for (;;)
    {
        // Adding the size first keeps the unsigned difference from wrapping: write 2, read 7 and
        // size 10 give 5 bytes.
        const uint32_t available = (driver->ringWrite + driver->ringBytes - driver->ringRead) % driver->ringBytes;
        if (available < capturedFrameBytes || !driver->recording)
            break;
        for (uint32_t b = 0; b < capturedFrameBytes; ++b)
        {
            frame[b] = driver->ring[driver->ringRead];
            driver->ringRead = (driver->ringRead + 1) % driver->ringBytes;
        }
        uint8_t* to = sound->data + size_t(driver->recordPosition) * frameBytes;
        // On a little-endian machine the first of the four bytes is the lowest and is left out:
        // 0x12345678, stored as 78 56 34 12, becomes 56 34 12.
        if (pack24)
            for (int c = 0; c < sound->channels; ++c)
                std::memcpy(to + 3 * c, frame + 4 * c + 1, 3);
        else
            std::memcpy(to, frame, frameBytes);
        // At the end the position returns to 0 in both cases; without looping the recording also
        // stops, which ends the loop above.
        if (++driver->recordPosition >= sound->frames)
        {
            driver->recordPosition = 0;
            if (!driver->loop)
                driver->recording = false;
        }
    }
}

// A true result must be paired with one ReleaseSDLAudio. A failed start takes no hold and must not
// be released.
bool AcquireSDLAudio()
{
    std::lock_guard<std::mutex> guard(s_SDLLock);
    if (s_SDLUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return false;
    ++s_SDLUsers;
    return true;
}

void ReleaseSDLAudio()
{
    std::lock_guard<std::mutex> guard(s_SDLLock);
    // A release without a hold is ignored, so the count cannot wrap below zero.
    if (s_SDLUsers == 0)
        return;
    if (--s_SDLUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Output* CreateSDLOutput(SystemImpl* system)
{
    if (!AcquireSDLAudio())
        return CreateNoSoundOutput(system);
    // The hold passes to the new output, whose destructor gives it back. If the allocation fails,
    // it is given back here.
    Output* output = New<SDLOutput>(FMOD_MEMORY_NORMAL, system);
    if (output == nullptr)
        ReleaseSDLAudio();
    return output;
}

void ListSDLCaptureDevices(KitArray<RecordDriver*>& drivers)
{
    if (!AcquireSDLAudio())
        return;
    const bool onlyDefault = OnlyDefaultDevice(1);
    const int count = onlyDefault ? 1 : SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
    {
        const char* name = onlyDefault ? CurrentDriver() : SDL_GetAudioDeviceName(i, 1);
        if (name == nullptr)
            continue;
        RecordDriver* driver = New<RecordDriver>(FMOD_MEMORY_NORMAL);
        if (driver == nullptr)
            break;
        CopyName(driver->name, sizeof(driver->name), name);
        char key[300];
        // The prefix gives a capture device a different GUID input from an output device of the
        // same name.
        std::snprintf(key, sizeof(key), "capture:%s", name);
        driver->guid = GuidFromName(key);
        driver->sdl = true;
        driver->caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM32 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
        // A driver that was not added has no other owner and is deleted here; those added before
        // stay listed.
        if (!drivers.Push(driver))
        {
            Delete(driver, FMOD_MEMORY_NORMAL);
            break;
        }
    }
    ReleaseSDLAudio();
}

FMOD_RESULT StartSDLCapture(SystemImpl* system, RecordDriver* driver)
{
    (void)system;
    // The sound must be set before the call. From here each failure undoes the steps already done,
    // so no hold or ring is left behind.
    SoundImpl* sound = driver->sound;
    if (sound->channels <= 0 || sound->channels > 64)
        return FMOD_ERR_RECORD;
    if (!AcquireSDLAudio())
        return FMOD_ERR_RECORD;
    const uint32_t capturedFrameBytes = sound->format == FMOD_SOUND_FORMAT_PCM24 ? uint32_t(sound->channels) * 4u
                                                                                  : uint32_t(sound->channels * BytesOfFormat(sound->format));
    // A second of capture fits in the ring between two drains.
    driver->ringBytes = uint32_t(sound->defaultFrequency > 8000.0f ? sound->defaultFrequency : 8000.0f) * capturedFrameBytes + 1;
    // For 44100 Hz stereo 16-bit the size is 44100 * 4 + 1 = 176401, the extra byte being the slot
    // that stays empty. Rates under 8000 are sized as 8000.
    driver->ring = static_cast<uint8_t*>(Allocate(driver->ringBytes, FMOD_MEMORY_NORMAL));
    driver->ringRead = 0;
    driver->ringWrite = 0;
    if (driver->ring == nullptr)
    {
        ReleaseSDLAudio();
        return FMOD_ERR_MEMORY;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(sound->defaultFrequency);
    want.format = CaptureFormat(sound->format);
    want.channels = Uint8(sound->channels);
    want.samples = 1024;
    want.callback = Capture;
    want.userdata = driver;
    const char* device = OnlyDefaultDevice(1) ? nullptr : driver->name;
    SDL_AudioSpec have;
    driver->sdlDevice = SDL_OpenAudioDevice(device, 1, &want, &have, 0);
    if (driver->sdlDevice == 0)
    {
        Free(driver->ring, FMOD_MEMORY_NORMAL);
        driver->ring = nullptr;
        ReleaseSDLAudio();
        return FMOD_ERR_RECORD;
    }
    // The device starts paused, so the callback runs only now that the ring is ready.
    SDL_PauseAudioDevice(driver->sdlDevice, 0);
    return FMOD_OK;
}

void StopSDLCapture(RecordDriver* driver)
{
    // A set device means the start succeeded and a hold is still to be returned. Closing comes
    // first so that no more bytes arrive, then the last ones are drained, and only then is the
    // ring freed.
    if (driver->sdlDevice != 0)
    {
        // The capture callback takes only the ring's lock, so closing cannot wait on the caller.
        SDL_CloseAudioDevice(driver->sdlDevice);
        driver->sdlDevice = 0;
        DrainSDLCapture(driver);
        ReleaseSDLAudio();
    }
    Free(driver->ring, FMOD_MEMORY_NORMAL);
    driver->ring = nullptr;
}
}
