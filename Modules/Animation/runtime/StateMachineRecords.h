// The records of one state machine's step: its persistent memory, the go-to-state request of a
// layer, the step's input, its output (message sets, mixers, flags) and its workspace (the
// per-motion-set blend tree records, the parameter layout, the trigger resets).
#pragma once

#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

struct AnimationSet;
struct BlendTreeInput;
struct BlendTreeOutput;
struct BlendTreeWorkspace;
struct ValueArray;
struct ValueArrayConstant;
class StateMachineMessageDispatcher;
class StateMachineMotionSetMixer;

// A bit set of state events; kStateMessageNotSet until the step writes one of its three sets.
enum StateMessage : int32_t
{
    kStateMessageEnter = 1,
    kStateMessageExit = 2,
    kStateMessageUpdate = 4,
    kStateMessageMove = 8,
    kStateMessageIK = 16,
    kStateMessageStateMachineEnter = 32,
    kStateMessageStateMachineExit = 64,
    kStateMessageNotSet = 128,
};
inline constexpr int32_t kStateMessagesEnter = kStateMessageEnter | kStateMessageMove | kStateMessageIK;
inline constexpr int32_t kStateMessagesExit = kStateMessageExit | kStateMessageMove | kStateMessageIK;
inline constexpr int32_t kStateMessagesUpdate = kStateMessageUpdate | kStateMessageMove | kStateMessageIK;
static_assert(kStateMessagesEnter == 25 && kStateMessagesExit == 26 && kStateMessagesUpdate == 28, "the three message sets");

// m_TransitionType bits: a transition started, passed an entry selector, passed an exit selector.
enum TransitionTypeBits : uint32_t
{
    kTransitionTypeNormal = 1,
    kTransitionTypeEntry = 2,
    kTransitionTypeExit = 4,
};

// A layer's pending request to go to a state. m_StateID 0 asks the state evaluated next to take
// the time fields.
struct GotoStateInfo
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TimeOffset = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    bool m_FixedTransition = false;
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    // An offset pointer, so that a memory copied as one block stays valid.
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = kTransitionTypeNormal;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_ExitStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_NextStateBaseDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    float* GetMotionSetAutoWeights() const { return m_MotionSetAutoWeightArray.Get(); }
};
static_assert(sizeof(StateMachineMemory) == 112, "nine words, seventeen floats and seven flags");

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const AnimationSet* m_AnimationSet = nullptr;
    float m_Speed = 1.0f;
    const ValueArray* m_Values = nullptr;
    // Per motion set: how much its layer counts for a state's duration.
    const float* m_MotionSetTimingWeights = nullptr;
    GotoStateInfo* m_GotoState = nullptr;
    int32_t m_FirstEval = 0;
    StateMachineMessageDispatcher* m_Dispatcher = nullptr;
    int32_t m_LayerIndex = 0;
};

struct StateMachineOutput
{
    int32_t m_CurrentStateMessages = kStateMessageNotSet;
    int32_t m_NextStateMessages = kStateMessageNotSet;
    int32_t m_ExitStateMessages = kStateMessageNotSet;
    // One motion-set mixer per motion set of the state machine; the count bounds every use.
    StateMachineMotionSetMixer* const* m_Mixers = nullptr;
    uint32_t m_MixerCount = 0;
    bool m_IKOnFeet = false;
    bool m_EmptyInputActive = false;
    bool m_Interrupted = false;
    bool m_TransitionEnded = false;

    StateMachineMotionSetMixer* GetMixer(uint32_t motionSet) const
    {
        return m_Mixers != nullptr && motionSet < m_MixerCount ? m_Mixers[motionSet] : nullptr;
    }
};

// The blend tree records of each motion set, each with room for the state machine's largest tree.
struct StateMachineMotionWorkspace
{
    BlendTreeInput** m_BlendTreeInputs = nullptr;
    BlendTreeOutput** m_BlendTreeOutputs = nullptr;
    BlendTreeWorkspace** m_BlendTreeWorkspaces = nullptr;
    uint32_t m_MotionSetCount = 0;
};

struct StateMachineWorkspace
{
    StateMachineMotionWorkspace* m_MotionWorkspace = nullptr;
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    // One flag per entry of the parameters' bool group: triggers to clear after the step.
    bool* m_TriggerResets = nullptr;
    uint32_t m_TriggerResetCount = 0;
};
