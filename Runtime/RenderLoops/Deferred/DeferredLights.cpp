// The deferred lights: per light its keywords, matrices and values, the stencil mark of a volume
// inside the view depth range, and the light pass restricted by the G-buffer's stencil.
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/RenderLoops/Common/GrabTextures.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Stands in until a shadow stage is set. Returning false makes RenderDeferredLight clear the
// shadow keywords and draw the light unshadowed.
bool NoLightShadows(DeferredShadingData&, const DeferredLightEntry&, Material&, ShaderPassState&)
{
    return false;
}
// Never null, since the setter turns null back into NoLightShadows; the call needs no check.
DeferredLightShadowFunction s_LightShadows = NoLightShadows;

// Cache slot for the stencil material, filled on first use by SetupStencilMarkPass.
Material* s_StencilWriteMaterial = nullptr;

// Raw values written straight into the device's state descriptions, so the numbers must match what
// the device expects. Zero-initialized descriptions rely on kStencilKeep being 0.
enum : uint8_t
{
    kCompareEqual = 3,
    kCompareLessEqual = 4,
    kCompareGreater = 5,
    kCompareNotEqual = 6,
    kCompareAlways = 8,
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilInvert = 5,
    kCullFront = 1,
    kCullBack = 2,
    kBlendZero = 0,
    kBlendOne = 1,
};

void ClearShadowKeywords(ShaderPassState& state)
{
    // Relies on the shadow keywords having consecutive values, with both ends included.
    for (int32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        state.keywords.Disable(keyword);
}

// The shared light data decides when present; the type stored in the visible entry is the
// fallback.
int32_t LightTypeOf(const VisibleLightEntry& light)
{
    return light.lightData != nullptr ? light.lightData->m_Type : light.lightType;
}

void SetGlobalVector(ShaderPassState& state, const char* name, const Vector4f& value)
{
    const float values[4] = {value.x, value.y, value.z, value.w};
    state.properties.SetVector(FastPropertyName(name).index, values);
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4Scalar(a, b, out);
    return out;
}

// The light's cookie space: where its cookie, attenuation and spot cone are looked up.
void SetWorldToLight(GfxDevice& device, const SharedLightData& light, int32_t type)
{
    Matrix4x4f matrix;
    Matrix4x4f half;
    // Moves x and y from a range centred on 0 to one centred on 0.5, as texture lookups need.
    half.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    if (type == 1)
    {
        // A cookie size of 10 gives a scale of 0.1, so light-space x from -5 to 5 lands on 0 to 1.
        // A size of 0 would divide by zero and uses 1 instead. The zero z scale flattens depth,
        // which a directional cookie does not use.
        const float size = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 1.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(size, size, 0.0f));
        matrix = Multiply(Multiply(half, scale), light.m_WorldToLight);
    }
    else if (type == 2)
        matrix = light.m_WorldToLight;
    else if (type == 0)
    {
        // Read from the right: world to light space, x and y scaled by -0.5, the perspective, then
        // the shift. The shift acts before the divide by w, so it adds 0.5 times w and comes out
        // as 0.5 after the divide.
        Matrix4x4f perspective;
        perspective.SetPerspectiveCotan(light.m_SpotCotangent, 0.0f, light.m_Range);
        Matrix4x4f flip;
        flip.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        matrix = Multiply(Multiply(Multiply(half, perspective), flip), light.m_WorldToLight);
    }
    else
        return;
    // Reached for types 0, 1 and 2; other types return above and leave the device's matrix
    // untouched.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.matrices[kShaderMatWorldToLight] = matrix;
    // The matrix is written directly into the array, so the change has to be flagged by hand.
    builtins.dirty = 1;
}

void SetLightKeywords(ShaderPassState& state, int32_t type, bool cookie)
{
    // The whole range is cleared first, so the previous light's keyword cannot stay on beside this
    // one's. A type other than 0, 1 or 2 ends up with none.
    for (int32_t keyword = kKeywordSpot; keyword <= kKeywordPointCookie; ++keyword)
        state.keywords.Disable(keyword);
    // A spot light has one keyword here, with or without a cookie.
    if (type == 0)
        state.keywords.Enable(kKeywordSpot);
    else if (type == 1)
        state.keywords.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional);
    else if (type == 2)
        state.keywords.Enable(cookie ? kKeywordPointCookie : kKeywordPoint);
}
}

