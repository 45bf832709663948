// Forward shadows: cache lookups or shadow set-ups per shadowed light, the maps drawn before the
// forward draws, the screen-space masks of cascaded directional lights, and the receiver constants.
#include "Runtime/RenderLoops/Shadows/ForwardShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Graphics/Lighting/LightShaderConstants.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <limits>

namespace
{
// The camera takes the VR device's combined culling view and projection when its eyes share one
// culling; the matrices it had go to saved.
bool UseCombinedStereoCullingMatrices(Camera& camera, CameraMatrixState& saved)
{
    VRDeviceInterface* vr = GetVRDevice();
    // With no VR device, or with eyes culled separately, the camera is left as it was and saved
    // stays unset, so the caller may put saved back only after a true result.
    if (vr == nullptr || !camera.GetStereoSingleCull())
        return false;
    Matrix4x4f worldToCamera, projection;
    float separation = 0.0f;
    if (!vr->GetCombinedCullingMatrices(camera, worldToCamera, projection, separation))
        return false;
    // The state has to be taken before the two setters run; taken after them, it would hold the
    // combined matrices and the caller's restore would change nothing.
    saved = camera.GetMatrixState();
    camera.SetWorldToCameraMatrix(worldToCamera);
    camera.SetProjectionMatrix(projection);
    return true;
}

// The key both for the cache lookups and for the entry RenderForwardLightShadow adds, so the two
// must keep using it. An entry without light data has the key 0.
int32_t LightID(const VisibleLightEntry& light)
{
    return light.lightData != nullptr ? light.lightData->m_OwnerInstanceID : 0;
}

BoundsMinMax Widened(const BoundsMinMax& bounds)
{
    // Grows the box by 0.01 on each side of an axis, so -1..1 becomes -1.01..1.01. Empty bounds
    // stay empty, because infinity does not move when a finite number is added or subtracted.
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    return BoundsMinMax(bounds.m_Min - grow, bounds.m_Max + grow);
}

// The cache keeps a light's first entry; the record's is looked up again wherever it is read, as the
// cache's storage moves when it grows.
const CameraShadowEntry* FindCached(const CameraShadowCache* cache, const VisibleLightEntry& light)
{
    // Null means either that the pass has no cache or that the cache has no entry for this light;
    // callers treat both as "not cached".
    return cache != nullptr ? cache->Find(LightID(light)) : nullptr;
}

// Leaves the record in one of three states: cached with a binding and matrix, holding a job to be
// drawn later, or with neither when no map could be prepared. The last one is what
// ResolveForwardShadowMaps tests to drop the main light.
void ResolveRecord(ForwardShadowLight& record, CullResults& cullResults, const CameraShadowCache* cache)
{
    record.cached = FindCached(cache, *record.light);
    if (record.cached == nullptr)
    {
        // Widening comes first because the preparation works from these bounds. A cached light
        // skips it, since its map is already drawn and no longer depends on the receivers.
        record.receivers = Widened(record.receivers);
        record.job = PrepareShadowMap(cullResults, *record.light, record.receivers);
        return;
    }
    record.binding = MakeTextureBinding(record.cached->shadowTexture);
    ShadowReceiverData data;
    LoadShadowReceiverData(*record.cached, data);
    // Just the first cascade's matrix is kept in the record. RenderForwardLightShadow loads the
    // full data again when it needs the splits and the other matrices.
    record.worldToShadow = data.worldToShadow[0];
}
}

