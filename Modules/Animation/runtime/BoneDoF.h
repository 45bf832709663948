// A node's local rotation as three degree-of-freedom values about the axes frame its skeleton
// stores for it (Axes: pre- and post-rotation, signs, limits, decomposition type), both ways; the
// tip of a bone; and the turn that lines one rotation's bone axis up with another's. The angle
// approximations the humanoid code shares live here too, so that every caller computes the
// same bits on both builds.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct Axes;
struct Skeleton;
struct SkeletonPose;

// The arctangent of x >= 0 by its degree-13 polynomial (reciprocal argument above 1).
float BoneArcTanPositive(float x);
// sign(n) * (pi - A when d has its sign bit set, else A), A = BoneArcTanPositive(|n / d|).
float BoneArcTan2(float n, float d);
// Sine and cosine of an angle in radians through the fraction of a turn and a degree-9 polynomial.
void BoneSinCos(float angle, float& sine, float& cosine);
// The arc cosine of c in [-1, 1] from the polynomial arctangent of |sqrt(1 - c^2) / c|.
float BoneArcCos(float c);
// x-axis(q) = rotate(q, (1, 0, 0)) for a unit q, by its component formula (fourth component 0).
float4 QuaternionXAxis(const float4& q);

// The node's axes, or null when it has none (or its index reaches past the axes array).
const Axes* NodeAxes(const Skeleton& skeleton, int32_t node);

// The three values (x, y, z; w is not part of the result) of the node's local rotation in pose.
float4 NodeRotationToDoF(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);
// The same conversion of a given rotation with given axes (null: the node has none).
float4 RotationToDoF(const Axes* axes, const float4& rotation);
// Writes the node's local rotation built from the values; t and s stay.
void NodeDoFToRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& dof, int32_t node);
float4 DoFToRotation(const Axes* axes, const float4& dof);
// The end point of the node's bone: X.t + rotate(X.q, X.s * m_Length * x-axis(m_PostQ)). The axes
// are those at the node's own index in the axes array (the default axes past its end).
float4 NodeBoneTip(const Skeleton& skeleton, int32_t node, const SkeletonPose& pose);
// Turns rotation so that its bone axis (x axis of rotation * m_PostQ) lies on the reference's;
// nothing for a node without axes. Opposite axes turn by half a revolution about a perpendicular.
void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);
void AlignPoseBoneAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node);
