/*
 * Plays one animation clip as a node of a playable graph, turning the node's time into curve
 * values, root motion and, for human characters, a body pose. AllocateCaches looks the clip up in
 * the animation set and creates the records that sampling writes to; without them the evaluation
 * methods treat the node as having no clip. ProcessRootMotion samples the clip and writes the
 * motion, and ProcessAnimation, which runs it first if it is still due, builds values and pose
 * from the same sample and ends the pass. The time setters keep the previous time, so that motion
 * and event windows can cover the whole step.
 */
#include "Modules/Animation/playables/AnimationClipPlayable.h"

#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/AnimationRecordAllocation.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipValues.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/RootMotion.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"

#include <algorithm>
#include <cmath>

const char AnimationClipPlayable::kClassTag = 0;

namespace
{
    // Human characters need the motion record even without root motion, because ProcessAnimation
    // passes it to GetClipHumanPose.
    bool NeedsMotion(const AnimationEvaluationConstant& constant) { return constant.m_HasRootMotion || constant.m_IsHuman; }

    // Both times are fractions of the clip length and bound the step being measured. Root motion
    // passes previous to now, while match targets pass now to the target time.
    ClipMuscleInput MakeClipInput(float time, float previousTime, const ClipPlayableStateFields& fields, bool motionXToDelta, bool removeStartOffset)
    {
        ClipMuscleInput input;
        input.m_Time = time;
        input.m_PreviousTime = previousTime;
        input.m_Speed = fields.m_Speed;
        input.m_Mirror = fields.m_Mirror;
        input.m_CycleOffset = fields.m_CycleOffset;
        input.m_AccumulateCycles = motionXToDelta;
        input.m_RemoveStartOffset = removeStartOffset;
        return input;
    }

    // Both flags are required: a clip that does not loop has no seam to close.
    bool LoopBlends(const ClipMuscleConstant& clip) { return clip.m_LoopTime && clip.m_LoopBlend; }

    // The match targets: 0 the character's own motion transform, 1 the body (the root), 2 to 5 the
    // four limb goals.
    constexpr int32_t kMatchTargetBody = 1;
    // Goal targets are numbered from here, so index 2 is goal 0 and index 5 is goal 3.
    constexpr int32_t kMatchTargetFirstGoal = 2;
    constexpr int32_t kMatchTargetLastGoal = 5;
}

AnimationClipPlayable::AnimationClipPlayable()
{
    // Scripts may not connect inputs to a clip.
    SetCapabilities(kPlayableInputsLocked);
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    // Virtual dispatch in a destructor cannot reach a derived override; the qualified name makes
    // plain that this class's version runs.
    AnimationClipPlayable::DeallocateCaches();
}

void AnimationClipPlayable::SetTime(double time)
{
    // Taken before the base call moves the time, otherwise the previous and current times would be
    // equal and the step empty.
    m_PreviousTime = float(GetTime());
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    // After an explicit time change the previous time recorded by SetTime is kept. Going from 1.0
    // to a set time of 2.0, the step still starts at 1.0 rather than at 2.0.
    if ((GetFlags() & kPlayableTimeWasSet) == 0)
        m_PreviousTime = float(GetTime());
    AnimationPlayable::AdvanceTime(delta);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    // Setting the same clip again must not flag the subtree, which would ask for needless
    // rebuilding.
    if (clip == m_AnimationClip)
        return;
    m_AnimationClip = clip;
    // The sampling records are not touched here and still belong to the earlier clip until the
    // caches are released and allocated again.
    FlagSubtreeDirty(*this);
}

Object* AnimationClipPlayable::GetAnimatorController() const
{
    return m_AnimationClip;
}

// Returns zero without a clip, so every division by this length is guarded by the callers.
float AnimationClipPlayable::GetClipLength() const
{
    return m_AnimationClip != nullptr ? m_AnimationClip->GetAverageDuration() : 0.0f;
}

