// Instanced draw execution, the fill jobs, and the instanced-draw provider the mesh draw path calls.
#include "Runtime/RenderLoops/Instancing/InstancedDraw.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The per-call working arrays: block pointers, the buffer list as the device has it, byte counts.
struct InstancedWorkArrays
{
    // Every array gets one slot per buffer of the layout. The buffer list is copied because
    // preparing and restoring sizes work on it while the layout is const.
    explicit InstancedWorkArrays(const InstancingLayout& layout)
        : blocks(kMemTempAlloc), working(kMemTempAlloc), byteCounts(kMemTempAlloc)
    {
        blocks.resize_initialized(layout.buffers.size(), nullptr);
        working.assign(layout.buffers.begin(), layout.buffers.end());
        byteCounts.resize_initialized(layout.buffers.size(), 0);
    }
    // The device deals in void pointers and the fills in bytes; this is the same array seen as the
    // fills want it.
    uint8_t* const* Blocks() const { return reinterpret_cast<uint8_t* const*>(blocks.data()); }

    dynamic_array<void*> blocks;
    dynamic_array<InstancingConstantBuffer> working;
    dynamic_array<int32_t> byteCounts;
};

// Hands the blocks back to the device together with the fence of the fill, which may still be
// running. After an inline fill the fence is still in its initial state. Clearing it afterwards
// means that anyone else who needs the fence must be given it before this call.
void EndWrites(GfxDevice& device, JobFence& fence, InstancedWorkArrays& work)
{
    // The cast requires InstancingConstantBuffer to have the same memory layout as
    // ConstantBufferBinding.
    device.EndInstancingConstantBufferWrites(fence, work.blocks.data(), reinterpret_cast<const ConstantBufferBinding*>(work.working.data()),
        work.byteCounts.data(), int32_t(work.blocks.size()));
    ClearJobFence(fence);
}

// One allocation: the record, then the entries, the block pointers and the source's own copy.
struct InstanceFillJob
{
    // The allocation's label, kept in the record so that the job can free it without other
    // context.
    MemLabel label;
    // A copy, so the job does not read the layout's own array.
    InstancedPropertyEntry* entries;
    uint32_t entryCount;
    // The pointers are copied because the next batch overwrites the work arrays; the blocks they
    // point to are not owned.
    uint8_t** blocks;
    // Counts from the first instance of the draw and is used by array fills; the node slice
    // already begins at its own start.
    uint32_t start;
    uint32_t count;
    // Borrowed without a reference, so the sheet must stay alive until the job has run.
    const PropertySheet* fallback;
    // Node fills: the instance slice (counted from 0) and the queue, whose fence list holds this job.
    RenderNodeBatchPair* instances;
    const RenderNodeQueue* queue;
    // Array fills: the matrices and the block, on which the record holds one reference.
    const Matrix4x4f* matrices;
    PropertySheet* propertyBlock;
};

// Rounds up to a multiple of 16, for example 40 to 48, while 48 stays 48. Each part of the
// allocation therefore starts on a 16-byte boundary.
size_t AlignUp(size_t value) { return (value + 15) & ~size_t(15); }

// Builds the record and its trailing arrays but leaves the source fields to the caller, including
// the copy of the node pairs. Pass an instanceCount of 0 when there are no pairs. Returns null if
// the allocation fails, and the callers then fill on their own thread.
InstanceFillJob* CreateFillJob(const InstancingLayout& layout, uint8_t* const* blocks, uint32_t start, uint32_t count, uint32_t instanceCount)
{
    const size_t entryBytes = AlignUp(sizeof(InstancedPropertyEntry) * layout.entries.size());
    const size_t blockBytes = AlignUp(sizeof(uint8_t*) * layout.buffers.size());
    const size_t instanceBytes = AlignUp(sizeof(RenderNodeBatchPair) * instanceCount);
    const size_t header = AlignUp(sizeof(InstanceFillJob));
    uint8_t* memory = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, header + entryBytes + blockBytes + instanceBytes, 16));
    if (memory == nullptr)
        return nullptr;
    // The parentheses zero the record, so the source pointers a caller does not set stay null.
    // FreeFillJob relies on that to know whether there is a block to release.
    InstanceFillJob* job = new (memory) InstanceFillJob();
    job->label = kMemTempJobAlloc;
    job->entries = reinterpret_cast<InstancedPropertyEntry*>(memory + header);
    job->entryCount = uint32_t(layout.entries.size());
    // Raw copies whose destructors are not run, so the entry type must remain trivially copyable.
    std::memcpy(job->entries, layout.entries.data(), sizeof(InstancedPropertyEntry) * layout.entries.size());
    job->blocks = reinterpret_cast<uint8_t**>(memory + header + entryBytes);
    std::memcpy(job->blocks, blocks, sizeof(uint8_t*) * layout.buffers.size());
    job->instances = instanceCount != 0 ? reinterpret_cast<RenderNodeBatchPair*>(memory + header + entryBytes + blockBytes) : nullptr;
    job->start = start;
    job->count = count;
    job->fallback = layout.fallbackValues;
    return job;
}

