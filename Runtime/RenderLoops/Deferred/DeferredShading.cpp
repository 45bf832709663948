// The deferred shading path: sort and preparation jobs, the G-buffer stage and its draw jobs, the
// publishing of depth and G-buffer, reflections, lights and the final pass.
#include "Runtime/RenderLoops/Deferred/DeferredShading.h"

#include "Runtime/Camera/BlitMaterialPass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/RenderJobs.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"
#include "Runtime/RenderLoops/Deferred/CameraMotionVectors.h"
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/RenderLoops/Deferred/DeferredObjectLighting.h"
#include "Runtime/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Draws a camera's opaque objects into several screen-sized textures, then lights them from those
// textures instead of per object. DoDeferredShadingRenderLoop drives it: a sort job, then a job
// that splits the objects between the G-buffer and the caller's forward list, then RenderGBuffer
// with its draw jobs, then reflections, lights and the final pass. DeferredShadingData carries the
// shared state between them, and preparationFence separates its writer from its readers. Calls
// that depend on the camera or settings go through the s_Functions table, which can be replaced
// entry by entry.
const char* const kGBufferTextureNames[kGBufferTargetCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
    "_CameraGBufferTexture3", "_CameraGBufferTexture4"};

namespace
{
// Light mode of the passes the G-buffer draws.
const int32_t kLightModeDeferred = 10;

// As the camera's render set-up found its target this frame.
bool CameraHDRActive(Camera& camera)
{
    return camera.IsHDRActive();
}
int32_t CameraDepthTextureMode(Camera& camera)
{
    return int32_t(camera.GetDepthTextureMode());
}
// Mode 0 makes DoDeferredShadingRenderLoop sort front to back, the same as mode 1.
int32_t DefaultOpaqueSort(Camera&)
{
    return 0;
}
bool NoStencilClear(Camera&)
{
    return false;
}
// Clears colour alone (mask 1), so the depth and stencil written by the G-buffer survive when the
// final pass calls this. The depth and stencil arguments have no effect under this mask.
void ClearWithBackground(Camera& camera, GfxDevice& device)
{
    const ColorRGBAf& color = camera.GetBackgroundColor();
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    device.Clear(1, rgba, 1.0f, 0);
}
// Describes the surface the path ends up in. A camera with a render texture yields that texture
// and its surfaces. An ID of zero, a failed load or an object of another type falls through to the
// back buffer, where out.texture stays null and the size comes from the camera's viewport
// rectangle.
void CurrentTargetOrBackBuffer(Camera& camera, GfxDevice& device, DeferredRenderTarget& out)
{
    out = DeferredRenderTarget();
    Object* texture = camera.GetCurrentTargetID() != 0 ? FindOrLoadObject(camera.GetCurrentTargetID()) : nullptr;
    if (texture != nullptr && texture->Is<RenderTexture>())
    {
        RenderTexture& renderTexture = static_cast<RenderTexture&>(*texture);
        // Create comes before the surface getters, so that the surfaces read below belong to a
        // created texture.
        renderTexture.Create();
        out.texture = texture;
        out.color = renderTexture.GetColorSurface();
        out.depth = renderTexture.GetDepthSurface();
        out.depthTextureID = renderTexture.GetDepthTextureID();
        out.width = renderTexture.GetWidth();
        out.height = renderTexture.GetHeight();
        out.dynamicScale = (renderTexture.GetFlags() & kSurfaceCreateDynamicScale) != 0;
        return;
    }
    out.color = device.GetBackBufferColorSurface().object;
    out.depth = device.GetBackBufferDepthSurface().object;
    const Rectf rect = camera.GetScreenViewportRect();
    out.width = int32_t(rect.width);
    out.height = int32_t(rect.height);
}
int32_t NoExtraStencilBits(GfxDevice&)
{
    return 0;
}
// One cached material per built-in shader type, handed to UpdateMaterial on each request and then
// returned from the same slot.
Material* s_BuiltinMaterials[kBuiltinShaderTypeCount] = {};
// Returns null when there are no settings, the type is out of range or no shader is set for it.
// Callers treat null as a switch: without the deferred material the whole path returns early, and
// without the reflections material the objects take their probes in the G-buffer pass instead.
Material* GraphicsSettingsMaterial(int32_t type)
{
    GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    // Motion vectors are answered before the null and range checks, because their material does
    // not come from the graphics settings and is available without them.
    if (type == kBuiltinShaderMotionVectors)
        return GetBuiltinMotionVectorMaterial();
    if (settings == nullptr || type < 0 || type >= kBuiltinShaderTypeCount)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(type);
    if (setting.m_Shader.IsNull())
        return nullptr;
    // The legacy lighting shader draws LDR and HDR lights by its two passes.
    BuiltinShaderSettings::UpdateMaterial(setting, s_BuiltinMaterials[type], type == kBuiltinShaderLegacyDeferred ? 2 : 0);
    return s_BuiltinMaterials[type];
}
// Takes the texture from the current camera stack's state. With no current state it returns null,
// which RenderGBuffer treats as a failed target, so that the frame's opaque objects all go
// forward.
Object* CameraBuiltinTexture(int32_t type, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, uint32_t flags,
    int32_t readWriteMode, int32_t antiAliasing)
{
    CameraStackRenderingState* state = GetCurrentCameraStackState();
    return state != nullptr ? GetOrCreateBuiltinTempRT(*state, type, width, height, depthFormat, colorFormat, flags, readWriteMode, 0, antiAliasing)
                            : nullptr;
}
void ReleaseCameraBuiltinTexture(int32_t type)
{
    if (CameraStackRenderingState* state = GetCurrentCameraStackState())
        ReleaseBuiltinTempRT(*state, type);
}
void NoShadowFade(CullResults&, Camera&, Vector4f& outSphere, Vector4f& outData)
{
    outSphere = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    outData = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
}
// Positional initialisation: the entries must stay in the order of the struct's fields.
// Neighbouring entries with the same signature would swap without a compile error.
const DeferredShadingFunctions kDefaultFunctions = {CameraHDRActive, CameraDepthTextureMode, DefaultOpaqueSort, NoStencilClear, ClearWithBackground,
    CurrentTargetOrBackBuffer, NoExtraStencilBits, GraphicsSettingsMaterial, CameraBuiltinTexture, ReleaseCameraBuiltinTexture, NoShadowFade,
    RenderDeferredReflections, RenderDeferredLights};
DeferredShadingFunctions s_Functions = kDefaultFunctions;

// The comma expression turns the registration call into an initialiser, so the render loop is
// registered during static initialisation, before anything calls into this path by name.
const bool s_DeferredRegistered = (RegisterDeferredShadingRenderLoop(DoDeferredShadingRenderLoop), true);

// Takes the given function, or the fallback when it is null. The member's former value plays no
// part, so a partly filled table resets its null entries to the defaults and does not keep an
// earlier override.
template<typename T>
void Choose(T& member, T given, T fallback)
{
    member = given != nullptr ? given : fallback;
}

// Input of DeferredSortJob. DoDeferredShadingRenderLoop allocates it and the job frees it. The
// range [first, end) points into DeferredShadingData::objects, so that array must not be resized
// or released until the sort fence has completed.
struct DeferredSortJobData
{
    RenderObjectData* first;
    RenderObjectData* end;
    int32_t count;
    uint8_t frontToBack;
    const RenderNodeQueue* queue;
};

// Sorts the objects in place. The order array is not touched: it was filled with 0 to n-1, so
// order[i] names the i-th object after sorting.
void DeferredSortJob(void* userData)
{
    DeferredSortJobData* job = static_cast<DeferredSortJobData*>(userData);
    const DeferredSortContext context = {job->frontToBack, job->queue->GetNodes()};
    RenderLoopIntroSort(job->first, job->end, job->count,
        [&context](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredRenderObjects(context, a, b); });
    KAVRI_FREE(kMemTempJobAlloc, job);
}

// Gives back the textures acquired so far and nulls every slot. It copes with a half-filled array
// because empty slots are skipped. In HDR the lighting slot holds the camera's own target, which
// was not acquired here and so must not be released.
void ReleaseGBufferTextures(Object* targets[kGBufferTargetCount], bool hdr)
{
    for (int32_t i = 0; i < kGBufferTargetCount; ++i)
    {
        if (targets[i] != nullptr && !(hdr && i == kGBufferLightingTarget))
            s_Functions.releaseBuiltinTexture(kGBufferBuiltinTextureTypes[i]);
        targets[i] = nullptr;
    }
}

// The lighting target of an HDR camera is the camera target; it is no G-buffer texture of ours.
struct GBufferSlot
{
    Object* texture;
    RenderSurfaceBase* color;
};
}