void AnimationClipPlayable::AllocateCaches(const AnimationEvaluationConstant& constant)
{
    // Reset ahead of the early return, so that a call that finds its caches already allocated
    // still leaves root motion due.
    m_RootMotionDone = false;
    if (m_CachesAllocated || m_AnimationClip == nullptr)
        return;
    const AnimationSet* set = constant.m_Bindings;
    const AnimationSetClip* entry = nullptr;
    // The set and its array are tested in the loop condition, so a missing one simply yields no
    // entry. A clip without muscle data never matches either.
    for (uint32_t i = 0; set != nullptr && set->m_ClipArray != nullptr && i < set->m_ClipCount; ++i)
    {
        if (set->m_ClipArray[i].m_Clip == m_AnimationClip && m_AnimationClip->GetMuscleClip() != nullptr)
        {
            entry = &set->m_ClipArray[i];
            break;
        }
    }
    if (entry != nullptr)
    {
        const ClipMuscleConstant* clipConstant = m_AnimationClip->GetMuscleClip();
        const Clip* clipData = clipConstant->m_Clip.Get();
        if (clipData != nullptr)
        {
            // Starting from zero makes the first gather with a positive weight count as the clip
            // becoming active.
            m_PreviousGatherWeight = 0.0f;
            m_ClipConstant = clipConstant;
            m_HasRootCurves = m_HasRootCurves || HasRootCurves(*clipConstant);
            m_HasHumanCurves = m_HasHumanCurves || HasHumanCurves(*clipConstant);
            m_ClipBinding = &entry->m_Binding;
            // When the binding's count is wanted, the entry's m_Reserved supplies it; otherwise
            // the curves are counted from the clip data.
            const uint32_t curveCount = constant.m_UseBindingCurveCount ? entry->m_Reserved : GetTotalCurveCount(*clipData);
            m_ClipMemory = CreateClipMemoryForCurveCount(*clipData, curveCount, m_Allocator);
            m_ClipOutput = CreateClipOutput(*clipData, m_Allocator);
            if (NeedsMotion(constant))
            {
                // The cache carries the motion from ProcessRootMotion to ProcessAnimation, which
                // may be separate calls. It may stay null, and its users test for that.
                m_MotionCache = NewAnimationRecord<MotionOutput>(m_Allocator);
                if (m_MotionCache != nullptr)
                    ResetMotionOutput(*m_MotionCache);
            }
            // The two records are useful only together. Clearing m_ClipConstant as well is what
            // sends the evaluation methods down their path for no clip, so they never dereference
            // a null record.
            if (m_ClipMemory == nullptr || m_ClipOutput == nullptr)
            {
                // Without its records the clip plays as none.
                DestroyClipMemory(m_ClipMemory, m_Allocator);
                DestroyClipOutput(m_ClipOutput, m_Allocator);
                m_ClipMemory = nullptr;
                m_ClipOutput = nullptr;
                m_ClipConstant = nullptr;
            }
        }
    }
    AnimationPlayable::AllocateCaches(constant);
}

void AnimationClipPlayable::DeallocateCaches()
{
    if (m_CachesAllocated)
    {
        DestroyClipMemory(m_ClipMemory, m_Allocator);
        DestroyClipOutput(m_ClipOutput, m_Allocator);
        if (m_MotionCache != nullptr)
            m_Allocator.Deallocate(m_MotionCache);
        // Cleared pointers keep a later evaluation or a second release, such as the one from the
        // destructor, from using freed records.
        m_ClipMemory = nullptr;
        m_ClipOutput = nullptr;
        m_MotionCache = nullptr;
        m_ClipConstant = nullptr;
        m_ClipBinding = nullptr;
    }
    AnimationPlayable::DeallocateCaches();
}