// Drops the block reference an array fill holds, then frees the record and its trailing arrays in
// one go. Nothing may use the job's pointers afterwards.
void FreeFillJob(InstanceFillJob* job)
{
    if (job->propertyBlock != nullptr)
        job->propertyBlock->Release();
    // Read before the destructor ends the record's life, as the free still needs it.
    const MemLabel label = job->label;
    job->~InstanceFillJob();
    KAVRI_FREE(label, job);
}

// The fill functions take the entries as an array: a non-owning view of the record's copy.
void RunFill(InstanceFillJob* job, bool nodes)
{
    dynamic_array<InstancedPropertyEntry> entries(kMemTempJobAlloc);
    entries.assign_external(job->entries, job->entries + job->entryCount);
    // Node fills pass 0 because their slice was cut at scheduling: for a batch starting at 500,
    // instances[0] is pair 500. Array fills pass the real start, as their matrices cover the whole
    // draw. Both write from slot 0 of the blocks.
    if (nodes)
        FillInstanceDataFromRenderNodes(entries, job->blocks, 0, job->count, job->fallback, InstanceNodeSource{job->instances, job->queue});
    else
        FillInstanceDataFromArrays(entries, job->blocks, job->start, job->count, job->fallback, InstanceArraySource{job->matrices, job->propertyBlock});
}

// Job entry point. It owns the record and frees it once the blocks are written.
void RenderNodeInstanceFillJob(void* data)
{
    InstanceFillJob* job = static_cast<InstanceFillJob*>(data);
    RunFill(job, true);
    FreeFillJob(job);
}

void MeshInstanceFillJob(void* data)
{
    InstanceFillJob* job = static_cast<InstanceFillJob*>(data);
    RunFill(job, false);
    FreeFillJob(job);
}

// The mesh ID identifies the geometry where there is one; otherwise the address in userData does.
// Nodes without a mesh ID thus share a run only if they point to the same data.
uintptr_t GeometryKeyOf(const RenderNode& node)
{
    return node.meshRenderID != 0 ? uintptr_t(node.meshRenderID) : reinterpret_cast<uintptr_t>(node.userData);
}

// The output must have room for kMaxVertexStreams; streams beyond that are dropped.
void ToStreamSources(const MeshBuffers& mesh, VertexStreamSource* out)
{
    for (int32_t s = 0; s < mesh.streamCount && s < kMaxVertexStreams; ++s)
        out[s] = VertexStreamSource{mesh.streams[s].buffer, mesh.streams[s].stride};
}

// Issues a single range, with its instance count already set by the caller. The stream count is
// clamped just as the copy is, so the device reads no entry past the local array.
void DrawOneRange(GfxDevice& device, const MeshBuffers& mesh, const DrawBuffersRange& range, uint32_t channels)
{
    VertexStreamSource sources[kMaxVertexStreams] = {};
    ToStreamSources(mesh, sources);
    device.DrawBuffers(mesh.indexBuffer, sources, std::min<int32_t>(mesh.streamCount, kMaxVertexStreams), &range, 1, mesh.vertexDeclaration, channels);
}

