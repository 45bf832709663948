// The Vulkan dynamic geometry buffer and its chunk-record tables.
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstring>

namespace
{
// Keeps one record per dynamic geometry chunk and turns filled chunks into range draws. A chunk's
// stamp picks a table and its id a slot; the two allocation methods create that record and store
// in it the ring memory they got, and DrawChunkRanges later finds the record again without
// creating it. A draw therefore needs an earlier vertex allocation for the same chunk, with no
// NewFrame in between that empties its table. One lock guards the growth and reset of the tables,
// while the contents of a record are written outside it by the thread that fills the chunk.
constexpr uint32_t kPageSize = VKDynamicGeometryBuffer::kRecordsPerPage;
constexpr int kRenderSideTable = 2;
// One stream of the chunk's own vertices, then one per channel the device supplies.
constexpr uint32_t kMaxDefaultChannels = 8;

// Only the first recordCount records are live; pages can hold more, since NewFrame lowers the
// count and keeps the memory.
struct ChunkTable
{
    uint32_t recordCount = 0;
    // Growing this array may move the page pointers, so it is read under the lock; the pages
    // themselves stay where they are.
    dynamic_array<VKDynamicChunkInfo*> pages{kMemRenderer};
};

// Shared by every buffer and every thread that fills chunks (the render thread and graphics
// jobs): lookups read under the lock, growth and NewFrame write.
struct ChunkTables
{
    ChunkTable tables[3];
    ReadWriteLock lock;

    // Takes no lock, so the caller must keep other threads out. Records go as raw memory: no
    // destructor runs and the ring is not told.
    void FreePages()
    {
        for (ChunkTable& table : tables)
        {
            for (VKDynamicChunkInfo* page : table.pages)
                KAVRI_FREE(kMemRenderer, page);
            table.pages.clear_dealloc();
            table.recordCount = 0;
        }
    }
    ~ChunkTables() { FreePages(); }
};
ChunkTables g_ChunkTables;

// The render side bit is tested first because it overrides parity: stamp 3 gives table 1, stamp 3
// with the bit gives table 2.
int TableIndexOf(const DynamicGeometryChunk& chunk)
{
    if ((chunk.stamp & kDynamicChunkRenderSideBit) != 0)
        return kRenderSideTable;
    return int(chunk.stamp & 1u);
}

// The caller holds the lock and has checked that the page exists. Index 130 is slot 2 of page 2.
VKDynamicChunkInfo* RecordAt(ChunkTable& table, uint32_t index)
{
    return &table.pages[index / kPageSize][index % kPageSize];
}

// Rounds up, so 20 bytes in units of 16 give 2 and 0 bytes give 0. The 64-bit sum cannot wrap for
// large inputs; unit must not be zero.
uint32_t WholeUnits(uint32_t bytes, uint32_t unit)
{
    return uint32_t((uint64_t(bytes) + unit - 1) / unit);
}
}

// The ring is borrowed and may be null, in which case every allocation fails. The device struct is
// copied, but its context and stats must outlive the buffer.
VKDynamicGeometryBuffer::VKDynamicGeometryBuffer(VKUploadRing* vertexRing, uint64_t fenceValue, const VKDynamicGeometryDevice& device)
    : m_VertexRing(vertexRing), m_FenceValue(fenceValue), m_Device(device)
{
    if (vertexRing != nullptr && vertexRing->HasDeviceLocalCopy())
        ErrorString("The dynamic geometry buffer needs a vertex ring without a device-local copy");
}

VKDynamicGeometryBuffer::~VKDynamicGeometryBuffer()
{
    // The tables are shared, so record pointers obtained through any buffer are dead after this.
    ReadWriteLock::AutoWriteLock lock(g_ChunkTables.lock);
    g_ChunkTables.FreePages();
}

// Frame 3 empties tables 1 and 2 and leaves table 0 alone. The write lock covers the whole step,
// so a lookup on another thread runs before or after it.
void VKDynamicGeometryBuffer::NewFrame(int32_t frame)
{
    ReadWriteLock::AutoWriteLock lock(g_ChunkTables.lock);
    DynamicGeometryBuffer::NewFrame(frame);
    // Pages stay allocated for the frames to come.
    g_ChunkTables.tables[uint32_t(frame) & 1u].recordCount = 0;
    g_ChunkTables.tables[kRenderSideTable].recordCount = 0;
}

VKDynamicChunkInfo* VKDynamicGeometryBuffer::GetChunkRecord(const DynamicGeometryChunk& chunk, bool create)
{
    // Must come before the cast below, which would turn -1 into a huge index and make the loop try
    // to grow up to it.
    if (chunk.id < 0)
        return nullptr;
    ChunkTable& table = g_ChunkTables.tables[TableIndexOf(chunk)];
    const uint32_t index = uint32_t(chunk.id);
    {
        // The inner scope releases the read lock before the write lock is taken further down.
        ReadWriteLock::AutoReadLock lock(g_ChunkTables.lock);
        if (index < table.recordCount)
            return RecordAt(table, index);
    }
    if (!create)
        return nullptr;
    ReadWriteLock::AutoWriteLock lock(g_ChunkTables.lock);
    // Another thread may have grown the table between the two locks, so the count is tested again.
    // Every slot up to index is made: id 130 in an empty table creates 131 records in 3 pages.
    while (table.recordCount <= index)
    {
        const uint32_t page = table.recordCount / kPageSize;
        if (page >= table.pages.size())
        {
            void* memory = KAVRI_MALLOC(kMemRenderer, sizeof(VKDynamicChunkInfo) * kPageSize);
            // Records finished so far stay valid and counted, so a later call can carry on from
            // here.
            if (memory == nullptr)
                return nullptr;
            table.pages.push_back(static_cast<VKDynamicChunkInfo*>(memory));
        }
        VKDynamicChunkInfo* record = RecordAt(table, table.recordCount);
        // The slot may be new memory or hold a record of an earlier frame. Zeroing leaves `mapped`
        // null, which DrawChunkRanges takes as nothing to draw.
        std::memset(static_cast<void*>(record), 0, sizeof(*record));
        record->topology = -1;
        ++table.recordCount;
    }
    return RecordAt(table, index);
}

