// The installable immediate destruction; plain deletion until the scene graph provides its rules.
#include "Runtime/Scene/DestroyObject.h"

#include "Runtime/Objects/BaseObject.h"

static DestroyObjectImmediateFunction s_DestroyImmediate = nullptr;

void SetDestroyObjectImmediateFunction(DestroyObjectImmediateFunction function)
{
    s_DestroyImmediate = function;
}

void DestroyObjectImmediate(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (s_DestroyImmediate != nullptr)
        s_DestroyImmediate(object, skipDependencyCheck);
    else
        DeleteObject(object);
}
