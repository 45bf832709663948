// Light probe proxy volume lookup.
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <limits>

namespace
{
// Lets FindProbeVolumeIndex call the query without a null check while nothing is installed.
int32_t NoVolume(const GameObject&)
{
    return -1;
}

const ProbeVolumeQueries kNoQueries = {NoVolume, nullptr};
// Points at the caller's struct without copying it, so an installed set has to stay alive until it
// is replaced.
const ProbeVolumeQueries* s_Queries = &kNoQueries;

const uint8_t kProbeUsageProxyVolume = 2;
}

void SetProbeVolumeQueries(const ProbeVolumeQueries* queries)
{
    s_Queries = queries != nullptr ? queries : &kNoQueries;
}

bool SampleProbeVolume(int32_t volumeIndex, const Vector3f& position, SphericalHarmonicsL2& sh, float occlusion[4])
{
    // A negative index or a missing sampler ends the test before the call, so sh and occlusion are
    // then untouched.
    return volumeIndex >= 0 && s_Queries->sampleVolume != nullptr && s_Queries->sampleVolume(volumeIndex, position, sh, occlusion);
}

bool IsLightProbeProxyVolumeSupported(int32_t deviceKind, const GraphicsCaps& caps)
{
    switch (deviceKind)
    {
    case 2:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 21:
    case 23:
        // The kind is only the first condition: kind 17 still fails without 3D textures or with
        // neither kind of filtering.
        return caps.has3DTextures && (caps.hasHalfFloatTextureFiltering || caps.hasFloatTextureFiltering);
    default:
        return false;
    }
}

void UpdateProbeVolumeUsage(FrameLightingState& state)
{
    const LightmapSettings* lightmaps = GetLightmapSettings();
    // Each test guards the next, so missing settings or missing probe data count as no probes.
    const bool hasProbes = lightmaps != nullptr && lightmaps->m_LightProbeData != nullptr && lightmaps->m_LightProbeData->GetProbeCount() > 0;
    const GfxDevice* device = GetGfxDevice();
    // Assigned on every call, so a true from an earlier frame does not survive. The null test on
    // the device has to precede GetRenderer.
    state.proxyVolumesEnabled = hasProbes && device != nullptr && IsLightProbeProxyVolumeSupported(int32_t(device->GetRenderer()), GetGraphicsCaps())
        && GetGraphicsSettings().GetActiveTierSettings().enableLPPV;
}

int16_t FindProbeVolumeIndex(const FrameLightingState& state, const Renderer& renderer)
{
    // The usage is in the low two bits: a byte of 6 gives 6 & 3 = 2 and passes, 5 gives 1 and does
    // not.
    if (!state.proxyVolumesEnabled || (renderer.GetProbeUsageByte() & 3) != kProbeUsageProxyVolume)
        return -1;
    int32_t index = -1;
    const GameObject* own = renderer.GetGameObjectPtr();
    // The renderer's own object is asked first; the override below counts only when this yields no
    // index.
    if (renderer.GetRendererType() <= kLastRendererComponentType && own != nullptr)
        index = s_Queries->volumeIndexOnGameObject(*own);
    if (index < 0)
    {
        // Node fills ask from extraction jobs: the map is read under its lock.
        Object* object = FindObjectByInstanceID(renderer.GetLightProbeVolumeOverride(), true);
        // The id can name an object of another type, so the type is checked before the
        // static_cast.
        const GameObject* overrideObject = object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordGameObject) ? static_cast<GameObject*>(object) : nullptr;
        if (overrideObject != nullptr)
            index = s_Queries->volumeIndexOnGameObject(*overrideObject);
    }
    // An index that does not fit becomes -1 instead of wrapping: 40000 would turn into -25536.
    return index >= 0 && index <= std::numeric_limits<int16_t>::max() ? int16_t(index) : int16_t(-1);
}

void GetDefaultProbeVolumeData(ProbeVolumeData& out)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Used for both textures, so whichever of them is bound has the 3D dimension.
    const uint32_t texture = GetBuiltinDefaultTextureID(kTexDim3D);
    out.volumeTexture = texture;
    out.secondVolumeTexture = texture;
    out.parameter = 1.0f;
    out.center = Vector3f(0.0f, 0.0f, 0.0f);
    out.extents = Vector3f(infinity, infinity, infinity);
    out.worldToObject = Matrix4x4f::identity;
    out.useDefault = 1;
}

void GetProbeVolumeData(const ProbeVolumeTable& table, int32_t index, ProbeVolumeData& out)
{
    // The index comes from a component's slot; one outside the table must not be read.
    if (index < 0 || table.slots == nullptr || index >= table.count)
    {
        GetDefaultProbeVolumeData(out);
        return;
    }
    // Copies the whole slot, its useDefault included, so out does not depend on the table
    // afterwards.
    out = table.slots[index];
}
