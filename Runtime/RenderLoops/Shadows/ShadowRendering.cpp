// Shadow map set-up on the main thread, the drawing of a map and the caster draw jobs.
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Effects/BillboardCameraParams.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Renderer kinds drawn without the normal bias: particles, trails, lines and particle systems.
bool DrawsWithoutNormalBias(uint8_t typeByte)
{
    // The low six bits hold the kind and the top two hold the value IsTwoSided reads, so the mask
    // must come first. For 0x86 the kind is 6, inside the range 5 to 8, while the top bits give 2,
    // so that renderer is also two-sided.
    const int32_t kind = typeByte & 0x3F;
    return kind >= 5 && kind <= 8;
}

bool IsTwoSided(uint8_t typeByte)
{
    // Compares the two top bits as a number: 0x80 to 0xBF match, while 0xC0 and above give 3 and
    // do not.
    return (typeByte >> 6) == 2;
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4Scalar(a, b, out);
    return out;
}

bool IsEmptyBox(const BoundsMinMax& box)
{
    // All three axes must be inverted, as in a box that nothing was ever added to. The comparisons
    // are strict, so a box shrunk to one point still counts as a receiver.
    return box.m_Min.x > box.m_Max.x && box.m_Min.y > box.m_Max.y && box.m_Min.z > box.m_Max.z;
}

void SetBuiltinVector(GfxDevice& device, int32_t index, const Vector4f& value)
{
    // The value and the dirty flag go together; DrawShadowCasterShare, which writes the bias
    // vector directly, raises the flag by hand for the same reason.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[index] = value;
    builtins.dirty = 1;
}

// The view and projection a share draws with.
void GetShareView(const ShadowMapJobData& data, int32_t view, Matrix4x4f& outView, Matrix4x4f& outProjection)
{
    // The index means a cube face for a point light and a cascade for a directional one, and is
    // ignored for a spot light. It is not range-checked. The matrices are the same ones
    // RenderShadowMap sets on the device, so a share culls and sorts with the transform it draws
    // with.
    if (data.lightType == kLightPoint)
    {
        outView = data.faceViews[view];
        outProjection = data.faceProjections[view];
    }
    else if (data.lightType == kLightDirectional)
    {
        outView = data.cascades[view].view;
        outProjection = data.cascades[view].projection;
    }
    else
    {
        outView = data.spotView;
        outProjection = data.spotProjection;
    }
}
}

void BindShadowTemporary(GfxDevice& device, Object& texture, const RenderTargetSetup& setup)
{
    device.SetRenderTargets(setup);
    // The colour surface decides the size, and the depth surface stands in when there is no colour
    // target. With neither, the viewport stays as it was.
    if (const RenderSurfaceBase* surface = setup.color[0] != nullptr ? setup.color[0] : setup.depth)
        device.SetViewport(RectInt{0, 0, surface->width, surface->height});
    // A texture that is not a pooled render texture leaves the projection flip unchanged.
    if (const RenderTexture* rendered = AsPooledRenderTexture(&texture))
        device.SetInvertProjectionMatrix(rendered->IsRenderedFlipped());
}

namespace
{
// Binds the whole map (or one cube face) and clears it to white at the far depth.
void BindAndClear(GfxDevice& device, Object& texture, int32_t face)
{
    TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
    RenderTargetSetup setup = {};
    setup.color[0] = provider.GetRenderColorSurface(texture).object;
    setup.depth = provider.GetRenderDepthSurface(texture).object;
    setup.colorCount = 1;
    setup.cubemapFace = face;
    // Binding also resets the viewport to the full surface. A directional map is bound and cleared
    // once for the whole atlas, before any tile viewport is set, so the tile of a disabled cascade
    // keeps the cleared value.
    BindShadowTemporary(device, texture, setup);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(7, white, 1.0f, 0);
}

// Draws one face, cascade or spot view: the device's render jobs over the casters' shares.
void DrawShadowCasterShares(GfxDevice& device, ShadowMapJobData& data, ShaderPassState& state, int32_t view, int32_t shareCount)
{
    // Holds just the job pointers; each job is a separate allocation that keeps its own reference
    // to the shadow record and its own copy of the pass state.
    dynamic_array<GfxRenderJob*> jobs(kMemTempAlloc);
    jobs.reserve(size_t(shareCount));
    const int32_t casterCount = int32_t(data.casterNodes.size());
    for (int32_t share = 0; share < shareCount; ++share)
    {
        int32_t first = 0, count = 0;
        // The split covers the whole caster list, not the casters of this view. Each job later
        // drops those that its face or cascade does not need, so a share can end up with nothing
        // to draw.
        GetShadowCasterShare(casterCount, shareCount, share, first, count);
        jobs.push_back(KAVRI_NEW(ShadowCasterDrawJobData, kMemTempJobAlloc)(data, state, first, count, view));
    }
    device.ExecuteGraphicsJobs(shareCount, DrawShadowCasterShare, jobs.data(), nullptr, JobFence());
    // A job still running holds its own reference; the last one frees it.
    for (GfxRenderJob* job : jobs)
        ReleaseGraphicsJobData(job);
}

void RunLightEvent(const ShadowMapJobData& data, int32_t lightEvent, uint32_t mask, ShaderPassState& state)
{
    // A record without light data draws normally but runs no light events.
    if (data.lightData != nullptr)
        RunShadowLightEvent(*data.lightData, lightEvent, mask, state, data.queue);
}
}