// Null restores the whole default table. Otherwise each entry is replaced by the given function or
// its default. The table is a plain global which the G-buffer draw jobs read as well, through
// extraStencilRefBits, so it must not change while a frame is being drawn.
void SetDeferredShadingFunctions(const DeferredShadingFunctions* functions)
{
    if (functions == nullptr)
    {
        s_Functions = kDefaultFunctions;
        return;
    }
    Choose(s_Functions.hdrActive, functions->hdrActive, kDefaultFunctions.hdrActive);
    Choose(s_Functions.depthTextureMode, functions->depthTextureMode, kDefaultFunctions.depthTextureMode);
    Choose(s_Functions.opaqueSortMode, functions->opaqueSortMode, kDefaultFunctions.opaqueSortMode);
    Choose(s_Functions.clearStencilAfterLighting, functions->clearStencilAfterLighting, kDefaultFunctions.clearStencilAfterLighting);
    Choose(s_Functions.clearCameraColor, functions->clearCameraColor, kDefaultFunctions.clearCameraColor);
    Choose(s_Functions.resolveTarget, functions->resolveTarget, kDefaultFunctions.resolveTarget);
    Choose(s_Functions.extraStencilRefBits, functions->extraStencilRefBits, kDefaultFunctions.extraStencilRefBits);
    Choose(s_Functions.builtinMaterial, functions->builtinMaterial, kDefaultFunctions.builtinMaterial);
    Choose(s_Functions.acquireBuiltinTexture, functions->acquireBuiltinTexture, kDefaultFunctions.acquireBuiltinTexture);
    Choose(s_Functions.releaseBuiltinTexture, functions->releaseBuiltinTexture, kDefaultFunctions.releaseBuiltinTexture);
    Choose(s_Functions.shadowFade, functions->shadowFade, kDefaultFunctions.shadowFade);
    Choose(s_Functions.renderReflections, functions->renderReflections, kDefaultFunctions.renderReflections);
    Choose(s_Functions.renderLights, functions->renderLights, kDefaultFunctions.renderLights);
}

const DeferredShadingFunctions& GetDeferredShadingFunctions()
{
    return s_Functions;
}

// Holds a reference on the render loop context for as long as the data lives, because jobs reach
// the queue and camera through it. The destructor drops it.
DeferredShadingData::DeferredShadingData(RenderLoopContext& renderContext)
    : GfxRenderJobData(kMemTempJobAlloc), context(&renderContext), objects(kMemTempJobAlloc), forwardFlags(kMemTempJobAlloc),
      receiverBounds(DeferredReceiverBounds::Empty()), order(kMemTempJobAlloc), lightLayers(),
      staticLightmapDecode(0.0f, 0.0f, 0.0f, 0.0f), dynamicLightmapDecode(0.0f, 0.0f, 0.0f, 0.0f), sceneLighting(), defaultReflection()
{
    context->AddRef();
    // -1 marks a layer without a stencil channel until the preparation job builds the map.
    for (int32_t& channel : lightLayers.channels)
        channel = -1;
}

DeferredShadingData::~DeferredShadingData()
{
    ReleaseRenderLoopContext(context);
}

