/*
 * Plays an animator controller as one animation playable. It owns the controller's runtime blocks
 * (input, memory, workspace) and a private sub-graph of mixers, clips and pose caches laid out
 * from the controller constant. PrepareFrame steps the state machines, whose outputs hold pointers
 * to the transition mixers, and then sets the layer weights; the two passes run the sub-graph and
 * exchange curve-driven parameters with it. A new controller replaces everything in a fixed order:
 * old behaviours and blocks go, then blocks, sub-graph and behaviours are made. Script callbacks
 * can reset the playable midway, so validity is tested again after them.
 */
#include "Modules/Animation/playables/AnimatorControllerPlayable.h"

#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/ControllerConstants.h"
#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/playables/AnimationMixerPlayable.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/ControllerMemoryTransfer.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/StateMachine.h"
#include "Modules/Animation/runtime/StateMachineRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

const char AnimatorControllerPlayable::kClassTag = 0;

namespace
{
    // Hide flags of a behaviour copied for one playable: not saved, not shown, not editable.
    constexpr uint32_t kInstantiatedBehaviourHideFlags = 61;
    // What the playables of the private sub-graph forbid scripts to change.
    constexpr uint32_t kSubGraphCapabilities = kPlayableInputsLocked | kPlayableWeightsLocked | kPlayableDestroyLocked;
    // The destroy lock is left out here, unlike for the playables of the sub-graph.
    constexpr uint32_t kControllerCapabilities = kPlayableInputsLocked | kPlayableWeightsLocked;
}

AnimatorControllerPlayable::AnimatorControllerPlayable() : m_Dispatcher(this)
{
    SetCapabilities(kControllerCapabilities);
    m_MessageDispatcher = &m_Dispatcher;
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // The graph destroys the sub-graph's playables itself.
    AnimatorControllerPlayable::DeallocateCaches();
    // The blocks belong to m_Allocator, a base class member that is still alive in this body.
    FreeRuntime();
}

