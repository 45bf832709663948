// The legacy deferred lighting path: base pass, light buffer lights and final pass.
#include "Runtime/RenderLoops/Deferred/PrePassRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/RenderLoops/Common/RenderJobs.h"
#include "Runtime/RenderLoops/Common/RenderLoopSort.h"
#include "Runtime/RenderLoops/Common/RenderObjectSorting.h"
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/RenderLoops/Deferred/DeferredObjectLighting.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>

namespace
{
// Light modes of the path's passes.
const int32_t kLightModePrePassBase = 6;
const int32_t kLightModePrePassFinal = 7;

// The default set-up reports no shadow, so RenderPrePassLight clears the shadow keywords and the
// light is drawn unshadowed.
bool NoShadows(PrePassContext&, const DeferredLightEntry&, int32_t, int32_t, bool, Material&, ShaderPassState&)
{
    return false;
}
void NothingToGiveBack(PrePassContext&, const DeferredLightEntry&) {}
// Both members are set, which lets the light code call s_Shadows without a null test.
const PrePassLightShadowFunctions kDefaultShadows = {NoShadows, NothingToGiveBack};
PrePassLightShadowFunctions s_Shadows = kDefaultShadows;

// The comma expression runs the registration while static objects are initialised and yields true;
// the constant exists for that side effect alone.
const bool s_PrePassRegistered = (RegisterPrePassRenderLoop(DoPrePassRenderLoop), true);

RenderSurfaceBase* ColorSurfaceOf(Object& texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetPooledTextureSurfaces(texture, color, depth);
    return color;
}

// Names, filters and creates a built-in temporary the path asked for.
void PrepareTexture(Object& texture, const char* name, int32_t filter)
{
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    texture.SetName(name);
    // A negative filter leaves the texture's filter mode as it came; the fake light buffer passes
    // -1 for that. Name and filter are set ahead of Create.
    if (filter >= 0)
        textures.SetFilterMode(texture, filter);
    textures.Create(texture);
}

// Draws the objects' passes of one light mode in index order; with a stencil state each object's
// stencil reference is applied with it.
void DrawPrePassObjects(PrePassContext& prePass, int32_t lightMode, const DeviceStencilState* stencil, const LightLayerStencilMap* lightLayers,
    ShaderPassState& state, DeferredReceiverBounds* receiverBounds, float shadowDistance)
{
    // Serves both object passes. The base pass hands in a stencil state, the layer map and
    // receiver bounds; the final pass hands in null for all three, which switches those parts off.
    // Objects are batched while their state stays equal, and a change flushes the batch and
    // applies the pass anew.
    GfxDevice& device = *GetGfxDevice();
    const RenderLoopContext& context = prePass.context;
    const RenderNodeQueue& queue = *context.queue;
    BatchRenderer batch(device, queue, IsRenderJobDynamicBatchingAllowed(), true);
    LightmapSTState lightmaps;
    lightmaps.Init(batch, device);
    LODFadeTracker fade;
    ResetLODFade(fade, &batch, &device.GetBuiltinParamValues());
    // The legacy path draws no reflections of its own: every object takes its own probes.
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    Vector4f staticDecode, dynamicDecode;
    GetLightmapDecodeValues(lightmapSettings, staticDecode, dynamicDecode);
    SetLightmapDecodeValues(staticDecode, dynamicDecode, state);
    ReflectionProbeBlend defaultReflection;
    GetDefaultReflectionProbeBlend(defaultReflection);
    const SharedSceneRenderData* snapshot = context.sharedSceneData;
    const ProbeVolumeTable volumes = snapshot != nullptr ? snapshot->GetProbeVolumes() : ProbeVolumeTable{nullptr, 0};
    // The render thread snapshot's lightmap data comes first, then that of the current lightmap
    // settings; with neither, the lighting helper gets null.
    const SharedLightmapSettingsData* lightmapData = snapshot != nullptr && snapshot->lightmapData != nullptr ? snapshot->lightmapData
        : lightmapSettings != nullptr                                   ? lightmapSettings->FindSharedLightingData()
                                                                        : nullptr;
    DeferredObjectLighting lighting(batch, state, prePass.sceneLighting, lightmapData, volumes, defaultReflection, true, false);
    const uint32_t extraBits = uint32_t(GetDeferredShadingFunctions().extraStencilRefBits(device));
    // The view's z axis in world space, taken from the third row of the world-to-camera matrix.
    // The receiver test below projects box extents onto it.
    const Vector3f axis(context.worldToCamera.m_Data[2], context.worldToCamera.m_Data[6], context.worldToCamera.m_Data[10]);

    // Start values that match no real object, so the first pass drawn takes the path that applies
    // its state: a pass pointer is not null and -2 is no usable sub-shader index.
    const MaterialStateBlock* lastMaterial = nullptr;
    const ShaderPass* lastPass = nullptr;
    int32_t lastSubShader = -2;
    uint32_t lastLightmaps = 0;
    uint32_t lastRef = ~0u;
    for (int32_t index : prePass.indices)
    {
        const RenderObjectData& object = prePass.objects[size_t(index)];
        const int32_t subShaderIndex = GetPrePassSubShader(object);
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        // The exact opposite of the test in RenderPrePassBase that sends an object forward. Keep
        // the two in step, or an object is drawn on both paths or on neither.
        if (subShaderIndex < 0 || runtime == nullptr || subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(uint32_t(object.nodeIndex));
        MaterialStateBlock* material = node.materials[object.materialIndex].state;
        const int32_t mode = GetRenderNodeLightingMode(prePass.sceneLighting, node, false);
        const int32_t fadeMode = node.lodFade > 0.0f ? 1 : (node.lodFade < 0.0f ? -1 : 0);
        lightmaps.SetForNode(node);
        RecordLODFade(fade, node.lodFade);
        lighting.SetForNode(node, mode);
        // Example: a layer with channel 3, no valid static lightmap and mode 0 give 0x80 | 0x40 |
        // 0x08 = 0xC8. The mask with 31 keeps the layer inside the 32-entry table. Without a layer
        // map the reference stays 0, so it splits no batches.
        const uint32_t ref = lightLayers != nullptr
            ? ComputeGBufferStencilRef(node.lightmapIndex, mode, lightLayers->channels[uint32_t(node.layer) & 31u])
            : 0u;
        const Vector3f& e = node.worldAABB.GetExtent();
        // An object counts as a receiver when its depth, or the near side of its box, lies within
        // the shadow distance. With distance 100, depth 110 and a projected extent of 15, the near
        // side is at 95 and the object counts.
        const bool receiver = receiverBounds != nullptr && (node.flagByte & kProviderReceiveShadowsBit) != 0 &&
            (object.cameraDepth <= shadowDistance ||
                object.cameraDepth - (std::fabs(axis.x) * e.x + std::fabs(axis.y) * e.y + std::fabs(axis.z) * e.z) <= shadowDistance);
        // Packs both lightmap indices into one word so a single comparison covers them: static 2
        // and realtime 1 give 0x00010002.
        const uint32_t lightmapWord = uint32_t(node.lightmapIndex) | (uint32_t(node.lightmapIndexDynamic) << 16);
        const RenderNodeBatchPair entry = {object.nodeIndex, object.subMeshIndex};
        const SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
        {
            ShaderPass* pass = subShader.GetPass(p);
            if (pass->GetState().GetLightModeIndex() != lightMode || PassDisabledByMaterial(material, *pass))
                continue;
            // A node joins the open batch when material, pass, sub-shader, lightmaps, stencil
            // reference and light probe key all match those the batch was started with.
            const bool joins = material == lastMaterial && pass == lastPass && subShaderIndex == lastSubShader && lightmapWord == lastLightmaps &&
                ref == lastRef && node.lightProbeHint == batch.GetProbeKey();
            if (!joins)
            {
                // Must come before any state below changes, because the nodes collected so far
                // belong to the old state.
                batch.Flush();
                lastMaterial = material;
                lastPass = pass;
                lastSubShader = subShaderIndex;
                lastLightmaps = lightmapWord;
                lastRef = ref;
                // Keywords and the scale sign go in before ApplyShaderPass, which is handed the
                // state that carries those keywords.
                SetLODFadeKeywords(state, fadeMode);
                SetOddNegativeScaleSign(device.GetBuiltinParamValues(), (node.transformType & 4) != 0);
                lighting.ApplyPassKeywords(node);
                batch.ApplyShaderPass(state, material, object.shader, pass, p, node.flags, false);
                // Set after the pass is applied, so this state and the object's own reference are
                // what the draw uses, whatever stencil the pass brought along.
                if (stencil != nullptr)
                    device.SetStencilState(stencil, int32_t(ref | extraBits));
            }
            batch.Add(entry);
            // Reached once per matching pass, so an object whose passes are all skipped adds
            // nothing to the bounds. Adding the same box twice does not change them.
            if (receiver)
                receiverBounds->Encapsulate(node.worldAABB.GetCenter(), e);
        }
    }
    // The last batch has no following state change to flush it.
    batch.Flush();
    // The pass context is shared with the stages that follow, so the instancing keyword must not
    // stay on after the batches.
    state.keywords.Disable(kKeywordInstancingOn);
}

int32_t LightTypeOf(const VisibleLightEntry& light)
{
    return light.lightData != nullptr ? light.lightData->m_Type : light.lightType;
}
}

// The index list starts empty and the object passes walk that list, so nothing is drawn until the
// caller has filled it.
PrePassContext::PrePassContext(RenderLoopContext& renderContext, dynamic_array<RenderObjectData>& opaque)
    : context(renderContext), objects(opaque), sceneLighting(), indices(kMemTempAlloc)
{
}

// Null restores both defaults. A null member falls back to its default and not to the function
// installed before, so a partial set replaces the earlier one completely.
void SetPrePassLightShadowFunctions(const PrePassLightShadowFunctions* functions)
{
    if (functions == nullptr)
    {
        s_Shadows = kDefaultShadows;
        return;
    }
    s_Shadows.setupShadows = functions->setupShadows != nullptr ? functions->setupShadows : kDefaultShadows.setupShadows;
    s_Shadows.lightDrawn = functions->lightDrawn != nullptr ? functions->lightDrawn : kDefaultShadows.lightDrawn;
}

// An index already stored in the object wins; -1 means none is stored and the shader is asked for
// its sub-shader of this path. The result can still be -1 or past the shader's count, so callers
// check the range before using it.
int32_t GetPrePassSubShader(const RenderObjectData& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->GetPathSubShader(kRenderPathPrePass) : -1;
}

// Splits the objects in two: those with a usable sub-shader of this path are drawn into the
// normals texture, the rest are copied to the forward list. Receivers from both groups widen
// receiverBounds, which the caller needs complete before it prepares shadow maps. A null result
// means nothing was drawn and the forward list holds everything.
Object* RenderPrePassBase(PrePassContext& prePass, const DeferredRenderTarget& target, RenderSurfaceBase* depth,
    const LightLayerStencilMap& lightLayers, dynamic_array<RenderObjectData>& forward, bool& outReceiversInForward,
    DeferredReceiverBounds& receiverBounds)
{
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = prePass.context;
    Camera& camera = *context.camera;
    const DeferredShadingFunctions& functions = GetDeferredShadingFunctions();
    outReceiversInForward = false;
    device.SetNegativeScaleWinding(false, 0);
    const DeviceStencilState* stencil = device.CreateStencilState(MakeGBufferStencilState());

    Object* normals = functions.acquireBuiltinTexture(kPrePassNormalsTextureType, target.width, target.height, 0, 0, 0, 0, 1);
    if (normals == nullptr)
    {
        // Nothing can be drawn on this path: every object goes forward.
        forward = prePass.objects;
        return nullptr;
    }
    PrepareTexture(*normals, "Deferred NormalsSpec", 0);
    // With clear flag 4 the depth surface keeps its contents: it is loaded, and the clear mask is
    // cut to the colour bit. Otherwise nothing is loaded and mask 7 clears colour, depth and
    // stencil together.
    const bool keepDepth = camera.GetClearFlags() == 4;
    BindDeferredTarget(device, ColorSurfaceOf(*normals), depth, kSurfaceDontCare, keepDepth ? kSurfaceLoad : kSurfaceDontCare);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(keepDepth ? 1u : 7u, black, 1.0f, 0);
    device.SetViewMatrix(context.worldToCamera);
    NotifyVRCameraViewport(camera);

    ShaderPassState& state = GetDefaultPassContext();
    context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeGBuffer, state);

