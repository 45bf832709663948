// Reading and writing a bound value (BoundCurve) as a float, the Transform binding helpers and the
// float-to-integer conversion every integer write uses.
#pragma once

#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

// A binding of the Transform at the path, with an attribute code (kBindTransformPosition ...).
void MakeTransformBinding(const char* path, uint32_t attributeCode, GenericBinding& out);
bool IsTransformBinding(const GenericBinding& binding);
// 3 for position, scale and Euler, 4 for rotation, 1 for anything else.
int GetCurveCountForBinding(uint32_t attributeCode);

// floor(v + 0.5) in double precision, truncated to 32 bits; NaN and values outside the 32-bit range
// give 0x80000000, what the processor's own conversion gives.
int32_t RoundFloatToInt32(float value);
// Over 0.001 in size counts as true.
inline bool FloatToBool(float value) { return value > 0.001f || value < -0.001f; }

// Only for curves whose bindType is not 0. The answer is whether a field written in place
// changed, so that the writer notifies the owner once after a run of writes; custom and
// active-state writes answer false.
float GetBoundCurveFloat(const BoundCurve& curve);
bool SetBoundCurveFloat(const BoundCurve& curve, float value);
// Object references: a script's reference field (the managed wrapper of the object, null for an
// object of another class) or the custom binding.
int32_t GetBoundCurvePPtr(const BoundCurve& curve);
bool SetBoundCurvePPtr(const BoundCurve& curve, int32_t instanceID);
