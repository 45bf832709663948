// The root motion step of one clip: the motion transform at the previous and current times and
// at the clip's start and stop, the change between the two times as a delta time and velocities
// over whole loop cycles, and the root relative to the motion.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct ClipMuscleConstant;
struct ClipMuscleInput;
struct HumanPose;
struct ValueDelta;
struct MotionOutput;

// identity·d·d… n times (n ≤ 0: the identity); the result keeps a unit scale.
xform RepeatX(const xform& d, int32_t n);
// x with |n| cycles of the clip applied before it; the cycle runs backwards when exactly one of a
// negative speed and a negative count holds.
xform ApplyLoopCycles(const xform& x, const xform& start, const xform& stop, int32_t n, float speed);
void ApplyRootMotionOffset(xform& x, const float3& offsetT, const float4& offsetQ, const xform& reference, bool keepRotation, bool keepY, bool keepXZ);
inline const xform& SelectX(bool c, const xform& a, const xform& b)
{
    return c ? a : b;
}
// The rotation about the up axis by the clip's orientation offset, wrapped: -270 is +90.
float4 HeadingOffsetRotation(float degrees);
// The rotation about the up axis with the tilt removed; the identity for a root upside down.
float4 HeadingRotation(const float4& q);

// Overwrites the output; previous and current values are the clip's curves at the two times.
void EvaluateRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues, const float* currentValues, MotionOutput& output, bool humanoid);

// A clip's human pose from its values: the plain readers, and the pose a playable blends (loop
// blend correction, mirror, root and goals placed with the motion output of the same step).
void ClipMuscleValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
void ClipMuscleStartValuesToHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
void GetClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const MotionOutput& motion, HumanPose& pose);
