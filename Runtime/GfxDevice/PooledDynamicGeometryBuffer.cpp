/*
 * Places chunks of vertices and indices in device buffers that outlive the frame, and draws ranges
 * of them. An allocation chooses a buffer and notes it in the chunk's record, the commit adds the
 * byte offsets and advances the used counts, and the draw reads the record back, so the calls for
 * a chunk must come in that order. NewFrame rewinds the counts and positions but keeps the buffers
 * for reuse. The records are shared by the whole file, while the buffers and counts belong to each
 * object.
 */
#include "Runtime/GfxDevice/PooledDynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace
{
// The chunk records of every pooled buffer: two main-side arrays chosen by frame parity, because
// the render thread may still draw frame n while the main thread fills n + 1, and one render-side.
struct PooledChunkInfoArrays
{
    dynamic_array<PooledDynamicChunkInfo> main[2]{dynamic_array<PooledDynamicChunkInfo>(kMemRenderer),
        dynamic_array<PooledDynamicChunkInfo>(kMemRenderer)};
    dynamic_array<PooledDynamicChunkInfo> render{kMemRenderer};
};
PooledChunkInfoArrays g_ChunkInfos;

// Picks the array from the chunk's stamp: the render-side bit wins, otherwise the lowest bit
// decides. A main-side stamp of 7 uses main[1] and one of 8 uses main[0].
dynamic_array<PooledDynamicChunkInfo>& InfoArray(const DynamicGeometryChunk& chunk)
{
    if ((chunk.stamp & kDynamicChunkRenderSideBit) != 0)
        return g_ChunkInfos.render;
    return g_ChunkInfos.main[chunk.stamp & 1];
}

PooledDynamicChunkInfo FreshChunkInfo()
{
    // Zeroing leaves both buffer pointers null, which CommitChunk and DrawChunkRanges take to mean
    // that there is no such buffer. Only topology starts at something other than zero.
    PooledDynamicChunkInfo info = {};
    info.topology = -1;
    return info;
}

// The smallest power of two not below the value: 0 gives 1, 256 stays 256 and 1500000 gives
// 2097152. The loop stops at 0x80000000, because one more shift would give 0 and never end; a
// larger value is returned as it is.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result != 0x80000000u)
        result <<= 1;
    return result < value ? value : result;
}

// Works for alignments that are not powers of two, which vertex strides often are not: 60 rounded
// to 16 is 64, and 60 rounded to 20 stays 60. An alignment of 0 leaves the value alone instead of
// dividing by it.
uint32_t RoundUpTo(uint32_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}
}

PooledDynamicGeometryBuffer::PooledDynamicGeometryBuffer(GfxDevice& device, int32_t bufferMode, uint32_t minVertexBufferSize,
    uint32_t minIndexBufferSize)
    : m_Device(&device), m_BufferMode(bufferMode), m_VertexBuffers(kMemDefault), m_IndexBuffers(kMemDefault), m_VertexBytesUsed(0),
      m_IndexBytesUsed(0), m_CurrentVertexBuffer(-1), m_CurrentIndexBuffer(-1), m_MinVertexBufferSize(minVertexBufferSize),
      m_MinIndexBufferSize(minIndexBufferSize)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    g_ChunkInfos.main[0].reserve(64);
    g_ChunkInfos.main[1].reserve(64);
    g_ChunkInfos.render.reserve(64);
}

PooledDynamicGeometryBuffer::~PooledDynamicGeometryBuffer()
{
    // This object owns the buffers but the device frees them, so the device must still exist here.
    for (GfxBuffer* buffer : m_VertexBuffers)
        m_Device->DeleteBuffer(buffer);
    for (GfxBuffer* buffer : m_IndexBuffers)
        m_Device->DeleteBuffer(buffer);
    g_ChunkInfos.main[0].clear_dealloc();
    g_ChunkInfos.main[1].clear_dealloc();
    g_ChunkInfos.render.clear_dealloc();
    m_VertexBuffers.clear_dealloc();
    m_IndexBuffers.clear_dealloc();
}

