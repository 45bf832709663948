// Microphones: the record devices by name, recording a device into a new clip, its position,
// caps and end.
#include "Modules/Audio/Public/AudioManager.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/SaturatingConversions.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/UnicodeConversion.h"

#include <cstring>

namespace
{
// Counted in characters, not bytes, for both the wide and the narrow name buffer.
const int kRecordNameLength = 255;
}

// The record format from a driver's caps, first match wins; 16-bit when none is offered.
void GetRecordFormatFromCaps(FMOD_CAPS caps, FMOD_SOUND_FORMAT* format, int* bytes)
{
    // The order of the table is the preference: a driver offering both 8-bit and float records in
    // 8-bit, at 1 byte per sample. StartRecord sizes the sound with the byte count, so it must
    // agree with the format beside it.
    static const struct
    {
        FMOD_CAPS bit;
        FMOD_SOUND_FORMAT format;
        int bytes;
    } kFormats[] = {{FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2}, {FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3}, {FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4}};
    for (const auto& entry : kFormats)
        if (caps & entry.bit)
        {
            *format = entry.format;
            *bytes = entry.bytes;
            return;
        }
    *format = FMOD_SOUND_FORMAT_PCM16;
    *bytes = 2;
}

const AudioManager::RecordDeviceName* AudioManager::FindRecordDeviceName(const EngineString& name) const
{
    // The returned pointer reaches into the array, so it must not be kept across GetRecordDevices,
    // which clears and refills it.
    for (const RecordDeviceName& entry : m_RecordDeviceNames)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

void AudioManager::ReportRecordError(const char* message, FMOD_RESULT result)
{
    const EngineString text = Format("%s. result=%d (%s)", message, int(result), AudioKitErrorText(result));
    ErrorString(text.c_str());
}

dynamic_array<EngineString> AudioManager::GetRecordDevices()
{
    // Clearing before the checks means that a missing system or a failed count leaves no old names
    // behind.
    m_RecordDeviceNames.clear();
    dynamic_array<EngineString> names(kMemTempAlloc);
    if (m_FMODSystem == nullptr)
        return names;
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK || count < 1)
        return names;
    for (int i = 0; i < count; ++i)
    {
        EngineString name(kMemTempAlloc);
        short wide[kRecordNameLength] = {};
        if (m_FMODSystem->getRecordDriverInfoW(i, wide, kRecordNameLength, nullptr) == FMOD_OK)
        {
            int units = 0;
            // The bound ends the count even when a name fills the whole buffer and no terminator
            // fits.
            while (units < kRecordNameLength && wide[units] != 0)
                ++units;
            if (units == 0 || !ConvertUTF16ToUTF8String(reinterpret_cast<const uint16_t*>(wide), units, &name))
                name.clear();
        }
        // The narrow query is the fallback when the wide name can't be read, is empty or doesn't
        // convert.
        if (name.empty())
        {
            char narrow[kRecordNameLength] = {};
            m_FMODSystem->getRecordDriverInfo(i, narrow, kRecordNameLength, nullptr);
            // A name that fills the buffer may arrive without its terminator, and the assignment
            // below reads up to one.
            narrow[kRecordNameLength - 1] = 0;
            name = narrow;
        }
        // Equal names become "Name", "Name 1", "Name 2" ...
        EngineString candidate = name;
        // Each candidate is checked against all names stored so far: a third "Mic" finds "Mic" and
        // "Mic 1" taken and becomes "Mic 2". A device really named "Mic 1" that comes after two of
        // them becomes "Mic 1 1".
        for (int k = 0; FindRecordDeviceName(candidate) != nullptr;)
            candidate = Format("%s %i", name.c_str(), ++k);
        names.push_back(candidate);
        // The stored name is the one handed out, suffix included, so GetRecordDeviceIndex can find
        // the driver from what the script received.
        m_RecordDeviceNames.push_back(RecordDeviceName{candidate, i});
    }
    return names;
}

int AudioManager::GetRecordDeviceIndex(const EngineString& name)
{
    if (m_FMODSystem == nullptr)
        return -1;
    // The list is built only when empty; otherwise the driver numbers are those of the last
    // GetRecordDevices call.
    if (m_RecordDeviceNames.empty())
        GetRecordDevices();
    if (m_RecordDeviceNames.empty())
        return -1;
    if (const RecordDeviceName* found = FindRecordDeviceName(name))
        return found->driver;
    // A name not in the list isn't an error: the preferred device is looked for by its id, then
    // driver 0 is used. Only a missing system or an empty list gives -1.
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i)
    {
        char ignored[64];
        FMOD_GUID guid = {};
        if (m_FMODSystem->getRecordDriverInfo(i, ignored, sizeof(ignored), &guid) == FMOD_OK && std::memcmp(&guid, &m_PreferredRecordDevice, sizeof(guid)) == 0)
            return i;
    }
    return 0;
}

