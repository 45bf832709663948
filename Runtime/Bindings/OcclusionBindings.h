// The internal calls of KavriEngine.OcclusionPortal (open, pushed to the occlusion binding at
// once) and KavriEngine.OcclusionArea (centre and size, plain stores). A managed object without a
// native one raises the null-object exception.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"

// The registrar of the core table's OcclusionPortal group, which also carries OcclusionArea's calls
// (installed by static registration).
void RegisterOcclusionBindings();

bool OcclusionPortal_get_open(MonoObject* self);
void OcclusionPortal_set_open(MonoObject* self, bool open);
void OcclusionArea_get_center_Injected(MonoObject* self, Vector3f* result);
void OcclusionArea_set_center_Injected(MonoObject* self, const Vector3f* value);
void OcclusionArea_get_size_Injected(MonoObject* self, Vector3f* result);
void OcclusionArea_set_size_Injected(MonoObject* self, const Vector3f* value);
