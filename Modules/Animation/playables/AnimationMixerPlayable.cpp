/*
 * Blends the poses of connected inputs by weight, freezes an earlier output for playback, and
 * moves three inputs between ports during a transition. A frame has two passes, root motion and
 * animation, and both run through one blend: gather the inputs that count, accumulate each one's
 * result into the output, then fill what weight is missing. The transition mixer inherits that
 * blend and only changes which playable sits on which port and with what weight. The pose cache
 * must have its prepare step run before the passes, since that is where a requested capture is
 * copied. Written masks and flags tell each stage which parts of a record hold a result.
 */
#include "Modules/Animation/playables/AnimationMixerPlayable.h"

#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/PlayableConnections.h"

// Its address is the identity, so the value is irrelevant. The transition mixer does not override
// the tag getter, so FromPlayable accepts it as a mixer too.
const char AnimationMixerPlayable::kClassTag = 0;

namespace
{
    // The weight is read once and kept here, so the accumulation and the weight sum use the same
    // number.
    struct ActiveMixerInput
    {
        AnimationPlayable* playable;
        float weight;
    };

    // Clearing, accumulating and finishing the motion output in Mix all hang on this one test, so
    // they stay in step.
    bool HasMotion(const AnimationEvaluationConstant& constant) { return constant.m_HasRootMotion || constant.m_IsHuman; }

    // Unmarks just the root's position, rotation and scale; the values themselves and the flags of
    // other entries stay as they are.
    void ClearRootWritten(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output)
    {
        if (output.m_ValuesMask != nullptr)
            ValueArrayMaskClearTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *output.m_ValuesMask);
    }
}

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    // Must happen here: once the base destructor runs, a virtual call no longer reaches this
    // class, and its records would leak.
    AnimationMixerPlayable::DeallocateCaches();
}

void AnimationMixerPlayable::AllocateCaches(const AnimationEvaluationConstant& constant)
{
    // The flag is tested before the base call, here and when freeing, so the decision rests on the
    // state before that call. A repeated call while the caches exist does not replace, and so
    // leak, the records.
    if (!m_CachesAllocated && constant.m_ValueConstant != nullptr)
    {
        m_Scratch = CreatePlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_HasRootMotion, constant.m_IsHuman, constant.m_SingleHumanPose, m_Allocator);
        m_ScratchWeights = AllocateValueArrayWeight(*constant.m_ValueConstant, m_Allocator);
    }
    AnimationPlayable::AllocateCaches(constant);
}

void AnimationMixerPlayable::DeallocateCaches()
{
    if (m_CachesAllocated)
    {
        DestroyPlayableEvaluationOutput(m_Scratch, m_Allocator);
        DestroyValueArrayWeight(m_ScratchWeights, m_Allocator);
        // Mix takes null records as a sign to use temporary ones, so stale pointers must not stay
        // behind.
        m_Scratch = nullptr;
        m_ScratchWeights = nullptr;
    }
    AnimationPlayable::DeallocateCaches();
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    Mix(constant, input, output, true);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    Mix(constant, input, output, false);
}

