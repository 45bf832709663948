// Moving rotations a bone cannot carry through its muscles onto its parent: the y bend of a hinge
// (lower arm, lower leg) and the x twist of an end bone (hand, foot) become a twist of the parent
// about its own bone axis, the bone's global orientation kept. And the twist distribution along
// arms and legs, which hands part of each limb bone's twist on to the next bone down.
//
// local is a local skeleton pose whose two bones' rotations change; global is a scratch pose of
// rotations only (its translations and scales are neither read nor written). Bones are human
// bones; a step whose bones are unmapped or without axes is skipped.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct Human;
struct SkeletonPose;

void TransferHingeRotation(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t parentBone, int32_t hingeBone, float thresholdDegrees, int32_t maxIterations);
void TransferEndBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t parentBone, int32_t endBone, float thresholdDegrees, int32_t maxIterations);
// The bone's twist value times factor.x; the child keeps its global rotation.
void ScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t childBone, const float4& factor);
// Forearms, upper arms, lower legs and upper legs by the human's four twist factors, each limb's
// lower bone first.
void HumanDistributeTwists(const Human& human, SkeletonPose& local, SkeletonPose& global);
