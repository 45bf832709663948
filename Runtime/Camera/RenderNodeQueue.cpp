// Render-node queue life cycle, the extraction table, the extraction jobs with their merge, the
// main-thread finish and the immediate extraction of given providers.
#include "Runtime/Camera/RenderNodeQueue.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/SceneLightingRecord.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

struct alignas(kExtractionJobAlignment) RenderNodeExtractionContext
{
    RenderNodeQueue* queue;
    int32_t baseCount;
    RendererList rendererTables[kRendererListCount];
    VisibleList visibleLists[kRendererListCount];
    const CullingLODData* lodData;
    int32_t jobCount;
    RenderNodeExtractionJob jobs[kMaxExtractionJobs];
    JobFence fence;
    BlockRange ranges[kMaxExtractionJobs];
    // Per job: whether a node it wrote has materials, which the main thread then gives state blocks,
    // and whether one holds anything the queue's clear releases.
    uint8_t nodesWithMaterials[kMaxExtractionJobs];
    uint8_t nodesWithReferences[kMaxExtractionJobs];
    // One bit per range, set by the job that takes it.
    std::atomic<uint32_t> takenRanges;
    static_assert(kMaxExtractionJobs <= kMaxTakenJobRanges, "a bit per range");
    uint32_t flags;
    uintptr_t userWords[kRendererTypeCount];
    // Gathered on the main thread: filling it may create the lightmap settings' lighting record,
    // which jobs must not do.
    SceneLightingData sceneLighting;
};

namespace
{
    RenderNodeExtractionEntry s_Extraction[kRendererTypeCount];

    void GatherNoSceneLighting(SceneLightingData& out)
    {
        std::memset(&out, 0, sizeof(out));
        out.ambient.Clear();
        out.realtimeIntensity = 1.0f;
    }
    SceneLightingGatherFunction s_GatherSceneLighting = GatherNoSceneLighting;

    // A renderer destroyed after culling (while the table was locked) leaves its entry without a
    // provider: it gets a type no table holds, so every step skips it.
    uint8_t TypeAt(const RenderNodeExtractionJob& job)
    {
        const RenderNodeProvider* provider = job.CurrentEntry().provider;
        return provider != nullptr ? provider->GetRendererType() : kRendererTypeWithoutProvider;
    }

    // What the queue's clear has to release or run for the node.
    bool HoldsReferences(const RenderNode& node)
    {
        return node.callbacks.cleanup != nullptr || node.sharedProperties != nullptr || node.customProperties != nullptr || node.materialCount != 0;
    }

    // Types without a job function: every entry of the run is left for the main thread, except
    // the entries marked to be skipped.
    void DeferRun(RenderNodeExtractionJob* job)
    {
        const uint8_t type = TypeAt(*job);
        while (job->position < job->end && TypeAt(*job) == type)
        {
            if ((job->CurrentEntry().lodGroupWord & kSceneRendererSkipDeferral) == 0)
                job->AddDeferredEntry();
            ++job->position;
        }
    }

    RenderNodeLODFadeFunction s_LODFade = nullptr;

    float LODFadeOf(const RenderNodeExtractionJob& job, const SceneRendererEntry& entry)
    {
        const uint32_t group = entry.lodGroupWord & kSceneRendererLODGroupMask;
        const CullingLODData* lod = job.context != nullptr ? job.context->lodData : nullptr;
        if (group == 0 || entry.lodMask == 0 || lod == nullptr)
            return 0.0f;
        const CullingLODData& record = lod[entry.lodDataIndex];
        if (s_LODFade != nullptr)
            return s_LODFade(entry.lodMask, record.currentMasks[group], record.fades[group]);
        // The fade belongs to the LOD level the renderer is in; others are not fading.
        return (record.currentMasks[group] & entry.lodMask) != 0 ? record.fades[group] : 0.0f;
    }