// Both passes share this path; rootMotionPass selects which parts of the output are cleared,
// accumulated and finished. With weights 0.5 and 0.25 the sum is 0.75, and a value both inputs
// write takes its remaining 0.25 from the defaults.
void AnimationMixerPlayable::Mix(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target, bool rootMotionPass)
{
    AnimationEvaluationOutput& output = *target.m_Output;
    const int32_t inputCount = GetInputCount();
    MemLabelAllocatorAdapter temporary(kMemTempJobAlloc);

    // Inputs that are weighted (NaN is not), present and not delayed, in input order.
    constexpr int32_t kStackInputs = 16;
    ActiveMixerInput onStack[kStackInputs];
    // Up to 16 inputs fit on the stack; a 17th moves the whole list to the temporary allocator. It
    // is sized by the input count, the upper limit of the active count.
    ActiveMixerInput* active = inputCount <= kStackInputs ? onStack : static_cast<ActiveMixerInput*>(temporary.Allocate(sizeof(ActiveMixerInput) * size_t(inputCount), alignof(ActiveMixerInput)));
    auto releaseActive = [&] {
        if (active != onStack)
            temporary.Deallocate(active);
    };
    int32_t activeCount = 0;
    // If the list could not be allocated the loop does not run, and the pass goes on as if no
    // input were active.
    for (int32_t i = 0; i < inputCount && active != nullptr; ++i)
    {
        const float weight = GetInputWeight(i);
        AnimationPlayable* playable = weight > 0.0f ? GetAnimationInputPlayable(this, i) : nullptr;
        if (playable == nullptr || playable->GetDelay() > 0.0)
            continue;
        active[activeCount++] = {playable, weight};
    }

    // With nothing to play the output is marked as unwritten instead of being filled with
    // defaults. Each pass resets its own part: motion in the root-motion pass, human poses in the
    // animation pass.
    if (activeCount == 0)
    {
        if (rootMotionPass)
        {
            if (constant.m_HasRootTransform)
                ClearRootWritten(constant, output);
            // The root-motion pass may touch the whole mask only if it also evaluates the values;
            // otherwise just the root entries are its own.
            if (input.m_EvaluateValues && output.m_ValuesMask != nullptr)
                output.m_ValuesMask->Clear();
            ResetOutputMotion(output);
        }
        else
        {
            if (output.m_ValuesMask != nullptr)
                output.m_ValuesMask->Clear();
            ResetOutputHumanPoses(output);
        }
        releaseActive();
        return;
    }

    // One input at exactly full weight needs no blend.
    if (activeCount == 1 && active[0].weight == 1.0f)
    {
        // The input writes straight into the caller's target, foot IK flag included. A single
        // input at 0.5 does not come here, because its other half has to be filled in by the
        // blend.
        if (rootMotionPass)
            active[0].playable->ProcessRootMotion(constant, input, target);
        else
            active[0].playable->ProcessAnimation(constant, input, target);
        releaseActive();
        return;
    }

    // Without caches (a pass run before the animator allocated them) the records are temporary.
    const bool cached = m_Scratch != nullptr && m_ScratchWeights != nullptr;
    // Both records come from the same source: if either cached one is absent, both are made from
    // the temporary allocator, so one test decides how to release them.
    AnimationEvaluationOutput* child = cached ? m_Scratch : CreatePlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_HasRootMotion, constant.m_IsHuman, constant.m_SingleHumanPose, temporary);
    ValueArrayWeight* weights = cached ? m_ScratchWeights : AllocateValueArrayWeight(*constant.m_ValueConstant, temporary);
    // Cached records stay for the next pass; temporary ones must go back before the allocator
    // leaves scope.
    auto releaseRecords = [&] {
        if (!cached)
        {
            DestroyValueArrayWeight(weights, temporary);
            DestroyPlayableEvaluationOutput(child, temporary);
        }
        releaseActive();
    };
    if (child == nullptr || weights == nullptr)
    {
        releaseRecords();
        return;
    }
    // These are running sums per value, and the cached record still holds those of the previous
    // blend.
    weights->Fill(0);

    const bool motion = HasMotion(constant);
    if (rootMotionPass)
    {
        // Accumulation adds to what is there, so the sums must start cleared or the previous
        // result would leak into this one.
        if (motion && output.m_MotionOutput != nullptr)
            ClearMotionOutput(*output.m_MotionOutput);
        // Starts false because each input's flag is merged in with an or below.
        output.m_MotionWritten = false;
        if (constant.m_HasRootTransform)
            ClearRootWritten(constant, output);
        if (input.m_EvaluateValues)
            output.m_ValuesMask->Clear();
    }
    else
    {
        output.m_ValuesMask->Clear();
        if (constant.m_IsHuman)
        {
            if (output.m_HumanPose != nullptr)
                HumanPoseClear(*output.m_HumanPose);
            if (output.m_HumanPoseSecondary != nullptr)
                HumanPoseClear(*output.m_HumanPoseSecondary);
            output.m_HumanPoseWritten = false;
        }
    }

    float weightSum = 0.0f;
    for (int32_t k = 0; k < activeCount; ++k)
    {
        const float w = active[k].weight;
        // Each input starts from nothing written.
        child->m_MotionWritten = false;
        child->m_HumanPoseWritten = false;
        child->m_ValuesMask->Clear();
        // A fresh target per input keeps one input's foot IK request from showing up as the next
        // one's.
        AnimationEvaluationTarget childTarget{child, false};
        if (rootMotionPass)
        {
            active[k].playable->ProcessRootMotion(constant, input, childTarget);
            output.m_MotionWritten = output.m_MotionWritten || child->m_MotionWritten;
            if (motion && output.m_MotionOutput != nullptr && child->m_MotionOutput != nullptr)
                AccumulateMotionOutput(*output.m_MotionOutput, *child->m_MotionOutput, w, constant.m_HasRootMotion, constant.m_IsHuman, input.m_HumanPoseMask);
            if (constant.m_HasRootTransform)
                ValueArrayAccumulateTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *child->m_Values, *child->m_ValuesMask, *output.m_Values, *output.m_ValuesMask, *weights, w);
            if (input.m_EvaluateValues)
                ValueArrayAccumulate(*child->m_Values, *child->m_ValuesMask, *output.m_Values, *output.m_ValuesMask, *weights, w);
        }
        else
        {
            active[k].playable->ProcessAnimation(constant, input, childTarget);
            // Weight is summed per value, for written values. With A at 0.6 and B at 0.4, a value
            // only A writes reaches 0.6, and the other 0.4 is left for the defaults.
            ValueArrayAccumulate(*child->m_Values, *child->m_ValuesMask, *output.m_Values, *output.m_ValuesMask, *weights, w);
            if (constant.m_IsHuman)
            {
                // One input asking for foot IK is enough, however small its weight.
                target.m_ApplyFootIK = target.m_ApplyFootIK || childTarget.m_ApplyFootIK;
                output.m_HumanPoseWritten = output.m_HumanPoseWritten || child->m_HumanPoseWritten;
                if (output.m_HumanPose != nullptr && child->m_HumanPose != nullptr)
                    HumanPoseAccumulate(*output.m_HumanPose, *child->m_HumanPose, w);
                if (output.m_HumanPoseSecondary != nullptr && child->m_HumanPoseSecondary != nullptr)
                    HumanPoseAccumulate(*output.m_HumanPoseSecondary, *child->m_HumanPoseSecondary, w);
            }
        }
        // Counts each active input whatever it wrote. Motion and human poses are finished with
        // this one sum, while the value arrays use their own per-value weights.
        weightSum += w;
    }

    // The weight missing below 1 comes from the defaults; additive values have none.
    const ValueArray* defaults = input.m_Additive ? nullptr : (input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues);
    // Runs after the loop, as the missing weight is known only once the last input is added. The
    // conditions mirror those of the accumulation, so a part is finished only in the pass that
    // summed it.
    if (rootMotionPass)
    {
        if (constant.m_HasRootTransform)
            ValueArrayAccumulateDefaultTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, defaults, *output.m_ValuesMask, *weights, *output.m_Values);
        if (input.m_EvaluateValues)
            ValueArrayAccumulateDefault(defaults, *output.m_ValuesMask, *weights, *output.m_Values);
        if (motion && output.m_MotionOutput != nullptr)
            FinishMotionOutputAccumulation(*output.m_MotionOutput, constant.m_HasRootMotion, constant.m_IsHuman, input.m_HumanPoseMask, weightSum);
    }
    else
    {
        ValueArrayAccumulateDefault(defaults, *output.m_ValuesMask, *weights, *output.m_Values);
        if (constant.m_IsHuman)
        {
            if (output.m_HumanPose != nullptr)
                HumanPoseFinishAccumulation(*output.m_HumanPose, &weightSum);
            if (output.m_HumanPoseSecondary != nullptr)
                HumanPoseFinishAccumulation(*output.m_HumanPoseSecondary, &weightSum);
        }
    }

    releaseRecords();
}

