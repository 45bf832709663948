// The deferred reflections: the default reflection and the active probes, blended in draw order
// into "Deferred Reflections" over the pixels the G-buffer drew.
#include "Runtime/RenderLoops/Deferred/DeferredReflections.h"

#include "Runtime/Assets/BuiltinResources.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ReflectionProbeManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
enum : uint8_t
{
    kCompareGreater = 5,
    kCompareAlways = 8,
    kCullFront = 1,
};

// Blend factors: one/zero for the default reflection, alpha blending for the probes over it.
const float kBlendOne = 1.0f;
const float kBlendZero = 0.0f;
const float kBlendSrcAlpha = 5.0f;
const float kBlendOneMinusSrcAlpha = 10.0f;

// The block is written directly, so the dirty flag has to be raised along with the value.
void SetVector(BuiltinShaderParamValues& values, int32_t index, const Vector4f& value)
{
    values.vectors[index] = value;
    values.dirty = 1;
}

// A texture by instance id, loading it when needed; null when there is none.

void SetBlend(Material& material, float src, float dst)
{
    material.SetFloat(FastPropertyName("_SrcBlend").index, src);
    material.SetFloat(FastPropertyName("_DstBlend").index, dst);
}

void SetVolumeStencil(GfxDevice& device, bool marked)
{
    // The pixels the G-buffer drew (bit 7); a marked volume also needs its bit 4, which it clears.
    int32_t reference = 0;
    const GfxStencilState stencil = MakeLightPassStencilState(0, 0, marked, reference);
    device.SetStencilState(device.CreateStencilState(stencil), reference);
}

Vector3f Scaled(const Vector3f& v, float s)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
}

// A strict ordering, as std::sort requires: equal importance and size give false both ways, and
// the order of such probes is then unspecified. Sizes compare by squared half diagonal, so at
// equal importance a box of size (4,4,4) gives 12 and draws before one of (2,2,2), which gives 3.
bool ReflectionProbeDrawsBefore(const ReflectionProbeData* a, const ReflectionProbeData* b)
{
    const int32_t importanceA = a != nullptr ? a->importance : 1;
    const int32_t importanceB = b != nullptr ? b->importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float inf = std::numeric_limits<float>::infinity();
    const float sizeA = a != nullptr ? SqrMagnitude(Abs(Scaled(a->size, 0.5f))) : inf;
    const float sizeB = b != nullptr ? SqrMagnitude(Abs(Scaled(b->size, 0.5f))) : inf;
    return sizeA > sizeB;
}

// Tests the depth interval d - r to d + r, and touching a plane counts as reaching past it. With
// planes 0.3 and 1000: d 10, r 2 spans 8 to 12 and is marked; d 1, r 2 starts at -1 and draws back
// faces; d 999, r 5 ends at 1004 and draws front faces; d 500, r 600 crosses both and becomes a
// quad. A box wholly behind the camera also lands in the back-face case.
DeferredProbeDraw ClassifyDeferredProbe(float d, float r, float nearPlane, float farPlane)
{
    const bool inFront = nearPlane >= d - r;
    const bool beyond = d + r >= farPlane;
    // Has to come before the single tests, either of which would also accept this case.
    if (inFront && beyond)
        return kDeferredProbeQuad;
    if (inFront)
        return kDeferredProbeBackFaces;
    if (beyond)
        return kDeferredProbeFrontFaces;
    return kDeferredProbeMarkedVolume;
}