    // Objects without this path's sub-shader go forward; their shadow receivers still count.
    forward.reserve(prePass.objects.size() / 16);
    const float shadowDistance = camera.GetShadowDistance();
    const Vector3f axis(context.worldToCamera.m_Data[2], context.worldToCamera.m_Data[6], context.worldToCamera.m_Data[10]);
    for (int32_t index : prePass.indices)
    {
        const RenderObjectData& object = prePass.objects[size_t(index)];
        const RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        const int32_t subShader = GetPrePassSubShader(object);
        if (subShader >= 0 && runtime != nullptr && subShader < runtime->GetSubShaderCount())
            continue;
        // The opaque list is already sorted at this point, so the forward list inherits its order.
        forward.push_back(object);
        const RenderNode& node = context.queue->GetNode(uint32_t(object.nodeIndex));
        const Vector3f& e = node.worldAABB.GetExtent();
        const bool near = object.cameraDepth <= shadowDistance ||
            object.cameraDepth - (std::fabs(axis.x) * e.x + std::fabs(axis.y) * e.y + std::fabs(axis.z) * e.z) <= shadowDistance;
        if ((node.flagByte & kProviderReceiveShadowsBit) != 0 && near)
        {
            // Forward objects sample the same shadow maps, so the maps have to cover them too. The
            // flag is passed on to the shadow set-up of each light.
            receiverBounds.Encapsulate(node.worldAABB.GetCenter(), e);
            outReceiversInForward = true;
        }
    }
    DrawPrePassObjects(prePass, kLightModePrePassBase, stencil, &lightLayers, state, &receiverBounds, shadowDistance);
    context.renderLoop->ExecuteCameraEvent(kCameraEventAfterGBuffer, state);
    return normals;
}

