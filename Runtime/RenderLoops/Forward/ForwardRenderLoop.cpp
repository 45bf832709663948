// The forward render loop: sub-shader choice, pass filtering, draw keys, the opaque and transparent
// orders, and the draw jobs that record the sorted entries through the batch renderer.
#include "Runtime/RenderLoops/Forward/ForwardRenderLoop.h"

#include "Runtime/Camera/ActiveLight.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/Lighting/RenderNodeProbes.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/ReflectionProbeDefaults.h"
#include "Runtime/RenderLoops/Common/RenderJobs.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Shadows/ShadowSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <tuple>

namespace
{
void SelectNoLights(const ForwardRenderLoop&, const RenderNode&, uint8_t, int32_t, ForwardLightsBuffer& lightData)
{
    const size_t offset = lightData.size();
    lightData.resize_uninitialized(offset + sizeof(ForwardLightsBlock));
    ForwardLightsBlock block = {};
    std::memcpy(lightData.data() + offset, &block, sizeof(block));
}
// The block's values come from the lighting values' own setters; the spot cookie and attenuation
// defaults are the built-in textures' business and stay unbound here.
void SetBaseLights(ShaderPassState& state, const ForwardLightsBlock& block)
{
    SetupForwardBaseLights(block, state, nullptr, nullptr);
}
void SetVertexLights(ShaderPassState& state, const ForwardLightsBlock& block)
{
    SetupVertexLitLightsFromBlock(block, state);
}
void SetAdditiveLight(ShaderPassState& state, const ForwardLightsBlock& block, int32_t lightIndex, float factor)
{
    if (lightIndex < 0 || lightIndex >= block.addLightCount || block.GetLights()[lightIndex] == nullptr)
        return;
    const ActiveLight& active = *block.GetLights()[lightIndex];
    VertexLightRecord record;
    BuildVertexLightRecord(*active.light, record);
    SetupForwardAddLight(*active.light, record, factor, state, active.hasCookie ? &active.cookie : nullptr, nullptr, nullptr);
}
void NoClear(ShaderPassState&) {}

const ForwardLightingFunctions kDefaultLighting = {SelectForwardObjectLights, SetBaseLights, SetVertexLights, SetAdditiveLight, NoClear};
ForwardLightingFunctions& Lighting()
{
    static ForwardLightingFunctions s_Lighting = kDefaultLighting;
    return s_Lighting;
}

std::atomic<bool> s_DrawRunsEnabled{true};

// Light-block bytes per object of the latest loop build: a size hint only.
std::atomic<uint32_t> s_LightBytesPerObject{0};

const bool s_ForwardRegistered = (RegisterForwardRenderLoop(RenderForwardObjects, RenderForwardLeftovers), true);

bool IsLightmapped(const RenderNode& node)
{
    return node.lightmapIndex != 0xFFFE && node.lightmapIndex != 0xFFFF;
}

bool PassDisabledByMaterial(const MaterialStateBlock* block, const ShaderPass& pass)
{
    if (block == nullptr || block->disabledPasses.empty())
        return false;
    const int32_t lightMode = pass.GetTag(kShaderTagLightMode);
    return std::find(block->disabledPasses.begin(), block->disabledPasses.end(), lightMode) != block->disabledPasses.end();
}

// Whether a pass of the chosen sub-shader draws for this object.
bool ForwardPassSurvives(const ShaderPass& pass, uint8_t objectFlags, const ForwardLightsBlock& lights, const MaterialStateBlock* block)
{
    if ((pass.GetPassFlags() & kPassFlagSoftVegetation) != 0 && !GetQualitySoftVegetation())
        return false;
    const int32_t mode = pass.GetState().GetLightModeIndex();
    const bool lightmapped = (objectFlags & kForwardObjectLightmapped) != 0;
    if ((objectFlags & kForwardObjectVertexLit) != 0)
    {
        if (mode >= 3 || (mode == kForwardLightModeVertex && lightmapped) || (mode == kForwardLightModeVertexLM && !lightmapped))
            return false;
    }
    else
    {
        if (mode != kForwardLightModeAlways && mode != kForwardLightModeForwardBase && mode != kForwardLightModeForwardAdd)
            return false;
        if (mode == kForwardLightModeForwardAdd && lights.addLightCount == 0)
            return false;
    }
    return !PassDisabledByMaterial(block, pass);
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The static-batching step of both orders: 1 a first, -1 b first, 0 undecided.
int CompareStaticBatching(const RenderObjectData& a, const RenderObjectData& b, const RenderNode& nodeA, const RenderNode& nodeB)
{
    const bool batchedA = nodeA.subMeshCount != 0, batchedB = nodeB.subMeshCount != 0;
    if (batchedA && batchedB)
    {
        if (a.materialSortWord != b.materialSortWord)
            return a.materialSortWord < b.materialSortWord ? 1 : -1;
        if (nodeA.lightmapIndex != nodeB.lightmapIndex)
            return int16_t(nodeA.lightmapIndex) < int16_t(nodeB.lightmapIndex) ? 1 : -1;
        if (nodeA.firstSubMesh != nodeB.firstSubMesh)
            return nodeA.firstSubMesh < nodeB.firstSubMesh ? 1 : -1;
        return 0;
    }
    if (batchedA != batchedB)
        return batchedA ? 1 : -1;
    return 0;
}

uint32_t LightmapPair(const RenderNode& node)
{
    return uint32_t(node.lightmapIndex) | (uint32_t(node.lightmapIndexDynamic) << 16);
}

int32_t ShaderID(const RenderObjectData& object)
{
    return object.shader != nullptr ? object.shader->GetInstanceID() : 0;
}

struct ForwardSortJobData
{
    ForwardDrawEntry* first;
    ForwardDrawEntry* end;
    int32_t count;
    ForwardRenderLoop* loop;
};

// What the opaque order reads of an entry, its object and its node, gathered once per entry into
// keys compared as unsigned numbers, so that the sort compares contiguous keys instead of chasing
// three arrays per comparison. The comparison answers exactly as CompareForwardOpaque does (ties
// of statically batched twins included), so the order is the same.
struct ForwardOpaqueSortKey
{
    // Sorting word, render queue (biased to unsigned), "not the first pass" and, lowest, "not
    // statically batched" (a flag of its own: the batched node's word below takes all 64 bits).
    uint64_t order;
    // A statically batched node's material word, lightmap index (biased) and first sub-mesh; for
    // any other node the coarse distance bucket and the lightmap pair.
    uint64_t batch;
    // Shader id (biased) and material word.
    uint64_t material;
    // Pass index, then the sub-mesh and lightmap word inverted (larger first).
    uint64_t pass;
    // The sort distance as bits that order like the float, inverted (farther first), then the
    // canvas word inverted (larger first).
    uint64_t distance;
    int32_t objectIndex;
    uint32_t entry;
};

constexpr uint64_t kForwardKeyNotBatched = 1;

inline bool LessForwardOpaqueKey(const ForwardOpaqueSortKey& a, const ForwardOpaqueSortKey& b)
{
    if (a.order != b.order)
        return a.order < b.order;
    if (a.batch != b.batch)
        return a.batch < b.batch;
    if ((a.order & kForwardKeyNotBatched) == 0)
        return false;
    if (a.material != b.material)
        return a.material < b.material;
    if (a.pass != b.pass)
        return a.pass < b.pass;
    if (a.distance != b.distance)
        return a.distance < b.distance;
    return a.objectIndex < b.objectIndex;
}

// Float bits that compare as unsigned numbers the way the floats compare (both zeros alike).
uint32_t OrderedFloatBits(float value)
{
    const uint32_t bits = value == 0.0f ? 0u : FloatBits(value);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// False when the distance is not a number: no key orders like the comparison then.
bool GatherForwardOpaqueSortKey(const ForwardRenderLoop& loop, const ForwardDrawEntry& entry, uint32_t index, ForwardOpaqueSortKey& key)
{
    const RenderObjectData& object = loop.objects[size_t(entry.objectIndex)];
    const RenderNode& node = loop.context->queue->GetNode(uint32_t(object.nodeIndex));
    key.order = (uint64_t(uint32_t(object.sortingWord)) << 32) | (uint64_t(uint32_t(int32_t(object.renderQueue) + 0x8000)) << 2) |
        ((entry.key & kForwardKeyFirstPass) != 0 ? 0u : 2u) | (node.subMeshCount != 0 ? 0u : kForwardKeyNotBatched);
    if (node.subMeshCount != 0)
        key.batch = (uint64_t(object.materialSortWord) << 32) | (uint64_t(uint16_t(node.lightmapIndex ^ 0x8000u)) << 16) | node.firstSubMesh;
    else
    {
        const uint64_t bucket = loop.coarseDistance != 0 ? (FloatBits(object.sortDistance) >> 24) : 0u;
        key.batch = (bucket << 32) | LightmapPair(node);
    }
    key.material = (uint64_t(uint32_t(ShaderID(object)) ^ 0x80000000u) << 32) | object.materialSortWord;
    key.pass = (uint64_t(entry.key & kForwardKeyPassIndexMask) << 32) | uint32_t(~object.subMeshAndLightmap);
    key.distance = (uint64_t(~OrderedFloatBits(object.sortDistance)) << 32) | uint16_t(~node.canvasWord);
    key.objectIndex = entry.objectIndex;
    key.entry = index;
    return !std::isnan(object.sortDistance);
}

void SortForwardOpaqueJob(void* userData)
{
    ForwardSortJobData* data = static_cast<ForwardSortJobData*>(userData);
    RenderLoop* renderLoop = data->loop->context->renderLoop;
    SortForwardOpaqueEntries(*data->loop, data->first, data->end, renderLoop != nullptr ? &renderLoop->GetOpaqueSortOrder() : nullptr);
    KAVRI_FREE(kMemTempJobAlloc, data);
}

void SortForwardTransparentJob(void* userData)
{
    ForwardSortJobData* data = static_cast<ForwardSortJobData*>(userData);
    const ForwardRenderLoop& loop = *data->loop;
    RenderLoopIntroSort(data->first, data->end, data->count,
        [&loop](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return CompareForwardTransparent(loop, a, b); });
    KAVRI_FREE(kMemTempJobAlloc, data);
}

class ForwardDrawJobData : public GraphicsJobData
{
public:
    ForwardDrawJobData(const ShaderPassState& state, int32_t firstEntry, int32_t endEntry)
        : GraphicsJobData(kMemTempJobAlloc), first(firstEntry), end(endEntry)
    {
        passState.CopyFrom(state);
    }
    void OnJobDone() override { device = nullptr; }

    ShaderPassState passState;
    int32_t first;
    int32_t end;
    // The callback nodes: the next one this job may run, and the render queue the job starts at.
    int32_t cursor = 0;
    int32_t currentQueue = 0;
    // The pass's render queues: opaque [0, 2501], transparent [2501, 5000].
    int32_t windowFirst = 0;
    int32_t windowLast = 0;
    bool lastJob = false;
};

// What the cursor job needs: the jobs (a copy of the pointer array), the loop and the split.
struct ForwardCursorRecord
{
    ForwardDrawJobData** jobs;
    const ForwardRenderLoop* loop;
    int32_t jobCount;
    int32_t firstQueue;
    int32_t entriesPerJob;
};

int32_t CallbackNodeQueue(const RenderNodeQueue& queue, int32_t index) { return queue.GetNode(uint32_t(index)).layer; }

// Between the sort and the draws: each job starts where the sorted entries before it left the
// callback-node cursor and the render queue, so every callback node runs in exactly one job.
void PrepareForwardJobCursors(void* userData)
{
    ForwardCursorRecord& record = *static_cast<ForwardCursorRecord*>(userData);
    const ForwardRenderLoop& loop = *record.loop;
    const RenderNodeQueue& queue = *loop.context->queue;
    const int32_t size = int32_t(queue.GetSize());
    int32_t renderQueue = record.firstQueue;
    int32_t cursor = queue.GetRendererNodeCount();
    dynamic_array<uint8_t> reached(size_t(record.jobCount), uint8_t(0), kMemTempJobAlloc);
    for (size_t e = 0; e < loop.entries.size(); ++e)
    {
        const int32_t j = int32_t(e) / record.entriesPerJob;
        if (j < record.jobCount && reached[size_t(j)] == 0)
        {
            reached[size_t(j)] = 1;
            record.jobs[j]->cursor = cursor;
            record.jobs[j]->currentQueue = renderQueue;
        }
        const int32_t objectQueue = loop.objects[size_t(loop.entries[e].objectIndex)].renderQueue;
        if (objectQueue > renderQueue)
        {
            renderQueue = objectQueue;
            while (cursor < size && CallbackNodeQueue(queue, cursor) <= renderQueue)
                ++cursor;
        }
    }
    KAVRI_FREE(kMemTempJobAlloc, record.jobs);
    KAVRI_FREE(kMemTempJobAlloc, &record);
}

// Runs the callback nodes from the cursor whose render queue passes the test, each with the pass
// state as it stands; the caller forgets what it cached of the pass state.
template<class QueueTest>
void RunCallbackNodes(const RenderNodeQueue& queue, int32_t& cursor, ShaderPassState& state, QueueTest inWindow)
{
    const int32_t size = int32_t(queue.GetSize());
    for (; cursor < size && inWindow(CallbackNodeQueue(queue, cursor)); ++cursor)
    {
        state.keywords.Disable(kKeywordInstancingOn);
        if (RenderNodeCustomDrawFunction draw = GetRenderNodeCustomDraw(queue.GetNode(uint32_t(cursor))))
            draw(queue, uint32_t(cursor), state);
    }
}

int32_t LODFadeMode(float fade)
{
    return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0);
}

bool SameLights(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (&a == &b)
        return true;
    if (a.mainLight != b.mainLight || std::fabs(a.mainLightFade - b.mainLightFade) > 1e-6f || a.addLightCount != b.addLightCount ||
        a.vertexLightCount != b.vertexLightCount || std::fabs(a.lastAddLightFade - b.lastAddLightFade) > 1e-6f ||
        std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) > 1e-6f)
        return false;
    const int32_t count = a.addLightCount + a.vertexLightCount;
    for (int32_t i = 0; i < count; ++i)
        if (a.GetLights()[i] != b.GetLights()[i] || std::fabs(a.GetFades()[i] - b.GetFades()[i]) > 1e-6f)
            return false;
    return true;
}
}