// Needs m_ClipOutput to hold a current sample and m_ClipBinding to be set, so callers check
// m_ClipConstant first.
void AnimationClipPlayable::EvaluateValues(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, const ValueArrayMask* inputMask) const
{
    // Chooses what a value without a curve falls back to. The input's defaults win over the
    // constant ones, and a non-additive clip that does not write defaults uses the layer values
    // instead, so what lies below shows through.
    const ValueArray* defaults = input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues;
    if (!input.m_Additive && !m_Fields.m_WriteDefaultValues && input.m_LayerValues != nullptr)
        defaults = input.m_LayerValues;
    if (defaults == nullptr || output.m_Values == nullptr || output.m_ValuesMask == nullptr)
        return;
    const int32_t stride = constant.m_Bindings != nullptr ? constant.m_Bindings->m_ObjectReferenceStride : -1;
    ValuesFromClipCurves(*defaults, m_ClipOutput->m_Values, m_ClipOutput->m_ValueCount, *m_ClipBinding, stride, *output.m_Values, *output.m_ValuesMask,
        m_Fields.m_WriteDefaultValues ? 1 : 0, inputMask);
}

// Takes a sample at each end of the step and derives the motion from the pair. The current sample
// stays in m_ClipOutput, where CorrectValues' callers, EvaluateMatchTarget and ProcessAnimation
// rely on it.
void AnimationClipPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    AnimationEvaluationOutput& output = *target.m_Output;
    const bool motion = NeedsMotion(constant);
    // Values are also needed when only the root transform is wanted; the cheaper root branch below
    // then handles them.
    const bool values = constant.m_HasRootTransform || input.m_EvaluateValues;
    // Combined with the existing flag, so a true left by another writer of the same output is not
    // lost.
    output.m_MotionWritten = output.m_MotionWritten || m_HasRootCurves;

    // Without a clip the motion is reset. The root values are marked as written only when defaults
    // are not to be written, in which case they are taken from the layer below.
    if (m_ClipConstant == nullptr)
    {
        ResetOutputMotion(output);
        if (values && output.m_ValuesMask != nullptr)
        {
            output.m_ValuesMask->Clear();
            const bool keep = !m_Fields.m_WriteDefaultValues;
            ValueArrayMaskSetTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *output.m_ValuesMask, keep ? 1 : 0);
            if (keep && input.m_LayerValues != nullptr)
            {
                ValueArrayCopyTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *input.m_LayerValues, *output.m_Values);
                if (input.m_EvaluateValues && input.m_EvaluationMask != nullptr)
                {
                    ValueArrayMaskCopy(*input.m_EvaluationMask, *output.m_ValuesMask);
                    ValueArrayMaskedCopy(*input.m_LayerValues, *output.m_Values, *input.m_EvaluationMask);
                }
            }
        }
        m_RootMotionDone = true;
        return;
    }

    // Time becomes a fraction of the clip: 0.5 seconds into a 2 second clip gives 0.25. A zero
    // length gives 0 instead of a division by zero.
    const float length = GetClipLength();
    const float t = length != 0.0f ? float(GetTime()) / length : 0.0f;
    const float previous = length != 0.0f ? m_PreviousTime / length : 0.0f;
    const Clip& clip = *m_ClipConstant->m_Clip;
    const float offset = m_ClipConstant->m_CycleOffset + m_Fields.m_CycleOffset;
    MemLabelAllocatorAdapter temporary(kMemTempJobAlloc);

    ClipOutput* previousOutput = nullptr;
    // The earlier sample uses temporary records, because m_ClipMemory and m_ClipOutput must end up
    // holding the current one.
    if (motion)
    {
        previousOutput = CreateClipOutput(clip, temporary);
        ClipMemory* previousMemory = CreateClipMemoryForCurveCount(clip, m_ClipOutput->m_ValueCount, temporary);
        if (previousOutput != nullptr && previousMemory != nullptr)
        {
            float position = 0.0f, cycles = 0.0f;
            ClipInput at;
            // The last argument comes from the current time for this sample too, so both ends of
            // the step are resolved in the same direction.
            at.m_Time = ComputeClipTime(previous, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime, offset, m_ClipConstant->m_LoopTime, m_Fields.m_Speed, &position, &cycles, t < 0.0f);
            EvaluateClip(clip, at, *previousMemory, *previousOutput);
        }
        DestroyClipMemory(previousMemory, temporary);
    }

    float position = 0.0f, cycles = 0.0f;
    ClipInput at;
    at.m_Time = ComputeClipTime(t, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime, offset, m_ClipConstant->m_LoopTime, m_Fields.m_Speed, &position, &cycles, t < 0.0f);
    EvaluateClip(clip, at, *m_ClipMemory, *m_ClipOutput);
    // CorrectValues reads this position later to know how much of the loop mismatch to add.
    m_NormalizedClipTime = position;

    if (values && output.m_ValuesMask != nullptr)
    {
        output.m_ValuesMask->Clear();
        // When the full set of values is not asked for, only the root's position, rotation and
        // scale are built, with the same choice of fallback as in EvaluateValues.
        if (constant.m_HasRootTransform && !input.m_EvaluateValues)
        {
            const ValueArray* defaults = input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues;
            if (!input.m_Additive && !m_Fields.m_WriteDefaultValues && input.m_LayerValues != nullptr)
                defaults = input.m_LayerValues;
            if (defaults != nullptr)
                TransformValuesFromClipCurves(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *defaults, m_ClipOutput->m_Values,
                    m_ClipOutput->m_ValueCount, *m_ClipBinding, *output.m_Values, *output.m_ValuesMask, m_Fields.m_WriteDefaultValues ? 1 : 0);
        }
        if (input.m_EvaluateValues)
            EvaluateValues(constant, input, output, input.m_EvaluationMask);
    }

    if (motion && output.m_MotionOutput != nullptr && previousOutput != nullptr)
    {
        const ClipMuscleInput clipInput = MakeClipInput(t, previous, m_Fields, constant.m_MotionXToDelta, m_RemoveStartOffset);
        MotionOutput& record = *output.m_MotionOutput;
        EvaluateRootMotion(*m_ClipConstant, clipInput, previousOutput->m_Values, m_ClipOutput->m_Values, record, constant.m_IsHuman);
        // A velocity of 3 over a step of 0.5 becomes a movement of 1.5. The w component is left
        // alone.
        if (!input.m_MotionAsVelocity)
        {
            // Deltas over the step rather than velocities.
            for (float4* v : {&record.m_Velocity, &record.m_AngularVelocity})
            {
                v->x *= record.m_DeltaTime;
                v->y *= record.m_DeltaTime;
                v->z *= record.m_DeltaTime;
            }
        }
        // A gravity weight animated by the clip wins, but only if the mask shows that it was
        // written in this evaluation, which is why the values are built first. Otherwise human
        // characters and avatars with a root motion bone take 1 or 0 from the clip's loop blend
        // setting for Y, and the rest keep 1.
        float gravity = 1.0f;
        const bool rootBone = constant.m_Avatar != nullptr && constant.m_Avatar->m_RootMotionBoneIndex != -1;
        if (input.m_EvaluateValues && constant.m_GravityWeightIndex >= 0 && output.m_ValuesMask != nullptr && uint32_t(constant.m_GravityWeightIndex) < output.m_ValuesMask->m_FloatCount &&
            output.m_ValuesMask->m_FloatValues[uint32_t(constant.m_GravityWeightIndex)] != 0)
            gravity = output.m_Values->m_FloatValues[uint32_t(constant.m_GravityWeightIndex)];
        else if (constant.m_IsHuman || rootBone)
            gravity = m_ClipConstant->m_LoopBlendPositionY ? 1.0f : 0.0f;
        record.m_GravityWeight = gravity;
        if (input.m_Additive)
        {
            // An additive clip moves the root by how far it is from the clip's start pose.
            record.m_RootX = Relative(GetRootStartX(*m_ClipConstant), record.m_RootX);
        }
    }
    // Released only after EvaluateRootMotion has read it; with motion off the pointer is still
    // null here.
    DestroyClipOutput(previousOutput, temporary);

    if (values && output.m_ValuesMask != nullptr && (LoopBlends(*m_ClipConstant) || input.m_Additive))
        CorrectValues(constant, input, output, !input.m_EvaluateValues);

    if (motion && output.m_MotionOutput != nullptr)
    {
        // An index of -1 means no target is requested. This precedes the copy to the cache so that
        // the cached record includes m_TargetX.
        if (input.m_FrameInfo != nullptr && input.m_FrameInfo->m_TargetIndex != -1)
            EvaluateMatchTarget(constant, *input.m_FrameInfo, t, *output.m_MotionOutput);
        if (m_MotionCache != nullptr)
            *m_MotionCache = *output.m_MotionOutput;
    }
    m_RootMotionDone = true;
}

