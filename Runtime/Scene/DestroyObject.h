// Immediate destruction as the scene graph defines it (component and game-object rules). Until
// the scene graph installs its implementation, an object is simply deleted.
#pragma once

class Object;

void DestroyObjectImmediate(Object* object, bool skipDependencyCheck);

typedef void (*DestroyObjectImmediateFunction)(Object* object, bool skipDependencyCheck);
// Null restores the plain deletion.
void SetDestroyObjectImmediateFunction(DestroyObjectImmediateFunction function);
