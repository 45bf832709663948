// The render-node queue and the extraction that fills it from the visible lists: jobs write nodes
// in place through each renderer type's registered extraction function, types without one are
// deferred to the main thread, and the merge fills the holes between job outputs.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/PageAllocator.h"

#include <cstdint>

class JobBatch;
struct CullingLODData;
struct RenderNodeExtractionContext;
struct SceneLightingData;

inline constexpr int kRendererTypeCount = 16;
inline constexpr int kMaxExtractionJobs = 16;
inline constexpr int kMinimumRenderersPerExtractionJob = 128;
// The type of a visible entry whose renderer went away after culling; nothing extracts it.
inline constexpr uint8_t kRendererTypeWithoutProvider = 0xFF;

enum RenderNodeExtractionFlags : uint32_t
{
    kExtractProjectors = 1,
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabel label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Runs each node's cleanup, drops its shared data and material references, frees the nodes.
    // The leading nodes the extraction jobs found to hold none of these are not read again: a node
    // gets its references from its own extraction, never afterwards.
    void Clear();
    // Meant for renderer nodes: both the size and the renderer count shrink by one.
    void RemoveNode(int index);
    // Appends count nodes with every field zero for callers that fill nodes themselves (command
    // buffers); gives the first one's index.
    uint32_t AppendEmptyNodes(uint32_t count);
    void AddJobFence(const JobFence& fence);
    void WaitForJobs();

    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes.data()[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes.data()[index]; }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Nodes.size()); }
    int32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    int32_t GetProjectorNodeCount() const { return m_ProjectorNodeCount; }
    // A zeroed node behind every other, counted with the projector (callback) nodes, which the
    // render loops run at their render queue; for callers that make such nodes outside extraction.
    RenderNode& AppendProjectorNode();
    PageAllocator& GetPages() { return m_Pages; }
    // Room for one more node behind the array, for a renderer that writes two nodes (a sprite
    // mask's two ends); main thread only, while the deferred renderers are extracted.
    void GrowForExtraNode() { m_Nodes.resize_uninitialized(m_Nodes.size() + 1); }
    int GetJobFenceCount() const { return static_cast<int>(m_JobFences.size()); }

private:
    friend RenderNodeExtractionContext* ScheduleRenderNodeExtraction(RenderNodeQueue&, const RendererList*, const VisibleList*,
        const CullingLODData*, uint32_t, JobBatch*);
    friend bool FinishRenderNodeExtraction(RenderNodeExtractionContext*);
    friend void AddRenderNodesImmediate(RenderNodeProvider* const*, int, RenderNodeQueue&);
    friend void MergeExtractionJobs(void* userData);

    MemLabel m_Label;
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_Pages;
    int32_t m_RendererNodeCount;
    int32_t m_ProjectorNodeCount;
    // Nodes from index 0 that hold no cleanup, shared data, custom properties nor materials.
    int32_t m_ReferenceFreeCount;
    dynamic_array<JobFence> m_JobFences;
};

// {list index, position}: a renderer left for the main thread.
struct RenderNodeDeferredEntry
{
    int32_t listIndex;
    uint32_t position;
};

// A cache line of its own: the job functions write its position and output index for every
// renderer, and jobs side by side in one line would make the threads running them take the line
// from each other at each write.
inline constexpr size_t kExtractionJobAlignment = 64;

struct alignas(kExtractionJobAlignment) RenderNodeExtractionJob
{
    RenderNode* nodes;
    int32_t outputIndex;
    int32_t listIndex;
    uint32_t position;
    PagedBumpAllocator allocator;
    const int32_t* visibleIndices;
    uint32_t end;
    uintptr_t listExtra;
    RendererList rendererTable;
    dynamic_array<RenderNodeDeferredEntry> deferred;
    RenderNodeExtractionContext* context;

    RenderNodeExtractionJob() : deferred(kMemTempJobAlloc) {}
    // The entry of the renderer at the current position.
    const SceneRendererEntry& CurrentEntry() const { return rendererTable.entries[visibleIndices[position]]; }
    // The LOD fade of the renderer at the current position (0 outside a fading LOD group).
    float CurrentLODFade() const;
    RenderNodeDeferredEntry& AddDeferredEntry();
    // The queue being filled.
    RenderNodeQueue& GetQueue() const;
    // The scene lighting the extraction gathered before its jobs; every node request carries it.
    const SceneLightingData* GetSceneLighting() const;
    // A request for the renderer at the current position, written at outputIndex.
    RenderNodeRequest MakeRequest(RenderNodeProvider* provider);
};

typedef void (*RenderNodeExtractFunction)(RenderNodeExtractionJob* job);
typedef uintptr_t (*RenderNodePrepareFunction)();
typedef void (*RenderNodeFinishFunction)(uintptr_t userWord);

struct RenderNodeExtractionEntry
{
    // Main thread: may load objects and upload meshes.
    RenderNodeExtractFunction extract;
    // Inside a worker job: must not load or upload; defers what it cannot do.
    RenderNodeExtractFunction extractNoLoad;
    RenderNodePrepareFunction prepare;
    RenderNodeFinishFunction finish;
};

#if defined(__i386__)
static_assert(sizeof(RenderNodeExtractionEntry) == 16, "four words per renderer type");
#endif

// How an extraction gathers the scene's lighting on the main thread before its jobs start; the
// lighting code installs it (the active lightmap and render settings). Without one the record is
// empty: no ambient, no probes. Null restores that.
// The fade one renderer gets from its LOD group's mask and fade (the LOD code installs it; without
// it a renderer in a shown level gets the group's fade as it is). Null restores that.
typedef float (*RenderNodeLODFadeFunction)(uint8_t rendererMask, uint8_t groupMask, float groupFade);
void SetRenderNodeLODFadeFunction(RenderNodeLODFadeFunction function);
typedef void (*SceneLightingGatherFunction)(SceneLightingData& out);
void SetSceneLightingGatherFunction(SceneLightingGatherFunction function);

// Renderer types are 0..15; a second registration of a type replaces the first.
void RegisterRenderNodeExtraction(int rendererType, RenderNodeExtractFunction extract, RenderNodeExtractFunction extractNoLoad,
    RenderNodePrepareFunction prepare, RenderNodeFinishFunction finish);
const RenderNodeExtractionEntry& GetRenderNodeExtraction(int rendererType);

// Null when nothing is visible. With a batch the jobs wait for the caller to kick it.
RenderNodeExtractionContext* ScheduleRenderNodeExtraction(RenderNodeQueue& queue, const RendererList* rendererTables,
    const VisibleList* visibleLists, const CullingLODData* lodData, uint32_t flags, JobBatch* batch);
// Waits, extracts the deferred renderers on this thread and frees the context; whether the
// queue's node count changed. A null context returns false.
bool FinishRenderNodeExtraction(RenderNodeExtractionContext* context);

// Extraction outside the jobs for given providers.
void AddRenderNodesImmediate(RenderNodeProvider* const* providers, int count, RenderNodeQueue& queue);
void AddRenderNodeImmediate(RenderNodeProvider* provider, RenderNodeQueue& queue);
