// The tables of the humanoid body model and their lookups.
#include "Modules/Animation/runtime/HumanTables.h"

// Holds the body model as parallel constant arrays tied together only by position: row n of each
// bone table belongs to the bone whose HumanBone value is n, while muscles, TDoFs and goals have
// numberings of their own. Several relations are stored from both ends (parent and child, bone and
// muscle, bone and TDoF), so a change to one table needs the matching change in its inverse. The
// lookups at the end add range checks that direct indexing of the arrays lacks. Nothing is written
// at run time, so the lookups can be called in any order.
const char* const kHumanBoneNames[kHumanBoneCount] = {
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
    "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm",
    "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes",
    "LeftEye", "RightEye", "Jaw"};

// Fifteen bones are flagged. Chest, upper chest, neck, shoulders, toes, eyes and jaw are not, so a
// rig may have gaps inside a chain, for instance between spine and head.
const uint8_t kRequiredHumanBones[kHumanBoneCount] = {
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};

// Each parent has a lower index than its child, so one pass in ascending order meets parents
// first. The finger rows use plain numbers: 18 and 19 are the hands, and the left fingers start at
// 25, the right ones at 40. Bone 41 therefore has parent 40, whose parent is 19.
const int32_t kHumanBoneParents[kHumanBoneWithFingersCount] = {
    -1, kHips, kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kHips, kSpine, kChest,
    kUpperChest, kNeck, kUpperChest, kUpperChest, kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm,
    kLeftLowerArm, kRightLowerArm, kLeftFoot, kRightFoot, kHead, kHead, kHead,
    // Left fingers (thumb, index, middle, ring, little; three phalanges each), then right.
    18, 25, 26, 18, 28, 29, 18, 31, 32, 18, 34, 35, 18, 37, 38,
    19, 40, 41, 19, 43, 44, 19, 46, 47, 19, 49, 50, 19, 52, 53};

// Read only as many cells as the leading count says: the filler 0 is also the value of kHips. The
// hands have count 0 although the finger bones name them as parents, because this table covers
// body bones only.
const int32_t kHumanBoneChildren[kHumanBoneCount][4] = {
    {3, kLeftUpperLeg, kRightUpperLeg, kSpine},
    {1, kLeftLowerLeg, 0, 0},
    {1, kRightLowerLeg, 0, 0},
    {1, kLeftFoot, 0, 0},
    {1, kRightFoot, 0, 0},
    {1, kLeftToes, 0, 0},
    {1, kRightToes, 0, 0},
    {1, kChest, 0, 0},
    {1, kUpperChest, 0, 0},
    {3, kNeck, kLeftShoulder, kRightShoulder},
    {1, kHead, 0, 0},
    {3, kLeftEye, kRightEye, kJaw},
    {1, kLeftUpperArm, 0, 0},
    {1, kRightUpperArm, 0, 0},
    {1, kLeftLowerArm, 0, 0},
    {1, kRightLowerArm, 0, 0},
    {1, kLeftHand, 0, 0},
    {1, kRightHand, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
};

// These are relative weights that sum to 82.5, not to 1. Changing one entry shifts the share of
// every other bone once they are divided by the sum; the hips' share is 12 / 82.5, about 0.1455.
const float kHumanBoneDefaultMass[kHumanBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 12.0f, 12.0f, 1.0f, 4.0f, 0.5f, 0.5f, 2.0f, 2.0f,
    1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f};

// Every muscle number from 0 to 54 occurs exactly once, which is what lets kMuscleBones and
// kMuscleComponents invert the table. The left lower leg row {24, -1, 25} means muscle 24 turns z,
// 25 turns x and nothing turns y.
const int32_t kBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {21, 22, 23}, {29, 30, 31}, {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1},
    {0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {12, 13, 14}, {37, 38, -1}, {46, 47, -1},
    {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52}, {44, 45, -1}, {53, 54, -1},
    {28, -1, -1}, {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1}};

// Inverse of kTDoFBones, with -1 for the hips, eyes and jaw. The left shoulder, bone 12, holds 13,
// and entry 13 of kTDoFBones is kLeftShoulder again.
const int32_t kHumanBoneTDoF[kHumanBoneCount] = {
    -1, 5, 9, 6, 10, 7, 11, 0, 1, 2, 3, 4, 13, 17, 14, 18, 15, 19, 16, 20, 8, 12, -1, -1, -1};

const int32_t kTDoFBones[kTDoFCount] = {
    kSpine, kChest, kUpperChest, kNeck, kHead, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot, kLeftToes,
    kRightUpperLeg, kRightLowerLeg, kRightFoot, kRightToes, kLeftShoulder, kLeftUpperArm, kLeftLowerArm,
    kLeftHand, kRightShoulder, kRightUpperArm, kRightLowerArm, kRightHand};

// Rows follow HumanGoalIndex. In each of them the goal bone is also the end of the chain.
const HumanGoalChain kGoalChains[kGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand},
};

// The order fixes the muscle numbers: 0-20 trunk, head, eyes and jaw, 21-28 left leg, 29-36 right
// leg, 37-45 left arm, 46-54 right arm. A right leg muscle is thus its left one plus 8, a right
// arm muscle its left one plus 9.
const char* const kMuscleNames[kMuscleCount] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
    "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
    "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out"};

// Must match the cell a muscle has in kBoneMuscles: 24 is in the first cell of its row, hence 2,
// and 25 in the third, hence 0.
const int32_t kMuscleComponents[kMuscleCount] = {
    2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1, 0, // spine to head
    2, 1, 2, 1, 2, 1, // eyes, jaw
    2, 1, 0, 2, 0, 2, 1, 2, // left leg
    2, 1, 0, 2, 0, 2, 1, 2, // right leg
    2, 1, 2, 1, 0, 2, 0, 2, 1, // left arm
    2, 1, 2, 1, 0, 2, 0, 2, 1}; // right arm

