// Recording: the record drivers (SDL capture devices, or the test drivers that play a buffer),
// starting and stopping a recording into a sound and its position.
#include "KitInternal.h"

namespace AudioKit
{
// Rebuilds the list from the current devices. It takes no lock itself, so the caller must hold the
// kit lock. Driver ids are indexes into this list, so after a rebuild an id may stand for another
// device and old RecordDriver pointers are gone.
void SystemImpl::ListRecordDrivers()
{
    // Registered test drivers replace the real devices, and a refresh must not discard them.
    if (testRecordDrivers)
        return;
    for (RecordDriver* driver : recordDrivers)
        if (driver->recording)
            return; // the list stays while a recording uses it
    for (RecordDriver* driver : recordDrivers)
    {
        // The capture is stopped before the driver record it works with is freed.
        StopSDLCapture(driver);
        Delete(driver, FMOD_MEMORY_NORMAL);
    }
    recordDrivers.Clear();
    ListSDLCaptureDevices(recordDrivers);
    recordDriversListed = true;
}

// Moves recorded sound into the target sounds, once per update. SDL drivers hand over what they
// captured; test drivers write the next piece of their buffer, whatever time has really passed.
void SystemImpl::DeliverTestRecording()
{
    for (RecordDriver* driver : recordDrivers)
    {
        if (!driver->recording || driver->sound == nullptr)
            continue;
        if (driver->sdl)
        {
            DrainSDLCapture(driver);
            continue;
        }
        SoundImpl* sound = driver->sound;
        if (driver->testFrames == 0 || sound->data == nullptr)
            continue;
        // A tenth of a second of the driver's buffer per update.
        uint32_t chunk = uint32_t(driver->testRate / 10);
        // A rate below 10 divides to 0, which would never advance the recording. A rate of 48000
        // gives 4800 frames, a rate of 5 gives 1.
        if (chunk == 0)
            chunk = 1;
        // Stereo PCM16 takes 2 * 2 = 4 bytes per frame, so frame 100 starts at byte 400 of the
        // sound's data.
        const uint32_t frameBytes = uint32_t(sound->channels * BytesOfFormat(sound->format));
        float frame[16];
        // Test frames go to sound frames one for one, without rate conversion. The recording flag
        // is tested on each pass because a recording that does not loop ends inside this loop.
        for (uint32_t i = 0; i < chunk && driver->recording; ++i)
        {
            const float value = driver->testSamples[driver->testPosition];
            // The test buffer repeats for as long as the recording lasts. recordStart does not
            // rewind this position, so the next recording continues in the buffer where the last
            // one ended.
            driver->testPosition = (driver->testPosition + 1) % driver->testFrames;
            const int channels = sound->channels < 16 ? sound->channels : 16;
            // The test buffer is mono, so the same value goes to each channel.
            for (int c = 0; c < channels; ++c)
                frame[c] = value;
            ConvertFromFloat(frame, sound->format, uint32_t(channels), sound->data + size_t(driver->recordPosition) * frameBytes);
            // For a sound of 1000 frames and a chunk of 4800, a looping recording wraps 4 times
            // and ends at frame 800. One that does not loop stops after 1000 frames and then
            // reports position 0.
            if (++driver->recordPosition >= sound->frames)
            {
                driver->recordPosition = 0;
                if (!driver->loop)
                    driver->recording = false;
            }
        }
    }
}
}

using namespace AudioKit;

namespace
{
// Finds a driver by id, or returns null for an id outside the list. The devices are listed on
// first use, so a caller need not ask for the count first. The caller must hold the kit lock, also
// while it uses the result.
RecordDriver* DriverAt(SystemImpl* system, int id)
{
    if (!system->recordDriversListed && !system->testRecordDrivers)
        system->ListRecordDrivers();
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (id < 0 || uint32_t(id) >= system->recordDrivers.Size())
        return nullptr;
    return system->recordDrivers[uint32_t(id)];
}
}