void SetDeferredLightShadowFunction(DeferredLightShadowFunction function)
{
    s_LightShadows = function != nullptr ? function : NoLightShadows;
}

// A volume that crosses both the near and the far plane has neither its front nor its back faces
// whole in view, so it is drawn as a full-screen quad, like a directional light.
bool IsDeferredLightQuad(const VisibleLightEntry& light, int32_t lightType)
{
    return lightType == 1 || (light.intersectsNearPlane != 0 && light.intersectsFarPlane != 0);
}

// Marking counts both the front and the back faces, so the volume must be cut by neither plane.
// That also means a marked light is never a quad.
bool IsDeferredLightMarked(const VisibleLightEntry& light, int32_t lightType)
{
    return (lightType == 0 || lightType == 2) && light.intersectsNearPlane == 0 && light.intersectsFarPlane == 0 && light.lightmapUsage == 0;
}

// A pixel passes when its bits under the read mask equal the reference. The lightBits are in the
// mask but not added to the reference, so a pixel carrying one of them outside the base is
// rejected.
GfxStencilState MakeLightPassStencilState(int32_t bakeUsage, uint32_t lightBits, bool marked, int32_t& outReference)
{
    const uint32_t base = bakeUsage == 1 ? (kDeferredStencilDrawn | kDeferredStencilNotLightmapped) : kDeferredStencilDrawn;
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    uint32_t readMask = base | lightBits;
    uint32_t reference = base;
    // Has no effect for an unmarked light: its stencil operations stay zero, which is keep.
    stencil.writeMask = 0xFF;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kCompareEqual;
    // The pixel must also carry the volume mark. Zeroing on pass, stencil fail and depth fail
    // clears the mark wherever this draw reaches, so the next light starts without leftovers, and
    // the narrow write mask protects the other stencil bits.
    if (marked)
    {
        readMask |= kDeferredStencilVolumeMark;
        reference |= kDeferredStencilVolumeMark;
        stencil.writeMask = uint8_t(kDeferredStencilVolumeMark);
        stencil.stencilPassOpFront = stencil.stencilFailOpFront = stencil.stencilZFailOpFront = kStencilZero;
        stencil.stencilPassOpBack = stencil.stencilFailOpBack = stencil.stencilZFailOpBack = kStencilZero;
    }
    stencil.readMask = uint8_t(readMask);
    outReference = int32_t(reference);
    return stencil;
}

