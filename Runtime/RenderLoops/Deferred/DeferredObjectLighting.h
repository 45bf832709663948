// The per-object lighting values the deferred paths' drawing passes set for each object they draw.
#pragma once

#include "Runtime/Graphics/Lighting/PerObjectLightingValues.h"
#include "Runtime/Graphics/Lighting/ProbeConstants.h"
#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/RenderLoops/Common/BatchRenderer.h"

#include <cstdint>

struct BuiltinShaderParamValues;
struct RenderNode;
struct SceneLightingData;
struct SharedLightmapSettingsData;
struct ShaderPassContext;
typedef ShaderPassContext ShaderPassState;

// The per-object lighting one drawing pass keeps for its objects, written into its batch renderer's
// device block and recorded as per-draw values: the probe SH, the proxy-volume values (when the
// volume or the lighting mode changes), the probe occlusion, the reflection-probe record (compared
// by value), and with each applied pass the lightmap and shadow-mask keywords and textures.
class DeferredObjectLighting
{
public:
    // Without own reflections every object keeps the given record; lightmaps may be null (none).
    DeferredObjectLighting(BatchRenderer& batch, ShaderPassState& state, const SceneLightingData& scene, const SharedLightmapSettingsData* lightmaps,
        const ProbeVolumeTable& volumes, const ReflectionProbeBlend& defaultReflection, bool ownReflections, bool shadowMask);
    DeferredObjectLighting(const DeferredObjectLighting&) = delete;
    DeferredObjectLighting& operator=(const DeferredObjectLighting&) = delete;

    void SetForNode(const RenderNode& node, int32_t lightingMode);
    void ApplyPassKeywords(const RenderNode& node);

private:
    BatchRenderer& m_Batch;
    BuiltinShaderParamValues& m_Builtins;
    ShaderPassState& m_State;
    const SceneLightingData& m_Scene;
    const SharedLightmapSettingsData& m_Lightmaps;
    const ProbeVolumeTable m_Volumes;
    const ReflectionProbeBlend& m_DefaultReflection;
    const bool m_OwnReflections;
    const bool m_ShadowMask;
    ProbeState m_Probes;
    ProbeVolumeTracking m_VolumeTracking;
    ProbeVolumeData m_Volume;
    ReflectionProbeBlend m_Reflection;
    ProbeOcclusionState m_Occlusion;
};