void AnimatorControllerPlayable::OnDestroy()
{
    // Goes before FreeRuntime because it clears the mixer pointers held in the workspace, which
    // FreeRuntime releases.
    DestroySubGraph();
    DestroyStateMachineBehaviours();
    FreeRuntime();
    AnimationPlayable::OnDestroy();
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetStateMachineBehaviourVectorDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

Object* AnimatorControllerPlayable::GetAnimatorController() const
{
    return m_Controller;
}

// Swaps the pointer and reports the change, but leaves the runtime blocks, the sub-graph and the
// behaviours as they are; SetAnimatorController is the full replacement.
void AnimatorControllerPlayable::SetControllerRaw(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    FlagSubtreeDirty(*this);
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    // Setting the same controller again does nothing, so the running state machines keep their
    // state.
    if (controller == m_Controller)
        return;
    // Also empties m_Behaviours, without which InstantiateStateMachineBehaviours would return
    // early and keep the old list.
    DestroyStateMachineBehaviours();
    FreeRuntime();
    m_Controller = controller;
    if (controller != nullptr)
        LoadController();
    // Called for a null controller too: it tears down the old sub-graph first and then returns, as
    // there is no constant to build from.
    BuildSubGraph();
    InstantiateStateMachineBehaviours();
    FlagSubtreeDirty(*this);
    const bool noPendingCommand = controller != nullptr && controller->GetMultiThreadedStateMachine();
    // The graph hears of this only when the value flips: gaining a multi-threaded state machine
    // asks for a new worker safety computation, losing it queues a pending command.
    if (noPendingCommand != m_NoPendingCommand)
    {
        m_NoPendingCommand = noPendingCommand;
        if (PlayableGraph* graph = GetGraph())
        {
            if (noPendingCommand)
                graph->RequestWorkerSafetyRecompute();
            else
                graph->QueuePendingCommand();
        }
    }
}

void AnimatorControllerPlayable::FreeRuntime()
{
    DestroyControllerInput(m_ControllerInput, m_Allocator);
    // A created memory and a plain block are both one block of the playable's allocator.
    DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    DestroyControllerWorkspace(m_ControllerWorkspace, m_Allocator);
    m_ControllerInput = nullptr;
    m_ControllerMemory = nullptr;
    m_ControllerWorkspace = nullptr;
    // Borrowed from the controller, so it is dropped rather than freed.
    m_ControllerConstant = nullptr;
    // Size 0 means that the memory is not one packed block; SaveState and RestoreState choose
    // their path by it.
    m_MemorySize = 0;
}

void AnimatorControllerPlayable::LoadController()
{
    const ControllerConstant* constant = m_Controller != nullptr ? m_Controller->GetControllerConstant(true) : nullptr;
    if (constant == nullptr)
    {
        ErrorStringObject(Format("The Animator Controller (%s) you have used is not valid. Animations will not play", m_Controller != nullptr ? m_Controller->GetName() : "").c_str(),
            m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
        // Leaves the runtime empty, and BuildSubGraph then finds no constant and builds nothing.
        return;
    }
    m_ControllerConstant = constant;
    m_ControllerInput = CreateControllerInput(*constant, m_Allocator);
    m_ControllerMemory = CreateControllerMemory(*constant, m_Allocator);
    m_ControllerWorkspace = CreateControllerWorkspace(*constant, m_Allocator);
    m_MemorySize = 0;
    // One missing block undoes the others and the constant, so the constant and its three blocks
    // are either all present after loading or all absent.
    if (m_ControllerInput == nullptr || m_ControllerMemory == nullptr || m_ControllerWorkspace == nullptr)
    {
        FreeRuntime();
        return;
    }
    // Every state machine reads the parameters' layout and shares the trigger resets.
    for (uint32_t i = 0; i < m_ControllerWorkspace->m_StateMachineCount; ++i)
    {
        if (StateMachineWorkspace* workspace = m_ControllerWorkspace->m_StateMachineWorkspaces[i])
        {
            workspace->m_ValuesConstant = constant->m_Values.Get();
            workspace->m_TriggerResets = m_ControllerWorkspace->m_TriggerResets;
            workspace->m_TriggerResetCount = m_ControllerWorkspace->m_TriggerResetCount;
        }
    }
}

// Uses the graph without a test, so the caller has to know there is one; BuildSubGraph checks
// before its first call.
template<class T>
T& AnimatorControllerPlayable::AddSubGraphPlayable()
{
    T* playable = NewPlayable<T>();
    GetGraph()->AddPlayable(*playable);
    playable->SetCapabilities(kSubGraphCapabilities);
    return *playable;
}

void AnimatorControllerPlayable::DestroySubGraph()
{
    // A layer mixer exists exactly while a sub-graph has been built, so it serves as the sign that
    // there is something to tear down.
    if (m_LayerMixer != nullptr && GetGraph() != nullptr)
    {
        // Everything below the controller is its own sub-graph.
        PlayableConnections::ClearInputs(*this, true);
        // Tearing down private inputs is no topology change for the animator, so this playable
        // must not ask for a rebind over it.
        ClearConnectionsChanged();
    }
    m_LayerMixer = nullptr;
    m_MotionSetStart.clear();
    m_TransitionMixers.clear();
    m_MixerPointers.clear();
    // The workspace is tested in the condition because it may be gone already, as when
    // SetAnimatorController has freed the runtime before rebuilding.
    for (uint32_t i = 0; m_ControllerWorkspace != nullptr && i < m_ControllerWorkspace->m_StateMachineCount; ++i)
        if (StateMachineOutput* output = m_ControllerWorkspace->m_StateMachineOutputs[i])
        {
            // These pointers lead into m_MixerPointers, which has just been emptied.
            output->m_Mixers = nullptr;
            output->m_MixerCount = 0;
        }
}

// Each motion set of each state machine gets one transition mixer: inputs 0 and 1 are state
// mixers, input 2 is a pose cache. A state mixer holds the clips followed by one empty pose cache.
// A state machine with 2 motion sets and 3 clips thus takes 2 transition mixers, 4 state mixers,
// 12 clips and 6 pose caches.
void AnimatorControllerPlayable::BuildSubGraph()
{
    DestroySubGraph();
    if (m_ControllerConstant == nullptr || !IsValid() || GetGraph() == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    m_LayerMixer = &AddSubGraphPlayable<AnimationLayerMixerPlayable>();
    // A destination port of -1 appends an input. A rebuild finds the input left from the last
    // build and connects to 0 again, so the controller does not gain an input with every new
    // controller.
    ConnectInternal(*m_LayerMixer, *this, -1, GetInputCount() == 0 ? -1 : 0);
    SetInputWeight(0, 1.0f);

    for (uint32_t s = 0; s < constant.m_StateMachineCount; ++s)
    {
        // Recorded even for a state machine without motion sets, so there is one start per state
        // machine. Motion set counts of 2, 0 and 3 give the starts 0, 2 and 2, and mixers 2 to 4
        // belong to the last one.
        m_MotionSetStart.push_back(uint32_t(m_TransitionMixers.size()));
        const StateMachineConstant* stateMachine = constant.GetStateMachine(s);
        const uint32_t motionSets = stateMachine != nullptr ? stateMachine->m_MotionSetCount : 0;
        // One size for all state mixers of the state machine: the largest blend tree has to fit,
        // since the same mixer serves different states over time.
        const uint32_t clips = stateMachine != nullptr ? GetLargestBlendTreeNodeCount(*stateMachine) : 0;
        for (uint32_t m = 0; m < motionSets; ++m)
        {
            AnimationTransitionMixerPlayable& transition = AddSubGraphPlayable<AnimationTransitionMixerPlayable>();
            for (int32_t side = 0; side < 2; ++side)
            {
                AnimationMixerPlayable& stateMixer = AddSubGraphPlayable<AnimationMixerPlayable>();
                for (uint32_t c = 0; c < clips; ++c)
                {
                    AnimationClipPlayable& clip = AddSubGraphPlayable<AnimationClipPlayable>();
                    ConnectInternal(clip, stateMixer, -1, -1);
                    stateMixer.SetInputWeight(int32_t(c), 0.0f);
                }
                AnimationPoseCachePlayable& empty = AddSubGraphPlayable<AnimationPoseCachePlayable>();
                ConnectInternal(empty, stateMixer, -1, -1);
                // The pose cache sits behind the clips at index clips. GatherClipStates counts on
                // it being the last input and stops one short of it.
                stateMixer.SetInputWeight(int32_t(clips), 0.0f);
                ConnectInternal(stateMixer, transition, -1, side);
            }
            AnimationPoseCachePlayable& cache = AddSubGraphPlayable<AnimationPoseCachePlayable>();
            ConnectInternal(cache, transition, -1, 2);
            // At rest the first state mixer has the full weight; the second one and the cache are
            // silent.
            transition.SetInputWeight(0, 1.0f);
            transition.SetInputWeight(1, 0.0f);
            transition.SetInputWeight(2, 0.0f);
            m_TransitionMixers.push_back(&transition);
        }
    }
    // The pointers the state machine outputs read, in the same order.
    for (AnimationTransitionMixerPlayable* transition : m_TransitionMixers)
        m_MixerPointers.push_back(transition);

    // Input l of the layer mixer has to be layer l, because UpdateLayerWeights and AllocateCaches
    // use one index for both. Exactly one input is therefore added per layer, connected or not.
    for (uint32_t l = 0; l < constant.m_LayerCount; ++l)
    {
        AnimationTransitionMixerPlayable* transition = GetStateMachinePlayable(int32_t(l));
        // A layer of a state machine that does not exist keeps an empty input.
        if (transition != nullptr)
            ConnectInternal(*transition, *m_LayerMixer, -1, -1);
        else
            m_LayerMixer->SetInputCount(m_LayerMixer->GetInputCount() + 1);
    }

    for (uint32_t s = 0; s < constant.m_StateMachineCount && s < m_ControllerWorkspace->m_StateMachineCount; ++s)
    {
        StateMachineOutput* output = m_ControllerWorkspace->m_StateMachineOutputs[s];
        const StateMachineConstant* stateMachine = constant.GetStateMachine(s);
        StateMachineMemory* memory = m_ControllerMemory->GetStateMachineMemory(s);
        if (output == nullptr || stateMachine == nullptr || memory == nullptr)
            continue;
        const uint32_t first = m_MotionSetStart[s];
        // An address inside m_MixerPointers: the array must be complete before this and must not
        // grow afterwards, since a reallocation would leave the outputs pointing at freed memory.
        output->m_Mixers = stateMachine->m_MotionSetCount != 0 ? m_MixerPointers.begin() + first : nullptr;
        output->m_MixerCount = stateMachine->m_MotionSetCount;
        int32_t reference = -1;
        // A time step of 0 prepares the state machine without moving time on.
        const StateMachineInput input = MakeStateMachineInput(s, 0.0f, reference);
        if (m_ControllerWorkspace->m_StateMachineWorkspaces[s] != nullptr)
            PrepareStateMachine(*stateMachine, input, *output, *memory, *m_ControllerWorkspace->m_StateMachineWorkspaces[s]);
    }
    UpdateLayerWeights();
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() && m_ControllerConstant != nullptr ? int32_t(m_ControllerConstant->m_LayerCount) : 0;
}

// A layer names a state machine and a motion set within it; the start of that machine plus the
// motion set is the mixer's index. With the starts 0 and 2, motion set 1 of state machine 1 is
// mixer 3. Each index is checked on the way, and one that does not fit gives null, which
// BuildSubGraph turns into an empty layer input.
AnimationTransitionMixerPlayable* AnimatorControllerPlayable::GetStateMachinePlayable(int32_t layer) const
{
    if (m_ControllerConstant == nullptr || layer < 0 || uint32_t(layer) >= m_ControllerConstant->m_LayerCount)
        return nullptr;
    const LayerConstant* constant = m_ControllerConstant->GetLayer(uint32_t(layer));
    if (constant == nullptr || constant->m_StateMachineIndex >= m_MotionSetStart.size())
        return nullptr;
    const StateMachineConstant* stateMachine = m_ControllerConstant->GetStateMachine(constant->m_StateMachineIndex);
    if (stateMachine == nullptr || constant->m_StateMachineMotionSetIndex >= stateMachine->m_MotionSetCount)
        return nullptr;
    const uint32_t index = m_MotionSetStart[constant->m_StateMachineIndex] + constant->m_StateMachineMotionSetIndex;
    return index < m_TransitionMixers.size() ? m_TransitionMixers[index] : nullptr;
}

const StateMachineConstant* AnimatorControllerPlayable::GetStateMachineConstant(int32_t layer) const
{
    if (m_ControllerConstant == nullptr || layer < 0 || uint32_t(layer) >= m_ControllerConstant->m_LayerCount)
        return nullptr;
    const LayerConstant* constant = m_ControllerConstant->GetLayer(uint32_t(layer));
    return constant != nullptr ? m_ControllerConstant->GetStateMachine(constant->m_StateMachineIndex) : nullptr;
}

// Layers that name the same state machine get the same memory, so a change made through one of
// them shows in the others.
StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMemory(int32_t layer) const
{
    if (m_ControllerConstant == nullptr || m_ControllerMemory == nullptr || layer < 0 || uint32_t(layer) >= m_ControllerConstant->m_LayerCount)
        return nullptr;
    const LayerConstant* constant = m_ControllerConstant->GetLayer(uint32_t(layer));
    return constant != nullptr ? m_ControllerMemory->GetStateMachineMemory(constant->m_StateMachineIndex) : nullptr;
}

// Takes a state machine index, not a layer; GatherClipStates maps the layer first.
const StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t stateMachine) const
{
    if (!IsValid() || m_ControllerWorkspace == nullptr || stateMachine >= m_ControllerWorkspace->m_StateMachineCount)
        return nullptr;
    return m_ControllerWorkspace->m_StateMachineOutputs[stateMachine];
}

// Gathers what one step of one state machine reads. The controller constant and the three blocks
// must exist, since they are not tested here. The timing weights lie in a single workspace array
// that the next call writes over, so an input has to be used before another is made.
// referenceLayer receives the first layer playing motion set 0 of the machine, or -1.
StateMachineInput AnimatorControllerPlayable::MakeStateMachineInput(uint32_t stateMachine, float deltaTime, int32_t& referenceLayer)
{
    StateMachineInput input;
    input.m_DeltaTime = deltaTime;
    AnimationSetBindings* bindings = m_Controller != nullptr ? m_Controller->GetAnimationSetBindings() : nullptr;
    input.m_AnimationSet = bindings != nullptr ? bindings->clipBindings : nullptr;
    input.m_Speed = m_ControllerInput->m_Speed;
    input.m_Values = m_ControllerMemory->m_Values.Get();
    // Set just during the first update; AdvanceStartState ends that phase.
    input.m_FirstEval = m_ControllerMemory->m_FirstEval == kControllerFirstUpdate ? 1 : 0;
    input.m_Dispatcher = m_MessageDispatcher;
    float* timing = m_ControllerWorkspace->m_MotionSetTimingWeights;
    referenceLayer = -1;
    for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount; ++l)
    {
        const LayerConstant* layer = m_ControllerConstant->GetLayer(l);
        if (layer == nullptr || layer->m_StateMachineIndex != stateMachine)
            continue;
        const uint32_t motionSet = layer->m_StateMachineMotionSetIndex;
        if (timing == nullptr || motionSet >= m_ControllerWorkspace->m_MotionSetTimingWeightCount)
            continue;
        // Motion set 0 always counts fully for timing. Any other set counts with its layer's
        // weight if that layer affects timing and with 0 if not: a second set at weight 0.5 that
        // does and a third that does not give 1, 0.5 and 0.
        if (motionSet == 0)
        {
            timing[0] = 1.0f;
            if (referenceLayer < 0)
                referenceLayer = int32_t(l);
        }
        else
            timing[motionSet] = layer->m_SyncedLayerAffectsTiming ? m_ControllerMemory->m_LayerWeights[l] : 0.0f;
    }
    input.m_MotionSetTimingWeights = timing;
    // Falls back to layer 0 when no layer plays motion set 0, so the layer index passed on is
    // never negative.
    const int32_t requestLayer = referenceLayer >= 0 ? referenceLayer : 0;
    input.m_GotoState = m_ControllerInput->m_GotoStateInfos != nullptr && uint32_t(requestLayer) < m_ControllerConstant->m_LayerCount ? &m_ControllerInput->m_GotoStateInfos[requestLayer] : nullptr;
    input.m_LayerIndex = requestLayer;
    return input;
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    // Starts from false each step, so the flag tells of this step alone.
    m_StateChanged = false;
    if (!IsValid() || m_ControllerConstant == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    for (uint32_t s = 0; s < constant.m_StateMachineCount && s < m_ControllerWorkspace->m_StateMachineCount; ++s)
    {
        const StateMachineConstant* stateMachine = constant.GetStateMachine(s);
        StateMachineMemory* memory = m_ControllerMemory->GetStateMachineMemory(s);
        StateMachineOutput* output = m_ControllerWorkspace->m_StateMachineOutputs[s];
        StateMachineWorkspace* workspace = m_ControllerWorkspace->m_StateMachineWorkspaces[s];
        if (stateMachine == nullptr || memory == nullptr || output == nullptr || workspace == nullptr)
            continue;
        int32_t reference = -1;
        const StateMachineInput input = MakeStateMachineInput(s, deltaTime, reference);
        EvaluateStateMachine(*stateMachine, input, *output, *memory, *workspace);
        // A behaviour reset the controller meanwhile: nothing below may be touched.
        if (!IsValid() || (m_MessageDispatcher != nullptr && !m_MessageDispatcher->IsValid()))
            return;
        // The not-set value is ruled out before the enter bit is tested, otherwise its own bits
        // could pass for an entry.
        const bool entered = (output->m_CurrentStateMessages != kStateMessageNotSet && (output->m_CurrentStateMessages & kStateMessageEnter) != 0) ||
            (output->m_NextStateMessages != kStateMessageNotSet && (output->m_NextStateMessages & kStateMessageEnter) != 0);
        // Accumulates over the state machines: one interruption, finished transition or entered
        // state marks the whole controller, and PrepareFrame passes that to the top of the chain.
        m_StateChanged = m_StateChanged || memory->m_InInterruptedTransition || output->m_Interrupted || output->m_TransitionEnded || entered;
    }
    // Triggers a transition consumed are reset once every state machine has seen them.
    ValueArray* values = m_ControllerMemory->m_Values.Get();
    // Entry i of the resets belongs to bool parameter i, hence the bound on both counts.
    for (uint32_t i = 0; i < m_ControllerWorkspace->m_TriggerResetCount && values != nullptr && i < values->m_BoolCount; ++i)
    {
        if (m_ControllerWorkspace->m_TriggerResets[i])
        {
            values->m_BoolValues[i] = false;
            // The request is cleared along with the value; left standing, it would wipe a trigger
            // set for a later frame.
            m_ControllerWorkspace->m_TriggerResets[i] = false;
        }
    }
    // Comes after the steps because it reads the motion set weights from the state machines'
    // memory.
    UpdateLayerWeights();
}

void AnimatorControllerPlayable::UpdateLayerWeights()
{
    if (m_LayerMixer == nullptr || !IsValid() || m_ControllerConstant == nullptr)
        return;
    for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount && int32_t(l) < m_LayerMixer->GetInputCount(); ++l)
    {
        const LayerConstant* layer = m_ControllerConstant->GetLayer(l);
        if (layer == nullptr)
            continue;
        AnimationLayerInfo& info = m_LayerMixer->GetLayer(int32_t(l));
        info.additive = layer->m_LayerBlendingMode == 1;
        // The first layer plays at full weight whatever weight the memory holds for it.
        if (l == 0)
        {
            m_LayerMixer->SetInputWeight(0, 1.0f);
            info.weight = 1.0f;
            continue;
        }
        const float w = m_ControllerMemory->m_LayerWeights[l];
        const StateMachineMemory* memory = m_ControllerMemory->GetStateMachineMemory(layer->m_StateMachineIndex);
        const float* autoWeights = memory != nullptr ? memory->GetMotionSetAutoWeights() : nullptr;
        // Without state memory, or with a motion set beyond its count, the factor is 0 and the
        // layer is silent.
        const float m = autoWeights != nullptr && layer->m_StateMachineMotionSetIndex < memory->m_MotionSetCount ? autoWeights[layer->m_StateMachineMotionSetIndex] : 0.0f;
        // The mixer input gets the product while the layer info keeps the plain layer weight: a
        // layer weight of 0.5 and a motion set weight of 0.8 give an input weight of 0.4 and an
        // info weight of 0.5.
        m_LayerMixer->SetInputWeight(int32_t(l), m * w);
        info.weight = w;
    }
}

// The start state goes from not started to first update in PrepareFrame, at the first step that is
// not 0, and on to running in AdvanceStartState. Without memory the controller counts as not
// started.
int32_t AnimatorControllerPlayable::GetStartState() const
{
    return m_ControllerMemory != nullptr ? m_ControllerMemory->m_FirstEval : kControllerNotStarted;
}

void AnimatorControllerPlayable::SetStartState(int32_t state)
{
    if (m_ControllerMemory != nullptr)
        m_ControllerMemory->m_FirstEval = state;
}

void AnimatorControllerPlayable::AdvanceStartState()
{
    // Only the first update moves on; a controller that has not started stays so until
    // PrepareFrame sees time pass.
    if (IsValid() && m_ControllerMemory->m_FirstEval == kControllerFirstUpdate)
        m_ControllerMemory->m_FirstEval = kControllerRunning;
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableVisit& visit)
{
    AnimationPlayable::PrepareFrame(visit);
    // During playback the memory comes from RestoreState, and a step would overwrite the restored
    // frame.
    if (!IsValid() || GetAnimationInputPlayable(this, 0) == nullptr || m_ControllerMemory->m_InPlayback)
        return;
    const float deltaTime = float(visit.frame->deltaTime);
    // A step of exactly 0 does not start the controller, though the state machines are still
    // evaluated below.
    if (m_ControllerMemory->m_FirstEval == kControllerNotStarted && deltaTime != 0.0f)
        m_ControllerMemory->m_FirstEval = kControllerFirstUpdate;
    UpdateStateMachines(deltaTime);
    if (AnimationPlayable* top = FindChainTop(*this))
    {
        // The flags on the top are raised here but never lowered, so controllers under the same
        // top cannot erase each other's marks.
        if (m_BindingsDirty || !m_CachesAllocated || m_SubtreeDirty)
            top->SetSubtreeDirty(true);
        if (m_StateChanged)
            top->SetStateChanged(true);
    }
}

void AnimatorControllerPlayable::AllocateCaches(const AnimationEvaluationConstant& constant)
{
    // Skipped once the caches exist, which keeps a repeated call from leaking m_DefaultValues. The
    // base call at the end sets the flag tested here, so it has to stay last.
    if (!m_CachesAllocated && m_Controller != nullptr && IsValid() && constant.m_ValueConstant != nullptr)
    {
        if (m_LayerMixer != nullptr)
            for (uint32_t l = 0; l < m_ControllerConstant->m_LayerCount && int32_t(l) < m_LayerMixer->GetInputCount(); ++l)
                if (const LayerConstant* layer = m_ControllerConstant->GetLayer(l))
                    m_LayerMixer->SetLayerMask(int32_t(l), layer->m_BodyMask, layer->m_SkeletonMask.Get());
        // A private copy, because the current parameter values are written into its curve slots
        // and the animator's defaults must stay as they are.
        m_DefaultValues = AllocateValueArray(*constant.m_ValueConstant, m_Allocator);
        if (m_DefaultValues != nullptr && constant.m_DefaultValues != nullptr)
            ValueArrayCopy(*constant.m_DefaultValues, *m_DefaultValues);
        const ValueArrayConstant* parameters = m_ControllerConstant->m_Values.Get();
        if (constant.m_SetBindings != nullptr && parameters != nullptr && parameters->m_ValueCount != 0)
        {
            // Entry p will hold the float curve that drives parameter p, negative for none. The
            // resize leaves the entries unset, so FindParameterCurves is relied on to fill each
            // one.
            m_ParameterCurves.resize_uninitialized(parameters->m_ValueCount);
            FindParameterCurves(*parameters, *constant.m_SetBindings, m_ParameterCurves.data());
            bool any = false;
            for (int32_t curve : m_ParameterCurves)
                any = any || curve >= 0;
            // An empty list is how both passes recognise a controller without curve-driven
            // parameters.
            if (!any)
                m_ParameterCurves.clear();
            else if (m_DefaultValues != nullptr)
                WriteParametersToCurves(*m_DefaultValues);
        }
        m_Dispatcher.Bind(constant.m_Animator, this);
    }
    AnimationPlayable::AllocateCaches(constant);
}

void AnimatorControllerPlayable::DeallocateCaches()
{
    // Tested before the base call below clears the flag, so a second call frees nothing again.
    if (m_CachesAllocated)
    {
        FreeValueArray(m_DefaultValues, m_Allocator);
        m_DefaultValues = nullptr;
        m_ParameterCurves.clear();
    }
    AnimationPlayable::DeallocateCaches();
}

// Hands the visitor each curve index with a reference to the parameter's value, so one walk serves
// both directions of the exchange. The reference can be written to although the method is const,
// since the values lie behind a pointer.
template<class Visit>
void AnimatorControllerPlayable::ForEachParameterCurve(Visit visit) const
{
    ValueArray* parameters = m_ControllerMemory != nullptr ? m_ControllerMemory->m_Values.Get() : nullptr;
    const ValueArrayConstant* layout = m_ControllerConstant != nullptr ? m_ControllerConstant->m_Values.Get() : nullptr;
    if (parameters == nullptr || layout == nullptr)
        return;
    const ValueConstant* entries = layout->m_ValueArray.Get();
    for (uint32_t p = 0; p < m_ParameterCurves.size() && p < layout->m_ValueCount; ++p)
    {
        const int32_t curve = m_ParameterCurves[p];
        // Values are stored by type, so a parameter's slot can differ from its place in the list:
        // with a bool first and a float second, the float is parameter 1 but may sit in float slot
        // 0.
        const uint32_t slot = entries[p].m_Index;
        if (curve >= 0 && slot < parameters->m_FloatCount)
            visit(uint32_t(curve), parameters->m_FloatValues[slot]);
    }
}

// Parameter to curve: a curve that no clip writes then shows the parameter's present value instead
// of the bound default.
void AnimatorControllerPlayable::WriteParametersToCurves(ValueArray& values) const
{
    ForEachParameterCurve([&](uint32_t curve, float& parameter) {
        if (curve < values.m_FloatCount)
            values.m_FloatValues[curve] = parameter;
    });
}

// Curve to parameter, only where the mask says the curve was written; otherwise a value set by
// other means would be replaced by one that no clip produced.
void AnimatorControllerPlayable::ReadParametersFromCurves(const ValueArray& values, const ValueArrayMask& written)
{
    ForEachParameterCurve([&](uint32_t curve, float& parameter) {
        if (curve < values.m_FloatCount && curve < written.m_FloatCount && written.m_FloatValues[curve] != 0)
            parameter = values.m_FloatValues[curve];
    });
}

namespace
{
    // Curve-driven parameters are evaluated by the root-motion pass (so that the state machines
    // of the next frame see them) and kept out of the pose pass.
    void MaskParameterCurves(const dynamic_array<int32_t>& curves, AnimationEvaluationInput& input, uint8_t byte)
    {
        // Switched on even without a mask and for either byte; the mask alone then tells which
        // values take part.
        input.m_EvaluateValues = true;
        if (input.m_EvaluationMask == nullptr)
            return;
        // The input is the caller's copy, but the mask is shared through its pointer, so bytes
        // changed here remain in the original mask. That is why each pass writes its own byte
        // instead of relying on what it finds.
        ValueArrayMask& mask = *input.m_EvaluationMask;
        for (int32_t curve : curves)
            if (curve >= 0 && uint32_t(curve) < mask.m_FloatCount)
                mask.m_FloatValues[uint32_t(curve)] = byte;
    }
}

void AnimatorControllerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    AnimationEvaluationInput own = input;
    const bool curves = !m_ParameterCurves.empty() && output.m_Output != nullptr && output.m_Output->m_Values != nullptr;
    if (curves)
    {
        MaskParameterCurves(m_ParameterCurves, own, 1);
        // Done before the inputs run, so a curve they leave alone still holds the parameter's
        // value in the output.
        WriteParametersToCurves(*output.m_Output->m_Values);
    }
    // Replaces the animator's defaults for the inputs with the copy whose curve slots hold the
    // parameter values from the time the caches were allocated.
    if (m_DefaultValues != nullptr)
        own.m_DefaultValues = m_DefaultValues;
    ProcessInputsRootMotion(constant, own, output);
    if (!IsValid())
        return;
    // A match target does not outlive the transition that leaves the state it was set for.
    const StateMachineMemory* first = m_ControllerMemory->GetStateMachineMemory(0);
    // Only the first state machine is asked, whichever layer the transition might be on.
    if (first != nullptr && first->m_InTransition && input.m_FrameInfo != nullptr)
        input.m_FrameInfo->m_TargetIndex = -1;
    // Without an output mask there is no telling which curves were written, so the parameters keep
    // their values.
    if (curves && output.m_Output->m_ValuesMask != nullptr)
        ReadParametersFromCurves(*output.m_Output->m_Values, *output.m_Output->m_ValuesMask);
}

void AnimatorControllerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    AnimationEvaluationInput own = input;
    if (!m_ParameterCurves.empty())
        MaskParameterCurves(m_ParameterCurves, own, 0);
    if (m_DefaultValues != nullptr)
        own.m_DefaultValues = m_DefaultValues;
    ProcessInputsAnimation(constant, own, output);
}

void AnimatorControllerPlayable::PrepareEvaluation(const AnimationEvaluationConstant& constant, const AnimationEvaluationOutput*)
{
    // Pose caches capture each layer's own last pose, not the animator's.
    if (IsValid() && m_LayerMixer != nullptr)
        for (int32_t l = 0; l < m_LayerMixer->GetInputCount(); ++l)
            if (AnimationPlayable* layer = GetAnimationInputPlayable(m_LayerMixer, l))
                layer->PrepareEvaluation(constant, m_LayerMixer->GetLayerOutput(l));
    // The change reported by the last step is used up here.
    m_StateChanged = false;
}

// Replaces the plain walk because more weights take part: the incoming one, the layer's, the
// side's and the clip's. 1, 0.5, 0.8 and 0.25 give a clip 0.1. Layers of weight 0 or without a
// transition mixer add nothing.
void AnimatorControllerPlayable::GatherClipStates(float weight, dynamic_array<AnimationClipState>& states)
{
    if (m_LayerMixer == nullptr || !IsValid())
        return;
    for (int32_t l = 0; l < GetLayerCount() && l < m_LayerMixer->GetInputCount(); ++l)
    {
        const float layerWeight = m_LayerMixer->GetLayerWeight(l);
        AnimationTransitionMixerPlayable* transition = GetStateMachinePlayable(l);
        if (layerWeight == 0.0f || transition == nullptr)
            continue;
        const LayerConstant* layer = m_ControllerConstant->GetLayer(uint32_t(l));
        const StateMachineOutput* machine = layer != nullptr ? GetStateMachineOutput(layer->m_StateMachineIndex) : nullptr;
        for (int32_t side = 0; side < 2; ++side)
        {
            if (side == 0 && transition->GetCacheIndex() == 0)
                continue;
            AnimationPlayable* stateMixer = GetAnimationInputPlayable(transition, side);
            if (stateMixer == nullptr)
                continue;
            // The step's messages for the state on this side: an entered state gathers even at
            // weight 0, an exited one closes its window with weight 0.
            int32_t flags = machine == nullptr ? 0 : side == 0 ? machine->m_CurrentStateMessages : machine->m_NextStateMessages;
            // When the not-set bit is present the other bits mean nothing, so the side counts as
            // neither entered nor exited.
            if ((flags & kStateMessageNotSet) != 0)
                flags = 0;
            const bool entered = (flags & kStateMessageEnter) != 0;
            const bool exited = (flags & kStateMessageExit) != 0;
            const float s = weight * layerWeight * transition->GetInputWeight(side);
            // Leaves out the last input, the empty pose cache behind the clips: with 3 clips there
            // are 4 inputs and k runs from 0 to 2.
            for (int32_t k = 0; k + 1 < stateMixer->GetInputCount(); ++k)
            {
                AnimationPlayable* clip = GetAnimationInputPlayable(stateMixer, k);
                const float m = stateMixer->GetInputWeight(k);
                // A clip without weight inside a state that does play is not gathered, but it is
                // told the weight of that state.
                if (clip != nullptr && s > 0.0f && m == 0.0f)
                {
                    clip->SetClipOption(s);
                    continue;
                }
                if (m == 0.0f)
                    continue;
                const float e = m * s;
                // Here m is not 0, so e is 0 when the side has no weight; then only an entry or an
                // exit lets the clip through. An exit reports 0 even if e is still above it.
                if (clip != nullptr && (e != 0.0f || entered || exited))
                    clip->GatherClipStates(exited ? 0.0f : e, states);
            }
        }
    }
}