// Copies the pass state, so that a draw job can change keywords and properties without touching
// the caller's state or another job's. The context may be null: the preparation settings use this
// type without one, and the destructor checks for that.
GBufferJobData::GBufferJobData(const ShaderPassState& state, RenderLoopContext* renderContext)
    : GraphicsJobData(kMemTempJobAlloc), context(renderContext)
{
    passState.CopyFrom(state);
    if (context != nullptr)
        context->AddRef();
}

GBufferJobData::~GBufferJobData()
{
    if (context != nullptr)
        ReleaseRenderLoopContext(context);
}

// Looks for the pass's light mode tag in the material's list of disabled passes. A null block or
// an empty list disables nothing.
bool PassDisabledByMaterial(const MaterialStateBlock* block, const ShaderPass& pass)
{
    if (block == nullptr || block->disabledPasses.empty())
        return false;
    const int32_t lightMode = pass.GetTag(kShaderTagLightMode);
    return std::find(block->disabledPasses.begin(), block->disabledPasses.end(), lightMode) != block->disabledPasses.end();
}

// An index chosen earlier for the object wins over the shader's own deferred subshader. -1 means
// that the object cannot be drawn deferred; an object without a shader gives -1 too. The
// preparation job and the draw jobs both call this, so they agree on which objects are skipped.
int32_t GetDeferredSubShader(const RenderObjectData& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->GetPathSubShader(kRenderPathDeferred) : -1;
}

// Runs after the sort and splits the sorted objects. Those without a deferred subshader, or whose
// baked lighting the G-buffer cannot hold, are appended to the forward list in sorted order. The
// rest stay deferred, and their layers get stencil channels. It also gathers the bounds of the
// shadow receivers within the shadow distance, which the light shadows need later.
void PrepareDeferredObjectsJob(void* userData)
{
    // The input is copied to the stack before its allocation is freed; userData must not be used
    // after this.
    DeferredPreparationInput input = *static_cast<DeferredPreparationInput*>(userData);
    KAVRI_FREE(kMemTempJobAlloc, userData);
    DeferredShadingData& data = *input.data;
    const GBufferJobData& preparation = *input.preparation;
    const RenderLoopContext& context = *data.context;
    const RenderNodeQueue& queue = *context.queue;
    const size_t n = data.order.size();
    data.forwardList->reserve(n);
    data.receiversNear = 0;
    // The flags are indexed by position in the sorted order, not by node, and GBufferDrawJob reads
    // them with the same index.
    data.forwardFlags.resize_initialized(n, 0);
    const float shadowDistance = data.shadowDistance;
    // These matrix elements say how view depth changes along world x, y and z. Their absolute
    // values, weighted with a box's extents, give half the depth the box covers.
    const Vector3f axis(context.worldToCamera.m_Data[2], context.worldToCamera.m_Data[6], context.worldToCamera.m_Data[10]);
    uint32_t deferredLayers = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const RenderObjectData& object = data.objects[size_t(data.order[i])];
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        const int32_t subShader = GetDeferredSubShader(object);
        const Vector3f& e = node.worldAABB.GetExtent();
        // An object is outside when even the nearest point of its box lies beyond the shadow
        // distance. With a distance of 50, a centre at depth 60 and a half-depth of 15 the box
        // starts at 45 and still counts; with a half-depth of 5 it starts at 55 and is outside.
        // The first comparison spares near objects the projection.
        const bool outside = object.cameraDepth > shadowDistance &&
            object.cameraDepth - (std::fabs(axis.x) * e.x + std::fabs(axis.y) * e.y + std::fabs(axis.z) * e.z) > shadowDistance;
        const bool receiver = (node.flagByte & kProviderReceiveShadowsBit) != 0;
        // Forward and deferred receivers both extend the bounds, so this comes before the split.
        // The receiversNear flag, in contrast, is set for forward receivers alone.
        if (!outside && receiver)
            data.receiverBounds.Encapsulate(node.worldAABB.GetCenter(), e);
        // No forward flag is needed here, since GBufferDrawJob finds the same -1 and skips the
        // object itself.
        if (subShader == -1)
        {
            data.forwardList->push_back(object);
            if (receiver && !outside)
                data.receiversNear = 1;
            continue;
        }
        const int32_t mode = GetRenderNodeLightingMode(data.sceneLighting, node, false);
        // Two cases leave the G-buffer. In shadow mask mode 2 there is no target for the mask, so
        // nodes with a static lightmap index go forward. With mixedForward set, nodes with a
        // lighting mode above 1 or a valid static lightmap do.
        const bool goesForward = (node.lightmapIndex != kNoStaticLightmap && preparation.shadowMaskMode == 2) ||
            (preparation.mixedForward != 0 && (mode > 1 || HasValidStaticLightmap(node.lightmapIndex)));
        if (goesForward)
        {
            data.forwardList->push_back(object);
            // Without this bit the object would be drawn twice, in the G-buffer and again with the
            // forward objects.
            data.forwardFlags[i] |= 1;
            if (receiver && !outside)
                data.receiversNear = 1;
            continue;
        }
        // Only objects that stay deferred reach this line, so layers used by forward objects alone
        // take no stencil channel. Layer 9, for example, sets bit 0x200.
        deferredLayers |= 1u << (uint32_t(node.layer) & 31u);
    }
    BuildLightLayerStencilMap(deferredLayers, input.lightExcludedLayers, data.lightLayers);
}

// Each G-buffer pixel that passes the depth test replaces its stencil value with the draw's
// reference, limited to the bits of the write mask. The reference itself is set per batch in
// GBufferDrawJob.
GfxStencilState MakeGBufferStencilState()
{
    GfxStencilState state = {};
    state.stencilEnable = 1;
    state.readMask = 0xFF;
    state.writeMask = uint8_t(kDeferredGBufferStencilWriteMask);
    // Compare always (8), pass replace (2), fail and depth-fail keep (0).
    state.stencilFuncFront = state.stencilFuncBack = 8;
    state.stencilPassOpFront = state.stencilPassOpBack = 2;
    return state;
}

