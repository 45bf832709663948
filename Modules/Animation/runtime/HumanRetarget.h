// Retargeting between a human pose (root, goals, muscles, finger muscles, translational degrees of
// freedom) and a local skeleton pose of one human's skeleton, both ways. Onto the skeleton: every
// bone takes the rotation its muscles describe over the reference pose and the body is placed so
// that its centre of mass and body frame land on the pose's root. From the skeleton: each bone is
// projected onto what its muscles can express, rotations a bone cannot carry move to its parent,
// the limbs are re-aimed and hands, feet and head keep their global orientation, so that applying
// the result to any humanoid gives the same body shape.
//
// Every pose argument has one transform per node of the human's skeleton; nothing is allocated,
// so one human serves any number of threads, each with its own poses.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct Human;
struct HumanPose;
struct SkeletonPose;

// musclePose, when given, supplies the goals, muscles, finger muscles and TDoF; the body
// placement still comes from pose. work receives the root and goals in character space (rootX
// carries the human pose there) for the goal pass; global is scratch.
void SkeletonPoseFromHumanPose(const Human& human, const HumanPose& pose, const HumanPose* musclePose, const xform& rootX, HumanPose& work, SkeletonPose& local, SkeletonPose& global);
// Moves the TDoF bones of local by the pose's TDoF values, in their parent bone's axes frame.
void ApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
// The reference offsets of the 21 TDoF bones from their parent bones, which reading TDoF subtracts.
void ComputeTDoFReference(const Human& human, SkeletonPose& global, float4* out);

// Writes root, goal transforms, muscles, finger muscles and (with a reference and a human that
// has TDoF) the TDoF of out; returns &out. global receives the input's global pose; globalWork
// and localWork end holding the clean pose rebuilt from the muscles; scratch is scratch.
HumanPose* HumanPoseFromSkeletonPose(const Human& human, const SkeletonPose& pose, HumanPose& out, SkeletonPose& global, SkeletonPose& globalWork, SkeletonPose& localWork, SkeletonPose& scratch, const float4* tdofReference);
void RetargetBoneMuscles(const Human& human, const SkeletonPose& global, HumanPose& out, SkeletonPose& globalWork, SkeletonPose& localWork, int32_t bone, int32_t chainTop);
void AlignLimbDirection(const Human& human, const SkeletonPose& global, SkeletonPose& globalWork, SkeletonPose& localWork, int32_t endBone, int32_t topBone);
void ReadTDoF(int32_t tdof, const Human& human, const SkeletonPose& global, const float4* tdofReference, HumanPose& out, SkeletonPose& localWork, SkeletonPose& globalWork);
void RestoreBoneGlobalRotation(const Human& human, const SkeletonPose& global, SkeletonPose& globalWork, SkeletonPose& localWork, int32_t bone);
