// The OpenGL device's GPU fences over GL sync objects.
#include "Runtime/GfxDevice/opengles/GPUFenceGLES.h"

#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

bool CanCallGLOnThisThread()
{
    return GetCurrentGLContextHandle() != kNoGLContext;
}

GPUFenceTableGLES::GPUFenceTableGLES(CallLayerGLES& layer) : m_Layer(layer), m_Entries(kMemGfxDevice) {}

// The device deletes the sync objects while its context is current; what is left died with it.
GPUFenceTableGLES::~GPUFenceTableGLES() = default;

GPUFenceTableGLES::Entry* GPUFenceTableGLES::Find(uint32_t fence)
{
    for (Entry& entry : m_Entries)
        if (entry.fence == fence)
            return &entry;
    return nullptr;
}

void GPUFenceTableGLES::DeleteSync(Entry& entry)
{
    if (entry.sync != nullptr)
        m_Layer.gl.glDeleteSync(entry.sync);
    entry.sync = nullptr;
}

void GPUFenceTableGLES::PollEntry(Entry& entry)
{
    if (entry.passed || entry.sync == nullptr)
        return;
    // The flush makes sure the fence reaches the GPU, or a poll that never waits could wait for ever.
    const GLenum answer = m_Layer.gl.glClientWaitSync(entry.sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (answer == GL_TIMEOUT_EXPIRED)
        return;
    // Signalled; a failed wait (the sync object is not one) can never signal either.
    entry.passed = true;
    DeleteSync(entry);
}

void GPUFenceTableGLES::RemoveReleased()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].released || m_Entries[i].sync != nullptr)
            m_Entries[kept++] = m_Entries[i];
    m_Entries.resize_uninitialized(kept);
}

void GPUFenceTableGLES::Insert(uint32_t fence)
{
    if (fence == 0)
        return;
    Mutex::AutoLock lock(m_Lock);
    Entry* entry = Find(fence);
    if (entry == nullptr)
    {
        m_Entries.push_back(Entry{fence, nullptr, kNoGLContext, false, false});
        entry = &m_Entries.back();
    }
    DeleteSync(*entry);
    entry->sync = m_Layer.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    entry->context = GetCurrentGLContextHandle();
    entry->passed = entry->sync == nullptr;
    entry->released = false;
    // On its way to the GPU at once: polls and waits from the device's other contexts cannot flush
    // this one.
    m_Layer.gl.glFlush();
}

void GPUFenceTableGLES::Wait(uint32_t fence)
{
    Mutex::AutoLock lock(m_Lock);
    Entry* entry = Find(fence);
    if (entry == nullptr || entry->passed || entry->sync == nullptr)
        return;
    // One context runs its commands in order: what follows already comes after the fence's work.
    // Another of the device's contexts (a display's window) does not know that order, so the CPU
    // waits for the GPU there.
    if (entry->context == GetCurrentGLContextHandle())
        return;
    constexpr GLuint64 kWaitSliceNanoseconds = 100000000;
    while (m_Layer.gl.glClientWaitSync(entry->sync, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitSliceNanoseconds) == GL_TIMEOUT_EXPIRED)
    {
    }
    entry->passed = true;
    DeleteSync(*entry);
}

bool GPUFenceTableGLES::HasPassed(uint32_t fence)
{
    Mutex::AutoLock lock(m_Lock);
    Entry* entry = Find(fence);
    if (entry == nullptr)
        return false;
    if (!entry->passed && CanCallGLOnThisThread())
        PollEntry(*entry);
    return entry->passed;
}

void GPUFenceTableGLES::Release(uint32_t fence)
{
    Mutex::AutoLock lock(m_Lock);
    Entry* entry = Find(fence);
    if (entry == nullptr)
        return;
    entry->released = true;
    if (entry->sync != nullptr && CanCallGLOnThisThread())
        DeleteSync(*entry);
    RemoveReleased();
}

void GPUFenceTableGLES::Poll()
{
    Mutex::AutoLock lock(m_Lock);
    for (Entry& entry : m_Entries)
    {
        if (entry.released)
            DeleteSync(entry);
        else
            PollEntry(entry);
    }
    RemoveReleased();
}

void GPUFenceTableGLES::DeleteAll()
{
    Mutex::AutoLock lock(m_Lock);
    for (Entry& entry : m_Entries)
        DeleteSync(entry);
    m_Entries.clear();
}

void GPUFenceTableGLES::ForgetAll()
{
    Mutex::AutoLock lock(m_Lock);
    for (Entry& entry : m_Entries)
    {
        entry.sync = nullptr;
        entry.passed = true;
    }
    RemoveReleased();
}

int32_t GPUFenceTableGLES::GetCount() const
{
    Mutex::AutoLock lock(m_Lock);
    return int32_t(m_Entries.size());
}

int32_t GPUFenceTableGLES::GetSyncObjectCount() const
{
    Mutex::AutoLock lock(m_Lock);
    int32_t count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.sync != nullptr ? 1 : 0;
    return count;
}
