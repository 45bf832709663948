// The internal calls of KavriEngine.Microphone: a device name picks a recording device through the
// manager (an unknown or empty one the preferred device, else the first); with no recording device
// at all every call does nothing and answers false, 0 or null.
#include "Modules/Audio/Bindings/AudioBindingSupport.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingString.h"

using namespace AudioBindings;

namespace
{
// -1 without a manager or a recording device.
int DeviceIndex(ScriptingStringPtr device)
{
    AudioManager* audio = GetAudioManagerIfExists();
    return audio != nullptr ? audio->GetRecordDeviceIndex(ManagedStringToString(device)) : -1;
}

// Start passes the length and frequency on untouched and wraps whatever clip the manager returns.
// It answers null when no device can be chosen.
MonoObject* Microphone_Start(ScriptingStringPtr device, uint8_t loop, int32_t lengthSeconds, int32_t frequency)
{
    const int index = DeviceIndex(device);
    // Index 0 is a real device, so the test is for a negative number, not for zero.
    if (index < 0)
        return nullptr;
    // GetAudioManager can be used without a check here and in the calls below, because an index of
    // 0 or more is proof that DeviceIndex found a manager.
    return WrapperOf(GetAudioManager().StartRecord(index, loop != 0, lengthSeconds, frequency));
}

void Microphone_End(ScriptingStringPtr device)
{
    const int index = DeviceIndex(device);
    if (index >= 0)
        GetAudioManager().EndRecord(index);
}

bool Microphone_IsRecording(ScriptingStringPtr device)
{
    const int index = DeviceIndex(device);
    // The && stops before the manager is touched when the index is -1.
    return index >= 0 && GetAudioManager().IsRecording(index);
}

int32_t Microphone_GetPosition(ScriptingStringPtr device)
{
    const int index = DeviceIndex(device);
    // Without a device the position is 0, which a caller cannot tell from a recording that is
    // still at its first sample.
    return index >= 0 ? GetAudioManager().GetRecordPosition(index) : 0;
}

// Both outputs are left as they were when there is no device, so the caller should set them
// beforehand.
void Microphone_GetDeviceCaps(ScriptingStringPtr device, int32_t* minimumFrequency, int32_t* maximumFrequency)
{
    const int index = DeviceIndex(device);
    if (index >= 0)
        GetAudioManager().GetRecordDeviceCaps(index, minimumFrequency, maximumFrequency);
}

void* Microphone_get_devices()
{
    AudioManager* audio = GetAudioManagerIfExists();
    dynamic_array<EngineString> names(kMemTempAlloc);
    // Without a manager the list stays empty and the call goes on to return an array of length 0.
    // Null is returned only if the array itself cannot be created.
    if (audio != nullptr)
        names = audio->GetRecordDevices();
    void* array = NewManagedArray(GetCommonManagedClasses().stringClass, int(sizeof(void*)), uint32_t(names.size()));
    if (array == nullptr)
        return nullptr;
    // Elements are pointer-sized references, matching the size given at creation. They go through
    // StoreManagedReference because Mono's garbage collector may need to be told about references
    // written into heap objects.
    for (size_t i = 0; i < names.size(); ++i)
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(void*)))),
            NewManagedStringFromEngineString(names[i]));
    return array;
}
}

void RegisterAudioMicrophoneBindings()
{
    RegisterInternalCall("KavriEngine.Microphone::Start", reinterpret_cast<const void*>(&Microphone_Start));
    RegisterInternalCall("KavriEngine.Microphone::End", reinterpret_cast<const void*>(&Microphone_End));
    RegisterInternalCall("KavriEngine.Microphone::IsRecording", reinterpret_cast<const void*>(&Microphone_IsRecording));
    RegisterInternalCall("KavriEngine.Microphone::GetPosition", reinterpret_cast<const void*>(&Microphone_GetPosition));
    RegisterInternalCall("KavriEngine.Microphone::GetDeviceCaps", reinterpret_cast<const void*>(&Microphone_GetDeviceCaps));
    RegisterInternalCall("KavriEngine.Microphone::get_devices", reinterpret_cast<const void*>(&Microphone_get_devices));
}
