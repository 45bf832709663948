// The internal calls of KavriEngine.CullingGroup: the native group behind each managed one, its
// spheres (a pinned array), distances, target camera and queries; and the scripting hooks through
// which the engine's culling calls SendEvents and releases handles. A disposed group raises the
// null-object exception; bad sphere indices an index-out-of-range exception.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// The registrar of the core table's CullingGroup group (installed by static registration); it also
// installs the culling groups' scripting hooks.
void RegisterCullingGroupBindings();

void CullingGroup_Init(MonoObject* self);
void CullingGroup_Dispose(MonoObject* self);
void CullingGroup_FinalizerFailure(MonoObject* self);
bool CullingGroup_get_enabled(MonoObject* self);
void CullingGroup_set_enabled(MonoObject* self, bool enabled);
MonoObject* CullingGroup_get_targetCamera(MonoObject* self);
void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* camera);
void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* spheres);
void CullingGroup_SetBoundingSphereCount(MonoObject* self, int32_t count);
void CullingGroup_EraseSwapBack(MonoObject* self, int32_t index);
int32_t CullingGroup_QueryIndices(MonoObject* self, bool visible, int32_t distanceIndex, int32_t options, MonoArray* result, int32_t firstIndex);
bool CullingGroup_IsVisible(MonoObject* self, int32_t index);
int32_t CullingGroup_GetDistance(MonoObject* self, int32_t index);
void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances);
void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform);
void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* point);