TextureBinding MakeTextureBinding(Object* texture)
{
    TextureBinding binding;
    if (texture == nullptr)
        return binding;
    const bool linearSpace = GetActiveColorSpace() == kLinearColorSpace;
    float decode[4];
    // A render texture is also a Texture, so it has to be excluded here. It and any object that is
    // no Texture at all are described by the temp buffer provider below.
    if (texture->Is<Texture>() && !texture->Is<RenderTexture>())
    {
        // An asset texture (a cookie): its own size and the decode of its usage.
        const Texture& asset = static_cast<const Texture&>(*texture);
        binding.textureID = asset.GetTextureID();
        binding.dimension = asset.GetDimension();
        binding.usage = asset.GetVRUsage();
        binding.width = float(asset.GetDataWidth());
        binding.height = float(asset.GetDataHeight());
        ComputeHDRDecodeValues(asset.GetLightmapFormat(), linearSpace && asset.GetColorSpace() != 0, decode);
    }
    else
    {
        TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
        const RenderTextureDesc desc = provider.GetRenderTextureDesc(*texture);
        binding.textureID = provider.GetTextureID(*texture);
        binding.dimension = desc.dimension;
        binding.width = float(desc.width);
        binding.height = float(desc.height);
        ComputeHDRDecodeValues(0, false, decode);
    }
    // A texture reporting no size gets a texel size of 0 rather than a division by zero; a width
    // of 256 gives 1/256, about 0.0039.
    binding.texelWidth = binding.width > 0.0f ? 1.0f / binding.width : 0.0f;
    binding.texelHeight = binding.height > 0.0f ? 1.0f / binding.height : 0.0f;
    binding.hdrDecode = Vector4f(decode[0], decode[1], decode[2], decode[3]);
    return binding;
}

TexturePropertyInfo ToTexturePropertyInfo(const TextureBinding& binding)
{
    TexturePropertyInfo info;
    info.textureID = uint32_t(binding.textureID);
    info.dimension = binding.dimension;
    info.vrUsage = binding.usage;
    info.multisampled = binding.usageFlag != 0;
    // The order is the one shaders expect of a texel size vector: 1/width, 1/height, width,
    // height. A 256 by 128 texture gives (0.0039, 0.0078, 256, 128).
    info.texelSize[0] = binding.texelWidth;
    info.texelSize[1] = binding.texelHeight;
    info.texelSize[2] = binding.width;
    info.texelSize[3] = binding.height;
    info.hdrDecode[0] = binding.hdrDecode.x;
    info.hdrDecode[1] = binding.hdrDecode.y;
    info.hdrDecode[2] = binding.hdrDecode.z;
    info.hdrDecode[3] = binding.hdrDecode.w;
    return info;
}

int32_t GetStereoModeKeyword(int32_t stereoMode)
{
    // Mode 0 also falls through to the single pass keyword, so a caller has to check that a stereo
    // mode is set before it acts on the result.
    return stereoMode == 2 ? kKeywordStereoInstancingOn : (stereoMode == 3 ? kKeywordStereoMultiviewOn : kKeywordSinglePassStereo);
}

