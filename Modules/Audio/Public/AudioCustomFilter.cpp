// Script audio filters: the unit of a script's "OnAudioFilterRead", made bypassed and un-bypassed
// with the script's state, and its read callback, which runs the script on the mixer thread.
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioKitResult.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptBufferManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptMethodTable.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
const char* const kUnit = "Modules/Audio/Public/AudioCustomFilter";

bool AudioIsOff()
{
    const AudioManager* manager = GetAudioManagerIfExists();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}
}

AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp)
{
    if (dsp == nullptr)
        return nullptr;
    void* data = nullptr;
    if (dsp->getUserData(&data) != FMOD_OK)
        return nullptr;
    // Built-in units carry no user data; effect units of plug-ins carry their effect state, but
    // never reach the places that ask.
    return static_cast<AudioCustomFilter*>(data);
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    if (!AudioIsOff())
        CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    Cleanup();
}

void AudioCustomFilter::Init()
{
    if (!AudioIsOff())
        CreateDSP();
}

void AudioCustomFilter::CreateDSP()
{
    FMOD_DSP_DESCRIPTION description;
    std::memset(&description, 0, sizeof(description));
    description.read = ReadCallback;
    description.userdata = this;
    const FMOD_RESULT result = GetAudioManager().GetFMODSystem()->createDSP(&description, &m_DSP);
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)", kUnit);
    if (m_DSP == nullptr)
        return;
    // Made bypassed; a script that is already enabled and active plays through it at once (a
    // unit made again after its owner released it would otherwise stay silent).
    m_DSP->setBypass(true);
    const bool enabled = m_Behaviour != nullptr && m_Behaviour->IsAddedToManager();
    SetBehaviourEnabled(m_Behaviour != nullptr && m_Behaviour->GetEnabled());
    if (enabled)
        m_DSP->setBypass(false);
    m_Domain = IsManagedRuntimeBound() && HasCurrentManagedDomain() ? GetCurrentManagedDomain() : nullptr;
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr && !AudioIsOff())
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::Cleanup()
{
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr)
    {
        AudioSource* source = m_PlayingSource;
        m_PlayingSource = nullptr;
        source->Stop(true);
    }
    const FMOD_RESULT result = m_DSP->release();
    if (result != FMOD_OK)
        CheckFMODResult(result, __LINE__, "m_DSP->release()", kUnit);
    m_DSP = nullptr;
    m_Listener = nullptr;
}

void AudioCustomFilter::WaitForCallback()
{
    while (m_InCallback.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    (void)outChannels;
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(state->instance);
    void* data = nullptr;
    dsp->getUserData(&data);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(data);
    if (filter == nullptr || !filter->m_BehaviourEnabled.load(std::memory_order_relaxed))
        return FMOD_OK;
    AudioManager* manager = GetAudioManagerIfExists();
    MonoBehaviour* behaviour = filter->m_Behaviour;
    if (manager == nullptr || behaviour == nullptr || filter->m_Domain == nullptr || !IsManagedRuntimeBound() || inChannels <= 0)
        return FMOD_OK;
    filter->m_InCallback.store(true, std::memory_order_release);
    {
        ScopedThreadAttach attach(filter->m_Domain);
        ScriptBufferManager& buffers = manager->GetScriptBufferManager();
        Mutex::AutoLock lock(buffers.GetFilterMutex());
        const uint32_t count = length * uint32_t(inChannels);
        // A block larger than the array (the configuration changed since it was made) stays
        // unfiltered: nothing is written past the array.
        MonoArray* array = buffers.GetFilterArray(count);
        MonoObject* instance = array != nullptr ? behaviour->GetInstance() : nullptr;
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        MonoMethod* method = instance != nullptr && cache != nullptr ? GetScriptMethod(*cache, kOnAudioFilterRead) : nullptr;
        if (method != nullptr)
        {
            float* elements = static_cast<float*>(GetManagedArrayElementAddress(array, 0, 4));
            std::memcpy(elements, in, sizeof(float) * count);
            ManagedCall call = ManagedCall::PrepareOnObject(instance, method);
            call.contextInstanceID = behaviour->GetInstanceID();
            call.AddArray(array);
            call.AddInt(inChannels);
            MonoObject* exception = nullptr;
            call.InvokeVoid(&exception);
            // After an exception the block is left as it was.
            if (exception == nullptr)
                std::memcpy(out, elements, sizeof(float) * count);
        }
    }
    filter->m_InCallback.store(false, std::memory_order_release);
    return FMOD_OK;
}