// The result points into a growing array, so a later call that creates records may move it; don't
// hold it across one. Without create, a record that doesn't exist gives null.
DynamicChunkInfo* PooledDynamicGeometryBuffer::GetChunkInfo(const DynamicGeometryChunk& chunk, bool create)
{
    if (chunk.id < 0)
        return nullptr;
    dynamic_array<PooledDynamicChunkInfo>& infos = InfoArray(chunk);
    const size_t needed = size_t(chunk.id) + 1;
    if (infos.size() < needed)
    {
        if (!create)
            return nullptr;
        // Grows at least twofold so that rising ids don't reallocate each time: with capacity 64,
        // id 64 needs 65 records and reserves 128.
        if (infos.capacity() < needed)
            infos.reserve(infos.capacity() * 2 > needed ? infos.capacity() * 2 : needed);
        while (infos.size() < needed)
            infos.push_back(FreshChunkInfo());
    }
    return &infos[size_t(chunk.id)];
}

// Finds or makes the buffer for the next chunk and opens it for writing at the used offset. The
// used count is not advanced by the new bytes here, because only CommitChunk knows how many were
// really written. Returns null when there is no buffer of sufficient size or the device gives no
// memory.
void* PooledDynamicGeometryBuffer::AllocateMemory(const BufferList& list, uint32_t bytes, uint32_t alignment, GfxBuffer*& outBuffer)
{
    dynamic_array<GfxBuffer*>& buffers = *list.buffers;
    uint32_t& used = *list.bytesUsed;
    int32_t& current = *list.current;
    if (m_BufferMode == 2)
    {
        // Chunks share a buffer at increasing offsets until one would reach its end.
        if (current == -1)
            current = 0;
        else
        {
            // The offset must be a whole number of elements, because draws later turn it into a
            // vertex number. After 60 bytes, a chunk with stride 16 starts at 64, which is vertex
            // 4.
            used = RoundUpTo(used, alignment);
            const uint32_t size = size_t(current) < buffers.size() ? buffers[size_t(current)]->GetBufferSize() : 0;
            // Reaching the end exactly also counts as full: 128 used plus 128 wanted moves on from
            // a buffer of 256. The sum is done in 64 bits so that it can't wrap.
            if (uint64_t(used) + bytes >= size)
            {
                ++current;
                used = 0;
            }
        }
    }
    else
    {
        // A buffer per chunk: the frame's first chunk takes the first buffer, each further one the next.
        ++current;
        used = 0;
    }

    // In mode 1 with a minimum of 0, 96 bytes get a buffer of exactly 96. In mode 2 with a minimum
    // of 256, 100 bytes get one of 256.
    const uint32_t wanted = bytes > list.minSize ? bytes : list.minSize;
    const uint32_t size = m_BufferMode == 1 ? wanted : NextPowerOfTwo(wanted);
    GfxBuffer* buffer = size_t(current) < buffers.size() ? buffers[size_t(current)] : nullptr;
    // Mode 1 accepts an exact match only, so a buffer of 96 is replaced for a chunk of 100 and
    // also for one of 90. Mode 2 keeps a buffer that is larger than needed.
    const bool fits = buffer != nullptr && (m_BufferMode == 1 ? buffer->GetBufferSize() == size : buffer->GetBufferSize() >= size);
    if (!fits)
    {
        if (buffer != nullptr)
            m_Device->DeleteBuffer(buffer);
        const GfxBufferDesc desc{size, list.target, uint32_t(m_BufferMode), 1, 0, 0};
        buffer = m_Device->CreateBuffer(desc, nullptr, 0);
        // A replacement takes the old buffer's place, so the other positions stay as they were.
        // The current position moves by at most one per allocation, so a position past the end is
        // the next free one and push_back lands on it.
        if (size_t(current) < buffers.size())
            buffers[size_t(current)] = buffer;
        else
            buffers.push_back(buffer);
    }
    if (buffer == nullptr || buffer->GetBufferSize() < size)
        return nullptr;
    // Stored before the write is opened, so the record names the buffer even if the device returns
    // no memory, and CommitChunk can still end the write.
    outBuffer = buffer;
    return m_Device->BeginBufferWrite(buffer, used, bytes);
}

void* PooledDynamicGeometryBuffer::AllocateVertexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    // The chunk needs an id of 0 or more, as GetChunkInfo returns null for a negative one even
    // when asked to create. The stride is read from the record as the alignment, so it has to be
    // set there beforehand.
    PooledDynamicChunkInfo* info = static_cast<PooledDynamicChunkInfo*>(GetChunkInfo(chunk, true));
    const BufferList list{&m_VertexBuffers, &m_VertexBytesUsed, &m_CurrentVertexBuffer, m_MinVertexBufferSize, 1};
    return AllocateMemory(list, bytes, info->vertexStride, info->vertexBuffer);
}

