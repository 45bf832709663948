// The canvas batch jobs: scheduling, the canvas's geometry buffers, the collect and combine jobs,
// and the release of a canvas's batch output.
#include "Modules/UI/CanvasBatchData.h"

#include "Modules/UI/CanvasRenderList.h"
#include "Modules/UI/UIBatchGeometry.h"
#include "Modules/UI/UIBatchSorting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/IntermediateRendererKinds/CanvasBatchIntermediateRenderer.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Smallest share of records passed to SplitIntoJobRanges. The combine step closes the gaps between
// ranges again, so this value changes how the work is divided, not the order of the elements.
constexpr int kMinimumRecordsPerCollectJob = 1024;
// The buffer kinds the devices read from a buffer's target word.
constexpr uint32_t kBufferKindVertex = 1;
constexpr uint32_t kBufferKindIndex = 2;
constexpr uint32_t kBufferUsageDynamic = 1;

// Null when no device exists. Callers then skip the device work but still reset their own state.
GfxDevice* CurrentDevice()
{
    return HasGfxDevice() ? GetGfxDevice() : nullptr;
}

void ReleaseGeometryBuffers(CanvasBatchData& data)
{
    // The buffers are shared by count with the intermediate renderers made from them.
    ReleaseCanvasGeometry(data.geometryBuffers);
    // PrepareCanvasGeometryBuffers can return right after this call, and ScheduleCanvasBatchJobs
    // reads null as "nothing to write into".
    data.geometryBuffers = nullptr;
}

bool RecordRectIsEmpty(const CanvasRenderRecord& record)
{
    for (int i = 0; i < 4; ++i)
    {
        // One failed comparison out of four is enough, so a minimum and maximum of 5 count as
        // empty. The negated form also makes a NaN count as empty.
        if (!(record.rectMax[i] > record.rectMin[i]))
            return true;
    }
    return false;
}

// Gives a nested canvas a place among its parent's elements. The mesh stays null, so unlike
// WriteElement this takes no mesh reference.
void WritePlaceholder(UIRenderElement& element, const CanvasRenderRecord& record)
{
    // The element array is raw memory, so this clears the fields not assigned below. SubMesh() has
    // to follow it, or its default values would be wiped.
    std::memset(static_cast<void*>(&element), 0, sizeof(element));
    element.subMesh = SubMesh();
    element.isNestedCanvas = 1;
    element.transform = record.transform;
    element.bounds = record.bounds;
    std::memcpy(element.rectMin, record.rectMin, sizeof(element.rectMin));
    std::memcpy(element.rectMax, record.rectMax, sizeof(element.rectMax));
    std::memcpy(element.color, record.color, sizeof(element.color));
    element.groupAlpha = record.groupAlpha;
    element.isValid = 1;
}

// The caller must have checked that the mesh is not null and that slot is below drawCount. The
// memory is not cleared first, so a field added to UIRenderElement needs an assignment here too.
// The caller sets the index.
void WriteElement(UIRenderElement& element, const CanvasRenderRecord& record, int slot)
{
    element.materialID = record.materialIDs[slot];
    element.textureID = record.textureID;
    element.alphaTextureID = record.alphaTextureID;
    std::memcpy(element.texelSize, record.texelSize, sizeof(element.texelSize));
    element.mesh = record.mesh;
    element.subMesh = record.subMeshes[slot];
    element.transform = record.transform;
    std::memcpy(element.rectMin, record.rectMin, sizeof(element.rectMin));
    std::memcpy(element.rectMax, record.rectMax, sizeof(element.rectMax));
    element.bounds = record.bounds;
    std::memcpy(element.color, record.color, sizeof(element.color));
    element.groupAlpha = record.groupAlpha;
    std::memcpy(element.clipRect, record.clipRect, sizeof(element.clipRect));
    element.isAlphaOnlyTexture = record.isAlphaOnlyTexture;
    element.hasRectClipping = record.hasRectClipping;
    element.isNestedCanvas = 0;
    element.isCoplanar = record.isCoplanar;
    element.isValid = 1;
    // Each element written here holds one count on its mesh. Several collect jobs may raise the
    // same mesh's count at once, so it must be atomic; relaxed order is enough for a plain
    // increment.
    record.mesh->refCount.fetch_add(1, std::memory_order_relaxed);
}
}

