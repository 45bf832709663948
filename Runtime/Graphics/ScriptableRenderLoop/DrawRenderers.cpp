// DrawRenderers: preparing a command's render objects on a job, their order, and drawing the
// ranges through the batch renderer.
#include "Runtime/Graphics/ScriptableRenderLoop/DrawRenderers.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/PerObjectLightCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullResults.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/ReflectionProbeDefaults.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Hash32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns a draw command over culled nodes into sorted per-pass objects and draws them in ranges
// that may run on several threads. DrawRenderersRecordList collects the commands with Add, starts
// their jobs in PrepareAll, draws one per Execute and drops the rest in Clear. Prepare copies what
// the job needs and schedules FilterAndSortJob, which fills the objects, the ranges and the
// callback cursors. Execute hands the ranges and the job's fence to the device, and
// DrawRangeCallback leads each into DrawRange. DrawRenderersJobData is the shared state: the job
// writes it, the ranges only read it.
DrawRenderersJobData::DrawRenderersJobData()
    : GfxRenderJobData(kMemTempJobAlloc), objects(kMemTempJobAlloc), settings(), cullResults(nullptr), filter(),
      stateOverrides(kMemTempJobAlloc), overrideMaterial(nullptr), sharedSceneData(nullptr), lightLists(nullptr), sceneLighting(),
      defaultReflection(), visibleNodeCount(0), plannedJobCount(0), ranges(), rangeCount(0), callbackCursors(), callbackQueues()
{
}

DrawRenderersJobData::~DrawRenderersJobData()
{
    // The job reads what is freed here.
    WaitForJobFence(fence);
    if (sharedSceneData != nullptr)
        ReleaseSharedSceneRenderData(sharedSceneData);
    if (overrideMaterial != nullptr)
    {
        // The struct comes from KAVRI_MALLOC and no destructor runs for it, so the state block
        // reference taken in Prepare is given back by hand before the memory is freed.
        if (overrideMaterial->state != nullptr)
            overrideMaterial->state->Release();
        KAVRI_FREE(kMemTempJobAlloc, overrideMaterial);
    }
}

// The decode values given here are placeholders for a context made on its own; Execute overwrites
// both before it hands the context to the device.
DrawRangeContext::DrawRangeContext(int32_t index)
    : GfxRenderJob(kMemTempJobAlloc), rangeIndex(index), staticLightmapDecode(1.0f, 1.0f, 0.0f, 0.0f), dynamicLightmapDecode(1.0f, 1.0f, 0.0f, 0.0f)
{
}

namespace
{
// The low 12 bits are shifted out, so two nodes without a group can still hold different words.
// Compare asks this first to keep those leftover bits from deciding their order.
bool HasNoSortingGroup(const RenderNode& node)
{
    return (node.sortingGroupWord >> 12) == kSortingGroupNone;
}

// Copying the bytes reads the float's bit pattern without breaking the aliasing rules; -4.0f gives
// 0xC0800000. Compare takes its distance buckets from the top byte.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

ShaderTagID DefaultUnlitPassName()
{
    return kPassTypeTagIDs[kPassSRPDefaultUnlit];
}

// The subshader the shader draws with; -1 without a runtime form.
int32_t SelectedSubShader(Shader* shader)
{
    const RuntimeShader* form = GetMaterialRuntimeForm(shader);
    return form != nullptr ? form->GetSelectedSubShaderIndex() : -1;
}

bool IsPassNameDisabled(const MaterialStateBlock& block, ShaderTagID name)
{
    return std::find(block.disabledPasses.begin(), block.disabledPasses.end(), name) != block.disabledPasses.end();
}

// The first pass of the subshader drawn for the name: its "LIGHTMODE" equals the name, and a pass
// without one answers only the default unlit name; -1 when none does.
int32_t FindPassForName(Shader* shader, int32_t subShader, ShaderTagID name)
{
    const int32_t count = GetShaderPassCountOfSubShader(shader, subShader);
    for (int32_t p = 0; p < count; ++p)
    {
        const ShaderTagID lightMode = GetShaderPass(shader, subShader, p)->GetTag(kShaderTagLightMode);
        if (lightMode != kShaderTagIDNone ? lightMode == name : name == DefaultUnlitPassName())
            return p;
    }
    return -1;
}

// Packs three hashes: bits 0 to 15 from the custom properties, 16 to 23 from the block's shader
// ID, 24 to 31 from the keyword hash xor the drawn shader's ID. A property hash ending in 0x5678,
// both shader IDs 0x104 and a keyword hash ending in 0x2A give 0x2E045678. Different states can
// share a key, so it serves only to sort like objects together; DrawRange compares the real
// material and pass. Blocks with instancing variants leave out the property bits, so that
// differing properties do not keep their objects apart.
uint32_t MakeBatchKey(const RenderNode& node, const MaterialStateBlock& block, const Shader* shader)
{
    const uint32_t propertyBits = block.HasFlag(MaterialStateBlock::kInstancingVariants) ? 0u : (node.customPropertiesHash & 0xFFFFu);
    const uint32_t blockShader = block.shader != nullptr ? uint32_t(block.shader->GetInstanceID()) : 0u;
    const uint32_t shaderID = shader != nullptr ? uint32_t(shader->GetInstanceID()) : 0u;
    const uint32_t keywordHash = ComputeHash32(block.keywords.words, sizeof(block.keywords.words), kEngineHash32Seed);
    return propertyBits | ((blockShader & 0xFFu) << 16) | (((keywordHash ^ shaderID) & 0xFFu) << 24);
}

// A node is skipped only when bit 1 is clear, its matrix matches the previous one within 1e-5 and
// the mode in bits 2 and 3 is not 2. An unmoved node with flagByte 0x04 (mode 1) is skipped, while
// 0x08 (mode 2) or 0x02 keeps it.
bool MotionVectorsSkipNode(const RenderNode& node)
{
    const int32_t mode = (node.flagByte >> 2) & 3;
    return (node.flagByte & 2) == 0 && Matrix4x4f::NearlyEqual(node.worldMatrix, node.previousWorldMatrix, 1e-5f) && mode != 2;
}
}

