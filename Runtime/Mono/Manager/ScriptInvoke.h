// Delayed and repeating calls of a script component's own methods, named by a string: entries of
// the delayed-call manager whose callback is InvokeCallback and whose user data is the name.
//
// Threads: main thread only.
#pragma once

#include "Runtime/Mono/ScriptingString.h"

class MonoBehaviour;
class Object;

inline constexpr const char kInvokeRepeatRateMessage[] = "Invoke repeat rate has to be larger than 0.00001F)";
// The smallest accepted repeat rate other than 0 lies just above this.
inline constexpr float kMinimumInvokeRepeatRate = 0.00001F;

// True for a rate of exactly 0 or above kMinimumInvokeRepeatRate; NaN and negatives fail.
bool IsValidInvokeRepeatRate(float repeatRate);

// Schedules one entry after checking the rate; false (nothing scheduled) for a bad rate, which the
// caller raises. A null name schedules nothing. The behaviour may be null.
bool InvokeDelayed(MonoBehaviour* behaviour, ScriptingStringPtr methodName, float delay, float repeatRate);
// The invokes of that behaviour with exactly that name (byte for byte); a null name matches none.
void CancelInvoke(MonoBehaviour* behaviour, ScriptingStringPtr methodName);
void CancelInvokeAll(MonoBehaviour* behaviour);
bool IsInvoking(MonoBehaviour* behaviour, ScriptingStringPtr methodName);
bool IsInvokingAll(MonoBehaviour* behaviour);

// The manager's view of an invoke entry.
int32_t InvokeCallback(Object* target, void* userData);
void FreeInvokeName(void* userData);
bool InvokeNameEquals(void* storedName, void* givenName);

// The method the firing calls: the first parameterless one of the name, static or instance, in
// the script's class or its bases; a static one is refused with the managed call's error.
void CallMethodByName(MonoBehaviour* behaviour, const char* methodName);
