// Render jobs: long object lists drawn through the device's render-job operations. Each job list
// (depth pass, replacement pass) builds its entries, sorts them in a core job, and draws them in
// device jobs that depend on the sort's fence, each job with its own pass-state copy and batcher.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class Shader;
struct RenderObjectData;
struct SharedSceneRenderData;

inline constexpr int32_t kRenderJobEntriesPerJob = 256;
// Job pointer arrays up to this size live on the stack.
inline constexpr size_t kRenderJobStackArrayBytes = 1996;

enum RenderJobKind : int32_t
{
    kRenderJobDepthPass = 0,
    kRenderJobReplacement = 1,
};

// The data every job of one list shares (the device jobs' user data).
class RenderJobContext : public GfxRenderJobData
{
public:
    RenderJobContext(RenderJobKind kind, SharedSceneRenderData* sceneData);
    ~RenderJobContext() override;

    RenderJobKind kind;
    // One reference held.
    SharedSceneRenderData* sceneData;
    dynamic_array<DepthPassEntry> depthEntries;
    dynamic_array<ReplacementPassEntry> replacementEntries;
    JobFence sortFence;
    Matrix4x4f worldToCamera;
    Shader* replacementShader = nullptr;
    uint8_t dynamicBatching = 0;
    int32_t shadowProjection = 0;
    uint8_t instancing = 1;
};

// One device job: its range of entries and its own copy of the caller's pass state.
class RenderJobPassData : public GraphicsJobData
{
public:
    RenderJobPassData(const ShaderPassState& state, int32_t first, int32_t count);
    void OnJobDone() override { device = nullptr; }

    ShaderPassState passState;
    int32_t first;
    int32_t count;
};

// Whether the build settings and the threading mode allow dynamic batching.
bool IsRenderJobDynamicBatchingAllowed();

// The depth-pass entries of the queue's nodes (opaque materials with a shadow-caster pass; nodes
// that only cast shadows are left out), then the jobs.
void RenderDepthPassFromQueue(SharedSceneRenderData* sceneData, const ReplacementShader& replacement, const Matrix4x4f& worldToCamera,
    ShaderPassState& state, bool noDynamicBatching);
void RenderDepthPassFromList(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData* sceneData,
    const ReplacementShader& replacement, const Matrix4x4f& worldToCamera, ShaderPassState& state, bool noDynamicBatching);
// Entries for every node material the replacement shader has a matching subshader for.
void RenderReplacementFromQueue(SharedSceneRenderData* sceneData, Shader* replacementShader, const char* tagName,
    const Matrix4x4f& worldToCamera, ShaderPassState& state);
void RenderReplacementFromList(const dynamic_array<RenderObjectData>& objects, SharedSceneRenderData* sceneData,
    const ReplacementShader& replacement, const Matrix4x4f& worldToCamera, ShaderPassState& state);

// Sort job, split into at most n / 256 + 1 device jobs, execution, release (the context too).
void StartDepthPassJobs(RenderJobContext* context, ShaderPassState& state);
void StartReplacementJobs(RenderJobContext* context, ShaderPassState& state);

void DepthPassDrawJob(GfxRenderJob* job, GfxRenderJobData* userData);
void ReplacementDrawJob(GfxRenderJob* job, GfxRenderJobData* userData);

// The device jobs for n entries: min(n / 256 + 1, the device's job count).
int32_t GetRenderJobSplitCount(GfxDevice& device, int32_t entryCount);
