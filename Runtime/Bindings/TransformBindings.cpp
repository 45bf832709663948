// KavriEngine.Transform: the world position.
#include "Runtime/Bindings/TransformBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/ModuleStartup.h"

// Writes the result through value, which must point to a valid vector. When the lookup raises,
// nothing is stored.
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value)
{
    *value = NativeOrRaise<Transform>(self)->GetPosition();
}

void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value)
{
    // Goes through the native SetPosition instead of writing a field, leaving the scene graph to
    // handle the change.
    NativeOrRaise<Transform>(self)->SetPosition(*value);
}

namespace
{
const char* const kTransformNames[] = {
    "KavriEngine.Transform::INTERNAL_get_position",
    "KavriEngine.Transform::INTERNAL_set_position",
    nullptr,
};
const void* const kTransformFunctions[] = {
    reinterpret_cast<const void*>(&Transform_INTERNAL_get_position),
    reinterpret_cast<const void*>(&Transform_INTERNAL_set_position),
};
// Catches an entry added to only one table: two functions must face two names plus the null
// terminator.
static_assert(sizeof(kTransformNames) / sizeof(kTransformNames[0]) == sizeof(kTransformFunctions) / sizeof(kTransformFunctions[0]) + 1);

// The comma expression installs the registrar during static initialization and then yields true
// for the constant.
const bool s_TransformBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsTransform, RegisterTransformBindings), true);
}

void RegisterTransformBindings()
{
    (void)s_TransformBindingsInstalled;
    RegisterBindingTable(kTransformNames, kTransformFunctions);
}