Object* RenderForwardScreenSpaceShadow(const ForwardShadows& shadows, const ForwardShadowLight& record, const ShadowReceiverData& data,
    Object* shadowMap, Camera& camera, const SharedLightData& light, ShaderPassState& state)
{
    GfxDevice& device = *GetGfxDevice();
    // Drawing the shadow map has moved the targets and matrices, so the camera's own set-up is run
    // again before anything of the mask is prepared.
    if (GetRenderLoopStageFunctions().setupRender != nullptr)
        GetRenderLoopStageFunctions().setupRender(camera, 0);
    // The mask is one full-screen pass: no stereo target while it draws.
    const int32_t stereoMode = device.GetStereoMode();
    const uint32_t stereoKeyword = uint32_t(GetStereoModeKeyword(stereoMode));
    // Remembers whether the keyword was on, so that a pass that came in with it off is not handed
    // back with it on.
    const bool stereoKeywordOn = stereoMode != 0 && state.keywords.IsEnabled(stereoKeyword);
    if (stereoMode != 0)
    {
        device.SetStereoMode(0);
        state.keywords.Disable(stereoKeyword);
    }
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // Without a map the record's binding and matrix mean nothing, so the map's constants are
    // skipped. The cascade parameters and the light's constants are still written.
    if (shadowMap != nullptr)
        SetForwardShadowConstants(shadows, light, record.binding, record.worldToShadow, camera.GetFarClipPlane(), builtins, state);
    SetShadowReceiverParameters(builtins, data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres, state);

    const TexturePropertyInfo cookie = ToTexturePropertyInfo(MakeTextureBinding(FindTextureOfInstance(light.m_Cookie)));
    const TexturePropertyInfo spotCookie = ToTexturePropertyInfo(MakeTextureBinding(FindSettingsSpotCookie()));
    const TexturePropertyInfo attenuation = ToTexturePropertyInfo(MakeTextureBinding(GetBuiltinAttenuationTexture()));
    VertexLightRecord lightRecord;
    BuildVertexLightRecord(light, lightRecord);
    // A missing cookie is passed as null, not as an info with texture id 0, so the set-up can tell
    // a light without a cookie. The spot cookie and attenuation infos are passed whatever their
    // id.
    SetupForwardAddLight(light, lightRecord, 1.0f, state, cookie.textureID != 0 ? &cookie : nullptr, &spotCookie, &attenuation);

    if (stereoMode != 0)
    {
        device.SetStereoMode(stereoMode);
        if (stereoKeywordOn)
            state.keywords.Enable(stereoKeyword);
    }
    return RenderScreenSpaceShadowMask(camera, light, shadowMap, true, light.m_Shadows.m_Type, shadows.shadowProjection, state, 32);
}

