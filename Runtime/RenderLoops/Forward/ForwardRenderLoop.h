// The forward render loop: one list of render objects drawn with the forward passes of their
// shaders. Each object gets its sub-shader (forward, or vertex-lit without lights), its lights and
// its surviving passes as draw entries; the entries are sorted on a job and drawn on the device's
// render jobs, each job with its own batcher and pass-state copy.
#pragma once

#include "Runtime/Camera/ActiveLight.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Lighting/ForwardLightsBlock.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Shadows/ForwardShadows.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"

#include <cstdint>

class ShaderPass;
class VisibleLightList;
struct PerObjectLightLists;
struct RenderNode;
struct VisibleLightEntry;

// Pass light modes the forward loop draws.
enum : int32_t
{
    kForwardLightModeAlways = 0,
    kForwardLightModeVertex = 1,
    kForwardLightModeVertexLM = 2,
    kForwardLightModeForwardBase = 4,
    kForwardLightModeForwardAdd = 5,
};

enum ForwardDrawKeyBits : uint32_t
{
    kForwardKeyPassIndexMask = 0xFFu,
    kForwardKeyLightModeShift = 8,
    kForwardKeyFirstPass = 1u << 24,
    kForwardKeySeveralPasses = 1u << 25,
    kForwardKeyGrabPass = 1u << 26,
    kForwardKeyLightmappedOrProbeLit = 1u << 27,
};

// Per-object state flags handed to light selection.
enum ForwardObjectFlags : uint8_t
{
    kForwardObjectLightmapped = 1 << 0,
    kForwardObjectVertexLit = 1 << 1,
    kForwardObjectProbeModeShift = 2,
    kForwardObjectNoForwardAdd = 1 << 5,
    kForwardObjectOnlyDirectional = 1 << 6,
};

struct ForwardDrawEntry
{
    ShaderPass* pass;
    int32_t objectIndex;
    uint32_t key;
};

class ForwardRenderLoop;

// What the forward loop asks of lighting: per-object light selection (appends the object's block
// to lightData) and the per-pass light values, set from the block by the lighting values' setters.
// The default selection builds the block from the node's per-object light list over the loop's
// active lights; without visible lights every object gets an empty block.
struct ForwardLightingFunctions
{
    void (*selectLights)(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t objectFlags, int32_t pixelLightLimit,
        ForwardLightsBuffer& lightData);
    void (*setBaseLights)(ShaderPassState& state, const ForwardLightsBlock& lights);
    void (*setVertexLights)(ShaderPassState& state, const ForwardLightsBlock& lights);
    // The j-th pixel light of the block with its factor, for one additive draw.
    void (*setAdditiveLight)(ShaderPassState& state, const ForwardLightsBlock& lights, int32_t lightIndex, float factor);
    void (*clearLights)(ShaderPassState& state);
};
// Members left null keep their defaults; null restores every default.
void SetForwardLightingFunctions(const ForwardLightingFunctions* functions);
// Whether the draw jobs send an entry whose state and per-node values equal the last drawn one's
// straight to the batch (on by default; off, every entry takes the full per-entry steps, which
// must give the device the same calls).
void SetForwardDrawRunsEnabled(bool enabled);

// One forward draw of a list: shared by its draw jobs (their user data), freed by the last holder.
class ForwardRenderLoop : public GfxRenderJobData
{
public:
    explicit ForwardRenderLoop(RenderLoopContext& context);
    ~ForwardRenderLoop() override;

    const ForwardLightsBlock& GetObjectLights(int32_t objectIndex) const
    {
        return *reinterpret_cast<const ForwardLightsBlock*>(lightData.data() + lightOffsets[size_t(objectIndex)]);
    }

