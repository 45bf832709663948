// The OpenGL device's buffers over the GL buffer pool.
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include <algorithm>
#include <cstring>

namespace
{
// Backs each buffer with storage from a pool and swaps that storage when a write would touch bytes
// the GPU may still read. Update replaces the whole contents; BeginWrite and EndWrite form a pair
// that shares the write offset and the mapped flag; PrepareRangeWrite hands out storage for
// compute data. A usage of -1 marks a buffer without storage, and the write paths test for it
// first. The capability helpers ask the current call layer and answer no when none is initialised.
const GraphicsCaps* LayerCaps()
{
    CallLayerGLES* layer = GetCurrentCallLayer();
    return layer != nullptr && layer->IsInitialized() ? &layer->GetCaps() : nullptr;
}

bool HasComputeBuffers()
{
    const GraphicsCaps* caps = LayerCaps();
    return caps != nullptr && caps->HasShaderCaps(kShaderRequireCompute);
}

bool CanMapForWrites()
{
    const GraphicsCaps* caps = LayerCaps();
    return caps != nullptr && caps->glCaps.hasMapBufferRangeForUpload;
}

// Write, invalidate buffer, explicit flush, unsynchronised: the CPU writes the whole new contents.
constexpr GLbitfield kMapDynamic = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
// Write, explicit flush, unsynchronised: streamed data appended behind what the GPU reads.
constexpr GLbitfield kMapStream = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
}

int32_t GetBufferUsageGLES(const GfxBufferDesc& desc, bool hasComputeBuffers)
{
    // The tests below run in order of priority: target 0x41 is a compute buffer, 0x3 an index
    // buffer.
    const uint32_t flags = desc.target;
    const uint32_t mode = desc.usage;
    if (flags & kGLBufferFlagsCompute)
        return hasComputeBuffers ? kGLBufferUsageCompute : -1;
    // Modes 0 to 2 are added to the static index kind, so the three index kinds must stay
    // consecutive and in mode order. A higher mode falls back to dynamic.
    if (flags & kGLBufferFlagIndex)
        return mode <= 2 ? int32_t(kGLBufferUsageIndexStatic + mode) : kGLBufferUsageIndexDynamic;
    // The mode is used directly as the kind, so the vertex kinds must keep the values 0 to 3 in
    // mode order.
    if (flags & kGLBufferFlagVertex)
        return mode <= 3 ? int32_t(mode) : kGLBufferUsageVertexDynamic;
    return kGLBufferUsageVertexStatic;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc, const void* initialData)
    : GfxBuffer(desc),
      m_DataBuffer(nullptr),
      m_CounterBuffer(nullptr),
      m_Usage(GetBufferUsageGLES(desc, HasComputeBuffers())),
      m_WriteBuffer(kMemGfxDevice),
      m_WriteOffset(0),
      m_WriteMapped(false)
{
    // A compute buffer on a device without compute support gets no storage at all.
    if (m_Usage < 0)
        return;
    BufferManagerGLES& manager = GetBufferManagerGLES();
    const bool compute = (desc.target & kGLBufferFlagsCompute) != 0;
    m_DataBuffer = AcquireDataBuffer(manager, desc.size, m_Usage, compute);
    if (m_Usage == kGLBufferUsageVertexStaticCopy)
        m_DataBuffer->EnsureSize(desc.size);
    // The counter bits lie inside the compute mask, so a buffer with a counter is also a compute
    // buffer.
    if (desc.target & kGLBufferFlagsCounter)
    {
        m_CounterBuffer = AcquireDataBuffer(manager, 4, kGLBufferUsageCompute, compute);
        if (m_Usage == kGLBufferUsageVertexStaticCopy)
            m_CounterBuffer->EnsureSize(4);
    }
    if (initialData != nullptr)
        Update(initialData);
}

BufferGLES::~BufferGLES()
{
    // Either pointer may be null here: a buffer without storage has neither, and most targets have
    // no counter.
    ReleaseDataBuffer(m_DataBuffer);
    ReleaseDataBuffer(m_CounterBuffer);
    m_DataBuffer = nullptr;
    m_CounterBuffer = nullptr;
}

void BufferGLES::EnsureWritableStorage(uint32_t needed)
{
    if (m_Usage < 0)
        return;
    // Storage is kept only if it is large enough, idle and not stale. A replacement starts without
    // the old bytes, unlike in PrepareRangeWrite.
    if (m_DataBuffer != nullptr && m_DataBuffer->size >= needed && !m_DataBuffer->IsInFlight() &&
        !m_DataBuffer->manager->IsStale(*m_DataBuffer))
        return;
    ReleaseDataBuffer(m_DataBuffer);
    m_DataBuffer = AcquireDataBuffer(GetBufferManagerGLES(), needed, m_Usage, false);
}

