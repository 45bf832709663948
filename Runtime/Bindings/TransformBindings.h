// The internal calls of KavriEngine.Transform: the world position, read and written through the
// scene graph. A managed object without a native transform raises the null-object exception.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoFunctionNames.h"

// The registrar of the core table's Transform group (installed by static registration).
void RegisterTransformBindings();

void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value);
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value);
