// The script sample arrays: made with strong pinned handles in the current domain and sized from
// the kit's block length and channel layout when made.
#include "Modules/Audio/Public/ScriptBufferManager.h"

#include "Modules/Audio/Kit/AudioKit.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstring>

ScriptBufferManager::HeldArray ScriptBufferManager::NewFloatArray(uint32_t capacity)
{
    HeldArray held;
    if (capacity == 0 || !IsManagedRuntimeBound() || !HasCurrentManagedDomain() || GetCommonManagedClasses().singleClass == nullptr)
        return held;
    held.array = static_cast<MonoArray*>(NewManagedArray(GetCommonManagedClasses().singleClass, 4, capacity));
    if (held.array != nullptr)
        held.handle = g_MonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(held.array), 1);
    return held;
}

void ScriptBufferManager::SetLength(MonoArray* array, uint32_t count)
{
    const uintptr_t length = count;
    std::memcpy(reinterpret_cast<uint8_t*>(array) + kManagedArrayLengthOffset, &length, sizeof(length));
}

void ScriptBufferManager::Release(HeldArray& held, uint32_t capacity)
{
    if (held.array != nullptr)
        SetLength(held.array, capacity);
    if (held.handle != 0 && IsManagedRuntimeBound())
        g_MonoFunctions.mono_gchandle_free(held.handle);
    held = HeldArray();
}

void ScriptBufferManager::AllocateArrays()
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    // The kit's sizes first: the mixer thread holds the kit's lock while it takes these mutexes
    // (a script clip's or filter's block), so asking the kit while holding them could deadlock.
    unsigned int blockLength = 0;
    int outputChannels = 0;
    int inputChannels = 0;
    if (FMOD::System* system = manager->GetFMODSystem())
    {
        system->getDSPBufferSize(&blockLength, nullptr);
        system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    }
    Mutex::AutoLock filterLock(m_FilterMutex);
    Mutex::AutoLock clipLock(m_ClipMutex);
    // Arrays of this domain are given back; those of a domain that went away went with it.
    if (m_Domain != nullptr && IsManagedRuntimeBound() && HasCurrentManagedDomain() && m_Domain == GetCurrentManagedDomain())
    {
        Release(m_Clip, m_ClipCapacity);
        Release(m_Filter, m_FilterCapacity);
    }
    m_Clip = HeldArray();
    m_Filter = HeldArray();
    m_Domain = IsManagedRuntimeBound() && HasCurrentManagedDomain() ? GetCurrentManagedDomain() : nullptr;
    const uint32_t widest = uint32_t(outputChannels > inputChannels ? outputChannels : inputChannels);
    m_ClipCapacity = kScriptClipArrayCapacity;
    m_Clip = NewFloatArray(m_ClipCapacity);
    m_FilterCapacity = blockLength * widest;
    m_Filter = NewFloatArray(m_FilterCapacity);
}

void ScriptBufferManager::ReleaseArrays()
{
    AudioManager* manager = GetAudioManagerIfExists();
    if (manager != nullptr && manager->IsAudioDisabled())
        return;
    Mutex::AutoLock filterLock(m_FilterMutex);
    Mutex::AutoLock clipLock(m_ClipMutex);
    if (m_Domain != nullptr && IsManagedRuntimeBound() && HasCurrentManagedDomain() && m_Domain == GetCurrentManagedDomain())
    {
        Release(m_Clip, m_ClipCapacity);
        Release(m_Filter, m_FilterCapacity);
    }
    m_Clip = HeldArray();
    m_Filter = HeldArray();
    m_Domain = nullptr;
}

MonoArray* ScriptBufferManager::GetFilterArray(uint32_t count)
{
    if (m_Filter.array == nullptr || count > m_FilterCapacity)
        return nullptr;
    SetLength(m_Filter.array, count);
    return m_Filter.array;
}

MonoArray* ScriptBufferManager::GetClipArray(uint32_t count)
{
    if (m_Clip.array == nullptr || count > m_ClipCapacity)
        return nullptr;
    SetLength(m_Clip.array, count);
    return m_Clip.array;
}