    // Types without a main-thread function: each renderer of the run adds its own node.
    void AddRunOnMainThread(RenderNodeExtractionJob* job)
    {
        RenderNodeQueue& queue = *job->context->queue;
        const uint8_t type = TypeAt(*job);
        while (job->position < job->end && TypeAt(*job) == type)
        {
            const SceneRendererEntry& entry = job->CurrentEntry();
            ++job->position;
            // Every deferred renderer was given room when the array was sized.
            if (static_cast<uint32_t>(job->outputIndex) >= queue.GetSize())
            {
                ErrorString("Render node extraction ran past the node array; the renderer is skipped");
                continue;
            }
            RenderNodeRequest request = {entry.provider, LODFadeOf(*job, entry), job->outputIndex, &job->allocator, &job->context->sceneLighting};
            const int32_t written = entry.provider->AddAsRenderNode(queue, request);
            if (written == -1)
                continue;
            if (written < 0 || static_cast<uint32_t>(written) >= queue.GetSize())
            {
                ErrorString("A renderer reported a render node outside the node array; its node is dropped");
                continue;
            }
            job->outputIndex = written + 1;
        }
    }

    // Each call handles the run of its own type from the position on.
    void RunToEnd(RenderNodeExtractionJob& job, const RenderNodeExtractFunction* functions)
    {
        while (job.position < job.end)
        {
            const uint8_t type = TypeAt(job);
            // Types above the table's size have no extraction at all.
            if (type >= kRendererTypeCount)
            {
                ++job.position;
                continue;
            }
            functions[type](&job);
        }
    }

    // Providers asked for this many entries ahead of the one being extracted.
    inline constexpr uint32_t kExtractionPrefetchDistance = 32;

    // RunToEnd in steps, each step first asking for the providers of the step after it, so that
    // the scattered provider reads overlap instead of stalling one after another.
    void RunToEndWithPrefetch(RenderNodeExtractionJob& job, const RenderNodeExtractFunction* functions)
    {
        const uint32_t end = job.end;
        uint32_t asked = job.position;
        while (job.position < end)
        {
            const uint32_t stepEnd = std::min(end, job.position + kExtractionPrefetchDistance);
            const uint32_t askUntil = std::min(end, stepEnd + kExtractionPrefetchDistance);
            for (asked = std::max(asked, job.position); asked < askUntil; ++asked)
            {
                const RenderNodeProvider* provider = job.rendererTable.entries[job.visibleIndices[asked]].provider;
                if (provider != nullptr)
                    provider->PrefetchForExtraction();
            }
            job.end = stepEnd;
            RunToEnd(job, functions);
        }
        job.end = end;
    }

    // A job extracts the range its thread takes, not the one of its index: each thread then
    // writes the same part of the node array from one extraction to the next, lines still in its
    // own cache, rather than taking them from the core that wrote them last time.
    void ExtractionJob(void* userData, unsigned)
    {
        RenderNodeExtractionContext& context = *static_cast<RenderNodeExtractionContext*>(userData);
        const int jobIndex = TakeJobRangeForThisThread(context.takenRanges, context.jobCount);
        if (jobIndex < 0)
            return;
        RenderNodeExtractionJob& job = context.jobs[jobIndex];
        RenderNodeExtractFunction functions[kRendererTypeCount];
        for (int type = 0; type < kRendererTypeCount; ++type)
            functions[type] = s_Extraction[type].extract != nullptr && s_Extraction[type].extractNoLoad != nullptr ? s_Extraction[type].extractNoLoad : DeferRun;

        const BlockRange& range = context.ranges[jobIndex];
        const uint32_t rangeStart = static_cast<uint32_t>(range.startIndex);
        const uint32_t rangeEnd = rangeStart + static_cast<uint32_t>(range.rangeSize);
        uint32_t listBase = 0;
        for (int list = 0; list < kRendererListCount && listBase < rangeEnd; ++list)
        {
            const VisibleList& visible = context.visibleLists[list];
            const uint32_t count = static_cast<uint32_t>(visible.count);
            if (rangeStart < listBase + count)
            {
                job.visibleIndices = visible.indices;
                job.listExtra = visible.extra;
                job.rendererTable = context.rendererTables[list];
                job.listIndex = list;
                job.position = rangeStart > listBase ? rangeStart - listBase : 0;
                job.end = std::min(rangeEnd - listBase, count);
                RunToEndWithPrefetch(job, functions);
            }
            listBase += count;
        }
        // The job's nodes are still in its cache: a job whose nodes have no materials spares the
        // main thread a pass over them, and one whose nodes hold no references spares it the
        // queue's clear of them.
        uint8_t withMaterials = 0;
        uint8_t withReferences = 0;
        for (int32_t i = range.startIndex; i < job.outputIndex && withMaterials == 0; ++i)
        {
            const RenderNode& node = job.nodes[i];
            withMaterials = node.materialCount != 0 ? 1 : 0;
            withReferences |= HoldsReferences(node) ? 1 : 0;
        }
        context.nodesWithMaterials[jobIndex] = withMaterials;
        context.nodesWithReferences[jobIndex] = withMaterials | withReferences;
    }