DataBufferGLES* BufferGLES::PrepareRangeWrite(uint32_t offset, uint32_t length)
{
    if (m_Usage < 0)
        return nullptr;
    const uint32_t total = GetBufferSize();
    // A write may reach past the end. With a size of 64, 16 bytes at offset 60 need 76, so a
    // 64-byte storage is replaced and its 64 bytes are copied over.
    const uint32_t needed = std::max(total, offset + length);
    DataBufferGLES* old = m_DataBuffer;
    const bool stale = old != nullptr && old->manager->IsStale(*old);
    if (old != nullptr && !stale && old->size >= needed && !old->IsInFlight())
        return old;
    const bool whole = offset == 0 && length >= total;
    // Nothing has to be carried over when the old storage is stale or was never allocated, or when
    // the write covers the whole buffer.
    const bool keepsBytes = old != nullptr && !stale && old->allocated && !whole;
    CallLayerGLES* layer = GetCurrentCallLayer();
    const bool canCopy = layer != nullptr && layer->gl.glCopyBufferSubData != nullptr;
    if (keepsBytes && !canCopy && old->size >= needed)
        return old;
    DataBufferGLES* fresh = AcquireDataBuffer(GetBufferManagerGLES(), needed, m_Usage, (GetDesc().target & kGLBufferFlagsCompute) != 0);
    if (keepsBytes && canCopy)
    {
        // glCopyBufferSubData needs an existing data store to copy into, so the store is allocated
        // first. The old storage goes back to the pool only after the copy has been issued.
        fresh->EnsureSize(needed);
        fresh->CopyFrom(*old, 0, 0, std::min(old->size, needed));
    }
    ReleaseDataBuffer(old);
    m_DataBuffer = fresh;
    return fresh;
}

void BufferGLES::Update(const void* data)
{
    if (m_Usage < 0 || data == nullptr)
        return;
    // The full buffer size is read from data, so the caller must supply at least that many bytes.
    const uint32_t size = GetBufferSize();
    EnsureWritableStorage(size);
    if (m_Usage == kGLBufferUsageVertexStaticCopy)
        m_DataBuffer->EnsureSize(size);
    m_DataBuffer->Update(0, size, data);
}

void* BufferGLES::BeginWrite(uint32_t offset, uint32_t size)
{
    const uint32_t total = GetBufferSize();
    if (m_Usage < 0 || offset > total)
        return nullptr;
    // The offset was checked above, so the subtraction cannot wrap. In a 64-byte buffer, offset 16
    // with size 0, or with any size above 48, gives 48.
    if (size == 0 || size > total - offset)
        size = total - offset;
    m_WriteOffset = offset;
    m_WriteMapped = CanMapForWrites();
    if (m_WriteMapped)
    {
        const uint32_t mode = GetDesc().usage;
        if (mode == 1)
        {
            // The map is unsynchronised, so GL does not wait for the GPU; storage in flight has to
            // be swapped out first. The flags also invalidate the whole buffer, so bytes outside
            // the written range are undefined afterwards.
            EnsureWritableStorage(std::max(total, offset + size));
            return m_DataBuffer->Map(offset, size, kMapDynamic);
        }
        if (mode == 2)
        {
            // Appending behind data the GPU still reads is what streaming is for; only a write
            // from the start needs storage of its own.
            if (offset == 0 || m_DataBuffer->size < offset + size || m_DataBuffer->manager->IsStale(*m_DataBuffer))
                EnsureWritableStorage(std::max(total, offset + size));
            return m_DataBuffer->Map(offset, size, kMapStream);
        }
        return nullptr;
    }
    // The shadow spans the whole buffer, not just the range, so the same offset applies to it and
    // to the GL storage.
    if (m_WriteBuffer.size() < total)
        m_WriteBuffer.resize_initialized(total, 0);
    return m_WriteBuffer.data() + offset;
}

void BufferGLES::EndWrite(uint32_t bytesWritten)
{
    if (m_Usage < 0 || m_DataBuffer == nullptr)
        return;
    if (m_WriteMapped)
    {
        // Flush ranges are relative to the mapped range.
        m_DataBuffer->FlushMappedRange(0, bytesWritten);
        m_DataBuffer->Unmap();
        return;
    }
    // A shadow too small for the range is ignored, as on a second EndWrite after the first has
    // freed it. The cast widens the sum where size_t is 64 bits, so it cannot wrap there.
    if (m_WriteBuffer.size() < size_t(m_WriteOffset) + bytesWritten)
        return;
    EnsureWritableStorage(std::max(GetBufferSize(), m_WriteOffset + bytesWritten));
    m_DataBuffer->Update(m_WriteOffset, bytesWritten, m_WriteBuffer.data() + m_WriteOffset);
    m_WriteBuffer.clear_dealloc();
}