// Draws one light into the light buffer. Shadow set-up comes first because it may change target,
// viewport, matrices and stencil; all of that is then put back before the optional stencil mark
// and the lighting draw itself.
void RenderPrePassLight(PrePassContext& prePass, const DeferredLightEntry& entry, const PrePassLightingInputs& inputs, Material& material,
    Object*& inOutLightBuffer, const DeviceStencilState* stencilOff, DeviceViewProjectionBackup& savedMatrices, ShaderPassState& state)
{
    const VisibleLightEntry& light = *entry.light;
    // Leaves before the buffer is made, so if no light has shared data the caller falls back to
    // the fake light buffer.
    if (light.lightData == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = prePass.context;
    Camera& camera = *context.camera;
    const DeferredRenderTarget& target = *inputs.target;

    // The first light that gets this far creates the buffer, and later ones add to it through the
    // same pointer. If the texture cannot be had the pointer stays null and the next light tries
    // again.
    if (inOutLightBuffer == nullptr)
    {
        const int32_t format = inputs.hdr ? device.GetDefaultHDRColorFormat() : 0;
        Object* buffer = GetDeferredShadingFunctions().acquireBuiltinTexture(kPrePassLightBufferTextureType, target.width, target.height, 0,
            format, 0, 0, 1);
        if (buffer == nullptr)
            return;
        PrepareTexture(*buffer, "Light Buffer", 0);
        // The colour is cleared right away and need not be loaded. Depth and stencil must be, as
        // the light volumes test against what the base pass left there.
        BindDeferredTarget(device, ColorSurfaceOf(*buffer), inputs.depth, kSurfaceDontCare, kSurfaceLoad);
        // Lights add into black in HDR; in LDR the buffer holds the inverse, starting white.
        const float hdrClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float ldrClear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device.Clear(1, inputs.hdr ? hdrClear : ldrClear, 1.0f, 0);
        inOutLightBuffer = buffer;
    }

    // The result says whether the light is drawn as a quad; it selects the projection and the
    // shape further down.
    const bool quad = SetupDeferredLightValues(device, light, material, state);
    QualitySettings* quality = GetQualitySettingsIfPresent();
    const int32_t qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 2;
    const int32_t shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 1;
    bool shadowed = false;
    // A map drawn here leaves its own viewport on the device.
    const RectInt cameraViewport = device.GetViewport();
    // Needs a shadow job or a cached map, and a quality level whose shadow setting is not 0.
    // Without quality settings the values 2 and 1 stand in, so shadows stay on.
    if ((entry.shadowJob != nullptr || entry.cachedShadowMap != nullptr) && qualityShadows != 0)
    {
        // Gives the set-up the camera's view and a neutral stencil state, since the light before
        // may have left its own stencil test on the device.
        device.SetViewMatrix(context.worldToCamera);
        device.SetStencilState(stencilOff, 0);
        shadowed = s_Shadows.setupShadows(prePass, entry, qualityShadows, shadowProjection, inputs.receiversInForward, material, state);
    }
    // Keywords of an earlier shadowed light would otherwise stay set and select a shadowed variant
    // for this one.
    if (!shadowed)
        ClearDeferredShadowKeywords(state);

    BindDeferredTargetReadingDepth(device, ColorSurfaceOf(*inOutLightBuffer), inputs.depth);
    device.SetViewport(cameraViewport);
    // Returns to the view and projection saved before the first light. The frustum planes are
    // refreshed after it because they follow from those matrices.
    savedMatrices.Restore();
    UpdateDeviceFrustumPlanes(device);
    device.SetNegativeScaleWinding(false, 0);

    const int32_t type = LightTypeOf(light);
    const bool marked = IsDeferredLightMarked(light, type);
    // Example: a light that leaves out just layer 8, which holds channel 3, gets 1 << 3 = 8. A
    // light of every layer gets 0, and so does one whose left-out layers have no channel.
    const uint32_t lightBits = ComputeLightStencilMask(light.cullingMask, *inputs.lightLayers);
    // Taken after the restore above, so it holds the camera's matrices and can undo the quad
    // projection at the end.
    DeviceViewProjectionBackup lightMatrices(device);
    const Vector4f& position = light.lightData->m_ShaderData.position;
    const Vector3f lightPosition(position.x, position.y, position.z);
    const Matrix4x4f& spotMatrix = light.lightData->m_LightToWorld;
    if (marked)
    {
        // Marks the volume where it meets drawn pixels, ahead of the lighting draw that tests the
        // mark. The mark uses the volume shape and is skipped when no pass could be set.
        const int32_t markPass = SetupStencilMarkPass(device, state, lightBits, kDeferredStencilDrawn | kDeferredStencilNotLightmapped);
        if (markPass != -1)
            DrawLightVolume(device, camera, light, lightPosition, spotMatrix, false, markPass);
        // Stands outside the test so that colour writes are back on for the lighting draw even
        // when the mark pass was not set.
        RestoreDefaultColorWrites(device);
    }
    SetDeferredLightFadeValues(device, light, inputs.lightmapFade);
    // The lighting shader's own blend accumulates the light; its second pass is the HDR one.
    const int32_t passID = ApplyDeferredMaterialPass(material, inputs.hdr ? 1 : 0, state, true);
    // Follows the material pass, so the light's own states have the last word over those the
    // shader set.
    SetDeferredLightPassStates(device, light, lightBits, marked);
    // The quad is drawn with a unit orthographic projection in place of the camera's;
    // lightMatrices undoes it below.
    if (quad)
        SetUnitOrthoProjection(0.0f, camera.GetProjectionFar(), device);
    DrawLightVolume(device, camera, light, lightPosition, spotMatrix, quad, passID);
    // Called after the draw, when the light no longer needs its shadow map, and also for a light
    // that got no shadow. A light that returned early reaches neither shadow function.
    s_Shadows.lightDrawn(prePass, entry);
    lightMatrices.Restore();
}

// Binds depth and normals for the lighting shader, draws the lights and returns the light buffer.
// Null comes back when the material is missing or too short, or when not even the fake buffer
// could be had; the final pass then uses a plain texture.
Object* RenderPrePassLighting(PrePassContext& prePass, DeferredLightList& lights, const PrePassLightingInputs& inputs)
{
    Material* material = GetDeferredShadingFunctions().builtinMaterial(kBuiltinShaderLegacyDeferred);
    // Pass 0 is used for LDR and pass 1 for HDR, so both must exist.
    if (material == nullptr || material->GetPassCount() < 2)
        return nullptr;
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = prePass.context;
    ShaderPassState& state = GetDefaultPassContext();
    LoadLightVolumeMeshes();

    if (GetGraphicsCaps().hasNativeDepthTexture && inputs.normals != nullptr)
    {
        // The normals texture was made at the target's size, so its description also supplies the
        // size of the depth texture. A width of 1920 gives a texel of 1/1920; a size of 0 gives 1
        // and avoids the division.
        const RenderTextureDesc desc = GetTempBufferTextureProvider().GetRenderTextureDesc(*inputs.normals);
        const int32_t width = desc.width;
        const int32_t height = desc.height;
        const float texelWidth = width > 0 ? 1.0f / float(width) : 1.0f;
        const float texelHeight = height > 0 ? 1.0f / float(height) : 1.0f;
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
        {
            TexturePropertyNameSet names;
            names.name = FastPropertyName(name).index;
            state.properties.SetRawTexture2D(names, inputs.depthTextureID, width, height, texelWidth, texelHeight);
        }
    }
    if (inputs.normals != nullptr)
    {
        BindPooledTexture(state.properties, FastPropertyName("_CameraNormalsTexture").index, *inputs.normals);
        BindPooledTexture(state.properties, FastPropertyName("_LastCameraNormalsTexture").index, *inputs.normals);
    }

    // Light volumes and quads have to be filled to light their pixels, so wireframe is off for
    // this stage and put back before returning.
    const bool wireframe = device.GetWireframe();
    if (wireframe)
        device.SetWireframe(false);
    GfxStencilState off = {};
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = 8;
    const DeviceStencilState* stencilOff = device.CreateStencilState(off);
    Object* lightBuffer = nullptr;
    {
        DeviceMatricesBackup matrices(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        // One backup for the whole loop: RenderPrePassLight restores from it, so whatever a shadow
        // map did to the matrices does not reach the next draw.
        DeviceViewProjectionBackup saved(device);
        context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeLighting, state);
        for (const DeferredLightEntry& entry : lights.entries)
            RenderPrePassLight(prePass, entry, inputs, *material, lightBuffer, stencilOff, saved, state);
        if (lights.mainLight != nullptr)
        {
            // The list keeps the main light apart, so it is wrapped as an entry here and drawn
            // last. The entry merely borrows the shadow job; the list still holds the reference.
            const DeferredLightEntry main = {lights.mainLight, lights.mainShadowJob, lights.mainCachedShadowMap};
            RenderPrePassLight(prePass, main, inputs, *material, lightBuffer, stencilOff, saved, state);
        }
        // The last light may have left shadow keywords on, and the final pass uses this same pass
        // context.
        ClearDeferredShadowKeywords(state);
        // The lights set fade values of their own, so the camera's x and y go back in for the
        // final pass, with z and w at 1.
        SetBuiltinVector(device, kShaderVecLightmapFade, Vector4f(inputs.lightmapFade.x, inputs.lightmapFade.y, 1.0f, 1.0f));
        device.SetStencilState(stencilOff, 0);

        if (lightBuffer == nullptr)
        {
            // No light drew: the final pass still reads an unlit buffer.
            lightBuffer = GetDeferredShadingFunctions().acquireBuiltinTexture(kPrePassLightBufferTextureType, kFakeLightBufferSize,
                kFakeLightBufferSize, 0, 0, 0, 0, 1);
            if (lightBuffer != nullptr)
            {
                PrepareTexture(*lightBuffer, "Fake Light Buffer", -1);
                // Bound without depth, since this buffer has its own fixed size. It is cleared to
                // the same unlit value as the real one: 0 in HDR, 1 in LDR.
                BindDeferredTarget(device, ColorSurfaceOf(*lightBuffer), nullptr);
                const float hdrClear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                const float ldrClear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                device.Clear(1, inputs.hdr ? hdrClear : ldrClear, 1.0f, 0);
            }
        }
        context.renderLoop->ExecuteCameraEvent(kCameraEventAfterLighting, state);
    }
    if (wireframe)
        device.SetWireframe(true);
    return lightBuffer;
}

// Draws the same objects a second time with their final passes, which combine the material with
// the light buffer, into the camera's colour target.
void RenderPrePassFinal(PrePassContext& prePass, const DeferredRenderTarget& target, RenderSurfaceBase* depth, Object* lightBuffer, bool hdr)
{
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = prePass.context;
    device.SetNegativeScaleWinding(false, 0);
    BindDeferredTarget(device, target.color, depth);
    // Depth and stencil hold the base pass's results.
    GetDeferredShadingFunctions().clearCameraColor(*context.camera, device);
    ShaderPassState& state = GetDefaultPassContext();
    // The fallback matches an unlit buffer of the mode in use: black where light is added, white
    // where the inverse is stored.
    SetLightBufferTexture(state, lightBuffer, hdr ? GetBuiltinBlackTexture() : GetBuiltinWhiteTexture());
    context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeFinalPass, state);
    // No stencil, layer map or bounds are needed here, so the shadow distance of 0 is not used
    // either.
    DrawPrePassObjects(prePass, kLightModePrePassFinal, nullptr, nullptr, state, nullptr, 0.0f);
    context.renderLoop->ExecuteCameraEvent(kCameraEventAfterFinalPass, state);
}

