// The base behaviour of geometry jobs for every device: map, schedule, unmap; and the dynamic
// form that packs all requests of a call into one chunk of the dynamic geometry buffer.
#include "Runtime/GfxDevice/GeometryJobs.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"

#include <cstring>
#include <optional>

namespace
{
// Runs geometry jobs in two forms. In the plain form each request names an entry of a table by its
// handle; the entry keeps the mapped buffers and the job's fence until the job or the frame ends,
// when the fence is waited for and the buffers unmap. In the dynamic form the requests are
// measured, packed into a single chunk and filled by one batch. One record holds that chunk, so a
// new call first finishes the previous one. Two counters tell whether a chunk is outstanding, and
// in native jobs mode a mutex guards them and the record.
constexpr size_t kMinimumJobTableCapacity = 128;

// Euclid's algorithm: 12 and 16 go through the pairs (16, 12), (12, 4) and (4, 0) and give 4.
// GeometryStrideLCM returns early on a zero, so it never divides by a zero result.
uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b)
{
    while (b != 0)
    {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The step need not be a power of two, hence division rather than a mask: 60 in steps of 16 gives
// 64. A zero step, meaning a request without that stream, leaves the value alone instead of
// dividing by zero.
inline uint64_t RoundUp(uint64_t value, uint32_t step)
{
    return step == 0 ? value : (value + step - 1) / step * step;
}
}

uint32_t GeometryStrideLCM(uint32_t a, uint32_t b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    // Dividing before multiplying keeps the intermediate value small: 12 / 4 * 16 = 48 never
    // passes through 192.
    return a / GreatestCommonDivisor(a, b) * b;
}

// Two passes: the common strides first, then the byte offsets. Strides 6 and 10 give 30; three
// vertices of 6 bytes end at 18, the second request starts at 20, and its two vertices of 10 bytes
// end at 40. The offsets are relative to the chunk's start, and starts may be null when just the
// layout is wanted.
DynamicGeometryLayout MeasureDynamicGeometryRequests(const DynamicGeometryJobRequest* requests, int32_t count, uint64_t* starts)
{
    DynamicGeometryLayout layout{0, 0, 0, 0};
    for (int32_t i = 0; i < count; ++i)
    {
        layout.vertexStride = GeometryStrideLCM(layout.vertexStride, requests[i].vertexStride);
        layout.indexStride = GeometryStrideLCM(layout.indexStride, requests[i].indexStride);
    }
    // Each request starts at the running size rounded up to its own stride; sizes are 64-bit so
    // that large requests cannot wrap.
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const DynamicGeometryJobRequest& r = requests[i];
        vertexBytes = RoundUp(vertexBytes, r.vertexStride);
        if (starts != nullptr)
            starts[size_t(i) * 2] = vertexBytes;
        vertexBytes += uint64_t(r.vertexCount) * r.vertexStride;
        indexBytes = RoundUp(indexBytes, r.indexStride);
        if (starts != nullptr)
            starts[size_t(i) * 2 + 1] = indexBytes;
        indexBytes += uint64_t(r.indexCount) * r.indexStride;
    }
    // The size is rounded up to whole common strides, so the chunk may hold a few bytes more than
    // the requests fill: 40 bytes at stride 30 become 60, which is 2 vertices. A zero stride means
    // that no request has this stream, and the count is 0.
    layout.vertexCount = layout.vertexStride != 0 ? RoundUp(vertexBytes, layout.vertexStride) / layout.vertexStride : 0;
    layout.indexCount = layout.indexStride != 0 ? RoundUp(indexBytes, layout.indexStride) / layout.indexStride : 0;
    return layout;
}

GeometryJobTasks::GeometryJobTasks() : m_ScheduledCount(0), m_FinishedCount(0)
{
    ResetDynamicJobRecord(m_DynamicChunk);
    m_DynamicChunk.generation = 0;
}

GeometryJobTasks::~GeometryJobTasks()
{
    // Jobs still running write through memory their device owns: they finish first.
    for (GeometryJobEntry& entry : m_Entries)
        WaitForJobFence(entry.fence);
    WaitForJobFence(m_DynamicChunk.fence);
}