// Adjusts values already written to the output, so it must run once per build of those values; a
// second run would subtract the reference again. The loop position is the one left by the latest
// sample in ProcessRootMotion.
void AnimationClipPlayable::CorrectValues(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, bool rootOnly) const
{
    const bool loopBlend = LoopBlends(*m_ClipConstant);
    const float u = m_NormalizedClipTime;
    if (rootOnly)
    {
        if (!constant.m_HasRootTransform)
            return;
        xform start, stop, reference;
        ClipStartStopTransform(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *m_ClipConstant, *m_ClipBinding, *output.m_ValuesMask, start, stop,
            reference);
        // The additive reference is taken out first, then the loop difference is added; the full
        // version below keeps the same order.
        if (input.m_Additive)
            ValueArraySubtractReferenceTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, reference, *output.m_Values);
        // The start-to-stop mismatch spread over the cycle, so that the loop closes.
        if (loopBlend)
            ValueArrayAddDifferenceTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, start, stop, *output.m_Values, u);
        return;
    }
    if (constant.m_ValueConstant == nullptr)
        return;
    MemLabelAllocatorAdapter temporary(kMemTempJobAlloc);
    ValueArray* start = AllocateValueArray(*constant.m_ValueConstant, temporary);
    ValueArray* stop = AllocateValueArray(*constant.m_ValueConstant, temporary);
    ValueArray* reference = AllocateValueArray(*constant.m_ValueConstant, temporary);
    // If any array could not be allocated, the values stay uncorrected, while the frees below
    // still release those that were.
    if (start != nullptr && stop != nullptr && reference != nullptr)
    {
        ClipStartStopValues(*m_ClipConstant, *m_ClipBinding, *output.m_ValuesMask, *start, *stop, *reference);
        if (input.m_Additive)
            ValueArraySubtractReference(*reference, *output.m_ValuesMask, *output.m_Values);
        if (loopBlend)
            ValueArrayAddDifference(*start, *stop, *output.m_ValuesMask, *output.m_Values, u);
    }
    FreeValueArray(reference, temporary);
    FreeValueArray(stop, temporary);
    FreeValueArray(start, temporary);
}