void RunShadowLightEvent(const SharedLightData& light, int32_t lightEvent, uint32_t flagMask, ShaderPassState& state, RenderNodeQueue* queue)
{
    // The record's own lists: culled copies share them, so no object lookup from a render job.
    if (const RenderEventCommandBuffers* lists = light.GetCommandBuffers())
        lists->ExecuteEvent(lightEvent, flagMask, state, queue, light.m_OwnerInstanceID);
}

void PrepareShadowCasterRenderers(const VisibleList* casterLists, const SceneCullingParameters& parameters, SharedLightData& light)
{
    // Gathers the casters by renderer type first, then calls each type's callbacks once with the
    // whole group. The scan up front avoids the gathering when no type has a callback registered.
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    const int32_t typeCount = EngineEventCallbacks::kRendererTypeCount;
    bool wanted = false;
    for (int32_t t = 0; t < typeCount; ++t)
        wanted |= events.rendererCulling[t].GetCount() != 0;
    if (!wanted)
        return;
    dynamic_array<RenderNodeProvider*> perType[EngineEventCallbacks::kRendererTypeCount];
    for (int32_t l = 0; l < kRendererListCount; ++l)
    {
        const RendererList& list = parameters.renderers[l];
        for (int32_t i = 0; i < casterLists[l].count; ++i)
        {
            const int32_t index = casterLists[l].indices[i];
            // Culling yields indices into the scene's list of the same number, l. Indices outside
            // that list and entries without a provider are passed over.
            if (list.entries == nullptr || index < 0 || index >= list.count || list.entries[index].provider == nullptr)
                continue;
            RenderNodeProvider* provider = list.entries[index].provider;
            const int32_t type = provider->GetRendererType();
            if (type < typeCount && events.rendererCulling[type].GetCount() != 0)
                perType[type].push_back(provider);
        }
    }
    CullingParameters cameraParameters;
    Camera* camera = GetCameraRegistryIfPresent() != nullptr ? GetCameraRegistry().GetCurrentCamera() : nullptr;
    // Without a current camera, or when it gives no culling parameters, the callbacks receive null
    // in place of the parameters and must cope with that.
    const bool haveParameters = camera != nullptr && camera->GetCullingParameters(false, cameraParameters);
    // The second argument is the number of providers cast to a pointer, not an address: three
    // providers arrive as the value 3. The provider array and the camera parameters are locals, so
    // a callback must not keep pointers to them.
    for (int32_t t = 0; t < typeCount; ++t)
        if (!perType[t].empty())
            events.rendererCulling[t].Invoke(static_cast<void*>(perType[t].data()), reinterpret_cast<void*>(static_cast<uintptr_t>(perType[t].size())),
                haveParameters ? static_cast<void*>(&cameraParameters) : nullptr, static_cast<void*>(&light));
}

