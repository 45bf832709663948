// The OpenGL device's constant buffer set.
#include "Runtime/GfxDevice/opengles/ConstantBufferSetGLES.h"

#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstring>

// Keeps a list of constant buffers looked up by name id and size, each pairing a CPU shadow with a
// GL buffer taken from the shared buffer manager. FindOrAdd and Write change only the shadow and
// the dirty flag, while the binding methods change only the slot number. FlushAndBind then turns
// that state into GL uploads and binds, and RecordUse stamps the bound buffers with the current
// frame. RecordUse has to follow FlushAndBind, because the flush may swap in a different GL
// buffer. Indices stay valid until RemoveAll, since no entry is removed on its own.
ConstantBufferSetGLES::ConstantBufferSetGLES() : m_Entries(kMemGfxDevice) {}

ConstantBufferSetGLES::~ConstantBufferSetGLES() { RemoveAll(); }

int32_t ConstantBufferSetGLES::Find(int32_t nameID, uint32_t size) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].nameID == nameID && m_Entries[i].size == size)
            return int32_t(i);
    return -1;
}

int32_t ConstantBufferSetGLES::FindOrAdd(int32_t nameID, uint32_t size, const void* data, uint32_t length)
{
    // Data longer than the entry is cut to its size, so 20 bytes given to a 16-byte entry copy 16;
    // null data copies nothing.
    const uint32_t copied = data != nullptr ? std::min(length, size) : 0;
    const int32_t found = Find(nameID, size);
    if (found >= 0)
    {
        if (copied > 0)
        {
            ConstantBufferGLES& buffer = *m_Entries[size_t(found)].buffer;
            std::memcpy(buffer.shadow, data, copied);
            buffer.dirty = true;
        }
        return found;
    }
    ConstantBufferGLES* buffer = KAVRI_NEW(ConstantBufferGLES, kMemGfxDevice)();
    // At least one byte is allocated, so an entry of size 0 still owns a block that RemoveAll can
    // free.
    buffer->shadow = static_cast<uint8_t*>(KAVRI_MALLOC(kMemGfxDevice, std::max<size_t>(size, 1)));
    std::memset(buffer->shadow, 0, size);
    if (copied > 0)
        std::memcpy(buffer->shadow, data, copied);
    buffer->buffer = AcquireDataBuffer(GetBufferManagerGLES(), size, kGLBufferUsageGPUWritten, false);
    buffer->binding = -1;
    // Starting dirty makes the first flush upload the shadow, which is also what gives a newly
    // created GL buffer its storage.
    buffer->dirty = true;
    m_Entries.push_back(Entry{nameID, size, buffer});
    return int32_t(m_Entries.size() - 1);
}

void ConstantBufferSetGLES::SetBinding(int32_t index, int32_t binding)
{
    if (index < 0 || binding < 0 || size_t(index) >= m_Entries.size())
        return;
    m_Entries[size_t(index)].buffer->binding = int16_t(binding);
}

void ConstantBufferSetGLES::MoveBinding(int32_t from, int32_t to)
{
    // Moving an entry onto itself must stop here, or the last line would unbind it. An unbound
    // source is allowed and leaves the target unbound too.
    if (from < 0 || to < 0 || size_t(from) >= m_Entries.size() || size_t(to) >= m_Entries.size() || from == to)
        return;
    m_Entries[size_t(to)].buffer->binding = m_Entries[size_t(from)].buffer->binding;
    m_Entries[size_t(from)].buffer->binding = -1;
}

void ConstantBufferSetGLES::ClearBindings()
{
    for (Entry& entry : m_Entries)
        entry.buffer->binding = -1;
}

void ConstantBufferSetGLES::Write(int32_t index, uint32_t offset, const void* data, uint32_t length)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || data == nullptr)
        return;
    const Entry& entry = m_Entries[size_t(index)];
    // Comparing with the space left avoids the wrap that offset + length could have. With size 64
    // and offset 60, 4 bytes are left and a length of 16 is refused whole.
    if (offset >= entry.size || length > entry.size - offset)
        return;
    uint8_t* target = entry.buffer->shadow + offset;
    if (std::memcmp(target, data, length) == 0)
        return;
    std::memcpy(target, data, length);
    entry.buffer->dirty = true;
}

void ConstantBufferSetGLES::FlushAndBind(CallLayerGLES& api)
{
    for (Entry& entry : m_Entries)
    {
        ConstantBufferGLES& buffer = *entry.buffer;
        // After a lost context the shadow is all there is: upload it into a buffer of the new one.
        if (buffer.dirty || buffer.buffer->manager->IsStale(*buffer.buffer))
        {
            // Only a changed or stale entry gets here; one that is dirty but idle keeps its GL
            // buffer and has its storage specified again.
            if (buffer.buffer->IsInFlight() || buffer.buffer->manager->IsStale(*buffer.buffer))
            {
                ReleaseDataBuffer(buffer.buffer);
                buffer.buffer = AcquireDataBuffer(GetBufferManagerGLES(), entry.size, kGLBufferUsageGPUWritten, false);
            }
            buffer.buffer->Upload(entry.size, buffer.shadow);
            buffer.dirty = false;
        }
        if (buffer.binding >= 0)
            api.BindBufferBase(kGLBufferUniform, buffer.binding, buffer.buffer->buffer);
    }
}

void ConstantBufferSetGLES::RecordUse()
{
    for (Entry& entry : m_Entries)
        if (entry.buffer->buffer != nullptr && entry.buffer->binding >= 0)
            entry.buffer->buffer->RecordUse();
}

void ConstantBufferSetGLES::RemoveAll()
{
    for (Entry& entry : m_Entries)
    {
        KAVRI_FREE(kMemGfxDevice, entry.buffer->shadow);
        // The release goes through the buffer's own manager, so the set must be emptied while that
        // manager still exists.
        ReleaseDataBuffer(entry.buffer->buffer);
        KAVRI_DELETE(entry.buffer, kMemGfxDevice);
    }
    m_Entries.clear();
}