const int32_t kMuscleBones[kMuscleCount] = {
    kSpine, kSpine, kSpine, kChest, kChest, kChest, kUpperChest, kUpperChest, kUpperChest, kNeck, kNeck, kNeck,
    kHead, kHead, kHead, kLeftEye, kLeftEye, kRightEye, kRightEye, kJaw, kJaw,
    kLeftUpperLeg, kLeftUpperLeg, kLeftUpperLeg, kLeftLowerLeg, kLeftLowerLeg, kLeftFoot, kLeftFoot, kLeftToes,
    kRightUpperLeg, kRightUpperLeg, kRightUpperLeg, kRightLowerLeg, kRightLowerLeg, kRightFoot, kRightFoot, kRightToes,
    kLeftShoulder, kLeftShoulder, kLeftUpperArm, kLeftUpperArm, kLeftUpperArm, kLeftLowerArm, kLeftLowerArm, kLeftHand, kLeftHand,
    kRightShoulder, kRightShoulder, kRightUpperArm, kRightUpperArm, kRightUpperArm, kRightLowerArm, kRightLowerArm, kRightHand, kRightHand};

// Apart from the hips, which have no muscles, an axis has limits of 0 and 0 exactly where
// kBoneMuscles has -1. The left foot, for example, has no x muscle and no x range. Ranges need not
// be symmetric: the upper legs go from -90 to 50 about z.
const HumanBoneAxesDefault kHumanBoneAxesDefaults[kHumanBoneCount] = {
    // pre-rotation, main axis, lower limits, upper limits, sign, type, direction
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1, 1}, 1, 0}, // Hips
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {1, 1, 1, 1}, 1, 0}, // LeftUpperLeg
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {-1, -1, 1, 1}, 1, 0}, // RightUpperLeg
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1, 1}, 1, 0}, // LeftLowerLeg
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, -1, 1}, 1, 0}, // RightLowerLeg
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, 1, 1, 1}, 1, -2}, // LeftFoot
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, -1, 1, 1}, 1, -2}, // RightFoot
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1, 1}, 1, 0}, // Spine
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1, 1}, 1, 0}, // Chest
    {{0, 0, 0, 1}, {-1, 0, 0}, {-20, -20, -20}, {20, 20, 20}, {1, 1, 1, 1}, 1, 0}, // UpperChest
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1, 1}, 1, 0}, // Neck
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1, 1}, 1, 2}, // Head
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, -1, 1}, 1, 0}, // LeftShoulder
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, 1, 1}, 1, 0}, // RightShoulder
    {{0, 0.268f, 0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {1, 1, -1, 1}, 1, 0}, // LeftUpperArm
    {{0, -0.268f, -0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {-1, 1, 1, 1}, 1, 0}, // RightUpperArm
    {{0, 0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1, 1}, 1, 0}, // LeftLowerArm
    {{0, -0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, 1, 1}, 1, 0}, // RightLowerArm
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, -1, 1}, 1, 0}, // LeftHand
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, 1, 1}, 1, 0}, // RightHand
    {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1, 1}, 1, 3}, // LeftToes
    {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1, 1}, 1, 3}, // RightToes
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, 1, -1, 1}, 1, 3}, // LeftEye
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, -1, -1, 1}, 1, 3}, // RightEye
    {{0.09f, 0, 0, 1}, {1, 0, 0}, {0, -10, -10}, {0, 10, 10}, {1, 1, -1, 1}, 1, 3}, // Jaw
};

// An index past the body bones, such as a finger bone, answers false instead of reading beyond the
// table.
bool HumanBoneIsRequired(uint32_t bone)
{
    return bone < kHumanBoneCount && kRequiredHumanBones[bone] != 0;
}

const char* HumanBoneName(uint32_t bone)
{
    return bone < kHumanBoneCount ? kHumanBoneNames[bone] : nullptr;
}

const char* MuscleName(uint32_t muscle)
{
    return muscle < kMuscleCount ? kMuscleNames[muscle] : nullptr;
}

// Answers -1 both for an index out of range and for an axis that has no muscle, so callers can't
// tell the two apart.
int32_t MuscleFromBoneDoF(uint32_t bone, uint32_t component)
{
    if (bone >= kHumanBoneCount || component > 2)
        return -1;
    // The table holds z, y, x.
    return kBoneMuscles[bone][2 - component];
}

// The parameter is unsigned, so a -1 passed on from another lookup becomes a huge index and
// answers -1 again.
int32_t BoneFromMuscle(uint32_t muscle)
{
    return muscle < kMuscleCount ? kMuscleBones[muscle] : -1;
}

int32_t MuscleComponent(uint32_t muscle)
{
    return muscle < kMuscleCount ? kMuscleComponents[muscle] : -1;
}

int32_t TDoFBone(uint32_t tdof)
{
    return tdof < kTDoFCount ? kTDoFBones[tdof] : -1;
}

// A result of -1 ends an upward walk; an index past the last finger bone gives the same answer as
// the hips.
int32_t HumanBoneParent(uint32_t bone)
{
    return bone < kHumanBoneWithFingersCount ? kHumanBoneParents[bone] : -1;
}

const HumanBoneAxesDefault* GetHumanBoneAxesDefault(uint32_t bone)
{
    return bone < kHumanBoneCount ? &kHumanBoneAxesDefaults[bone] : nullptr;
}

// Returns a reference, so there is no null answer: a goal of 4 or more gets the left foot chain,
// and the caller has no sign of it.
const HumanGoalChain& GetGoalChain(uint32_t goal)
{
    return kGoalChains[goal < kGoalCount ? goal : 0];
}