// Must run before any job is scheduled: the table and its fences are replaced without waiting or
// unmapping.
void GeometryJobTasks::Initialize(MemLabel label)
{
    m_Entries = dynamic_array<GeometryJobEntry>(label);
    ResetDynamicJobRecord(m_DynamicChunk);
    m_DynamicChunk.generation = 0;
    m_ScheduledCount = m_FinishedCount = 0;
}

// Puts the record in its "no chunk" state, which the id -1 marks. Of the stamp just the
// render-side bit survives. The generation is left alone, because FinishDynamicGeometryJob
// compares it to tell chunks apart; the constructor and Initialize zero it themselves.
void GeometryJobTasks::ResetDynamicJobRecord(DynamicGeometryJobChunk& record)
{
    record.chunk.vertices = nullptr;
    record.chunk.indices = nullptr;
    record.chunk.id = -1;
    record.chunk.stamp &= kDynamicChunkRenderSideBit;
    record.vertexCount = 0;
    record.indexCount = 0;
    ClearJobFence(record.fence);
}

// Maps each request's buffers on the calling thread, then schedules its job. The output pointer is
// handed to the job as it is, so the caller keeps that object alive until the job has ended.
void GeometryJobTasks::ScheduleGeometryJobs(GfxDevice& device, JobFunction function, const GeometryJobRequest* requests, int32_t count)
{
    if (m_Entries.capacity() < kMinimumJobTableCapacity)
        m_Entries.reserve(kMinimumJobTableCapacity);
    const bool haveQueue = HasJobQueue();
    std::optional<JobBatch> batch;
    if (haveQueue)
        batch.emplace(kJobBatchNoDefaultDependency, kJobBatchNeverKick);

    for (int32_t i = 0; i < count; ++i)
    {
        const GeometryJobRequest& request = requests[i];
        // Handles that differ above bit 23 meet in one entry: 0x01000005 and 0x02000005 both give
        // index 5.
        const size_t index = request.jobHandle & 0x00FFFFFFu;
        if (m_Entries.size() < index + 1)
        {
            const size_t oldSize = m_Entries.size();
            // Doubling keeps repeated growth cheap, and a far index overrides it: with capacity
            // 128 and index 300, 256 is too small and 301 is reserved.
            size_t capacity = m_Entries.capacity() * 2;
            if (capacity < index + 1)
                capacity = index + 1;
            m_Entries.reserve(capacity);
            m_Entries.resize_uninitialized(index + 1);
            // The resize leaves raw memory, and the gap below the index is filled too.
            // EndGeometryJobFrame walks the whole table and would otherwise wait on and unmap
            // garbage.
            for (size_t k = oldSize; k <= index; ++k)
                m_Entries[k] = GeometryJobEntry{nullptr, nullptr, 0, 0, JobFence()};
        }
        GeometryJobEntry& entry = m_Entries[index];
        GeometryJobOutput& output = *request.output;
        // The pointers are cleared first, so a missing buffer and a failed map look the same to
        // the job: null. The sizes are set in either case, so a job has to test the pointer and
        // not the size.
        output.vertices = nullptr;
        output.indices = nullptr;
        output.vertexSize = request.vertexSize;
        output.indexSize = request.indexSize;
        if (request.vertexBuffer != nullptr)
        {
            output.vertices = device.BeginBufferWrite(request.vertexBuffer, request.vertexOffset, request.vertexSize);
            // The entry names a buffer only once it is mapped, since EndGeometryJob unmaps exactly
            // what the entry names.
            if (output.vertices != nullptr)
            {
                entry.vertexBuffer = request.vertexBuffer;
                entry.vertexSize = request.vertexSize;
            }
        }
        if (request.indexBuffer != nullptr)
        {
            output.indices = device.BeginBufferWrite(request.indexBuffer, request.indexOffset, request.indexSize);
            if (output.indices != nullptr)
            {
                entry.indexBuffer = request.indexBuffer;
                entry.indexSize = request.indexSize;
            }
        }
        if (batch)
            batch->ScheduleJob(entry.fence, function, request.output, JobFence());
        else
            function(request.output); // no workers: the job is done before its buffers unmap
    }
    batch.reset(); // submits every job at once
}

