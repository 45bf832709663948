// The internal calls of KavriEngine.Experimental.Rendering.CullResults on the native cull a
// managed CullResults value names: the light index count and map and the shadow caster bounds. A
// null handle (left by a failed cull) is refused by the cull's own calls with their message.
#pragma once

#include "Runtime/Math/AABB.h"

#include <cstdint>

typedef struct _MonoArray MonoArray;
struct ScriptableCullResults;

// The registrar of the core table's ScriptableRenderContext group (installed by static registration).
void RegisterScriptableCullingBindings();

int32_t CullResults_GetLightIndicesCount(ScriptableCullResults* results);
// A new managed int array, one element per visible light; null for a null handle.
MonoArray* CullResults_GetLightIndexMap(ScriptableCullResults* results);
// A null array is an empty map: every light is dropped.
void CullResults_SetLightIndexMap(ScriptableCullResults* results, MonoArray* mapping);
bool CullResults_GetShadowCasterBounds(ScriptableCullResults* results, int32_t lightIndex, AABB* bounds);