// Samples the clip at the target time and writes where the chosen target will be, relative to the
// character now. It expects m_ClipOutput to hold the sample at the given time.
void AnimationClipPlayable::EvaluateMatchTarget(const AnimationEvaluationConstant& constant, const AvatarInput& frame, float time, MotionOutput& record) const
{
    const int32_t index = frame.m_TargetIndex;
    // Indices 2 to 5 need a human character, so index 3 on any other leaves m_TargetX as it was.
    if (index < 0 || index > kMatchTargetLastGoal || (index > kMatchTargetBody && !constant.m_IsHuman))
        return;
    const Clip& clip = *m_ClipConstant->m_Clip;
    MemLabelAllocatorAdapter temporary(kMemTempJobAlloc);
    // A separate record is needed because m_ClipOutput is the starting end of the motion measured
    // below.
    ClipOutput* targetOutput = CreateClipOutput(clip, temporary);
    ClipMemory* targetMemory = CreateClipMemoryForCurveCount(clip, m_ClipOutput->m_ValueCount, temporary);
    if (targetOutput != nullptr && targetMemory != nullptr)
    {
        const float offset = m_ClipConstant->m_CycleOffset + m_Fields.m_CycleOffset;
        float position = 0.0f, cycles = 0.0f;
        ClipInput at;
        at.m_Time = ComputeClipTime(frame.m_TargetTime, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime, offset, m_ClipConstant->m_LoopTime, m_Fields.m_Speed, &position, &cycles,
            frame.m_TargetTime < 0.0f);
        EvaluateClip(clip, at, *targetMemory, *targetOutput);

        // The motion from now to the target time, then the target's own place at that time.
        MotionOutput toTarget;
        ResetMotionOutput(toTarget);
        // The current time takes the place of the previous time, so the motion runs from now to
        // the target.
        const ClipMuscleInput clipInput = MakeClipInput(frame.m_TargetTime, time, m_Fields, constant.m_MotionXToDelta, m_RemoveStartOffset);
        EvaluateRootMotion(*m_ClipConstant, clipInput, m_ClipOutput->m_Values, targetOutput->m_Values, toTarget, constant.m_IsHuman);
        // Identity serves index 0: the target is then the motion delta alone.
        xform local = IdentityXform();
        if (index == kMatchTargetBody)
            local = toTarget.m_RootX;
        else if (index >= kMatchTargetFirstGoal)
            local = Relative(GetMotionX(*m_ClipConstant, targetOutput->m_Values), GetGoalX(*m_ClipConstant, targetOutput->m_Values, uint32_t(index - kMatchTargetFirstGoal)));
        // The motion comes first and the target's local place is applied within it.
        record.m_TargetX = Compose(GetDeltaX(toTarget), local);
    }
    DestroyClipMemory(targetMemory, temporary);
    DestroyClipOutput(targetOutput, temporary);
}