    RenderNodeExtractionContext* CreateContext(RenderNodeQueue& queue, uint32_t flags)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RenderNodeExtractionContext), alignof(RenderNodeExtractionContext));
        RenderNodeExtractionContext* context = new (memory) RenderNodeExtractionContext();
        context->queue = &queue;
        context->flags = flags;
        context->takenRanges.store(0, std::memory_order_relaxed);
        ClearJobFence(context->fence);
        for (int i = 0; i < kMaxExtractionJobs; ++i)
        {
            context->jobs[i].context = context;
            // Until its job says otherwise, every range is given its pass.
            context->nodesWithMaterials[i] = 1;
            context->nodesWithReferences[i] = 1;
        }
        for (int type = 0; type < kRendererTypeCount; ++type)
            context->userWords[type] = s_Extraction[type].prepare != nullptr ? s_Extraction[type].prepare() : 0;
        s_GatherSceneLighting(context->sceneLighting);
        return context;
    }

    void FinishAndFreeContext(RenderNodeExtractionContext* context)
    {
        for (int type = 0; type < kRendererTypeCount; ++type)
        {
            if (s_Extraction[type].finish != nullptr)
                s_Extraction[type].finish(context->userWords[type]);
        }
        context->~RenderNodeExtractionContext();
        KAVRI_FREE(kMemTempJobAlloc, context);
    }

    void ReleaseMaterialRun(MaterialStateBlock*& state, int32_t& count)
    {
        if (state != nullptr)
            state->Release(count);
        state = nullptr;
        count = 0;
    }

    bool NodeLacksMaterialStates(const RenderNode& node)
    {
        for (uint16_t m = 0; m < node.materialCount; ++m)
            if (node.materials[m].state == nullptr)
                return true;
        return false;
    }

    // The renderers' fill leaves material ids only, since it runs on jobs; the state blocks the
    // render loops read (and the queue's clear releases) are taken here on the main thread, where
    // a material may be loaded and its block rebuilt. Entries that already hold a block keep it.
    // An empty slot, or an id that names no material, draws with the built-in default material
    // (asked for once per acquisition: the pipeline's answer may cost a managed call).
    // Neighbouring entries mostly name one material: while its block stays current, a run of them
    // takes its references in one step, since each locked add would also wait for the stores
    // before it.
    class NodeMaterialAcquisition
    {
    public:
        NodeMaterialAcquisition() = default;
        NodeMaterialAcquisition(const NodeMaterialAcquisition&) = delete;
        NodeMaterialAcquisition& operator=(const NodeMaterialAcquisition&) = delete;
        ~NodeMaterialAcquisition() { SettleRun(); }

        void Take(RenderNodeMaterial* entries, uint16_t count)
        {
            for (uint16_t m = 0; m < count; ++m)
            {
                RenderNodeMaterial& entry = entries[m];
                if (entry.state == nullptr)
                    TakeEntry(entry);
            }
        }

    private:
        void TakeEntry(RenderNodeMaterial& entry)
        {
            const int32_t id = entry.materialInstanceID;
            const uint32_t slot = static_cast<uint32_t>(id) % kFoundSlots;
            Material* material = nullptr;
            if (id != 0 && m_FoundIDs[slot] == id)
                material = m_FoundMaterials[slot];
            else
            {
                Object* object = id != 0 ? FindObjectByInstanceID(id) : nullptr;
                material = object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
                if (material != nullptr)
                {
                    m_FoundIDs[slot] = id;
                    m_FoundMaterials[slot] = material;
                }
            }
            if (material == nullptr)
            {
                if (!m_DefaultResolved)
                {
                    // The pipeline may run code that touches the run's material.
                    SettleRun();
                    m_DefaultMaterial = GetBuiltinDefaultMaterial();
                    m_DefaultResolved = true;
                }
                material = m_DefaultMaterial;
            }
            entry.materialInstanceID = material != nullptr ? material->GetInstanceID() : 0;
            if (material == nullptr)
                return;
            if (material == m_RunMaterial)
            {
                entry.state = m_RunState;
                ++m_RunOwed;
                return;
            }
            SettleRun();
            entry.state = material->AcquireStateBlock();
            // Nothing between this and the run's next entries can change the material: the lookups
            // have no effects and any other acquisition ends the run first. A block that the
            // acquisition leaves stale or unbuilt is acquired slot by slot.
            if (entry.state != nullptr && material->PeekStateBlock() == entry.state && material->IsStateBlockCurrent())
            {
                m_RunMaterial = material;
                m_RunState = entry.state;
            }
        }

        void SettleRun()
        {
            if (m_RunOwed != 0)
                m_RunState->AddRef(m_RunOwed);
            m_RunMaterial = nullptr;
            m_RunState = nullptr;
            m_RunOwed = 0;
        }

        // A frame's nodes share a few materials: a small table by id answers repeats without the
        // object lookup. Only found materials are kept; an id that named none is asked again.
        static constexpr uint32_t kFoundSlots = 64;
        int32_t m_FoundIDs[kFoundSlots] = {};
        Material* m_FoundMaterials[kFoundSlots];
        Material* m_DefaultMaterial = nullptr;
        bool m_DefaultResolved = false;
        Material* m_RunMaterial = nullptr;
        MaterialStateBlock* m_RunState = nullptr;
        int32_t m_RunOwed = 0;
    };

    void AcquireNodeMaterials(RenderNodeQueue& queue, int32_t first, int32_t end)
    {
        NodeMaterialAcquisition acquisition;
        for (int32_t i = first; i < end; ++i)
        {
            RenderNode& node = queue.GetNode(static_cast<uint32_t>(i));
            acquisition.Take(node.materials, node.materialCount);
        }
    }

    // The material entries of a node that lacked state blocks when its provider had written it.
    struct NodeMaterialSpan
    {
        RenderNodeMaterial* entries;
        uint32_t count;
    };
}