// Acquires and clears the targets, draws the objects by jobs and stores the targets in data. It
// returns false, with outTargets all null and the count at zero, when a texture cannot be had. The
// jobs are not started then, so the caller must still wait for preparationFence before it touches
// the preparation's results.
bool RenderGBuffer(DeferredShadingData& data, const DeferredRenderTarget& target, Object* outTargets[kGBufferTargetCount], bool hdr,
    JobFence& preparationFence, const GBufferJobData& preparation, int32_t& inOutCount, RenderSurfaceBase* depthOverride)
{
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = *data.context;
    device.SetNegativeScaleWinding(false, 0);
    const GfxStencilState stencil = MakeGBufferStencilState();
    const DeviceStencilState* stencilState = device.CreateStencilState(stencil);

    // Every texture first: a target that cannot be had leaves nothing obtained and nothing drawn.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t wideFormat = caps.supportsRenderTextureFormat[8] ? 8 : 0;
    // Formats and read-write modes are listed by target index. Targets 2 and 3 use format 8 where
    // the device supports it and fall back to 0.
    const int32_t formats[kGBufferTargetCount] = {0, 0, wideFormat, wideFormat, 0};
    const int32_t readWrite[kGBufferTargetCount] = {0, 0, 1, 1, 1};
    const uint32_t flags = target.dynamicScale && caps.supportsDynamicResolution ? 0x40u : 0u;
    RenderSurfaceBase* colors[kGBufferTargetCount] = {};
    RenderSurfaceBase* cleared[kGBufferTargetCount] = {};
    int32_t clearedCount = 0;
    inOutCount = kGBufferTargetCount;
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    for (int32_t i = 0; i < kGBufferTargetCount; ++i)
    {
        outTargets[i] = nullptr;
        // An HDR camera is lit straight into its own target, so that takes the lighting slot and
        // no texture is acquired. The continue also keeps it out of the black clear below.
        if (i == kGBufferLightingTarget && hdr)
        {
            outTargets[i] = target.texture;
            colors[i] = target.color;
            continue;
        }
        // The slot stays null outside mode 1; the count is lowered further down to match.
        if (i == kGBufferShadowMaskTarget && preparation.shadowMaskMode != 1)
            continue;
        Object* texture = s_Functions.acquireBuiltinTexture(kGBufferBuiltinTextureTypes[i], target.width, target.height, 0, formats[i], flags,
            readWrite[i], 1);
        if (texture == nullptr)
        {
            ReleaseGBufferTextures(outTargets, hdr);
            inOutCount = 0;
            return false;
        }
        outTargets[i] = texture;
        texture->SetName("Deferred GBuffer");
        textures.SetFilterMode(*texture, 0);
        textures.Create(*texture);
        RenderSurfaceBase* depth = nullptr;
        GetPooledTextureSurfaces(*texture, colors[i], depth);
        // The shadow mask is cleared to white and the others to black. One Clear call has one
        // colour for all bound targets, so the mask is cleared in a binding of its own.
        if (i != kGBufferShadowMaskTarget)
            cleared[clearedCount++] = colors[i];
    }

    RenderSurfaceBase* depth = depthOverride != nullptr ? depthOverride : target.depth;
    Camera& camera = *context.camera;
    if (hdr)
    {
        // The camera's colour is cleared now, because in HDR it is the lighting target that the
        // objects draw into and no final pass clears it later.
        BindDeferredTargets(device, &target.color, 1, target.depth);
        s_Functions.clearCameraColor(camera, device);
    }
    // Clear flag 4 leaves the depth and stencil contents in place and clears colour alone (mask
    // 1). The other settings clear colour, depth and stencil (mask 7).
    const uint32_t clearFlags = camera.GetClearFlags() == 4 ? 1u : 7u;
    // The cleared contents are not needed; depth and stencil only when they are cleared too.
    const uint8_t colorLoad = kSurfaceDontCare;
    const uint8_t depthLoad = clearFlags == 7u ? kSurfaceDontCare : kSurfaceLoad;
    if (outTargets[kGBufferShadowMaskTarget] != nullptr)
    {
        BindDeferredTargets(device, &colors[kGBufferShadowMaskTarget], 1, depth, colorLoad, depthLoad);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device.Clear(clearFlags, white, 1.0f, 0);
    }
    else
        inOutCount = kGBufferTargetCount - 1;
    // The load action must agree with clearFlags: depth that is not cleared has to be loaded, or
    // what was drawn before would be lost.
    BindDeferredTargets(device, cleared, clearedCount, depth, colorLoad, depthLoad);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(clearFlags, black, 1.0f, 0);
    // The clear may have bound fewer targets than the objects write. HDR without a shadow mask
    // clears three and draws to four, so the full set is bound again. LDR without one clears four
    // and draws to four, and the binding stands.
    if (inOutCount != clearedCount)
        BindDeferredTargets(device, colors, inOutCount, depth);
    device.SetViewMatrix(context.worldToCamera);
    NotifyVRCameraViewport(camera);

    ShaderPassState& state = GetDefaultPassContext();
    // The event runs before the jobs are created, as each job copies this state in its
    // constructor. Changes the event makes to it thus reach the draws.
    context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeGBuffer, state);
    // What the jobs read of the scene's lighting is taken here, on the main thread.
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    // The frame's snapshot holds the lightmap record and the proxy volumes the jobs read.
    const SharedSceneRenderData* snapshot = context.sharedSceneData;
    if (snapshot != nullptr && snapshot->lightmapData != nullptr)
        data.lightmapData = snapshot->lightmapData;
    else
        data.lightmapData = lightmapSettings != nullptr ? lightmapSettings->FindSharedLightingData() : nullptr;
    data.probeVolumes = snapshot != nullptr ? snapshot->GetProbeVolumes() : ProbeVolumeTable{nullptr, 0};
    GetLightmapDecodeValues(lightmapSettings, data.staticLightmapDecode, data.dynamicLightmapDecode);
    // When reflections are added in their own pass, objects must not add probe reflections here as
    // well, or they would count twice. The black probe contributes nothing.
    if ((data.flags & kDeferredReflectionsDrawn) != 0)
        GetBlackReflectionProbeBlend(data.defaultReflection);
    else
        GetDefaultReflectionProbeBlend(data.defaultReflection);
    data.flags = uint8_t((data.flags & ~kDeferredDynamicBatching) | (IsRenderJobDynamicBatchingAllowed() ? kDeferredDynamicBatching : 0));

    const uint32_t n = uint32_t(data.objects.size());
    const int32_t jobCount = device.GetGraphicsJobCount(int32_t(n));
    // Rounds up by adding one, and keeps to the device's minimum. With 100 objects, 4 jobs and a
    // minimum of 10 this gives 26 per job, hence the ranges 0-26, 26-52, 52-78 and 78-100.
    const uint32_t perJob = uint32_t(std::max(int32_t(n) / std::max(jobCount, 1) + 1, device.GetMinGraphicsJobItems()));
    dynamic_array<GBufferJobData*> jobs(kMemTempAlloc);
    uint32_t first = 0;
    // The body runs at least once, so an empty scene still gets one job, with the empty range [0,
    // 0).
    do
    {
        GBufferJobData* job = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(state, &context);
        job->stencilState = stencilState;
        job->shadowMaskMode = preparation.shadowMaskMode;
        job->mixedForward = preparation.mixedForward;
        job->first = first;
        job->end = std::min(first + perJob, n);
        jobs.push_back(job);
        first = job->end;
    } while (first < n);
    // The fence is passed on because the jobs read the sorted objects, the forward flags and the
    // layer channels, which the sort and preparation jobs write. The cast reads the array as base
    // pointers, so the GfxRenderJob base must sit at the start of GBufferJobData.
    JobFence done = device.ExecuteGraphicsJobs(int32_t(jobs.size()), GBufferDrawJob, reinterpret_cast<GfxRenderJob* const*>(jobs.data()), &data,
        preparationFence);
    (void)done;
    context.renderLoop->ExecuteCameraEvent(kCameraEventAfterGBuffer, state);
    for (GBufferJobData* job : jobs)
        ReleaseGraphicsJobData(job);
    // Kept for the later stages; GetDeferredLightingColor finds the LDR lighting buffer here.
    for (int32_t i = 0; i < kGBufferTargetCount; ++i)
        data.gbuffer[i] = outTargets[i];
    data.gbufferCount = inOutCount;
    return true;
}

