// DrawRenderers: the scriptable pipeline's main drawing command. At Submit a job filters a cull's
// visible render nodes by shader pass name, render queue and layer into render objects, sorts them
// by the requested flags and splits them into at most 16 ranges; when the command's turn comes the
// device draws the ranges through the render loops' batch renderer, with the per-object values the
// settings ask for, the render state overrides by render type and the callback nodes interleaved
// at their render queues.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/SceneLightingData.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Asset/ShaderState.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

class Camera;
class JobBatch;
class MaterialStateBlock;
class RenderNodeQueue;
class Shader;
class ShaderPass;
struct RenderNode;
struct ScriptableCullResults;
struct SharedSceneRenderData;
struct PerObjectLightLists;

inline constexpr int kDrawRendererPassNameSlots = 16;
inline constexpr int kMaxDrawRendererRanges = 16;
inline constexpr int kDrawRendererNodesPerJob = 256;

// The order the comparison applies the flags in.
enum DrawRendererSortFlags : int32_t
{
    kDrawRendererSortNone = 0,
    kDrawRendererSortSortingKey = 1,
    kDrawRendererSortRenderQueue = 2,
    kDrawRendererSortBackToFront = 4,
    kDrawRendererSortQuantizedFrontToBack = 8,
    kDrawRendererSortStateChanges = 16,
    kDrawRendererSortCanvasOrder = 32,
};

enum RendererConfigurationFlags : int32_t
{
    kRendererConfigLightProbes = 1,
    kRendererConfigReflectionProbes = 2,
    kRendererConfigLightProbeProxyVolume = 4,
    kRendererConfigLightmaps = 8,
    kRendererConfigLightIndices = 16,
    kRendererConfigMotionVectors = 32,
    kRendererConfigEightLightIndices = 64,
};

enum DrawRendererFlags : int32_t
{
    kDrawRendererDynamicBatching = 1,
    kDrawRendererInstancing = 2,
};

// Passed by value from scripts (292 bytes).
struct DrawRendererSettings
{
    // World to camera, column-major.
    Matrix4x4f sortCameraMatrix;
    Vector3f sortCameraPosition;
    int32_t sortFlags;
    // 1: distances are view depths instead of squared distances.
    int32_t sortOrthographic;
    Matrix4x4f previousViewProjection;
    Matrix4x4f nonJitteredViewProjection;
    // Shader tag ids of "LIGHTMODE" values; a negative slot is empty.
    int32_t shaderPassNames[kDrawRendererPassNameSlots];
    int32_t rendererConfiguration;
    int32_t drawFlags;
    // 0: none.
    int32_t overrideMaterialInstanceID;
    int32_t overrideMaterialPassIndex;
};

// Both queue bounds inclusive.
struct FilterSettings
{
    int32_t renderQueueMin;
    int32_t renderQueueMax;
    uint32_t layerMask;
};

// The render state parts as scripts lay them out.
struct ScriptRenderTargetBlendState
{
    uint8_t writeMask;
    uint8_t sourceColorBlend;
    uint8_t destinationColorBlend;
    uint8_t sourceAlphaBlend;
    uint8_t destinationAlphaBlend;
    uint8_t colorBlendOperation;
    uint8_t alphaBlendOperation;
    uint8_t padding;
};
struct ScriptBlendState
{
    ScriptRenderTargetBlendState renderTargets[8];
    uint8_t separateMRTBlend;
    uint8_t alphaToMask;
    uint8_t padding[2];
};
struct ScriptRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t padding[3];
};
struct ScriptDepthState
{
    uint8_t writeEnabled;
    uint8_t compareFunction;
};
struct ScriptStencilState
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t padding;
    uint8_t compareFront;
    uint8_t passFront;
    uint8_t failFront;
    uint8_t zFailFront;
    uint8_t compareBack;
    uint8_t passBack;
    uint8_t failBack;
    uint8_t zFailBack;
};