// --- Pose cache ---

AnimationPoseCachePlayable::~AnimationPoseCachePlayable()
{
    AnimationPoseCachePlayable::DeallocateCaches();
}

void AnimationPoseCachePlayable::AllocateCaches(const AnimationEvaluationConstant& constant)
{
    // Without a value layout no cache is made; the capture and both passes test for that.
    if (!m_CachesAllocated && constant.m_ValueConstant != nullptr)
        m_Cache = CreatePlayableEvaluationOutput(*constant.m_ValueConstant, constant.m_HasRootMotion, constant.m_IsHuman, constant.m_SingleHumanPose, m_Allocator);
    AnimationPlayable::AllocateCaches(constant);
}

void AnimationPoseCachePlayable::DeallocateCaches()
{
    if (m_CachesAllocated)
    {
        DestroyPlayableEvaluationOutput(m_Cache, m_Allocator);
        m_Cache = nullptr;
    }
    AnimationPlayable::DeallocateCaches();
}

// Carries out the capture requested through SetActive. The copy uses the full body mask, so the
// frozen pose is complete and masking is left to playback.
void AnimationPoseCachePlayable::PrepareEvaluation(const AnimationEvaluationConstant& constant, const AnimationEvaluationOutput* previousOutput)
{
    if (m_CaptureRequested && m_Cache != nullptr && previousOutput != nullptr)
    {
        CopyOutputValues(*previousOutput, *m_Cache);
        CopyOutputMotion(*previousOutput, *m_Cache, constant.m_HasRootMotion, constant.m_IsHuman, FullHumanPoseMask());
        if (constant.m_IsHuman)
            CopyOutputHumanPoses(*previousOutput, *m_Cache, FullHumanPoseMask());
        // ProcessRootMotion copies these flags along with the root's values. If they were unset, a
        // mixer above would take the frozen root as unwritten and leave it out of the blend.
        if (constant.m_HasRootTransform && m_Cache->m_ValuesMask != nullptr)
            ValueArrayMaskSetTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *m_Cache->m_ValuesMask, 1);
    }
    // The request lasts for one prepare step, even when there was no cache or previous output to
    // copy; the old contents then stay.
    m_CaptureRequested = false;
    AnimationPlayable::PrepareEvaluation(constant, previousOutput);
}

void AnimationPoseCachePlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& target)
{
    AnimationEvaluationOutput& output = *target.m_Output;
    // With no cache the target is left untouched, so its flags stay as the caller set them; Mix
    // clears them before each input.
    if (m_Cache == nullptr)
        return;
    // Here the body mask of this evaluation applies, unlike at capture time.
    CopyOutputMotion(*m_Cache, output, constant.m_HasRootMotion, constant.m_IsHuman, input.m_HumanPoseMask);
    if (constant.m_HasRootTransform)
    {
        ValueArrayCopyTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *m_Cache->m_Values, *output.m_Values);
        ValueArrayMaskCopyTQS(constant.m_RootPositionIndex, constant.m_RootRotationIndex, constant.m_RootScaleIndex, *m_Cache->m_ValuesMask, *output.m_ValuesMask);
    }
    if (input.m_EvaluateValues)
        CopyOutputValues(*m_Cache, output);
    output.m_MotionWritten = constant.m_HasRootMotion;
}

void AnimationPoseCachePlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput&, AnimationEvaluationTarget& target)
{
    AnimationEvaluationOutput& output = *target.m_Output;
    if (m_Cache == nullptr)
        return;
    ValueArrayCopy(*m_Cache->m_Values, *output.m_Values);
    ValueArrayMaskCopy(*m_Cache->m_ValuesMask, *output.m_ValuesMask);
    // The root's values come from the root-motion pass.
    if (constant.m_HasRootTransform)
        ClearRootWritten(constant, output);
    if (constant.m_IsHuman)
        CopyOutputHumanPoses(*m_Cache, output, FullHumanPoseMask());
    output.m_HumanPoseWritten = true;
    // The answer stored by the transition mixer when it froze the layer, not a live one, since the
    // clips behind the pose no longer run.
    target.m_ApplyFootIK = m_FootIK;
}

// --- Transition mixer ---

void AnimationTransitionMixerPlayable::Arrange(AnimationPlayable* port0, AnimationPlayable* port1, AnimationPlayable* port2)
{
    // All ports are emptied first, so a playable that changes port is never connected twice.
    // Callers must therefore read the playables and weights they need beforehand, and they set all
    // three weights afterwards.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        DisconnectInternal(*this, i);
    if (GetInputCount() < 3)
        SetInputCount(3);
    AnimationPlayable* ports[3] = {port0, port1, port2};
    // A null playable leaves its port empty.
    for (int32_t i = 0; i < 3; ++i)
        if (ports[i] != nullptr)
            ConnectInternal(*ports[i], *this, -1, i);
}

