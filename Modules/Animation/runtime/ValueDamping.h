// A value moved toward its target by a share of the step that the damp time sets: how an
// animator parameter set with a damp time follows the new value over frames.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

struct FloatDamp
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;
};

struct VectorDamp
{
    float m_DampTime = 0.0f;
    float4 m_Value;
};

// The delta time counts by its magnitude; a damp time that is not positive (or NaN) jumps to the
// target.
void DampFloat(FloatDamp& damp, float target, float deltaTime);
void DampVector(VectorDamp& damp, const float4& target, float deltaTime);
