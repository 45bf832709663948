// GL buffer objects and the size-keyed pool with frame and fence based reuse.
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>

namespace
{
// Wraps GL buffer objects and recycles them through per-usage pools sorted by size. Acquire takes
// the closest fit or creates a record whose GL storage is made only when first needed. Release
// pools an idle buffer at once and parks one in flight on a pending list. NewFrame advances the
// completed frame, by fences where available, then moves finished buffers into the pools and
// prunes at intervals. One lazily created manager is shared, and buffers keep a pointer to it, so
// they must be released before it is destroyed.
BufferManagerGLES* s_Manager = nullptr;

// The GPU is assumed to trail the CPU by this many frames where no fence says better.
constexpr uint32_t kFirstFrame = 4;
// Idle frames before a small pooled buffer is deleted; large ones go sooner.
constexpr float kPruneAge = 59.0f;
constexpr uint32_t kPruneInterval = 10;

// Null means there is no initialized layer; callers then fall back to defaults, such as a minimum
// pooled size of 64.
const GraphicsCaps* CurrentCaps()
{
    CallLayerGLES* layer = GetCurrentCallLayer();
    return layer != nullptr && layer->IsInitialized() ? &layer->GetCaps() : nullptr;
}

uint32_t MinimumPooledSize()
{
    const GraphicsCaps* caps = CurrentCaps();
    return caps != nullptr && caps->glCaps.minPooledBufferSize > 0 ? uint32_t(caps->glCaps.minPooledBufferSize) : 64u;
}
}

GLenum GetGLBufferUsage(int32_t usage)
{
    switch (usage)
    {
        case kGLBufferUsageVertexStatic:
        case kGLBufferUsageIndexStatic:
        case kGLBufferUsageStatic: return GL_STATIC_DRAW;
        case kGLBufferUsageVertexStream:
        case kGLBufferUsageIndexStream: return GL_STREAM_DRAW;
        case kGLBufferUsageVertexStaticCopy: return GL_STATIC_COPY;
        case kGLBufferUsageVertexDynamic:
        case kGLBufferUsageIndexDynamic:
        case kGLBufferUsageGPUWritten:
        case kGLBufferUsageCompute:
        case kGLBufferUsageInternal: return GL_DYNAMIC_DRAW;
        default:
            PrintConsole("ERROR: Invalid DataBufferGLES usage: %d", int(usage));
            return GL_DYNAMIC_DRAW;
    }
}

// The range checks rely on the vertex usages, and likewise the index usages, being consecutive
// enumerators. Where copy-write exists and real targets are not required, uploads use it and so
// leave the vertex and index bindings alone.
int32_t DataBufferGLES::GetTarget() const
{
    const GraphicsCaps* caps = CurrentCaps();
    const bool perUsage = caps != nullptr && caps->glCaps.useRealBufferTargets;
    const bool copyWrite = caps != nullptr && caps->glCaps.hasCopyBuffer;
    if (usage >= kGLBufferUsageVertexStatic && usage <= kGLBufferUsageVertexStream)
        return perUsage || !copyWrite ? kGLBufferArray : kGLBufferCopyWrite;
    if (usage >= kGLBufferUsageIndexStatic && usage <= kGLBufferUsageIndexStream)
        return perUsage || !copyWrite ? kGLBufferElementArray : kGLBufferCopyWrite;
    return copyWrite ? kGLBufferCopyWrite : kGLBufferArray;
}

// Replaces the whole storage and records the new size even when it is smaller; null data leaves
// the contents undefined. The GL name is generated on first use. Without a layer nothing changes,
// so the buffer stays unallocated.
void DataBufferGLES::Specify(uint32_t newSize, const void* data)
{
    CallLayerGLES* layer = GetCurrentCallLayer();
    if (layer == nullptr)
        return;
    if (buffer == 0 || buffer == kDeletedGLName)
    {
        buffer = 0;
        layer->gl.glGenBuffers(1, &buffer);
    }
    layer->BufferData(buffer, GetTarget(), GLsizeiptr(newSize), data, glUsage);
    size = newSize;
    allocated = true;
}

