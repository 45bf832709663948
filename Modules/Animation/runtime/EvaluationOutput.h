// What every animation playable evaluates into: the values of the bound curves, the mask of the
// values written, the root motion and, for a humanoid, the human poses; their creation, release,
// copies and resets, and the binding of an animator's value arrays and motion output into its
// AvatarOutput.
#pragma once

#include <cstdint>

class AnimationAllocator;
struct AvatarOutput;
struct HumanPose;
struct HumanPoseMask;
struct MotionOutput;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;

struct PlayableEvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    // Present when root motion or a humanoid output was asked for.
    MotionOutput* m_MotionOutput = nullptr;
    bool m_MotionWritten = false;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseSecondary = nullptr;
    bool m_HumanPoseWritten = false;
};

// Every part comes from the allocator given; a humanoid output always has a motion output, and a
// secondary pose unless noSecondaryPose. Null without memory for the record.
PlayableEvaluationOutput* CreatePlayableEvaluationOutput(const ValueArrayConstant& values, bool rootMotion, bool humanoid, bool noSecondaryPose, AnimationAllocator& allocator);
void DestroyPlayableEvaluationOutput(PlayableEvaluationOutput* output, AnimationAllocator& allocator);

// The copies never allocate: a part the flags select but the destination (or the source) lacks
// is skipped.
void CopyOutputValues(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination);
void CopyOutputMotion(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, bool root, bool humanoid, const HumanPoseMask& mask);
// The secondary pose only into a destination that has one.
void CopyOutputHumanPoses(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, const HumanPoseMask& mask);
void CopyOutput(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, bool root, bool humanoid, const HumanPoseMask& mask);

void ResetOutputMotion(PlayableEvaluationOutput& output);
// Present poses back to their constructed state; the written flag cleared either way.
void ResetOutputHumanPoses(PlayableEvaluationOutput& output);

// The animator's value arrays for its bound constant, and with motion a reset motion output.
// Parts bound before are returned first, so that binding again never leaks.
void BindAvatarOutputValues(AvatarOutput& output, bool withMotion, const ValueArrayConstant& values, AnimationAllocator& allocator);
void UnbindAvatarOutputValues(AvatarOutput& output, AnimationAllocator& allocator);
