// The internal calls of KavriEngine.Experimental.Rendering.CullResults: a camera's culling
// parameters, the cull itself (its lists filled into the managed value, the native cull owned by the
// render context), and on the native cull a managed CullResults value names the light index count
// and map and the shadow caster bounds. A null handle (left by a failed cull) is refused by the
// cull's own calls with their message.
#pragma once

#include "Runtime/Math/AABB.h"

#include <cstdint>

typedef struct _MonoArray MonoArray;
typedef struct _MonoObject MonoObject;
class ScriptableRenderContext;
struct ScriptableCullResults;
struct ScriptableCullingParameters;
struct ShadowSplitData;
class Matrix4x4f;
struct Vector3f;

// The managed CullResults value: the on-screen and off-screen visible lights, the visible
// reflection probes (generic lists) and two words that both name the native cull.
struct ScriptCullResults
{
    MonoObject* visibleLights;
    MonoObject* visibleOffscreenLights;
    MonoObject* visibleReflectionProbes;
    ScriptableCullResults* cullResults;
    ScriptableCullResults* cullResultsHandle;
};

inline constexpr char kCullingParametersLayoutMessage[] = "ScriptableCullingParameters differs from the engine's record";
inline constexpr char kCullNeedsContextMessage[] = "A valid ScriptableRenderContext must be given to cull";

// The registrar of the core table's ScriptableRenderContext group (installed by static registration).
void RegisterScriptableCullingBindings();

// A camera without a native object raises the null-object exception; a managed record of another
// size is refused with its message (false), as is a camera that cannot render.
bool CullResults_GetCullingParameters_Internal(MonoObject* camera, bool stereoAware, ScriptableCullingParameters* parameters, int32_t managedSize);
// Both handle words get the cull (null when it failed: the lists are then left alone); the lists are
// filled, and the context owns the cull. Without a context nothing is culled.
void CullResults_INTERNAL_CALL_Internal_Cull(const ScriptableCullingParameters* parameters, ScriptableRenderContext* const* context, ScriptCullResults* results);
// The managed lists of a cull: the visible lights whose off-screen flag is 0 and 1, and the visible
// reflection probes in the parameters' sort order; a missing list is skipped.
void FillScriptCullResultsLists(ScriptableCullResults& cull, int32_t reflectionProbeSortOption, ScriptCullResults& results);

int32_t CullResults_GetLightIndicesCount(ScriptableCullResults* results);
// The compute buffer's native buffer, or null for a null or released one (refused by the fill).
void CullResults_FillLightIndices(ScriptableCullResults* results, MonoObject* computeBuffer);
// A new managed int array, one element per visible light; null for a null handle.
MonoArray* CullResults_GetLightIndexMap(ScriptableCullResults* results);
// A null array is an empty map: every light is dropped.
void CullResults_SetLightIndexMap(ScriptableCullResults* results, MonoArray* mapping);
bool CullResults_GetShadowCasterBounds(ScriptableCullResults* results, int32_t lightIndex, AABB* bounds);
// The shadow views of a visible light (ScriptableCullResults' own calls).
bool CullResults_ComputeSpotShadowMatricesAndCullingPrimitives(ScriptableCullResults* results, int32_t lightIndex, Matrix4x4f* view,
    Matrix4x4f* projection, ShadowSplitData* split);
bool CullResults_ComputePointShadowMatricesAndCullingPrimitives(ScriptableCullResults* results, int32_t lightIndex, int32_t face,
    float fieldOfViewBias, Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split);
bool CullResults_INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives(ScriptableCullResults* results, int32_t lightIndex,
    int32_t splitIndex, int32_t splitCount, const Vector3f* splitRatio, int32_t shadowResolution, float nearPlaneOffset, Matrix4x4f* view,
    Matrix4x4f* projection, ShadowSplitData* split);
