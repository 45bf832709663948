// The leaf of every animation graph: one clip played at the playable's local time. It maps that
// time into the clip (start, stop, loop, cycle offset, speed and direction), evaluates the curves
// into the output's values through the clip's binding, computes the clip's root motion and, for a
// humanoid, its human pose, and reports its clip and time window for event firing.
#pragma once

#include "Modules/Animation/playables/AnimationPlayable.h"

struct AvatarInput;
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipOutput;
struct ClipValueBinding;
struct MotionOutput;

class AnimationClipPlayable final : public AnimationPlayable
{
public:
    // The playable as this class, null for another class: scripts hand in handles of any kind.
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    static AnimationClipPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AnimationClipPlayable*>(playable) : nullptr;
    }
    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    void SetTime(double time) override;
    void AdvanceTime(double delta) override;

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void GatherClipStates(float weight, dynamic_array<AnimationClipState>& states) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateCaches(const AnimationEvaluationConstant& constant) override;
    void DeallocateCaches() override;
    Object* GetAnimatorController() const override;
    void SetClipOption(float weight) override { m_PreviousGatherWeight = weight; }

    // The state machine step's view.
    AnimationClip* GetClip() const override { return m_AnimationClip; }
    // A different clip flags the subtree for rebinding; the same clip does nothing.
    void SetClip(AnimationClip* clip) override;
    ClipPlayableStateFields* GetClipPlayableFields() override { return &m_Fields; }

    ClipPlayableStateFields& GetFields() { return m_Fields; }
    bool GetApplyFootIK() const { return m_Fields.m_ApplyFootIK; }
    void SetApplyFootIK(bool apply) { m_Fields.m_ApplyFootIK = apply; }
    bool GetRemoveStartOffset() const { return m_RemoveStartOffset; }
    void SetRemoveStartOffset(bool remove) { m_RemoveStartOffset = remove; }
    float GetPreviousTime() const { return m_PreviousTime; }
    float GetNormalizedClipTime() const { return m_NormalizedClipTime; }
    const ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }

private:
    float GetClipLength() const;
    // Additive values relative to the clip's reference, and the loop-blend correction at the
    // current position in the cycle; rootOnly limits both to the root transform.
    void CorrectValues(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, bool rootOnly) const;
    // Where the frame's match target stands at its target time, relative to the current motion.
    void EvaluateMatchTarget(const AnimationEvaluationConstant& constant, const AvatarInput& frame, float time, MotionOutput& record) const;
    void EvaluateValues(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output, const ValueArrayMask* inputMask) const;

    const ClipMuscleConstant* m_ClipConstant = nullptr;
    const ClipValueBinding* m_ClipBinding = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
    MotionOutput* m_MotionCache = nullptr;
    float m_NormalizedClipTime = 0.0f;
    bool m_RootMotionDone = false;
    float m_PreviousTime = 0.0f;
    float m_PreviousGatherWeight = 0.0f;
    // Speed, mirror, cycle offset, foot IK, default values, parameter times and the state.
    ClipPlayableStateFields m_Fields;
    AnimationClip* m_AnimationClip = nullptr;
    bool m_RemoveStartOffset = false;
    bool m_HasHumanCurves = false;
    bool m_HasRootCurves = false;
};
