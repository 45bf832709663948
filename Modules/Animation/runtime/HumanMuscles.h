// Muscle space: a humanoid's body bones' local rotations as the 55 muscle values of a human pose
// (and the fingers' as the hands' muscles), both ways, per bone and for the whole body; the range
// of a muscle; rotations between a bone's own frame and its axes frame; the folding of unmapped
// optional bones' muscles into their neighbours; and the knee and elbow hints of the limb goals.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct Human;
struct HumanPose;
struct SkeletonPose;

// Radians; min 1 and max -1 (an empty range) when the muscle's bone is unmapped or has no axes.
void HumanGetMuscleRange(const Human& human, int32_t muscle, float* min, float* max);
// normalise(q * m_PostQ) of the node's axes, and the inverse; the identity axes for a node without.
float4 HumanGetAxesRotation(const Human& human, int32_t node, const float4& q);
float4 HumanGetBoneRotation(const Human& human, int32_t node, const float4& q);
void HumanApplyBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int32_t bone);
void HumanApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
void HumanReadBoneMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose, int32_t bone);
void HumanReadMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose);
void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose);
// Hands: the elbow; feet: a quarter of the human's scale in front of the knee.
float4 HumanGetGoalHintPosition(const Human& human, const SkeletonPose& globalPose, int32_t goal);