// Runs the path in a fixed order: sort, base pass, shadow preparation, depth for sampling, lights,
// final pass. The base pass yields the receiver bounds that shadow preparation needs, and the
// lights need the shadow maps and a depth they can sample.
DeferredPathOutput DoPrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& opaque,
    dynamic_array<RenderObjectData>& forward, CullResults& cullResults)
{
    DeferredPathOutput output;
    GfxDevice* devicePointer = GetGfxDevice();
    if (devicePointer == nullptr || context.queue == nullptr || context.camera == nullptr)
        return output;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;
    const DeferredShadingFunctions& functions = GetDeferredShadingFunctions();
    ShaderPassState& state = GetDefaultPassContext();

    PrePassContext prePass(context, opaque);
    FillSceneLightingData(prePass.sceneLighting, GetLightmapSettings(), GetRenderSettings());
    const size_t n = opaque.size();
    prePass.indices.resize_uninitialized(n);
    // The indices are positions in the list and not object identities, so they stay right when the
    // sort below reorders the list in place: index 0 is then the first object in sorted order.
    for (size_t i = 0; i < n; ++i)
        prePass.indices[i] = int32_t(i);

    // On the calling thread; front to back by default, as no device here removes hidden surfaces itself.
    const int32_t sortMode = functions.opaqueSortMode(camera);
    const DeferredSortContext sort = {uint8_t(sortMode == 1 || sortMode == 0), context.queue->GetNodes()};
    RenderLoopIntroSort(opaque.data(), opaque.data() + n, int32_t(n),
        [&sort](const RenderObjectData& a, const RenderObjectData& b) { return CompareDeferredRenderObjects(sort, a, b); });

    Vector4f fadeSphere, lightmapFade;
    functions.shadowFade(cullResults, camera, fadeSphere, lightmapFade);
    SetBuiltinVector(device, kShaderVecShadowFadeCenterAndType, fadeSphere);
    SetBuiltinVector(device, kShaderVecLightmapFade, lightmapFade);
    SetBuiltinVector(device, kShaderVecAmbient, ComputeDeferredAmbient());

    DeferredRenderTarget target;
    functions.resolveTarget(camera, device, target);
    // A camera with explicit buffers supplies its own depth surface; the colour still comes from
    // the resolved target.
    RenderSurfaceBase* depth = camera.HasExplicitBuffers() ? camera.GetTargetDepthSurface() : target.depth;

    const VisibleLightList& lights = cullResults.lightCulling.visibleLights;
    LightLayerStencilMap lightLayers;
    // All layers are passed as used, so any layer a light excludes gets an entry. If layers 5 and
    // 9 are excluded, 5 gets channel 3 and 9 gets channel 2. The map must exist before the base
    // pass, which writes these channels.
    BuildLightLayerStencilMap(~0u, ComputeLightExcludedLayers(lights), lightLayers);
    // Stays 0 through the base pass and the lights. It must be 1 again on every way out, which is
    // why the early return below sets it too.
    state.overrideByte = 0;
    DeferredReceiverBounds receivers = DeferredReceiverBounds::Empty();

    bool receiversInForward = false;
    Object* normals = RenderPrePassBase(prePass, target, depth, lightLayers, forward, receiversInForward, receivers);
    if (normals == nullptr)
    {
        // No shadow references are held yet, so this exit has nothing to release.
        state.overrideByte = 1;
        return output;
    }
    output.textureA = AsRenderTexture(normals);
    // A little margin, which gives flat receivers some thickness. An empty box is left alone, as
    // min above max is what marks it empty.
    if (!receivers.IsEmpty())
        receivers.Grow(0.01f);
    DeferredLightList lightList;
    // Has to follow the base pass, when the bounds are complete. The references it takes are held
    // until the release at the end, so an early return added in between would have to release them
    // as well.
    PrepareDeferredLightShadows(lightList, lights, cullResults, context.shadowMapCache, receivers);

    TextureID depthTextureID = target.depthTextureID;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t depthTextureMode = functions.depthTextureMode(camera);
    const bool gles2 = device.GetRenderer() == kGfxRendererOpenGLES20;
    // On ES 2 the base-pass depth is drawn again into a texture of its own, which the lights then
    // sample and which replaces the normals as the first output texture.
    if (gles2)
    {
        if (Object* basePassDepth = RenderBasePassDepth(context, opaque, prePass.indices, state))
        {
            output.textureA = AsRenderTexture(basePassDepth);
            depthTextureID = GetTempBufferTextureProvider().GetTextureID(*basePassDepth);
            RenderSurfaceBase* unused = nullptr;
            GetPooledTextureSurfaces(*basePassDepth, unused, depth);
            output.depthCopied = true;
        }
    }
    const bool mainDirectionalShadows = HasShadowedMainDirectionalLight(lights);
    // Adds the forward objects to the depth before it is copied below, so the copy contains them.
    // Bit 1 of the depth texture mode asks for all of them; with main directional shadows alone,
    // the shadow receivers are enough.
    if (caps.hasNativeDepthTexture && (mainDirectionalShadows || (depthTextureMode & 1) != 0))
        RenderForwardObjectsDepth(context, forward, ColorSurfaceOf(*normals), depth, (depthTextureMode & 1) != 0);
    if (!gles2)
    {
        DeferredDepthCopy depthCopy;
        ResolveDeferredDepth(device, 2, depthCopy);
        // On devices where no copy is made, the target's own depth texture stays in use.
        if (depthCopy.made)
        {
            output.textureA = AsRenderTexture(depthCopy.texture);
            depthTextureID = depthCopy.textureID;
            output.depthCopied = true;
        }
    }

    const bool hdr = functions.hdrActive(camera);
    const PrePassLightingInputs inputs = {&target, depth, depthTextureID, normals, lightmapFade, &lightLayers, receiversInForward, hdr};
    Object* lightBuffer = RenderPrePassLighting(prePass, lightList, inputs);
    state.overrideByte = 1;
    // Waits until the lights have finished testing the stencil, and comes before the final pass so
    // that the path's bits do not meet later stencil tests.
    if (functions.clearStencilAfterLighting(camera))
    {
        BindDeferredTarget(device, target.color, depth);
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(4, black, 1.0f, 0);
    }
    RenderPrePassFinal(prePass, target, depth, lightBuffer, hdr);
    if ((depthTextureMode & 2) != 0)
    {
        output.textureB = AsRenderTexture(CombineDepthNormals(device));
        // Combining the depth-normals texture draws to another target, so the camera's surfaces
        // are bound again for whatever renders next.
        BindDeferredTarget(device, target.color, depth);
    }

    device.SetViewMatrix(context.worldToCamera);
    device.SetNegativeScaleWinding(false, 0);
    // Comes after the last draw that can use the shadow maps, and gives back the references
    // PrepareDeferredLightShadows took.
    ReleaseDeferredLightShadows(lightList);
    return output;
}