ForwardShadowLight::ForwardShadowLight()
{
    // An inverted infinite box is the neutral start for min and max: the first receiver's bounds
    // replace it entirely, with no separate "is empty" flag to keep.
    const float inf = std::numeric_limits<float>::infinity();
    receivers = BoundsMinMax(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    worldToShadow.SetIdentity();
}

ForwardShadows::ForwardShadows() : additional(kMemTempJobAlloc)
{
}

void AddForwardShadowReceiver(ForwardShadowLight& record, const AABB& bounds)
{
    const Vector3f low = bounds.GetMin(), high = bounds.GetMax();
    BoundsMinMax& box = record.receivers;
    box.m_Min = Vector3f(std::min(box.m_Min.x, low.x), std::min(box.m_Min.y, low.y), std::min(box.m_Min.z, low.z));
    box.m_Max = Vector3f(std::max(box.m_Max.x, high.x), std::max(box.m_Max.y, high.y), std::max(box.m_Max.z, high.z));
}

void AddShadowReceiverBounds(const AABB& bounds, const VisibleLightEntry& light, const Matrix4x4f& worldToCamera, float shadowDistance,
    dynamic_array<ForwardShadowLight>& records)
{
    // Records are matched by the address of the visible light entry, so the entries must stay in
    // place while the list is in use. A match returns before the distance test: once a light has a
    // record, every further receiver grows it.
    for (ForwardShadowLight& record : records)
        if (record.light == &light)
        {
            AddForwardShadowReceiver(record, bounds);
            return;
        }
    if (light.lightType != kLightDirectional)
    {
        const Matrix4x4f& v = worldToCamera;
        const Vector3f& position = light.position;
        // The third row of the column-major matrix applied to the light's position, which is its
        // view-space z. It is negative in front of the camera, so -viewZ is the depth.
        const float viewZ = v[2] * position.x + v[6] * position.y + v[10] * position.z + v[14];
        // An area light reaches as far as its own area range, which can differ from the range in
        // the visible light entry.
        const float range = light.lightType == kLightArea && light.lightData != nullptr ? light.lightData->m_AreaLightRange : light.range;
        // Compares the nearest depth the light reaches with the shadow distance. With a distance
        // of 40 and a range of 10, a light at depth 50 is kept (40 < 40 is false) and one at 50.5
        // is skipped (40 < 40.5).
        if (shadowDistance < -viewZ - range)
            return;
    }
    // The reference points into the list's storage, which may move when it grows, so it must not
    // be kept past the next append.
    ForwardShadowLight& record = records.push_back(ForwardShadowLight());
    record.light = &light;
    AddForwardShadowReceiver(record, bounds);
}

const VisibleLightEntry* ResolveForwardShadowMaps(ForwardShadows& shadows, const VisibleLightEntry* mainLight, CullResults& cullResults,
    const CameraShadowCache* cache)
{
    // Cleared first, so that a pass without a main light, or a reused struct, does not keep an
    // earlier result.
    shadows.hasMain = false;
    if (mainLight != nullptr)
    {
        shadows.main.light = mainLight;
        ResolveRecord(shadows.main, cullResults, cache);
        // Neither a cached map nor a job means there is nothing to draw. From here on the light
        // counts as no main light, both for the caller and for the loop below.
        if (shadows.main.cached == nullptr && shadows.main.job == nullptr)
            mainLight = nullptr;
        shadows.hasMain = mainLight != nullptr;
    }
    // The main light's own map is not prepared twice. If the main light was just dropped,
    // mainLight is null and an additional record for that light gets its own attempt.
    for (ForwardShadowLight& record : shadows.additional)
        if (record.light != nullptr && record.light != mainLight)
            ResolveRecord(record, cullResults, cache);
    return mainLight;
}

void RenderForwardShadowMaps(ForwardShadows& shadows, Camera* camera, CameraShadowCache* cache, const ShadowCullingContext* culling,
    uint32_t renderFlags, ShaderPassState& state)
{
    ClearShadowKeywords(state);
    const ShadowQualityValues quality = GetShadowQualityValues();
    // Soft filtering needs the quality level, the device and a positive shadow distance to allow
    // it; a shadows setting of 1 gives hard shadows only.
    const bool soft = IsSoftShadowAllowed(quality.shadows, quality.shadowDistance, GetShadowCapabilities()) && quality.shadows > 1 &&
        quality.shadowDistance > 0.0f;
    shadows.flags = uint8_t((soft ? kForwardShadowsSoft : 0) | (shadows.hasMain || !shadows.additional.empty() ? kForwardShadowsAny : 0));
    shadows.shadowProjection = quality.shadowProjection;
    GfxDevice* device = GetGfxDevice();
    if (culling != nullptr && device != nullptr)
    {
        Vector4f sphere;
        // The fade distances must be in place before the loop below, because the mask pass turns
        // them into each light's fade data. Without a culling context the values already in
        // shadows are used.
        GetShadowFadeParameters(*culling, &sphere, &shadows.shadowDistance, &shadows.fadeDistance);
        BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
        builtins.vectors[kShaderVecShadowFadeCenterAndType] = sphere;
        builtins.dirty = 1;
    }
    // The cache is searched again instead of trusting the pointer from the resolve step, since
    // entries added in between may have moved its storage.
    if (shadows.hasMain && (FindCached(cache, *shadows.main.light) != nullptr || shadows.main.job != nullptr))
        RenderForwardLightShadow(shadows, shadows.main, camera, cache, soft, state);
    // A record the resolve step skipped because its light is the main one has no job, but it can
    // still find the map that the main record has just put in the cache.
    for (ForwardShadowLight& record : shadows.additional)
        if (record.light != nullptr && (record.job != nullptr || FindCached(cache, *record.light) != nullptr))
            RenderForwardLightShadow(shadows, record, camera, cache, soft, state);
    if ((shadows.flags & kForwardShadowsAny) != 0)
    {
        // The maps moved the targets and matrices: the camera's render set-up puts them back.
        if (camera != nullptr && GetRenderLoopStageFunctions().setupRender != nullptr)
            GetRenderLoopStageFunctions().setupRender(*camera, renderFlags | 4);
        ClearShadowKeywords(state);
    }
}

void RenderForwardLightShadow(ForwardShadows& shadows, ForwardShadowLight& record, Camera* camera, CameraShadowCache* cache, bool soft,
    ShaderPassState& state)
{
    const SharedLightData* light = record.light->lightData;
    GfxDevice* device = GetGfxDevice();
    if (light == nullptr || device == nullptr)
        return;
    // These are the keywords for drawing the map itself, hence no screen-space variant yet;
    // ApplyForwardLightShadow chooses that once a mask exists.
    SetShadowKeywords(state, light->m_Type, light->m_Shadows.m_Type, shadows.shadowProjection, false, soft);
    if (camera != nullptr)
        device->SetViewMatrix(camera->GetWorldToCameraMatrix());

    record.cached = FindCached(cache, *record.light);
    Object* shadowMap = nullptr;
    ShadowReceiverData data;
    bool rendered = false;
    // A cache entry wins even if the record also holds a job: the map is reused, the job is not
    // drawn, and FinishForwardShadows still releases it.
    if (record.cached != nullptr)
    {
        shadowMap = record.cached->shadowTexture;
        // The receiver data is copied out here, so nothing below depends on the cache entry
        // staying where it is.
        LoadShadowReceiverData(*record.cached, data);
    }
    else if (record.job != nullptr)
    {
        // Both eyes sharing one culling share one map, drawn from the combined culling view.
        CameraMatrixState saved;
        const bool combined = camera != nullptr && UseCombinedStereoCullingMatrices(*camera, saved);
        shadowMap = RenderShadowMap(*record.job, state, 32);
        // Put back before the mask is made, which needs the camera's real matrices and not the
        // combined culling ones.
        if (combined)
            camera->SetMatrixState(saved);
        GetShadowReceiverData(*record.job, data);
        rendered = shadowMap != nullptr;
    }
    // A null map gives texture id 0, which ApplyForwardLightShadow later reads as "this light has
    // no shadow".
    record.binding = MakeTextureBinding(shadowMap);
    record.worldToShadow = data.worldToShadow[0];
    record.screenSpace = nullptr;
    record.ownsScreenSpace = 0;

    const ShadowQualityValues quality = GetShadowQualityValues();
    // Decides who gives a freshly drawn map back. If the stored entry holds the texture, it is
    // left to the cache; otherwise, or without a cache, the record owns it until
    // FinishForwardShadows. A map taken from the cache never becomes the record's.
    if (rendered && cache != nullptr)
    {
        CameraShadowEntry entry;
        StoreShadowReceiverData(data, shadowMap, entry);
        cache->Add(entry, LightID(*record.light));
        // A stand-in texture the cache cannot hold stays this pass's to give back.
        if (entry.shadowTexture == nullptr)
            record.ownedShadowMap = shadowMap;
    }
    else if (rendered)
        record.ownedShadowMap = shadowMap;

    // The screen-space mask needs all four: cascades enabled, a usable map, a directional light
    // and a camera whose view it covers. Any other light is sampled straight from its map.
    if (quality.useCascadedShadowMaps && record.binding.textureID != 0 && light->m_Type == kLightDirectional && camera != nullptr)
    {
        SetShadowKeywords(state, light->m_Type, light->m_Shadows.m_Type, shadows.shadowProjection, false, soft);
        Object* mask = RenderForwardScreenSpaceShadow(shadows, record, data, shadowMap, *camera, *light, state);
        if (mask != nullptr)
        {
            // From now on draws sample the mask, and the filter offsets follow its size. The map
            // keeps its own owner, so replacing the binding loses nothing. With no mask, the
            // binding stays on the map.
            record.binding = MakeTextureBinding(mask);
            record.screenSpace = mask;
            record.ownsScreenSpace = 1;
        }
    }
    else
        ClearShadowKeywords(state);
}

bool SetForwardShadowConstants(const ForwardShadows& shadows, const SharedLightData& light, const TextureBinding& binding,
    const Matrix4x4f& worldToShadow, float cameraFarClip, BuiltinShaderParamValues& builtins, ShaderPassState& state)
{
    builtins.matrices[kShaderMatWorldToShadow0] = worldToShadow;
    state.properties.SetTextureProperty(FastPropertyName("_ShadowMapTexture").index, uint32_t(binding.textureID), binding.dimension, 0);
    // Other light types leave the range values untouched, so whatever was in them before remains.
    if (light.m_Type == kLightPoint)
        SetPointShadowRangeValues(builtins, light.m_LightToWorld.GetPosition(), light.m_Range, light.m_Shadows.m_NearPlane, light.m_Shadows.m_Bias);
    const Vector4f fade = ComputeLightShadowData(cameraFarClip, light.m_Shadows.m_Strength, shadows.shadowDistance, shadows.fadeDistance);
    builtins.vectors[kShaderVecLightmapFade] = fade;
    builtins.vectors[kShaderVecLightShadowData] = fade;
    // Half a texel on each axis, 0.5/256 or about 0.00195 for a width of 256. The four vectors
    // below are the corners (-,-), (+,-), (-,+) and (+,+) around the sample point.
    const float c = binding.width > 0.0f ? 0.5f / binding.width : 0.0f;
    const float d = binding.height > 0.0f ? 0.5f / binding.height : 0.0f;
    builtins.vectors[kShaderVecShadowOffsets0] = Vector4f(-c, -d, 0, 0);
    builtins.vectors[kShaderVecShadowOffsets1] = Vector4f(c, -d, 0, 0);
    builtins.vectors[kShaderVecShadowOffsets2] = Vector4f(-c, d, 0, 0);
    builtins.vectors[kShaderVecShadowOffsets3] = Vector4f(c, d, 0, 0);
    // The values are written straight into the array, so the block has to be marked as changed by
    // hand.
    builtins.dirty = 1;
    return true;
}

bool ApplyForwardLightShadow(const ForwardShadows& shadows, const ForwardShadowLight& record, float cameraFarClip, bool screenSpace,
    BuiltinShaderParamValues& builtins, ShaderPassState& state)
{
    const SharedLightData* light = record.light != nullptr ? record.light->lightData : nullptr;
    // Clearing matters as much as setting: the pass state is shared between draws, and keywords
    // left by an earlier light would make this one sample a shadow it does not have.
    if (light == nullptr || record.binding.textureID == 0)
    {
        ClearShadowKeywords(state);
        return false;
    }
    SetForwardShadowConstants(shadows, *light, record.binding, record.worldToShadow, cameraFarClip, builtins, state);
    // The screen-space keyword needs both a pass that asks for it and a record that made a mask; a
    // cascaded light whose mask failed falls back to its map's keywords.
    SetShadowKeywords(state, light->m_Type, light->m_Shadows.m_Type, shadows.shadowProjection, screenSpace && record.screenSpace != nullptr,
        (shadows.flags & kForwardShadowsSoft) != 0);
    return true;
}

void FinishForwardShadows(ForwardShadows& shadows)
{
    TempBufferManager* pool = GetTempBufferManagerPtr();
    auto finish = [pool](ForwardShadowLight& record) {
        // The pointer is nulled after the release, so a second call finds no job and drops no
        // further reference.
        if (record.job != nullptr)
        {
            ReleaseShadowMapJobData(record.job);
            record.job = nullptr;
        }
        if (pool != nullptr)
        {
            // The ownership flag, not the pointer, guards this release: screenSpace keeps its
            // value afterwards, and the flag reset below stops a second call from returning the
            // mask twice.
            if (record.screenSpace != nullptr && record.ownsScreenSpace != 0)
                pool->ReleaseTempBuffer(record.screenSpace);
            if (record.ownedShadowMap != nullptr)
                pool->ReleaseTempBuffer(record.ownedShadowMap);
        }
        // Draw jobs may still read the bindings: only what they never read is reset.
        record.ownsScreenSpace = 0;
        record.ownedShadowMap = nullptr;
    };
    // The main record is finished whether or not hasMain is set; one that was never filled holds
    // no job and no textures, so nothing happens for it.
    finish(shadows.main);
    for (ForwardShadowLight& record : shadows.additional)
        finish(record);
}