void BuildForwardActiveLights(const VisibleLightList& lights, dynamic_array<ActiveLight>& out)
{
    out.resize_uninitialized(lights.entries.size());
    for (size_t i = 0; i < lights.entries.size(); ++i)
    {
        const VisibleLightEntry& entry = lights.entries[i];
        ActiveLight active = {};
        active.light = entry.lightData;
        if (entry.lightData != nullptr)
        {
            active.bakingOutput = entry.lightData->m_BakingOutput;
            const ColorRGBAf& color = entry.lightData->m_Color;
            active.luminance = (0.299f * color.r + 0.587f * color.g + 0.114f * color.b) * entry.lightData->m_Intensity;
        }
        active.cullingMask = entry.cullingMask;
        active.hasCookie = entry.hasCookie != 0;
        // The description names the cookie's object; the binding wants its device texture.
        if (active.hasCookie && entry.cookie.textureID != 0)
            active.cookie = ToTexturePropertyInfo(MakeTextureBinding(FindOrLoadObject(entry.cookie.textureID)));
        active.renderMode = entry.renderMode;
        active.lightType = entry.lightType;
        active.worldPosition = entry.position;
        active.range = entry.range;
        // Off-screen lights join a list only for what they reach on screen; blocks drop them.
        active.isExcluded = entry.onScreen != 0 ? 0 : 1;
        active.intensityMultiplier = 1.0f;
        out[i] = active;
    }
}

