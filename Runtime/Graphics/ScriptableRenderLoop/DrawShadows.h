// A scriptable pipeline's DrawShadows commands: every run of consecutive commands for one visible
// light shares a ShadowCasterGroup (the light's culled casters as render nodes, its shadow culling
// planes and matrix, the run's split data). A job lists the casters' shadow-caster passes and the
// splits each caster reaches; every command then sorts the casters of its split and draws them in
// ranges on the device's render jobs. The caster entries, records and sort items are the built-in
// shadow path's (RenderLoops/Shadows/ShadowMaps.h).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/ShadowViews.h"

#include <atomic>
#include <cstdint>

class JobBatch;
class RenderNodeQueue;
struct RenderNodeExtractionContext;
struct ScriptableCullResults;

// One caster node: its world bounds, node index, the splits it reaches (bit n: split n) and its
// entries [firstEntry, endEntry). The built-in path's record, its cascade mask being the split mask.
typedef ShadowCasterNode ShadowCasterRecord;
// {key, caster index, entry index}, sorted by key.
typedef ShadowCasterDraw ShadowCasterSortItem;

// What a script's DrawShadows call records: the cull it draws from, the visible light and the split.
struct DrawShadowsRecord
{
    ScriptableCullResults* cullResults;
    int32_t lightIndex;
    ShadowSplitData splitData;
};

inline constexpr int32_t kMaxShadowCasterRanges = 16;
inline constexpr int32_t kMinShadowCastersPerRange = 256;

// Shared by every command of a run (reference counted; the last reference frees it).
struct alignas(16) ShadowCasterGroup
{
    ShadowCasterGroup();
    ~ShadowCasterGroup();
    ShadowCasterGroup(const ShadowCasterGroup&) = delete;
    ShadowCasterGroup& operator=(const ShadowCasterGroup&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Waits for the queue's jobs and drops one reference; null does nothing.
    static void Release(ShadowCasterGroup* group);

    std::atomic<int32_t> refCount;
    // The caster-list job's.
    JobFence fence;
    // Set until the extraction is finished.
    RenderNodeExtractionContext* extraction;
    RenderNodeQueue* queue;
    // Filled by the caster-list job.
    dynamic_array<ShadowCasterRecord> casters;
    dynamic_array<ShadowCasterEntry> entries;
    Plane cullingPlanes[6];
    Matrix4x4f lightMatrix;
    // One per command of the run, in run order.
    dynamic_array<ShadowSplitData> splits;
};

// One execution of a group for one split mask, shared by its range contexts.
class ShadowCasterJobData : public GfxRenderJobData
{
public:
    // Holds a new reference on the group.
    ShadowCasterJobData(ShadowCasterGroup& group, uint32_t splitMask, int32_t jobCount);
    ~ShadowCasterJobData() override;

    ShadowCasterGroup* group;
    Matrix4x4f depthMatrix;
    uint32_t splitMask;
    // The job count until the sort job ran, then the number of ranges.
    int32_t rangeCount;
    dynamic_array<ShadowCasterSortItem> items;
    BlockRange ranges[kMaxShadowCasterRanges];
};

// One range's drawing, with its own copy of the pass state.
class ShadowCasterJobContext : public GfxRenderJob
{
public:
    ShadowCasterJobContext(const ShaderPassState& state, int32_t index);
    void OnJobDone() override { device = nullptr; }

    ShaderPassState passState;
    uint8_t flags[2];
    int32_t index;
};

// Where each DrawShadows command of a context stands: its run's group (null when the run's checks
// failed) and its position within the run.
struct ShadowRunEntry
{
    ShadowCasterGroup* group;
    int32_t position;
};
// The split mask a command executes its group with: bit position. A mask has 32 bits; a command
// further into a longer run draws nothing rather than shifting past them.
inline uint32_t GetShadowSplitMask(int32_t position)
{
    return position >= 0 && position < 32 ? 1u << position : 0u;
}

namespace DrawShadows
{
// first: the first of runLength consecutive records of one light. Null, with the message, for a
// null cull, a light that is not a shadowed visible light or one without casters; otherwise the
// group with its casters' extraction started on the batch and the run's split data copied.
ShadowCasterGroup* Prepare(const DrawShadowsRecord& first, int32_t runLength, JobBatch* batch);
// Every run of consecutive records for the same light prepared, one entry per record.
void PrepareRuns(const DrawShadowsRecord* records, int32_t count, JobBatch* batch, dynamic_array<ShadowRunEntry>& out);
// Finishes the casters' extraction; null or a finished group does nothing.
void CompletePreparation(ShadowCasterGroup* group);
void ScheduleCasterJob(ShadowCasterGroup* group, JobBatch& batch);
// The caster-list job (userData: the group): the entries with a shadow-caster pass, the records
// and their split masks.
void BuildCasterListJob(void* userData);
void BuildCasterList(ShadowCasterGroup& group);
// Writes the records' split masks.
void CullCastersPerSplit(ShadowCasterRecord* casters, int32_t casterCount, const Matrix4x4f& lightMatrix, const ShadowSplitData* splits,
    int32_t splitCount, const Plane* planes);
// Draws the group's casters whose mask shares a bit with splitMask; null or no casters does nothing.
void ExecuteGroup(ShadowCasterGroup* group, uint32_t splitMask);
// The sort job (userData: the job data): the items of the split, sorted, cut into ranges.
void SortCastersJob(void* userData);
void SortCasters(ShadowCasterJobData& data);
// Bits 0-15 depth or first static sub-mesh, 16-23 sub-mesh, 24-39 mesh render id, 40-62 material
// key, 63 two-sided.
uint64_t MakeCasterSortKey(bool twoSided, uint32_t materialKey, uint32_t meshRenderID, bool staticBatched, int32_t firstSubMesh,
    int32_t subMeshIndex, float depth);
// z over w of the position by the (column-major) depth matrix, clamped to [0, 1].
float CasterDepth(const Matrix4x4f& depthMatrix, const Vector3f& position);
void DrawRangeCallback(GfxRenderJob* context, GfxRenderJobData* shared);
void DrawCasterRange(GfxDevice& device, ShaderPassState& state, const RenderNodeQueue& nodes, const ShadowCasterRecord* casters,
    const ShadowCasterEntry* entries, const ShadowCasterSortItem* items, int32_t itemCount, bool dynamicBatching);
} // namespace DrawShadows

inline constexpr char kDrawShadowsNullCullResultsMessage[] = "A valid CullResults must be assigned to DrawShadows";
inline constexpr char kDrawShadowsInvalidLightMessage[] = "Light index must be a valid shadow casting light";
inline constexpr char kDrawShadowsNoCastersMessage[] =
    "No valid shadow casters, use CullResults.GetShadowCasterBounds to determine if there are visible shadow caster for the light";