CanvasBatchData::CanvasBatchData()
    : batches(kMemDynamicArray), drawCalls(kMemDynamicArray), usedDrawCalls(0), bounds(UIBounds::Empty()), geometryBuffers(nullptr),
      vertexStride(0), vertexDeclaration(nullptr), geometryJobHandle(0)
{
}

CanvasBatchData::~CanvasBatchData()
{
    // The build job holds a pointer to this object, so the wait inside Release must finish before
    // the members go away.
    Release();
}

// With device buffers the fence covers the chain up to the batch build only; the geometry write is
// finished separately, through EndGeometryJob. Without buffers the fence covers the writer as
// well.
void CanvasBatchData::WaitForBuild()
{
    if (fence.group != nullptr)
        WaitForJobFence(fence);
}

void CanvasBatchData::Release()
{
    // Every writer of the batch output waits for the build first.
    WaitForBuild();
    // Walks the whole array, not just usedDrawCalls: a new build resets that count to 0 but leaves
    // the entries and their property sheets. After a build of 5 calls and then one of 2, entries 2
    // to 4 may still hold sheets.
    for (CanvasDrawCall& call : drawCalls)
    {
        if (call.properties != nullptr)
            call.properties->Release();
        call.properties = nullptr;
    }
    // The geometry job writes into the buffers, so it is ended before they are released below.
    if (geometryJobHandle != 0)
    {
        if (GfxDevice* device = CurrentDevice())
            device->EndGeometryJob(geometryJobHandle);
    }
    ReleaseGeometryBuffers(*this);
    batches.clear_dealloc();
    drawCalls.clear_dealloc();
    usedDrawCalls = 0;
    vertexDeclaration = nullptr;
    geometryJobHandle = 0;
    bounds = UIBounds::Empty();
}