void SelectForwardObjectLights(const ForwardRenderLoop& loop, const RenderNode& node, uint8_t objectFlags, int32_t pixelLightLimit,
    ForwardLightsBuffer& lightData)
{
    // Without visible lights the block still carries the object's ambient or probe SH.
    int32_t count = 0;
    bool offScreen = false;
    const ObjectLightPair* run = nullptr;
    if (loop.objectLights != nullptr && loop.selectingObject >= 0 && size_t(loop.selectingObject) < loop.objects.size())
        run = loop.objectLights->GetRun(uint32_t(loop.objects[size_t(loop.selectingObject)].nodeIndex), &count, &offScreen);
    // A list naming a light the culling no longer holds keeps the rest. Short lists (nearly all)
    // stay on the stack: this runs for every object of every camera.
    constexpr int32_t kLocalLights = 16;
    LightImportance local[kLocalLights];
    dynamic_array<LightImportance> longer(kMemTempAlloc);
    LightImportance* sorted = local;
    if (count > kLocalLights)
    {
        longer.resize_uninitialized(size_t(count));
        sorted = longer.data();
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (run[i].lightIndex >= 0 && size_t(run[i].lightIndex) < loop.activeLights.size())
            sorted[kept++] = LightImportance{run[i].lightIndex, run[i].importance};

    ForwardLightingRequest request;
    // The object's state flags share their bits with the request's.
    request.flags = objectFlags;
    request.maxPixelLights = pixelLightLimit;
    request.lighting = loop.sceneLighting;
    ForwardLightingObject object;
    object.worldAABB = node.worldAABB;
    object.layer = node.layer;
    object.probeUsage = uint8_t(node.probeUsageByte & 3);
    object.explicitProbe = (node.flagByte & kProviderOwnProbeSampleBit) != 0;
    object.probeIndex = object.explicitProbe ? node.probeSample.cell : -1;
    object.interpolation = ProbeInterpolation();
    if (!object.explicitProbe)
        GetRenderNodeProbeQueries().probeInterpolation(node, object.interpolation);
    const ActiveLights active = {loop.activeLights.data(), int32_t(loop.activeLights.size()), loop.hasMainLight};
    BuildForwardLightsBlock(lightData, sorted, kept, active, object, offScreen, request, loop.selectingShadowFade);
}

namespace
{
// The fade with the lightmap and quality settings already found (a loop finds them once, not per object).
float ShadowFadeFactor(const RenderNode& node, const Vector3f& cameraPosition, const ShadowCullingContext* culling, const LightmapSettings* lightmaps,
    QualitySettings* quality)
{
    if (culling == nullptr)
        return 0.0f;
    // A proxy volume carries its own occlusion.
    if (node.lightProbeProxyVolumeIndex >= 0)
        return 1.0f;
    if (lightmaps == nullptr || !lightmaps->m_UseShadowmask || quality == nullptr || quality->GetCurrent().shadowmaskMode != 1)
        return 0.0f;
    Vector4f sphere;
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    GetShadowFadeParameters(*culling, &sphere, &shadowDistance, &fadeDistance);
    const Vector4f data = ComputeLightShadowData(culling->farClip, 1.0f, shadowDistance, fadeDistance);
    const float f = data.z * Magnitude(cameraPosition - node.worldAABB.GetCenter()) + data.w;
    // A shadow distance of 0 leaves nothing to fade into: the baked occlusion stays.
    if (!std::isfinite(f))
        return 0.0f;
    return 1.0f - std::clamp(f, 0.0f, 1.0f);
}
}

float ComputeForwardShadowFadeFactor(const RenderNode& node, const Vector3f& cameraPosition, const ShadowCullingContext* culling)
{
    if (culling == nullptr)
        return 0.0f;
    return ShadowFadeFactor(node, cameraPosition, culling, GetLightmapSettings(), GetQualitySettingsIfPresent());
}

void SetForwardDrawRunsEnabled(bool enabled)
{
    s_DrawRunsEnabled.store(enabled, std::memory_order_relaxed);
}

void SetForwardLightingFunctions(const ForwardLightingFunctions* functions)
{
    ForwardLightingFunctions& lighting = Lighting();
    if (functions == nullptr)
    {
        lighting = kDefaultLighting;
        return;
    }
    lighting.selectLights = functions->selectLights != nullptr ? functions->selectLights : kDefaultLighting.selectLights;
    lighting.setBaseLights = functions->setBaseLights != nullptr ? functions->setBaseLights : kDefaultLighting.setBaseLights;
    lighting.setVertexLights = functions->setVertexLights != nullptr ? functions->setVertexLights : kDefaultLighting.setVertexLights;
    lighting.setAdditiveLight = functions->setAdditiveLight != nullptr ? functions->setAdditiveLight : kDefaultLighting.setAdditiveLight;
    lighting.clearLights = functions->clearLights != nullptr ? functions->clearLights : kDefaultLighting.clearLights;
}

ForwardRenderLoop::ForwardRenderLoop(RenderLoopContext& renderContext)
    : GfxRenderJobData(kMemTempJobAlloc), context(&renderContext), activeLights(kMemTempJobAlloc), lightScreenRects(kMemTempJobAlloc),
      objects(kMemTempJobAlloc), lightOffsets(kMemTempJobAlloc),
      lightData(kMemTempJobAlloc), entries(kMemTempJobAlloc), grab(kMemTempJobAlloc), receivesShadows(kMemTempJobAlloc)
{
    context->AddRef();
}

ForwardRenderLoop::~ForwardRenderLoop()
{
    ReleaseRenderLoopContext(context);
}

bool CompareForwardOpaque(const ForwardRenderLoop& loop, const ForwardDrawEntry& ea, const ForwardDrawEntry& eb)
{
    const RenderObjectData& a = loop.objects[size_t(ea.objectIndex)];
    const RenderObjectData& b = loop.objects[size_t(eb.objectIndex)];
    if (uint32_t(a.sortingWord) != uint32_t(b.sortingWord))
        return uint32_t(a.sortingWord) < uint32_t(b.sortingWord);
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const bool firstA = (ea.key & kForwardKeyFirstPass) != 0, firstB = (eb.key & kForwardKeyFirstPass) != 0;
    if (firstA != firstB)
        return firstA;
    const RenderNode& nodeA = loop.context->queue->GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nodeB = loop.context->queue->GetNode(uint32_t(b.nodeIndex));
    if (const int batching = CompareStaticBatching(a, b, nodeA, nodeB); batching != 0 || nodeA.subMeshCount != 0)
        return batching > 0;
    if (loop.coarseDistance != 0 && (FloatBits(a.sortDistance) >> 24) != (FloatBits(b.sortDistance) >> 24))
        return (FloatBits(a.sortDistance) >> 24) < (FloatBits(b.sortDistance) >> 24);
    if (LightmapPair(nodeA) != LightmapPair(nodeB))
        return LightmapPair(nodeA) < LightmapPair(nodeB);
    if (a.shader != b.shader && ShaderID(a) != ShaderID(b))
        return ShaderID(a) < ShaderID(b);
    if (a.materialSortWord != b.materialSortWord)
        return a.materialSortWord < b.materialSortWord;
    if ((ea.key & kForwardKeyPassIndexMask) != (eb.key & kForwardKeyPassIndexMask))
        return (ea.key & kForwardKeyPassIndexMask) < (eb.key & kForwardKeyPassIndexMask);
    if (a.subMeshAndLightmap != b.subMeshAndLightmap)
        return a.subMeshAndLightmap > b.subMeshAndLightmap;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (nodeA.canvasWord != nodeB.canvasWord)
        return nodeA.canvasWord > nodeB.canvasWord;
    return ea.objectIndex < eb.objectIndex;
}

bool CompareForwardTransparent(const ForwardRenderLoop& loop, const ForwardDrawEntry& ea, const ForwardDrawEntry& eb)
{
    const RenderObjectData& a = loop.objects[size_t(ea.objectIndex)];
    const RenderObjectData& b = loop.objects[size_t(eb.objectIndex)];
    if (uint32_t(a.sortingWord) != uint32_t(b.sortingWord))
        return uint32_t(a.sortingWord) < uint32_t(b.sortingWord);
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance < b.sortDistance;
    const bool groupA = (uint32_t(a.sortingGroupWord) >> 12) != kSortingGroupNone, groupB = (uint32_t(b.sortingGroupWord) >> 12) != kSortingGroupNone;
    if ((groupA || groupB) && a.sortingGroupWord != b.sortingGroupWord)
        return uint32_t(a.sortingGroupWord) < uint32_t(b.sortingGroupWord);
    const RenderNode& nodeA = loop.context->queue->GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nodeB = loop.context->queue->GetNode(uint32_t(b.nodeIndex));
    if (nodeA.canvasWord != nodeB.canvasWord)
        return nodeA.canvasWord < nodeB.canvasWord;
    if (a.nodeIndex == b.nodeIndex && a.materialSortWord != b.materialSortWord && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex;
    const bool firstA = (ea.key & kForwardKeyFirstPass) != 0, firstB = (eb.key & kForwardKeyFirstPass) != 0;
    if (firstA != firstB)
        return firstA;
    if (const int batching = CompareStaticBatching(a, b, nodeA, nodeB); batching != 0)
        return batching > 0;
    if (loop.coarseDistance != 0 && (FloatBits(a.sortDistance) >> 24) != (FloatBits(b.sortDistance) >> 24))
        return (FloatBits(a.sortDistance) >> 24) < (FloatBits(b.sortDistance) >> 24);
    if (LightmapPair(nodeA) != LightmapPair(nodeB))
        return LightmapPair(nodeA) < LightmapPair(nodeB);
    if (ShaderID(a) != ShaderID(b))
        return ShaderID(a) < ShaderID(b);
    if (a.materialSortWord != b.materialSortWord)
        return a.materialSortWord < b.materialSortWord;
    if ((ea.key & kForwardKeyPassIndexMask) != (eb.key & kForwardKeyPassIndexMask))
        return (ea.key & kForwardKeyPassIndexMask) < (eb.key & kForwardKeyPassIndexMask);
    return ea.objectIndex < eb.objectIndex;
}

namespace
{
// A gathered key's fields in the order they compare, as unsigned numbers.
constexpr int kForwardKeyFieldCount = 6;
void ForwardKeyFields(const ForwardOpaqueSortKey& key, uint64_t (&fields)[kForwardKeyFieldCount])
{
    fields[0] = key.order;
    fields[1] = key.batch;
    fields[2] = key.material;
    fields[3] = key.pass;
    fields[4] = key.distance;
    fields[5] = uint32_t(key.objectIndex) ^ 0x80000000u;
}

// A key reduced to the bits that differ between the keys of one sort, in comparison order.
struct PackedForwardKey
{
    uint64_t high;
    uint64_t low;
    uint32_t entry;
};

// A run of differing bits of one half of a field: its place in the packed key follows the runs before it.
struct ForwardKeyPart
{
    uint8_t field;
    uint8_t shift;
    uint8_t width;
};

// A packed key of at most 64 bits and its entry: the radix passes move these.
struct PackedForwardKey64
{
    uint64_t key;
    uint32_t entry;
};

inline uint64_t RadixKey(uint64_t value) { return value; }
inline uint64_t RadixKey(const PackedForwardKey64& value) { return value.key; }

// Least significant digit first, at most thirteen bits a pass (as few passes as that allows, the
// bits spread evenly over them), over bits [firstBit, firstBit + bits) of each element's key: every
// digit's counts in one read, then one scatter per digit; digits every key shares are passed over.
// Stable. Returns the one of the two buffers that holds the sorted elements.
template <class Element>
Element* RadixSortKeyBits(Element* data, Element* scratch, size_t count, int32_t firstBit, int32_t bits)
{
    constexpr int32_t kMaxDigitBits = 13;
    if (count == 0 || bits <= 0)
        return data;
    const int32_t digits = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
    const int32_t digitBits = (bits + digits - 1) / digits;
    const uint32_t digitValues = 1u << digitBits;
    const uint64_t digitMask = digitValues - 1;
    dynamic_array<uint32_t> offsets(kMemTempJobAlloc);
    offsets.resize_initialized(size_t(digits) * digitValues, 0u);
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t key = RadixKey(data[i]) >> firstBit;
        for (int32_t d = 0; d < digits; ++d)
            ++offsets[size_t(d) * digitValues + ((key >> (d * digitBits)) & digitMask)];
    }
    Element* from = data;
    Element* to = scratch;
    for (int32_t d = 0; d < digits; ++d)
    {
        uint32_t* digitOffsets = offsets.data() + size_t(d) * digitValues;
        const int32_t shift = firstBit + d * digitBits;
        if (digitOffsets[(RadixKey(from[0]) >> shift) & digitMask] == count)
            continue;
        uint32_t sum = 0;
        for (uint32_t v = 0; v < digitValues; ++v)
        {
            const uint32_t n = digitOffsets[v];
            digitOffsets[v] = sum;
            sum += n;
        }
        for (size_t i = 0; i < count; ++i)
            to[digitOffsets[(RadixKey(from[i]) >> shift) & digitMask]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

// Rewrites the entries in the order whose i-th element names the entry that goes i-th; that order
// is kept in order when one is given.
template <class SourceOf>
void PermuteForwardEntries(ForwardDrawEntry* first, size_t count, SourceOf sourceOf, dynamic_array<uint32_t>* order)
{
    if (order != nullptr)
    {
        order->resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
            (*order)[i] = uint32_t(sourceOf(i));
    }
    // An empty range may come as null pointers, which memcpy must not be given.
    if (count == 0)
        return;
    dynamic_array<ForwardDrawEntry> sorted(kMemTempJobAlloc);
    sorted.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = first[sourceOf(i)];
    std::memcpy(first, sorted.data(), count * sizeof(ForwardDrawEntry));
}

// A previous sort's order holds for this frame's keys when each of its entries sorts strictly
// before the next: the keys then differ pairwise, so the one order any sort of them gives is this
// one (ties, which only the full sort may order, fail the test).
bool PreviousForwardOrderHolds(const dynamic_array<ForwardOpaqueSortKey>& keys, const dynamic_array<uint32_t>& order)
{
    const size_t count = keys.size();
    if (count < 2 || order.size() != count || order[0] >= count)
        return false;
    const ForwardOpaqueSortKey* previous = &keys[order[0]];
    for (size_t i = 1; i < count; ++i)
    {
        if (order[i] >= count)
            return false;
        const ForwardOpaqueSortKey* next = &keys[order[i]];
        if (!LessForwardOpaqueKey(*previous, *next))
            return false;
        previous = next;
    }
    return true;
}

// The leading four fields of long lists take few distinct values (queues, materials and passes
// repeat), the distance many. Each key's leading fields are replaced by their rank among the
// distinct tuples, which orders the same, and the rank and the distance bits that differ inside
// some tuple, above the entry's index in one word, are sorted by the stable radix passes. Entries lie in object
// order, so stability stands in for the object index that would break the remaining ties. False,
// with nothing sorted, when the entries do not allow it (statically batched keys,
// too many tuples, more than 64 bits, full ties, or entries out of
// object order).
bool SortGroupedForwardEntries(ForwardDrawEntry* first, const dynamic_array<ForwardOpaqueSortKey>& keys, dynamic_array<uint32_t>* order)
{
    const size_t count = keys.size();
    constexpr size_t kMinimumEntries = 2048;
    constexpr uint32_t kMaxGroups = 1024;
    constexpr uint32_t kSlots = 4096;
    if (count < kMinimumEntries || count > size_t(UINT32_MAX))
        return false;
    struct Group
    {
        uint64_t order, batch, material, pass;
        // The group's first distance and the bits its later distances differ in.
        uint64_t firstDistance, differ;
        auto Tuple() const { return std::tie(order, batch, material, pass); }
        // One test instead of four: entries of interleaved materials miss as often as they hit.
        bool Holds(const ForwardOpaqueSortKey& key) const
        {
            return ((order ^ key.order) | (batch ^ key.batch) | (material ^ key.material) | (pass ^ key.pass)) == 0;
        }
    };
    dynamic_array<Group> groups(kMemTempJobAlloc);
    groups.reserve(kMaxGroups);
    dynamic_array<uint16_t> slots(kMemTempJobAlloc);
    slots.resize_initialized(kSlots, uint16_t(0));
    dynamic_array<uint16_t> groupOf(kMemTempJobAlloc);
    groupOf.resize_uninitialized(count);
    dynamic_array<uint64_t> distances(kMemTempJobAlloc);
    distances.resize_uninitialized(count);
    int32_t lastObject = INT32_MIN;
    uint32_t lastGroup = UINT32_MAX;
    for (size_t i = 0; i < count; ++i)
    {
        const ForwardOpaqueSortKey& key = keys[i];
        if ((key.order & kForwardKeyNotBatched) == 0 || key.objectIndex < lastObject)
            return false;
        lastObject = key.objectIndex;
        distances[i] = key.distance;
        if (lastGroup != UINT32_MAX && groups[lastGroup].Holds(key))
        {
            groupOf[i] = uint16_t(lastGroup);
            groups[lastGroup].differ |= key.distance ^ groups[lastGroup].firstDistance;
            continue;
        }
        uint64_t hash = key.order * 0x9E3779B97F4A7C15ull;
        hash = (hash ^ key.batch) * 0xC2B2AE3D27D4EB4Full;
        hash = (hash ^ key.material) * 0x165667B19E3779F9ull;
        hash = (hash ^ key.pass) * 0x9E3779B97F4A7C15ull;
        uint32_t slot = uint32_t(hash >> 52) & (kSlots - 1);
        uint32_t found = UINT32_MAX;
        while (slots[slot] != 0)
        {
            if (groups[slots[slot] - 1u].Holds(key))
            {
                found = slots[slot] - 1u;
                break;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        if (found == UINT32_MAX)
        {
            if (groups.size() == kMaxGroups)
                return false;
            found = uint32_t(groups.size());
            groups.push_back(Group{key.order, key.batch, key.material, key.pass, key.distance, 0});
            slots[slot] = uint16_t(found + 1);
        }
        groupOf[i] = uint16_t(found);
        groups[found].differ |= key.distance ^ groups[found].firstDistance;
        lastGroup = found;
    }
    // Ranks in tuple order.
    const uint32_t groupCount = uint32_t(groups.size());
    dynamic_array<uint16_t> byTuple(kMemTempJobAlloc);
    byTuple.resize_uninitialized(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        byTuple[g] = uint16_t(g);
    std::sort(byTuple.begin(), byTuple.end(), [&groups](uint16_t a, uint16_t b) { return groups[a].Tuple() < groups[b].Tuple(); });
    dynamic_array<uint32_t> rank(kMemTempJobAlloc);
    rank.resize_uninitialized(groupCount);
    for (uint32_t r = 0; r < groupCount; ++r)
        rank[byTuple[r]] = r;
    const int32_t rankBits = groupCount > 1 ? 32 - __builtin_clz(groupCount - 1) : 0;
    // The distance's two halves, each cut to its run of bits that differ inside some group: the
    // rank orders the groups, and a bit no group's distances differ in decides nothing inside one.
    uint64_t differ = 0;
    for (const Group& group : groups)
        differ |= group.differ;
    const uint32_t highDiffer = uint32_t(differ >> 32), lowDiffer = uint32_t(differ);
    const int32_t highShift = highDiffer != 0 ? __builtin_ctz(highDiffer) : 0;
    const int32_t highWidth = highDiffer != 0 ? 32 - __builtin_clz(highDiffer) - highShift : 0;
    const int32_t lowShift = lowDiffer != 0 ? __builtin_ctz(lowDiffer) : 0;
    const int32_t lowWidth = lowDiffer != 0 ? 32 - __builtin_clz(lowDiffer) - lowShift : 0;
    // The entry's index takes the low bits, the sorted bits lie above it.
    const int32_t indexBits = 32 - __builtin_clz(uint32_t(count - 1));
    const int32_t total = rankBits + highWidth + lowWidth;
    if (total + indexBits > 64)
        return false;
    const uint64_t highMask = highWidth != 0 ? (uint64_t(1) << highWidth) - 1 : 0;
    const uint64_t lowMask = lowWidth != 0 ? (uint64_t(1) << lowWidth) - 1 : 0;
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
    // Shifts of up to 63 only: a zero-width part contributes nothing and moves nothing.
    const int32_t rankShift = indexBits + highWidth + lowWidth;
    const int32_t highPartShift = indexBits + lowWidth;
    dynamic_array<uint64_t> packed(kMemTempJobAlloc);
    packed.resize_uninitialized(count * 2);
    for (size_t i = 0; i < count; ++i)
    {
        const uint64_t distance = distances[i];
        uint64_t key = rankShift < 64 ? uint64_t(rank[groupOf[i]]) << rankShift : 0;
        if (highWidth != 0)
            key |= (((distance >> 32) >> highShift) & highMask) << highPartShift;
        key |= uint64_t((uint32_t(distance) >> lowShift) & lowMask) << indexBits;
        packed[i] = key | i;
    }
    const uint64_t* sorted = RadixSortKeyBits(packed.data(), packed.data() + count, count, indexBits, total);
    // Equal sorted bits are equal keys but for the object index, which the stable passes kept in
    // order; the same object twice is a full tie, which only the reference sort may order.
    for (size_t i = 1; i < count; ++i)
        if ((sorted[i] >> indexBits) == (sorted[i - 1] >> indexBits) &&
            first[sorted[i] & indexMask].objectIndex == first[sorted[i - 1] & indexMask].objectIndex)
            return false;
    PermuteForwardEntries(first, count, [sorted, indexMask](size_t i) { return size_t(sorted[i] & indexMask); }, order);
    return true;
}

// Sorts long lists of keys by their packed form when every key is compared field by field to the end (none
// statically batched, where twins tie early) and the bits that differ fit in 128: one or two words
// compare where six did. Bits every key shares never decide, so dropping them keeps the order; the
// keys then differ from one another (otherwise this gives up), so any sort gives the one order the
// full comparison gives. False, with the keys untouched, when the keys do not allow it.
bool SortPackedForwardKeys(const dynamic_array<ForwardOpaqueSortKey>& keys, dynamic_array<PackedForwardKey>& packed,
    dynamic_array<PackedForwardKey64>& packed64)
{
    // Packing costs about what the full sort saves on a few thousand entries; beyond that it pays.
    constexpr size_t kMinimumEntries = 8192;
    const size_t count = keys.size();
    if (count < kMinimumEntries)
        return false;
    uint64_t reference[kForwardKeyFieldCount];
    ForwardKeyFields(keys[0], reference);
    uint64_t differ[kForwardKeyFieldCount] = {};
    for (size_t i = 0; i < count; ++i)
    {
        if ((keys[i].order & kForwardKeyNotBatched) == 0)
            return false;
        uint64_t fields[kForwardKeyFieldCount];
        ForwardKeyFields(keys[i], fields);
        for (int f = 0; f < kForwardKeyFieldCount; ++f)
            differ[f] |= fields[f] ^ reference[f];
    }
    // Each field's halves apart, so that a field differing at both ends keeps only those bits.
    ForwardKeyPart parts[2 * kForwardKeyFieldCount];
    int32_t partCount = 0, total = 0;
    for (int f = 0; f < kForwardKeyFieldCount; ++f)
        for (int half = 1; half >= 0; --half)
        {
            const uint32_t bits = uint32_t(differ[f] >> (32 * half));
            if (bits == 0)
                continue;
            const int32_t shift = __builtin_ctz(bits);
            const int32_t width = 32 - __builtin_clz(bits) - shift;
            parts[partCount++] = ForwardKeyPart{uint8_t(f), uint8_t(32 * half + shift), uint8_t(width)};
            total += width;
        }
    if (total > 128)
        return false;
    if (total <= 64)
    {
        packed64.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
        {
            uint64_t fields[kForwardKeyFieldCount];
            ForwardKeyFields(keys[i], fields);
            uint64_t key = 0;
            for (int32_t p = 0; p < partCount; ++p)
            {
                const ForwardKeyPart& part = parts[p];
                key = (key << part.width) | ((fields[part.field] >> part.shift) & ((uint64_t(1) << part.width) - 1));
            }
            packed64[i] = PackedForwardKey64{key, keys[i].entry};
        }
        dynamic_array<PackedForwardKey64> scratch(kMemTempJobAlloc);
        scratch.resize_uninitialized(count);
        const PackedForwardKey64* sorted = RadixSortKeyBits(packed64.data(), scratch.data(), count, 0, total);
        if (sorted != packed64.data())
            std::memcpy(packed64.data(), sorted, count * sizeof(PackedForwardKey64));
        for (size_t i = 1; i < count; ++i)
            if (packed64[i].key == packed64[i - 1].key)
                return false;
        return true;
    }
    packed.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t fields[kForwardKeyFieldCount];
        ForwardKeyFields(keys[i], fields);
        uint64_t high = 0, low = 0;
        for (int32_t p = 0; p < partCount; ++p)
        {
            const ForwardKeyPart& part = parts[p];
            const uint64_t value = (fields[part.field] >> part.shift) & ((uint64_t(1) << part.width) - 1);
            high = (high << part.width) | (low >> (64 - part.width));
            low = (low << part.width) | value;
        }
        packed[i] = PackedForwardKey{high, low, keys[i].entry};
    }
    std::sort(packed.begin(), packed.end(), [](const PackedForwardKey& a, const PackedForwardKey& b) { return a.high != b.high ? a.high < b.high : a.low < b.low; });
    for (size_t i = 1; i < count; ++i)
        if (packed[i].high == packed[i - 1].high && packed[i].low == packed[i - 1].low)
            return false;
    return true;
}
}

bool SortForwardOpaqueEntries(const ForwardRenderLoop& loop, ForwardDrawEntry* first, ForwardDrawEntry* last, dynamic_array<uint32_t>* order)
{
    const size_t count = size_t(last - first);
    dynamic_array<ForwardOpaqueSortKey> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(count);
    bool ordered = true;
    for (size_t i = 0; i < count; ++i)
        ordered &= GatherForwardOpaqueSortKey(loop, first[i], uint32_t(i), keys[i]);
    if (!ordered)
    {
        // No permutation of gathered keys stands for this order.
        if (order != nullptr)
            order->clear_dealloc();
        RenderLoopIntroSort(first, last, int(count), [&loop](const ForwardDrawEntry& a, const ForwardDrawEntry& b) { return CompareForwardOpaque(loop, a, b); });
        return false;
    }
    if (order != nullptr && PreviousForwardOrderHolds(keys, *order))
    {
        const uint32_t* previous = order->data();
        PermuteForwardEntries(first, count, [previous](size_t i) { return size_t(previous[i]); }, nullptr);
        return true;
    }
    if (SortGroupedForwardEntries(first, keys, order))
        return false;
    dynamic_array<PackedForwardKey> packed(kMemTempJobAlloc);
    dynamic_array<PackedForwardKey64> packed64(kMemTempJobAlloc);
    if (SortPackedForwardKeys(keys, packed, packed64))
    {
        if (!packed64.empty())
            PermuteForwardEntries(first, count, [&packed64](size_t i) { return size_t(packed64[i].entry); }, order);
        else
            PermuteForwardEntries(first, count, [&packed](size_t i) { return size_t(packed[i].entry); }, order);
        return false;
    }
    RenderLoopIntroSort(keys.data(), keys.data() + count, int(count), [](const ForwardOpaqueSortKey& a, const ForwardOpaqueSortKey& b) { return LessForwardOpaqueKey(a, b); });
    PermuteForwardEntries(first, count, [&keys](size_t i) { return size_t(keys[i].entry); }, order);
    return false;
}

namespace
{
// The visible light an object's light block names: the loop keeps one active light per visible
// light, in the same order; a selection of its own may name others, found by their record.
const VisibleLightEntry* FindVisibleLight(const ForwardRenderLoop& loop, const VisibleLightList& lights, const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    const ActiveLight* first = loop.activeLights.data();
    if (light >= first && light < first + loop.activeLights.size() && size_t(light - first) < lights.entries.size())
        return &lights.entries[size_t(light - first)];
    for (const VisibleLightEntry& entry : lights.entries)
        if (entry.lightData == light->light)
            return &entry;
    return nullptr;
}

bool CastsShadows(const VisibleLightEntry* light)
{
    return light != nullptr && light->lightData != nullptr && light->lightData->m_Shadows.m_Type != 0;
}

// The object's block's shadowed lights learn of it as a receiver: the first shadowed main light
// becomes the pass's main shadow light, other main lights and, when the additive pass samples
// shadows, the shadowed pixel lights in shadow range get records of their own.
void CollectShadowReceivers(ForwardRenderLoop& loop, const VisibleLightList& lights, const AABB& bounds, const ForwardLightsBlock& block,
    bool additiveShadows, float shadowDistance)
{
    ForwardShadows& shadows = loop.shadows;
    const VisibleLightEntry* mainLight = FindVisibleLight(loop, lights, block.mainLight);
    if (CastsShadows(mainLight))
    {
        if (loop.mainShadowLight == nullptr)
            loop.mainShadowLight = mainLight;
        if (mainLight == loop.mainShadowLight)
            AddForwardShadowReceiver(shadows.main, bounds);
        else
            AddShadowReceiverBounds(bounds, *mainLight, loop.context->worldToCamera, shadowDistance, shadows.additional);
    }
    if (!additiveShadows)
        return;
    for (int32_t j = 0; j < block.addLightCount; ++j)
    {
        const VisibleLightEntry* light = FindVisibleLight(loop, lights, block.GetLights()[j]);
        if (CastsShadows(light) && light->inShadowRange != 0 && light != loop.mainShadowLight)
            AddShadowReceiverBounds(bounds, *light, loop.context->worldToCamera, shadowDistance, shadows.additional);
    }
}
}

ForwardRenderLoop* BuildForwardRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const CullResults& cullResults,
    bool opaque)
{
    ForwardRenderLoop* loop = KAVRI_NEW(ForwardRenderLoop, kMemTempJobAlloc)(context);
    loop->objects = objects;
    // Every object gets its offset below, written in place.
    loop->lightOffsets.resize_uninitialized(objects.size());
    // One entry per object is the common case; objects of several passes grow the list further.
    loop->entries.reserve(objects.size());
    // Blocks with lights outgrow a bare header each: the last build's bytes per object size the
    // buffer, so that it is not copied over as it doubles.
    const size_t bytesPerObject = std::max(sizeof(ForwardLightsBlock), size_t(s_LightBytesPerObject.load(std::memory_order_relaxed)));
    loop->lightData.reserve(objects.size() * bytesPerObject + objects.size() / 8 * sizeof(ForwardLightsBlock));
    QualitySettings* quality = GetQualitySettingsIfPresent();
    loop->shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    const bool noLights = cullResults.visibleLightCount == 0;
    // Scripts may store a negative count on the current level; it means no pixel lights.
    const int32_t pixelLightLimit = noLights || quality == nullptr ? 0 : std::max(quality->GetCurrent().pixelLightCount, 0);
    // Shadows reach objects of an opaque pass with lights only.
    const bool localShadows = opaque && !noLights && AreShadowsEnabled(false);
    const float shadowDistance = localShadows ? GetQualityShadowDistance() : 0.0f;
    const ShadowCullingContext* shadowCulling = cullResults.lightCulling.context;
    loop->receivesShadows.resize_initialized(objects.size(), uint8_t(0));
    LightmapSettings* lightmapSettings = GetLightmapSettings();
    const RenderNodeQueue& queue = *context.queue;
    const ForwardLightingFunctions& lighting = Lighting();
    FillSceneLightingData(loop->sceneLighting, lightmapSettings, GetRenderSettings());
    GetDefaultReflectionProbeBlend(loop->defaultReflection);
    const SharedLightmapSettingsData* sharedLighting = lightmapSettings != nullptr ? lightmapSettings->FindSharedLightingData() : nullptr;
    const bool realtimeLightmaps = sharedLighting != nullptr && sharedLighting->m_GISettings.m_EnableRealtimeLightmaps;
    if (!noLights)
    {
        const VisibleLightList& visible = cullResults.lightCulling.visibleLights;
        BuildForwardActiveLights(visible, loop->activeLights);
        loop->lightScreenRects.resize_uninitialized(visible.entries.size());
        for (size_t i = 0; i < visible.entries.size(); ++i)
        {
            const VisibleLightEntry& entry = visible.entries[i];
            loop->lightScreenRects[i] = ForwardRenderLoop::LightScreenRect{{entry.screenRects[0], entry.screenRects[1]}, entry.hasSecondRect != 0};
        }
        loop->hasMainLight = visible.mainLightPresent != 0 && visible.GetCount() > 0;
        WaitForJobFenceNoClear(cullResults.perObjectLights.fence);
        loop->objectLights = &cullResults.perObjectLights;
    }

    // Without visible lights the loop's own selection gives a block that only the object's flags
    // decide (no lights, the ambient or a cleared SH) unless probes feed its SH: objects of the
    // same flags share one block, which the draws then find unchanged from one object to the next.
    const bool shareUnlitBlocks = loop->activeLights.empty() && lighting.selectLights == SelectForwardObjectLights;
    int32_t sharedBlocks[256];
    if (shareUnlitBlocks)
        std::fill(std::begin(sharedBlocks), std::end(sharedBlocks), -1);
    struct PassSelection
    {
        const SubShader* subShader;
        const MaterialStateBlock* block;
        uint64_t survivors;
        int32_t surviving;
        uint8_t objectFlags;
        int32_t addLightCount;
    };
    constexpr int32_t kPassSelectionBits = 4;
    PassSelection selections[1u << kPassSelectionBits] = {};
    // With shared blocks and no shadow receivers, what follows an object's state flags depends on
    // nothing but its shader, given sub-shader, material and those flags: its sub-shader, its
    // shared block and its entries' passes and keys. Objects of a combination met before copy
    // them (entries without grab passes only, whose preparation is the camera's business).
    struct ObjectOutcome
    {
        const Shader* shader;
        const MaterialStateBlock* block;
        int16_t givenSubShader;
        uint8_t objectFlags;
        uint8_t entryCount;
        int16_t subShaderIndex;
        int32_t blockOffset;
        ShaderPass* passes[4];
        uint32_t keys[4];
    };
    // A set per material (whose shader the objects nearly always draw with), two ways in it:
    // objects of one material with and without a lightmap keep both.
    constexpr int32_t kOutcomeSetBits = 5;
    constexpr uint8_t kNoOutcome = 0xFF;
    const bool reuseOutcomes = shareUnlitBlocks && !localShadows;
    ObjectOutcome outcomes[1u << kOutcomeSetBits][2];
    uint8_t replacedWay[1u << kOutcomeSetBits] = {};
    for (ObjectOutcome(&set)[2] : outcomes)
        set[0].entryCount = set[1].entryCount = kNoOutcome;
    for (size_t i = 0; i < loop->objects.size(); ++i)
    {
        RenderObjectData& object = loop->objects[i];
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        loop->anyLightmapST |= NodeHasLightmap(node) && node.subMeshCount == 0;
        loop->anyReflectionProbes |= NodeAsksForReflectionProbes(node);
        uint8_t objectFlags = IsLightmapped(node) ? kForwardObjectLightmapped : 0;
        int32_t probeMode = GetLightProbeSourceFlags(loop->sceneLighting, node, realtimeLightmaps);
        ProbeInterpolation cell;
        // A position no probe cell holds takes the ambient probe, as in the deferred passes.
        if (probeMode >= 2 && (node.flagByte & kProviderOwnProbeSampleBit) == 0 && !GetRenderNodeProbeQueries().probeInterpolation(node, cell))
            probeMode = IsLightmapped(node) ? kLightProbeSourceLightmapped : kLightProbeSourceUnavailable;
        objectFlags |= uint8_t(probeMode << kForwardObjectProbeModeShift);
        // Blocks hold pointers: each starts aligned for them, where its offset says (blocks of a
        // whole number of alignments leave the end aligned already).
        const size_t alignment = alignof(ForwardLightsBlock);
        if ((loop->lightData.size() & (alignment - 1)) != 0)
            loop->lightData.resize_initialized((loop->lightData.size() + alignment - 1) & ~(alignment - 1), uint8_t(0));
        loop->lightOffsets[i] = int32_t(loop->lightData.size());
        const MaterialStateBlock* block = node.materials != nullptr ? node.materials[object.materialIndex].state : nullptr;
        ObjectOutcome* outcomeSet = nullptr;
        uint32_t outcomeSetIndex = 0;
        if (reuseOutcomes)
        {
            outcomeSetIndex = uint32_t((uint64_t(uintptr_t(block)) * 0x9E3779B97F4A7C15ull) >> (64 - kOutcomeSetBits));
            outcomeSet = outcomes[outcomeSetIndex];
            const ObjectOutcome* found = nullptr;
            for (int32_t way = 0; way < 2 && found == nullptr; ++way)
            {
                const ObjectOutcome& candidate = outcomeSet[way];
                if (candidate.entryCount != kNoOutcome && candidate.shader == object.shader && candidate.block == block &&
                    candidate.givenSubShader == object.subShaderIndex && candidate.objectFlags == objectFlags)
                    found = &candidate;
            }
            if (found != nullptr)
            {
                object.subShaderIndex = found->subShaderIndex;
                loop->lightOffsets[i] = found->blockOffset;
                for (uint8_t e = 0; e < found->entryCount; ++e)
                    loop->entries.push_back(ForwardDrawEntry{found->passes[e], int32_t(i), found->keys[e]});
                continue;
            }
        }
        const int16_t givenSubShader = object.subShaderIndex;
        const uint8_t givenFlags = objectFlags;
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
        {
            SelectNoLights(*loop, node, objectFlags, 0, loop->lightData);
            continue;
        }
        int32_t subShaderIndex = object.subShaderIndex;
        if (subShaderIndex == -1)
        {
            subShaderIndex = noLights ? -1 : runtime->GetPathSubShader(kRenderPathForward);
            if (subShaderIndex == -1)
            {
                const bool lightmapped = (objectFlags & kForwardObjectLightmapped) != 0;
                subShaderIndex = runtime->GetPathSubShader(lightmapped ? kRenderPathVertexLightmapped : kRenderPathVertex);
                objectFlags |= kForwardObjectVertexLit;
            }
            object.subShaderIndex = int16_t(subShaderIndex);
        }
        if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        {
            SelectNoLights(*loop, node, objectFlags, 0, loop->lightData);
            continue;
        }
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        if ((objectFlags & kForwardObjectVertexLit) == 0)
        {
            if (!subShader.HasForwardAddPass())
                objectFlags |= kForwardObjectNoForwardAdd;
            if (subShader.HasForwardBaseWithFlag())
                objectFlags |= kForwardObjectOnlyDirectional;
        }
        int32_t blockOffset = int32_t(loop->lightData.size());
        bool sharedBlock = false;
        loop->selectingObject = int32_t(i);
        // Without shadow culling nothing fades (the common unshadowed camera skips the call).
        loop->selectingShadowFade =
            shadowCulling != nullptr ? ShadowFadeFactor(node, context.cameraPosition, shadowCulling, lightmapSettings, quality) : 0.0f;
        if (shareUnlitBlocks && ((objectFlags >> kForwardObjectProbeModeShift) & 7) < 2)
        {
            sharedBlock = true;
            int32_t& shared = sharedBlocks[objectFlags];
            if (shared >= 0)
            {
                blockOffset = shared;
                loop->lightOffsets[i] = shared;
            }
            else
            {
                lighting.selectLights(*loop, node, objectFlags, pixelLightLimit, loop->lightData);
                shared = blockOffset;
            }
        }
        else
            lighting.selectLights(*loop, node, objectFlags, pixelLightLimit, loop->lightData);
        const ForwardLightsBlock& lights = *reinterpret_cast<const ForwardLightsBlock*>(loop->lightData.data() + blockOffset);
        if (localShadows && (node.flagByte & kProviderReceiveShadowsBit) != 0 &&
            (shadowCulling == nullptr || ShadowBoundsInCullingVolume(*shadowCulling, node.worldAABB)))
        {
            loop->receivesShadows[i] = 1;
            CollectShadowReceivers(*loop, cullResults.lightCulling.visibleLights, node.worldAABB, lights, subShader.ForwardAddNeedsShadows(),
                shadowDistance);
        }

        // Each pass is tested once: the first 64 answers are kept for the entries below. The answers
        // depend on nothing but the sub-shader, the material, the object's flags and its pixel light
        // count, which objects of one material share: recent combinations keep theirs.
        const int32_t passCount = subShader.GetPassCount();
        const uint64_t selectionHash = (uint64_t(uintptr_t(block)) ^ (uint64_t(uintptr_t(&subShader)) << 1) ^ objectFlags) * 0x9E3779B97F4A7C15ull;
        PassSelection& selection = selections[selectionHash >> (64 - kPassSelectionBits)];
        if (selection.subShader != &subShader || selection.block != block || selection.objectFlags != objectFlags ||
            selection.addLightCount != lights.addLightCount)
        {
            selection = PassSelection{&subShader, block, 0, 0, objectFlags, lights.addLightCount};
            for (int32_t p = 0; p < passCount && (selection.surviving < 2 || p < 64); ++p)
                if (ForwardPassSurvives(*subShader.GetPass(p), objectFlags, lights, block))
                {
                    ++selection.surviving;
                    if (p < 64)
                        selection.survivors |= uint64_t(1) << p;
                }
        }
        const uint64_t survivors = selection.survivors;
        const int32_t surviving = selection.surviving;
        uint32_t objectBits = surviving >= 2 ? uint32_t(kForwardKeySeveralPasses) : 0u;
        if ((objectFlags & kForwardObjectLightmapped) != 0 || lights.probeMode >= 2)
            objectBits |= kForwardKeyLightmappedOrProbeLit;
        bool first = true;
        const size_t firstEntry = loop->entries.size();
        bool grabbed = false;
        for (int32_t p = 0; p < passCount; ++p)
        {
            ShaderPass* pass = subShader.GetPass(p);
            if (p < 64 ? (survivors & (uint64_t(1) << p)) == 0 : !ForwardPassSurvives(*pass, objectFlags, lights, block))
                continue;
            uint32_t key = objectBits | (first ? uint32_t(kForwardKeyFirstPass) : 0u) | (uint32_t(pass->GetState().GetLightModeIndex() & 0xFF) << kForwardKeyLightModeShift) |
                (uint32_t(p) & kForwardKeyPassIndexMask);
            first = false;
            grabbed |= pass->GetType() == kShaderPassGrab;
            if (pass->GetType() == kShaderPassGrab && context.camera != nullptr && PrepareGrabPass(loop->grab, *pass, *context.camera))
            {
                key |= kForwardKeyGrabPass;
                loop->flags |= kForwardLoopGrabPass;
            }
            loop->entries.push_back(ForwardDrawEntry{pass, int32_t(i), key});
        }
        const size_t entryCount = loop->entries.size() - firstEntry;
        if (outcomeSet != nullptr && sharedBlock && !grabbed && entryCount <= std::size(outcomeSet[0].passes))
        {
            // An empty way first, else the one not replaced last time.
            const uint8_t way = outcomeSet[0].entryCount == kNoOutcome ? 0 : outcomeSet[1].entryCount == kNoOutcome ? 1 : replacedWay[outcomeSetIndex] ^ 1;
            replacedWay[outcomeSetIndex] = way;
            ObjectOutcome* outcome = &outcomeSet[way];
            *outcome = ObjectOutcome{object.shader, block, givenSubShader, givenFlags, uint8_t(entryCount), object.subShaderIndex, blockOffset, {}, {}};
            for (size_t e = 0; e < entryCount; ++e)
            {
                outcome->passes[e] = loop->entries[firstEntry + e].pass;
                outcome->keys[e] = loop->entries[firstEntry + e].key;
            }
        }
    }
    loop->objectLights = nullptr;
    loop->selectingObject = -1;
    loop->selectingShadowFade = 0.0f;
    if (!loop->objects.empty())
        s_LightBytesPerObject.store(uint32_t(std::min(loop->lightData.size() / loop->objects.size(), size_t(4096))), std::memory_order_relaxed);
    return loop;
}

void GetForwardJobSplit(GfxDevice& device, const ForwardRenderLoop& loop, int32_t& outJobCount, int32_t& outEntriesPerJob)
{
    const int32_t n = int32_t(loop.entries.size());
    const int32_t jobs = (loop.flags & kForwardLoopGrabPass) != 0 ? 1 : device.GetGraphicsJobCount(n);
    const int32_t perJob = std::max(n / jobs + 1, device.GetMinGraphicsJobItems());
    outJobCount = std::max(1, (n + perJob - 1) / perJob);
    outEntriesPerJob = perJob;
}

void ScheduleForwardDrawJobs(ForwardRenderLoop& loop, const JobFence& sortFence, bool opaque, ShaderPassState& state)
{
    GfxDevice& device = *GetGfxDevice();
    const int32_t n = int32_t(loop.entries.size());
    int32_t jobCount = 0, perJob = 0;
    GetForwardJobSplit(device, loop, jobCount, perJob);
    const RenderNodeQueue& queue = *loop.context->queue;
    const int32_t windowFirst = opaque ? 0 : kForwardTransparentWindowFirst;
    const int32_t windowLast = opaque ? kForwardTransparentWindowFirst : kForwardTransparentWindowLast;
    dynamic_array<ForwardDrawJobData*> jobs(kMemTempAlloc);
    jobs.reserve(size_t(jobCount));
    for (int32_t k = 0; k < jobCount; ++k)
    {
        ForwardDrawJobData* job = KAVRI_NEW(ForwardDrawJobData, kMemTempJobAlloc)(state, k * perJob, std::min((k + 1) * perJob, n));
        job->cursor = queue.GetRendererNodeCount();
        job->currentQueue = job->windowFirst = windowFirst;
        job->windowLast = windowLast;
        job->lastJob = k == jobCount - 1;
        jobs.push_back(job);
    }
    JobFence dependency = sortFence;
    const bool hasCallbackNodes = int32_t(queue.GetSize()) > queue.GetRendererNodeCount();
    if (hasCallbackNodes && n != 0 && jobCount > 1)
    {
        ForwardCursorRecord* record = static_cast<ForwardCursorRecord*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(ForwardCursorRecord)));
        record->jobs = static_cast<ForwardDrawJobData**>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(ForwardDrawJobData*) * size_t(jobCount)));
        std::memcpy(record->jobs, jobs.data(), sizeof(ForwardDrawJobData*) * size_t(jobCount));
        record->loop = &loop;
        record->jobCount = jobCount;
        record->firstQueue = windowFirst;
        record->entriesPerJob = perJob;
        ScheduleJob(dependency, PrepareForwardJobCursors, record, sortFence);
    }
    JobFence done = device.ExecuteGraphicsJobs(jobCount, ForwardDrawJob, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), &loop, dependency);
    (void)done;
    for (ForwardDrawJobData* job : jobs)
        ReleaseGraphicsJobData(job);
}