// Draws one range of the sorted objects. Neighbours that share material, pass, lightmaps, stencil
// reference and probe are gathered into one batch, and a difference flushes the batch before new
// state is set. The shared data is read through a const reference, while the pass state belongs to
// this job.
void GBufferDrawJob(GfxRenderJob* jobBase, GfxRenderJobData* userData)
{
    GBufferJobData& job = *static_cast<GBufferJobData*>(jobBase);
    const DeferredShadingData& data = *static_cast<const DeferredShadingData*>(userData);
    GfxDevice& device = *job.device;
    const RenderNodeQueue& queue = *data.context->queue;
    ShaderPassState& state = job.passState;
    SetLightmapDecodeValues(data.staticLightmapDecode, data.dynamicLightmapDecode, state);

    BatchRenderer batch(device, queue, (data.flags & kDeferredDynamicBatching) != 0, true);
    // Every per-object value goes into this job's device block, never the calling thread's.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    LightmapSTState lightmaps;
    lightmaps.Init(batch, device);
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &builtins);
    const uint32_t extraBits = uint32_t(s_Functions.extraStencilRefBits(device));
    // With deferred reflections every object keeps the black cube; the reflections stage adds the probes.
    DeferredObjectLighting lighting(batch, state, data.sceneLighting, data.lightmapData, data.probeVolumes, data.defaultReflection,
        (data.flags & kDeferredReflectionsDrawn) == 0, job.shadowMaskMode == 1);

    const MaterialStateBlock* lastMaterial = nullptr;
    const ShaderPass* lastPass = nullptr;
    // -2 cannot equal an index that reaches the comparison, since -1 is skipped, so the first
    // object starts a new batch.
    int32_t lastSubShader = -2;
    uint32_t lastLightmaps = 0;
    uint32_t lastRef = 0;
    uint32_t lastRequest = 0;
    // The limit is checked against the order array too, so a range cannot run past it.
    const uint32_t end = std::min(job.end, uint32_t(data.order.size()));
    for (uint32_t i = job.first; i < end; ++i)
    {
        const RenderObjectData& object = data.objects[size_t(data.order[i])];
        const int32_t subShaderIndex = GetDeferredSubShader(object);
        if (subShaderIndex == -1 || (data.forwardFlags[i] & 1) != 0)
            continue;
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        // An index stored with the object is not checked by GetDeferredSubShader, so its upper
        // bound is tested here before the subshader is fetched.
        if (runtime == nullptr || subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        MaterialStateBlock* material = node.materials[object.materialIndex].state;
        const int32_t mode = GetRenderNodeLightingMode(data.sceneLighting, node, false);
        const bool staticLightmap = HasValidStaticLightmap(node.lightmapIndex);
        const int32_t fadeMode = node.lodFade > 0.0f ? 1 : (node.lodFade < 0.0f ? -1 : 0);
        const bool oddNegative = (node.transformType & 4) != 0;
        lightmaps.SetForNode(node);
        RecordLODFade(fade, node.lodFade);
        lighting.SetForNode(node, mode);

        const RenderNodeBatchPair entry = {object.nodeIndex, object.subMeshIndex};
        uint32_t request = node.flags & kRenderNodeRequestBits;
        // Nodes with a lighting mode above 1 or a static lightmap give up instancing for this
        // draw. The node's own flags are left alone; the local copy is what the batch comparison
        // uses.
        if (mode > 1 || staticLightmap)
            request &= ~uint32_t(kRenderNodeFlagInstancing);
        // The reference carries the lighting mode and the layer's channel, by which the light
        // passes later tell the pixels apart. It is a dynamic value, so objects whose reference
        // differs cannot share a batch.
        const uint32_t ref = ComputeGBufferStencilRef(node.lightmapIndex, mode, data.lightLayers.channels[uint32_t(node.layer) & 31u]);
        // Packs both lightmap indices into one word for a single comparison: static index 3 and
        // dynamic index 1 give 0x00010003.
        const uint32_t lightmapWord = uint32_t(node.lightmapIndex) | (uint32_t(node.lightmapIndexDynamic) << 16);
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader.GetPass(p);
            if (pass->GetState().GetLightModeIndex() != kLightModeDeferred || PassDisabledByMaterial(material, *pass))
                continue;
            const bool instanced = batch.HasInstancingLayout();
            // The instancing request matters only while the current pass has an instancing layout.
            // The light probe must match unless it has one.
            const bool joins = material == lastMaterial && pass == lastPass && subShaderIndex == lastSubShader && lightmapWord == lastLightmaps &&
                ref == lastRef && (!instanced || request == lastRequest) && (node.lightProbeHint == batch.GetProbeKey() || instanced);
            if (!joins)
            {
                // Gathered entries must be drawn before the keywords, pass and stencil change
                // below, or they would be drawn with the next object's state.
                batch.Flush();
                lastMaterial = material;
                lastPass = pass;
                lastSubShader = subShaderIndex;
                lastLightmaps = lightmapWord;
                lastRef = ref;
                lastRequest = request;
                // Keywords are set before ApplyShaderPass, which receives this state to select the
                // shader variant.
                SetLODFadeKeywords(state, fadeMode);
                SetOddNegativeScaleSign(builtins, oddNegative);
                lighting.ApplyPassKeywords(node);
                batch.ApplyShaderPass(state, material, object.shader, pass, p, node.flags, false);
                device.SetStencilState(job.stencilState, int32_t(ref | extraBits));
            }
            batch.Add(entry);
        }
    }
    // The loop flushes only when a new batch begins, so the last one has to be drawn here.
    batch.Flush();
    state.keywords.Disable(kKeywordInstancingOn);
}