namespace DrawRenderers
{
// Returns null when there is nothing to prepare, with an error only for missing cull results.
// Otherwise the caller holds the returned data and must either pass it to Execute, which releases
// it, or release it itself.
DrawRenderersJobData* Prepare(const DrawRenderersRecord& record, JobBatch& batch)
{
    if (record.cullResults == nullptr)
    {
        ErrorString(kDrawRenderersNeedsCullResultsMessage);
        return nullptr;
    }
    const int32_t n = record.cullResults->GetVisibleNodeCount();
    if (n <= 0)
        return nullptr;

    DrawRenderersJobData* data = KAVRI_NEW(DrawRenderersJobData, kMemTempJobAlloc)();
    data->visibleNodeCount = n;
    // The number of ranges is planned from the nodes because the object count is known only after
    // the job has run. The cap matches the fixed arrays of ranges and callback cursors in the
    // data.
    data->plannedJobCount = std::min(CalculateJobCount(n, kDrawRendererNodesPerJob), int(kMaxDrawRendererRanges));
    data->settings = record.settings;
    data->cullResults = record.cullResults;
    data->filter = record.filter;
    data->stateOverrides.assign(record.stateOverrides.begin(), record.stateOverrides.end());
    data->lightLists = &record.cullResults->common.perObjectLights;
    // The lighting settings and the probe manager belong to the main thread, where records are
    // prepared; the ranges only read what is taken here.
    const int32_t configuration = record.settings.rendererConfiguration;
    if ((configuration & (kRendererConfigLightProbes | kRendererConfigLightProbeProxyVolume)) != 0)
        FillSceneLightingData(data->sceneLighting, GetLightmapSettings(), GetRenderSettings());
    if ((configuration & kRendererConfigReflectionProbes) != 0)
        GetDefaultReflectionProbeBlend(data->defaultReflection);

    // An ID that gives no Material leaves overrideMaterial null, and the nodes then draw with
    // their own materials. An object already in memory is used before a load is tried.
    if (record.settings.overrideMaterialInstanceID != 0)
    {
        const int32_t id = record.settings.overrideMaterialInstanceID;
        Object* object = FindObjectByInstanceID(id);
        if (object == nullptr)
            object = LoadObjectByInstanceID(id);
        if (object != nullptr && object->Is<Material>())
        {
            Material* material = static_cast<Material*>(object);
            DrawRenderersOverrideMaterial* overrideMaterial =
                static_cast<DrawRenderersOverrideMaterial*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(DrawRenderersOverrideMaterial)));
            overrideMaterial->state = material->AcquireStateBlock();
            overrideMaterial->shader = material->GetShader();
            overrideMaterial->passIndex = record.settings.overrideMaterialPassIndex;
            data->overrideMaterial = overrideMaterial;
        }
    }

    // The job and the ranges read the node queue through this pointer, so the reference has to be
    // taken before the job is scheduled. The destructor gives it back.
    data->sharedSceneData = record.cullResults->common.sharedSceneData;
    RetainSharedSceneRenderData(data->sharedSceneData);
    batch.ScheduleJob(data->fence, FilterAndSortJob, data, JobFence());
    return data;
}

// The steps depend on each other: the ranges are cut from the final object order, and the callback
// cursors follow from the ranges, so a change to the order must come before the split.
void FilterAndSortJob(void* userData)
{
    DrawRenderersJobData& data = *static_cast<DrawRenderersJobData*>(userData);
    const RenderNodeQueue& queue = *data.sharedSceneData->queue;
    FilterNodes(queue, data.settings, data.filter, data.overrideMaterial, 0, data.visibleNodeCount, data.objects);
    const int32_t count = int32_t(data.objects.size());
    if (count == 0)
    {
        // With no ranges, each DrawRangeCallback returns at its index test, so an empty result
        // draws no objects and runs none of the callback nodes.
        data.rangeCount = 0;
        return;
    }
    // Without flags the objects keep the order in which FilterNodes made them: by node, then
    // material slot, then pass index.
    if (data.settings.sortFlags != 0)
        Sort(queue.GetNodes(), data.settings.sortFlags, data.objects.data(), data.objects.data() + count);
    data.rangeCount = SplitIntoFixedJobRanges(data.ranges, count, data.plannedJobCount);

    // Walk the callback nodes once over the whole order, so that each range starts where the one
    // before it left off and every callback node runs exactly once across the ranges.
    const int32_t size = int32_t(queue.GetSize());
    // Callback nodes follow the renderer nodes in the queue, and their layer is compared with
    // render queue values. The walk stops at the first node beyond the limit, so it relies on them
    // being in ascending layer order.
    int32_t cursor = queue.GetRendererNodeCount();
    while (cursor < size && queue.GetNode(uint32_t(cursor)).layer < data.filter.renderQueueMin)
        ++cursor;
    int32_t lastQueue = data.filter.renderQueueMin;
    for (int32_t r = 0; r < data.rangeCount; ++r)
    {
        // This walk must advance just as runCallbacks does in DrawRange, or callbacks would be run
        // twice or missed. With a minimum of 2000, callbacks at 2500 and 3000 and ranges holding
        // queues 2000 and 3000, both ranges start at the 2500 callback with last queue 2000; the
        // first passes neither, and the second runs both before its first object.
        data.callbackCursors[r] = cursor;
        data.callbackQueues[r] = lastQueue;
        const BlockRange& range = data.ranges[r];
        for (int32_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            const int32_t objectQueue = data.objects[size_t(i)].renderQueue;
            if (objectQueue <= lastQueue)
                continue;
            while (cursor < size && queue.GetNode(uint32_t(cursor)).layer <= objectQueue)
                ++cursor;
            lastQueue = objectQueue;
        }
    }
}

