// The hand's own vocabulary (fingers, phalanges, finger muscles and their maps onto the 15 hand
// bones, the default axes of the hand bones) and the hand operations: creating a Hand, the
// close/open and in/out override of a hand pose, finger muscles to and from skeleton rotations,
// the finger bones' axes and the finger lengths.
#pragma once

#include "Modules/Animation/runtime/HumanTables.h"

#include <cstdint>

class AnimationAllocator;
struct Hand;
struct HandPose;
struct Skeleton;
struct SkeletonPose;

inline constexpr uint32_t kFingerCount = 5;
inline constexpr uint32_t kPhalanxCount = 3;
inline constexpr uint32_t kFingerDoFCount = 4;

// Rows of the left hand; the right hand mirrors them through SetupBoneAxes.
extern const HumanBoneAxesDefault kHandBoneAxesDefaults[kHandBoneCount];
// Muscle d drives hand bone kFingerDoFBones[d].
extern const int32_t kFingerDoFBones[kHandDoFCount];
// Per phalanx, the muscle kind on each axis stored {z, y, x}; -1 for none.
extern const int32_t kPhalanxMuscles[kPhalanxCount][3];

// Lookups without bounds checks beyond the stated ranges (null or -1 past them).
const char* GetFingerName(uint32_t finger);
const char* GetPhalanxName(uint32_t phalanx);
const char* GetFingerDoFName(uint32_t kind);
const HumanBoneAxesDefault* GetHandBoneAxesDefault(uint32_t handBone);
int32_t HandBoneFromFingerDoF(uint32_t muscle);
// axis 0 x, 1 y, 2 z; -1 where the phalanx has no muscle on that axis.
int32_t FingerDoFFromHandBoneAxis(uint32_t handBone, uint32_t axis);

// All 15 bones unmapped; null without memory.
Hand* CreateHand(AnimationAllocator& allocator);
void DestroyHand(Hand* hand, AnimationAllocator& allocator);

// dst muscle d = (1 - override) * src muscle d + (in-out for spreads, close-open for stretches).
void HandPoseApplyOverride(const HandPose& source, HandPose& destination);
void HandApplyMuscles(const int32_t* handBoneNode, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& local);
void HandReadMuscles(const int32_t* handBoneNode, const Skeleton& skeleton, const SkeletonPose& local, HandPose& pose, float offset);
void SetupHandAxes(const int32_t* handBoneNode, const SkeletonPose& global, Skeleton& skeleton, bool useAsIs);
void CopyHandAxes(const int32_t* sourceNode, const Skeleton& source, const int32_t* destinationNode, Skeleton& destination);
// out[f]: the finger's three axes lengths, the indices taken as axes indices (out of range: the
// default length).
void HandGetFingerLengths(const int32_t* index, const Skeleton& skeleton, float* out);
