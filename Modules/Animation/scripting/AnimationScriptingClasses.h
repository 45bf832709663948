// The animation module's managed classes in "KavriEngine.AnimationModule.dll", found on first use
// and found again after the scripts' domain is reloaded, and the controller parameter's managed
// form.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoFunctionNames.h"

class AnimatorControllerParameter;

// The 18 classes in their fixed slot order; a class that is not found leaves its slot null.
struct AnimationScriptingClasses
{
    MonoClass* animationEvent = nullptr;
    MonoClass* animationClipPlayable = nullptr;
    MonoClass* animationLayerMixerPlayable = nullptr;
    MonoClass* animationMixerPlayable = nullptr;
    MonoClass* animationMotionXToDeltaPlayable = nullptr;
    MonoClass* animationOffsetPlayable = nullptr;
    MonoClass* animationPlayableOutput = nullptr;
    MonoClass* animatorControllerPlayable = nullptr;
    MonoClass* animationState = nullptr;
    MonoClass* animator = nullptr;
    MonoClass* animatorClipInfo = nullptr;
    MonoClass* animatorControllerParameter = nullptr;
    MonoClass* animatorStateInfo = nullptr;
    MonoClass* animatorTransitionInfo = nullptr;
    MonoClass* humanBone = nullptr;
    MonoClass* sharedBetweenAnimatorsAttribute = nullptr;
    MonoClass* skeletonBone = nullptr;
    MonoClass* stateMachineBehaviour = nullptr;
};
inline constexpr int kAnimationScriptingClassCount = 18;
static_assert(sizeof(AnimationScriptingClasses) == kAnimationScriptingClassCount * sizeof(MonoClass*), "18 handles, no padding");

// {namespace, class, logs when missing} of each slot.
struct AnimationScriptingClassName
{
    const char* nameSpace;
    const char* className;
    bool logWhenMissing;
};
extern const AnimationScriptingClassName kAnimationScriptingClassNames[kAnimationScriptingClassCount];

// The table, built on first use (which also registers the rebuild after every assembly load and
// the release before every unload); all null without a managed runtime or the module's assembly.
const AnimationScriptingClasses& GetAnimationScriptingClasses();
// The table or null, without building it.
const AnimationScriptingClasses* PeekAnimationScriptingClasses();
void BuildAnimationScriptingClasses();
void ReleaseAnimationScriptingClasses();
// Forgets the table; the next use looks the classes up again.
void InvalidateAnimationScriptingClasses();

// A new managed AnimatorControllerParameter (no constructor run) holding the record's name, type
// and defaults; null without the class or memory.
MonoObject* AnimatorControllerParameterToManaged(const AnimatorControllerParameter& parameter);
// The element class of parameter arrays: looked up in the engine assembly, whose facade forwards it
// to the module's class; the module's own slot serves when the facade has no forwarder for it.
MonoClass* AnimatorControllerParameterArrayClass();
// A new managed array of the given element class with one new object per record; null without
// memory.
MonoArray* AnimatorControllerParametersToManagedArray(MonoClass* elementClass, const dynamic_array<AnimatorControllerParameter>& parameters);
// The managed object's name (null: empty), type and defaults into the record, which keeps its
// controller and tells nobody. False (nothing changed) for null or an object of another class.
bool AnimatorControllerParameterFromManaged(MonoObject* managed, AnimatorControllerParameter& parameter);