// The ambient sky colour in the space the shaders work in: colour channels are converted in a
// linear project and alpha is passed unchanged. Without render settings the result is zero.
Vector4f ComputeDeferredAmbient()
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    ColorRGBAf color = settings->m_AmbientSkyColor;
    if (GetActiveColorSpace() == 1)
        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    return Vector4f(color.r, color.g, color.b, color.a);
}

// Used for LDR cameras: copies the finished lighting buffer into the camera's target. The blit has
// no source texture because the material reads _LightBuffer, which must therefore be set before
// it. HDR cameras skip this, having been lit in the target itself.
void RenderDeferredFinalPass(DeferredShadingData& data, const DeferredRenderTarget& target, Object* lightingTarget, RenderSurfaceBase* depthOverride)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = *data.context->camera;
    device.SetNegativeScaleWinding(false, 0);
    BindDeferredTargets(device, &target.color, 1, depthOverride != nullptr ? depthOverride : target.depth);
    const bool wireframe = device.GetWireframe();
    // A full-screen draw in wireframe would fill only the triangles' edges. The mode is put back
    // at the end.
    if (wireframe)
        device.SetWireframe(false);
    ShaderPassState& state = GetDefaultPassContext();
    state.properties.SetFloat(FastPropertyName("_StencilNonBackground").index, 128.0f);
    // The clear covers pixels that the final pass does not write, and comes before the event so
    // that its drawing is kept.
    s_Functions.clearCameraColor(camera, device);
    SetLightBufferTexture(state, lightingTarget, GetBuiltinWhiteTexture());
    data.context->renderLoop->ExecuteCameraEvent(kCameraEventBeforeFinalPass, state);
    if (Material* material = s_Functions.builtinMaterial(kBuiltinShaderDeferred))
        BlitMaterialPass(nullptr, AsRenderTexture(target.texture), 0, material, 1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    data.context->renderLoop->ExecuteCameraEvent(kCameraEventAfterFinalPass, state);
    if (wireframe)
        device.SetWireframe(true);
}

// Binds the lighting buffer, or the fallback when there is none. The fallback also gets scale 1
// and offset 0, so that values from an earlier binding do not remain.
void SetLightBufferTexture(ShaderPassState& state, Object* lightBuffer, Texture2D* fallback)
{
    const int32_t name = FastPropertyName("_LightBuffer").index;
    if (lightBuffer != nullptr)
    {
        BindPooledTexture(state.properties, name, *lightBuffer);
        return;
    }
    TexturePropertyNameSet names;
    names.name = name;
    state.properties.SetTextureByName(name, fallback);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    state.properties.SetTextureScaleOffset(names, scale, offset);
}

// The surface that lights and reflections add to: the camera's colour in HDR, the lighting buffer
// in LDR. If the buffer slot is empty it is the camera's colour again. RenderGBuffer must have
// filled data.gbuffer first.
RenderSurfaceBase* GetDeferredLightingColor(const DeferredShadingData& data, const DeferredRenderTarget& target, bool hdr)
{
    Object* buffer = data.gbuffer[kGBufferLightingTarget];
    if (hdr || buffer == nullptr)
        return target.color;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetPooledTextureSurfaces(*buffer, color, depth);
    return color;
}