ShadowMapJobData* PrepareShadowMap(CullResults& cullResults, const VisibleLightEntry& light, const BoundsMinMax& receivers)
{
    // The returns before CreateShadowMapJobData have nothing to give back. Once the record exists,
    // every refusal has to release it.
    if (IsEmptyBox(receivers) || light.lightData == nullptr || cullResults.lightCulling.context == nullptr)
        return nullptr;
    // The local lights' entries are made by a job: read the array only after it.
    WaitForJobFence(cullResults.lightCulling.fence);
    dynamic_array<ShadowCasterCullingEntry>& casters = cullResults.lightCulling.shadowCasters;
    if (light.shadowEntryIndex < 0 || size_t(light.shadowEntryIndex) >= casters.size())
        return nullptr;
    ShadowCasterCullingEntry& casterEntry = casters[size_t(light.shadowEntryIndex)];
    // The first wait made the array readable; this one covers the entry's own caster lists, which
    // are filled under a separate fence.
    WaitForJobFence(casterEntry.fence);
    // The light's casters as the renderers' own culling callbacks see them, brought up to date.
    VisibleList lists[kRendererListCount];
    // These lists refer to the entry's index arrays, so the entry has to stay in place until the
    // node extraction below has finished.
    for (int32_t l = 0; l < kRendererListCount; ++l)
        lists[l] = VisibleList{casterEntry.casterLists[l].indices, casterEntry.casterLists[l].size, 0};
    const SceneCullingParameters& sceneParameters = cullResults.sceneCullingParameters;
    GetEngineEventCallbacks().sceneCulling.Invoke(static_cast<void*>(lists), static_cast<void*>(const_cast<RendererList*>(sceneParameters.renderers)));
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        if (SceneRendererTable* table = GetSceneRendererTable())
            registry->UpdateAllRenderers(*table);
    // The scene callbacks, the renderer updates and these per-type callbacks run before the
    // extraction is scheduled, because the render nodes are built from the same renderers and
    // lists.
    PrepareShadowCasterRenderers(lists, sceneParameters, *light.lightData);

    const ShadowCullingContext& culling = *cullResults.lightCulling.context;
    const SharedLightData& shared = *light.lightData;
    const ShadowCapabilities caps = GetShadowCapabilities();
    const ShadowQualityValues quality = GetShadowQualityValues();
    // From here on the caller's single reference exists. The fields below are filled on this
    // thread before the job that reads the record is scheduled.
    ShadowMapJobData* data = CreateShadowMapJobData(light.lightData, culling, &receivers);
    data->culling.replacementShader = cullResults.replacementShader;
    data->culling.replacementTag = cullResults.replacementTag;

    const int32_t type = shared.m_Type;
    // Cascades need three things at once: a directional light, a perspective camera and the
    // quality setting. An orthographic camera gets the uncascaded split even with the setting on.
    const bool cascaded = type == kLightDirectional && culling.orthographic == 0 && quality.useCascadedShadowMaps;
    const ShadowSplits splits = ComputeShadowSplits(cascaded, quality, culling.nearClip, culling.shadowDistance);
    data->cascadeCount = splits.cascadeCount;
    // The byte counts come from the source arrays, so the record's arrays must be at least as
    // long. Change both together.
    std::memcpy(data->splitDistances, splits.distances, sizeof(splits.distances));
    std::memcpy(data->splitFractions, splits.fractions, sizeof(splits.fractions));

    data->shadowProjection = quality.shadowProjection;
    data->qualityShadows = quality.shadows;
    data->qualityShadowDistance = quality.shadowDistance;
    data->nearPlaneOffset = quality.shadowNearPlaneOffset;
    data->tierCascades = quality.useCascadedShadowMaps;
    // This is a request, not the final format: RenderShadowMap resolves it against the renderer
    // kind and the VR device.
    data->depthFormat = quality.prefer32BitShadowMaps ? 2 : 1;
    // The camera matrices are copied for this projection mode alone, so code that reads them must
    // check the mode first.
    if (data->shadowProjection == 1)
    {
        data->cameraProjection = culling.projection;
        data->cameraToWorld = culling.cameraToWorld;
    }

    // The light's casters become render nodes of the record's queue, on jobs.
    RenderNodeExtractionContext* extraction = ScheduleRenderNodeExtraction(
        *data->queue, cullResults.sceneCullingParameters.renderers, lists, cullResults.sceneCullingParameters.lodData, 0, nullptr);

    // Size: the larger of the stereo rects component-wise.
    Vector2f rect(light.screenRects[0].width, light.screenRects[0].height);
    // Each axis takes its own maximum, so the result can match neither eye: 800 by 300 and 640 by
    // 500 give 800 by 500.
    if (light.hasSecondRect != 0)
        rect = Vector2f(std::max(rect.x, light.screenRects[1].width), std::max(rect.y, light.screenRects[1].height));
    data->resolutionShift = GetShadowResolutionShift(shared.m_Shadows.m_Resolution, quality.shadowResolution);
    data->customResolution = shared.m_Shadows.m_CustomResolution;
    const int32_t size = ComputeShadowMapSize(culling, type, rect, data->resolutionShift, data->customResolution, caps);
    data->width = size;
    // The atlas is two tiles wide as soon as there are two cascades. With a size of 2048, one
    // cascade fills 2048 by 2048, two give a 2048 by 1024 map with two 1024 tiles side by side,
    // and four give 2048 by 2048 with two rows of two 1024 tiles.
    data->height = data->cascadeCount == 2 ? size / 2 : size;
    data->atlasColumns = data->cascadeCount >= 2 ? 2 : 1;
    data->atlasRows = data->cascadeCount == 4 ? 2 : 1;
    data->tileWidth = data->width / data->atlasColumns;
    data->tileHeight = data->height / data->atlasRows;

    bool cube = false;
    // A negative result means that no usable format exists. The cube flag is an output of the same
    // call, so it is stored only after it.
    const int32_t format = ChooseShadowMapFormat(type, caps, cube);
    data->textureFormat = format;
    data->cube = cube ? 1 : 0;

    // Every refusal finishes the extraction before the record goes.
    // No context: nothing of the light's casters is visible, an empty queue.
    if (extraction != nullptr)
        FinishRenderNodeExtraction(extraction);
    if (format < 0)
    {
        ReleaseShadowMapJobData(data);
        return nullptr;
    }
    data->reversedDepth = caps.reversedDepth;
    // Scheduling comes last because the job works on the record from here on. Code that needs its
    // results must wait on the record's fence first, as RenderShadowMap does before it reads
    // matrices and casters.
    ScheduleJobWithDefaultDependency(data->fence, ShadowJob, data);
    return data;
}