// Growing specifies new storage, so the old contents are lost; a request that already fits keeps
// them.
void DataBufferGLES::EnsureSize(uint32_t newSize)
{
    if (allocated && newSize <= size)
        return;
    Specify(newSize, nullptr);
}

void DataBufferGLES::Upload(uint32_t newSize, const void* data) { Specify(newSize, data); }

void DataBufferGLES::Update(uint32_t offset, uint32_t length, const void* data)
{
    if (!allocated)
    {
        // A first write that covers the whole buffer creates and fills the storage in one call. A
        // partial one allocates first and leaves the bytes outside its range undefined.
        if (offset == 0 && length == size)
        {
            Upload(size, data);
            return;
        }
        Specify(size, nullptr);
    }
    CallLayerGLES* layer = GetCurrentCallLayer();
    if (data == nullptr || layer == nullptr || offset >= size)
        return;
    // A range past the storage would make the driver refuse the whole write.
    layer->BufferSubData(buffer, GetTarget(), GLintptr(offset), GLsizeiptr(std::min(length, size - offset)), data);
}

void* DataBufferGLES::Map(uint32_t offset, uint32_t length, GLbitfield access)
{
    // GL cannot map a buffer that has no storage yet, so it is created here with undefined
    // contents.
    if (!allocated)
        Specify(size, nullptr);
    CallLayerGLES* layer = GetCurrentCallLayer();
    return layer != nullptr ? layer->MapBufferRange(buffer, GetTarget(), GLintptr(offset), GLsizeiptr(length), access) : nullptr;
}

void DataBufferGLES::FlushMappedRange(uint32_t offset, uint32_t length)
{
    const GraphicsCaps* caps = CurrentCaps();
    if (caps == nullptr || !caps->glCaps.useExplicitMappedFlush)
        return;
    // The layer needs no null check, since CurrentCaps returns non-null only when one exists.
    GetCurrentCallLayer()->FlushMappedBufferRange(buffer, GetTarget(), GLintptr(offset), GLsizeiptr(length));
}

void DataBufferGLES::Unmap()
{
    if (CallLayerGLES* layer = GetCurrentCallLayer())
        layer->UnmapBuffer(buffer, GetTarget());
}

void DataBufferGLES::CopyFrom(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destinationOffset, uint32_t length)
{
    // Only the destination gets storage on demand; the source must already have its own.
    if (!allocated)
        Specify(size, nullptr);
    if (CallLayerGLES* layer = GetCurrentCallLayer())
        layer->CopyBuffer(source.buffer, buffer, GLintptr(sourceOffset), GLintptr(destinationOffset), GLsizeiptr(length));
}

void DataBufferGLES::RecordUse() { lastUseFrame = manager->GetFrame(); }

bool DataBufferGLES::IsInFlight() const
{
    // A buffer used in frame 4 is in flight until the completed frame reaches 4. One that was
    // never used has frame 0 and is not in flight, because the completed count starts at 0.
    return manager->GetFrame() >= lastUseFrame && manager->GetCompletedFrame() < lastUseFrame;
}

// The current frame starts four ahead of the completed one. Without fences both advance by one per
// NewFrame, so that gap is the whole protection against reusing a buffer too early.
BufferManagerGLES::BufferManagerGLES()
    : m_Frame(kFirstFrame),
      m_CompletedFrame(0),
      m_Generation(0),
      m_Pending(kMemGfxDevice),
      m_Fences(kMemGfxDevice)
{
    for (dynamic_array<PoolEntry>& pool : m_Pools)
        pool = dynamic_array<PoolEntry>(kMemGfxDevice);
}

BufferManagerGLES::~BufferManagerGLES() { DeleteAll(); }

size_t BufferManagerGLES::GetPooledCount(int32_t usage) const
{
    return usage >= 0 && usage < kGLBufferUsageCount ? m_Pools[usage].size() : 0;
}

