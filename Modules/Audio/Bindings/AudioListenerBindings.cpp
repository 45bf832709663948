// The internal calls of KavriEngine.AudioListener beyond its volume and pause statics: the velocity
// update mode, the whole mix's output and spectrum data, and the extension property list.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Bindings/AudioExtensionBindings.h"
#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

using namespace AudioBindings;

namespace
{
// NativeOrRaise does not return when the wrapper has no native object, which is why the result is
// used without a null check.
int32_t AudioListener_get_velocityUpdateMode(MonoObject* self)
{
    return NativeOrRaise<AudioListener>(self)->GetVelocityUpdateMode();
}

void AudioListener_set_velocityUpdateMode(MonoObject* self, int32_t mode)
{
    NativeOrRaise<AudioListener>(self)->SetVelocityUpdateMode(mode);
}

// The master group and its channel count; false (having raised or logged what the caller must
// hear) when there is nothing to read. A raise leaves the frame, so nothing here owns memory.
bool MasterGroup(const char* disabledText, const char* invalidChannelText, int32_t channel, FMOD::ChannelGroup** group)
{
    // The lookup that tolerates a missing manager is used, so a call made without one ends in the
    // log entry below and not in a null dereference.
    AudioManager* audio = GetAudioManagerIfExists();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        // The error is logged when the manager is missing or audio is disabled. A manager that is
        // enabled but has no system yet gives a quiet false.
        if (audio == nullptr || audio->IsAudioDisabled())
            ReportLogEntry(disabledText, 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    // The group is fetched before the channel is checked, so when this fails the caller gets false
    // even for a bad channel, and no exception.
    if (system->getMasterChannelGroup(group) != FMOD_OK || *group == nullptr)
        return false;
    int channels = 0;
    // Valid channels run from 0 to channels - 1: with stereo output 0 and 1 pass, while 2 and -1
    // raise. A failed format query raises the same message, since the range is then unknown.
    if (system->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr) != FMOD_OK || channel < 0 || channel >= channels)
        RaiseArgumentException("%s", invalidChannelText);
    return true;
}

// Control comes back here only if the channel was valid or there was nothing to read; a bad
// channel has already raised inside MasterGroup. When there is nothing to read, the managed array
// keeps its old contents.
void AudioListener_GetOutputDataHelper(void* samples, int32_t channel)
{
    FMOD::ChannelGroup* group = nullptr;
    if (!MasterGroup("Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
            "AudioListener.GetOutputDataHelper failed; invalid channel", channel, &group))
        return;
    int count = 0;
    // FMOD writes straight into the managed array's storage, and count limits the write to its
    // length. A null from ManagedFloats skips the read.
    if (float* data = ManagedFloats(samples, &count))
        group->getWaveData(data, count, channel);
}

void AudioListener_GetSpectrumDataHelper(void* samples, int32_t channel, int32_t window)
{
    FMOD::ChannelGroup* group = nullptr;
    if (!MasterGroup("Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.",
            "AudioListener.GetSpectrumDataHelper failed; invalid channel", channel, &group))
        return;
    int count = 0;
    // The window number is cast, not mapped, so managed code has to use the same numbering as
    // FMOD's window enum.
    if (float* data = ManagedFloats(samples, &count))
        group->getSpectrum(data, count, channel, FMOD_DSP_FFT_WINDOW(window));
}
}

void RegisterAudioListenerBindings()
{
    RegisterInternalCall("KavriEngine.AudioListener::get_velocityUpdateMode", reinterpret_cast<const void*>(&AudioListener_get_velocityUpdateMode));
    RegisterInternalCall("KavriEngine.AudioListener::set_velocityUpdateMode", reinterpret_cast<const void*>(&AudioListener_set_velocityUpdateMode));
    RegisterInternalCall("KavriEngine.AudioListener::GetOutputDataHelper", reinterpret_cast<const void*>(&AudioListener_GetOutputDataHelper));
    RegisterInternalCall("KavriEngine.AudioListener::GetSpectrumDataHelper", reinterpret_cast<const void*>(&AudioListener_GetSpectrumDataHelper));
    // The table is static, so the names stay valid after this function returns. Its size must
    // agree with the number of names the macro supplies.
    static const char* const kExtensionCalls[7] = KAVRI_AUDIO_EXTENSION_CALL_NAMES("KavriEngine.AudioListener");
    RegisterAudioExtensionPropertyBindings<AudioListener>(kExtensionCalls);
}