// Every shared property of the block the layout names goes to the programs with the base instance id 0.
void ApplySharedProperties(GfxDevice& device, const InstancingLayout& layout, const PropertySheet& block)
{
    PropertySheet sheet(kMemTempAlloc);
    sheet.SetFloat(GetBaseInstanceIDPropertyID(), 0.0f);
    for (int32_t i = 0; i < block.GetEntryCount(); ++i)
    {
        const int32_t name = block.GetNameAt(i);
        // The binary search needs layout.properties sorted by ascending nameID.
        const InstancedProperty* found = std::lower_bound(layout.properties.begin(), layout.properties.end(), name,
            [](const InstancedProperty& p, int32_t id) { return p.nameID < id; });
        // Names the layout lacks are skipped, as are properties of any other kind, which do not
        // belong on this shared sheet.
        if (found == layout.properties.end() || found->nameID != name || found->kind != kInstancedPropertyUnusable)
            continue;
        // Entries are grouped by section in the order float, vector, matrix, texture, buffer, so
        // comparing the index with the section ends gives its kind. With ends at 2, 5 and 6, index
        // 4 is a vector.
        if (i < block.GetSectionEnd(kPropertyKindMatrix))
        {
            const PropertyKind kind = i < block.GetSectionEnd(kPropertyKindFloat) ? kPropertyKindFloat
                : i < block.GetSectionEnd(kPropertyKindVector)                     ? kPropertyKindVector
                                                                                   : kPropertyKindMatrix;
            // The element count is carried over, so an array stays whole and a single value is set
            // as an array of one.
            sheet.SetArrayProperty(name, kind, block.GetValueAt(i), PropertySheet::GetElementCount(block.GetDescriptionAt(i)));
        }
        else if (i < block.GetSectionEnd(kPropertyKindTexture))
        {
            sheet.CopyTextureFrom(name, block);
        }
        else
        {
            uint32_t buffer;
            // The value is stored as raw bytes, so it is copied out rather than read through a
            // cast pointer.
            std::memcpy(&buffer, block.GetValueAt(i), sizeof(buffer));
            sheet.SetBuffer(name, buffer);
        }
    }
    device.SetShaderPropertiesCopied(sheet);
}

void DrawNodesThroughLayout(InstancedDrawBatch& batch, const RenderNodeQueue& queue, const RenderNodeBatchPair* pairs, int32_t count,
    uint32_t channels, InstancedNodePreparation prepare)
{
    // The count is signed here and becomes unsigned below, so a negative one has to be stopped
    // first.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || count <= 0)
        return;
    // The render loops hand over the layouts they build; the batch record is an instancing layout.
    DrawRenderNodesInstanced(*device, static_cast<const InstancingLayout&>(batch), queue, pairs, uint32_t(count), channels, prepare);
}

// Owners outside the render loops (command buffers) hand over a plain batch record: the layout
// must stay the record's operations without state of its own.
static_assert(sizeof(InstancingLayout) == sizeof(InstancedDrawBatch), "an instancing layout is the batch record");

// Builds the layout in place, in the caller's record, which the draw functions later cast back in
// the same way.
void PrepareLayout(InstancedDrawBatch& batch, const PassPrograms& programs)
{
    InstancingLayout::BuildFromPass(static_cast<InstancingLayout&>(batch), programs);
}

void DrawMeshThroughLayout(InstancedDrawBatch& batch, PropertySheet& instances, const MeshBuffers& streams, const DrawBuffersRange& range,
    uint32_t channels)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        DrawMeshInstancedWithLayout(*device, static_cast<const InstancingLayout&>(batch), instances, streams, range, channels);
}

// Has static storage because its address is what gets registered, and what removal compares
// against.
const InstancedDrawProvider s_Provider = {DrawNodesThroughLayout, PrepareLayout, DrawMeshThroughLayout};

// Vulkan programs size their per-instance array when they are made, from the same layout.
void InstallInstancedDraws(void*)
{
    SetInstancedDrawProvider(&s_Provider);
    SetProgramInstanceCountFunction(InstancingLayout::CountInstances);
}
void RemoveInstancedDraws(void*)
{
    // Another provider may have been set since, and that one is left in place.
    if (GetInstancedDrawProvider() == &s_Provider)
        SetInstancedDrawProvider(nullptr);
    SetProgramInstanceCountFunction(nullptr);
}
// Constructing this object registers the pair, so no other code has to call them by name.
RegisterRuntimeInitializeAndCleanup s_InstancedDrawRegistration(InstallInstancedDraws, RemoveInstancedDraws, 0);
}

// Decides whether fills run on the calling thread. The draws ask once before their loop, so all
// batches of a draw take the same path.
bool InstanceFillRunsInline()
{
    const int32_t mode = GetGfxThreadingMode();
    // Without a job queue (tools, early start-up) there is nothing to schedule on.
    return mode == 3 || mode == 4 || !HasJobQueue();
}

// Queues a fill of count nodes from start. If the record cannot be allocated, the blocks are
// filled before returning and outFence is left as it was, so the caller goes on the same way in
// both cases.
void ScheduleRenderNodeInstanceFill(const InstancingLayout& layout, JobFence& outFence, uint8_t* const* blocks, uint32_t start, uint32_t count,
    const InstanceNodeSource& source)
{
    InstanceFillJob* job = CreateFillJob(layout, blocks, start, count, count);
    if (job == nullptr)
    {
        FillInstanceDataFromRenderNodes(layout.entries, blocks, start, count, layout.fallbackValues, source);
        return;
    }
    // The pairs are copied, so the caller's array need not outlive the call. With a count of 0 the
    // destination is null, which memcpy does not allow even for no bytes.
    if (count != 0)
        std::memcpy(job->instances, source.instances + start, sizeof(RenderNodeBatchPair) * count);
    // The nodes themselves are not copied: the caller must keep the queue intact until the fence
    // is done.
    job->queue = source.queue;
    ScheduleJobWithDefaultDependency(outFence, RenderNodeInstanceFillJob, job);
}

