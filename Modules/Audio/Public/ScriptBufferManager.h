// The managed float arrays through which samples travel to scripts on the kit's threads: one for
// the clip sample callbacks (4,096 floats) and one for "OnAudioFilterRead" (a DSP block of the
// widest channel layout). They are made once per scripting domain and reused for every call: the
// length word is rewritten to the call's count, so no call allocates on the mixer thread.
#pragma once

#include "Runtime/Threads/Mutex.h"

#include <cstdint>

typedef struct _MonoArray MonoArray;
typedef struct _MonoDomain MonoDomain;

inline constexpr uint32_t kScriptClipArrayCapacity = 4096;

class ScriptBufferManager
{
public:
    ScriptBufferManager() = default;
    ~ScriptBufferManager() { ReleaseArrays(); }
    ScriptBufferManager(const ScriptBufferManager&) = delete;
    ScriptBufferManager& operator=(const ScriptBufferManager&) = delete;

    // In the current domain; nothing while audio is disabled or without a runtime.
    void AllocateArrays();
    void ReleaseArrays();
    // The array with its length word set to count; null when count exceeds the capacity or there
    // is no array (the caller then leaves its samples as they are).
    MonoArray* GetFilterArray(uint32_t count);
    MonoArray* GetClipArray(uint32_t count);
    uint32_t GetFilterCapacity() const { return m_FilterCapacity; }
    uint32_t GetClipCapacity() const { return m_ClipCapacity; }
    Mutex& GetFilterMutex() { return m_FilterMutex; }
    Mutex& GetClipMutex() { return m_ClipMutex; }

private:
    struct HeldArray
    {
        MonoArray* array = nullptr;
        uint32_t handle = 0;
    };
    static HeldArray NewFloatArray(uint32_t capacity);
    static void Release(HeldArray& held, uint32_t capacity);
    static void SetLength(MonoArray* array, uint32_t count);

    HeldArray m_Clip;
    uint32_t m_ClipCapacity = 0;
    HeldArray m_Filter;
    uint32_t m_FilterCapacity = 0;
    // The domain the arrays live in.
    MonoDomain* m_Domain = nullptr;
    Mutex m_FilterMutex;
    Mutex m_ClipMutex;
};