// Ends the pass: every way out clears m_RootMotionDone, so the next pass samples the clip afresh.
void AnimationClipPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    AnimationEvaluationOutput& output = *target.m_Output;
    if (!m_RootMotionDone)
        ProcessRootMotion(constant, input, target);

    if (m_ClipConstant != nullptr)
    {
        // If ProcessRootMotion ran in an earlier call, its result is brought back into the output
        // here, before the human pose is computed from it.
        if (constant.m_HasRootMotion && m_MotionCache != nullptr && output.m_MotionOutput != nullptr)
            *output.m_MotionOutput = *m_MotionCache;
        if (output.m_ValuesMask != nullptr)
            output.m_ValuesMask->Clear();
        // The values are rebuilt from the sampled curves and not from those ProcessRootMotion may
        // have corrected, so the correction below is not applied twice.
        EvaluateValues(constant, input, output, input.m_EvaluationMask);
        if (output.m_ValuesMask != nullptr && output.m_Values != nullptr && (LoopBlends(*m_ClipConstant) || input.m_Additive))
            CorrectValues(constant, input, output, false);
    }
    else if (output.m_ValuesMask != nullptr)
    {
        output.m_ValuesMask->Clear();
        if (!m_Fields.m_WriteDefaultValues)
        {
            // Keep what lies below: everything but the root, within the evaluation mask.
            output.m_ValuesMask->Fill(1);
            // Follows the Fill, which had marked the root as well; the evaluation mask can then
            // only narrow what is left.
            ValueArrayMaskClearTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *output.m_ValuesMask);
            if (input.m_EvaluationMask != nullptr)
                ValueArrayMaskAnd(*input.m_EvaluationMask, *output.m_ValuesMask);
            // The whole array is copied, and the mask alone decides which of the values count.
            if (input.m_LayerValues != nullptr)
                ValueArrayCopy(*input.m_LayerValues, *output.m_Values);
        }
    }

    if (!constant.m_IsHuman)
    {
        m_RootMotionDone = false;
        return;
    }
    target.m_ApplyFootIK = target.m_ApplyFootIK || m_Fields.m_ApplyFootIK;
    output.m_HumanPoseWritten = output.m_HumanPoseWritten || m_HasHumanCurves;
    // The pose is built from the clip's sample together with the motion record, so lacking either,
    // or a place to write, the poses are reset.
    if (m_ClipConstant == nullptr || output.m_HumanPose == nullptr || output.m_MotionOutput == nullptr)
    {
        ResetOutputHumanPoses(output);
        m_RootMotionDone = false;
        return;
    }
    const float length = GetClipLength();
    const float t = length != 0.0f ? float(GetTime()) / length : 0.0f;
    const float previous = length != 0.0f ? m_PreviousTime / length : 0.0f;
    const ClipMuscleInput clipInput = MakeClipInput(t, previous, m_Fields, constant.m_MotionXToDelta, m_RemoveStartOffset);
    GetClipHumanPose(*m_ClipConstant, clipInput, m_ClipOutput->m_Values, *output.m_MotionOutput, *output.m_HumanPose);
    if (input.m_Additive)
    {
        // A copy is taken because mirroring works in place and must not alter the clip's own delta
        // pose.
        HumanPose reference = m_ClipConstant->m_DeltaPose;
        if (m_ClipConstant->m_Mirror)
            HumanPoseMirror(reference);
        HumanPoseSub(*output.m_HumanPose, *output.m_HumanPose, reference);
    }
    // Copied after the additive subtraction, so both poses agree.
    if (output.m_HumanPoseSecondary != nullptr)
        *output.m_HumanPoseSecondary = *output.m_HumanPose;
    m_RootMotionDone = false;
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_AnimationClip != nullptr)
        clips.push_back(m_AnimationClip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    // Added even when no clip is set, unlike in CollectAnimationClips, so users of the list must
    // allow for a node without a clip.
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

// Reports the stretch of clip time played in this step, so that events inside it can be fired. A
// clip that has just dropped to weight zero is reported one last time.
void AnimationClipPlayable::GatherClipStates(float weight, dynamic_array<AnimationClipState>& states)
{
    if (m_AnimationClip == nullptr || m_ClipConstant == nullptr || m_AnimationClip->GetEvents().size() == 0)
        return;
    const bool becameActive = weight > 0.0f && m_PreviousGatherWeight == 0.0f;
    // Both transitions compare with the stored weight, so they must be worked out before it is
    // overwritten. Going from 0.4 to 0 reports once; the next call with 0 reports nothing.
    const bool becameInactive = weight == 0.0f && m_PreviousGatherWeight > 0.0f;
    m_PreviousGatherWeight = weight;
    if (weight > 0.0f || becameActive || becameInactive)
    {
        AnimationClipState state;
        state.m_Clip = m_AnimationClip;
        state.m_StateInfo[0] = m_Fields.m_NameID;
        state.m_StateInfo[1] = m_Fields.m_PathID;
        state.m_StateInfo[2] = m_Fields.m_FullPathID;
        state.m_StateInfo[3] = m_Fields.m_TagID;
        const float length = GetClipLength();
        // Dividing by 1 for a clip of zero length keeps the fractions finite.
        const float divisor = length != 0.0f ? length : 1.0f;
        state.m_ClipInstanceID = m_AnimationClip->GetInstanceID();
        state.m_Weight = weight;
        const float speedMultiplier = m_Fields.m_StateMachineMemory != nullptr ? m_Fields.m_StateSpeedMultiplier : 1.0f;
        state.m_Speed = speedMultiplier * m_Fields.m_Speed;
        state.m_FireAtEnd = true;
        float previous = 0.0f, current = 0.0f;
        // A negative previous parameter time means that no parameter drives the clip, so the
        // node's own times are used. Parameter times are already fractions and are not divided.
        if (m_Fields.m_PreviousParameterTime < 0.0f)
        {
            previous = m_PreviousTime / divisor;
            current = float(GetTime()) / divisor;
        }
        else
        {
            previous = m_Fields.m_PreviousParameterTime;
            current = m_Fields.m_ParameterTime;
        }
        const float offset = m_ClipConstant->m_CycleOffset + m_Fields.m_CycleOffset;
        const bool reverse = GetTime() < 0.0;
        // The cycle counts show whether the step crossed a loop end. On a clip from 0 to 2
        // seconds, going from 1.5 in cycle 0 to 0.5 in cycle 1 moves the current time to 2.5, so
        // the window is 1.5 to 2.5 instead of running backwards.
        float u = 0.0f, previousCycles = 0.0f, currentCycles = 0.0f;
        const float previousTime = ComputeClipTime(previous, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime, offset, m_ClipConstant->m_LoopTime, m_Fields.m_Speed, &u, &previousCycles, reverse);
        float currentTime = ComputeClipTime(current, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime, offset, m_ClipConstant->m_LoopTime, m_Fields.m_Speed, &u, &currentCycles, reverse);
        // Whole loops played inside the step keep the window continuous.
        if (currentCycles > previousCycles && state.m_Speed > 0.0f)
            currentTime += (currentCycles - previousCycles) * length;
        else if (currentCycles < previousCycles && state.m_Speed < 0.0f)
            currentTime -= (previousCycles - currentCycles) * length;
        // May be moved below without losing the computed time. On activation at 1.0 playing
        // forwards, the start becomes 0.999999, so an event exactly at 1.0 falls inside the
        // window; playing backwards it moves the other way.
        float previousWindow = previousTime;
        // A playable kept at weight 0 still had its time moved with the graph: when a state
        // machine makes it active at the start of another state, its previous time lies behind
        // the direction of play and the window would sweep the clip backwards over events never
        // played. Such a window starts where the playable now is.
        if (becameActive && (std::signbit(state.m_Speed) ? previousWindow < currentTime : previousWindow > currentTime))
            previousWindow = currentTime;
        // An event exactly at the start fires on the first active frame.
        if (becameActive)
            previousWindow -= std::signbit(state.m_Speed) ? -1e-6f : 1e-6f;
        const StateMachineMemory* transition = m_Fields.m_StateMachineMemory;
        // Only the last report of a looping clip driven by a state machine is cut short here.
        if (becameInactive && m_ClipConstant->m_LoopTime && transition != nullptr)
        {
            // A state that left by a transition played only up to the transition's end: events
            // after it, within the last step, must not fire.
            const float startTime = transition->m_TransitionStartTime;
            float endCycles = 0.0f;
            const float clipTime = ComputeClipTime(startTime, m_ClipConstant->m_StartTime, m_ClipConstant->m_StopTime, offset, true, m_Fields.m_Speed, &u, &endCycles, startTime < 0.0f);
            // A transition starting exactly at a loop end comes back as time 0 with a cycle
            // counted; on a 2 second clip that must mean 2, not the clip's beginning.
            float end = clipTime + ((endCycles != 0.0f && clipTime == 0.0f) ? length : 0.0f);
            // A fixed duration is already in seconds, while any other is a fraction of the clip:
            // 0.25 of 2 seconds adds 0.5.
            end += transition->m_FixedTransition ? transition->m_TransitionDuration : transition->m_TransitionDuration * length;
            // Rounding can leave the sum a hair off the stop time, which would defeat the whole
            // number test below.
            if (std::fabs(end - m_ClipConstant->m_StopTime) < 1e-6f)
                end = m_ClipConstant->m_StopTime;
            if (end <= currentTime)
            {
                currentTime = end;
                const float normalizedEnd = end / divisor;
                // An end at a whole number of clip lengths, such as 2 seconds on a 2 second clip,
                // falls on the loop seam, so events at the very end are held back.
                if (normalizedEnd == std::floor(normalizedEnd))
                    state.m_FireAtEnd = false;
                // The start may lie after the shortened end, and the window must not run backwards
                // because of the cut.
                previousWindow = std::min(previousWindow, currentTime);
            }
        }
        state.m_Time = currentTime;
        state.m_PreviousTime = previousWindow;
        states.push_back(state);
    }
    AnimationPlayable::GatherClipStates(weight, states);
}
