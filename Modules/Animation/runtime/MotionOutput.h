// The root motion of one clip evaluation as mixers, layers and transitions combine it: the step's
// delta time and velocities, the motion transforms, the root and feet, gravity and target; its
// whole-record operations over the root and foot groups a body mask selects, and the conversions
// between velocities and a step's delta transform.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

struct HumanPoseMask;

struct alignas(16) MotionOutput
{
    float m_DeltaTime = 0.0f;
    float4 m_Velocity;
    float4 m_AngularVelocity;
    xform m_RootX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_LeftFootMotionX;
    xform m_RightFootMotionX;
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
    float m_GravityWeight = 0.0f;
    float m_XZMotionWeight = 0.0f;
    xform m_TargetX;
};

void ResetMotionOutput(MotionOutput& output);
// As the reset, but the root, the motion, the gravity and the horizontal motion weight stay.
void ResetMotionOutputKeepMotion(MotionOutput& output);
// Zero translations and rotations ready for a weighted sum; the delta time stays.
void ClearMotionOutput(MotionOutput& output);

// The groups: the root (root set, or humanoid with the root bit), then with humanoid the left and
// right feet by goal bits 56 and 57, and the horizontal motion weight. The delta time is never
// touched.
void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool root, bool humanoid, const HumanPoseMask& mask);
// Rotations are added on the side of the destination's hemisphere; foot speeds keep the larger.
void AccumulateMotionOutput(MotionOutput& destination, const MotionOutput& source, float weight, bool root, bool humanoid, const HumanPoseMask& mask);
// Fills the missing weight with the identity rotation; translations are not divided.
void FinishMotionOutputAccumulation(MotionOutput& output, bool root, bool humanoid, const HumanPoseMask& mask, float totalWeight);
// A weight of 1 or more (or NaN) copies.
void BlendMotionOutput(MotionOutput& destination, const MotionOutput& source, float weight, bool root, bool humanoid, const HumanPoseMask& mask);

float4 GetDeltaPosition(const MotionOutput& output);
float4 GetDeltaRotation(const MotionOutput& output);
xform GetDeltaX(const MotionOutput& output);
// A zero delta time gives zero velocities.
void SetVelocity(MotionOutput& output, const float4& deltaPosition);
void SetAngularVelocity(MotionOutput& output, const float4& deltaRotation);
void SetVelocities(MotionOutput& output, const xform& delta);