// Sets the stride and vertex declaration on each call, then keeps or replaces the buffers. When no
// buffers can be made, geometryBuffers is left null and the caller takes its path without buffers.
void PrepareCanvasGeometryBuffers(CanvasBatchData& data, int32_t vertexCount, int32_t indexCount, int32_t channelFlags)
{
    const uint32_t mask = GetUIVertexChannelMask(channelFlags);
    VertexChannelLayout layout = {};
    const uint32_t packedStride = BuildPackedVertexLayout(mask, kDefaultVertexChannelFormats, layout);
    // The writer lays vertices out by GetUIVertexStride; a packing that differs would make it
    // write past the mapped buffer.
    if (packedStride != uint32_t(GetUIVertexStride(channelFlags)))
        ReportAssertion("Assertion failed: the packed UI vertex layout has the UI vertex stride", __FILE__, 0, __LINE__);
    data.vertexStride = GetUIVertexStride(channelFlags);
    data.vertexDeclaration = nullptr;
    if (VertexFormatRegistry* registry = GetVertexFormatRegistry())
    {
        if (VertexFormat* format = registry->FindOrCreateFormat(layout))
            data.vertexDeclaration = format->LookUpDeclaration(mask, nullptr, 0);
    }

    // Computed in 64 bits so that the limit check below sees the true size: 70,000,000 vertices of
    // 64 bytes need 4,480,000,000 bytes, more than 32 bits hold. Negative counts become 0. An
    // index takes 2 bytes.
    const uint64_t vertexBytes = uint64_t(data.vertexStride) * uint64_t(vertexCount > 0 ? vertexCount : 0);
    const uint64_t indexBytes = uint64_t(2) * uint64_t(indexCount > 0 ? indexCount : 0);
    CanvasGeometry* held = data.geometryBuffers;
    // A count of 1 means that only this canvas holds the buffers. With a higher count an
    // intermediate renderer may still draw from them, so new ones are made instead of overwriting
    // its geometry. Buffers made for 400 vertices are kept for 300 and replaced for 500 at the
    // same stride.
    if (held != nullptr && held->refCount == 1 && held->vertexBuffer != nullptr && held->indexBuffer != nullptr &&
        held->vertexBuffer->GetBufferSize() >= vertexBytes && held->indexBuffer->GetBufferSize() >= indexBytes)
        return; // buffers grow and never shrink
    ReleaseGeometryBuffers(data);
    if (vertexBytes == 0 && indexBytes == 0)
        return;
    GfxDevice* device = CurrentDevice();
    // The buffer description stores its size in 32 bits, so a larger request is refused here,
    // before the casts below could cut it short.
    if (device == nullptr || vertexBytes > 0xFFFFFFFFu || indexBytes > 0xFFFFFFFFu)
        return;
    GfxBufferDesc desc = {};
    desc.usage = kBufferUsageDynamic;
    // Only one of the two sizes can be zero here; that buffer is still created, with 1 byte, so
    // that both exist.
    desc.size = uint32_t(std::max<uint64_t>(vertexBytes, 1));
    desc.target = kBufferKindVertex;
    GfxBuffer* vertices = device->CreateBuffer(desc, nullptr, 0);
    desc.size = uint32_t(std::max<uint64_t>(indexBytes, 1));
    desc.target = kBufferKindIndex;
    GfxBuffer* indices = device->CreateBuffer(desc, nullptr, 0);
    // Both buffers or neither: a lone one is deleted, and geometryBuffers stays null from the
    // release above.
    if (vertices == nullptr || indices == nullptr)
    {
        if (vertices != nullptr)
            device->DeleteBuffer(vertices);
        if (indices != nullptr)
            device->DeleteBuffer(indices);
        return;
    }
    data.geometryBuffers = CreateCanvasGeometry(kMemDefault, vertices, indices);
}

