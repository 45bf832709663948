// The shadow stage as the deferred paths call it: a light's map prepared while they cull their
// lights, then drawn (or taken from the camera's cache) right before the light's pass, with the
// receiver keywords and constants that pass samples it with.
#include "Runtime/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/RenderLoops/Deferred/DeferredShared.h"
#include "Runtime/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/RenderLoops/Shadows/ShadowRendering.h"

#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/Drawing/PassSetup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
ShadowMapJobData* PrepareDeferredShadowMap(CullResults& cullResults, const VisibleLightEntry& light, const DeferredReceiverBounds& receivers)
{
    if (receivers.IsEmpty())
        return nullptr;
    return PrepareShadowMap(cullResults, light, BoundsMinMax(receivers.min, receivers.max));
}

void BindShadowMap(Object& shadowMap, bool cube, ShaderPassState& state)
{
    // The light materials leave the map to the global sheet they fall back to.
    const TextureID id = GetTempBufferTextureProvider().GetTextureID(shadowMap);
    state.properties.SetTextureProperty(FastPropertyName("_ShadowMapTexture").index, uint32_t(id), cube ? kTexDimCube : kTexDim2D, 0);
}
}

bool SetupDeferredLightShadows(Camera* camera, const DeferredLightEntry& entry, ShaderPassState& state)
{
    GfxDevice* device = GetGfxDevice();
    const SharedLightData* light = entry.light != nullptr ? entry.light->lightData : nullptr;
    if (device == nullptr || light == nullptr)
        return false;
    ShadowReceiverData receiver;
    Object* shadowMap = nullptr;
    bool rendered = false;
    if (entry.cachedShadowMap != nullptr)
    {
        shadowMap = entry.cachedShadowMap->shadowTexture;
        LoadShadowReceiverData(*entry.cachedShadowMap, receiver);
    }
    else if (entry.shadowJob != nullptr)
    {
        shadowMap = RenderShadowMap(*entry.shadowJob, state, 0);
        GetShadowReceiverData(*entry.shadowJob, receiver);
        rendered = shadowMap != nullptr;
    }
    if (shadowMap == nullptr)
        return false;

    const ShadowQualityValues quality = GetShadowQualityValues();
    const ShadowCapabilities caps = GetShadowCapabilities();
    const bool soft = IsSoftShadowAllowed(quality.shadows, quality.shadowDistance, caps);
    SetShadowKeywords(state, light->m_Type, light->m_Shadows.m_Type, quality.shadowProjection, false, soft);
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    builtins.matrices[kShaderMatWorldToShadow0] = receiver.worldToShadow[0];
    SetShadowReceiverParameters(builtins, receiver.worldToShadow, receiver.cascadeCount, receiver.splitDistances, receiver.splitSpheres, state);
    // The pool hands a texture out again only to a later request, which this light's draw precedes.
    if (light->m_Type == kLightDirectional && quality.useCascadedShadowMaps && camera != nullptr)
    {
        // The mask gives the map back to the pool (a cached one stays the cache's).
        Object* mask = RenderScreenSpaceShadowMask(
            *camera, *light, shadowMap, !rendered, light->m_Shadows.m_Type, quality.shadowProjection, state, 0);
        if (mask == nullptr)
            return false;
        BindShadowMap(*mask, false, state);
        GetTempBufferManager().ReleaseTempBuffer(mask);
        return true;
    }
    BindShadowMap(*shadowMap, light->m_Type == kLightPoint, state);
    if (rendered)
        GetTempBufferManager().ReleaseTempBuffer(shadowMap);
    return true;
}

namespace
{
bool DeferredLightShadows(DeferredShadingData& data, const DeferredLightEntry& entry, Material&, ShaderPassState& state)
{
    return SetupDeferredLightShadows(data.context != nullptr ? data.context->camera : nullptr, entry, state);
}

bool InstallDeferredShadowStage()
{
    static const DeferredShadowFunctions functions = {PrepareDeferredShadowMap, ReleaseShadowMapJobData};
    SetDeferredShadowFunctions(&functions);
    SetDeferredLightShadowFunction(DeferredLightShadows);
    return true;
}
const bool s_DeferredShadowsInstalled = InstallDeferredShadowStage();
}