FMOD_RESULT FMOD::System::getRecordNumDrivers(int* numdrivers)
{
    SystemImpl* self = Impl(this);
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    // Lists the devices anew on each call, unlike the other queries, which keep the list they
    // find. This is how newly connected devices appear.
    self->ListRecordDrivers();
    *numdrivers = int(self->recordDrivers.Size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    RecordDriver* driver = DriverAt(self, id);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr)
        CopyName(name, namelen, driver->name);
    if (guid != nullptr)
        *guid = driver->guid;
    return FMOD_OK;
}

// The wide version of getRecordDriverInfo; namelen counts 16-bit units, including the terminator.
FMOD_RESULT FMOD::System::getRecordDriverInfoW(int id, short* name, int namelen, FMOD_GUID* guid)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    RecordDriver* driver = DriverAt(self, id);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && namelen > 0)
    {
        // UTF-8 to UTF-16; a malformed byte becomes U+FFFD.
        int out = 0;
        const unsigned char* c = reinterpret_cast<const unsigned char*>(driver->name);
        // Keeps room for a surrogate pair and the terminator. With namelen 4 the last character
        // may start at unit 1, fill units 1 and 2, and leave unit 3 for the zero. A longer name is
        // cut between characters, never inside a pair.
        while (*c != 0 && out < namelen - 2)
        {
            // Stays in place for a byte that cannot start a character, such as a stray
            // continuation byte, which is then skipped alone.
            uint32_t code = 0xFFFD;
            int extra = 0;
            if (*c < 0x80)
                code = *c;
            else if ((*c & 0xE0) == 0xC0)
            {
                code = *c & 0x1F;
                extra = 1;
            }
            else if ((*c & 0xF0) == 0xE0)
            {
                // The bytes E2 82 AC start with 2; the loop below makes it 0x82 and then 0x20AC,
                // the euro sign.
                code = *c & 0x0F;
                extra = 2;
            }
            else if ((*c & 0xF8) == 0xF0)
            {
                code = *c & 0x07;
                extra = 3;
            }
            ++c;
            for (int i = 0; i < extra; ++i, ++c)
            {
                // The byte that breaks a sequence is not consumed, so it is decoded next as a
                // start of its own. The terminator also fails this test, so a sequence cut off at
                // the end does not read past the name.
                if ((*c & 0xC0) != 0x80)
                {
                    code = 0xFFFD;
                    break;
                }
                code = (code << 6) | (*c & 0x3F);
            }
            if (code >= 0x10000)
            {
                // UTF-16 splits the value above 0x10000 into two 10-bit halves: U+1F600 leaves
                // 0xF600 and becomes D83D DE00.
                code -= 0x10000;
                name[out++] = short(0xD800 + (code >> 10));
                name[out++] = short(0xDC00 + (code & 0x3FF));
            }
            else
                name[out++] = short(code);
        }
        name[out] = 0;
    }
    if (guid != nullptr)
        *guid = driver->guid;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    RecordDriver* driver = DriverAt(self, id);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = driver->caps;
    if (minfrequency != nullptr)
        *minfrequency = driver->minRate;
    if (maxfrequency != nullptr)
        *maxfrequency = driver->maxRate;
    return FMOD_OK;
}

// Starts recording into an existing sound from its first frame. The checks come before any change
// to the driver, so a refused call leaves a running recording alone. Starting again on a busy
// driver replaces its recording.
FMOD_RESULT FMOD::System::recordStart(int id, Sound* sound, bool loop)
{
    SystemImpl* self = Impl(this);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    RecordDriver* driver = DriverAt(self, id);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* target = Impl(sound);
    // Recorded frames are written straight into the sound's memory, so it must be a fully opened
    // sample with PCM data.
    if (target->kind != kSoundSample || target->data == nullptr || !IsPCMFormat(target->format)
        || target->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_BADCOMMAND;
    // The old capture ends before the target and position change, so it does not deliver into the
    // new sound.
    if (driver->sdl)
        StopSDLCapture(driver);
    driver->sound = target;
    driver->loop = loop;
    driver->recordPosition = 0;
    driver->recording = true;
    if (driver->sdl)
    {
        // A test driver needs no device: the flag set above is enough for DeliverTestRecording to
        // pick it up.
        const FMOD_RESULT started = StartSDLCapture(self, driver);
        if (started != FMOD_OK)
        {
            // A device that fails to start must not look like a running recording, which would
            // also keep ListRecordDrivers from refreshing the list.
            driver->recording = false;
            driver->sound = nullptr;
            return started;
        }
    }
    return FMOD_OK;
}

// Succeeds for a driver that is not recording too. The record position keeps its value until the
// next start.
FMOD_RESULT FMOD::System::recordStop(int id)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    RecordDriver* driver = DriverAt(self, id);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (driver->sdl)
        StopSDLCapture(driver);
    driver->recording = false;
    // Drops the link to the sound, so nothing more is delivered into it.
    driver->sound = nullptr;
    return FMOD_OK;
}

