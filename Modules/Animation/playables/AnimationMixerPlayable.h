// Blending by input weight: the mixer (any number of inputs, weights never normalised: a sum
// below 1 is filled with the defaults), the three-input transition mixer the controller places
// over each layer's current and next state mixers and a frozen pose, and the pose cache that
// freezes the animator's last output on request and plays it back.
#pragma once

#include "Modules/Animation/playables/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    // The playable as this class, null for another class: scripts hand in handles of any kind.
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    static AnimationMixerPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AnimationMixerPlayable*>(playable) : nullptr;
    }
    AnimationMixerPlayable() = default;
    explicit AnimationMixerPlayable(int32_t inputCount) { SetInputCount(inputCount); }
    ~AnimationMixerPlayable() override;

    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void AllocateCaches(const AnimationEvaluationConstant& constant) override;
    void DeallocateCaches() override;

private:
    void Mix(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output, bool rootMotionPass);

    // Each input's result and the per-value weights of a blend. One graph is evaluated by one job
    // at a time, so the pass can keep them between frames instead of allocating them each time.
    AnimationEvaluationOutput* m_Scratch = nullptr;
    ValueArrayWeight* m_ScratchWeights = nullptr;
};

class AnimationPoseCachePlayable final : public AnimationPlayable
{
public:
    ~AnimationPoseCachePlayable() override;

    // The step asks for a capture of the pose the layer had.
    void SetActive(bool active) override
    {
        if (active)
            m_CaptureRequested = true;
    }
    void AllocateCaches(const AnimationEvaluationConstant& constant) override;
    void DeallocateCaches() override;
    void PrepareEvaluation(const AnimationEvaluationConstant& constant, const AnimationEvaluationOutput* previousOutput) override;
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;

    bool GetCaptureRequested() const { return m_CaptureRequested; }
    void SetCachedFootIK(bool footIK) override { m_FootIK = footIK; }
    bool GetFootIK() const { return m_FootIK; }
    const AnimationEvaluationOutput* GetCache() const { return m_Cache; }

private:
    AnimationEvaluationOutput* m_Cache = nullptr;
    bool m_CaptureRequested = false;
    bool m_FootIK = false;
};

// Inputs: 0 the current state mixer, 1 the next, 2 the pose cache; while the layer plays from the
// frozen pose the cache is on 0 and the displaced current mixer on 2.
class AnimationTransitionMixerPlayable final : public AnimationMixerPlayable, public StateMachineMotionSetMixer
{
public:
    AnimationTransitionMixerPlayable() : AnimationMixerPlayable(3) {}

    // The step's view of the three ports.
    StateMachinePlayable* GetStateMixer(bool current) const override { return GetAnimationInputPlayable(this, current ? 0 : 1); }
    StateMachinePlayable* GetInterruptionInput() const override { return GetCachePlayable(); }
    void BeginInterruption(bool ikOnFeet, bool currentEmpty) override { InterruptToCache(ikOnFeet, currentEmpty); }
    void FinishTransition() override { CompleteTransition(); }
    bool IsCurrentEmpty() const override { return m_Interrupted; }

    AnimationPlayable* GetOtherStateMixer(bool next) const { return GetAnimationInputPlayable(this, next ? 0 : 1); }
    AnimationPlayable* GetCachePlayable() const { return GetAnimationInputPlayable(this, m_CacheIndex); }
    int32_t GetCacheIndex() const { return m_CacheIndex; }
    void SetCacheIndex(int32_t index) { m_CacheIndex = ((index % 3) + 3) % 3; }
    bool GetInterrupted() const { return m_Interrupted; }

    void CompleteTransition();
    void PlayFromCache(bool enable, bool footIK);
    void InterruptToCache(bool footIK, bool interrupted);

private:
    // Puts the three playables on ports 0, 1 and 2 without counting as a topology change.
    void Arrange(AnimationPlayable* port0, AnimationPlayable* port1, AnimationPlayable* port2);

    int32_t m_CacheIndex = 2;
    bool m_Interrupted = false;
};