// Adds the collected reflections to the lighting as one full-screen quad. Nothing is drawn without
// a material, without reflections, or when the material has a single pass, since the composite is
// pass 1.
void CompositeDeferredReflections(DeferredShadingData& data, Object* reflections, const DeferredRenderTarget& target, bool hdr)
{
    Material* material = s_Functions.builtinMaterial(kBuiltinShaderDeferredReflections);
    if (material == nullptr || material->GetPassCount() <= 1 || reflections == nullptr)
        return;
    float src = 0.0f, dst = 0.0f;
    // HDR and LDR lighting targets need different blend factors, so they are set on the material
    // for each composite, before its pass is applied.
    GetDeferredLightingBlend(hdr, src, dst);
    material->SetFloat(FastPropertyName("_SrcBlend").index, src);
    material->SetFloat(FastPropertyName("_DstBlend").index, dst);
    ShaderPassState& state = GetDefaultPassContext();
    BindPooledTexture(state.properties, FastPropertyName("_CameraReflectionsTexture").index, *reflections);
    state.properties.SetFloat(FastPropertyName("_LightAsQuad").index, 1.0f);
    GfxDevice& device = *GetGfxDevice();
    BindDeferredTargetReadingDepth(device, GetDeferredLightingColor(data, target, hdr), target.depth);
    Camera& camera = *data.context->camera;
    DeviceMatricesBackup matrices(device);
    SetUnitOrthoProjection(0.0f, camera.GetProjectionFar(), device);
    const int32_t passID = ApplyDeferredMaterialPass(*material, 1, state, false);
    // The quad is put just behind the near plane, at 0.3003 for a near distance of 0.3, so that
    // rounding does not clip it.
    DrawLightQuad(device, camera, passID, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetProjectionNear() * 1.001f);
}