namespace
{
// The record of a shadowed additive light, or null.
const ForwardShadowLight* FindAdditiveShadow(const ForwardShadows& shadows, const ActiveLight* light);

// Sorted entries reach their objects, nodes and materials in an order the caches cannot foresee:
// each is asked for some entries ahead, the object first, its node when the object has arrived,
// the node's material when the node has. Each entry's object and node are found once and kept
// in a ring for the later steps. Inlined by force: a function that only prefetches counts as one
// without effects, and its calls would be dropped before they are inlined.
constexpr int32_t kPrefetchObjectsAhead = 12;
constexpr int32_t kPrefetchNodesAhead = 6;
constexpr int32_t kPrefetchMaterialsAhead = 3;
struct ForwardDrawPrefetch
{
    // Larger than the farthest step ahead, so that a slot is read for the last time before it is reused.
    static constexpr int32_t kRing = 16;
    static_assert(kPrefetchObjectsAhead < kRing, "a slot outlives its readers");
    const RenderObjectData* objects[kRing];
    const RenderNode* nodes[kRing];

    static size_t Slot(int32_t entry) { return uint32_t(entry) % kRing; }

    // The entries below the steps ahead of the job's first entry.
    __attribute__((always_inline)) void Start(const ForwardRenderLoop& loop, const RenderNodeQueue& queue, int32_t first, int32_t end)
    {
        for (int32_t e = first; e < end && e < first + kPrefetchObjectsAhead; ++e)
        {
            objects[Slot(e)] = &loop.objects[size_t(loop.entries[size_t(e)].objectIndex)];
            if (e < first + kPrefetchNodesAhead)
                nodes[Slot(e)] = &queue.GetNode(uint32_t(objects[Slot(e)]->nodeIndex));
        }
    }
    __attribute__((always_inline)) void Step(const ForwardRenderLoop& loop, const RenderNodeQueue& queue, int32_t e, int32_t end)
    {
        if (e + kPrefetchObjectsAhead < end)
        {
            const RenderObjectData* object = &loop.objects[size_t(loop.entries[size_t(e + kPrefetchObjectsAhead)].objectIndex)];
            __builtin_prefetch(object);
            objects[Slot(e + kPrefetchObjectsAhead)] = object;
        }
        if (e + kPrefetchNodesAhead < end)
        {
            const size_t slot = Slot(e + kPrefetchNodesAhead);
            // The lines of the node the draw reads.
            const RenderNode& node = queue.GetNode(uint32_t(objects[slot]->nodeIndex));
            nodes[slot] = &node;
            PrefetchRenderNodeDrawFields(node, loop.anyLightmapST);
            // The light block: its SH and, a line on, the lights the state comparison reads.
            const uint8_t* block = loop.lightData.data() + loop.lightOffsets[size_t(loop.entries[size_t(e + kPrefetchNodesAhead)].objectIndex)];
            for (size_t offset = 0; offset < sizeof(ForwardLightsBlock); offset += 64)
                __builtin_prefetch(block + offset);
        }
        if (e + kPrefetchMaterialsAhead < end)
        {
            const size_t slot = Slot(e + kPrefetchMaterialsAhead);
            const RenderNode& node = *nodes[slot];
            if (node.materials != nullptr)
                __builtin_prefetch(&node.materials[objects[slot]->materialIndex]);
        }
    }
};
}

