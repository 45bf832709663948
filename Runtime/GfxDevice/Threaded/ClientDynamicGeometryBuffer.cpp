/*
 * Each operation first asks the client whether it is recording. If not, the call goes straight to
 * the backend. When recording, GetChunk sizes two staging arrays and keeps strides and topology,
 * ReleaseChunk combines these with the final counts into one recorded command and frees the
 * staging, and DrawChunk records a draw or drops it. The staging arrays and layout fields hold one
 * chunk at a time, so a chunk must be released before the next is requested.
 */
#include "Runtime/GfxDevice/Threaded/ClientDynamicGeometryBuffer.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

ClientDynamicGeometryBuffer::ClientDynamicGeometryBuffer(GfxDeviceClient& client)
    : m_Client(&client)
    , m_VertexStaging(kMemTempAlloc)
    , m_IndexStaging(kMemTempAlloc)
    , m_ReleasedVertexCount(0)
    , m_ReleasedIndexCount(0)
    , m_VertexStride(0)
    , m_IndexStride(0)
    , m_Topology(0)
    , m_ChunkValid(false)
{
}

ClientDynamicGeometryBuffer::~ClientDynamicGeometryBuffer()
{
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
}

DynamicGeometryBuffer* ClientDynamicGeometryBuffer::BackendBuffer() const
{
    GfxDevice* backend = m_Client->GetBackendDevice();
    return backend != nullptr ? backend->GetDynamicGeometryBuffer() : nullptr;
}

bool ClientDynamicGeometryBuffer::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount,
    int32_t topology, DynamicGeometryChunk& outChunk)
{
    if (!m_Client->IsWritingCommands())
    {
        DynamicGeometryBuffer* backend = BackendBuffer();
        if (backend == nullptr)
        {
            // The caller's chunk is overwritten on failure too, so no pointers from an earlier
            // chunk remain in it.
            outChunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
            return false;
        }
        return backend->GetChunk(vertexStride, vertexCount, indexStride, indexCount, topology, outChunk);
    }
    m_VertexStride = int32_t(vertexStride);
    m_IndexStride = int32_t(indexStride);
    m_Topology = topology;
    outChunk = NewChunkHandle();
    bool valid = true;
    if (vertexCount > 0)
    {
        // Multiplied in 64 bits because 65536 vertices of stride 65536 would wrap to 0 in 32 bits.
        // A zero stride gives 0 bytes and is refused, as is anything above 0x7FFFFFFF.
        const uint64_t bytes = uint64_t(vertexCount) * vertexStride;
        valid = bytes != 0 && bytes <= 0x7FFFFFFFu;
        if (valid)
        {
            m_VertexStaging.resize_uninitialized(size_t(bytes));
            outChunk.vertices = m_VertexStaging.data();
            valid = outChunk.vertices != nullptr;
        }
    }
    if (indexCount > 0)
    {
        const uint64_t bytes = uint64_t(indexCount) * indexStride;
        bool indexValid = bytes != 0 && bytes <= 0x7FFFFFFFu;
        if (indexValid)
        {
            m_IndexStaging.resize_uninitialized(size_t(bytes));
            outChunk.indices = m_IndexStaging.data();
            indexValid = outChunk.indices != nullptr;
        }
        // Either part failing fails the whole chunk; a part requested with count 0 is skipped and
        // its pointer is not set here.
        valid = valid && indexValid;
    }
    m_ChunkValid = valid;
    return valid;
}

void ClientDynamicGeometryBuffer::ReleaseChunk(DynamicGeometryChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client->IsWritingCommands())
    {
        if (DynamicGeometryBuffer* backend = BackendBuffer())
            backend->ReleaseChunk(chunk, vertexCount, indexCount);
        return;
    }
    m_ReleasedVertexCount = int32_t(vertexCount);
    m_ReleasedIndexCount = int32_t(indexCount);
    m_ChunkValid = false;
    // A staged release takes over from a job chunk. Left set, the flag would let a draw without
    // ranges through after a release of zero vertices.
    m_JobChunk = false;
    // Counts above what the chunk was given would read past the staging memory.
    const uint64_t vertexBytes = uint64_t(vertexCount) * uint32_t(m_VertexStride);
    const uint64_t indexBytes = uint64_t(indexCount) * uint32_t(m_IndexStride);
    // With stride 16 and 10 vertices requested, staging holds 160 bytes; releasing 11 needs 176,
    // so nothing is recorded and the vertex count becomes 0.
    const bool fits = vertexBytes <= m_VertexStaging.size() && indexBytes <= m_IndexStaging.size();
    // Non-empty index staging means indices were requested, so releasing none of them drops the
    // chunk.
    if (vertexCount > 0 && fits && (m_IndexStaging.empty() || indexCount > 0))
        m_Client->RecordDynamicGeometryChunk(uint32_t(m_VertexStride), uint32_t(m_IndexStride), vertexCount, indexCount, m_Topology,
            chunk, m_VertexStaging.data(), m_IndexStaging.data());
    else if (!fits)
        m_ReleasedVertexCount = 0;
    // Emptied on dropped releases too: leftover index bytes would make the next chunk without
    // indices look like one that lost them.
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
}

void ClientDynamicGeometryBuffer::DrawChunk(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
    VertexDeclaration* declaration, const DynamicChunkRange* ranges, int32_t rangeCount)
{
    if (!m_Client->IsWritingCommands())
    {
        m_Client->DrawDynamicGeometryDirect(chunk, channelMask, formatChannels, declaration, ranges, rangeCount);
        return;
    }
    m_Client->BeforeDrawCall();
    if (ranges != nullptr && rangeCount > 0)
    {
        // Our ranges carry both counts: a first range with neither has nothing to draw.
        if (ranges[0].indexCount == 0 && ranges[0].vertexCount == 0)
            return;
    }
    else
    {
        // Without ranges, the last release decides, unless a job chunk was noted, whose vertex
        // count is not known here.
        if (m_ReleasedVertexCount == 0 && !m_JobChunk)
            return;
        // A null list with a count and a list with count 0 are both recorded as null and 0.
        ranges = nullptr;
        rangeCount = 0;
    }
    m_Client->RecordDynamicGeometryDraw(chunk, channelMask, formatChannels, declaration, ranges, rangeCount);
}

void ClientDynamicGeometryBuffer::NewFrame(int32_t frameIndex)
{
    if (!m_Client->IsWritingCommands())
        if (DynamicGeometryBuffer* backend = BackendBuffer())
            backend->NewFrame(frameIndex);
}
