// The scripts' calls of the animation clip ("KavriEngine.AnimationClip"), the legacy animation
// component ("KavriEngine.Animation") and its playback states ("KavriEngine.AnimationState"): one
// registration table. A state reaches scripts as one tracked wrapper per state; a call on a
// state that is gone raises NullReferenceException "GetRef".
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

class AnimationState;

// The state's wrapper (class slot 8 of the animation class table), made and bound when it has
// none; null for no state.
MonoObject* AnimationStateToScripting(AnimationState* state);

extern const char* const kLegacyAnimationBindingNames[];
extern const void* const kLegacyAnimationBindingFunctions[];