Object* RenderShadowMap(ShadowMapJobData& data, ShaderPassState& state, uint32_t textureFlags)
{
    GfxDevice* devicePtr = GetGfxDevice();
    // PrepareShadowMap sets the size, the formats and the cube flag before it schedules the job,
    // so they are used here ahead of the wait on the fence.
    if (devicePtr == nullptr || data.width <= 0 || data.height <= 0)
        return nullptr;
    GfxDevice& device = *devicePtr;
    TempBufferManager* pool = &GetTempBufferManager();
    const ShadowCapabilities caps = GetShadowCapabilities();
    const VRDeviceInterface* vr = GetVRDevice();
    const int32_t depthFormat = ResolveShadowMapDepthFormat(caps.rendererKind, data.depthFormat, vr != nullptr && vr->GetShadowMapDepthFormat() == 1);
    // One 2D slice, or a cube: the caller's layout options never make it an array.
    const uint32_t options = (data.cube != 0 ? kTempBufferCube : 0u) | (textureFlags & ~(kTempBufferCube | kTempBuffer2DArray));
    Object* texture = pool->GetTempBufferSingleSlice(data.width, data.height, depthFormat, data.textureFormat, options,
        kTempBufferReadWriteLinear, 0, 1, 0);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
    // Filtered comparisons where the device forces them, for cascades and for soft shadows.
    WaitForJobFence(data.fence);
    // Maps in any other texture format stay at filter mode 0, whatever the light or the quality
    // settings ask for.
    const bool filtered = data.textureFormat == 3 && (caps.forceFilteredShadowMaps || data.tierCascades || data.shadowType > 1);
    provider.SetFilterMode(*texture, filtered ? 1 : 0);
    // The mode is set before the surfaces are created. When creation fails the temporary goes back
    // to the pool here, so the caller has nothing to release on null.
    if (!provider.Create(*texture))
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    // Clip depth from -1 to 1 spans twice the range of 0 to 1, so the same bias needs twice the
    // value: 0.05 becomes 0.1.
    const float glDepthScale = caps.minusOneToOneDepth ? 2.0f : 1.0f;
    if (data.lightType == kLightPoint)
    {
        // The w component tells shaders what the vector is: 1 marks a position, 0 a direction, as
        // in the directional branch below.
        SetBuiltinVector(device, kShaderVecWorldSpaceLightPos0, Vector4f(data.lightPosition.x, data.lightPosition.y, data.lightPosition.z, 1.0f));
        SetPointShadowRangeValues(device.GetBuiltinParamValues(), data.lightPosition, data.lightRange, data.lightNearPlane, data.bias);
        SetBuiltinVector(device, kShaderVecLightShadowBias, Vector4f(data.bias * glDepthScale, 0, 0, 0));
    }
    else if (data.lightType == kLightDirectional)
        SetBuiltinVector(device, kShaderVecWorldSpaceLightPos0, Vector4f(data.lightDirection.x, data.lightDirection.y, data.lightDirection.z, 0.0f));
    else
        SetBuiltinVector(device, kShaderVecWorldSpaceLightPos0, Vector4f(data.lightPosition.x, data.lightPosition.y, data.lightPosition.z, 1.0f));

    // Computed once from the full caster count and used for every face or cascade, whatever number
    // of casters each view keeps.
    const int32_t shareCount = ComputeShadowCasterJobCount(int32_t(data.casterNodes.size()), caps.parallelJobLimit);
    // The jobs draw from this copy, so clearing its two top bits leaves the caller's state
    // untouched. Light events still run with the caller's state.
    ShaderPassState jobState;
    jobState.CopyFrom(state);
    jobState.word &= 0x3FFFFFFFu;

    // Billboards face the light's position for cube faces and the light's view plane otherwise;
    // the camera's values come back after the last view.
    BillboardCameraParamsScope billboards(jobState.keywords, device.GetBuiltinParamValues());

    // Only cube faces change the culling direction, but the saved value is put back for all light
    // types at the end.
    const bool invertWas = device.GetInvertCulling();
    if (data.lightType == kLightPoint)
        device.SetInvertCulling(true);

    // The events around the whole map use a mask with every view's bit for the light type, and the
    // events around a pass use the bit of that one view. A spot light has a single view, so both
    // are the same.
    uint32_t wholeMask = kShadowMaskSpot;
    if (data.lightType == kLightPoint)
    {
        wholeMask = kShadowMaskAllFaces;
        for (int32_t f = 0; f < 6; ++f)
        {
            // Each face is a separate target and needs its own bind and clear. The event before
            // the map runs once, after the first face is bound, so its command buffers find a
            // shadow target in place.
            BindAndClear(device, *texture, f);
            if (f == 0)
                RunLightEvent(data, kLightEventBeforeShadowMap, wholeMask, state);
            // The projection first: setting the view recomputes the view-projection the casters read.
            device.SetProjectionMatrix(data.faceProjections[f]);
            device.SetViewMatrix(data.faceViews[f]);
            billboards.Override(true, data.faceViews[f], data.lightPosition);
            RunLightEvent(data, kLightEventBeforeShadowMapPass, 1u << f, state);
            DrawShadowCasterShares(device, data, jobState, f, shareCount);
            RunLightEvent(data, kLightEventAfterShadowMapPass, 1u << f, state);
        }
    }
    else if (data.lightType == kLightDirectional)
    {
        wholeMask = kShadowMaskAllCascades;
        BindAndClear(device, *texture, -1);
        RunLightEvent(data, kLightEventBeforeShadowMap, wholeMask, state);
        const bool widenSoft = data.shadowType == 2 && caps.softShadowFilter && data.tierCascades &&
            IsSoftShadowAllowed(data.qualityShadows, data.qualityShadowDistance, caps) && data.qualityShadows > 1 &&
            data.qualityShadowDistance > 0.0f;
        // Soft filtering reads further from the receiver's texel, so the offset along the normal
        // grows with it: a normal bias of 0.4 becomes 1.46.
        const float normalBias = data.normalBias * (widenSoft ? 3.65f : 1.0f);
        for (int32_t i = 0; i < data.cascadeCount && i < 4; ++i)
        {
            const ShadowCascade& cascade = data.cascades[i];
            // A disabled cascade gets no pass events either.
            if (cascade.enabled == 0)
                continue;
            device.SetProjectionMatrix(cascade.projection);
            device.SetViewMatrix(cascade.view);
            billboards.Override(false, cascade.view, Vector3f(0, 0, 0));
            // Read after the projection is set, because it is the depth scale of the device's own
            // form of that matrix. The cascade is orthographic, so multiplying by it turns a
            // distance into clip depth, and its sign follows the device's depth direction.
            const float depthScale = device.GetDeviceProjectionMatrix().Get(2, 2);
            // The normal bias is scaled by the larger texel side, so that it covers the coarser
            // axis. With a normal bias of 0.4 and texels of 0.02 by 0.03, z is 0.012.
            SetBuiltinVector(device, kShaderVecLightShadowBias,
                Vector4f(-data.bias * depthScale, 1.0f, normalBias * std::max(cascade.texelWidth, cascade.texelHeight), 0.0f));
            // Tiles fill row by row: with two columns and 1024 tiles, cascade 1 starts at (1024,
            // 0), cascade 2 at (0, 1024) and cascade 3 at (1024, 1024).
            const int32_t column = i % data.atlasColumns;
            const int32_t row = i / data.atlasColumns;
            const RectInt tile{column * data.tileWidth, row * data.tileHeight, data.tileWidth, data.tileHeight};
            device.SetViewport(tile);
            // Keeps a border one texel wide at the cleared far value, so lookups clamped to the
            // map's edge find no caster. A 1024 tile is drawn from 1 to 1022 on each axis.
            if (data.cascadeCount == 1)
                device.SetScissorRect(RectInt{tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2});
            // Cascade bits follow the six face bits: faces use 1 to 32, and cascade 2 uses 64
            // shifted by 2, which is 256.
            RunLightEvent(data, kLightEventBeforeShadowMapPass, 64u << i, state);
            DrawShadowCasterShares(device, data, jobState, i, shareCount);
            RunLightEvent(data, kLightEventAfterShadowMapPass, 64u << i, state);
            // The scissor stays on through the event after the pass and is dropped here, so that
            // it does not clip later drawing.
            if (data.cascadeCount == 1)
                device.DisableScissor();
        }
    }
    else
    {
        BindAndClear(device, *texture, -1);
        RunLightEvent(data, kLightEventBeforeShadowMap, wholeMask, state);
        device.SetProjectionMatrix(data.spotProjection);
        device.SetViewMatrix(data.spotView);
        billboards.Override(false, data.spotView, Vector3f(0, 0, 0));
        // Moving a caster away from the light lowers its depth when depth is reversed, hence the
        // sign. A bias of 0.05 gives -0.05 on a reversed 0 to 1 device.
        SetBuiltinVector(device, kShaderVecLightShadowBias, Vector4f(data.bias * glDepthScale * (data.reversedDepth ? -1.0f : 1.0f), 0, 0, 0));
        RunLightEvent(data, kLightEventBeforeShadowMapPass, kShadowMaskSpot, state);
        DrawShadowCasterShares(device, data, jobState, 0, shareCount);
        RunLightEvent(data, kLightEventAfterShadowMapPass, kShadowMaskSpot, state);
    }

    // The billboard values and the culling direction are restored before the last light event, so
    // its command buffers see the caller's values. The render target, viewport, view and
    // projection are not restored here; the caller must set its own.
    billboards.End();
    device.SetInvertCulling(invertWas);
    RunLightEvent(data, kLightEventAfterShadowMap, wholeMask, state);
    return texture;
}

