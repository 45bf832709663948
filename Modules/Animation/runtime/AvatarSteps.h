// The per-frame steps of a humanoid animator over its avatar records: the feet pivot and the body
// transform of the step, the step's motion added to the avatar, and the four humanoid steps the
// animator runs as jobs (retargeting with the foot goals, the goal and look-at pass that stores
// the feet, and the skeleton pose written into the avatar skeleton's pose).
//
// Every step touches only the records it is given and reads the constant: one animator per work
// item, any number of animators at once over one shared AvatarConstant. A step whose avatar has
// no human skeleton, or whose records lack the poses it needs, changes nothing.
#pragma once

#include <cstdint>

struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct SkeletonPose;

// Shifts the step's translation horizontally so that the point between the feet (weighted toward
// the foot that moves less) stays put, stores the new pivot, and gives the workspace the body
// transform of the step. Needs the output's motion output.
void ComputeAvatarBodyX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output);
// The step's delta (scaled by the human's scale for a humanoid) added to the avatar transform.
void ApplyAvatarMotion(const AvatarConstant& constant, const AvatarInput& input, const AvatarOutput& output, AvatarMemory& memory);

// The body's human skeleton pose (work, local, its top node the body in world space) placed onto
// the avatar pose (local, its node 0 the avatar in world space): the body's top node is
// re-expressed under the avatar node of the human root, in global space and back, so that the
// body keeps its place whatever lies above that node; then the human nodes go to their avatar
// nodes. rootNode is that avatar node, checked by the caller.
void PlaceBodyOnAvatarPose(const AvatarConstant& constant, int32_t rootNode, SkeletonPose& work, SkeletonPose& pose);

// The evaluated human pose onto the human skeleton's body pose, the goals and root in character
// space left in the IK pose with their weights cleared, then the foot goals when the states ask
// for IK on the feet. singleBodyPose: the evaluated pose also places the body (otherwise the
// body placement comes from m_HumanPose and the muscles from m_HumanPoseIK).
void AvatarRetargetStep(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool singleBodyPose);
// One foot's goal: full weights, with stabilised feet a move from the stored foot bounded by the
// body's and the foot's speeds, then the feet spacing. A step of no time (a paused animator)
// allows no motion: the stored foot stays.
void AvatarFeetGoalStep(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output);
// Solves the goals and look-at that have a weight (and the goals' hints with computeHints), then
// stores both feet goals in the memory and clears every weight of the IK pose.
void AvatarIKStep(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace, bool computeHints);
// The body pose, its twists distributed, written into the avatar skeleton's pose under the
// avatar transform. Needs the output's skeleton pose and an avatar node for the human's root node.
void AvatarSkeletonPoseStep(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace);
