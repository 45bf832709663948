/*
 * Creates, copies, resets and releases the buffers that hold an animation evaluation's result:
 * parameter values with their mask, root motion and human poses. The creation flags decide which
 * parts exist, and a missing part is a null pointer that the copy and reset functions skip.
 * CopyOutput combines the three partial copies, which can also be called separately. For an
 * AvatarOutput only the values, mask and motion are handled here; binding releases the earlier set
 * before it allocates a new one.
 */
#include "Modules/Animation/runtime/EvaluationOutput.h"

#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/ValueArray.h"

namespace
{
    MotionOutput* NewMotionOutput(AnimationAllocator& allocator)
    {
        MotionOutput* motion = NewAnimationRecord<MotionOutput>(allocator);
        if (motion != nullptr)
            ResetMotionOutput(*motion);
        return motion;
    }

    HumanPose* NewResetHumanPose(AnimationAllocator& allocator)
    {
        HumanPose* pose = NewAnimationRecord<HumanPose>(allocator);
        if (pose != nullptr)
            pose->Reset();
        return pose;
    }

    // Takes the pointer by reference and clears it, so releasing the same member again does
    // nothing.
    template<class T>
    void Release(T*& record, AnimationAllocator& allocator)
    {
        if (record != nullptr)
            allocator.Deallocate(record);
        record = nullptr;
    }
}

PlayableEvaluationOutput* CreatePlayableEvaluationOutput(const ValueArrayConstant& values, bool rootMotion, bool humanoid, bool noSecondaryPose, AnimationAllocator& allocator)
{
    PlayableEvaluationOutput* output = NewAnimationRecord<PlayableEvaluationOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    // A part that cannot be allocated does not fail the whole output; the caller still gets the
    // record.
    output->m_Values = AllocateValueArray(values, allocator);
    output->m_ValuesMask = AllocateValueArrayMask(values, allocator);
    // A humanoid output needs the motion part even without root motion. With both flags false
    // neither motion nor poses are made.
    if (rootMotion || humanoid)
        output->m_MotionOutput = NewMotionOutput(allocator);
    if (humanoid)
    {
        output->m_HumanPose = NewResetHumanPose(allocator);
        if (!noSecondaryPose)
            output->m_HumanPoseSecondary = NewResetHumanPose(allocator);
    }
    return output;
}

// The record goes last, because the pointers to its parts are read from it.
void DestroyPlayableEvaluationOutput(PlayableEvaluationOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    FreeValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    Release(output->m_MotionOutput, allocator);
    Release(output->m_HumanPose, allocator);
    Release(output->m_HumanPoseSecondary, allocator);
    allocator.Deallocate(output);
}

// Values and mask are tested separately, so one is still copied when the other is missing on
// either side.
void CopyOutputValues(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination)
{
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        ValueArrayCopy(*source.m_Values, *destination.m_Values);
    if (source.m_ValuesMask != nullptr && destination.m_ValuesMask != nullptr)
        ValueArrayMaskCopy(*source.m_ValuesMask, *destination.m_ValuesMask);
}

void CopyOutputMotion(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, bool root, bool humanoid, const HumanPoseMask& mask)
{
    // The destination comes first here and in HumanPoseMaskedCopy, but second in ValueArrayCopy
    // and ValueArrayMaskCopy.
    if (source.m_MotionOutput != nullptr && destination.m_MotionOutput != nullptr)
        CopyMotionOutput(*destination.m_MotionOutput, *source.m_MotionOutput, root, humanoid, mask);
}

void CopyOutputHumanPoses(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, const HumanPoseMask& mask)
{
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (source.m_HumanPoseSecondary != nullptr && destination.m_HumanPoseSecondary != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPoseSecondary, *source.m_HumanPoseSecondary, mask);
}

// Poses are copied only for a humanoid, while the motion copy receives the flag and runs either
// way. The written flags of the destination are not touched.
void CopyOutput(const PlayableEvaluationOutput& source, PlayableEvaluationOutput& destination, bool root, bool humanoid, const HumanPoseMask& mask)
{
    CopyOutputValues(source, destination);
    CopyOutputMotion(source, destination, root, humanoid, mask);
    if (humanoid)
        CopyOutputHumanPoses(source, destination, mask);
}

void ResetOutputMotion(PlayableEvaluationOutput& output)
{
    if (output.m_MotionOutput != nullptr)
        ResetMotionOutput(*output.m_MotionOutput);
    // Cleared even without a motion part, so the flag never claims motion after a reset.
    output.m_MotionWritten = false;
}

// Both poses share one written flag, so they are reset together.
void ResetOutputHumanPoses(PlayableEvaluationOutput& output)
{
    if (output.m_HumanPose != nullptr)
        *output.m_HumanPose = HumanPose();
    if (output.m_HumanPoseSecondary != nullptr)
        *output.m_HumanPoseSecondary = HumanPose();
    output.m_HumanPoseWritten = false;
}

void BindAvatarOutputValues(AvatarOutput& output, bool withMotion, const ValueArrayConstant& values, AnimationAllocator& allocator)
{
    // Makes binding repeatable: the earlier buffers are released first, as the assignments below
    // would lose their addresses. Without motion the pointer stays null.
    UnbindAvatarOutputValues(output, allocator);
    if (withMotion)
        output.m_MotionOutput = NewMotionOutput(allocator);
    output.m_Values = AllocateValueArray(values, allocator);
    output.m_ValuesMask = AllocateValueArrayMask(values, allocator);
}

// Every pointer is cleared after its release because the AvatarOutput itself lives on and may be
// bound or unbound again.
void UnbindAvatarOutputValues(AvatarOutput& output, AnimationAllocator& allocator)
{
    Release(output.m_MotionOutput, allocator);
    FreeValueArray(output.m_Values, allocator);
    output.m_Values = nullptr;
    DestroyValueArrayMask(output.m_ValuesMask, allocator);
    output.m_ValuesMask = nullptr;
}
