// Geometry jobs: renderers fill vertex and index memory from job workers. The device maps the
// target buffers, schedules one job per request and unmaps once the jobs are done; the dynamic
// form packs every request of a call into one chunk of the dynamic geometry buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class GfxDevice;
class GfxBuffer;

// What a geometry job writes through.
struct GeometryJobOutput
{
    void* vertices;
    void* indices;
    uint32_t vertexSize;
    uint32_t indexSize;
};

struct GeometryJobRequest
{
    uint32_t jobHandle; // low 24 bits: the job index
    GeometryJobOutput* output;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexSize;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexSize;
};

struct DynamicGeometryJobRequest
{
    void* vertexWrite; // out
    void* indexWrite;  // out
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t indexStride;
};

// One mapped job: the buffers it writes and the fence of its job.
struct GeometryJobEntry
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint32_t vertexSize;
    uint32_t indexSize;
    JobFence fence;
};

#if defined(__i386__)
static_assert(sizeof(DynamicGeometryJobRequest) == 24, "i386: dynamic geometry requests are 24 bytes");
static_assert(sizeof(GeometryJobEntry) == 24, "i386: job table entries are 24 bytes");
#endif

typedef void (*GeometryJobsScheduledCallback)(const JobFence& fence);

// The outstanding dynamic chunk and what releases it.
struct DynamicGeometryJobChunk
{
    DynamicGeometryChunk chunk;
    uint32_t vertexCount;
    uint32_t indexCount;
    JobFence fence;
    int32_t generation;
};

class GeometryJobTasks
{
public:
    GeometryJobTasks();
    ~GeometryJobTasks();
    void Initialize(MemLabel label);

    void ScheduleGeometryJobs(GfxDevice& device, JobFunction function, const GeometryJobRequest* requests, int32_t count);
    void EndGeometryJob(GfxDevice& device, uint32_t jobIndex);
    void EndGeometryJobFrame(GfxDevice& device);
    void ScheduleDynamicGeometryJobs(GfxDevice& device, JobForEachFunction function, JobFunction combine,
        GeometryJobsScheduledCallback done, DynamicGeometryJobRequest* requests, int32_t count, int32_t topology,
        DynamicGeometryChunk& outChunk);
    void FinishDynamicGeometryJob(GfxDevice& device);
    // Worker job: releases the filled chunk through the backend device's dynamic geometry buffer.
    static void ReleaseDynamicChunkJob(void* chunkRecord);
    static void ResetDynamicJobRecord(DynamicGeometryJobChunk& record);

    // Test and diagnostics access.
    size_t GetEntryCount() const { return m_Entries.size(); }
    size_t GetEntryCapacity() const { return m_Entries.capacity(); }
    const GeometryJobEntry& GetEntry(size_t index) const { return m_Entries[index]; }
    bool HasOutstandingDynamicChunk() const { return m_ScheduledCount != m_FinishedCount; }
    const DynamicGeometryJobChunk& GetDynamicChunk() const { return m_DynamicChunk; }

private:
    dynamic_array<GeometryJobEntry> m_Entries;
    Mutex m_Mutex;
    DynamicGeometryJobChunk m_DynamicChunk;
    int32_t m_ScheduledCount;
    int32_t m_FinishedCount;
};

// Least common multiple of two strides; a zero stride is ignored.
uint32_t GeometryStrideLCM(uint32_t a, uint32_t b);

// The chunk the requests of one ScheduleDynamicGeometryJobs call pack into: the common strides and
// the counts in them (64-bit: a chunk beyond 32 bits is not requested). With starts (two per
// request), each request's vertex and index byte offsets within the chunk.
struct DynamicGeometryLayout
{
    uint32_t vertexStride;
    uint32_t indexStride;
    uint64_t vertexCount;
    uint64_t indexCount;
    // Whether a chunk is requested for it at all.
    bool NeedsChunk() const
    {
        return (vertexCount != 0 || indexCount != 0) && vertexCount <= 0xFFFFFFFFu && indexCount <= 0xFFFFFFFFu;
    }
};
DynamicGeometryLayout MeasureDynamicGeometryRequests(const DynamicGeometryJobRequest* requests, int32_t count, uint64_t* starts);