    // One reference held.
    RenderLoopContext* context;
    // One per visible light of the culling results, same order; the blocks point into it.
    dynamic_array<ActiveLight> activeLights;
    // The same lights' screen rectangles (normalised viewport units, the second eye's when
    // perEye), which scissor their additive draws.
    struct LightScreenRect
    {
        Rectf rects[2];
        bool perEye;
    };
    dynamic_array<LightScreenRect> lightScreenRects;
    bool hasMainLight = false;
    SceneLightingData sceneLighting = {};
    // What objects reflect without probes of their own, taken on the main thread.
    ReflectionProbeBlend defaultReflection = {};
    // Only while the loop is built: the culling's per-object lists and the object being selected.
    const PerObjectLightLists* objectLights = nullptr;
    int32_t selectingObject = -1;
    // The selected object's shadow fade factor: how far its baked probe occlusion gives way to
    // realtime shadows (0 outside the shadow-mask mode that fades).
    float selectingShadowFade = 0.0f;
    dynamic_array<RenderObjectData> objects;
    dynamic_array<int32_t> lightOffsets;
    ForwardLightsBuffer lightData;
    dynamic_array<ForwardDrawEntry> entries;
    // The grab textures this loop's grab passes copy the screen into.
    GrabPassSource grab;
    int32_t shadowProjection = 0;
    // The pass's shadowed lights; the draw jobs read them, so they live as long as the loop. The
    // receivers are collected as the objects' lights are selected.
    ForwardShadows shadows;
    const VisibleLightEntry* mainShadowLight = nullptr;
    // One per object: it receives shadows and lies where the camera's shadows reach.
    dynamic_array<uint8_t> receivesShadows;
    bool shadowed = false;
    float cameraFarClip = 0.0f;
    // Bit 1 dynamic batching allowed, bit 2 GPU instancing allowed, bit 4 some entry is a grab pass.
    uint8_t flags = 0;
    // Some object's node sets lightmap scale-offsets of its own, or asks for reflection probes of
    // its own: without any, the draws pass over those steps for every node.
    bool anyLightmapST = false;
    bool anyReflectionProbes = false;
    uint8_t coarseDistance = 1;
};

// The transparent pass's render queues; the opaque pass runs from 0 to the first of them.
inline constexpr int32_t kForwardTransparentWindowFirst = 2501;
inline constexpr int32_t kForwardTransparentWindowLast = 5000;

enum : uint8_t
{
    kForwardLoopDynamicBatching = 1 << 1,
    kForwardLoopInstancing = 1 << 2,
    kForwardLoopGrabPass = 1 << 4,
};

bool CompareForwardOpaque(const ForwardRenderLoop& loop, const ForwardDrawEntry& a, const ForwardDrawEntry& b);
bool CompareForwardTransparent(const ForwardRenderLoop& loop, const ForwardDrawEntry& a, const ForwardDrawEntry& b);
// Sorts entries of the loop into the opaque order (the order CompareForwardOpaque gives with the
// render loops' sort), comparing records gathered once per entry. An order given is the one a
// previous sort left there (for each sorted place, the entry's place before it): when it still
// sorts these entries, none tied, it is taken as it stands and true returned; otherwise this
// sort's order replaces it, or it is emptied when no order of gathered keys stands for this one.
bool SortForwardOpaqueEntries(const ForwardRenderLoop& loop, ForwardDrawEntry* first, ForwardDrawEntry* last,
    dynamic_array<uint32_t>* order = nullptr);

// One active light per visible light, in the list's order (a light list's indices stay valid).
void BuildForwardActiveLights(const VisibleLightList& lights, dynamic_array<ActiveLight>& out);
// The default selection: the block of the object being selected from its node's light list.
// The shadow-mask fade of an object: 0 without shadow culling; 1 for an object with a proxy
// volume (it carries its own occlusion); else 0 unless the lightmaps keep a shadow mask and the quality level fades it by
// distance (mode 1); then 1 near the camera falling to 0 across the fade band before the fade
// distance.
float ComputeForwardShadowFadeFactor(const RenderNode& node, const Vector3f& cameraPosition, const ShadowCullingContext* culling);

void SelectForwardObjectLights(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t objectFlags, int32_t pixelLightLimit,
    ForwardLightsBuffer& lightData);

// Builds the loop's objects, lights, shadow receivers and draw entries; the caller sorts and draws
// them. Only an opaque pass collects shadow receivers.
ForwardRenderLoop* BuildForwardRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const CullResults& cullResults,
    bool opaque);
void RenderForwardObjects(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullResults& cullResults, bool opaque,
    bool noDynamicBatching, bool clearCamera, uint8_t flags);
void RenderForwardLeftovers(int32_t path, RenderLoopContext& context, CullResults& cullResults, dynamic_array<RenderObjectData>& objects,
    const DeferredPathOutput& output);

// The loop's shadowed lights (the main shadow light and the additional ones its objects' light
// blocks named while they were built, each over its shadow receivers) resolved from the camera's
// cache or prepared, and drawn; false without any.
bool SetupForwardShadows(RenderLoopContext& context, ForwardRenderLoop& loop, CullResults& cullResults, ShaderPassState& state);

// Job count and entries per job for n entries (one job when a grab pass needs every draw before it).
void GetForwardJobSplit(GfxDevice& device, const ForwardRenderLoop& loop, int32_t& outJobCount, int32_t& outEntriesPerJob);
void ScheduleForwardDrawJobs(ForwardRenderLoop& loop, const JobFence& sortFence, bool opaque, ShaderPassState& state);
void ForwardDrawJob(GfxRenderJob* job, GfxRenderJobData* userData);