void* PooledDynamicGeometryBuffer::AllocateIndexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    PooledDynamicChunkInfo* info = static_cast<PooledDynamicChunkInfo*>(GetChunkInfo(chunk, true));
    const BufferList list{&m_IndexBuffers, &m_IndexBytesUsed, &m_CurrentIndexBuffer, m_MinIndexBufferSize, 2};
    return AllocateMemory(list, bytes, info->indexSize, info->indexBuffer);
}

// Offsets are taken before the counts advance, so they name where this chunk begins. Counts are
// those really used: 3 vertices of stride 20 advance by 60 bytes, even if room for 5 was
// requested.
void PooledDynamicGeometryBuffer::CommitChunk(const DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    PooledDynamicChunkInfo* info = static_cast<PooledDynamicChunkInfo*>(GetChunkInfo(chunk, false));
    if (info == nullptr)
        return;
    const uint32_t vertexBytes = info->vertexStride * vertexCount;
    const uint32_t indexBytes = info->indexSize * indexCount;
    info->vertexByteOffset = m_VertexBytesUsed;
    m_VertexBytesUsed += vertexBytes;
    info->indexByteOffset = m_IndexBytesUsed;
    m_IndexBytesUsed += indexBytes;
    if (info->vertexBuffer != nullptr)
        m_Device->EndBufferWrite(info->vertexBuffer, vertexBytes);
    if (info->indexBuffer != nullptr)
        m_Device->EndBufferWrite(info->indexBuffer, indexBytes);
}

void PooledDynamicGeometryBuffer::DrawChunkRanges(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t,
    VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t vertexStride, uint32_t indexSize)
{
    // A chunk without a record or vertex buffer draws nothing, and the stride test guards the
    // divisions below.
    const PooledDynamicChunkInfo* info = static_cast<const PooledDynamicChunkInfo*>(GetChunkInfo(chunk, false));
    if (info == nullptr || info->vertexBuffer == nullptr || vertexStride == 0)
        return;
    const VertexStreamSource stream{info->vertexBuffer, vertexStride};
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        // Changes the caller's array in place, so the same ranges must not be passed through here
        // twice.
        DrawBuffersRange& range = ranges[i];
        // Byte starts become vertex numbers, rounded up to whole vertices.
        if (info->indexBuffer != nullptr)
        {
            // Indexed ranges shift the base vertex and leave the index values untouched. With
            // stride 16 and the chunk at byte 64, a range starting at byte 32 gets (32 + 64 + 15)
            // / 16 = 6.
            range.firstIndexByte += info->indexByteOffset;
            range.baseVertex = (range.baseVertex + info->vertexByteOffset + vertexStride - 1) / vertexStride;
        }
        else
            range.firstVertex = (range.firstVertex + info->vertexByteOffset + vertexStride - 1) / vertexStride;
    }
    m_Device->DrawBuffers(info->indexBuffer, int32_t(indexSize), &stream, 1, ranges, rangeCount, declaration, channelMask);
}

void PooledDynamicGeometryBuffer::NewFrame(int32_t frame)
{
    DynamicGeometryBuffer::NewFrame(frame);
    // Only the array of the new frame's parity is emptied; frame 7 clears main[1], and the records
    // of frame 6 in main[0] stay readable for the render thread.
    g_ChunkInfos.main[uint32_t(frame) & 1].clear();
    g_ChunkInfos.render.clear();
    // A buffer per chunk starts again from the first buffer at the frame's first chunk.
    const int32_t restart = m_BufferMode == 2 ? 0 : -1;
    // A position still at -1 has not been used yet and stays so; AllocateMemory handles that as
    // its first allocation.
    if (m_CurrentVertexBuffer != -1)
        m_CurrentVertexBuffer = restart;
    if (m_CurrentIndexBuffer != -1)
        m_CurrentIndexBuffer = restart;
    m_VertexBytesUsed = 0;
    m_IndexBytesUsed = 0;
}

void PooledDynamicGeometryBuffer::CompletePendingChunk()
{
    m_Device->GetGeometryJobTasks().FinishDynamicGeometryJob(*m_Device);
}

bool PooledDynamicGeometryBuffer::DeviceDrawsQuads() const
{
    // Read from the capabilities at each call and not cached, so a changed value takes effect for
    // the next chunk.
    return GetGraphicsCaps().hasNativeQuad;
}