// Runs once per range, possibly in parallel. Each run writes only its own stretch of the element
// array and its own entry in the count and bounds arrays, so the runs need no lock between them.
// Kept elements are packed at the front of the stretch, and CombineRenderElementsJob joins the
// stretches.
void CollectRenderElementsJob(void* jobData, unsigned rangeIndex)
{
    CollectRenderElementsJobData& data = *static_cast<CollectRenderElementsJobData*>(jobData);
    const BlockRange& range = data.ranges[rangeIndex];
    // Each record has room for the largest number of submeshes, so a range starting at record 1024
    // begins at element 1024 * kMaxCanvasRendererSubMeshes, whatever the earlier ranges keep.
    UIRenderElement* out = data.context->elements + size_t(range.startIndex) * kMaxCanvasRendererSubMeshes;
    int32_t elements = 0;
    int64_t vertices = 0;
    int64_t indices = 0;
    UIBounds bounds = UIBounds::Empty();
    // Records share a handful of materials: each job looks each of them up once (the instance-id
    // map's lookup takes its lock). Direct-mapped by id; an id of 0 is never live.
    constexpr int kMaterialCacheSize = 16;
    int32_t cachedIDs[kMaterialCacheSize] = {};
    bool cachedLive[kMaterialCacheSize] = {};
    const int32_t end = range.startIndex + range.rangeSize;
    for (int32_t r = range.startIndex; r < end; ++r)
    {
        const CanvasRenderRecord& record = data.records[r];
        // Records are large: the first fields read of a later one are fetched meanwhile.
        if (r + 4 < end)
        {
            const CanvasRenderRecord& ahead = data.records[r + 4];
            __builtin_prefetch(&ahead.drawCount);
            __builtin_prefetch(&ahead.rectMin);
            __builtin_prefetch(&ahead.cull);
        }
        // At least one pass, so that a nested canvas with a drawCount of 0 still gets its
        // placeholder; an ordinary record with 0 is dropped by the k test below. The upper limit
        // keeps the output within the room reserved per record.
        const int32_t slots = std::max(1, std::min(record.drawCount, kMaxCanvasRendererSubMeshes));
        for (int32_t k = 0; k < slots; ++k)
        {
            // The position advances only when an element is kept, so after a continue the next
            // candidate uses this same place.
            UIRenderElement& element = out[elements];
            if (record.isNestedCanvas)
                WritePlaceholder(element, record);
            else
            {
                if (record.cull || record.mesh == nullptr || k >= record.drawCount)
                    continue;
                if (data.cullEmptyRects && RecordRectIsEmpty(record))
                    continue;
                // Fully transparent records are dropped. Written as negated tests, so a NaN alpha
                // is dropped as well.
                if (!(record.groupAlpha > 0.0f) || !(record.color[3] > 0.0f))
                    continue;
                const SubMesh& subMesh = record.subMeshes[k];
                if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
                    continue;
                const int32_t materialID = record.materialIDs[k];
                if (materialID == 0)
                    continue;
                // The unsigned cast keeps a negative id from giving a negative index: -2 becomes
                // 4294967294 and lands in slot 14. Ids 5 and 21 share slot 5 and push each other
                // out, which costs another lookup but does not change the result.
                const int slot = int(uint32_t(materialID) % uint32_t(kMaterialCacheSize));
                if (cachedIDs[slot] != materialID)
                {
                    cachedIDs[slot] = materialID;
                    cachedLive[slot] = FindObjectByInstanceID(materialID, true) != nullptr;
                }
                if (!cachedLive[slot])
                    continue;
                WriteElement(element, record, k);
            }
            // Numbered within this range only; the combine step renumbers across ranges.
            element.index = elements;
            ++elements;
            vertices += element.subMesh.vertexCount;
            indices += element.subMesh.indexCount;
            bounds.Encapsulate(element.bounds);
        }
    }
    data.elementCounts[rangeIndex] = elements;
    // Summed in 64 bits and capped at INT32_MAX, so a huge total cannot wrap to a negative count.
    data.vertexCounts[rangeIndex] = int32_t(std::min<int64_t>(vertices, INT32_MAX));
    data.indexCounts[rangeIndex] = int32_t(std::min<int64_t>(indices, INT32_MAX));
    data.bounds[rangeIndex] = bounds;
}

// Runs once, after all ranges are collected. It closes the gaps between the stretches and leaves
// one dense array, with its totals, in the context for the sort.
void CombineRenderElementsJob(void* jobData)
{
    CollectRenderElementsJobData* data = static_cast<CollectRenderElementsJobData*>(jobData);
    UIBatchBuildContext& context = *data->context;
    int32_t elements = 0;
    int64_t vertices = 0;
    int64_t indices = 0;
    for (int32_t r = 0; r < data->rangeCount; ++r)
    {
        const int32_t count = data->elementCounts[r];
        UIRenderElement* source = context.elements + size_t(data->ranges[r].startIndex) * kMaxCanvasRendererSubMeshes;
        // Source and target may overlap, hence memmove: shifting 500 elements down by 10 does.
        // Going through the ranges in ascending order moves each run down before a later one can
        // overwrite it. The first range is already in place.
        if (count > 0 && source != context.elements + elements)
            std::memmove(static_cast<void*>(context.elements + elements), source, size_t(count) * sizeof(UIRenderElement));
        elements += count;
        vertices += data->vertexCounts[r];
        indices += data->indexCounts[r];
        // A range whose elements have no vertices does not widen the canvas bounds.
        if (data->vertexCounts[r] != 0)
            context.bounds.Encapsulate(data->bounds[r]);
    }
    // If range 0 kept 3 elements and range 1 kept 2, the second range's indices 0 and 1 become 3
    // and 4.
    for (int32_t i = 0; i < elements; ++i)
        context.elements[i].index = i;
    context.elementCount = elements;
    context.vertexCount = int32_t(std::min<int64_t>(vertices, INT32_MAX));
    context.indexCount = int32_t(std::min<int64_t>(indices, INT32_MAX));
    // The collect data ends here, so the scheduling code must not read it once this job may have
    // run. The context and elements live on for the later stages.
    KAVRI_FREE(kMemTempJobAlloc, data);
}

