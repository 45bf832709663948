// What the state machine step drives of a controller's playables, and nothing more: input lists
// and weights, the per-motion-set mixers with their three ports (0 the current state's mixer, 1
// the next state's, 2 the interruption input; after an interruption begins, the interruption
// input on 0 and the former current mixer on 2), the clip a clip playable plays, the fields the
// step writes on it, and the active flag. The controller playable implements it over real
// playables; the step reaches a playable only through it.
#pragma once

#include <cstdint>

class AnimationClip;
struct StateMachineMemory;

// The fields of a clip playable that the state machine sets for the state the clip belongs to.
struct ClipPlayableStateFields
{
    // From the state's motions: the clip's speed, mirror flag and cycle offset.
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // The state the clip belongs to.
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    bool m_Loop = false;
    // From the state's evaluation.
    bool m_ApplyFootIK = true;
    // The normalized times a time parameter drove the state with; a negative previous value
    // means no time parameter.
    float m_PreviousParameterTime = -1.0f;
    float m_ParameterTime = -1.0f;
    const StateMachineMemory* m_StateMachineMemory = nullptr;
    // Seconds: the local time before this step.
    float m_PreviousTime = 0.0f;
    float m_NormalizedTime = 0.0f;
    bool m_WriteDefaultValues = true;
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 1.0f;
    float m_StateSpeedMultiplier = 1.0f;
};

class StateMachinePlayable
{
public:
    int32_t GetInputCount() const { return DoGetInputCount(); }
    // Null for an index out of range or an input without a playable.
    StateMachinePlayable* GetInput(int32_t index) const
    {
        return index >= 0 && index < DoGetInputCount() ? DoGetInput(index) : nullptr;
    }
    // Ignored for an index not below the input count and for a negative (or NaN) weight.
    void SetInputWeight(int32_t index, float weight)
    {
        if (index >= 0 && index < DoGetInputCount() && weight >= 0.0f)
            DoSetInputWeight(index, weight);
    }
    // -1 for an index out of range.
    float GetInputWeight(int32_t index) const
    {
        return index >= 0 && index < DoGetInputCount() ? DoGetInputWeight(index) : -1.0f;
    }

    virtual void SetActive(bool active) = 0;
    // The clip of a clip playable that plays one; null for any other playable.
    virtual AnimationClip* GetClip() const { return nullptr; }
    // A clip playable takes the clip when it differs and flags itself for rebinding; the same
    // clip, or any other playable, does nothing.
    virtual void SetClip(AnimationClip*) {}
    // The fields of a clip playable; null for any other playable.
    virtual ClipPlayableStateFields* GetClipPlayableFields() { return nullptr; }
    // Through the playable's time setter, in seconds.
    virtual void SetLocalTime(double) {}

protected:
    ~StateMachinePlayable() = default;
    virtual int32_t DoGetInputCount() const = 0;
    virtual StateMachinePlayable* DoGetInput(int32_t index) const = 0;
    virtual float DoGetInputWeight(int32_t index) const = 0;
    virtual void DoSetInputWeight(int32_t index, float weight) = 0;
};

// Virtual: an animation playable that is a motion-set mixer has one StateMachinePlayable part.
class StateMachineMotionSetMixer : public virtual StateMachinePlayable
{
public:
    // The playable at port 0 (current) or port 1 (next).
    virtual StateMachinePlayable* GetStateMixer(bool current) const = 0;
    // The playable at the interruption port.
    virtual StateMachinePlayable* GetInterruptionInput() const = 0;
    // Keeps currentEmpty as the empty-current flag and the foot IK flag on the interruption
    // input, puts the interruption input on port 0 and the current mixer on port 2 at weight 0.
    virtual void BeginInterruption(bool ikOnFeet, bool currentEmpty) = 0;
    // Without an interruption the next mixer becomes current and the former current mixer's
    // clip inputs get weight 0 and no clip; after one, ports 1, 2 and the interruption input
    // move back to 0, 1 and 2. Ports 1 and 2 then weigh 0.
    virtual void FinishTransition() = 0;
    virtual bool IsCurrentEmpty() const = 0;

protected:
    ~StateMachineMotionSetMixer() = default;
};

inline StateMachinePlayable* GetStateMixer(const StateMachineMotionSetMixer& mixer, bool current)
{
    return mixer.GetStateMixer(current);
}
inline StateMachinePlayable* GetInterruptionInput(const StateMachineMotionSetMixer& mixer)
{
    return mixer.GetInterruptionInput();
}
inline void BeginInterruption(StateMachineMotionSetMixer& mixer, bool ikOnFeet, bool currentEmpty)
{
    mixer.BeginInterruption(ikOnFeet, currentEmpty);
}
inline void FinishTransition(StateMachineMotionSetMixer& mixer)
{
    mixer.FinishTransition();
}
inline void SetClip(StateMachinePlayable& playable, AnimationClip* clip)
{
    playable.SetClip(clip);
}
