// The animation module's internal calls, registered at every start of the scripting domain in a
// fixed order of groups, and the calling convention the module's bindings share.
#pragma once

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The twenty-one registration steps in order; groups whose tables have not arrived register
// nothing but keep their place.
void RegisterAnimationModuleInternalCalls();

// Tests: every registration of a step goes to the function instead of the runtime (null puts the
// runtime back); the step number comes first, then each name.
typedef void (*AnimationInternalCallRecorder)(int step, const char* name, const void* function);
void SetAnimationInternalCallRecorderForTests(AnimationInternalCallRecorder recorder);
inline constexpr int kAnimationRegistrationStepCount = 21;
// Steps 13 to 21: the animation playable groups.
inline constexpr int kAnimationRegistrationFirstPlayableStep = 13;

// One group of a step (names ending with a null entry, functions beside), to the runtime or to
// the tests' recorder.
void RegisterAnimationCallGroup(int step, const char* const* names, const void* const* functions);

// The CRC-32 of a managed string: its UTF-16 units as bytes when all are below 128, else its
// UTF-8 bytes up to the first zero; 0 for null.
int32_t HashManagedStringCRC32(ScriptingStringPtr string);