// Sets up a draw that flips the mark bit wherever a volume face fails the depth test. A surface
// inside the volume lies in front of the back face alone: one flip, mark set. A surface before the
// volume fails both faces and flips twice, back to clear; one behind it fails neither.
int32_t SetupStencilMarkPass(GfxDevice& device, ShaderPassState& state, uint32_t lightBits, uint32_t base)
{
    // Returns before touching device state when the material is not found; the caller then skips
    // the mark draw.
    if (FindHiddenShaderMaterial(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite", 0x3D) == nullptr)
        return -1;
    // Applied first, so that the blend, raster, depth and stencil states set below are the ones in
    // force for the draw.
    const int32_t passID = ApplyDeferredMaterialPass(*s_StencilWriteMaterial, 0, state, true);
    GfxBlendState blend = {};
    for (int32_t i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        RenderTargetBlendState& target = blend.renderTarget[i];
        // The lighting target must not change while marking, so its colour writes are off.
        target.writeMask = i == 0 ? 0 : 0xF;
        target.srcBlend = target.srcBlendAlpha = kBlendOne;
        target.dstBlend = target.dstBlendAlpha = kBlendZero;
    }
    device.SetBlendState(device.CreateBlendState(blend));
    GfxRasterState raster = {};
    // No culling: front and back faces both have to be drawn for the two flips to cancel.
    raster.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth = {};
    depth.depthFunc = kCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxStencilState stencil = {};
    stencil.stencilEnable = 1;
    stencil.readMask = 0xFF;
    stencil.writeMask = uint8_t(kDeferredStencilVolumeMark);
    // With lightBits set, the compare covers the full byte, so just a pixel whose stencil equals
    // lightBits | base exactly is left unmarked. Without them there is nothing to exclude and each
    // pixel is tested by depth alone.
    stencil.stencilFuncFront = stencil.stencilFuncBack = lightBits == 0 ? kCompareAlways : kCompareNotEqual;
    stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilInvert;
    device.SetStencilState(device.CreateStencilState(stencil), int32_t(lightBits | base));
    return passID;
}

// Undoes the mark pass's zero write mask on the first target, before the light's own pass is
// applied.
void RestoreDefaultColorWrites(GfxDevice& device)
{
    GfxBlendState blend = {};
    for (RenderTargetBlendState& target : blend.renderTarget)
    {
        target.writeMask = 0xF;
        target.srcBlend = target.srcBlendAlpha = kBlendOne;
        target.dstBlend = target.dstBlendAlpha = kBlendZero;
    }
    device.SetBlendState(device.CreateBlendState(blend));
}

// Needs a light with lightData. Fills the pass state, the device's light matrix and the material,
// and must therefore run before the material's pass is applied. Returns whether the light draws as
// a quad.
bool SetupDeferredLightValues(GfxDevice& device, const VisibleLightEntry& light, Material& material, ShaderPassState& state)
{
    const SharedLightData& shared = *light.lightData;
    const int32_t type = LightTypeOf(light);
    SetLightKeywords(state, type, shared.m_HasCookie);
    SetWorldToLight(device, shared, type);
    SetLightCookieTexture(light, material);
    const bool quad = IsDeferredLightQuad(light, type);
    state.properties.SetFloat(FastPropertyName("_LightAsQuad").index, quad ? 1.0f : 0.0f);
    const float range = type == 3 ? shared.m_AreaLightRange : shared.m_Range;
    const Vector4f& position = shared.m_ShaderData.position;
    const Vector4f& direction = shared.m_ShaderData.direction;
    // w holds the inverse squared range, so a shader can scale a squared distance without a root:
    // range 10 gives 0.01. A range of 0 gives 0 rather than a division by zero.
    SetGlobalVector(state, "_LightPos", Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    SetGlobalVector(state, "_LightDir", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    SetGlobalVector(state, "_LightColor", Vector4f(shared.m_FinalColor.r, shared.m_FinalColor.g, shared.m_FinalColor.b, shared.m_FinalColor.a));
    material.SetTexture(FastPropertyName("_LightTextureB0").index, GetBuiltinAttenuationTexture());
    return quad;
}

void ClearDeferredShadowKeywords(ShaderPassState& state)
{
    ClearShadowKeywords(state);
}

// The x of the shadow data is one minus the strength: 0.8 gives 0.2, and a missing lightData
// counts as full strength, giving 0. The fade's z and w go to the shadow data when lightmapUsage
// is 0, and to the lightmap fade otherwise; the other vector gets zeros there.
void SetDeferredLightFadeValues(GfxDevice& device, const VisibleLightEntry& light, const Vector4f& fade)
{
    const float strength = light.lightData != nullptr ? light.lightData->m_Shadows.m_Strength : 1.0f;
    if (light.lightmapUsage == 0)
    {
        SetBuiltinVector(device, kShaderVecLightmapFade, Vector4f(fade.x, fade.y, 0.0f, 0.0f));
        SetBuiltinVector(device, kShaderVecLightShadowData, Vector4f(1.0f - strength, fade.y, fade.z, fade.w));
    }
    else
    {
        SetBuiltinVector(device, kShaderVecLightmapFade, fade);
        SetBuiltinVector(device, kShaderVecLightShadowData, Vector4f(1.0f - strength, fade.y, 0.0f, 0.0f));
    }
}

// Must follow the material's pass, since it replaces the stencil, raster and depth states for the
// draw.
void SetDeferredLightPassStates(GfxDevice& device, const VisibleLightEntry& light, uint32_t lightBits, bool marked)
{
    const int32_t type = LightTypeOf(light);
    int32_t reference = 0;
    const GfxStencilState stencil = MakeLightPassStencilState(light.lightmapUsage, lightBits, marked, reference);
    device.SetStencilState(device.CreateStencilState(stencil), reference);
    // The near plane cuts away front faces here, so the back faces are drawn with a greater test,
    // which picks surfaces in front of them. In the other cases the front faces are drawn and pick
    // surfaces at or behind them.
    const bool insideNear = (type == 0 || type == 2) && light.intersectsNearPlane != 0 && light.intersectsFarPlane == 0;
    GfxRasterState raster = {};
    raster.cullMode = insideNear ? kCullFront : kCullBack;
    device.SetRasterState(device.CreateRasterState(raster));
    GfxDepthState depth = {};
    depth.depthFunc = insideNear ? kCompareGreater : kCompareLessEqual;
    device.SetDepthState(device.CreateDepthState(depth));
}

// Draws one light: values and keywords, then its shadows, then the optional volume mark, then the
// light pass. The shadow step may change the target, viewport and matrices, so the target is bound
// and the viewport set after it.
void RenderDeferredLight(DeferredShadingData& data, const DeferredLightEntry& entry, const DeferredLightingInputs& inputs, Material& material,
    const DeviceStencilState* stencilOff, ShaderPassState& state)
{
    const VisibleLightEntry& light = *entry.light;
    if (light.lightData == nullptr)
        return;
    const SharedLightData& shared = *light.lightData;
    GfxDevice& device = *GetGfxDevice();
    RenderLoopContext& context = *data.context;
    Camera& camera = *context.camera;
    const int32_t type = LightTypeOf(light);
    QualitySettings* quality = GetQualitySettingsIfPresent();
    // Without quality settings shadows stay on, as 2 is non-zero, and the shadowmask mode is 0.
    const int32_t qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 2;
    const int32_t shadowmaskMode = quality != nullptr ? quality->GetCurrent().shadowmaskMode : 0;

    const bool quad = SetupDeferredLightValues(device, light, material, state);
    SetupLightShadowMaskKeywords(shadowmaskMode == 0, shared, state);

    // Shadows are the shadow stage's; a light without a shadow texture draws unshadowed. A map drawn
    // here leaves the light's view and projection on the device: the camera's come back before the
    // light's own pass, which places its volume and its pixels' world positions by them.
    bool shadowed = false;
    // A map drawn here leaves its own viewport on the device as well.
    const RectInt cameraViewport = device.GetViewport();
    if ((entry.shadowJob != nullptr || entry.cachedShadowMap != nullptr) && qualityShadows != 0)
    {
        // Restored explicitly below, ahead of the winding reset, rather than at the end of the
        // scope.
        DeviceViewProjectionBackup cameraMatrices(device);
        device.SetViewMatrix(context.worldToCamera);
        // The previous light's stencil state is still set; left on, it would apply to shadow map
        // draws.
        device.SetStencilState(stencilOff, 0);
        shadowed = s_LightShadows(data, entry, material, state);
        cameraMatrices.Restore();
        device.SetNegativeScaleWinding(false, 0);
    }
    // Also covers a shadow function that returned false, and a light that skipped it while the
    // last light's keywords were still on.
    if (!shadowed)
        ClearShadowKeywords(state);

    BindDeferredTargetReadingDepth(device, GetDeferredLightingColor(data, *inputs.target, inputs.hdr), inputs.depth);
    device.SetViewport(cameraViewport);

    const bool marked = IsDeferredLightMarked(light, type);
    const uint32_t lightBits = ComputeLightStencilMask(light.cullingMask, *inputs.lightLayers);
    DeviceMatricesBackup matrices(device);
    // Inverted culling would drop the quad's front face, so culling is forced off for it. The -1
    // at the end lifts the override, which would otherwise reach the next light.
    const bool forcedCull = quad && device.GetInvertCulling();
    if (forcedCull)
        device.SetForcedCullMode(0);
    // The unit projection suits the quad's coordinates; the backup above covers the matrices
    // changed here.
    if (quad)
        SetUnitOrthoProjection(0.0f, camera.GetProjectionFar(), device);
    const Vector4f& position = shared.m_ShaderData.position;
    Matrix4x4f spotMatrix = shared.m_LightToWorld;
    const Vector3f lightPosition(position.x, position.y, position.z);
    if (marked)
    {
        // Drawn as a volume, never a quad, and before the light pass, which tests for this mark
        // and clears it.
        const int32_t markPass = SetupStencilMarkPass(device, state, lightBits, kDeferredStencilDrawn | kDeferredStencilNotLightmapped);
        if (markPass != -1)
            DrawLightVolume(device, camera, light, lightPosition, spotMatrix, false, markPass);
        RestoreDefaultColorWrites(device);
    }

    SetDeferredLightFadeValues(device, light, inputs.lightShadowData);
    float src = 0.0f, dst = 0.0f;
    GetDeferredLightingBlend(inputs.hdr, src, dst);
    // The blend factors go into the material before its pass is applied, so the pass picks them
    // up.
    material.SetFloat(FastPropertyName("_SrcBlend").index, src);
    material.SetFloat(FastPropertyName("_DstBlend").index, dst);
    const int32_t passID = ApplyDeferredMaterialPass(material, 0, state, true);
    SetDeferredLightPassStates(device, light, lightBits, marked);
    DrawLightVolume(device, camera, light, lightPosition, spotMatrix, quad, passID);
    if (forcedCull)
        device.SetForcedCullMode(-1);
}

// Draws the listed lights in order and the main light last, with the before and after lighting
// events around them. Both events run even when there is no deferred material and no light is
// drawn.
void RenderDeferredLights(DeferredShadingData& data, DeferredLightList& lights, const DeferredLightingInputs& inputs)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderPassState& state = GetDefaultPassContext();
    LoadLightVolumeMeshes();
    // The normals are the third G-buffer texture, so more than two must exist. Both property names
    // get the same texture.
    if (inputs.gbufferCount > 2 && inputs.gbuffer[2] != nullptr)
    {
        BindPooledTexture(state.properties, FastPropertyName("_CameraNormalsTexture").index, *inputs.gbuffer[2]);
        BindPooledTexture(state.properties, FastPropertyName("_LastCameraNormalsTexture").index, *inputs.gbuffer[2]);
    }
    // Wireframe would reduce the quads and volumes to lines and light just those pixels; it comes
    // back at the end if it was on.
    const bool wireframe = device.GetWireframe();
    if (wireframe)
        device.SetWireframe(false);
    device.SetNegativeScaleWinding(false, 0);
    GfxStencilState off = {};
    // The enable flag stays zero, so this state turns the stencil test off. It is shared by the
    // shadow draws and the after-lighting event.
    off.readMask = off.writeMask = 0xFF;
    off.stencilFuncFront = off.stencilFuncBack = kCompareAlways;
    const DeviceStencilState* stencilOff = device.CreateStencilState(off);
    {
        DeviceMatricesBackup matrices(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        data.context->renderLoop->ExecuteCameraEvent(kCameraEventBeforeLighting, state);
        if (Material* material = GetDeferredShadingFunctions().builtinMaterial(kBuiltinShaderDeferred))
        {
            for (const DeferredLightEntry& entry : lights.entries)
                RenderDeferredLight(data, entry, inputs, *material, stencilOff, state);
            if (lights.mainLight != nullptr)
            {
                // The main light is kept apart from the list, so an entry is put together from its
                // three fields to use the same path.
                const DeferredLightEntry main = {lights.mainLight, lights.mainShadowJob, lights.mainCachedShadowMap};
                RenderDeferredLight(data, main, inputs, *material, stencilOff, state);
            }
        }
        // The last light may leave shadow keywords and its stencil test on; both are reset before
        // the after-lighting commands run.
        ClearShadowKeywords(state);
        device.SetStencilState(stencilOff, 0);
        data.context->renderLoop->ExecuteCameraEvent(kCameraEventAfterLighting, state);
    }
    if (wireframe)
        device.SetWireframe(true);
}