DataBufferGLES* BufferManagerGLES::Acquire(uint32_t size, int32_t usage, bool clearToZero)
{
    // An unknown usage shares the dynamic vertex pool; InsertIntoPool maps it the same way, so the
    // buffer returns to the pool it is looked up in.
    const int32_t pool = usage >= 0 && usage < kGLBufferUsageCount ? usage : kGLBufferUsageVertexDynamic;
    dynamic_array<PoolEntry>& entries = m_Pools[pool];
    // The pool is sorted by ascending size, so this is the smallest buffer that fits. If it
    // exceeds the limit, so does everything after it.
    PoolEntry* found = std::lower_bound(entries.begin(), entries.end(), size,
        [](const PoolEntry& entry, uint32_t wanted) { return entry.size < wanted; });
    // The limit keeps small requests from taking large buffers: 100 bytes accept up to 150, and 16
    // bytes accept up to 64 with the default minimum. Compute buffers must match exactly. The
    // product is formed in 64 bits so that size * 3 cannot wrap.
    const uint32_t limit = usage == kGLBufferUsageCompute ? size : std::max(uint32_t(uint64_t(size) * 3 / 2), MinimumPooledSize());
    DataBufferGLES* buffer = nullptr;
    if (found != entries.end() && found->size <= limit)
    {
        buffer = found->buffer;
        entries.erase(found);
    }
    else
    {
        buffer = KAVRI_NEW(DataBufferGLES, kMemGfxDevice)();
        buffer->manager = this;
        buffer->buffer = 0;
        buffer->size = usage == kGLBufferUsageCompute ? size : std::max(size, MinimumPooledSize());
        buffer->usage = usage;
        buffer->glUsage = GetGLBufferUsage(usage);
        // No GL object exists yet; the first upload, map, copy or clear creates it.
        buffer->allocated = false;
        buffer->lastUseFrame = 0;
        buffer->generation = m_Generation;
    }
    if (clearToZero)
    {
        // Clearing needs storage, which a new record lacks. Only the requested bytes are cleared,
        // not the padding up to the pooled size.
        if (!buffer->allocated)
            buffer->EnsureSize(buffer->size);
        if (CallLayerGLES* layer = GetCurrentCallLayer())
            layer->ClearBuffer(buffer->buffer, buffer->GetTarget(), 0, GLsizeiptr(size));
    }
    return buffer;
}

void BufferManagerGLES::InsertIntoPool(DataBufferGLES* buffer)
{
    const int32_t pool = buffer->usage >= 0 && buffer->usage < kGLBufferUsageCount ? buffer->usage : kGLBufferUsageVertexDynamic;
    dynamic_array<PoolEntry>& entries = m_Pools[pool];
    // The entry goes after those of equal size while Acquire takes the first, so equal buffers are
    // reused in the order they came back. The key is the size last specified: a buffer created at
    // 64 and uploaded with 32 bytes is filed under 32.
    PoolEntry* at = std::upper_bound(entries.begin(), entries.end(), buffer->size,
        [](uint32_t wanted, const PoolEntry& entry) { return wanted < entry.size; });
    entries.insert(at, PoolEntry{buffer->size, buffer});
}

void BufferManagerGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // The GL name belonged to a lost context and could now name another object, so only the record
    // is deleted.
    if (IsStale(*buffer))
    {
        Destroy(buffer, false);
        return;
    }
    if (buffer->IsInFlight())
        m_Pending.push_back(buffer);
    else
        InsertIntoPool(buffer);
}

// The fence is placed before the frame number advances, so it carries the number that RecordUse
// stamped during the frame now ending. Pending buffers are checked after both counters have moved.
void BufferManagerGLES::NewFrame()
{
    const GraphicsCaps* caps = CurrentCaps();
    CallLayerGLES* layer = GetCurrentCallLayer();
    if (caps != nullptr && caps->glCaps.hasFenceSync)
    {
        size_t done = 0;
        while (done < m_Fences.size())
        {
            // A timeout of zero polls the fence without making the CPU wait.
            const GLenum answer = layer->gl.glClientWaitSync(m_Fences[done].sync, 0, 0);
            // Fences complete in the order they were issued, so the first unfinished one ends the
            // search.
            if (answer != GL_ALREADY_SIGNALED && answer != GL_CONDITION_SATISFIED)
                break;
            m_CompletedFrame = m_Fences[done].frame;
            layer->gl.glDeleteSync(m_Fences[done].sync);
            ++done;
        }
        if (done > 0)
            m_Fences.erase(m_Fences.begin(), m_Fences.begin() + done);
        m_Fences.push_back(Fence{layer->gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_Frame});
    }
    else
        ++m_CompletedFrame;
    ++m_Frame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInFlight())
        {
            ++i;
            continue;
        }
        // The last element fills the gap and i stays put, so the moved buffer is tested next. The
        // order of the pending list carries no meaning.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        InsertIntoPool(buffer);
    }
    if (m_Frame % kPruneInterval == 0)
        Prune();
}