Object* RenderDeferredReflections(DeferredShadingData& data, const DeferredRenderTarget& target)
{
    const DeferredShadingFunctions& functions = GetDeferredShadingFunctions();
    Material* material = functions.builtinMaterial(kBuiltinShaderDeferredReflections);
    GfxDevice* devicePointer = GetGfxDevice();
    // These checks come before any device state is touched, so a null return leaves the target and
    // the states as they were.
    if (material == nullptr || devicePointer == nullptr || data.context == nullptr || data.context->camera == nullptr)
        return nullptr;
    GfxDevice& device = *devicePointer;
    RenderLoopContext& context = *data.context;
    Camera& camera = *context.camera;

    const bool hdr = functions.hdrActive(camera);
    const uint32_t flags = target.dynamicScale && GetGraphicsCaps().supportsDynamicResolution ? 0x40u : 0u;
    Object* texture = functions.acquireBuiltinTexture(kDeferredReflectionsTextureType, target.width, target.height, 0,
        hdr ? kRTFormatDefaultHDR : kRTFormatDefault, flags, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Deferred Reflections");
    TempBufferTextureProvider& textures = GetTempBufferTextureProvider();
    textures.SetFilterMode(*texture, 0);
    textures.Create(*texture);

    // The camera's depth-stencil surface, so the G-buffer's drawn bit is visible.
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* ownDepth = nullptr;
    GetPooledTextureSurfaces(*texture, color, ownDepth);
    BindDeferredTargetReadingDepth(device, color, camera.HasExplicitBuffers() ? camera.GetTargetDepthSurface() : target.depth);
    // The path adds this texture onto the lighting target, so pixels no reflection reaches must be
    // zero to add nothing. Without a default texture this is also what the first probe blends
    // over.
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(1, clear, 1.0f, 0);
    device.SetNegativeScaleWinding(false, 0);

    ShaderPassState& state = GetDefaultPassContext();
    context.renderLoop->ExecuteCameraEvent(kCameraEventBeforeReflections, state);

    // Both planes are pulled inwards by 0.1 percent, for example 0.3 to 0.3003 and 1000 to 999, so
    // a box ending almost exactly at a plane is already treated as crossing it.
    const float nearPlane = camera.GetProjectionNear() * 1.001f;
    const float farPlane = camera.GetProjectionFar() * 0.999f;
    // The camera looks along its negative Z axis, so the negated, normalised axis makes depth grow
    // away from the camera. A camera at (0,0,5) with Z axis (0,0,1) gets view axis (0,0,-1) and
    // offset -5; a probe at (0,0,-5) then has depth 5 - (-5) = 10. A degenerate matrix gives a
    // zero axis rather than a division by almost zero.
    const Vector3f forward = camera.GetCameraToWorldMatrix().GetAxisZ();
    const float forwardLength = Magnitude(forward);
    const Vector3f viewAxis = forwardLength > 1e-5f ? Scaled(forward, -1.0f / forwardLength) : Vector3f(0.0f, 0.0f, 0.0f);
    const float planeOffset = Dot(viewAxis, context.cameraPosition);

    GfxRasterState cullFront = {};
    cullFront.cullMode = kCullFront;
    const DeviceRasterState* cullFrontState = device.CreateRasterState(cullFront);
    const GfxDepthState greater = {0, kCompareGreater};
    const DeviceDepthState* greaterState = device.CreateDepthState(greater);
    const GfxDepthState always = {0, kCompareAlways};
    const DeviceDepthState* alwaysState = device.CreateDepthState(always);
    GfxStencilState off = {};
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = kCompareAlways;
    const DeviceStencilState* stencilOff = device.CreateStencilState(off);
    device.SetStencilState(stencilOff, 0);

    const int32_t cubeMesh = GetBuiltinResources().FindInstanceID(Mesh::GetTypeRecord(), "Cube.fbx");

    // The default reflection over everything; without one the black cube, and no default draw.
    ReflectionProbeManager& manager = GetReflectionProbeManager();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const Texture* defaultTexture = FindTextureOfInstance(manager.GetDefaultReflectionTextureID());
    BindBuiltinTexture(builtins, kShaderTexSpecCube0, defaultTexture != nullptr ? GetTextureDeviceID(defaultTexture) : GetBuiltinBlackCubeTextureID(),
        kTexDimCube);
    const float inf = std::numeric_limits<float>::infinity();
    SetVector(builtins, kShaderVecSpecCube0HDR, manager.GetDefaultReflectionHDRDecode());
    // An endless box and a position w of 0, the value a probe without box projection gets too,
    // because the default reflection has no bounds.
    SetVector(builtins, kShaderVecSpecCube0BoxMax, Vector4f(inf, inf, inf, 1.0f));
    SetVector(builtins, kShaderVecSpecCube0BoxMin, Vector4f(-inf, -inf, -inf, 1.0f));
    SetVector(builtins, kShaderVecSpecCube0ProbePosition, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetVector(builtins, kShaderVecSpecCube1ProbePosition, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    const int32_t lightAsQuad = FastPropertyName("_LightAsQuad").index;
    state.properties.SetFloat(lightAsQuad, 1.0f);
    SetBlend(*material, kBlendOne, kBlendZero);
    // Set once for the whole stage: the probe loop replaces the cube, its decode values, box and
    // position for each probe, but leaves the ambient constants alone.
    SetAmbientProbeConstants(builtins, state, data.sceneLighting.ambient, true);
    if (defaultTexture != nullptr)
    {
        DeviceMatricesBackup matrices(device);
        SetUnitOrthoProjection(0.0f, camera.GetProjectionFar(), device);
        const int32_t passID = ApplyDeferredMaterialPass(*material, 0, state, true);
        // Depth and stencil states follow the pass, since applying it brings in the pass's own
        // states and would replace them.
        device.SetDepthState(alwaysState);
        SetVolumeStencil(device, false);
        DrawLightQuad(device, camera, passID, Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearPlane);
    }

    const dynamic_array<const ReflectionProbeData*>& active = manager.GetActiveProbes();
    // Sorting works on a copy, which leaves the manager's list in its own order. Null entries are
    // dropped because the loop below dereferences each pointer.
    dynamic_array<const ReflectionProbeData*> probes(kMemTempAlloc);
    probes.reserve(active.size());
    for (const ReflectionProbeData* probe : active)
        if (probe != nullptr)
            probes.push_back(probe);
    if (!probes.empty())
    {
        std::sort(probes.begin(), probes.end(), ReflectionProbeDrawsBefore);
        // Set once, as nothing in the loop changes the material's factors. A probe of value 0.4
        // with alpha 0.25 over 0.8 gives 0.1 + 0.6 = 0.7, so later probes cover earlier ones.
        SetBlend(*material, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    }
    for (const ReflectionProbeData* probe : probes)
    {
        const float blend = probe->blendDistance;
        const Vector3f& center = probe->boundsCenter;
        const Vector3f& extent = probe->boundsExtent;
        // The drawn box is larger than the probe's bounds by the blend distance on each side,
        // leaving room for the fade. A half extent of 2 with blend 0.5 becomes 2.5, and doubled
        // for the unit cube gives a scale of 5.
        const Vector3f expanded(extent.x + blend, extent.y + blend, extent.z + blend);
        Matrix4x4f model;
        model.SetScale(Scaled(expanded, 2.0f));
        model.m_Data[12] = center.x;
        model.m_Data[13] = center.y;
        model.m_Data[14] = center.z;

        // The shader gets the bounds without the blend margin; the blend distance goes to it
        // separately in the w of the second probe position, kept at 0.001 or more so that it
        // cannot be zero.
        SetVector(builtins, kShaderVecSpecCube0BoxMin, Vector4f(center.x - extent.x, center.y - extent.y, center.z - extent.z, 1.0f));
        SetVector(builtins, kShaderVecSpecCube0BoxMax, Vector4f(center.x + extent.x, center.y + extent.y, center.z + extent.z, 1.0f));
        const Vector3f& position = probe->position;
        SetVector(builtins, kShaderVecSpecCube0ProbePosition, Vector4f(position.x, position.y, position.z, probe->boxProjection != 0 ? 1.0f : 0.0f));
        SetVector(builtins, kShaderVecSpecCube1ProbePosition, Vector4f(0.0f, 0.0f, 0.0f, std::max(blend, 0.001f)));
        // A probe without a texture draws without a reflection cube.
        BindBuiltinTexture(builtins, kShaderTexSpecCube0, GetTextureDeviceID(FindTextureOfInstance(probe->textureInstanceID)), kTexDimCube);
        SetVector(builtins, kShaderVecSpecCube0HDR, probe->hdrDecode);

        // Taken anew for each probe, so the quad case's orthographic projection does not carry
        // over to the next probe's box.
        DeviceMatricesBackup matrices(device);
        // The half diagonal of the enlarged box, so the sphere holds the box at its corners:
        // (2,2,1) gives 3, and at depth 10 the probe spans 7 to 13. Being larger than the box, it
        // may report a crossing the box itself does not make, but does not miss one.
        const float radius = Magnitude(expanded);
        const float depth = Dot(viewAxis, center) - planeOffset;
        const DeferredProbeDraw draw = ClassifyDeferredProbe(depth, radius, nearPlane, farPlane);
        if (draw == kDeferredProbeQuad)
        {
            SetUnitOrthoProjection(0.0f, camera.GetProjectionFar(), device);
            state.properties.SetFloat(lightAsQuad, 1.0f);
            const int32_t passID = ApplyDeferredMaterialPass(*material, 0, state, true);
            // With inverted culling the cull mode is forced for this one draw. The override must
            // be lifted again before the continue, or it would also govern the boxes of later
            // probes.
            const bool forcedCull = device.GetInvertCulling();
            if (forcedCull)
                device.SetForcedCullMode(0);
            // Only the drawn pixels, whatever the previous probe left in the stencil state.
            SetVolumeStencil(device, false);
            DrawLightQuad(device, camera, passID, Rectf(0.0f, 0.0f, 1.0f, 1.0f), nearPlane);
            if (forcedCull)
                device.SetForcedCullMode(-1);
            continue;
        }
        // The property stays in the shared pass state, so it must be reset after the default
        // reflection or a quad probe set it to 1.
        state.properties.SetFloat(lightAsQuad, 0.0f);
        bool marked = false;
        if (draw == kDeferredProbeMarkedVolume)
        {
            const int32_t markPass = SetupStencilMarkPass(device, state, 0, kDeferredStencilDrawn);
            // Without the stencil-write shader the box draws unmarked rather than not at all.
            marked = markPass != -1;
            if (marked)
                DrawDeferredMesh(device, cubeMesh, model, markPass);
            // Must run before the reflection pass is applied: it also resets blending to one/zero,
            // and in the other order the probe would overwrite what lies below instead of blending
            // over it.
            RestoreDefaultColorWrites(device);
        }
        const int32_t passID = ApplyDeferredMaterialPass(*material, 0, state, true);
        // The near plane can cut away the front faces of such a box, so its back faces are drawn
        // instead, where they lie behind the stored depth. The marked and front-face cases keep
        // the states the pass has just set.
        if (draw == kDeferredProbeBackFaces)
        {
            device.SetRasterState(cullFrontState);
            device.SetDepthState(greaterState);
        }
        // Passes the actual marking result rather than the draw kind: requiring bit 4 after a
        // failed marking would reject all of the box's pixels.
        SetVolumeStencil(device, marked);
        DrawDeferredMesh(device, cubeMesh, model, passID);
    }

    // Turned off before the event, so that its command buffers and the stages after it do not
    // inherit the last probe's stencil test.
    device.SetStencilState(stencilOff, 0);
    context.renderLoop->ExecuteCameraEvent(kCameraEventAfterReflections, state);
    // The texture is not released here; it passes to the caller, which still has to add it onto
    // the lighting.
    return texture;
}