// 108 bytes shared with scripts; mask bits as RenderStateOverrideMask (1 blend, 2 raster, 4 depth,
// 8 stencil and reference).
struct RenderStateBlock
{
    ScriptBlendState blendState;
    ScriptRasterState rasterState;
    ScriptDepthState depthState;
    ScriptStencilState stencilState;
    int32_t stencilReference;
    int32_t mask;
};

// A block for the shaders whose "RenderType" tag value is the key; key 0 is the default entry.
struct RenderStateMapEntry
{
    int32_t renderTypeKey;
    RenderStateBlock stateBlock;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(DrawRendererSettings) == 292, "DrawRendererSettings is 292 bytes on i386");
static_assert(sizeof(FilterSettings) == 12, "FilterSettings is 12 bytes on i386");
static_assert(sizeof(RenderStateBlock) == 108, "RenderStateBlock is 108 bytes on i386");
#endif

// What a DrawRenderers command records.
struct DrawRenderersRecord
{
    DrawRendererSettings settings;
    ScriptableCullResults* cullResults;
    FilterSettings filter;
    dynamic_array<RenderStateMapEntry> stateOverrides;

    DrawRenderersRecord() : stateOverrides(kMemDynamicArray) {}
};

// One drawn (render node, material slot, pass).
struct DrawRenderObject
{
    Shader* shader;
    // Bits 0-15 the node's custom property hash (0 for instancing variants), 16-23 the low byte of
    // the material's shader id, 24-31 the low byte of the keyword hash XOR the shader id.
    uint32_t batchKey;
    int32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    uint16_t materialSlot;
    // Larger is nearer.
    float sortDistance;
    float viewDepth;
    // Sub-mesh index in the low 16 bits, the node's mesh render id above.
    uint32_t subMeshWord;
    MaterialStateBlock* material;
    ShaderPass* pass;
    int32_t passIndex;
};

// The override material of a command: its state block (one reference), shader and pass index.
struct DrawRenderersOverrideMaterial
{
    MaterialStateBlock* state;
    Shader* shader;
    int32_t passIndex;
};

// One prepared command; reference counted, destroyed by whoever drops the last reference.
class DrawRenderersJobData : public GfxRenderJobData
{
public:
    DrawRenderersJobData();
    // Releases the shared scene data, the override block and the lists.
    ~DrawRenderersJobData() override;

    JobFence fence;
    dynamic_array<DrawRenderObject> objects;
    DrawRendererSettings settings;
    ScriptableCullResults* cullResults;
    FilterSettings filter;
    dynamic_array<RenderStateMapEntry> stateOverrides;
    DrawRenderersOverrideMaterial* overrideMaterial;
    SharedSceneRenderData* sharedSceneData;
    // The cull's per-object light lists (read while drawing).
    PerObjectLightLists* lightLists;
    // Taken on the main thread when the record is prepared, read by every range: the scene's probes
    // and ambient, and the reflection every object starts from.
    SceneLightingData sceneLighting;
    ReflectionProbeBlend defaultReflection;
    int32_t visibleNodeCount;
    int32_t plannedJobCount;
    BlockRange ranges[kMaxDrawRendererRanges];
    int32_t rangeCount;
    // Per range: the first callback node it may run and the render queue handled before it.
    int32_t callbackCursors[kMaxDrawRendererRanges];
    int32_t callbackQueues[kMaxDrawRendererRanges];
};

// One range's drawing state: a copy of the global pass state and the lightmap decode values.
class DrawRangeContext : public GfxRenderJob
{
public:
    explicit DrawRangeContext(int32_t index);

    ShaderPassState passState;
    int32_t rangeIndex;
    Vector4f staticLightmapDecode;
    Vector4f dynamicLightmapDecode;
};