void ScheduleMeshInstanceFill(const InstancingLayout& layout, JobFence& outFence, uint8_t* const* blocks, uint32_t start, uint32_t count,
    const Matrix4x4f* matrices, PropertySheet& propertyBlock)
{
    InstanceFillJob* job = CreateFillJob(layout, blocks, start, count, 0);
    if (job == nullptr)
    {
        FillInstanceDataFromArrays(layout.entries, blocks, start, count, layout.fallbackValues, InstanceArraySource{matrices, &propertyBlock});
        return;
    }
    job->matrices = matrices;
    // The reference is taken before scheduling, since the job may run and release it at once. It
    // also keeps alive matrices stored inside the block, whose contents must not change until the
    // job is done.
    propertyBlock.AddRef();
    job->propertyBlock = &propertyBlock;
    ScheduleJobWithDefaultDependency(outFence, MeshInstanceFillJob, job);
}

// Draws as many instances as the block's object-to-world array has matrices, in batches of what
// the layout can hold. Without that array, nothing is drawn.
void DrawMeshInstancedWithLayout(GfxDevice& device, const InstancingLayout& layout, PropertySheet& propertyBlock, const MeshBuffers& mesh,
    const DrawBuffersRange& range, uint32_t channels)
{
    // This path has no node to take a transform type from, so the unmirrored winding is set.
    device.SetNegativeScaleWinding(false, 0);
    const int32_t matrixEntry = propertyBlock.FindEntry(GetInstancedBuiltinArrayID(kInstancedObjectToWorld), kPropertyKindMatrix);
    if (matrixEntry < 0)
        return;
    const uint32_t instanceCount = uint32_t(PropertySheet::GetElementCount(propertyBlock.GetDescriptionAt(matrixEntry)));
    const uint32_t maxInstances = layout.GetMaxInstances();
    // A layout whose buffers hold no instance draws nothing (the batch loop would never advance).
    if (instanceCount == 0 || maxInstances == 0 || !layout.IsInstanced())
        return;
    // Held until the end of the draw, because the matrix pointer below goes into the block's own
    // storage.
    propertyBlock.AddRef();
    // Once per draw is enough: every batch starts at slot 0 of its blocks, so the base instance id
    // stays 0.
    ApplySharedProperties(device, layout, propertyBlock);
    // The matrices stay where the block keeps them: the jobs hold a reference on it.
    const Matrix4x4f* matrices = reinterpret_cast<const Matrix4x4f*>(propertyBlock.GetValues().data()
        + (propertyBlock.GetDescriptionAt(matrixEntry) & PropertySheet::kOffsetMask));

    InstancedWorkArrays work(layout);
    const bool inline_ = InstanceFillRunsInline();
    DrawBuffersRange batchRange = range;
    // With 250 instances and room for 100, the batches start at 0, 100 and 200 and hold 100, 100
    // and 50. Stepping by the clamped size ends exactly at the count and cannot wrap.
    for (uint32_t start = 0; start < instanceCount; start += std::min(maxInstances, instanceCount - start))
    {
        const uint32_t n = std::min(maxInstances, instanceCount - start);
        InstancingLayout::PrepareConstantBuffers(layout, device, work.blocks.data(), work.working.data(), work.byteCounts.data(), n);
        JobFence fence;
        if (inline_)
            FillInstanceDataFromArrays(layout.entries, work.Blocks(), start, n, layout.fallbackValues, InstanceArraySource{matrices, &propertyBlock});
        else
            ScheduleMeshInstanceFill(layout, fence, work.Blocks(), start, n, matrices, propertyBlock);
        // Must come after the fill is done or scheduled, and before the draw that reads the
        // buffers.
        EndWrites(device, fence, work);
        batchRange.instanceCount = n;
        DrawOneRange(device, mesh, batchRange, channels);
    }
    // Uses the working list, which holds the buffers as the last batch left them.
    InstancingLayout::RestoreConstantBufferSizes(layout, device, work.working.data());
    propertyBlock.Release();
}