// Takes the clips from the controller's own list instead of walking the sub-graph. Entries that do
// not resolve are skipped, and repeated ones stay repeated.
void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsValid() || m_Controller == nullptr)
        return;
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        if (AnimationClip* resolved = clip.Get())
            clips.push_back(resolved);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    // Adds itself before going on to its inputs, so an outer controller comes before one below it.
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

void AnimatorControllerPlayable::RegisterAssetUser(BackReferenceList& user)
{
    if (m_Controller != nullptr)
        BackReferenceList::LinkMutual(user, m_Controller->GetUserList());
    AnimationPlayable::RegisterAssetUser(user);
}

// Gives the playable its own copies of the controller's state machine behaviours. m_Behaviours
// gets one ID per entry of the controller's list, in the same order; where no copy can be made,
// the original's ID, possibly 0, keeps the place. A list that already has entries is left alone.
// The answer tells whether there are any entries.
bool AnimatorControllerPlayable::InstantiateStateMachineBehaviours()
{
    if (!IsValid() || m_Controller == nullptr || !m_Behaviours.empty())
        return !m_Behaviours.empty();
    // Kept aside so that the check after each copy can tell whether a callback has put another
    // controller in its place.
    RuntimeAnimatorController* controller = m_Controller;
    const size_t count = controller->GetStateMachineBehaviours().size();
    m_Behaviours.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The list is read again each time: a behaviour's Awake may have changed it.
        const int32_t id = controller->GetStateMachineBehaviours()[i].GetInstanceID();
        Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
        MonoBehaviour* behaviour = object != nullptr && object->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(object) : nullptr;
        if (behaviour == nullptr || behaviour->GetManagedClass() == nullptr)
        {
            m_Behaviours.push_back(id);
            continue;
        }
        // Until the module's class table knows the sharing attribute every behaviour is copied.
        Object* copy = CloneObject(*behaviour);
        const char* className = GetManagedClassName(behaviour->GetManagedClass());
        if (copy == nullptr)
        {
            m_Behaviours.push_back(id);
            continue;
        }
        // These flags are also the mark of ownership by which DestroyStateMachineBehaviours tells
        // copies from originals.
        copy->SetHideFlags(kInstantiatedBehaviourHideFlags);
        // Listed before the check below, so that the cleanup there finds this copy as well.
        m_Behaviours.push_back(copy->GetInstanceID());
        // The copy's Awake may have reset the animator: its blocks are gone, so stop here. The
        // copies made so far are this playable's own and go with the list.
        if (m_Controller != controller || !IsValid() || controller->GetStateMachineBehaviours().size() == 0)
        {
            DestroyStateMachineBehaviours();
            FreeRuntime();
            ErrorString(Format("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", className != nullptr ? className : "").c_str());
            return false;
        }
    }
    return !m_Behaviours.empty();
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    for (int32_t id : m_Behaviours)
    {
        Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
        // Only the copies made for this playable are this playable's to destroy.
        if (object != nullptr && object->GetHideFlags() == kInstantiatedBehaviourHideFlags)
            DestroyObjectHighLevel(object);
    }
    m_Behaviours.clear_dealloc();
}

