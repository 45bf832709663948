// The native side of a scriptable pipeline's cull: ScriptableCullResults::Cull checks the culling
// parameters, culls the scene's renderer lists (the scene renderer table's, the global and the
// camera's intermediate renderers, the terrain module's terrains) with the camera's lights and
// shadow casters, and keeps what the pipeline's later calls of the same render read: the visible
// lights, the shadow caster lists, the visible renderers' nodes with their per-object light lists,
// the light index map and the candidate reflection probes.
#pragma once

#include "Runtime/Camera/Culling/ShadowCullingContext.h"
#include "Runtime/Camera/Culling/VisibleLights.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Culling/SceneCullingDriver.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Graphics/ScriptableRenderLoop/CullResultsLists.h"
#include "Runtime/Graphics/ScriptableRenderLoop/LightIndices.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Textures/ShadowViews.h"

#include <cstdint>

class ComputeBuffer;

// The context's render callback and its user value, kept for the draws.
typedef ScriptableRenderCallback ScriptableCullCallback;

struct ScriptableCullResults
{
    ScriptableCullResults();
    ~ScriptableCullResults();
    ScriptableCullResults(const ScriptableCullResults&) = delete;
    ScriptableCullResults& operator=(const ScriptableCullResults&) = delete;

    // Null, with the parameter check's message, for a plane count outside 1..10 or no camera.
    static ScriptableCullResults* Cull(const CullingParameters& parameters, ScriptableCullCallback callback = nullptr, void* callbackUserData = nullptr);
    // Null does nothing.
    static void Destroy(ScriptableCullResults* results);

    // The bounds of the light's shadow casters; false with zero bounds for a light without shadows
    // or casters, and, with "Out of range light index", for an index outside the visible lights.
    bool GetShadowCasterBounds(int32_t visibleLightIndex, AABB& bounds);
    int32_t GetVisibleLightCount() const { return common.lightCulling.visibleLights.GetCount(); }
    // The light's shadow caster entry once its caster culling has finished; null, without a message,
    // for an index outside the visible lights or a light without shadows.
    ShadowCasterCullingEntry* GetShadowCasterEntry(int32_t visibleLightIndex);

    // The shadow views of a visible light: a spot light's, one cube face of a point light's, one
    // cascade split of a directional light's fitted around its casters and this cull's camera.
    // False with identity matrices and reset split data for a light that casts no shadows (no
    // shadow caster entry), of another type or without what the view needs, and, with "Out of
    // range light index", for an index outside the lights.
    bool ComputeSpotShadowMatrices(int32_t visibleLightIndex, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split);
    bool ComputePointShadowMatrices(int32_t visibleLightIndex, int32_t face, float fieldOfViewBias, Matrix4x4f& view, Matrix4x4f& projection,
        ShadowSplitData& split);
    bool ComputeDirectionalShadowMatrices(int32_t visibleLightIndex, int32_t splitIndex, int32_t splitCount, const Vector3f& splitRatio,
        int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split);
    // The visible renderers' nodes come first in the shared scene data's queue.
    int32_t GetVisibleNodeCount() const;

    // What every cull gives the draws: the scene culling's copy of the parameters (the renderer
    // lists filled by Cull), the visible lights with their shadow casters, the shared scene data
    // and its per-object light lists.
    CullResults common;
    SceneCullingResults scene;
    // Read by the light and shadow caster jobs; set up only when shadows and lighting are culled.
    ShadowCullingContext shadowContext;
    uint8_t shadowsAndLighting;
    uint8_t stereo;
    uint8_t shadowmask;
    uint8_t occlusionPresent;
    uint8_t cullingStarted;
    float stereoSeparation;
    Matrix4x4f stereoView;
    Matrix4x4f stereoProjection;
    ScriptableCullCallback callback;
    void* callbackUserData;
    LightIndexMap lightIndexMap;
    // Every active reflection probe with whether its bounds meet the culling planes; the visible
    // ones are what scripts get.
    dynamic_array<ReflectionProbeCandidate> reflectionProbes;

private:
    // The visible light's data; null with "Out of range light index" outside the visible lights.
    const SharedLightData* FindVisibleLight(int32_t visibleLightIndex);
    // The same, null as well for a light without a shadow caster entry.
    const SharedLightData* FindShadowCastingLight(int32_t visibleLightIndex);
};

// The casters of all renderer lists of a light's entry.
int64_t GetShadowCasterCount(const ShadowCasterCullingEntry& entry);

// The light-index calls on a cull's handle; a null handle (a failed cull) is refused with a
// message before anything is read: 0, false or nothing.
int32_t GetLightIndicesCount(ScriptableCullResults* results);
bool FillLightIndices(ScriptableCullResults* results, ComputeBuffer* buffer);
void SetLightIndexMap(ScriptableCullResults* results, const int32_t* values, int32_t valueCount);
// The map's first (visible light count) entries; false for a null handle.
bool GetLightIndexMap(const ScriptableCullResults* results, dynamic_array<int32_t>& out);
bool GetShadowCasterBounds(ScriptableCullResults* results, int32_t visibleLightIndex, AABB& bounds);
// The shadow views on a handle (a null one refused like the calls above).
bool ComputeSpotShadowMatrices(ScriptableCullResults* results, int32_t visibleLightIndex, Matrix4x4f& view, Matrix4x4f& projection,
    ShadowSplitData& split);
bool ComputePointShadowMatrices(ScriptableCullResults* results, int32_t visibleLightIndex, int32_t face, float fieldOfViewBias, Matrix4x4f& view,
    Matrix4x4f& projection, ShadowSplitData& split);
bool ComputeDirectionalShadowMatrices(ScriptableCullResults* results, int32_t visibleLightIndex, int32_t splitIndex, int32_t splitCount,
    const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f& view, Matrix4x4f& projection, ShadowSplitData& split);

inline constexpr char kOutOfRangeLightIndexMessage[] = "Out of range light index";
inline constexpr char kInvalidCullResultsMessage[] = "Invalid CullResults: the cull it came from failed";