ShadowCasterDrawJobData::ShadowCasterDrawJobData(ShadowMapJobData& shadowData, const ShaderPassState& state, int32_t firstNode, int32_t nodeCount,
    int32_t shareView)
    : GraphicsJobData(kMemTempJobAlloc), shadow(&shadowData), first(firstNode), count(nodeCount), view(shareView), draws(kMemTempJobAlloc)
{
    // The reference keeps the casters, matrices and queue alive while the job runs, even if the
    // caller has released the record. The state is copied because the source is a local of
    // RenderShadowMap.
    shadow->AddRef();
    passState.CopyFrom(state);
}

ShadowCasterDrawJobData::~ShadowCasterDrawJobData()
{
    // Gives back the reference taken in the constructor.
    ReleaseShadowMapJobData(shadow);
}

void BuildShadowCasterDraws(const ShadowMapJobData& shadow, const Matrix4x4f& viewProjection, int32_t view, int32_t first, int32_t count,
    dynamic_array<ShadowCasterDraw>& out)
{
    // Cleared before the queue check, so a reused array comes back empty rather than with old
    // draws.
    out.clear();
    if (shadow.queue == nullptr)
        return;
    Plane planes[6];
    // Planes are needed for cube faces alone: directional casters carry a precomputed cascade
    // mask, and a spot light draws every caster of the share.
    if (shadow.lightType == kLightPoint)
        ExtractFrustumPlanes(viewProjection, planes);
    // The range is clamped to the caster list at both ends, so a share that starts past the end
    // gives no draws.
    const int32_t end = std::min(first + count, int32_t(shadow.casterNodes.size()));
    for (int32_t c = std::max(first, 0); c < end; ++c)
    {
        const ShadowCasterNode& caster = shadow.casterNodes[size_t(c)];
        // Mask 15 selects the first four of the six planes, so the last two do not reject a
        // caster.
        if (shadow.lightType == kLightPoint && !IntersectsPlaneMask(*caster.bounds, planes, 15))
            continue;
        // One bit per cascade: for view 2 the test is against 4, and a caster with mask 6 is drawn
        // in cascades 1 and 2.
        if (shadow.lightType == kLightDirectional && (caster.cascadeMask & (1u << view)) == 0)
            continue;
        const RenderNode& node = shadow.queue->GetNode(uint32_t(caster.nodeIndex));
        const Vector3f center = caster.bounds->GetCenter();
        // Only the z and w rows are evaluated, for the centre of the bounds, because the depth
        // serves just to order the draws.
        const float w = viewProjection.Get(3, 0) * center.x + viewProjection.Get(3, 1) * center.y + viewProjection.Get(3, 2) * center.z +
            viewProjection.Get(3, 3);
        const float z = viewProjection.Get(2, 0) * center.x + viewProjection.Get(2, 1) * center.y + viewProjection.Get(2, 2) * center.z +
            viewProjection.Get(2, 3);
        // A centre in the plane where w is zero gets depth 0 instead of a division by zero.
        // Otherwise z of 3 and w of 4 give 0.75; an orthographic view has w of 1 and keeps z.
        const float depth = w != 0.0f ? z / w : 0.0f;
        for (int32_t e = caster.firstEntry; e < caster.endEntry; ++e)
        {
            const ShadowCasterEntry& entry = shadow.casterEntries[size_t(e)];
            const uint32_t batchingKey = entry.material != nullptr ? entry.material->variantHash : 0u;
            // The key leads with the render state given here, so that draws able to share a batch
            // can end up next to each other.
            const uint64_t key = MakeShadowCasterSortKey(IsTwoSided(node.typeByte), batchingKey, node.lightmapIndex,
                node.staticBatchSubMeshCount != 0, node.firstSubMesh, entry.subMeshIndex, depth);
            // Stores positions in the record's caster and entry arrays, not within the share, so
            // the sort can move draws freely and the drawing loop can look them up directly.
            out.push_back(ShadowCasterDraw{key, c, e});
        }
    }
    // The order holds within one share; nothing orders draws across the shares of a view.
    SortShadowCasterDraws(out.data(), int32_t(out.size()));
}