void SetRenderNodeLODFadeFunction(RenderNodeLODFadeFunction function) { s_LODFade = function; }

float RenderNodeExtractionJob::CurrentLODFade() const { return LODFadeOf(*this, CurrentEntry()); }

RenderNodeDeferredEntry& RenderNodeExtractionJob::AddDeferredEntry()
{
    if (deferred.size() == deferred.capacity())
        deferred.reserve(deferred.capacity() == 0 ? 1 : deferred.capacity() * 2);
    deferred.push_back(RenderNodeDeferredEntry{listIndex, position});
    return deferred.back();
}

RenderNodeQueue& RenderNodeExtractionJob::GetQueue() const { return *context->queue; }

const SceneLightingData* RenderNodeExtractionJob::GetSceneLighting() const { return context != nullptr ? &context->sceneLighting : nullptr; }

RenderNodeRequest RenderNodeExtractionJob::MakeRequest(RenderNodeProvider* provider)
{
    return RenderNodeRequest{provider, CurrentLODFade(), outputIndex, &allocator, GetSceneLighting()};
}

RenderNodeQueue::RenderNodeQueue(MemLabel label)
    : m_Label(label), m_Nodes(label), m_RendererNodeCount(0), m_ProjectorNodeCount(0), m_ReferenceFreeCount(0), m_JobFences(label)
{
    m_Pages.Initialize("RenderNodeQueue", label);
}

RenderNodeQueue::~RenderNodeQueue()
{
    Clear();
    m_JobFences.clear_dealloc();
    m_Pages.ReleaseAllPages();
}

namespace
{
    // Nodes ahead whose held fields the clear asks for: it reads one or two lines of each node.
    constexpr uint32_t kClearPrefetchDistance = 8;
}

