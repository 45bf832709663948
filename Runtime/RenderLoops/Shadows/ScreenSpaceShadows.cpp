// The screen-space shadow mask: the mask shader's variant, the cleared mask target and the one
// quad whose second texture coordinate carries the camera's far-plane corner in view space.
#include "Runtime/RenderLoops/Shadows/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <atomic>
#include <cmath>

namespace
{
// Kept between calls: ResolveMaskMaterial passes it to UpdateMaterial each time and returns
// whatever it then holds, so callers borrow the material and must not delete it.
Material* s_MaskMaterial = nullptr;
// Set by the first call that finds no mask material. The atomic exchange lets exactly one caller
// log, even if two get there together.
std::atomic<bool> s_DisabledReported{false};

// Returns the index of the first sub-shader whose tag equals the value, or -1. With duplicates the
// lowest index wins.
int32_t FindSubShaderWithFilter(const RuntimeShader& runtime, const char* value)
{
    const ShaderTagID tag = GetShaderTagID(kShadowmapFilterTag);
    const ShaderTagID wanted = GetShaderTagID(value);
    // A name without an ID cannot be matched, so the search ends before any tags are compared.
    if (tag == kShaderTagIDNone || wanted == kShaderTagIDNone)
        return -1;
    for (int32_t i = 0; i < runtime.GetSubShaderCount(); ++i)
        if (runtime.GetSubShader(i).GetTag(tag) == wanted)
            return i;
    return -1;
}

Material* ResolveMaskMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsIfPresent();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    // Mode 0 and an empty shader reference both count as switched off. The null result sends
    // RenderScreenSpaceShadowMask down its reporting path.
    if (setting.m_Mode == 0 || setting.m_Shader.IsNull())
        return nullptr;
    BuiltinShaderSettings::UpdateMaterial(setting, s_MaskMaterial, 1);
    return s_MaskMaterial;
}

// View space looks down negative z, so z is negated to make it a positive distance ahead: view (1,
// 2, -10) becomes (1, 2, 10).
Vector3f ToForwardViewSpace(const Matrix4x4f& worldToCamera, const Vector3f& world)
{
    const Vector3f view = worldToCamera.MultiplyPoint3(world);
    return Vector3f(view.x, view.y, -view.z);
}
}

int32_t SelectShadowmapFilterSubShader(const Shader& shader, bool soft, bool forceInverseProjection)
{
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr)
        return 0;
    // Stays -1 when neither flag is set, which the last line turns into sub-shader 0 without a
    // search.
    int32_t found = -1;
    if (soft && forceInverseProjection)
    {
        // Softness outranks the projection in the fall-back. A shader with only "PCF_SOFT" at
        // index 1 gives 1 here, not the hard inverse-projection variant or 0.
        found = FindSubShaderWithFilter(*runtime, kShadowmapFilterSoftInverseProjection);
        if (found < 0)
            found = FindSubShaderWithFilter(*runtime, kShadowmapFilterSoft);
    }
    else if (soft)
        found = FindSubShaderWithFilter(*runtime, kShadowmapFilterSoft);
    else if (forceInverseProjection)
        found = FindSubShaderWithFilter(*runtime, kShadowmapFilterHardInverseProjection);
    return found < 0 ? 0 : found;
}

bool IsScreenSpaceShadowSoft(int32_t shadowType, int32_t qualityShadows, float shadowDistance, const ShadowCapabilities& caps)
{
    return shadowType == 2 && IsSoftShadowAllowed(qualityShadows, shadowDistance, caps) && caps.softShadowFilter;
}

bool ForcesInverseProjection(bool implicitProjection, const Matrix4x4f& projection)
{
    // A projection the camera computes itself never forces the variant, even though a perspective
    // one would fail the row test below.
    if (implicitProjection)
        return false;
    // The comparison is exact. A perspective matrix has the bottom row (0, 0, -1, 0) and gives
    // true; an orthographic one has (0, 0, 0, 1) and gives false.
    return projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f || projection.Get(3, 2) != 0.0f || projection.Get(3, 3) != 1.0f;
}

void ComputeStereoMaskSize(const VRDeviceInterface& vr, const Rectf& viewport, int32_t& outWidth, int32_t& outHeight, uint32_t& inOutOptions,
    int32_t& outSlices)
{
    int32_t eyeWidth = 0, eyeHeight = 0;
    vr.GetEyeTextureSize(eyeWidth, eyeHeight);
    // Adding 0.5 before the floor rounds to nearest: an eye 1001 wide with a viewport width of 0.5
    // gives 500.5 + 0.5, so 501.
    outWidth = int32_t(std::floor(float(eyeWidth) * viewport.width + 0.5f));
    outHeight = int32_t(std::floor(float(eyeHeight) * viewport.height + 0.5f));
    outSlices = 1;
    // The array bit is only ever added here, so the caller has to clear any old one from the
    // options first.
    if (vr.GetEyeTextureDimension() == kTexDim2DArray)
    {
        inOutOptions |= kTempBuffer2DArray;
        outSlices = 2;
    }
}