void DrawShadowCasterShare(GfxRenderJob* job, GfxRenderJobData*)
{
    // The cast relies on DrawShadowCasterShares passing only jobs of this type. The device pointer
    // is valid while the job runs, since OnJobDone sets it to null.
    ShadowCasterDrawJobData& data = *static_cast<ShadowCasterDrawJobData*>(job);
    GfxDevice& device = *data.device;
    const ShadowMapJobData& shadow = *data.shadow;
    const bool wireframe = device.GetWireframe();
    // Casters must fill their triangles in the map even when the scene is drawn as wireframe; the
    // old setting returns at the end.
    device.SetWireframe(false);

    Matrix4x4f view, projection;
    GetShareView(shadow, data.view, view, projection);
    BuildShadowCasterDraws(shadow, Multiply(projection, view), data.view, data.first, data.count, data.draws);

    device.SetGlobalDepthBias(1.0f, 1.0f);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Both versions are taken before the loop starts to overwrite the vector. Only z, the normal
    // bias, differs.
    const Vector4f fullBias = builtins.vectors[kShaderVecLightShadowBias];
    const Vector4f noNormalBias(fullBias.x, fullBias.y, 0.0f, fullBias.w);
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();

    BatchRenderer batch(device, *shadow.queue, true, true);
    // The starting values match no real draw: bias is 0 or 1, cull is 0 or -1, and a null pass is
    // skipped. So the first draw sets everything, even when its material is null.
    const MaterialStateBlock* lastMaterial = nullptr;
    const ShaderPass* lastPass = nullptr;
    int32_t lastBias = -1;
    int32_t lastCull = -2;
    for (const ShadowCasterDraw& draw : data.draws)
    {
        const ShadowCasterNode& caster = shadow.casterNodes[size_t(draw.node)];
        const ShadowCasterEntry& entry = shadow.casterEntries[size_t(draw.entry)];
        const RenderNode& node = shadow.queue->GetNode(uint32_t(caster.nodeIndex));
        const int32_t bias = DrawsWithoutNormalBias(node.typeByte) ? 0 : 1;
        if (bias != lastBias)
        {
            // Draws added so far are still pending in the batch and need the old bias, so they go
            // out before it changes. The same holds for the cull mode and the shader pass below.
            batch.Flush();
            builtins.vectors[kShaderVecLightShadowBias] = bias == 0 ? noNormalBias : fullBias;
            builtins.dirty = 1;
            lastBias = bias;
        }
        // 0 draws both faces; -1 forces nothing and leaves the cull mode to the shader pass, which
        // is also the value set back at the end.
        const int32_t cull = IsTwoSided(node.typeByte) ? 0 : -1;
        if (cull != lastCull)
        {
            batch.Flush();
            device.SetForcedCullMode(cull);
            lastCull = cull;
        }
        int32_t passIndex = 0;
        ShaderPass* pass = entry.shader != nullptr ? entry.shader->GetShadowCasterPass(entry.subShaderIndex, &passIndex) : nullptr;
        // An entry without a shader or shadow caster pass casts nothing. The bias and cull values
        // set just before stay in step with their trackers, so skipping here is harmless.
        if (pass == nullptr)
            continue;
        // Compared by pointer, while the sort key uses the variant hash: two materials with the
        // same hash may sort together but still break the batch.
        if (entry.material != lastMaterial || pass != lastPass)
        {
            batch.Flush();
            batch.ApplyShaderPass(data.passState, entry.material, entry.shader, pass, passIndex, node.flags, false);
            lastMaterial = entry.material;
            lastPass = pass;
        }
        // The sub-mesh index is narrowed to 16 bits, so it must stay below 65536.
        batch.Add(RenderNodeBatchPair{caster.nodeIndex, uint16_t(entry.subMeshIndex)});
    }
    // The last batch has to go out before any state is put back.
    batch.Flush();
    // Another share run on this device reads the vector as its full bias at the start. Left
    // without the normal part, it would be lost for that share's other renderers too.
    builtins.vectors[kShaderVecLightShadowBias] = fullBias;
    builtins.dirty = 1;
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForcedCullMode(-1);
    data.passState.keywords.Disable(kKeywordInstancingOn);
    device.SetWireframe(wireframe);
}