void RenderNodeQueue::Clear()
{
    // Neighbouring nodes mostly share a material: a run of one state block gives its references
    // back in one step, and every run ends before a cleanup callback sees the queue.
    MaterialStateBlock* run = nullptr;
    int32_t runCount = 0;
    for (uint32_t i = std::min(static_cast<uint32_t>(m_ReferenceFreeCount), GetSize()); i < GetSize(); ++i)
    {
        RenderNode& node = m_Nodes.data()[i];
        if (i + kClearPrefetchDistance < GetSize())
            PrefetchRenderNodeHeldFields(m_Nodes.data()[i + kClearPrefetchDistance]);
        if (node.callbacks.cleanup != nullptr)
        {
            ReleaseMaterialRun(run, runCount);
            node.callbacks.cleanup(*this, i);
        }
        if (node.sharedProperties != nullptr)
        {
            if (node.sharedProperties->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
                node.sharedProperties->Destroy();
        }
        if (node.customProperties != nullptr)
            ReleaseRenderNodeCustomProperties(node);
        for (uint16_t m = 0; m < node.materialCount; ++m)
        {
            MaterialStateBlock* state = node.materials[m].state;
            if (state == nullptr)
                continue;
            if (state == run)
            {
                ++runCount;
                continue;
            }
            ReleaseMaterialRun(run, runCount);
            run = state;
            runCount = 1;
        }
    }
    ReleaseMaterialRun(run, runCount);
    m_Nodes.clear_dealloc();
    // A queue filled again after Clear writes from index 0, inside the array it resizes.
    m_RendererNodeCount = 0;
    m_ProjectorNodeCount = 0;
    m_ReferenceFreeCount = 0;
}

uint32_t RenderNodeQueue::AppendEmptyNodes(uint32_t count)
{
    const uint32_t first = GetSize();
    m_Nodes.resize_uninitialized(m_Nodes.size() + count);
    if (count != 0)
        std::memset(static_cast<void*>(m_Nodes.data() + first), 0, sizeof(RenderNode) * count);
    return first;
}

void RenderNodeQueue::RemoveNode(int index)
{
    m_Nodes.erase(m_Nodes.begin() + index);
    --m_RendererNodeCount;
    // The nodes behind it move down by one: the one moving to the end of the free run may hold some.
    if (index < m_ReferenceFreeCount)
        --m_ReferenceFreeCount;
}

void RenderNodeQueue::AddJobFence(const JobFence& fence)
{
    if (m_JobFences.size() == m_JobFences.capacity())
        m_JobFences.reserve(m_JobFences.capacity() == 0 ? 1 : m_JobFences.capacity() * 2);
    m_JobFences.push_back(fence);
}

void RenderNodeQueue::WaitForJobs()
{
    for (size_t i = 0; i < m_JobFences.size(); ++i)
    {
        if (m_JobFences[i].group != nullptr)
            WaitForJobFence(m_JobFences[i]);
    }
    m_JobFences.clear_dealloc();
}

void SetSceneLightingGatherFunction(SceneLightingGatherFunction function)
{
    s_GatherSceneLighting = function != nullptr ? function : GatherNoSceneLighting;
}

void RegisterRenderNodeExtraction(int rendererType, RenderNodeExtractFunction extract, RenderNodeExtractFunction extractNoLoad,
    RenderNodePrepareFunction prepare, RenderNodeFinishFunction finish)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return;
    s_Extraction[rendererType] = RenderNodeExtractionEntry{extract, extractNoLoad, prepare, finish};
}

const RenderNodeExtractionEntry& GetRenderNodeExtraction(int rendererType) { return s_Extraction[rendererType & (kRendererTypeCount - 1)]; }

// The batch's combine step: job outputs made dense by moving the last nodes of later jobs into
// the holes of earlier ones.
void MergeExtractionJobs(void* userData)
{
    RenderNodeExtractionContext& context = *static_cast<RenderNodeExtractionContext*>(userData);
    BlockRange ranges[kMaxExtractionJobs];
    for (int j = 0; j < context.jobCount; ++j)
    {
        ranges[j] = context.ranges[j];
        ranges[j].rangeSize = context.jobs[j].outputIndex - ranges[j].startIndex;
    }
    RenderNode* nodes = context.queue->m_Nodes.data();
    for (int j = 0; j + 1 < context.jobCount; ++j)
    {
        while (ranges[j].startIndex + ranges[j].rangeSize < ranges[j + 1].startIndex)
        {
            const int stolen = StealIndexFromBlockRanges(ranges, context.jobCount, j);
            if (stolen < 0)
                break;
            nodes[ranges[j].startIndex + ranges[j].rangeSize] = nodes[stolen];
            ++ranges[j].rangeSize;
        }
    }
    context.queue->m_RendererNodeCount = GetBlockRangesEnd(ranges, context.jobCount);
}