namespace
{
// A driver's state read under the kit lock, after what its capture delivered so far.
template<typename T>
FMOD_RESULT ReadRecordState(SystemImpl* self, int id, T* out, T (*read)(const RecordDriver&))
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    RecordDriver* driver = DriverAt(self, id);
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Without this the answer would be as old as the last update. Test drivers advance in
    // DeliverTestRecording alone.
    if (driver->sdl && driver->recording)
        DrainSDLCapture(driver);
    *out = read(*driver);
    return FMOD_OK;
}
}

FMOD_RESULT FMOD::System::getRecordPosition(int id, unsigned int* position)
{
    // T is given explicitly because it cannot be deduced from a lambda; once it is fixed, the
    // lambda converts to the function pointer.
    return ReadRecordState<unsigned int>(Impl(this), id, position, [](const RecordDriver& driver) { return unsigned(driver.recordPosition); });
}

FMOD_RESULT FMOD::System::isRecording(int id, bool* recording)
{
    return ReadRecordState<bool>(Impl(this), id, recording, [](const RecordDriver& driver) { return bool(driver.recording); });
}

// Adds a driver that plays a mono buffer as if it were a microphone. The samples are copied, so
// the caller may free its own. With 0 frames the driver is listed but delivers nothing.
FMOD_RESULT FMOD::System::registerTestRecordDriver(const char* name, const FMOD_GUID* guid, const float* samples, unsigned int frames, int rate)
{
    SystemImpl* self = Impl(this);
    if (name == nullptr || (samples == nullptr && frames != 0) || rate <= 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> locked(self->lock);
    // The first registration removes the real devices and ends their captures. Later ones append,
    // so ids follow the order of registration.
    if (!self->testRecordDrivers)
    {
        for (RecordDriver* driver : self->recordDrivers)
        {
            StopSDLCapture(driver);
            Delete(driver, FMOD_MEMORY_NORMAL);
        }
        self->recordDrivers.Clear();
        self->testRecordDrivers = true;
        self->recordDriversListed = true;
    }
    RecordDriver* driver = New<RecordDriver>(FMOD_MEMORY_NORMAL);
    if (driver == nullptr)
        return FMOD_ERR_MEMORY;
    CopyName(driver->name, sizeof(driver->name), name);
    driver->guid = guid != nullptr ? *guid : GuidFromName(name);
    driver->testRate = rate;
    driver->testFrames = frames;
    driver->minRate = 8000;
    driver->maxRate = 96000;
    driver->caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16;
    if (frames != 0)
    {
        driver->testSamples = static_cast<float*>(Allocate(sizeof(float) * frames, FMOD_MEMORY_NORMAL));
        if (driver->testSamples == nullptr)
        {
            Delete(driver, FMOD_MEMORY_NORMAL);
            return FMOD_ERR_MEMORY;
        }
        std::memcpy(driver->testSamples, samples, sizeof(float) * frames);
    }
    // The list did not take the driver, so its sample copy and the driver itself are freed here,
    // the samples first while the pointer can still be read.
    if (!self->recordDrivers.Push(driver))
    {
        Free(driver->testSamples, FMOD_MEMORY_NORMAL);
        Delete(driver, FMOD_MEMORY_NORMAL);
        return FMOD_ERR_MEMORY;
    }
    return FMOD_OK;
}