void ForwardDrawJob(GfxRenderJob* job, GfxRenderJobData* userData)
{
    ForwardDrawJobData& data = *static_cast<ForwardDrawJobData*>(job);
    const ForwardRenderLoop& loop = *static_cast<const ForwardRenderLoop*>(userData);
    GfxDevice& device = *data.device;
    const RenderNodeQueue& queue = *loop.context->queue;
    const ForwardLightingFunctions& lighting = Lighting();
    const bool scissorWasOn = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();

    BatchRenderer batch(device, queue, (loop.flags & kForwardLoopDynamicBatching) != 0, (loop.flags & kForwardLoopInstancing) != 0);
    LightmapSTState lightmaps;
    lightmaps.Init(batch, device);
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &device.GetBuiltinParamValues());
    ReflectionProbeBlend reflection = loop.defaultReflection;
    RecordReflectionProbes(device.GetBuiltinParamValues(), batch, reflection);
    // The current record came from the defaults: a node that takes them changes nothing.
    bool reflectionIsDefault = true;
    const bool everyNodeTakesDefaultReflection = !loop.anyReflectionProbes && DefaultReflectionQueryInstalled();
    ShaderPassState& state = data.passState;
    ProbeState probes;
    ResetProbeState(device.GetBuiltinParamValues(), probes, &batch, &state, nullptr);

    const MaterialStateBlock* lastMaterial = nullptr;
    const ShaderPass* lastPass = nullptr;
    int32_t lastSubShader = -2;
    uint16_t lastLightmap = 0;
    const ForwardLightsBlock* lastLights = nullptr;
    bool lastWasAdditive = false;
    bool lastReceivesShadows = false;
    const SphericalHarmonicsL2* lastSH = nullptr;
    int32_t lastSHChange = 0;
    // An entry of the last drawn entry's key, pass, material, lights and node values that the
    // per-node steps leave alone (no lightmap scale-offsets, default reflections, no fade) changes
    // nothing the loop below would set: it goes straight to the batch. An entry that takes the
    // full steps closes the run; it opens again once a drawn entry qualifies.
    const bool runsAllowed = !loop.anyLightmapST && everyNodeTakesDefaultReflection && s_DrawRunsEnabled.load(std::memory_order_relaxed);
    bool runOpen = false;
    uint32_t lastKey = 0;
    // Callback nodes below the job's queue belong to an earlier job or pass.
    const int32_t size = int32_t(queue.GetSize());
    while (data.cursor < size && CallbackNodeQueue(queue, data.cursor) < data.currentQueue)
        ++data.cursor;
    ForwardDrawPrefetch ahead;
    ahead.Start(loop, queue, data.first, data.end);
    for (int32_t e = data.first; e < data.end; ++e)
    {
        ahead.Step(loop, queue, e, data.end);
        const ForwardDrawEntry& entry = loop.entries[size_t(e)];
        const RenderObjectData& object = *ahead.objects[ForwardDrawPrefetch::Slot(e)];
        if (runOpen && entry.key == lastKey && entry.pass == lastPass && object.renderQueue <= data.currentQueue)
        {
            const RenderNode& node = *ahead.nodes[ForwardDrawPrefetch::Slot(e)];
            if (node.materials[object.materialIndex].state == lastMaterial && object.subShaderIndex == lastSubShader && node.lightmapIndex == lastLightmap &&
                &loop.GetObjectLights(entry.objectIndex) == lastLights && node.lodFade == 0.0f && node.lightProbeHint == batch.GetProbeKey() &&
                (loop.shadowed && loop.receivesShadows[size_t(entry.objectIndex)] != 0) == lastReceivesShadows)
            {
                batch.Add(RenderNodeBatchPair{object.nodeIndex, object.subMeshIndex});
                continue;
            }
        }
        runOpen = false;
        if (object.renderQueue > data.currentQueue)
        {
            batch.Flush();
            const int32_t reached = object.renderQueue;
            const int32_t before = data.cursor;
            RunCallbackNodes(queue, data.cursor, state, [reached](int32_t nodeQueue) { return nodeQueue <= reached; });
            if (data.cursor != before)
            {
                // A callback may have applied passes of its own: nothing cached still holds.
                lastMaterial = nullptr;
                lastPass = nullptr;
                lastLights = nullptr;
                lightmaps.Init(batch, device);
            }
            data.currentQueue = reached;
        }
        const RenderNode& node = *ahead.nodes[ForwardDrawPrefetch::Slot(e)];
        const ForwardLightsBlock& lights = loop.GetObjectLights(entry.objectIndex);
        MaterialStateBlock* material = node.materials[object.materialIndex].state;
        const int32_t mode = int32_t((entry.key >> kForwardKeyLightModeShift) & 0xFF);
        const int32_t passIndex = int32_t(entry.key & kForwardKeyPassIndexMask);
        uint32_t nodeFlags = node.flags;
        if ((entry.key & kForwardKeyLightmappedOrProbeLit) != 0)
            nodeFlags &= ~kRenderNodeFlagInstancing;

        const bool additive = mode == kForwardLightModeForwardAdd;
        const bool receivesShadows = loop.shadowed && loop.receivesShadows[size_t(entry.objectIndex)] != 0;
        // Shadow keywords go with the state: an object that receives none never shares a receiver's.
        const bool sameState = !additive && !lastWasAdditive && material == lastMaterial && entry.pass == lastPass &&
            object.subShaderIndex == lastSubShader && node.lightmapIndex == lastLightmap && lastLights != nullptr &&
            SameLights(lights, *lastLights) && receivesShadows == lastReceivesShadows && node.lightProbeHint == batch.GetProbeKey();
        if (!sameState)
        {
            batch.Flush();
            lastReceivesShadows = receivesShadows;
            lastMaterial = material;
            lastPass = entry.pass;
            lastSubShader = object.subShaderIndex;
            lastLightmap = node.lightmapIndex;
            lastLights = &lights;
            SetLODFadeKeywords(state, LODFadeMode(node.lodFade));
            device.SetNegativeScaleWinding((node.transformType & 4) != 0, uint32_t(node.transformType));
        }
        lastWasAdditive = additive;
        // Without a node of its own scale-offsets the identity set at the start stays.
        if (loop.anyLightmapST)
            lightmaps.SetForNode(node);
        if (mode == kForwardLightModeVertexLM)
            SetLightmapMatrixForNode(node, device);
        // A node that does not fade after one that did not changes nothing the tracker keeps.
        if (fade.lastFade != 0.0f || node.lodFade != 0.0f)
            RecordLODFade(fade, node.lodFade);
        // Base passes take the object's SH from its light block, every other pass the scene's ambient probe.
        // The blocks and the ambient stay as they are while the loop draws: the probe state given the
        // same one again, unchanged since, has nothing to compare.
        const SphericalHarmonicsL2& sh = mode == kForwardLightModeForwardBase ? lights.sh : loop.sceneLighting.ambient;
        if (&sh != lastSH || probes.changeCount != lastSHChange || probes.enabled == 0)
        {
            SetProbeSHForNode(batch, probes, sh, true);
            lastSH = &sh;
            lastSHChange = probes.changeCount;
        }
        if (!everyNodeTakesDefaultReflection)
        {
            const bool defaultReflection = NodeUsesDefaultReflection(node);
            if (!defaultReflection || !reflectionIsDefault)
            {
                SetReflectionProbesForNode(device.GetBuiltinParamValues(), batch, node, loop.defaultReflection, reflection);
                reflectionIsDefault = defaultReflection;
            }
        }

        if (additive)
        {
            // One draw per pixel light, never batched; the last light fades out.
            for (int32_t j = 0; j < lights.addLightCount; ++j)
            {
                const float factor = (j == lights.addLightCount - 1 ? lights.lastAddLightFade : 1.0f) * lights.GetFades()[j];
                if (loop.shadowed)
                {
                    const ActiveLight* light = lights.GetLights()[j];
                    const ForwardShadowLight* shadow = receivesShadows ? FindAdditiveShadow(loop.shadows, light) : nullptr;
                    if (shadow != nullptr)
                        ApplyForwardLightShadow(loop.shadows, *shadow, loop.cameraFarClip, light->lightType == kLightDirectional,
                            device.GetBuiltinParamValues(), state);
                    else
                        ClearShadowKeywords(state);
                }
                lighting.setAdditiveLight(state, lights, j, factor);
                // A point or spot light reaches no further than its screen rectangle (placed at the
                // camera rectangle's origin except in render-target mode 3).
                const ActiveLight* light = lights.GetLights()[j];
                const size_t lightIndex = light != nullptr ? size_t(light - loop.activeLights.data()) : loop.lightScreenRects.size();
                const bool scissored = light != nullptr && light->lightType != kLightDirectional && lightIndex < loop.lightScreenRects.size();
                if (scissored)
                {
                    const ForwardRenderLoop::LightScreenRect& screen = loop.lightScreenRects[lightIndex];
                    SetLightScissorRect(screen.rects, screen.perEye, loop.context->renderTargetRect, loop.context->renderTargetMode != 3, device);
                }
                batch.RenderSingle(state, material, object.shader, entry.pass, passIndex, nullptr, object.nodeIndex, object.subMeshIndex, false);
                if (scissored)
                    SetOrDisableScissor(scissorWasOn, savedScissor, device);
            }
            continue;
        }
        if (!sameState)
        {
            if (mode == kForwardLightModeForwardBase)
            {
                if (loop.shadowed)
                {
                    // The main shadow light's map, else the main light's own record, else none.
                    const ForwardShadowLight* shadow = nullptr;
                    if (receivesShadows && lights.mainLight != nullptr)
                    {
                        const bool isMain = loop.mainShadowLight != nullptr && loop.mainShadowLight->lightData == lights.mainLight->light;
                        shadow = isMain ? &loop.shadows.main : FindAdditiveShadow(loop.shadows, lights.mainLight);
                    }
                    if (shadow != nullptr)
                        ApplyForwardLightShadow(loop.shadows, *shadow, loop.cameraFarClip, true, device.GetBuiltinParamValues(), state);
                    else
                        ClearShadowKeywords(state);
                }
                lighting.setBaseLights(state, lights);
            }
            else if (mode == kForwardLightModeVertex || mode == kForwardLightModeVertexLM)
                lighting.setVertexLights(state, lights);
            else
                lighting.clearLights(state);
            batch.ApplyShaderPass(state, material, object.shader, entry.pass, passIndex, nodeFlags,
                (entry.key & kForwardKeySeveralPasses) != 0, &loop.grab);
        }
        batch.Add(RenderNodeBatchPair{object.nodeIndex, object.subMeshIndex});
        // The additive and vertex-lightmapped passes do per-node work of their own each time. The
        // fade tracker and the probe state change only in the steps above, which a run skips: what
        // they hold now holds for the whole run.
        runOpen = runsAllowed && mode != kForwardLightModeVertexLM && lastLights == &lights && fade.lastFade == 0.0f &&
            probes.changeCount == lastSHChange && probes.enabled != 0;
        lastKey = entry.key;
    }
    batch.Flush();
    state.keywords.Disable(kKeywordInstancingOn);
    if (data.lastJob)
    {
        while (data.cursor < size && CallbackNodeQueue(queue, data.cursor) < data.currentQueue)
            ++data.cursor;
        const int32_t last = data.windowLast;
        RunCallbackNodes(queue, data.cursor, state, [last](int32_t nodeQueue) { return nodeQueue < last; });
    }
    if (scissorWasOn)
        device.SetScissorRect(savedScissor);
    else
        device.DisableScissor();
}