namespace DrawRenderers
{
// Null with the message for a record without a cull; null without one for an empty cull.
// Otherwise schedules the filter-and-sort job on the batch.
DrawRenderersJobData* Prepare(const DrawRenderersRecord& record, JobBatch& batch);
// Draws the prepared ranges on the calling thread's device and drops the job data's reference.
void Execute(DrawRenderersJobData* data);
// After the draws; nothing is left to release.
void Release(DrawRenderersJobData* data);

void FilterAndSortJob(void* userData);
// Appends the render objects of visible nodes [first, end).
void FilterNodes(const RenderNodeQueue& queue, const DrawRendererSettings& settings, const FilterSettings& filter,
    const DrawRenderersOverrideMaterial* overrideMaterial, int32_t first, int32_t end, dynamic_array<DrawRenderObject>& out);
// Whether a goes before b under the sort flags (a total order through the node index).
bool Compare(const RenderNode* nodes, int32_t sortFlags, const DrawRenderObject& a, const DrawRenderObject& b);
void Sort(const RenderNode* nodes, int32_t sortFlags, DrawRenderObject* first, DrawRenderObject* last);

void DrawRangeCallback(GfxRenderJob* context, GfxRenderJobData* data);
// Range rangeIndex of the command's objects; the last range also runs the callback nodes left
// up to the filter's maximum queue.
void DrawRange(const DrawRenderObject* objects, int32_t count, const DrawRenderersJobData& data, int32_t rangeIndex, ShaderPassState& state,
    GfxDevice& device);
} // namespace DrawRenderers

// A render context's DrawRenderers records and what Submit prepared of them: the recorders append a
// record (its index goes into the command), Submit prepares every record before the first command,
// executes each when its command's turn comes and clears the list afterwards.
class DrawRenderersRecordList
{
public:
    DrawRenderersRecordList();
    // Drops what was prepared and not executed.
    ~DrawRenderersRecordList();
    DrawRenderersRecordList(const DrawRenderersRecordList&) = delete;
    DrawRenderersRecordList& operator=(const DrawRenderersRecordList&) = delete;

    // The record's index. Overrides: the first count entries, in order (none for a count below 1).
    int32_t Add(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter,
        const RenderStateMapEntry* overrides = nullptr, int32_t overrideCount = 0);
    // One override for every render type.
    int32_t AddWithStateBlock(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter,
        const RenderStateBlock& block);
    // Every record in order, with the batch (kicked by the caller).
    void PrepareAll(JobBatch& batch);
    // The record's prepared draws, once; an index without prepared draws does nothing.
    void Execute(int32_t recordIndex);
    // After the commands ran: the post-draw step of every record, then the records' storage goes.
    void Clear();

    size_t GetCount() const { return m_Records.size(); }
    const DrawRenderersRecord& GetRecord(size_t index) const { return m_Records[index]; }

private:
    dynamic_array<DrawRenderersRecord> m_Records;
    dynamic_array<DrawRenderersJobData*> m_Prepared;
};

// The device state objects for the parts the block's mask names.
RenderStateOverride CreateRenderStateObjects(GfxDevice& device, const RenderStateBlock& block);

// The state overrides of one range: the device objects of every entry's block, by render type
// key (the first entry of a key wins) and the first key-0 entry as the default.
class DrawRenderersStateOverrides
{
public:
    DrawRenderersStateOverrides(GfxDevice& device, const dynamic_array<RenderStateMapEntry>& entries);
    // The entry of the shader's "RenderType" value, else the default, else null.
    const RenderStateOverride* Find(Shader* shader) const;

private:
    struct Entry
    {
        int32_t key;
        RenderStateOverride states;
    };
    // Sorted by key.
    dynamic_array<Entry> m_ByKey;
    RenderStateOverride m_Default = {};
    bool m_HasDefault = false;
};

// Fills the sort fields from the camera: its world-to-camera matrix and position, no sort flags,
// orthographic distances by its transparency sort mode, its previous and non-jittered
// view-projection matrices.
void InitializeSortSettings(Camera& camera, DrawRendererSettings& settings);

inline constexpr char kDrawRenderersNeedsCullResultsMessage[] = "A valid CullResults must be assigned to DrawRenderers";
