// A controller (layers, state machines, parameters, behaviours) run inside a playable graph. The
// playable owns the controller's run-time blocks, builds a private sub-graph that mirrors the
// layers and state machines (a layer mixer over one transition mixer per layer, each over a
// current and a next state mixer of clip playables and a pose cache), advances the state machines
// once per frame in its frame preparation, and evaluates by evaluating that sub-graph.
#pragma once

#include "Modules/Animation/animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/playables/AnimationPlayable.h"
#include "Runtime/Containers/EngineString.h"

class AnimationLayerMixerPlayable;
class AnimatorControllerParameter;
typedef struct _MonoClass MonoClass;
class AnimationTransitionMixerPlayable;
class RuntimeAnimatorController;
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;
struct StateMachineConstant;
struct StateMachineInput;
struct StateMachineMemory;
struct StateMachineOutput;

// The controller's start state in its memory.
enum ControllerStartState : int32_t
{
    kControllerNotStarted = 0,
    kControllerFirstUpdate = 1,
    kControllerRunning = 2,
};

// A recorded controller state: one plain block of offsets only, valid at any 16-aligned address.
struct AnimatorControllerState
{
    void* block = nullptr;
    uint32_t size = 0;
};

// One clip of a layer's state as scripts see it: the clip's instance id and its share of the pose.
struct AnimatorClipInfoEntry
{
    int32_t clipInstanceID;
    float weight;
};

class AnimatorControllerPlayable final : public AnimationPlayable, public StateMachineBehaviourPlayer
{
public:
    // The playable as this class, null for another class: scripts hand in handles of any kind.
    const void* GetNativeClassTag() const override { return &kClassTag; }
    static const char kClassTag;
    static AnimatorControllerPlayable* FromPlayable(Playable* playable)
    {
        return playable != nullptr && playable->GetNativeClassTag() == &kClassTag ? static_cast<AnimatorControllerPlayable*>(playable) : nullptr;
    }
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // --- Playable ---
    void PrepareFrame(const PlayableVisit& visit) override;
    // A controller that steps its state machines on the main thread keeps the graph off the
    // workers.
    bool CanEvaluateOnWorkerThread() const override { return m_NoPendingCommand && AnimationPlayable::CanEvaluateOnWorkerThread(); }
    void OnDestroy() override;

    // --- Animation passes and walks ---
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void PrepareEvaluation(const AnimationEvaluationConstant& constant, const AnimationEvaluationOutput* previousOutput) override;
    void GatherClipStates(float weight, dynamic_array<AnimationClipState>& states) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void RegisterAssetUser(BackReferenceList& user) override;
    void AllocateCaches(const AnimationEvaluationConstant& constant) override;
    void DeallocateCaches() override;
    Object* GetAnimatorController() const override;

