// The shadow stage as the deferred paths call it: a light's map prepared while they cull their
// lights, then drawn (or taken from the camera's cache) right before the light's pass, with the
// receiver keywords and constants that pass samples it with.
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Deferred/PrePassRenderLoop.h"
#include "Runtime/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
ShadowMapJobData* PrepareDeferredShadowMap(CullResults& cullResults, const VisibleLightEntry& light, const DeferredReceiverBounds& receivers)
{
    if (receivers.IsEmpty())
        return nullptr;
    return PrepareShadowMap(cullResults, light, BoundsMinMax(receivers.min, receivers.max));
}

void BindShadowMap(Object& shadowMap, bool cube, Material* material, ShaderPassState& state)
{
    const TextureID id = GetTempBufferTextureProvider().GetTextureID(shadowMap);
    const int32_t name = FastPropertyName("_ShadowMapTexture").index;
    if (material != nullptr)
        material->GetPropertySheetForWriting().SetTextureProperty(name, uint32_t(id), cube ? kTexDimCube : kTexDim2D, 0);
    else
        state.properties.SetTextureProperty(name, uint32_t(id), cube ? kTexDimCube : kTexDim2D, 0);
}

}

bool SetupDeferredLightShadows(const DeferredShadowTarget& target, const DeferredLightEntry& entry, ShaderPassState& state)
{
    GfxDevice* device = GetGfxDevice();
    const SharedLightData* light = entry.light != nullptr ? entry.light->lightData : nullptr;
    if (device == nullptr || light == nullptr)
        return false;
    const ShadowQualityValues quality = GetShadowQualityValues();
    const int32_t type = light->m_Type;
    const int32_t shadowType = quality.shadows == 1 && light->m_Shadows.m_Type != 0 ? 1 : light->m_Shadows.m_Type;
    SetShadowKeywords(state, type, shadowType, quality.shadowProjection, false, true);
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();

    ShadowReceiverData receiver;
    Object* texture = nullptr;
    bool made = false;
    if (entry.cachedShadowMap != nullptr)
    {
        texture = entry.cachedShadowMap->shadowTexture;
        LoadShadowReceiverData(*entry.cachedShadowMap, receiver);
        if (type == kLightPoint)
            SetPointShadowRangeValues(builtins, light->m_LightToWorld.GetPosition(), light->m_Range, light->m_Shadows.m_NearPlane,
                light->m_Shadows.m_Bias);
    }
    else if (entry.shadowJob != nullptr)
    {
        texture = RenderShadowMap(*entry.shadowJob, state, 0);
        GetShadowReceiverData(*entry.shadowJob, receiver);
        made = texture != nullptr;
    }
    builtins.vectors[kShaderVecLightShadowData] = Vector4f(1.0f - light->m_Shadows.m_Strength, 0, 0, 0);
    if (type == kLightDirectional)
    {
        builtins.matrices[kShaderMatWorldToShadow0] = receiver.worldToShadow[0];
        SetShadowReceiverParameters(builtins, receiver.worldToShadow, receiver.cascadeCount, receiver.splitDistances, receiver.splitSpheres, state);
        if (made && target.camera != nullptr)
        {
            // The mask, made from the map, gives the map back to the pool and becomes the light's texture.
            // For eyes sharing one culling the mask pass keeps the map; this stage keeps only the mask.
            Object* shadowMap = texture;
            texture = RenderScreenSpaceShadowMask(*target.camera, *light, shadowMap, false, shadowType, quality.shadowProjection, state, 0);
            if (target.camera->GetStereoSingleCull())
                GetTempBufferManager().ReleaseTempBuffer(shadowMap);
            made = texture != nullptr;
        }
        else if (texture != nullptr)
            // A cached directional entry already holds its mask.
            SetShadowKeywords(state, type, shadowType, quality.shadowProjection, true, true);
    }
    else if (type == kLightSpot)
        builtins.matrices[kShaderMatWorldToShadow0] = receiver.worldToShadow[0];
    builtins.dirty = 1;
    if (texture == nullptr)
        return false;

    TempBufferTextureProvider& provider = GetTempBufferTextureProvider();
    if (type != kLightDirectional)
    {
        const RenderTextureDesc desc = provider.GetRenderTextureDesc(*texture);
        const float c = desc.width > 0 ? 0.5f / float(desc.width) : 0.0f;
        const float d = desc.height > 0 ? 0.5f / float(desc.height) : 0.0f;
        builtins.vectors[kShaderVecShadowOffsets0] = Vector4f(-c, -d, 0, 0);
        builtins.vectors[kShaderVecShadowOffsets1] = Vector4f(c, -d, 0, 0);
        builtins.vectors[kShaderVecShadowOffsets2] = Vector4f(-c, d, 0, 0);
        builtins.vectors[kShaderVecShadowOffsets3] = Vector4f(c, d, 0, 0);
    }
    BindShadowMap(*texture, type == kLightPoint, target.material, state);
    if (!made)
        return true;
    // Kept for the forward leftovers when receivers are near, unless a directional light of a tier
    // without cascades; else given back (the pool hands it out again only to a later request, which
    // this light's draw precedes).
    const bool keep = target.cache != nullptr && target.receiversNear && !(type == kLightDirectional && !quality.useCascadedShadowMaps);
    if (keep)
    {
        CameraShadowEntry cached;
        StoreShadowReceiverData(receiver, texture, cached);
        if (cached.shadowTexture != nullptr)
        {
            target.cache->Add(cached, light->m_OwnerInstanceID);
            return true;
        }
    }
    GetTempBufferManager().ReleaseTempBuffer(texture);
    return true;
}

namespace
{
bool DeferredLightShadows(DeferredShadingData& data, const DeferredLightEntry& entry, Material& material, ShaderPassState& state)
{
    DeferredShadowTarget target;
    target.camera = data.context != nullptr ? data.context->camera : nullptr;
    target.cache = data.context != nullptr ? data.context->shadowMapCache : nullptr;
    target.receiversNear = data.receiversNear != 0;
    target.material = &material;
    return SetupDeferredLightShadows(target, entry, state);
}

// The legacy path's lights take theirs the same way: a map drawn for a light is given back to the
// pool (or kept in the camera's cache) by the set-up itself, so nothing is left once it is drawn.
bool PrePassLightShadows(PrePassContext& prePass, const DeferredLightEntry& entry, int32_t, int32_t, bool receiversInForward,
    Material& material, ShaderPassState& state)
{
    DeferredShadowTarget target;
    target.camera = prePass.context.camera;
    target.cache = prePass.context.shadowMapCache;
    target.receiversNear = receiversInForward;
    target.material = &material;
    return SetupDeferredLightShadows(target, entry, state);
}

bool InstallDeferredShadowStage()
{
    static const DeferredShadowFunctions functions = {PrepareDeferredShadowMap, ReleaseShadowMapJobData};
    SetDeferredShadowFunctions(&functions);
    SetDeferredLightShadowFunction(DeferredLightShadows);
    static const PrePassLightShadowFunctions prePass = {PrePassLightShadows, nullptr};
    SetPrePassLightShadowFunctions(&prePass);
    return true;
}
const bool s_DeferredShadowsInstalled = InstallDeferredShadowStage();
}
