// The GPU fences of the OpenGL device: one GL sync object per engine fence id the device was asked
// to insert, and whether the GPU has passed it. Any thread may ask about a fence or release it, but
// GL is called only from a thread with a context current (sync objects are shared by the device's
// contexts); a thread without one reads the answer the device's thread last published, which it
// refreshes once a frame and after waiting for the GPU.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/GLDefinitions.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class CallLayerGLES;

class GPUFenceTableGLES
{
public:
    explicit GPUFenceTableGLES(CallLayerGLES& layer);
    ~GPUFenceTableGLES();
    GPUFenceTableGLES(const GPUFenceTableGLES&) = delete;
    GPUFenceTableGLES& operator=(const GPUFenceTableGLES&) = delete;

    // On the device's thread: a sync object after the commands issued so far. An id inserted again
    // (a command buffer run twice) starts over.
    void Insert(uint32_t fence);
    // On the device's thread: later commands come after the fence's work. Nothing for a fence
    // that passed or was never inserted.
    void Wait(uint32_t fence);
    // Any thread. A fence not inserted yet has not passed (its command may still be on its way to
    // the render thread).
    bool HasPassed(uint32_t fence);
    // Any thread; the sync object goes now where GL can be called, else at the next poll.
    void Release(uint32_t fence);
    // On the device's thread: asks GL about every pending fence and deletes the sync objects of
    // passed and released ones.
    void Poll();
    // Deletes every sync object (the device goes).
    void DeleteAll();
    // The context was lost: its sync objects are gone without a GL call and the work they waited
    // for with them, so every fence counts as passed.
    void ForgetAll();

    int32_t GetCount() const;
    int32_t GetSyncObjectCount() const;

private:
    struct Entry
    {
        uint32_t fence;
        // Null once the fence passed (or its context went).
        GLsync sync;
        // The context it was inserted in.
        uintptr_t context;
        bool passed;
        bool released;
    };
    Entry* Find(uint32_t fence);
    // Asks GL once without waiting; deletes the sync object of a fence that passed.
    void PollEntry(Entry& entry);
    void DeleteSync(Entry& entry);
    void RemoveReleased();

    CallLayerGLES& m_Layer;
    mutable Mutex m_Lock;
    dynamic_array<Entry> m_Entries;
};

// Whether GL may be called on this thread: some context of the process is current on it.
bool CanCallGLOnThisThread();
