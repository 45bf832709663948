// The goal solvers of a limb (stretch towards a goal out of reach, the two-joint solve, the
// knee or elbow hint, a reach through the muscles) and the pass that bends a retargeted skeleton
// pose towards what a human pose asks beyond its muscles: the look-at of spine, neck, head and
// eyes with its cone limit, the four limb goals' positions and hints, and the hands' and feet's
// goal rotations. Limbs are given by three skeleton nodes (top, middle, end); the poses are a
// local pose and its global pose, which the callers keep consistent between calls.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct Human;
struct HumanGoal;
struct HumanPose;
struct Skeleton;
struct SkeletonPose;

// Lengthens the middle and end bones (local positions) when the goal lies beyond (1 - stretch.x)
// of the limb's length, up to (1 + stretch.x) of it.
void HumanStretchLimb(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4& goalPosition, const float4& stretch, SkeletonPose& localPose, const SkeletonPose& globalPose);
// Reaches the goal's position with weight in [0, 1] (the top eases in, the middle follows linearly).
void HumanLimbIK(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const HumanGoal& goal, float weight, SkeletonPose& localPose, SkeletonPose& globalPose);
// Turns the limb about its top-to-end axis so that the middle joint bends towards the hint.
void HumanApplyLimbHint(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4& hintPosition, float weight, SkeletonPose& localPose, SkeletonPose& globalPose, float straightFraction);
void LimbReachByMuscles(const Skeleton* skeleton, int32_t top, int32_t middle, int32_t end, const float4& goalPosition, float weight, SkeletonPose& localPose, SkeletonPose& globalPose);

// The weighted turn of a bone that points the look axis of a frame at origin towards target.
float4 ComputeLookAtRotation(const float4& bonePosition, const float4& origin, const float4& frameRotation, const float4& axis, const float4& target, const float4& weight);
// The goal bone takes the rotation (global); its twist then moves to the middle bone.
void SetGoalBoneRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
void HumanSolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch);
