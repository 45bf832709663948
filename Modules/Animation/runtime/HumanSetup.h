// What a humanoid derives from its reference pose (a global skeleton pose, typically a T-pose):
// the axes of every mapped body bone, the root transform (centre of mass and body frame), the
// scale, the reference local pose and the colliders; and the geometry built on the same rules:
// bone mass points, centre of mass, inertia, body rotation, collider and handle transforms and
// the foot height.
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"

#include <cstdint>

struct Human;
struct HumanBoneAxesDefault;
struct Skeleton;
struct SkeletonPose;

// Fills the human from the global reference pose (root node at the identity).
void HumanSetup(Human& human, const SkeletonPose& globalPose);
// One node's axes from a row of default axes and the direction to a reference node (-1: none).
// Without useRowAsIs the row is mirrored (x and z signs and the pre-rotation's w negated).
void SetupBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const HumanBoneAxesDefault& row, int32_t node, int32_t referenceNode, bool useRowAsIs, float lengthFactor);
// Numbers one collider per mapped body bone, in bone order; nothing unless the skeleton's axes
// count equals the collider count.
void HumanSetupColliders(Human& human, const SkeletonPose& globalPose);

// The skeleton node of a body bone; -1 for an unmapped bone or an index past the body bones.
int32_t HumanBoneNode(const Human& human, int32_t bone);
// The translation of the bone's node in the global pose (zero for an unmapped bone).
float4 HumanBonePosition(const Human& human, const SkeletonPose& globalPose, int32_t bone);
float4 HumanGetBoneMassPosition(const Human& human, const SkeletonPose& globalPose, int32_t bone);
// Mass-weighted over the mapped bones; the human's root position when they weigh nothing.
float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& globalPose);
float HumanComputeInertia(const Human& human, const SkeletonPose& globalPose);
float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& globalPose);
xform HumanComputeRootX(const Human& human, const SkeletonPose& globalPose);
// The rotation of a matrix with columns x, y, z (normalised).
float4 RotationFromColumns(const float4& x, const float4& y, const float4& z);
// Copies the axes of every body bone mapped, with axes, in both humans.
void HumanCopyAxes(const Human& source, Human& destination);
// The foot's axes length: its height above the ground of the reference pose.
float HumanGetFootBottomHeight(const Human& human, bool left);
float4 HumanGetFootBottomHeightVector(const Human& human, bool left);
// A bone transform to its collider's and back; identity for a bone without a collider.
xform HumanGetColliderX(const Human& human, const xform& boneX, int32_t bone);
xform HumanGetBoneXFromColliderX(const Human& human, const xform& colliderX, int32_t bone);
// The handle in its parent bone's axes frame of the reference pose.
xform HumanGetHandleX(const Human& human, int32_t handle);