void VKDynamicGeometryStats::ResetCounters()
{
    vertexAllocations.store(0, std::memory_order_relaxed);
    vertexBytes.store(0, std::memory_order_relaxed);
    indexAllocations.store(0, std::memory_order_relaxed);
    indexBytes.store(0, std::memory_order_relaxed);
}

void VKDynamicGeometryBuffer::CountAllocation(bool index, uint32_t bytes)
{
    VKDynamicGeometryStats* stats = m_Device.stats;
    if (stats == nullptr || !stats->enabled.load(std::memory_order_relaxed))
        return;
    (index ? stats->indexAllocations : stats->vertexAllocations).fetch_add(1, std::memory_order_relaxed);
    (index ? stats->indexBytes : stats->vertexBytes).fetch_add(bytes, std::memory_order_relaxed);
}

void* VKDynamicGeometryBuffer::AllocateVertexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    VKDynamicChunkInfo* info = GetChunkRecord(chunk, true);
    if (info == nullptr || m_VertexRing == nullptr)
        return nullptr;
    // Stored even on failure, so a null `mapped` replaces any earlier allocation and the chunk is
    // not drawn from old memory.
    info->vertexAllocation = m_VertexRing->Allocate(bytes, GetFenceValue());
    if (info->vertexAllocation.mapped != nullptr)
        CountAllocation(false, bytes);
    return info->vertexAllocation.mapped;
}

void* VKDynamicGeometryBuffer::AllocateIndexMemory(uint32_t bytes, const DynamicGeometryChunk& chunk)
{
    VKDynamicChunkInfo* info = GetChunkRecord(chunk, true);
    if (info == nullptr || m_VertexRing == nullptr)
        return nullptr;
    // Indices share the vertex ring, so its buffers need index usage as well.
    info->indexAllocation = m_VertexRing->Allocate(bytes, GetFenceValue());
    if (info->indexAllocation.mapped != nullptr)
        CountAllocation(true, bytes);
    return info->indexAllocation.mapped;
}

// Rewrites the caller's ranges in place from bytes to vertices, so the same array must not be
// passed through twice.
void VKDynamicGeometryBuffer::DrawChunkRanges(const DynamicGeometryChunk& chunk, uint32_t channelMask, uint32_t formatChannels,
    VertexDeclaration* declaration, DrawBuffersRange* ranges, int32_t rangeCount, uint32_t vertexStride, uint32_t indexSize)
{
    const VKDynamicChunkInfo* info = GetChunkRecord(chunk, false);
    if (info == nullptr || info->vertexAllocation.mapped == nullptr || vertexStride == 0 || m_Device.drawRanges == nullptr)
        return;
    const bool indexed = info->hasIndices && info->indexAllocation.mapped != nullptr;
    // Vertex starts arrive in bytes; a partial vertex counts as a whole one.
    uint32_t vertexEnd = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        if (indexed)
            range.baseVertex = WholeUnits(range.baseVertex, vertexStride);
        else
            range.firstVertex = WholeUnits(range.firstVertex, vertexStride);
        // One past the last vertex reached: start 2 with 6 vertices gives 8. The start that was
        // not converted is added as it came.
        const uint32_t end = range.firstVertex + range.vertexCount + range.baseVertex;
        if (end > vertexEnd)
            vertexEnd = end;
    }

    VKDrawStream streams[1 + kMaxDefaultChannels];
    uint32_t streamCount = 0;
    // The chunk's own stream is always first; defaults follow in rising channel order, at most
    // eight, which the array size allows for.
    streams[streamCount++] = {info->vertexAllocation.buffer, info->vertexAllocation.offset, vertexStride};
    // Channels the program reads that the written layout lacks come from the default vertex data.
    const uint32_t missing = channelMask & m_Device.vertexChannelMask & ~formatChannels;
    if (m_Device.defaultChannelStream != nullptr)
        for (uint32_t channel = 0; channel < kMaxDefaultChannels; ++channel)
            if ((missing & (1u << channel)) != 0)
                streams[streamCount++] = m_Device.defaultChannelStream(m_Device.context, channel, vertexEnd);

    const VKDrawStream indices = indexed ? VKDrawStream{info->indexAllocation.buffer, info->indexAllocation.offset, 0}
                                         : VKDrawStream{0, 0, 0};
    m_Device.drawRanges(m_Device.context, streams, streamCount, indices, indexed ? indexSize : 0, ranges, rangeCount, declaration,
        channelMask);
}

uint32_t VKDynamicGeometryBuffer::GetRecordCountForTests(int table)
{
    ReadWriteLock::AutoReadLock lock(g_ChunkTables.lock);
    return g_ChunkTables.tables[table].recordCount;
}

uint32_t VKDynamicGeometryBuffer::GetPageCountForTests(int table)
{
    ReadWriteLock::AutoReadLock lock(g_ChunkTables.lock);
    return uint32_t(g_ChunkTables.tables[table].pages.size());
}