// Expands the nodes from first up to, but not including, end into one object per node, material
// slot and pass, appended to out. Nodes are dropped by motion and layer first, slots then by
// render queue and pass names, so the costlier shader lookups run only for what is left.
void FilterNodes(const RenderNodeQueue& queue, const DrawRendererSettings& settings, const FilterSettings& filter,
    const DrawRenderersOverrideMaterial* overrideMaterial, int32_t first, int32_t end, dynamic_array<DrawRenderObject>& out)
{
    // Negative slots are unused and are squeezed out here, so the loop over the names below needs
    // no test for them.
    ShaderTagID names[kDrawRendererPassNameSlots];
    int32_t nameCount = 0;
    for (int32_t slot = 0; slot < kDrawRendererPassNameSlots; ++slot)
        if (settings.shaderPassNames[slot] >= 0)
            names[nameCount++] = settings.shaderPassNames[slot];

    const bool motionVectors = (settings.rendererConfiguration & kRendererConfigMotionVectors) != 0;
    const float* m = settings.sortCameraMatrix.m_Data;
    dynamic_array<int32_t> passes(kMemTempJobAlloc);
    for (int32_t nodeIndex = first; nodeIndex < end; ++nodeIndex)
    {
        const RenderNode& node = queue.GetNode(uint32_t(nodeIndex));
        if (motionVectors && MotionVectorsSkipNode(node))
            continue;
        // The range test has to come before the shift, since shifting a 32-bit value by a negative
        // amount or by more than 31 is undefined. A node on layer 3 passes when the mask has bit
        // 3, value 8.
        if (node.layer < 0 || node.layer > 31 || (filter.layerMask & (1u << node.layer)) == 0)
            continue;

        const Vector3f center = node.worldAABB.GetCenter();
        // Third row of the world-to-camera matrix (column-major).
        const float viewZ = m[2] * center.x + m[6] * center.y + m[10] * center.z + m[14];
        // In both modes a smaller value means farther away. With the camera at the origin, centers
        // at view z -10 and -2 on the axis give -100 and -4 by squared distance, or -10 and -2
        // when orthographic, so ascending order is back to front.
        float sortDistance;
        if (settings.sortOrthographic != 0)
            sortDistance = viewZ;
        else
        {
            const Vector3f d = center - settings.sortCameraPosition;
            sortDistance = -(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        // A positive fudge makes the node count as farther: -100 with a fudge of 5 becomes -105
        // and is drawn earlier in back-to-front order. In perspective the fudge is applied to a
        // squared distance.
        sortDistance -= node.sortingFudge;

        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            const RenderNodeMaterial& entry = node.materials[slot];
            MaterialStateBlock* block = entry.state;
            if (block == nullptr || block->shader == nullptr)
                continue;
            const int32_t renderQueue = GetRenderNodeMaterialQueue(entry, true);
            if (renderQueue < filter.renderQueueMin || renderQueue > filter.renderQueueMax)
                continue;
            const int32_t subShader = SelectedSubShader(block->shader);
            if (subShader < 0)
                continue;
            passes.clear();
            for (int32_t k = 0; k < nameCount; ++k)
            {
                if (IsPassNameDisabled(*block, names[k]))
                    continue;
                const int32_t pass = FindPassForName(block->shader, subShader, names[k]);
                if (pass >= 0)
                    passes.push_back(pass);
            }
            if (passes.empty())
                continue;

            Shader* shader = block->shader;
            int32_t drawn = subShader;
            // The override comes in only after the node's own material has passed the queue,
            // subshader and pass name tests. Those still decide whether a slot is drawn and under
            // which render queue; the override decides what it is drawn with.
            if (overrideMaterial != nullptr)
            {
                passes.clear();
                block = overrideMaterial->state;
                shader = overrideMaterial->shader;
                drawn = SelectedSubShader(shader);
                // A negative pass index means pass 0. An index at or past the pass count of the
                // override's subshader leaves the list empty, and the slot is then not drawn.
                const int32_t pass = std::max(overrideMaterial->passIndex, 0);
                if (block != nullptr && drawn >= 0 && pass < GetShaderPassCountOfSubShader(shader, drawn))
                    passes.push_back(pass);
                if (passes.empty())
                    continue;
            }
            // Passes are emitted in the subshader's order, not the order of the names: names that
            // find passes 2 and 0 give 0 and then 2.
            std::sort(passes.begin(), passes.end());

            DrawRenderObject object;
            object.shader = shader;
            object.batchKey = MakeBatchKey(node, *block, shader);
            object.nodeIndex = nodeIndex;
            object.renderQueue = int16_t(renderQueue);
            // The sub-mesh counts from the node's first one, while the material slot counts from
            // 0: slot 1 of a node whose first sub-mesh is 4 draws sub-mesh 5.
            object.subMeshIndex = uint16_t(slot + node.firstSubMesh);
            object.materialSlot = uint16_t(slot);
            object.sortDistance = sortDistance;
            object.viewDepth = -viewZ;
            // The mesh ID goes into the high half and the sub-mesh into the low half, so one
            // comparison in Compare groups by mesh first. Mesh 3 with sub-mesh 5 gives 0x00030005.
            object.subMeshWord = uint32_t(object.subMeshIndex) | (node.meshRenderID << 16);
            object.material = block;
            for (int32_t pass : passes)
            {
                object.pass = GetShaderPass(shader, drawn, pass);
                object.passIndex = pass;
                out.push_back(object);
            }
        }
    }
}

// Walks the keys in a fixed order whatever the order of the flags: a key decides only when its
// flag is set and the two values differ, otherwise the next is tried. It has to stay a strict
// less-than, giving false for equal objects, because the sort relies on that.
bool Compare(const RenderNode* nodes, int32_t sortFlags, const DrawRenderObject& a, const DrawRenderObject& b)
{
    const RenderNode& nodeA = nodes[a.nodeIndex];
    const RenderNode& nodeB = nodes[b.nodeIndex];
    if ((sortFlags & kDrawRendererSortSortingKey) != 0 && nodeA.sortingKey != nodeB.sortingKey)
        return nodeA.sortingKey < nodeB.sortingKey;
    if ((sortFlags & kDrawRendererSortRenderQueue) != 0 && a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if ((sortFlags & kDrawRendererSortBackToFront) != 0)
    {
        if (a.sortDistance != b.sortDistance)
        {
            if (std::isnan(a.sortDistance) || std::isnan(b.sortDistance))
                return false;
            return a.sortDistance < b.sortDistance;
        }
        // The group word is compared as soon as one of the two nodes is in a group; for two nodes
        // without one it is passed over, whatever their low bits hold.
        if (!(HasNoSortingGroup(nodeA) && HasNoSortingGroup(nodeB)) && nodeA.sortingGroupWord != nodeB.sortingGroupWord)
            return nodeA.sortingGroupWord < nodeB.sortingGroupWord;
        if (nodeA.canvasWord != nodeB.canvasWord)
            return nodeA.canvasWord < nodeB.canvasWord;
        // Materials of one node share its distance, so the slot settles their order. Without this,
        // the batch key in the state change step could swap them.
        if (a.nodeIndex == b.nodeIndex && a.batchKey != b.batchKey && a.materialSlot != b.materialSlot)
            return a.materialSlot < b.materialSlot;
    }
    if ((sortFlags & kDrawRendererSortQuantizedFrontToBack) != 0)
    {
        // The top byte holds the sign and the seven high exponent bits, so a bucket spans a factor
        // of four. Distances -4 and -7 both give 0xC0 and -100 gives 0xC2, so nearer objects come
        // first while those within a bucket are left to the state keys. The raw bits grow with the
        // magnitude of a negative number, which is what turns the order round.
        const uint32_t bucketA = FloatBits(a.sortDistance) >> 24;
        const uint32_t bucketB = FloatBits(b.sortDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if ((sortFlags & kDrawRendererSortStateChanges) != 0)
    {
        // Statically batched nodes come before all others, which keeps them in one run instead of
        // being split by the lightmap and mesh keys used for the rest.
        const bool staticA = nodeA.staticBatchSubMeshCount != 0;
        const bool staticB = nodeB.staticBatchSubMeshCount != 0;
        if (staticA != staticB)
            return staticA;
        // This branch always returns, so two static objects that agree on batch key, mesh and
        // first sub-mesh count as equal and do not reach the canvas or node index steps.
        if (staticA)
        {
            if (a.batchKey != b.batchKey)
                return a.batchKey < b.batchKey;
            if (nodeA.meshRenderID != nodeB.meshRenderID)
                return int32_t(nodeA.meshRenderID) < int32_t(nodeB.meshRenderID);
            if (nodeA.firstSubMesh != nodeB.firstSubMesh)
                return nodeA.firstSubMesh < nodeB.firstSubMesh;
            return false;
        }
        // The dynamic index fills the high half and therefore weighs more: static 2 with dynamic 1
        // gives 0x00010002. DrawRange packs the pair the same way when it tests for a join, so
        // neighbours in this order can share a batch.
        const uint32_t lightmapsA = uint32_t(nodeA.lightmapIndex) | (uint32_t(nodeA.lightmapIndexDynamic) << 16);
        const uint32_t lightmapsB = uint32_t(nodeB.lightmapIndex) | (uint32_t(nodeB.lightmapIndexDynamic) << 16);
        if (lightmapsA != lightmapsB)
            return lightmapsA < lightmapsB;
        if (a.batchKey != b.batchKey)
            return a.batchKey < b.batchKey;
        // This key runs downwards, unlike the ones before it: the higher mesh ID comes first and,
        // within a mesh, the higher sub-mesh.
        if (a.subMeshWord != b.subMeshWord)
            return a.subMeshWord > b.subMeshWord;
    }
    // The canvas word sorts downwards here but upwards in the back-to-front step, so with both
    // flags set the earlier step decides.
    if ((sortFlags & kDrawRendererSortCanvasOrder) != 0 && nodeA.canvasWord != nodeB.canvasWord)
        return nodeA.canvasWord > nodeB.canvasWord;
    return a.nodeIndex < b.nodeIndex;
}

// The nodes pointer has to be the start of the whole queue, not of a slice, because Compare looks
// nodes up by the objects' nodeIndex.
void Sort(const RenderNode* nodes, int32_t sortFlags, DrawRenderObject* first, DrawRenderObject* last)
{
    RenderLoopIntroSort(first, last, int(last - first),
        [nodes, sortFlags](const DrawRenderObject& a, const DrawRenderObject& b) { return Compare(nodes, sortFlags, a, b); });
}

// Uses up the caller's reference on each path, so data must not be touched after the call. Without
// a device nothing is drawn and the data is just released; its destructor waits for the job.
void Execute(DrawRenderersJobData* data)
{
    if (data == nullptr)
        return;
    // One context per planned range: the job may still be running, so its range count is read only
    // by the callbacks, after the device has waited for the job.
    const int32_t count = data->plannedJobCount;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && count > 0)
    {
        // Here, once: the ranges may run on several threads and only read the lists.
        const int32_t configuration = data->settings.rendererConfiguration;
        if ((configuration & (kRendererConfigLightIndices | kRendererConfigEightLightIndices)) != 0 && data->lightLists != nullptr)
            data->lightLists->Wait();
        Vector4f staticDecode, dynamicDecode;
        GetLightmapDecodeValues(GetLightmapSettings(), staticDecode, dynamicDecode);
        DrawRangeContext* contexts[kMaxDrawRendererRanges];
        const ShaderPassState& global = GetDefaultPassContext();
        for (int32_t i = 0; i < count; ++i)
        {
            contexts[i] = KAVRI_NEW(DrawRangeContext, kMemTempJobAlloc)(i);
            // Each range changes keywords and lightmap values in its pass state while it draws. A
            // copy per context keeps ranges on different threads from writing to the same state.
            contexts[i]->passState.CopyFrom(global);
            contexts[i]->staticLightmapDecode = staticDecode;
            contexts[i]->dynamicLightmapDecode = dynamicDecode;
        }
        // The fence goes along so that no callback runs before FilterAndSortJob has filled the
        // ranges. The array cast holds only while GfxRenderJob sits at the very start of
        // DrawRangeContext.
        device->ExecuteRenderJobs(count, DrawRangeCallback, reinterpret_cast<GfxRenderJob* const*>(contexts), data, data->fence);
        for (int32_t i = 0; i < count; ++i)
            contexts[i]->Release();
    }
    data->Release();
}

void Release(DrawRenderersJobData*)
{
}

void DrawRangeCallback(GfxRenderJob* job, GfxRenderJobData* userData)
{
    DrawRangeContext& context = *static_cast<DrawRangeContext*>(job);
    const DrawRenderersJobData& data = *static_cast<const DrawRenderersJobData*>(userData);
    // The contexts were planned from the node count, but the job may make fewer ranges. With 4
    // planned and 2 made, the contexts 2 and 3 return here without drawing.
    if (context.rangeIndex >= data.rangeCount)
        return;
    SetLightmapDecodeValues(context.staticLightmapDecode, context.dynamicLightmapDecode, context.passState);
    const BlockRange& range = data.ranges[context.rangeIndex];
    DrawRange(data.objects.data() + range.startIndex, range.rangeSize, data, context.rangeIndex, context.passState, *context.device);
}
} // namespace DrawRenderers

DrawRenderersRecordList::DrawRenderersRecordList() : m_Records(kMemTempAlloc), m_Prepared(kMemTempAlloc) {}

DrawRenderersRecordList::~DrawRenderersRecordList()
{
    Clear();
}

// Returns the record's index, which is also its place in m_Prepared after PrepareAll. The cull
// results are held by plain pointer and their light lists are read while drawing, so they must
// live until the record has been drawn. The overrides are copied; null or a count of 0 means none.
int32_t DrawRenderersRecordList::Add(ScriptableCullResults* cullResults, const DrawRendererSettings& settings, const FilterSettings& filter,
    const RenderStateMapEntry* overrides, int32_t overrideCount)
{
    DrawRenderersRecord& record = m_Records.emplace_back();
    record.settings = settings;
    record.cullResults = cullResults;
    record.filter = filter;
    if (overrides != nullptr && overrideCount > 0)
        record.stateOverrides.assign(overrides, overrides + overrideCount);
    return int32_t(m_Records.size() - 1);
}

// Key 0 makes the block the default entry, so Find returns it whatever render type the shader has.
int32_t DrawRenderersRecordList::AddWithStateBlock(ScriptableCullResults* cullResults, const DrawRendererSettings& settings,
    const FilterSettings& filter, const RenderStateBlock& block)
{
    const RenderStateMapEntry entry = {0, block};
    return Add(cullResults, settings, filter, &entry, 1);
}

// Starts after the records already prepared, so it can be called again as more are added: with 3
// prepared and 5 recorded it handles 3 and 4. A null result is stored too, which keeps both lists
// on the same indices.
void DrawRenderersRecordList::PrepareAll(JobBatch& batch)
{
    for (size_t i = m_Prepared.size(); i < m_Records.size(); ++i)
        m_Prepared.push_back(DrawRenderers::Prepare(m_Records[i], batch));
}

// The slot is cleared before the call because DrawRenderers::Execute releases the data. A second
// call for the same index finds null and draws nothing, as does an index that has not been
// prepared.
void DrawRenderersRecordList::Execute(int32_t recordIndex)
{
    if (recordIndex < 0 || size_t(recordIndex) >= m_Prepared.size())
        return;
    DrawRenderersJobData* data = m_Prepared[size_t(recordIndex)];
    m_Prepared[size_t(recordIndex)] = nullptr;
    DrawRenderers::Execute(data);
}

// Slots that were executed are null by now, so only unused data is released. Indices from Add
// start at 0 again afterwards, and earlier ones no longer hold.
void DrawRenderersRecordList::Clear()
{
    for (DrawRenderersJobData* data : m_Prepared)
    {
        DrawRenderers::Release(data);
        // Prepared but never executed: its job still holds the scene data.
        if (data != nullptr)
            data->Release();
    }
    m_Prepared.clear_dealloc();
    m_Records.clear_dealloc();
}

// Creates a device object only for the groups named in the mask; the others stay zero from the
// initializer. A mask with the blend and depth bits gives two objects and leaves raster and
// stencil empty. The stencil reference is copied whether or not the stencil bit is set.
RenderStateOverride CreateRenderStateObjects(GfxDevice& device, const RenderStateBlock& block)
{
    RenderStateOverride result = {};
    result.mask = uint8_t(block.mask & 0xF);
    result.stencilRef = block.stencilReference;
    if ((block.mask & kOverrideBlend) != 0)
    {
        GfxBlendState blend = {};
        for (int t = 0; t < kMaxSupportedRenderTargets; ++t)
        {
            const ScriptRenderTargetBlendState& source = block.blendState.renderTargets[t];
            RenderTargetBlendState& target = blend.renderTarget[t];
            target.writeMask = source.writeMask;
            target.srcBlend = source.sourceColorBlend;
            target.dstBlend = source.destinationColorBlend;
            target.srcBlendAlpha = source.sourceAlphaBlend;
            target.dstBlendAlpha = source.destinationAlphaBlend;
            target.blendOp = source.colorBlendOperation;
            target.blendOpAlpha = source.alphaBlendOperation;
        }
        blend.separateMRTBlend = block.blendState.separateMRTBlend;
        blend.alphaToMask = block.blendState.alphaToMask;
        result.blend = device.CreateBlendState(blend);
    }
    if ((block.mask & kOverrideRaster) != 0)
    {
        GfxRasterState raster = {};
        raster.cullMode = block.rasterState.cullMode;
        raster.depthBias = float(block.rasterState.depthBias);
        raster.slopeScaledDepthBias = block.rasterState.slopeScaledDepthBias;
        raster.depthClip = block.rasterState.depthClip;
        result.raster = device.CreateRasterState(raster);
    }
    if ((block.mask & kOverrideDepth) != 0)
    {
        GfxDepthState depth = {};
        depth.depthWrite = block.depthState.writeEnabled;
        depth.depthFunc = block.depthState.compareFunction;
        result.depth = device.CreateDepthState(depth);
    }
    if ((block.mask & kOverrideStencil) != 0)
    {
        const ScriptStencilState& source = block.stencilState;
        GfxStencilState stencil = {};
        stencil.stencilEnable = source.enabled;
        stencil.readMask = source.readMask;
        stencil.writeMask = source.writeMask;
        stencil.stencilFuncFront = source.compareFront;
        stencil.stencilPassOpFront = source.passFront;
        stencil.stencilFailOpFront = source.failFront;
        stencil.stencilZFailOpFront = source.zFailFront;
        stencil.stencilFuncBack = source.compareBack;
        stencil.stencilPassOpBack = source.passBack;
        stencil.stencilFailOpBack = source.failBack;
        stencil.stencilZFailOpBack = source.zFailBack;
        result.stencil = device.CreateStencilState(stencil);
    }
    return result;
}


// The first entry for a key wins, and later ones with the same key create no device states. Keys
// 7, 3, 7 end up as 3, 7 with the first 7's states. The insert at the lower bound keeps the array
// sorted, which the binary search in Find depends on.
DrawRenderersStateOverrides::DrawRenderersStateOverrides(GfxDevice& device, const dynamic_array<RenderStateMapEntry>& entries)
    : m_ByKey(kMemTempJobAlloc)
{
    const auto keyLess = [](const Entry& entry, int32_t key) { return entry.key < key; };
    for (const RenderStateMapEntry& entry : entries)
    {
        if (entry.renderTypeKey == 0)
        {
            if (!m_HasDefault)
            {
                m_Default = CreateRenderStateObjects(device, entry.stateBlock);
                m_HasDefault = true;
            }
        }
        else
        {
            Entry* at = std::lower_bound(m_ByKey.begin(), m_ByKey.end(), entry.renderTypeKey, keyLess);
            if (at == m_ByKey.end() || at->key != entry.renderTypeKey)
                m_ByKey.insert(at, Entry{entry.renderTypeKey, CreateRenderStateObjects(device, entry.stateBlock)});
        }
    }
}

// An exact render type match comes before the default, and null means the shader has no override.
// The returned pointer leads into this object, so it is good only as long as the object lives.
// Without entries the tag lookup is skipped.
const RenderStateOverride* DrawRenderersStateOverrides::Find(Shader* shader) const
{
    if (m_ByKey.empty() && !m_HasDefault)
        return nullptr;
    const int32_t renderType = FindShaderTagValue(shader, kShaderTagRenderType, false);
    const Entry* found = std::lower_bound(m_ByKey.begin(), m_ByKey.end(), renderType,
        [](const Entry& entry, int32_t key) { return entry.key < key; });
    if (found != m_ByKey.end() && found->key == renderType)
        return &found->states;
    return m_HasDefault ? &m_Default : nullptr;
}

namespace
{
int32_t BuiltinVector(int32_t index)
{
    return int32_t(kBuiltinVectorTag | uint32_t(index));
}

// Writes the value to the device's builtin table and records it in the batch as well. Objects
// still pending would be drawn with the new value, so callers flush them first.
void SetPerObjectVector(BatchRenderer& batch, BuiltinShaderParamValues& builtins, int32_t index, const Vector4f& value)
{
    builtins.vectors[index] = value;
    builtins.dirty = 1;
    batch.AppendPerObjectVector(BuiltinVector(index), value);
}

// Only the sign matters to the batch: 0.3 gives 1, -0.3 gives -1 and 0 gives 0. The amount itself
// is recorded per object through RecordLODFade.
int32_t LODFadeSign(float fade)
{
    return fade > 0.0f ? 1 : (fade < 0.0f ? -1 : 0);
}

// What the previous object set, so that unchanged values are not written again.
struct DrawRangeCache
{
    uint32_t lightStart = 0;
    // No real count is -1, so the first object of a range records its lights even when it has
    // none.
    int32_t lightCount = -1;
    const MaterialStateBlock* material = nullptr;
    const ShaderPass* pass = nullptr;
    // Real keys run from -2 to 3, so this value matches none of them and the next object has to
    // apply its pass.
    int32_t stateKey = 0x7FFFFFFF;
    uint32_t lightmapIndices = 0;
    uint32_t requestFlags = 0;
    uint32_t propertiesHash = 0;

    // After a callback node only the light list still holds (the probes keep their own).
    void ResetAfterCallback()
    {
        material = nullptr;
        pass = nullptr;
        stateKey = 0x7FFFFFFF;
        lightmapIndices = 0xFFFFFFFFu;
    }
};

// The per-object probe values a range's renderer configuration asks for: SH from the light probes
// (1), proxy-volume values (4), the reflection probe blend (2), each recorded only on a change.
// Every range starts from the scene's default reflection; without the bits nothing is touched.
class DrawRangeProbes
{
public:
    DrawRangeProbes(BatchRenderer& batch, ShaderPassState& state, const DrawRenderersJobData& data)
        : m_Batch(batch), m_Builtins(batch.GetBuiltins()), m_Data(data), m_Configuration(data.settings.rendererConfiguration),
          m_Reflection(data.defaultReflection)
    {
        if ((m_Configuration & kRendererConfigLightProbes) != 0)
            ResetProbeState(m_Builtins, m_Probes, &m_Batch, &state, nullptr);
        if ((m_Configuration & kRendererConfigLightProbeProxyVolume) != 0)
        {
            ResetProbeVolumeParams(m_Builtins, m_VolumeTracking, 0, 0);
            GetDefaultProbeVolumeData(m_Volume);
        }
        if ((m_Configuration & kRendererConfigReflectionProbes) != 0)
            RecordReflectionProbes(m_Builtins, m_Batch, m_Reflection);
    }

    // A callback node may have set proxy-volume values of its own: the next node records its again.
    // The reflection probes still hold.
    void ResetAfterCallback() { m_VolumeTracking.currentVolume = 0xFFFE; }

    // Gives the request flags the node draws with.
    uint32_t SetForNode(const RenderNode& node, uint32_t requestFlags)
    {
        const bool probes = (m_Configuration & kRendererConfigLightProbes) != 0;
        const bool volumes = (m_Configuration & kRendererConfigLightProbeProxyVolume) != 0;
        if (probes || volumes)
        {
            const int32_t usage = GetRenderNodeLightingMode(m_Data.sceneLighting, node, volumes);
            if (probes)
            {
                SetAmbientProbeForNode(m_Batch, m_Probes, m_Data.sceneLighting, node, usage);
                // Probe-lit objects carry per-object SH that instanced draws do not spread.
                if (usage >= 2)
                    requestFlags &= ~uint32_t(kRenderNodeFlagInstancing);
            }
            // A node without a volume holds -1, which becomes 0xFFFF here. That differs from the
            // 0xFFFE set after a callback, so such a node is recorded again too.
            const uint16_t volumeIndex = uint16_t(node.lightProbeProxyVolumeIndex);
            // The usage is part of the test because it is recorded with the volume: two nodes in
            // the same volume but with different usage need their own parameters.
            if (volumes && (volumeIndex != m_VolumeTracking.currentVolume || usage != m_VolumeTracking.kind))
            {
                // The frame's snapshot of the volumes; an index it does not hold reads as the
                // neutral volume.
                const ProbeVolumeTable table = m_Data.sharedSceneData != nullptr ? m_Data.sharedSceneData->GetProbeVolumes() : ProbeVolumeTable{nullptr, 0};
                GetProbeVolumeData(table, node.lightProbeProxyVolumeIndex, m_Volume);
                RecordProbeVolumeParams(m_Builtins, m_Batch, m_Volume, usage, node.lightProbeProxyVolumeIndex != -1);
                m_VolumeTracking.currentVolume = volumeIndex;
                m_VolumeTracking.kind = usage;
            }
        }
        if ((m_Configuration & kRendererConfigReflectionProbes) != 0)
            SetReflectionProbesForNode(m_Builtins, m_Batch, node, m_Data.defaultReflection, m_Reflection);
        return requestFlags;
    }

private:
    BatchRenderer& m_Batch;
    BuiltinShaderParamValues& m_Builtins;
    const DrawRenderersJobData& m_Data;
    const int32_t m_Configuration;
    ProbeState m_Probes;
    ProbeVolumeTracking m_VolumeTracking;
    ProbeVolumeData m_Volume;
    ReflectionProbeBlend m_Reflection;
};
}

namespace DrawRenderers
{
// For each object in turn: run the callback nodes that are due, record the per-object values, then
// either join the pending batch or flush it and apply the pass anew. The objects pointer already
// starts at the range, while rangeIndex picks the callback cursor and tells the last range apart.
void DrawRange(const DrawRenderObject* objects, int32_t count, const DrawRenderersJobData& data, int32_t rangeIndex, ShaderPassState& state,
    GfxDevice& device)
{
    const RenderNodeQueue& queue = *data.sharedSceneData->queue;
    const DrawRendererSettings& settings = data.settings;
    const int32_t configuration = settings.rendererConfiguration;
    BatchRenderer batch(device, queue, (settings.drawFlags & kDrawRendererDynamicBatching) != 0,
        (settings.drawFlags & kDrawRendererInstancing) != 0);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    LightmapSTState lightmaps;
    lightmaps.Init(batch, device);
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &builtins);
    // Built once per range with the range's own device, so that looking up an override per object
    // creates no state objects.
    const DrawRenderersStateOverrides overrides(device, data.stateOverrides);
    // Read only: the lighting data is made on the main thread before anything draws.
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const SharedLightmapSettingsData* lighting = lightmapSettings != nullptr ? lightmapSettings->FindSharedLightingData() : nullptr;

    // Complete: Execute waited for their job before any range started.
    const PerObjectLightLists* lights = data.lightLists;
    const bool lightIndices = (configuration & (kRendererConfigLightIndices | kRendererConfigEightLightIndices)) != 0;

    const int32_t size = int32_t(queue.GetSize());
    int32_t cursor = data.callbackCursors[rangeIndex];
    int32_t lastQueue = data.callbackQueues[rangeIndex];
    DrawRangeCache cache;
    DrawRangeProbes probes(batch, state, data);
    // Advances the cursor shared by all calls in this range, so a node is passed once and not
    // visited again. It stops at the first node outside the window, which relies on ascending
    // layers.
    const auto runCallbacks = [&](auto inWindow) {
        bool flushed = false;
        for (; cursor < size && inWindow(queue.GetNode(uint32_t(cursor)).layer); ++cursor)
        {
            const RenderNode& callbackNode = queue.GetNode(uint32_t(cursor));
            if (callbackNode.customDraw != 1)
                continue;
            // Objects added so far come before the callback in draw order and have to be drawn
            // first. One flush is enough, since nothing is added to the batch inside this loop,
            // and it is left out when no callback runs.
            if (!flushed)
            {
                batch.Flush();
                flushed = true;
            }
            cache.ResetAfterCallback();
            probes.ResetAfterCallback();
            lightmaps.Init(batch, device);
            state.keywords.Disable(kKeywordInstancingOn);
            if (RenderNodeCustomDrawFunction draw = GetRenderNodeCustomDraw(callbackNode))
                draw(queue, uint32_t(cursor), state);
        }
    };

    for (int32_t i = 0; i < count; ++i)
    {
        const DrawRenderObject& object = objects[i];
        // Callbacks run before the first object whose queue reaches theirs. Between objects at
        // 2000 and 3000, callbacks at 2500 and at 3000 both run before the second object. Taking
        // the running maximum keeps unsorted objects from turning the walk back.
        if (object.renderQueue > lastQueue)
        {
            const int32_t reached = object.renderQueue;
            runCallbacks([reached](int32_t nodeQueue) { return nodeQueue <= reached; });
            lastQueue = reached;
        }
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        const bool mirrored = (node.transformType & 4) != 0;
        const int32_t fadeSign = LODFadeSign(node.lodFade);
        // Bit 0 holds the mirroring and the bits above it the fade sign. A mirrored node fading at
        // 0.5 gives 3, and an unmirrored one at -0.5 gives -2.
        const int32_t stateKey = (mirrored ? 1 : 0) | (fadeSign << 1);
        const uint32_t lightmapIndices = uint32_t(node.lightmapIndex) | (uint32_t(node.lightmapIndexDynamic) << 16);
        uint32_t requestFlags = node.flags;

        if (lightIndices && lights != nullptr)
        {
            const size_t nodeIndex = size_t(object.nodeIndex);
            uint32_t start = 0, end = 0;
            // A node's list ends where the next node's begins, so two offsets are needed and a
            // node without a following entry gets an empty list. Offsets 4 and 7 give three
            // lights, pairs 4 to 6. The top bit is masked off, and the clamps keep the pair of
            // bounds ordered and inside the array.
            if (nodeIndex + 1 < lights->offsets.size())
            {
                start = lights->offsets[nodeIndex] & 0x7FFFFFFFu;
                end = lights->offsets[nodeIndex + 1] & 0x7FFFFFFFu;
                end = std::min<uint32_t>(std::max(end, start), uint32_t(lights->pairs.size()));
                start = std::min(start, end);
            }
            const int32_t lightCount = int32_t(end - start);
            // The light indices are compared, not the offsets, so nodes with the same lights
            // stored at different places still share a batch. The loop stays inside the earlier
            // list because it runs only when both counts are equal.
            bool changed = lightCount != cache.lightCount;
            for (int32_t k = 0; !changed && k < lightCount; ++k)
                changed = lights->pairs[start + uint32_t(k)].lightIndex != lights->pairs[cache.lightStart + uint32_t(k)].lightIndex;
            if (changed)
            {
                // Pending objects were added under the old light values, so they must be drawn
                // before the values change.
                if (batch.HasPendingObjects())
                    batch.Flush();
                SetPerObjectVector(batch, builtins, kShaderVecLightIndicesOffsetAndCount, Vector4f(float(start), float(lightCount), 0.0f, 0.0f));
                if ((configuration & kRendererConfigEightLightIndices) != 0)
                {
                    float values[8] = {};
                    for (int32_t k = 0; k < std::min(lightCount, 8); ++k)
                        values[k] = float(lights->pairs[start + uint32_t(k)].lightIndex);
                    SetPerObjectVector(batch, builtins, kShaderVec4LightIndices0, Vector4f(values[0], values[1], values[2], values[3]));
                    // With 6 lights the second vector holds two indices and two zeros; with 4 or
                    // fewer it is left as it was.
                    if (lightCount > 4)
                        SetPerObjectVector(batch, builtins, kShaderVec4LightIndices1, Vector4f(values[4], values[5], values[6], values[7]));
                }
                cache.lightStart = start;
                cache.lightCount = lightCount;
            }
        }
        if ((configuration & kRendererConfigLightmaps) != 0)
        {
            lightmaps.SetForNode(node);
            // An index up to 0xFFFD drops the instancing bit, while 0xFFFE and 0xFFFF keep it. The
            // altered flags also count in the join test below.
            if (node.lightmapIndex <= 0xFFFD)
                requestFlags &= ~kRenderNodeFlagInstancing;
        }
        // Has to come before the join test, because it may clear the instancing bit of the flags
        // compared there.
        requestFlags = probes.SetForNode(node, requestFlags);
        RecordLODFade(fade, node.lodFade);
        if ((configuration & kRendererConfigMotionVectors) != 0)
        {
            // The previous matrix lives in a single builtin slot, so each object has to be drawn
            // before the next one overwrites it. With nothing pending, the join test then fails
            // and every object gets its own batch.
            if (batch.HasPendingObjects())
                batch.Flush();
            builtins.matrices[kShaderMatMatrixPreviousVP] = settings.previousViewProjection;
            builtins.matrices[kShaderMatMatrixNonJitteredVP] = settings.nonJitteredViewProjection;
            builtins.matrices[kShaderMatMatrixPreviousM] = node.previousWorldMatrix;
            const int32_t mode = (node.flagByte >> 2) & 3;
            // For flagByte 0x0A, bit 1 is set and the mode is 2, which gives (1, 0, -0.001, 0).
            builtins.vectors[kShaderVecMotionVectorsParams] =
                Vector4f((node.flagByte & 2) != 0 ? 1.0f : 0.0f, mode == 2 ? 0.0f : 1.0f, -0.001f, 0.0f);
            builtins.dirty = 1;
        }

        // Different per-renderer values share an instanced draw when the layout spreads them.
        const bool sameProperties = node.customPropertiesHash == cache.propertiesHash ||
            (batch.HasInstancingLayout() && (node.customProperties == nullptr || batch.GetInstancingLayout().CanUsePropertySheet(*node.customProperties)));
        // The cache is updated only when a batch opens, so each object is compared with the one
        // that opened it. Without pending objects the pass is applied again even if all values
        // match, since there is no batch to join.
        const bool joins = batch.HasPendingObjects() && object.material == cache.material && object.pass == cache.pass &&
            stateKey == cache.stateKey && lightmapIndices == cache.lightmapIndices && requestFlags == cache.requestFlags && sameProperties;
        if (!joins)
        {
            // The order matters: the old batch is drawn under its own keywords and values, then
            // the new ones are set, and ApplyShaderPass comes last so that it sees them all.
            batch.Flush();
            SetLODFadeKeywords(state, fadeSign);
            builtins.vectors[kShaderVecWorldTransformParams].w = mirrored ? -1.0f : 1.0f;
            builtins.dirty = 1;
            if ((configuration & kRendererConfigLightmaps) != 0 && lighting != nullptr)
                SetupLightmaps(*lighting, RendererLightmapIndices{node.lightmapIndex, node.lightmapIndexDynamic}, state);
            batch.ApplyShaderPass(state, object.material, object.shader, object.pass, object.passIndex, requestFlags, false, nullptr,
                overrides.Find(object.shader));
            cache.material = object.material;
            cache.pass = object.pass;
            cache.stateKey = stateKey;
            cache.lightmapIndices = lightmapIndices;
            cache.requestFlags = requestFlags;
            cache.propertiesHash = node.customPropertiesHash;
        }
        batch.Add(RenderNodeBatchPair{object.nodeIndex, object.subMeshIndex});
    }
    batch.Flush();
    // Only the last range made by the job runs the callbacks left after the final object, or each
    // range would run them. With the last object at 3000 and a maximum of 5000, a callback at 4000
    // is run here. Comparing with rangeCount, not the planned count, matters because planned
    // ranges may be missing.
    if (rangeIndex == data.rangeCount - 1)
    {
        const int32_t last = data.filter.renderQueueMax;
        runCallbacks([last](int32_t nodeQueue) { return nodeQueue <= last; });
    }
}
} // namespace DrawRenderers

// Fills the fields that FilterNodes and DrawRange read from the camera. The sort flags are reset
// to none, so a caller has to set its own order afterwards.
void InitializeSortSettings(Camera& camera, DrawRendererSettings& settings)
{
    settings.sortCameraMatrix = camera.GetWorldToCameraMatrix();
    settings.sortCameraPosition = camera.GetPosition();
    settings.sortFlags = kDrawRendererSortNone;
    const int32_t sortMode = camera.GetTransparencySortMode();
    // Mode 1 always sorts by distance to the camera position and mode 2 by depth along the view
    // axis; any other mode follows the camera's own projection.
    settings.sortOrthographic = sortMode == 1 ? 0 : (sortMode == 2 ? 1 : (camera.GetOrthographic() ? 1 : 0));
    settings.previousViewProjection = camera.GetPreviousViewProjection();
    Matrix4x4f projection = camera.GetNonJitteredProjectionMatrix();
    if (GfxDevice* device = GetGfxDevice())
        device->AdjustProjectionMatrixForDevice(projection, false, !GetGraphicsCaps().usesOpenGLTextureCoords);
    // Multiplied after the device adjustment, so the matrix that DrawRange binds for motion
    // vectors already follows the device's conventions. Without a device the projection goes in
    // unadjusted.
    MultiplyMatrices4x4Scalar(projection, settings.sortCameraMatrix, settings.nonJitteredViewProjection);
}