RenderNodeExtractionContext* ScheduleRenderNodeExtraction(RenderNodeQueue& queue, const RendererList* rendererTables,
    const VisibleList* visibleLists, const CullingLODData* lodData, uint32_t flags, JobBatch* batch)
{
    int total = 0;
    for (int i = 0; i < kRendererListCount; ++i)
        total += visibleLists[i].count;
    if (total == 0)
        return nullptr;

    RenderNodeExtractionContext* context = CreateContext(queue, flags);
    for (int i = 0; i < kRendererListCount; ++i)
    {
        context->rendererTables[i] = rendererTables[i];
        context->visibleLists[i] = visibleLists[i];
    }
    context->lodData = lodData;
    // Room behind the renderer nodes for one node per registered projector.
    const int extra = (flags & kExtractProjectors) != 0 ? int(GetCameraRegistry().GetProjectors().size()) : 0;
    queue.m_Nodes.resize_uninitialized(static_cast<size_t>(total + extra));
    // The jobs write from index 0 on; what the nodes there held is no longer known.
    queue.m_ReferenceFreeCount = 0;
    context->jobCount = SplitIntoJobRanges(context->ranges, total, kMinimumRenderersPerExtractionJob);
    for (int j = 0; j < context->jobCount; ++j)
    {
        RenderNodeExtractionJob& job = context->jobs[j];
        job.nodes = queue.m_Nodes.data();
        job.allocator.AcquireDefaultPage(queue.m_Pages);
        job.outputIndex = context->ranges[j].startIndex;
        job.position = 0;
    }
    context->baseCount = queue.m_RendererNodeCount;
    if (batch != nullptr)
        batch->ScheduleJobBatch(context->fence, ExtractionJob, context, context->jobCount, MergeExtractionJobs, JobFence());
    else
        ScheduleJobBatch(context->fence, ExtractionJob, context, context->jobCount, MergeExtractionJobs);
    return context;
}

bool FinishRenderNodeExtraction(RenderNodeExtractionContext* context)
{
    if (context == nullptr)
        return false;
    if (context->fence.group != nullptr)
        WaitForJobFence(context->fence);

    RenderNodeExtractFunction functions[kRendererTypeCount];
    for (int type = 0; type < kRendererTypeCount; ++type)
        functions[type] = s_Extraction[type].extract != nullptr ? s_Extraction[type].extract : AddRunOnMainThread;

    RenderNodeQueue& queue = *context->queue;
    int32_t running = queue.m_RendererNodeCount;
    const int32_t mergedCount = running;
    for (int j = 0; j < context->jobCount; ++j)
    {
        RenderNodeExtractionJob& job = context->jobs[j];
        job.outputIndex = running;
        for (size_t d = 0; d < job.deferred.size(); ++d)
        {
            const RenderNodeDeferredEntry entry = job.deferred[d];
            job.listIndex = entry.listIndex;
            job.visibleIndices = context->visibleLists[entry.listIndex].indices;
            job.listExtra = context->visibleLists[entry.listIndex].extra;
            job.rendererTable = context->rendererTables[entry.listIndex];
            job.position = entry.position;
            job.end = entry.position + 1;
            job.nodes = queue.m_Nodes.data();
            RunToEnd(job, functions);
        }
        running = job.outputIndex;
    }
    queue.m_RendererNodeCount = running;
    // The jobs' nodes (merged in front of the deferred ones) only when one of them has materials.
    bool jobNodesWithMaterials = false;
    bool jobNodesWithReferences = false;
    for (int j = 0; j < context->jobCount; ++j)
    {
        jobNodesWithMaterials = jobNodesWithMaterials || context->nodesWithMaterials[j] != 0;
        jobNodesWithReferences = jobNodesWithReferences || context->nodesWithReferences[j] != 0;
    }
    AcquireNodeMaterials(queue, jobNodesWithMaterials ? 0 : mergedCount, running);
    // The merged job nodes come first; the deferred and projector nodes behind them are cleared as ever.
    queue.m_ReferenceFreeCount = jobNodesWithReferences ? 0 : mergedCount;
    const dynamic_array<ProjectorMapEntry>& projectors = GetCameraRegistry().GetProjectors();
    if ((context->flags & kExtractProjectors) != 0 && !projectors.empty() && context->jobCount > 0)
    {
        // The array holds one slot per projector counted at scheduling; a projector registered
        // since then gets no node this time.
        const int32_t room = int32_t(queue.m_Nodes.size()) - running;
        int32_t added = 0;
        for (const ProjectorMapEntry& entry : projectors)
            if (added < room && Projector::PrepareRenderNode(entry.renderQueue, running + added, entry.projector, queue, context->jobs[0].allocator))
                ++added;
        queue.m_ProjectorNodeCount = added;
    }
    queue.m_Nodes.resize_uninitialized(static_cast<size_t>(queue.m_RendererNodeCount + queue.m_ProjectorNodeCount));
    const bool changed = queue.m_RendererNodeCount != context->baseCount;
    FinishAndFreeContext(context);
    return changed;
}