// Lends out the controller memory as one plain block. The block is the playable's live memory and
// not a copy: a caller who wants to keep the frame must copy it before the next step and must not
// free it. An invalid playable or a failed packing gives an empty state.
AnimatorControllerState AnimatorControllerPlayable::SaveState()
{
    AnimatorControllerState state;
    if (!IsValid())
        return state;
    // Already one plain block: that block is the state (packing it again would free it).
    if (m_MemorySize != 0)
    {
        state.block = m_ControllerMemory;
        state.size = m_MemorySize;
        return state;
    }
    uint32_t size = 0;
    ControllerMemory* packed = PackControllerMemory(*m_ControllerMemory, m_Allocator, &size);
    if (packed == nullptr)
        return state;
    // Released only now that the packed block exists, so after a failed packing the controller
    // goes on with its old memory.
    DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    m_ControllerMemory = packed;
    m_MemorySize = size;
    state.block = packed;
    state.size = size;
    return state;
}

bool AnimatorControllerPlayable::RestoreState(const AnimatorControllerState& state)
{
    // The block must hold at least the fixed record, whose fields are used right after the copy.
    if (!IsValid() || state.block == nullptr || state.size < sizeof(ControllerMemory))
        return false;
    // A recorded frame of this controller has the plain block's size.
    if (m_MemorySize != 0 && state.size != m_MemorySize)
        return false;
    void* block = m_ControllerMemory;
    // Memory that has never been packed is not one block to copy over, so a new block of the
    // recorded size takes its place. It is allocated before the old memory goes, and a failure
    // changes nothing.
    if (m_MemorySize == 0)
    {
        block = m_Allocator.Allocate(state.size, 16);
        if (block == nullptr)
            return false;
        DestroyControllerMemory(m_ControllerMemory, m_Allocator);
        m_MemorySize = state.size;
    }
    // SaveState lends the live block, so the state handed back may be the very memory in use; then
    // there is nothing to copy.
    if (block != state.block)
        std::memmove(block, state.block, state.size);
    m_ControllerMemory = static_cast<ControllerMemory*>(block);
    // From here on PrepareFrame no longer steps the state machines.
    m_ControllerMemory->m_InPlayback = true;
    // Each layer's transition mixer follows the restored interruption state.
    for (uint32_t s = 0; s < m_ControllerMemory->m_StateMachineCount && s < m_MotionSetStart.size(); ++s)
    {
        const StateMachineMemory* memory = m_ControllerMemory->GetStateMachineMemory(s);
        // The mixers of a state machine end where the next one's begin, or at the end of the list
        // for the last. The starts 0 and 2 with 5 mixers give 0 to 1 and 2 to 4.
        const uint32_t end = s + 1 < m_MotionSetStart.size() ? m_MotionSetStart[s + 1] : uint32_t(m_TransitionMixers.size());
        for (uint32_t t = m_MotionSetStart[s]; t < end && memory != nullptr; ++t)
            m_TransitionMixers[t]->PlayFromCache(memory->m_InInterruptedTransition, false);
    }
    return true;
}

