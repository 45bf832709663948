// The fixed humanoid body model: 25 body bones (then 30 finger bones), 55 muscles, 21
// translational degrees of freedom (TDoF) and 4 limb goals, with their names, parents, children,
// default masses, muscle and TDoF assignments, goal chains and default bone axes, and the lookups
// into them. Static read-only data shared by every humanoid operation.
#pragma once

#include <cstdint>

inline constexpr uint32_t kHumanBoneCount = 25;
inline constexpr uint32_t kHumanBoneWithFingersCount = 55;
inline constexpr uint32_t kMuscleCount = 55;
inline constexpr uint32_t kTDoFCount = 21;
inline constexpr uint32_t kGoalCount = 4;
inline constexpr uint32_t kHandDoFCount = 20;
inline constexpr uint32_t kHandBoneCount = 15;

enum HumanBone : int32_t
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kUpperChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
};

enum HumanGoalIndex : int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal,
};

// A body bone's default rotation axes: pre-rotation (not normalised), main axis, limits in
// degrees, per-axis sign (fourth component 1), axes type and the direction code (0: the x axis
// points at a reference bone; 1 +X, -1 -X, 2 +Y, -2 -Y, 3 +Z, any other -Z).
struct HumanBoneAxesDefault
{
    float m_PreQ[4];
    float m_MainAxis[3];
    float m_Min[3];
    float m_Max[3];
    float m_Sgn[4];
    int32_t m_Type;
    int32_t m_Direction;
};

// Goal chains: {goal bone, top, middle, end} per goal.
struct HumanGoalChain
{
    int32_t m_GoalBone;
    int32_t m_Top;
    int32_t m_Middle;
    int32_t m_End;
};

// The columns of the bone table, indexed by body bone (parents also by finger bone).
extern const char* const kHumanBoneNames[kHumanBoneCount];
extern const uint8_t kRequiredHumanBones[kHumanBoneCount];
extern const int32_t kHumanBoneParents[kHumanBoneWithFingersCount];
// {count, child 1, child 2, child 3}, absent children 0.
extern const int32_t kHumanBoneChildren[kHumanBoneCount][4];
extern const float kHumanBoneDefaultMass[kHumanBoneCount];
// {z muscle, y muscle, x muscle}, -1 for a component without a muscle.
extern const int32_t kBoneMuscles[kHumanBoneCount][3];
extern const int32_t kHumanBoneTDoF[kHumanBoneCount];
extern const int32_t kTDoFBones[kTDoFCount];
extern const HumanGoalChain kGoalChains[kGoalCount];
extern const char* const kMuscleNames[kMuscleCount];
// The component (x 0, y 1, z 2) and the bone of each muscle: the inverse of kBoneMuscles.
extern const int32_t kMuscleComponents[kMuscleCount];
extern const int32_t kMuscleBones[kMuscleCount];
extern const HumanBoneAxesDefault kHumanBoneAxesDefaults[kHumanBoneCount];

// Lookups. Those with a stated bound answer it for indices beyond; the others need a valid index.
bool HumanBoneIsRequired(uint32_t bone);
const char* HumanBoneName(uint32_t bone);
const char* MuscleName(uint32_t muscle);
// component 0 reads the x column, 1 the y column, 2 the z column; -1 past bone 24 or component 2.
int32_t MuscleFromBoneDoF(uint32_t bone, uint32_t component);
// -1 past muscle 54.
int32_t BoneFromMuscle(uint32_t muscle);
int32_t MuscleComponent(uint32_t muscle);
// -1 past TDoF 20.
int32_t TDoFBone(uint32_t tdof);
// Body and finger bones (0-54); -1 for "Hips".
int32_t HumanBoneParent(uint32_t bone);
const HumanBoneAxesDefault* GetHumanBoneAxesDefault(uint32_t bone);
const HumanGoalChain& GetGoalChain(uint32_t goal);