void BufferManagerGLES::Prune()
{
    for (dynamic_array<PoolEntry>& entries : m_Pools)
    {
        // Survivors are compacted in place in their old order, which keeps the pool sorted for the
        // binary searches.
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            DataBufferGLES* buffer = entries[i].buffer;
            const float idle = float(m_Frame - buffer->lastUseFrame);
            // Size counts as extra idle time, one frame per 6000 bytes up to 50. A buffer of 60000
            // bytes is due after about 49 idle frames, and one of 300000 or more after 9.
            const float sizeBonus = std::min(float(buffer->size) * (1.0f / 6000.0f), 50.0f);
            if (!buffer->IsInFlight() && idle + sizeBonus >= kPruneAge)
                Destroy(buffer, true);
            else
                entries[kept++] = entries[i];
        }
        entries.resize_uninitialized(kept);
    }
}

// The record is always freed; the GL object is deleted only on request and with an initialized
// layer.
void BufferManagerGLES::Destroy(DataBufferGLES* buffer, bool deleteGLObject)
{
    CallLayerGLES* layer = GetCurrentCallLayer();
    if (deleteGLObject && layer != nullptr && layer->IsInitialized())
        layer->DeleteBuffer(buffer->buffer);
    KAVRI_DELETE(buffer, kMemGfxDevice);
}

// Covers pending and pooled buffers only. Those still held by callers are untouched and come back
// later through Release.
void BufferManagerGLES::DropAll(bool deleteGLObjects)
{
    for (DataBufferGLES* buffer : m_Pending)
        Destroy(buffer, deleteGLObjects);
    m_Pending.clear();
    for (dynamic_array<PoolEntry>& entries : m_Pools)
    {
        for (PoolEntry& entry : entries)
            Destroy(entry.buffer, deleteGLObjects);
        entries.clear();
    }
    CallLayerGLES* layer = GetCurrentCallLayer();
    if (deleteGLObjects && layer != nullptr && layer->gl.glDeleteSync != nullptr)
        for (Fence& fence : m_Fences)
            layer->gl.glDeleteSync(fence.sync);
    m_Fences.clear();
}

void BufferManagerGLES::DeleteAll() { DropAll(true); }
// For a lost context: the records and fences are dropped without GL calls. Raising the generation
// sets buffers still held by callers apart from those created afterwards.
void BufferManagerGLES::ForgetAll()
{
    DropAll(false);
    ++m_Generation;
}

BufferManagerGLES& GetBufferManagerGLES()
{
    if (s_Manager == nullptr)
        s_Manager = KAVRI_NEW(BufferManagerGLES, kMemGfxDevice)();
    return *s_Manager;
}

// Unlike GetBufferManagerGLES, this does not create the manager and returns null when there is
// none.
BufferManagerGLES* GetBufferManagerGLESIfAny() { return s_Manager; }

void DestroyBufferManagerGLES()
{
    if (s_Manager == nullptr)
        return;
    // GL objects are deleted here, so the context should still be current. A later
    // GetBufferManagerGLES call starts a new manager with fresh frame counters.
    s_Manager->DeleteAll();
    KAVRI_DELETE(s_Manager, kMemGfxDevice);
    s_Manager = nullptr;
}

DataBufferGLES* AcquireDataBuffer(BufferManagerGLES& manager, uint32_t size, int32_t usage, bool clearToZero)
{
    return manager.Acquire(size, usage, clearToZero);
}

void ReleaseDataBuffer(DataBufferGLES* buffer)
{
    // The buffer returns to the manager that created it, so callers need not know which one that
    // was; null is ignored.
    if (buffer != nullptr)
        buffer->manager->Release(buffer);
}