void GetShadowReceiverData(const ShadowMapJobData& data, ShadowReceiverData& out)
{
    // The sizes are those of the receiver's arrays, so the record's arrays must hold at least as
    // much.
    std::memcpy(out.worldToShadow, data.worldToShadow, sizeof(out.worldToShadow));
    std::memcpy(out.splitDistances, data.splitDistances, sizeof(out.splitDistances));
    std::memcpy(out.splitSpheres, data.splitSpheres, sizeof(out.splitSpheres));
    out.cascadeCount = data.cascadeCount;
}

void StoreShadowReceiverData(const ShadowReceiverData& data, Object* shadowMap, CameraShadowEntry& out)
{
    // Bytes past the receiver data stay zero, so entries with the same content compare and copy
    // alike. This needs the entry to remain plain data.
    std::memset(&out, 0, sizeof(out));
    // The cache returns its textures to the pool as render textures; a stand-in texture is not kept.
    out.shadowTexture = shadowMap != nullptr && shadowMap->Is<RenderTexture>() ? static_cast<RenderTexture*>(shadowMap) : nullptr;
    // Stored as raw bytes. The size check beside ShadowReceiverData limits it to 86 words, or 344
    // bytes, so a new field there must still fit.
    std::memcpy(out.data, &data, sizeof(data));
}

void LoadShadowReceiverData(const CameraShadowEntry& entry, ShadowReceiverData& out)
{
    // The exact reverse of the store. An entry that is all zeros loads with a cascade count of 0.
    std::memcpy(&out, entry.data, sizeof(out));
}