RenderNode& RenderNodeQueue::AppendProjectorNode()
{
    m_Nodes.resize_uninitialized(m_Nodes.size() + 1);
    RenderNode& node = m_Nodes.back();
    std::memset(&node, 0, sizeof(node));
    ++m_ProjectorNodeCount;
    return node;
}

void AddRenderNodesImmediate(RenderNodeProvider* const* providers, int count, RenderNodeQueue& queue)
{
    RenderNodeExtractionContext* context = CreateContext(queue, 0);
    PagedBumpAllocator allocator(queue.m_Pages);
    const int32_t first = queue.m_RendererNodeCount;
    queue.m_Nodes.resize_uninitialized(queue.m_Nodes.size() + static_cast<size_t>(count));
    int32_t added = 0;
    // The nodes whose material entries still lack state blocks are noted with their entries in
    // node order; each node is looked at while the provider's write of it is still in the cache,
    // so that the acquisition walks only the entries, not the nodes again. A provider that writes
    // elsewhere than its index, or grows the array, leaves the whole range to the acquisition.
    dynamic_array<NodeMaterialSpan> lacking(kMemTempAlloc);
    bool wholeRange = false;
    for (int i = 0; i < count; ++i)
    {
        providers[i]->PrepareRenderNode();
        const int32_t index = first + added;
        const size_t size = queue.m_Nodes.size();
        RenderNodeRequest request = {providers[i], 0.0f, index, &allocator, &context->sceneLighting};
        const int32_t written = providers[i]->AddAsRenderNode(queue, request);
        if (written == -1)
            continue;
        ++added;
        if (written != index || queue.m_Nodes.size() != size)
            wholeRange = true;
        else if (!wholeRange)
        {
            RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
            if (NodeLacksMaterialStates(node))
            {
                // Room for the rest at the first one: most calls fill nodes of one kind.
                if (lacking.capacity() == 0)
                    lacking.reserve(static_cast<size_t>(count - i));
                lacking.push_back(NodeMaterialSpan{node.materials, node.materialCount});
            }
        }
    }
    queue.m_RendererNodeCount = first + added;
    if (wholeRange)
        AcquireNodeMaterials(queue, first, first + added);
    else
    {
        NodeMaterialAcquisition acquisition;
        for (const NodeMaterialSpan& span : lacking)
            acquisition.Take(span.entries, uint16_t(span.count));
    }
    if (added < count)
        queue.m_Nodes.resize_uninitialized(queue.m_Nodes.size() - static_cast<size_t>(count - added));
    FinishAndFreeContext(context);
}

void AddRenderNodeImmediate(RenderNodeProvider* provider, RenderNodeQueue& queue) { AddRenderNodesImmediate(&provider, 1, queue); }