// Binds and clears the mask, samples the shadow map into it with one quad, then leaves the
// keywords set for passes that read the mask. Each way out first settles the shadow map: it is
// released unless kept, also when null is returned.
Object* RenderScreenSpaceShadowMask(Camera& camera, const SharedLightData& light, Object* shadowMap, bool keepShadowMap, int32_t shadowType,
    int32_t shadowProjection, ShaderPassState& state, uint32_t textureFlags)
{
    TempBufferManager& pool = GetTempBufferManager();
    Material* material = ResolveMaskMaterial();
    GfxDevice* device = GetGfxDevice();
    // Eyes sharing one culling share the map: the camera's shadow map cache keeps it for the second eye.
    const bool combinedStereo = camera.GetStereoSingleCull();
    // Has to come before the first early return, because every release below tests this flag.
    keepShadowMap = keepShadowMap || combinedStereo;
    if (material == nullptr || material->GetShader() == nullptr || device == nullptr)
    {
        // Only a missing material is reported. A missing device or a material without a shader
        // returns null silently and leaves the one-time report unused.
        if (material == nullptr && !s_DisabledReported.exchange(true))
            WarningString(kScreenSpaceShadowsDisabledMessage);
        if (!keepShadowMap)
            pool.ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    // While the mask is drawn the shader samples the real shadow map, so the screen keyword is
    // off. Soft is passed as not allowed because the sub-shader choice below decides the
    // filtering. This has to precede SetPass, which receives the state.
    SetShadowKeywords(state, kLightDirectional, shadowType, shadowProjection, false, false);

    // Screen size, or for eyes sharing one culling the eye texture's share of the viewport, two
    // slices when the eyes render into a texture array.
    int32_t width = -1, height = -1, slices = 1;
    // Only eyes rendering into a texture array make the mask an array.
    uint32_t options = textureFlags & ~(kTempBuffer2DArray | kTempBufferCube);
    VRDeviceInterface* vr = GetVRDevice();
    // Without a VR device the size stays -1 by -1 with one slice, even when the eyes share one
    // culling.
    if (combinedStereo && vr != nullptr)
        ComputeStereoMaskSize(*vr, camera.GetNormalizedViewportRect(), width, height, options, slices);
    Object* mask = pool.GetTempBuffer(width, height, 0, 0, options, slices, kTempBufferReadWriteLinear, 0, 1, 0);
    if (mask == nullptr)
    {
        if (!keepShadowMap)
            pool.ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
    RenderTargetSetup setup = {};
    setup.color[0] = provider.GetRenderColorSurface(*mask).object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    if (slices > 1)
        setup.depthSlice = -1;
    // The viewport the shadow map's last tile left would leave most of the mask undrawn.
    BindShadowTemporary(*device, *mask, setup);
    const float clearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    // Follows the bind, since a clear acts on the bound target.
    device->Clear(1, clearColor, 1.0f, 0);
    // Maps x and y from 0 to 1 onto the whole target, so the quad's corner values serve directly
    // as positions. Its depth of 0.1 lies inside the -1 to 100 range.
    SetUnitOrthoProjection(-1.0f, 100.0f, *device);

    // A null shadow map leaves the property unwritten, and the quad is still drawn.
    if (shadowMap != nullptr)
        material->GetPropertySheetForWriting().SetTextureProperty(
            FastPropertyName("_ShadowMapTexture").index, uint32_t(provider.GetTextureID(*shadowMap)), kTexDim2D, 0);

    // The override applies only while the light's event runs; the saved value is put back before
    // the mask's own pass is set.
    const uint8_t savedOverride = state.overrideByte;
    state.overrideByte = 1;
    RunShadowLightEvent(light, kLightEventBeforeScreenspaceMask, ~0u, state, nullptr);
    state.overrideByte = savedOverride;

    const ShadowCapabilities caps = GetShadowCapabilities();
    const ShadowQualityValues quality = GetShadowQualityValues();
    const bool soft = IsScreenSpaceShadowSoft(shadowType, quality.shadows, quality.shadowDistance, caps);
    const bool forced = ForcesInverseProjection(camera.IsImplicitProjection(), camera.GetProjectionMatrix());
    const int32_t subShader = SelectShadowmapFilterSubShader(*material->GetShader(), soft, forced);
    // The returned channels go to ImmediateBegin, so the pass must be set before the quad is
    // started.
    const int32_t channels = material->SetPass(0, &state, subShader, false);

    // The far-plane corners of the viewport, in a view space whose z points forward.
    const float far = camera.GetProjectionFar();
    const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const bool instancedStereo = device->GetStereoMode() == 2 || device->GetStereoMode() == 3;
    device->ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        // The viewport point's z is the far distance, which puts each world point on the far
        // plane. Interpolated across the quad, the second texture coordinate gives each pixel its
        // own far-plane point.
        const Vector3f farCorner = ToForwardViewSpace(worldToCamera, camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], far)));
        device->ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
        device->ImmediateTexCoord(1, farCorner.x, farCorner.y, farCorner.z);
        if (instancedStereo)
            device->ImmediateTexCoord(2, 0.0f, 0.0f, 0.0f);
        device->ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device->ImmediateEnd();

    // The release waits until the quad that samples the map has been submitted.
    if (!keepShadowMap)
        pool.ReleaseTempBuffer(shadowMap);
    // From here on the state describes sampling the mask, so the screen keyword replaces the depth
    // one and type 2 may enable the soft keyword. The after-mask event already sees this state.
    SetShadowKeywords(state, kLightDirectional, shadowType, shadowProjection, true, true);
    RunShadowLightEvent(light, kLightEventAfterScreenspaceMask, ~0u, state, nullptr);
    return mask;
}

void ResetScreenSpaceShadowsReport()
{
    s_DisabledReported.store(false);
}