    // --- The behaviour player the dispatcher reads ---
    // A playable flagged as destroyed (freed at the graph's next flush) is no longer valid, so a
    // behaviour loop that took its controller away stops at once.
    bool IsValid() const override { return m_ControllerMemory != nullptr && !IsDestroyed(); }
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>* GetStateMachineBehaviours() const override { return &m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override;

    // Loads the controller, builds the sub-graph and the behaviours; the same controller again
    // does nothing. The playable must already belong to a graph.
    void SetAnimatorController(RuntimeAnimatorController* controller);
    // Only stores it and flags the subtree (the Animator replaces its controller so).
    void SetControllerRaw(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    bool InstantiateStateMachineBehaviours();
    // The behaviour copies whose script class is the class or derives from it: the first (null
    // when none), or every one's instance id appended.
    Object* GetBehaviour(MonoClass* behaviourClass) const;
    void GetBehaviours(MonoClass* behaviourClass, dynamic_array<int32_t>& ids) const;
    void DestroyStateMachineBehaviours();

    // The owner and the dispatcher of the behaviour messages.
    void BindOwner(Object* animator) { m_Dispatcher.Bind(animator, this); }
    StateMachineBehaviourDispatcher& GetDispatcher() { return m_Dispatcher; }
    // A test or the animator may route the step's sub-state-machine messages elsewhere.
    void SetStateMachineMessageDispatcher(StateMachineMessageDispatcher* dispatcher) { m_MessageDispatcher = dispatcher; }

    void UpdateStateMachines(float deltaTime);
    void AdvanceStartState();
    int32_t GetStartState() const;
    void SetStartState(int32_t state);

    ControllerMemory* GetControllerMemory() const { return m_ControllerMemory; }
    ControllerInput* GetControllerInput() const { return m_ControllerInput; }
    const ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    int32_t GetLayerCount() const;
    // The transition mixer of the layer's state machine and motion set; null for an invalid layer.
    AnimationTransitionMixerPlayable* GetStateMachinePlayable(int32_t layer) const;
    const StateMachineConstant* GetStateMachineConstant(int32_t layer) const;
    StateMachineMemory* GetLayerStateMemory(int32_t layer) const;
    // The last step's output of a state machine (its messages); null when invalid.
    const StateMachineOutput* GetStateMachineOutput(uint32_t stateMachine) const;

    // --- Parameters, layers and states (AnimatorControllerPlayableStates.cpp); the statuses are
    // the bits of AnimatorParameterStatus ---
    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t IsParameterControlledByCurve(uint32_t id) const;
    bool HasParameter(uint32_t id) const;
    // Logs one message per set bit, with the controller's instance id.
    void ReportParameterError(int32_t status, uint32_t id) const;
    // The same naming the parameter as a script named it.
    void ReportParameterErrorByName(int32_t status, const char* name) const;
    bool ValidateLayer(int32_t layer) const;
    int32_t GetLayerIndex(const char* name) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    // Slot 0 current, 1 next (in transition only), 2 and 3 the interrupted and exit states.
    bool GetAnimatorStateInfo(int32_t layer, int32_t slot, uint32_t (&info)[9]) const;
    // The clips of the layer's current (or next) state with a weight: their count, and each
    // one's id with its weight times the state's share of the transition. Nothing while the layer
    // plays from its frozen pose, nor for the current state of an interrupted transition.
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    void GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfoEntry>& infos) const;
    bool HasState(int32_t layer, uint32_t id) const;
    // The running transition of the layer: full path id, user id, id, fixed-duration flag,
    // duration, normalised time, any-state flag, transition kind. False (nothing written) unless
    // the layer is in transition.
    bool GetAnimatorTransitionInfo(int32_t layer, uint32_t (&info)[8]) const;
    // The controller's name for the layer's binding id; empty for a bad layer.
    EngineString GetLayerName(int32_t layer) const;
    // The controller's name for a hash; empty without a controller.
    EngineString ResolveHash(uint32_t hash) const;
    // Appends one record per parameter of the controller (name, type, default value).
    void GetParameters(dynamic_array<AnimatorControllerParameter>& list) const;
    // The common request of Play and CrossFade and their fixed-time forms; a time of negative
    // infinity means none was given.
    void GotoState(int32_t layer, uint32_t stateID, float time, float duration, float transitionTime, bool fixedTime);

    // The memory as one plain block (16-aligned) that the playable keeps in its own allocator, so
    // that no caller's allocator must outlive it; the recorder copies the bytes it is shown.
    AnimatorControllerState SaveState();
    // The state block into the playable's plain block when it fits, else a new one; the restored
    // memory plays back recorded frames. False for a block of the wrong size or an invalid playable.
    bool RestoreState(const AnimatorControllerState& state);

private:
    void LoadController();
    void FreeRuntime();
    void BuildSubGraph();
    void DestroySubGraph();
    void UpdateLayerWeights();
    // Each curve-driven parameter's curve value index and its value in the memory.
    template<class Visit>
    void ForEachParameterCurve(Visit visit) const;
    // The memory's parameter values onto the curve values that drive them, and back.
    void WriteParametersToCurves(ValueArray& values) const;
    void ReadParametersFromCurves(const ValueArray& values, const ValueArrayMask& written);
    StateMachineInput MakeStateMachineInput(uint32_t stateMachine, float deltaTime, int32_t& referenceLayer);
    template<class T>
    T& AddSubGraphPlayable();

    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    ControllerInput* m_ControllerInput = nullptr;
    ControllerMemory* m_ControllerMemory = nullptr;
    ControllerWorkspace* m_ControllerWorkspace = nullptr;
    // 0 while the memory is a block of its own; else the plain block's size.
    uint32_t m_MemorySize = 0;
    dynamic_array<int32_t> m_Behaviours{kMemDynamicArray};
    StateMachineBehaviourDispatcher m_Dispatcher;
    StateMachineMessageDispatcher* m_MessageDispatcher = nullptr;
    ValueArray* m_DefaultValues = nullptr;
    // Per parameter the float value whose curve drives it, or -1; empty without caches or when
    // no curve drives any parameter.
    dynamic_array<int32_t> m_ParameterCurves{kMemAnimation};
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    // Per state machine its first entry in the mixer arrays; one transition mixer per motion set.
    dynamic_array<uint32_t> m_MotionSetStart{kMemDynamicArray};
    dynamic_array<AnimationTransitionMixerPlayable*> m_TransitionMixers{kMemDynamicArray};
    dynamic_array<StateMachineMotionSetMixer*> m_MixerPointers{kMemDynamicArray};
    bool m_NoPendingCommand = true;
};
