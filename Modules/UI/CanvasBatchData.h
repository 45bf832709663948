// A canvas's batch output and the chain of jobs that rebuilds it: collect the records' elements
// (in parallel over record ranges), combine them in record order, sort them, build batches and
// draw calls, and write the vertices and indices into the canvas's device buffers through the
// device's buffer-write jobs.
#pragma once

#include "Modules/UI/UIBatchTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobScheduler.h"

#include <cstddef>
#include <cstdint>

struct CanvasGeometry;
struct CanvasRenderRecord;
struct VertexDeclaration;

// The element array of a build (records x 8 elements) is refused above this many bytes.
inline constexpr uint64_t kMaxCanvasElementBytes = uint64_t(1) << 31;
inline constexpr char kCanvasTooManyElementsMessage[] = "Canvas batch build skipped: %u records need %llu bytes of elements, more than %llu";

class CanvasBatchData
{
public:
    CanvasBatchData();
    // Releases what Release releases.
    ~CanvasBatchData();
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;

    // Waits for the build, then frees the draw calls' sheets, finishes the buffer write and drops
    // the geometry buffers.
    void Release();
    // Waits for the build of the last scheduling (when one runs) and clears the fence.
    void WaitForBuild();

    dynamic_array<CanvasBatch> batches;
    dynamic_array<CanvasDrawCall> drawCalls;
    int32_t usedDrawCalls;
    UIBounds bounds;
    CanvasGeometry* geometryBuffers;
    int32_t vertexStride;
    VertexDeclaration* vertexDeclaration;
    // The build job's fence (the writer's when no device schedules it).
    JobFence fence;
    uint32_t geometryJobHandle;
};

// What the writer is handed: the device writes the first four words (the mapped pointers and the
// byte counts), so the output record comes first.
struct UIGeometryJobData
{
    GeometryJobOutput output;
    JobFence fence;
    UIBatchBuildContext* context;
    uint8_t isLinear;
    int32_t channelFlags;
    int32_t stride;
};
static_assert(offsetof(UIGeometryJobData, output) == 0, "the device writes the first four words");

struct CollectRenderElementsJobData
{
    static constexpr int kMaxRanges = 16;
    BlockRange ranges[kMaxRanges];
    int32_t elementCounts[kMaxRanges];
    int32_t vertexCounts[kMaxRanges];
    int32_t indexCounts[kMaxRanges];
    UIBounds bounds[kMaxRanges];
    int32_t rangeCount;
    uint8_t cullEmptyRects;
    UIBatchBuildContext* context;
    const CanvasRenderRecord* records;
};

// Main thread. recordCount is 0 for an invisible canvas; the totals are the render list's.
void ScheduleCanvasBatchJobs(CanvasBatchData& data, int32_t recordCount, const CanvasRenderRecord* records, float canvasAlpha,
    int32_t totalVertexCount, int32_t totalIndexCount, const CanvasBatchSettings& settings);
void PrepareCanvasGeometryBuffers(CanvasBatchData& data, int32_t vertexCount, int32_t indexCount, int32_t channelFlags);

void CollectRenderElementsJob(void* data, unsigned rangeIndex);
void CombineRenderElementsJob(void* data);