namespace
{
// Visits each behaviour copy of the playable whose script class is the class or derives from it,
// until the visitor answers false.
template<class Visit>
void ForEachBehaviourOfClass(const dynamic_array<int32_t>& behaviours, MonoClass* behaviourClass, Visit visit)
{
    // A null class matches nothing, rather than every behaviour.
    if (behaviourClass == nullptr)
        return;
    for (int32_t id : behaviours)
    {
        Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
        if (object == nullptr || !object->Is<MonoBehaviour>())
            continue;
        MonoClass* klass = static_cast<MonoBehaviour*>(object)->GetManagedClass();
        // The visitor comes last in the condition, so it is called for matching behaviours only
        // and its answer decides whether the walk ends.
        if (klass != nullptr && (klass == behaviourClass || IsManagedSubclassOf(klass, behaviourClass)) && !visit(id, object))
            return;
    }
}
}

Object* AnimatorControllerPlayable::GetBehaviour(MonoClass* behaviourClass) const
{
    Object* found = nullptr;
    ForEachBehaviourOfClass(m_Behaviours, behaviourClass, [&](int32_t, Object* object) {
        found = object;
        // Ends the walk at the first match, so the controller's order of behaviours decides which
        // one is returned.
        return false;
    });
    return found;
}

void AnimatorControllerPlayable::GetBehaviours(MonoClass* behaviourClass, dynamic_array<int32_t>& ids) const
{
    ForEachBehaviourOfClass(m_Behaviours, behaviourClass, [&](int32_t id, Object*) {
        // Appended to what the caller's list already holds; it is not cleared first.
        ids.push_back(id);
        return true;
    });
}