namespace
{
const ForwardShadowLight* FindAdditiveShadow(const ForwardShadows& shadows, const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    for (const ForwardShadowLight& record : shadows.additional)
        if (record.light != nullptr && record.light->lightData == light->light)
            return &record;
    return nullptr;
}
}

bool SetupForwardShadows(RenderLoopContext& context, ForwardRenderLoop& loop, CullResults& cullResults, ShaderPassState& state)
{
    ForwardShadows& shadows = loop.shadows;
    const VisibleLightEntry* mainLight = loop.mainShadowLight;
    if (mainLight == nullptr && shadows.additional.empty())
        return false;
    // A main light whose map can be neither found nor prepared leaves the base passes unshadowed.
    loop.mainShadowLight = ResolveForwardShadowMaps(shadows, mainLight, cullResults, context.shadowMapCache);
    const ShadowCullingContext* culling = cullResults.lightCulling.context;
    loop.cameraFarClip = culling != nullptr ? culling->farClip : 0.0f;
    RenderForwardShadowMaps(shadows, context.camera, context.shadowMapCache, culling, 0, state);
    loop.shadowed = true;
    return true;
}

void RenderForwardObjects(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, CullResults& cullResults, bool opaque,
    bool noDynamicBatching, bool clearCamera, uint8_t)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || context.queue == nullptr)
        return;
    ForwardRenderLoop* loop = BuildForwardRenderLoop(context, objects, cullResults, opaque);
    // Added to what the build found (grab passes), which the job split reads.
    loop->flags |= uint8_t((IsRenderJobDynamicBatchingAllowed() && !noDynamicBatching ? kForwardLoopDynamicBatching : 0) |
        (context.cameraType != 4 ? kForwardLoopInstancing : 0));

    ForwardSortJobData* sort = static_cast<ForwardSortJobData*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(ForwardSortJobData)));
    sort->first = loop->entries.data();
    sort->end = loop->entries.data() + loop->entries.size();
    sort->count = int32_t(loop->entries.size());
    sort->loop = loop;
    JobFence sortFence;
    ScheduleJob(sortFence, opaque ? SortForwardOpaqueJob : SortForwardTransparentJob, sort, JobFence());

    ShaderPassState& state = GetDefaultPassContext();
    // The shadow maps before the draws, which set each light's shadow values as they draw it.
    const bool shadowed = opaque && SetupForwardShadows(context, *loop, cullResults, state);
    device->SetViewMatrix(context.worldToCamera);
    if (clearCamera && context.camera != nullptr)
        context.camera->Clear(false);
    context.renderLoop->ExecuteCameraEvent(opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, state);
    ScheduleForwardDrawJobs(*loop, sortFence, opaque, state);
    WaitForJobFence(sortFence);
    device->SetViewMatrix(context.worldToCamera);
    context.renderLoop->ExecuteCameraEvent(opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, state);
    if (shadowed)
    {
        ClearShadowKeywords(state);
        FinishForwardShadows(loop->shadows);
    }
    ReleaseGraphicsJobData(loop);
}

void RenderForwardLeftovers(int32_t, RenderLoopContext& context, CullResults& cullResults, dynamic_array<RenderObjectData>& objects,
    const DeferredPathOutput&)
{
    RenderForwardObjects(context, objects, cullResults, true, true, false, 0x80);
}
