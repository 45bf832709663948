// The per-object lighting values of the deferred paths' drawing passes.
#include "Runtime/RenderLoops/Deferred/DeferredObjectLighting.h"

#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Graphics/Lighting/RenderNodeLightingMode.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/RenderLoops/Common/ReflectionProbeDefaults.h"

#include <cstring>

namespace
{
// Used when the constructor gets null lightmaps, so that m_Lightmaps can be a plain reference. The
// object is static because that reference must stay valid for as long as any holder keeps it.
const SharedLightmapSettingsData& NoLightmaps()
{
    static const SharedLightmapSettingsData s_None;
    return s_None;
}
}

// Batch, pass state, scene, lightmaps and default reflection are kept by reference and must
// outlive this object; the volume table is copied.
DeferredObjectLighting::DeferredObjectLighting(BatchRenderer& batch, ShaderPassState& state, const SceneLightingData& scene,
    const SharedLightmapSettingsData* lightmaps, const ProbeVolumeTable& volumes, const ReflectionProbeBlend& defaultReflection, bool ownReflections,
    bool shadowMask)
    : m_Batch(batch), m_Builtins(batch.GetBuiltins()), m_State(state), m_Scene(scene), m_Lightmaps(lightmaps != nullptr ? *lightmaps : NoLightmaps()),
      m_Volumes(volumes), m_DefaultReflection(defaultReflection), m_OwnReflections(ownReflections), m_ShadowMask(shadowMask),
      m_Reflection(defaultReflection)
{
    ResetProbeState(m_Builtins, m_Probes, &m_Batch, &m_State, nullptr);
    ResetProbeVolumeParams(m_Builtins, m_VolumeTracking, 0, 0);
    GetDefaultProbeVolumeData(m_Volume);
    m_Occlusion.Reset(m_Batch);
    // Records the default reflection once up front. Without own reflections SetForNode leaves this
    // record alone, so it serves all the nodes.
    RecordReflectionProbes(m_Builtins, m_Batch, m_Reflection);
}

void DeferredObjectLighting::SetForNode(const RenderNode& node, int32_t lightingMode)
{
    SetAmbientProbeForNode(m_Batch, m_Probes, m_Scene, node, lightingMode);
    const int32_t volumeIndex = node.lightProbeProxyVolumeIndex;
    // The index is compared and stored as 16 bits, so -1 (no volume) becomes 65535 on both sides
    // and still matches. Consecutive nodes with the same volume and lighting mode skip the lookup
    // and the recording.
    if (uint16_t(volumeIndex) != m_VolumeTracking.currentVolume || lightingMode != m_VolumeTracking.kind)
    {
        GetProbeVolumeData(m_Volumes, volumeIndex, m_Volume);
        RecordProbeVolumeParams(m_Builtins, m_Batch, m_Volume, lightingMode, volumeIndex != -1);
        m_VolumeTracking.currentVolume = uint16_t(volumeIndex);
        m_VolumeTracking.kind = lightingMode;
    }
    // Occlusion is requested just for nodes without a baked lightmap (index 0xFFFF), with the
    // shadow mask on and a lighting mode above 1.
    m_Occlusion.SetForNode(m_Scene, node, m_ShadowMask && lightingMode > 1 && node.lightmapIndex == 0xFFFF);
    if (m_OwnReflections)
        SetReflectionProbesForNode(m_Builtins, m_Batch, node, m_DefaultReflection, m_Reflection);
}

void DeferredObjectLighting::ApplyPassKeywords(const RenderNode& node)
{
    const RendererLightmapIndices indices = {node.lightmapIndex, node.lightmapIndexDynamic};
    SetupLightmaps(m_Builtins, m_Lightmaps, indices, m_State);
    SetupShadowMaskTexture(m_Builtins, m_ShadowMask, m_Lightmaps, indices, m_State);
}