// Waits, then unmaps: unmapping first would take the memory from under a running job. An index
// beyond the table belongs to a handle that was never scheduled and is ignored.
void GeometryJobTasks::EndGeometryJob(GfxDevice& device, uint32_t jobIndex)
{
    if (jobIndex >= m_Entries.size())
        return;
    GeometryJobEntry& entry = m_Entries[jobIndex];
    // A job whose buffers failed to map still ran: its fence is finished too, so that no fence
    // outlives the frame (or the job queue).
    WaitForJobFence(entry.fence);
    if (entry.vertexBuffer == nullptr && entry.indexBuffer == nullptr)
        return;
    if (entry.vertexBuffer != nullptr)
        device.EndBufferWrite(entry.vertexBuffer, entry.vertexSize);
    if (entry.indexBuffer != nullptr)
        device.EndBufferWrite(entry.indexBuffer, entry.indexSize);
    // Cleared so that the walk at the end of the frame does not unmap these buffers a second time.
    entry.vertexBuffer = nullptr;
    entry.indexBuffer = nullptr;
}

// The table keeps its size between frames; entries that ended earlier have no buffers and cost
// little more than a fence check.
void GeometryJobTasks::EndGeometryJobFrame(GfxDevice& device)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        EndGeometryJob(device, uint32_t(i));
    FinishDynamicGeometryJob(device);
}

void GeometryJobTasks::ScheduleDynamicGeometryJobs(GfxDevice& device, JobForEachFunction function, JobFunction combine,
    GeometryJobsScheduledCallback done, DynamicGeometryJobRequest* requests, int32_t count, int32_t topology,
    DynamicGeometryChunk& outChunk)
{
    // There is one record for the outstanding chunk, so the previous chunk is waited for and
    // released before its fields are overwritten.
    FinishDynamicGeometryJob(device);

    dynamic_array<uint64_t> starts(kMemTempAlloc);
    // A negative count is taken as zero, which leaves no offsets and a layout that needs no chunk.
    starts.resize_uninitialized(size_t(count > 0 ? count : 0) * 2);
    const DynamicGeometryLayout layout = MeasureDynamicGeometryRequests(requests, count, starts.data());
    const uint32_t vertexStride = layout.vertexStride;
    const uint32_t indexStride = layout.indexStride;
    const uint64_t vertexCount = layout.vertexCount;
    const uint64_t indexCount = layout.indexCount;

    outChunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
    if (layout.NeedsChunk())
    {
        DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
        // A refused chunk resets the output, so that the id is -1 and the release code skips it
        // whatever GetChunk wrote.
        if (buffer != nullptr
            && !buffer->GetChunk(vertexStride, uint32_t(vertexCount), indexStride, uint32_t(indexCount), topology, outChunk))
            outChunk = DynamicGeometryChunk{nullptr, nullptr, -1, 0};
    }
    for (int32_t i = 0; i < count; ++i)
    {
        // A request with no vertices or no indices gets a null pointer for that stream even when
        // the chunk exists, so a job can test the pointer.
        DynamicGeometryJobRequest& r = requests[i];
        const uint64_t vs = starts[size_t(i) * 2];
        const uint64_t is = starts[size_t(i) * 2 + 1];
        // Without chunk memory the offsets alone are handed out.
        r.vertexWrite = r.vertexCount == 0 ? nullptr : reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(outChunk.vertices) + uintptr_t(vs));
        r.indexWrite = r.indexCount == 0 ? nullptr : reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(outChunk.indices) + uintptr_t(is));
    }

    JobFence batchFence;
    if (HasJobQueue())
    {
        JobBatch batch(kJobBatchNoDefaultDependency, kJobBatchNeverKick);
        batch.ScheduleJobBatch(batchFence, function, requests, count, combine, JobFence());
    }
    else
    {
        // Without a queue the fills run here in order, and combine follows the last of them; the
        // batch fence stays empty.
        for (int32_t i = 0; i < count; ++i)
            function(requests, unsigned(i));
        if (combine != nullptr)
            combine(requests);
    }

    // In native jobs mode a second job, dependent on the fills, releases the chunk on a worker,
    // and the record's fence is that job's. In the other modes the record keeps the fence of the
    // fills, and FinishDynamicGeometryJob releases the chunk itself.
    if (GetGfxThreadingMode() == kGfxThreadingModeNativeJobs && HasJobQueue())
    {
        Mutex::AutoLock lock(m_Mutex);
        m_DynamicChunk.chunk = outChunk;
        ++m_ScheduledCount;
        // The running count doubles as the chunk's identity. It advances even when no chunk was
        // obtained, so the jobs are still waited for.
        m_DynamicChunk.generation = m_ScheduledCount;
        m_DynamicChunk.vertexCount = uint32_t(vertexCount);
        m_DynamicChunk.indexCount = uint32_t(indexCount);
        ScheduleJob(m_DynamicChunk.fence, ReleaseDynamicChunkJob, &m_DynamicChunk, batchFence);
    }
    else
    {
        m_DynamicChunk.chunk = outChunk;
        ++m_ScheduledCount;
        m_DynamicChunk.generation = m_ScheduledCount;
        m_DynamicChunk.vertexCount = uint32_t(vertexCount);
        m_DynamicChunk.indexCount = uint32_t(indexCount);
        m_DynamicChunk.fence = batchFence;
    }
    // The callback gets the fence of the fills, not that of the release job.
    if (done != nullptr)
        done(batchFence);
    ClearJobFence(batchFence);
}

