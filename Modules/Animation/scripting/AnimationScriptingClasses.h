// The animation module's managed classes in "KavriEngine.AnimationModule.dll", found on first use
// and found again after the scripts' domain is reloaded, and the controller parameter's managed
// form.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

class AnimatorControllerParameter;

struct AnimationScriptingClasses
{
    MonoClass* stateMachineBehaviour = nullptr;
    MonoClass* animatorControllerParameter = nullptr;
};

// Empty (all null) without a managed runtime or the module's assembly.
const AnimationScriptingClasses& GetAnimationScriptingClasses();
// Forgets the table; the next use looks the classes up again.
void InvalidateAnimationScriptingClasses();

// A new managed AnimatorControllerParameter (no constructor run) holding the record's name, type
// and defaults; null without the class or memory.
MonoObject* AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter);
// The managed object's name (null: empty), type and defaults into the record, which keeps its
// controller and tells nobody. False (nothing changed) for null or an object of another class.
bool AnimatorControllerParameterFromManaged(MonoObject* managed, AnimatorControllerParameter& parameter);