// Makes the next state mixer the current one on port 0 and returns the cache to port 2, from
// either arrangement.
void AnimationTransitionMixerPlayable::CompleteTransition()
{
    AnimationPlayable* in0 = GetAnimationInputPlayable(this, 0);
    AnimationPlayable* in1 = GetAnimationInputPlayable(this, 1);
    AnimationPlayable* in2 = GetAnimationInputPlayable(this, 2);
    // Normal arrangement: current, next, cache becomes next, current, cache. The two state mixers
    // trade places and are used in turn.
    if (m_CacheIndex == 2)
    {
        // Read before the ports are rearranged: it is the weight the next mixer had reached.
        const float currentWeight = GetInputWeight(1);
        Arrange(in1, in0, in2);
        // The former current mixer plays nothing until a state is set on it again.
        if (in0 != nullptr)
        {
            // Stops one short of the end: with five inputs, 0 to 3 are silenced and the last keeps
            // its weight.
            for (int32_t i = 0; i + 1 < in0->GetInputCount(); ++i)
            {
                in0->SetInputWeight(i, 0.0f);
                if (AnimationPlayable* clip = GetAnimationInputPlayable(in0, i))
                    clip->SetClip(nullptr);
            }
        }
        // The new current mixer keeps its weight, so 0.7 stays 0.7; at 0 the layer would go
        // silent, so it becomes 1.
        SetInputWeight(0, currentWeight > 0.0f ? currentWeight : 1.0f);
    }
    else
    {
        // Cache on 0, next on 1, displaced current on 2: next, displaced, cache.
        Arrange(in1, in2, in0);
        // The index must change together with the ports, because GetCachePlayable and
        // InterruptToCache find the cache through it.
        m_CacheIndex = 2;
        if (in0 != nullptr)
            in0->SetCachedFootIK(false);
        SetInputWeight(0, 1.0f);
    }
    // At zero weight Mix skips these inputs, though they stay connected for the next transition.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Switches port 0 between the live current mixer and the frozen pose. Asking for the arrangement
// already in place does nothing.
void AnimationTransitionMixerPlayable::PlayFromCache(bool enable, bool footIK)
{
    if (m_CacheIndex == 2 && enable)
    {
        m_Interrupted = false;
        AnimationPlayable* current = GetAnimationInputPlayable(this, 0);
        AnimationPlayable* next = GetAnimationInputPlayable(this, 1);
        AnimationPlayable* cache = GetAnimationInputPlayable(this, 2);
        const float w0 = GetInputWeight(0);
        const float w1 = GetInputWeight(1);
        if (cache != nullptr)
            cache->SetCachedFootIK(footIK);
        // Weights belong to ports here: at 0.3 and 0.7 the cache takes over the 0.3 and the next
        // mixer keeps 0.7, so the blend ratio does not jump. The displaced mixer waits silently on
        // port 2.
        Arrange(cache, next, current);
        SetInputWeight(0, w0);
        SetInputWeight(1, w1);
        SetInputWeight(2, 0.0f);
        m_CacheIndex = 0;
    }
    else if (m_CacheIndex == 0 && !enable)
        CompleteTransition();
}

// Only arranges the ports so that the transition goes on from the frozen pose. The pose itself is
// copied in the cache's prepare step, after a capture request.
void AnimationTransitionMixerPlayable::InterruptToCache(bool footIK, bool interrupted)
{
    m_Interrupted = interrupted;
    AnimationPlayable* cache = GetAnimationInputPlayable(this, m_CacheIndex);
    AnimationPlayable* first = GetAnimationInputPlayable(this, 0);
    AnimationPlayable* next = GetAnimationInputPlayable(this, 1);
    if (cache != nullptr)
        cache->SetCachedFootIK(footIK);
    const float w0 = GetInputWeight(0);
    const float w1 = GetInputWeight(1);
    // When a transition already running from the cache is interrupted again, the cache is on port
    // 0 and nothing moves. Arranging then would connect it to ports 0 and 2 at once.
    if (cache != first)
        Arrange(cache, next, first);
    SetInputWeight(0, w0);
    SetInputWeight(1, w1);
    // The displaced mixer stays connected but silent, so CompleteTransition can put it back on
    // port 1.
    SetInputWeight(2, 0.0f);
    m_CacheIndex = 0;
}