// Reads the record without the lock: FinishDynamicGeometryJob resets it only after waiting for
// this job's fence.
void GeometryJobTasks::ReleaseDynamicChunkJob(void* chunkRecord)
{
    DynamicGeometryJobChunk& record = *static_cast<DynamicGeometryJobChunk*>(chunkRecord);
    GfxDevice* backend = GetBackendGfxDevice();
    DynamicGeometryBuffer* buffer = backend != nullptr ? backend->GetDynamicGeometryBuffer() : nullptr;
    if (buffer != nullptr && record.chunk.id != -1)
        buffer->ReleaseChunk(record.chunk, record.vertexCount, record.indexCount);
}

// Equal counters mean that nothing is outstanding, so repeated calls return at once. Otherwise it
// waits, makes sure the chunk is released and advances the finished count.
void GeometryJobTasks::FinishDynamicGeometryJob(GfxDevice& device)
{
    if (GetGfxThreadingMode() == kGfxThreadingModeNativeJobs && HasJobQueue())
    {
        m_Mutex.Lock();
        if (m_ScheduledCount == m_FinishedCount)
        {
            m_Mutex.Unlock();
            return;
        }
        // Fence and generation are copied under the lock and the wait happens outside it, so that
        // other threads are not held up for as long as the jobs run.
        JobFence fence = m_DynamicChunk.fence;
        const int32_t generation = m_DynamicChunk.generation;
        m_Mutex.Unlock();
        WaitForJobFence(fence);
        Mutex::AutoLock lock(m_Mutex);
        // A newer chunk scheduled meanwhile is not ours to clear.
        if (m_ScheduledCount != m_FinishedCount && m_DynamicChunk.generation == generation)
        {
            ++m_FinishedCount;
            ResetDynamicJobRecord(m_DynamicChunk);
        }
        return;
    }
    if (m_ScheduledCount == m_FinishedCount)
        return;
    // The chunk goes back only after the fills have ended, because they write straight into its
    // memory.
    WaitForJobFence(m_DynamicChunk.fence);
    if (m_DynamicChunk.chunk.id != -1)
        if (DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer())
            buffer->ReleaseChunk(m_DynamicChunk.chunk, m_DynamicChunk.vertexCount, m_DynamicChunk.indexCount);
    ++m_FinishedCount;
    ResetDynamicJobRecord(m_DynamicChunk);
}