PPtr<AudioClip> AudioManager::StartRecord(int deviceIndex, bool loop, int lengthSeconds, int frequency)
{
    if (m_FMODSystem == nullptr)
        return PPtr<AudioClip>();
    if (lengthSeconds <= 0)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return PPtr<AudioClip>();
    }
    if (frequency <= 0)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return PPtr<AudioClip>();
    }
    // The clip is made before the sound because the sound is created with a pointer to it. From
    // here on, each failure path has to delete it.
    Object* made = ProduceObject(AudioClip::GetTypeRecord(), AudioClip::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault);
    if (made == nullptr)
        return PPtr<AudioClip>();
    AudioClip* clip = static_cast<AudioClip*>(made);
    FMOD_CAPS caps = 0;
    FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceIndex, &caps, nullptr, nullptr);
    if (result != FMOD_OK)
    {
        ReportRecordError("Failed to get record driver caps", result);
        DeleteObject(clip);
        return PPtr<AudioClip>();
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCM16;
    int bytes = 2;
    GetRecordFormatFromCaps(caps, &format, &bytes);
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    // A size beyond 32 bits reaches the kit as the largest size, which it refuses; it is never cut.
    exinfo.length = SaturatingTruncateToUInt32(double(frequency) * double(bytes) * double(lengthSeconds));
    // One channel is why the length above has no channel factor: 44100 Hz at 2 bytes for 10
    // seconds is 882000 bytes.
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = frequency;
    exinfo.format = format;
    exinfo.userdata = clip;
    SoundHandle::Instance* instance = nullptr;
    // FMOD_OPENUSER creates an empty sound described entirely by exinfo, so there is no name or
    // data to pass.
    result = CreateFMODSoundInstance(&instance, nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, clip, 0, 0, &exinfo);
    if (result != FMOD_OK)
    {
        ReportRecordError("Failed to create sound clip for recording", result);
        DeleteObject(clip);
        return PPtr<AudioClip>();
    }
    result = StartRecordingIntoInstance(m_FMODSystem, deviceIndex, instance, loop);
    if (result != FMOD_OK)
    {
        // The clip hasn't been given the instance yet, so deleting the clip alone would not
        // release it; both are destroyed here.
        DestroySoundInstance(instance);
        DeleteObject(clip);
        ReportRecordError("Starting Microphone failed", result);
        return PPtr<AudioClip>();
    }
    // Reset goes before the other two calls, so that it can't undo the instance and the name they
    // set.
    clip->Reset();
    clip->SetSoundInstance(instance);
    clip->SetName("Microphone");
    return PPtr<AudioClip>(clip->GetInstanceID());
}

bool AudioManager::EndRecord(int deviceIndex)
{
    if (m_FMODSystem == nullptr)
        return false;
    // The kit's answer is ignored: true means that a system exists, not that the device was
    // recording.
    m_FMODSystem->recordStop(deviceIndex);
    return true;
}

bool AudioManager::IsRecording(int deviceIndex)
{
    if (m_FMODSystem == nullptr)
        return false;
    // Stays false if the query fails, for example for a device index the kit rejects.
    bool recording = false;
    m_FMODSystem->isRecording(deviceIndex, &recording);
    return recording;
}

int AudioManager::GetRecordPosition(int deviceIndex)
{
    if (m_FMODSystem == nullptr)
        return 0;
    // The kit counts this in samples, not bytes, and in a looping recording it starts over at the
    // end of the sound. A failed query reads as 0, the same as a recording that has just begun.
    unsigned int position = 0;
    m_FMODSystem->getRecordPosition(deviceIndex, &position);
    return int(position);
}

void AudioManager::GetRecordDeviceCaps(int deviceIndex, int* minimumFrequency, int* maximumFrequency)
{
    // Both results are zeroed before the system check, so the caller reads defined values without
    // a kit. Either pointer may be null.
    if (minimumFrequency != nullptr)
        *minimumFrequency = 0;
    if (maximumFrequency != nullptr)
        *maximumFrequency = 0;
    if (m_FMODSystem == nullptr)
        return;
    FMOD_CAPS caps = 0;
    const FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceIndex, &caps, minimumFrequency, maximumFrequency);
    if (result != FMOD_OK)
        ReportRecordError("Failed to get record driver caps", result);
}

void AudioManager::SetPreferredRecordDevice(const FMOD_GUID* guid)
{
    // Null clears the preference. The id is only stored: GetRecordDeviceIndex compares it at its
    // next fallback, and a recording under way is not moved.
    m_PreferredRecordDevice = guid != nullptr ? *guid : FMOD_GUID{};
}