// Cuts the instances where the geometry changes or a batch is full. With room for 4 and geometries
// A A A B B B, the runs are three A at offset 0, one B at offset 3, and two B at offset 0 of the
// next batch. That last run needs no setup, as its geometry is already prepared.
void SplitInstancedRuns(const RenderNodeQueue& queue, const RenderNodeBatchPair* instances, uint32_t count, uint32_t maxInstances,
    dynamic_array<InstancedDrawRun>& outRuns)
{
    outRuns.clear();
    if (count == 0 || maxInstances == 0)
        return;
    outRuns.push_back(InstancedDrawRun{0, 1, 0, true});
    for (uint32_t i = 1; i < count; ++i)
    {
        InstancedDrawRun& run = outRuns.back();
        // Slots of the current batch taken before instance i; it includes earlier runs because
        // run.offset does.
        const uint32_t filled = run.offset + (i - run.first);
        const RenderNode& runNode = queue.GetNode(uint32_t(instances[run.first].nodeIndex));
        const RenderNode& node = queue.GetNode(uint32_t(instances[i].nodeIndex));
        const bool sameGeometry = GeometryKeyOf(node) == GeometryKeyOf(runNode) && instances[i].subMeshIndex == instances[run.first].subMeshIndex;
        if (sameGeometry && filled < maxInstances)
        {
            ++run.count;
            continue;
        }
        // Offset 0 tells the draw loop to start a new batch, so a full batch must reset it even
        // when the geometry stays the same.
        outRuns.push_back(InstancedDrawRun{i, 1, filled >= maxInstances ? 0u : filled, !sameGeometry});
    }
}

void DrawRenderNodesInstanced(GfxDevice& device, const InstancingLayout& layout, const RenderNodeQueue& queue,
    const RenderNodeBatchPair* instances, uint32_t count, uint32_t channels, InstancedNodePreparation prepare)
{
    const uint32_t maxInstances = layout.GetMaxInstances();
    if (count == 0 || instances == nullptr || !layout.IsInstanced() || maxInstances == 0)
        return;
    const RenderNode& firstNode = queue.GetNode(uint32_t(instances[0].nodeIndex));
    // Set once from the first node, so all instances of a call are expected to share its winding.
    device.SetNegativeScaleWinding((firstNode.transformType & 4) != 0, uint32_t(firstNode.transformType));

    dynamic_array<InstancedDrawRun> runs(kMemTempAlloc);
    SplitInstancedRuns(queue, instances, count, maxInstances, runs);
    PropertySheet sheet(kMemTempAlloc);
    const int32_t baseInstance = GetBaseInstanceIDPropertyID();
    sheet.SetFloat(baseInstance, 0.0f);
    InstancedWorkArrays work(layout);
    const bool inline_ = InstanceFillRunsInline();
    const InstanceNodeSource source = {instances, &queue};

    // These live across runs: a run that merely continues in the next batch reuses the mesh and
    // range prepared for the one before.
    MeshBuffers mesh = {};
    DrawBuffersRange range = {};
    bool drawing = false;
    for (const InstancedDrawRun& run : runs)
    {
        if (run.offset == 0)
        {
            // The fill covers the whole batch, not just this run. In the example of A A A B B B,
            // the first run writes four slots and the B run at offset 3 finds its slot filled.
            const uint32_t n = std::min(maxInstances, count - run.first);
            InstancingLayout::PrepareConstantBuffers(layout, device, work.blocks.data(), work.working.data(), work.byteCounts.data(), n);
            JobFence fence;
            if (inline_)
            {
                FillInstanceDataFromRenderNodes(layout.entries, work.Blocks(), run.first, n, layout.fallbackValues, source);
            }
            else
            {
                ScheduleRenderNodeInstanceFill(layout, fence, work.Blocks(), run.first, n, source);
                // The queue keeps its nodes until the fill that reads them is done.
                const_cast<RenderNodeQueue&>(queue).AddJobFence(fence);
            }
            EndWrites(device, fence, work);
        }
        if (run.needsSetup)
        {
            mesh = MeshBuffers{};
            range = DrawBuffersRange{};
            // If preparation fails or there is none, the run is skipped along with any that
            // continue it. Its instances still occupy their slots, so the offsets of later runs
            // hold.
            drawing = prepare != nullptr && prepare(queue, instances[run.first], channels, mesh, range);
        }
        if (!drawing)
            continue;
        // The added half keeps the value clear of the integer boundary: offset 3 is sent as 3.5,
        // which truncates to 3 even with a small error.
        sheet.SetFloat(baseInstance, float(run.offset) + 0.5f);
        device.SetShaderPropertiesCopied(sheet);
        range.instanceCount = run.count;
        // The range carries the run's first slot along with its instance count.
        range.reserved = run.offset;
        DrawOneRange(device, mesh, range, channels);
    }
    InstancingLayout::RestoreConstantBufferSizes(layout, device, work.working.data());
}