// Starts the chain: collect by range, combine, sort, build batches, write geometry. The records
// are passed by pointer, not copied, so they must stay valid and unchanged until the build has
// finished. The totals size the buffers and must cover the geometry that the records can produce.
void ScheduleCanvasBatchJobs(CanvasBatchData& data, int32_t recordCount, const CanvasRenderRecord* records, float canvasAlpha,
    int32_t totalVertexCount, int32_t totalIndexCount, const CanvasBatchSettings& settings)
{
    GfxDevice* device = CurrentDevice();
    // The previous build and its write are finished before their outputs are rewritten.
    data.WaitForBuild();
    // WaitForBuild does not cover a write scheduled through the device, so that one is ended here,
    // before its buffers are reused or released.
    if (data.geometryJobHandle != 0 && device != nullptr)
        device->EndGeometryJob(data.geometryJobHandle);
    data.geometryJobHandle = 0;

    // Reset ahead of the early returns below, so a canvas that has become empty or is refused does
    // not keep its previous batches.
    data.bounds = UIBounds::Empty();
    data.batches.clear();
    data.usedDrawCalls = 0;
    PrepareCanvasGeometryBuffers(data, totalVertexCount, totalIndexCount, settings.additionalShaderChannels);
    if (recordCount <= 0 || records == nullptr || totalVertexCount <= 0 || totalIndexCount <= 0)
        return;

    // The element array is sized in 64 bits: an oversized canvas is refused, not wrapped.
    const uint64_t elementBytes = uint64_t(uint32_t(recordCount)) * kMaxCanvasRendererSubMeshes * sizeof(UIRenderElement);
    if (elementBytes > kMaxCanvasElementBytes)
    {
        ErrorString(Format(kCanvasTooManyElementsMessage, unsigned(recordCount), (unsigned long long)elementBytes,
            (unsigned long long)kMaxCanvasElementBytes).c_str());
        return;
    }

    const uint8_t alphaByte = UnitFloatToByteClamped(canvasAlpha);
    const bool isLinear = GetActiveColorSpace() == kLinearColorSpace;

    // These blocks outlive this call because the jobs work on them, so they cannot live on the
    // stack.
    UIBatchBuildContext* context = static_cast<UIBatchBuildContext*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(UIBatchBuildContext), 16));
    UIRenderElement* elements = static_cast<UIRenderElement*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(elementBytes), 16));
    CollectRenderElementsJobData* collect =
        static_cast<CollectRenderElementsJobData*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollectRenderElementsJobData), 16));
    SortRenderElementsArgs* sortArgs = static_cast<SortRenderElementsArgs*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SortRenderElementsArgs), 16));
    BuildBatchesArgs* buildArgs = static_cast<BuildBatchesArgs*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BuildBatchesArgs), 16));
    UIGeometryJobData* jobData = static_cast<UIGeometryJobData*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(UIGeometryJobData), 16));
    // If any allocation fails, all are given back and no job is started, leaving the canvas
    // without batches.
    if (context == nullptr || elements == nullptr || collect == nullptr || sortArgs == nullptr || buildArgs == nullptr || jobData == nullptr)
    {
        KAVRI_FREE(kMemTempJobAlloc, context);
        KAVRI_FREE(kMemTempJobAlloc, elements);
        KAVRI_FREE(kMemTempJobAlloc, collect);
        KAVRI_FREE(kMemTempJobAlloc, sortArgs);
        KAVRI_FREE(kMemTempJobAlloc, buildArgs);
        KAVRI_FREE(kMemTempJobAlloc, jobData);
        return;
    }
    *context = UIBatchBuildContext{0, 0, 0, elements, nullptr, nullptr, UIBounds::Empty()};

    std::memset(static_cast<void*>(collect), 0, sizeof(*collect));
    collect->rangeCount = SplitIntoJobRanges(collect->ranges, recordCount, kMinimumRecordsPerCollectJob);
    collect->cullEmptyRects = settings.cullEmptyRects;
    collect->context = context;
    collect->records = records;

    *sortArgs = SortRenderElementsArgs{context, settings.bucketNormalizedSize, settings.minCellSize};
    *buildArgs = BuildBatchesArgs{{255, 255, 255, alphaByte}, uint8_t(isLinear ? 1 : 0), context, &data};
    const bool onWorkers = HasJobQueue();
    JobFence collected;
    JobFence sorted;
    if (onWorkers)
    {
        // Each stage waits on the fence of the one before, and the combine step belongs to the
        // collect batch. The build's fence goes into data.fence, where WaitForBuild finds it.
        ScheduleJobBatch(collected, CollectRenderElementsJob, collect, collect->rangeCount, CombineRenderElementsJob);
        ScheduleJob(sorted, SortRenderElementsJob, sortArgs, collected);
        ScheduleJob(data.fence, BuildBatchesJob, buildArgs, sorted);
    }
    else
    {
        // Without a job queue the chain runs here, in its order.
        for (int32_t range = 0; range < collect->rangeCount; ++range)
            CollectRenderElementsJob(collect, unsigned(range));
        CombineRenderElementsJob(collect);
        SortRenderElementsJob(sortArgs);
        BuildBatchesJob(buildArgs);
    }

    std::memset(static_cast<void*>(jobData), 0, sizeof(*jobData));
    // Copied only after the build has been scheduled, so that the writer gets the fence of this
    // build and not an older one.
    jobData->fence = data.fence;
    jobData->context = context;
    jobData->isLinear = uint8_t(isLinear ? 1 : 0);
    jobData->channelFlags = settings.additionalShaderChannels;
    jobData->stride = GetUIVertexStride(settings.additionalShaderChannels);
    // This product could wrap, but it is used only after the 64-bit check below has passed. The
    // index size cannot wrap: 2 * 2147483647 is 4294967294, which still fits.
    const uint32_t vertexBytes = uint32_t(jobData->stride) * uint32_t(totalVertexCount);
    const uint32_t indexBytes = 2u * uint32_t(totalIndexCount);
    CanvasGeometry* buffers = data.geometryBuffers;
    if (device != nullptr && buffers != nullptr && uint64_t(jobData->stride) * uint64_t(totalVertexCount) <= 0xFFFFFFFFu)
    {
        // Kept in data so that the next schedule or Release can end this write.
        data.geometryJobHandle = device->AllocateGeometryJobHandle();
        const GeometryJobRequest request = {data.geometryJobHandle, &jobData->output, buffers->vertexBuffer, 0, vertexBytes,
            buffers->indexBuffer, 0, indexBytes};
        device->ScheduleGeometryJobs(WriteBatchGeometryJob, &request, 1);
    }
    else
    {
        // No buffers to map: the writer still runs, writes nothing and frees the build's
        // temporaries; its fence stands for the build.
        if (onWorkers)
        {
            JobFence written;
            ScheduleJob(written, WriteBatchGeometryJob, jobData, data.fence);
            // The writer depends on the build, so its fence can replace the build's: waiting on it
            // covers both.
            ClearJobFence(data.fence);
            data.fence = written;
        }
        else
            WriteBatchGeometryJob(jobData);
    }
    // Only data.fence is kept. The build depends on the collect and sort stages, so waiting for it
    // covers them too.
    ClearJobFence(collected);
    ClearJobFence(sorted);
}