// Runs the whole path for one camera. On return, forward holds the objects still to be drawn
// forward, and the output names the textures for the later stages. Without a device, queue, camera
// or deferred material it returns an empty output before any job is scheduled.
DeferredPathOutput DoDeferredShadingRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cullResults)
{
    DeferredPathOutput output;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || context.queue == nullptr || context.camera == nullptr)
        return output;
    ShaderPassState& state = GetDefaultPassContext();
    // The default pass state is shared, so its keywords are saved here and restored on the exits
    // that follow the job scheduling.
    const ShaderKeywordSet savedKeywords = state.keywords;
    if (s_Functions.builtinMaterial(kBuiltinShaderDeferred) == nullptr)
        return output;
    Camera& camera = *context.camera;

    DeferredShadingData* data = KAVRI_NEW(DeferredShadingData, kMemTempJobAlloc)(context);
    data->flags = IsRenderJobDynamicBatchingAllowed() ? kDeferredDynamicBatching : 0;
    // A copy, so sorting leaves the caller's array alone and the fallback below can still use it.
    data->objects = opaque;
    const size_t n = data->objects.size();
    data->order.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        data->order[i] = int32_t(i);
    // The preparation job reads this, so it must be set before that job is scheduled. The same
    // holds for the scene lighting filled in further down.
    data->shadowDistance = camera.GetShadowDistance();

    const int32_t sortMode = s_Functions.opaqueSortMode(camera);
    DeferredSortJobData* sort = static_cast<DeferredSortJobData*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(DeferredSortJobData)));
    sort->first = data->objects.data();
    sort->end = data->objects.data() + n;
    sort->count = int32_t(n);
    // The default mode sorts front to back: no device here reports removing hidden surfaces itself.
    sort->frontToBack = uint8_t(sortMode == 1 || sortMode == 0);
    sort->queue = context.queue;
    JobFence sortFence;
    ScheduleJob(sortFence, DeferredSortJob, sort, JobFence());

    FillSceneLightingData(data->sceneLighting, GetLightmapSettings(), GetRenderSettings());

    const VisibleLightList& lights = cullResults.lightCulling.visibleLights;
    // Used only to carry settings to the preparation and the G-buffer. It is not drawn with and so
    // takes no context.
    GBufferJobData* preparation = KAVRI_NEW(GBufferJobData, kMemTempJobAlloc)(state, nullptr);
    preparation->end = uint32_t(n);
    preparation->mixedForward = uint8_t(lights.mainLightPresent != 0 && lights.GetCount() > 0 && lights.entries[0].lightmapUsage == 1);
    // The shadow mask needs a fifth render target. A device with 8 targets gets mode 1 and writes
    // the mask; one with 4 gets mode 2, and the preparation job sends statically lightmapped
    // objects forward instead.
    if (lights.directionalMixedLight != 0 || lights.localMixedLight != 0)
        preparation->shadowMaskMode = GetGraphicsCaps().maxMRTs > 4 ? 1 : 2;

    // The job writes straight into the caller's list, so nothing here may read or change it before
    // preparationFence has been waited for.
    data->forwardList = &forward;
    DeferredPreparationInput* input = static_cast<DeferredPreparationInput*>(KAVRI_MALLOC(kMemTempJobAlloc, sizeof(DeferredPreparationInput)));
    input->preparation = preparation;
    input->data = data;
    input->lightExcludedLayers = ComputeLightExcludedLayers(lights);
    JobFence preparationFence;
    // Depends on the sort fence, because the forward list and the flags follow the sorted order.
    ScheduleJob(preparationFence, PrepareDeferredObjectsJob, input, sortFence);

    Vector4f fadeSphere, lightShadowData;
    s_Functions.shadowFade(cullResults, camera, fadeSphere, lightShadowData);
    SetBuiltinVector(*device, kShaderVecShadowFadeCenterAndType, fadeSphere);
    SetBuiltinVector(*device, kShaderVecAmbient, ComputeDeferredAmbient());

    DeferredRenderTarget target;
    s_Functions.resolveTarget(camera, *device, target);
    // Must be decided before RenderGBuffer, which chooses between black and real reflection probes
    // by this flag.
    if (s_Functions.builtinMaterial(kBuiltinShaderDeferredReflections) != nullptr)
        data->flags |= kDeferredReflectionsDrawn;
    state.overrideByte = 0;
    // The G-buffer pass sees 1 in the last two components; the real values are set again before
    // the lights are drawn.
    SetBuiltinVector(*device, kShaderVecLightmapFade, Vector4f(lightShadowData.x, lightShadowData.y, 1.0f, 1.0f));
    RenderSurfaceBase* depthOverride = camera.HasExplicitBuffers() ? camera.GetTargetDepthSurface() : nullptr;
    const bool hdr = s_Functions.hdrActive(camera);

    Object* gbuffer[kGBufferTargetCount] = {};
    int32_t count = kGBufferTargetCount;
    const bool drawn = RenderGBuffer(*data, target, gbuffer, hdr, preparationFence, *preparation, count, depthOverride);
    // Both jobs must have ended before anything below, on success or failure. They write the
    // forward list and the receiver bounds, and read memory that the failure branch releases.
    WaitForJobFence(preparationFence);
    WaitForJobFence(sortFence);
    if (!drawn)
    {
        // Without a G-buffer nothing is drawn deferred: every opaque object goes to the forward
        // leftovers, and the path hands back no texture.
        forward.clear();
        forward = opaque;
        ReleaseGraphicsJobData(preparation);
        ReleaseGraphicsJobData(data);
        state.keywords = savedKeywords;
        return output;
    }
    output.textureA = AsRenderTexture(gbuffer[0]);

    // A small margin keeps receivers off the very edge of the bounds. Empty bounds are left alone,
    // so that they still read as empty.
    if (!data->receiverBounds.IsEmpty())
        data->receiverBounds.Grow(0.01f);
    DeferredLightList lightList;
    PrepareDeferredLightShadows(lightList, lights, cullResults, context.shadowMapCache, data->receiverBounds);

    RenderSurfaceBase* depth = depthOverride != nullptr ? depthOverride : target.depth;
    TextureID depthTextureID = target.depthTextureID;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t depthTextureMode = s_Functions.depthTextureMode(camera);
    const bool mainDirectionalShadows = HasShadowedMainDirectionalLight(lights);
    // Forward objects are not in the G-buffer, so their depth is added here. Otherwise the main
    // light's screen-space shadows and the camera's depth texture would show what lies behind
    // them.
    if (caps.hasNativeDepthTexture && (mainDirectionalShadows || (depthTextureMode & 1) != 0))
    {
        RenderSurfaceBase* color0 = nullptr;
        RenderSurfaceBase* unused = nullptr;
        if (gbuffer[0] != nullptr)
            GetPooledTextureSurfaces(*gbuffer[0], color0, unused);
        RenderForwardObjectsDepth(context, forward, color0, depth, (depthTextureMode & 1) != 0);
        if (hdr)
            BindDeferredTargets(*device, &target.color, 1, depth);
    }
    DeferredDepthCopy depthCopy;
    ResolveDeferredDepth(*device, 2, depthCopy);
    // When a copy was made, shaders sample the copy instead of the depth buffer that is bound, and
    // the output reports it in place of the first G-buffer texture.
    if (depthCopy.made)
    {
        output.textureA = AsRenderTexture(depthCopy.texture);
        depthTextureID = depthCopy.textureID;
        output.depthCopied = true;
    }

    if (caps.hasNativeDepthTexture)
    {
        // Texel size for the shaders, 0.015625 for a width of 64. A size of zero gives 1 and
        // avoids the division.
        const float texelWidth = target.width > 0 ? 1.0f / float(target.width) : 1.0f;
        const float texelHeight = target.height > 0 ? 1.0f / float(target.height) : 1.0f;
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
        {
            TexturePropertyNameSet names;
            names.name = FastPropertyName(name).index;
            state.properties.SetRawTexture2D(names, depthTextureID, target.width, target.height, texelWidth, texelHeight);
        }
    }
    // A slot without a texture is bound to null explicitly, so that no texture of an earlier frame
    // stays behind its name.
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t name = FastPropertyName(kGBufferTextureNames[i]).index;
        if (gbuffer[i] != nullptr)
            BindPooledTexture(state.properties, name, *gbuffer[i]);
        else
            state.properties.SetTextureByName(name, nullptr);
    }

    // Reflections are composited before the lights, while the G-buffer textures bound above are in
    // place.
    if ((data->flags & kDeferredReflectionsDrawn) != 0)
        if (Object* reflections = s_Functions.renderReflections(*data, target))
            CompositeDeferredReflections(*data, reflections, target, hdr);

    SetBuiltinVector(*device, kShaderVecLightmapFade, lightShadowData);
    // Holds pointers to locals of this function, so renderLights must not keep it beyond the call.
    const DeferredLightingInputs inputs = {&target, depthTextureID, gbuffer, count, lightShadowData, &data->lightLayers, depth, hdr};
    s_Functions.renderLights(*data, lightList, inputs);
    state.overrideByte = 1;

    // An HDR image is already in the camera's target. Both events still run, so command buffers
    // attached to the final pass work in either mode.
    if (hdr)
    {
        context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeFinalPass, state);
        context.renderLoop->ExecuteCameraEvent(kCameraEventAfterFinalPass, state);
    }
    else
        RenderDeferredFinalPass(*data, target, gbuffer[kGBufferLightingTarget], depthOverride);
    if ((depthTextureMode & 2) != 0)
        output.textureB = AsRenderTexture(CombineDepthNormals(*device));

    // The lights and the final pass may have left other targets bound. The camera's own are bound
    // again before the optional stencil clear (mask 4), which would otherwise hit the wrong
    // surface.
    BindDeferredTargets(*device, &target.color, 1, target.depth);
    if (s_Functions.clearStencilAfterLighting(camera))
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device->Clear(4, black, 1.0f, 0);
    }
    // Later stages expect the camera's view matrix, normal winding and an unmirrored scale sign,
    // which the passes above may have changed.
    device->SetViewMatrix(context.worldToCamera);
    device->SetNegativeScaleWinding(false, 0);
    SetOddNegativeScaleSign(device->GetBuiltinParamValues(), false);
    // The shadow maps are released after renderLights, the last stage that is given the light
    // list.
    ReleaseDeferredLightShadows(lightList);
    // Comes last, so the caller continues with the camera's explicit depth buffer where it has
    // one.
    if (depthOverride != nullptr)
        BindDeferredTargets(*device, &target.color, 1, depthOverride);

    ReleaseGraphicsJobData(preparation);
    // Also drops the reference on the context that the data has held since its construction.
    ReleaseGraphicsJobData(data);
    state.keywords = savedKeywords;
    return output;
}
