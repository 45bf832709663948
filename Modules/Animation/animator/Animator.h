// Animator: the component that animates a game object hierarchy from a runtime animator controller
// and an optional avatar. It owns one playable graph with its own animation output
// ("AnimatorOuput", hashed as spelled) fed by its own controller playable; outputs of other graphs
// may target it too. It binds the values the outputs animate to the hierarchy, runs the frame
// stages (AnimatorUpdate.cpp), writes the pose and answers parameter and state queries
// (AnimatorParameters.cpp). Script callbacks may unbind it at any point, so every step re-tests
// IsBound after a callback.
#pragma once

#include "Modules/Animation/animator/AnimatorRecorder.h"
#include "Modules/Animation/animator/AnimatorSkinMatrices.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimationPlayable.h"
#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

class AnimationPlayableOutput;
class AnimatorControllerParameter;
class Avatar;
class MessageHandlers;
struct MessageIdentifier;
class PlayableOutput;
class RuntimeAnimatorController;
class Transform;
struct AnimatorClipInfoEntry;
struct AnimatorGenericBindings;
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct ControllerConstant;
struct ControllerMemory;
struct AnimationSetBindings;
struct ValueArray;
struct SkeletonTransformBindings;
struct HumanGoal;
struct HumanPose;

// The script methods of state machine behaviours, in slots 22 to 28 of the script method table.
struct AnimatorBehaviourSlot
{
    int slot;
    const char* methodName;
    bool stateMessage;
};
inline constexpr int kAnimatorBehaviourSlotCount = 7;
extern const AnimatorBehaviourSlot kAnimatorBehaviourSlots[kAnimatorBehaviourSlotCount];
// The slot checkers: (Animator, AnimatorStateInfo, int[, AnimatorControllerPlayable]) for state
// messages, (Animator, int[, AnimatorControllerPlayable]) for state-machine messages; nothing else.
MonoMethod* ValidateStateMessage(MonoMethod* method, MonoClass* scriptClass, Object* owner);
MonoMethod* ValidateStateMachineMessage(MonoMethod* method, MonoClass* scriptClass, Object* owner);

// Sent to the GameObject in each IK pass with the layer (int).
extern MessageIdentifier kAnimatorIKMessage;

// The rotation a goal's stored rotation is combined with when scripts read it (feet, then
// hands); identity for an invalid goal.
Quaternionf AnimatorGoalRotationOffset(int32_t goal);

// The rotation normalised, or the identity when its squared length is at most 1e-30.
Quaternionf NormalizedRotationOrIdentity(const float4& q);

// The four look-at weights, in the order the IK pose stores them.
enum AnimatorLookAtWeight : int32_t
{
    kLookAtClamp = 0,
    kLookAtBody = 1,
    kLookAtHead = 2,
    kLookAtEyes = 3,
};

// Every block of an Animator's runtime comes from an allocator bound to its memory label.
using AnimationRuntimeAllocator = MemLabelAllocatorAdapter;

enum AnimatorCullingMode : int32_t
{
    kCullAlwaysAnimate = 0,
    kCullUpdateTransforms = 1,
    kCullCompletely = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

enum AnimatorRecorderMode : int32_t
{
    kRecorderOffline = 0,
    kRecorderPlayback = 1,
    kRecorderRecord = 2,
};

enum AnimatorStateFlags : uint32_t
{
    kAnimatorInRootMotionPass = 0x2,
    kAnimatorInIKPass = 0x4,
    kAnimatorFiringEvents = 0x8,
    kAnimatorInUpdateTail = 0x10,
    kAnimatorSamplingClip = 0x20,
};

// Status bits of the parameter operations.
enum AnimatorParameterStatus : int32_t
{
    kParameterSucceeded = 1,
    kParameterTypeMismatch = 2,
    kParameterDoesNotExist = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16,
    // The Animator has no outputs at all.
    kParameterNoOutputs = 64,
};

// The name hash of the Animator's own output.
inline constexpr uint32_t kAnimatorOutputNameHash = 0x2E09C37Cu;

struct AnimatorOutputEntry
{
    PlayableOutputHandle output{nullptr, 0};
    PlayableHandle source = PlayableHandle::Null();
    int32_t sourcePort = 0;
};

struct AnimatorAvatarData
{
    AvatarConstant* avatarConstant = nullptr;
    AvatarInput* avatarInput = nullptr;
    AvatarOutput* avatarOutput = nullptr;
    AvatarMemory* avatarMemory = nullptr;
    AvatarWorkspace* avatarWorkspace = nullptr;
    bool avatarConstantOwned = false;
    bool initialized = false;
    // A human's bone transforms, bound by the skeleton's path hashes (full hierarchies only).
    SkeletonTransformBindings* skeletonBindings = nullptr;
    // Per frame: the pose was written; the write jobs must write this Animator.
    bool poseWritten = false;
    bool writePose = false;
    // Per frame, humans only: the next IK job is the first of the frame (it also derives the
    // goals' hints), and whether it solves at all.
    bool ikFirstPass = false;
    bool runIK = false;
    // The skinned renderers' shared world pose (AnimatorSkinMatrices.cpp).
    AnimatorSkinPoseCache skinPoseCache;
};

struct AnimatorControllerBindings
{
    AnimatorGenericBindings* bindings = nullptr;
    // The controller's set, or the merged set of several outputs' clips (then also here, owned).
    const AnimationSetBindings* description = nullptr;
    AnimationSetBindings* ownedDescription = nullptr;
};

class Animator final : public Behaviour
{
public:
    typedef Behaviour Super;
    explicit Animator(MemLabel label);
    ~Animator() override;

    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    static void InitializeClass();
    static void CleanupClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // --- Lifecycle ---
    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Deactivate(int deactivationMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void Reset();

    void Rebind();
    // Binds when the Animator is active and lost its bindings; answers IsBound.
    bool EnsureBound();
    bool IsBound() const;
    bool IsInitialized() const { return IsBound(); }
    bool HasBoundPlayables() const { return !m_Outputs.empty(); }

    // --- Outputs ---
    void AddOutput(PlayableOutput& output);
    void RemoveOutput(PlayableOutput& output);
    void OnGraphTopologyChanged(Playable* source, int32_t port);
    void ClearInternalControllerPlayable();
    const dynamic_array<AnimatorOutputEntry>& GetOutputs() const { return m_Outputs; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    PlayableGraphHandle GetGraphHandle() const { return m_Graph; }
    PlayableOutputHandle GetOutputHandle() const { return m_Output; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    // The directors whose bindings gave this Animator to one of their outputs; told
    // "OnDidDeleteMotion" whenever a motion of this Animator is deleted or modified.
    BackReferenceList& GetDirectorLinks() { return m_DirectorLinks; }

    // --- Settings ---
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    int32_t GetCullingMode() const { return m_CullingMode; }
    // --- Culling (AnimatorCulling.cpp) ---
    void SetCullingMode(int32_t mode);
    void RefreshCulling();
    void RefreshCullingAndPlayState();
    bool IsAnyCullingRendererVisible() const;
    void RemoveCullingRendererCallbacks();
    // From a renderer's visibility event: a culled Animator that becomes visible is updated at
    // once. Never from inside a frame's job batch, and never re-entered.
    void SetVisible(bool visible);
    static void OnRendererEvent(void* userData, Object* object, int eventKind);
    const dynamic_array<int32_t>& GetCullingRenderers() const { return m_CullingRenderers; }
    // The renderers whose material properties the bindings animate (collected at every bind);
    // deactivation clears their property blocks and the list.
    const dynamic_array<int32_t>& GetAnimatedPropertyRenderers() const { return m_AnimatedPropertyRenderers; }
    void RefreshAnimatedPropertyRenderers();
    void ClearAnimatedPropertyRenderers();
    // Rebinds and refreshes the culling of every Animator (engine event list 25).
    static void RefreshAllAnimators();
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool log) { m_LogWarnings = log; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetVisible() const { return m_Visible; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    // --- Target matching (AnimatorMatchTarget.cpp) ---
    // Bends the root motion of layer 0's current state so that the avatar target (0 root, 1 body,
    // 2 to 5 the goals) reaches the position and rotation at the target normalised time. Ignored
    // while a match runs, in transition, unbound or without a motion output.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target, const Vector3f& positionWeight, float rotationWeight,
        float startTime, float targetTime);
    // complete: the next step finishes the match at once; otherwise it stops here.
    void InterruptMatchTarget(bool complete);
    void SetTarget(int32_t target, float targetTime);
    // Inside the Animator's evaluation job: reads layer 0 through the controller playable without
    // changing it and corrects only this Animator's motion output.
    void MatchTargetStep();
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }

    // --- Avatar, output weight and statistics (AnimatorAccessors.cpp) ---
    bool IsHuman() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    void SetOwnOutputWeight(float weight);
    // Collected from the outputs' playables when empty.
    const dynamic_array<AnimationClip*>& GetAnimationClips();
    // The sum over the clips; all zero when unbound.
    AnimationClipStats GetClipStatistics();
    EngineString GetStats();

    // --- Root motion and IK callbacks (AnimatorRootMotion.cpp) ---
    // Only inside the root-motion step, outside playback and while bound: sends
    // "OnAnimatorMoveBuiltin"; unless a receiver handled it and with some velocity, puts the avatar
    // root on the Transform. True when the Transform moved.
    bool ApplyBuiltinRootMotion();
    // "OnAnimatorIK" with the layer, then the "OnStateIK" behaviours, with 0x4 set meanwhile.
    void RunIKPass(int32_t layer);
    bool IsInIKPass() const { return (m_StateFlags & kAnimatorInIKPass) != 0; }
    static bool GoalIndexValid(int32_t index) { return index >= 0 && index < 4; }
    static bool AvatarTargetValid(int32_t target) { return target >= 0 && target < 6; }
    // Bound: the avatar memory's root; otherwise zero / identity and nothing stored.
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool stabilize);
    void SetFeetPivotActive(float pivot);
    // The body, goal and look-at accessors answer only a bound human Animator.
    bool IsBodyAccessible() const;
    // --- Body, goals, hints and look-at of a bound human (AnimatorHumanAccessors.cpp); zero,
    // identity or nothing otherwise and for goals outside 0 to 3 ---
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetGoalPosition(int32_t goal) const;
    void SetGoalPosition(int32_t goal, const Vector3f& position);
    // Read with the goal's rotation offset; stored without it.
    Quaternionf GetGoalRotation(int32_t goal) const;
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int32_t goal) const;
    void SetGoalWeightPosition(int32_t goal, float weight);
    float GetGoalWeightRotation(int32_t goal) const;
    void SetGoalWeightRotation(int32_t goal, float weight);
    Vector3f GetHintPosition(int32_t goal) const;
    void SetHintPosition(int32_t goal, const Vector3f& position);
    float GetHintWeightPosition(int32_t goal) const;
    void SetHintWeightPosition(int32_t goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtWeightComponent(int32_t component, float weight);
    // (clamp, body, head, eyes).
    Vector4f GetLookAtWeights() const;
    // The Transform of a human bone (0-54) of a bound human: the one driving its node, or on an
    // optimised hierarchy the first exposed Transform of its node; null for a bone the avatar
    // lacks or that no Transform drives.
    Transform* GetBoneTransform(int32_t humanBone) const;
    // The bone's local rotation in the pose until the end of this frame's update (every skeleton
    // pose step of the frame, IK passes included, applies it); nothing when GetBoneTransform's
    // conditions fail short of a Transform.
    void SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation);
    // Whether a bound Animator drives the transform as a skeleton bone (with a hierarchy) or holds
    // it as an exposed Transform of a skeleton node (optimised).
    bool IsBoneTransform(const Transform* transform) const;
    // Bound: the avatar input's flag; false / nothing otherwise.
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool affect);

    // --- Root motion results ---
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetVelocity() const { return m_Velocity; }
    Vector3f GetAngularVelocity() const { return m_AngularVelocity; }
    Vector3f GetPivotPosition() const { return m_PivotPosition; }
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    // With the goal's rotation offset while a goal (targets 2 to 5) is the avatar input's target.
    Quaternionf GetTargetRotation() const;
    // The root Transform's world position, rotation and scale into the avatar memory's root; the
    // frame jobs read it before each pass.
    void ReadRootWorldTransform();

    // --- Frame (AnimatorUpdate.cpp) ---
    // The script call: the Animator's own graph advanced by deltaTime and both stages run,
    // whether it is enabled or not.
    void Update(float deltaTime);
    const AnimationEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    ValueArrayMask* GetPassMask() const { return m_PassMask; }
    AnimatorAvatarData& GetAvatarData() { return m_AvatarData; }
    AnimatorGenericBindings* GetGenericBindings() const { return m_ControllerBindings.bindings; }
    JobFence& GetEvaluationFence() { return m_EvaluationFence; }

    // The per-Animator steps the stages call; each is a no-op on an unbound Animator.
    void SetFrameTimeStep(float step);
    void RootMotionPass(const struct AnimatorJobOutputs& outputs);
    void PosePass(const struct AnimatorJobOutputs& outputs);
    void GatherClipStates(const struct AnimatorJobOutputs& outputs, dynamic_array<AnimationClipState>& states);
    void FireAnimationEvents(dynamic_array<AnimationClipState>& states);
    // The behaviour messages of the mask on a copy of the controller playables; the OR of the
    // send results.
    int32_t SendStateMachineBehaviourMessages(uint32_t mask);
    void AdvanceControllerStartState();
    void ApplyRootMotion();
    void WriteTransforms(uint64_t changeMask);
    // The human steps of the process stage (jobs): the evaluated pose retargeted onto the body,
    // then, when the IK is to run, the goals and look-at solved and the skeleton pose built.
    void EvaluateHumanPose();
    void EvaluateHumanIK();
    // Whether any controller playable's layer asks for an IK pass.
    bool IsIKPassRequested(int32_t layer) const;
    bool IsHumanBound() const { return m_AvatarData.initialized && m_EvaluationConstant.m_IsHuman; }
    // The avatar node of a human bone of a bound human, or -1.
    int32_t HumanBoneAvatarNode(int32_t humanBone) const;
    void UpdateTail(float step, float unscaledStep);

    // --- Sampling one clip (AnimatorSampling.cpp) ---
    // Poses the hierarchy from the clip at the time through sampling records of its own; the
    // live bindings, graph and state are untouched. True when the clip had muscle data and was
    // written through it; false for a legacy clip or without a resolvable controller.
    bool SampleClip(AnimationClip* clip, float time);
    // The one-state controller of the last sample and its memory (the parameters the clip's
    // Animator curves wrote); null before the first sample.
    const ControllerConstant* GetSamplingControllerConstant() const { return m_SamplingControllerConstant; }
    const ControllerMemory* GetSamplingControllerMemory() const { return m_SamplingControllerMemory; }

    // --- Recording and playback (AnimatorRecording.cpp) ---
    void StartRecording(int32_t frameCount);
    void StopRecording() { m_RecorderMode = kRecorderOffline; }
    void StartPlayback();
    void StopPlayback();
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    float GetRecorderStartTime() const { return m_Recorder.StartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.StopTime(); }
    float GetPlaybackTime() const { return m_PlaybackTime; }
    // Only while bound and in playback; poses the Animator from the recorded frame at the time.
    void SetPlaybackTime(float time);
    bool IsInPlayback() const { return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f); }
    void PlaybackStateMachineStep(float step);
    void RecordFrame(float step);
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }

    // --- Parameters and states (AnimatorParameters.cpp) ---
    int32_t SetFloat(int32_t id, float value);
    int32_t SetFloatDamp(int32_t id, float value, float dampTime, float deltaTime);
    int32_t GetFloat(int32_t id, float& value) const;
    int32_t SetInteger(int32_t id, int32_t value);
    int32_t GetInteger(int32_t id, int32_t& value) const;
    int32_t SetBool(int32_t id, bool value);
    int32_t GetBool(int32_t id, bool& value) const;
    int32_t SetTrigger(int32_t id);
    int32_t ResetTrigger(int32_t id);
    bool HasParameter(int32_t id) const;
    int32_t IsParameterControlledByCurve(int32_t id) const;
    int32_t GetLayerCount() const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    int32_t GetLayerIndex(const char* name) const;
    bool IsInTransition(int32_t layer) const;
    // The first controller playable's clips of the layer's current (or next) state; 0 / nothing
    // without one.
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool next) const;
    void GetAnimatorClipInfo(int32_t layer, bool next, dynamic_array<AnimatorClipInfoEntry>& infos) const;
    bool GetCurrentAnimatorStateInfo(int32_t layer, uint32_t (&info)[9]) const;
    bool GetNextAnimatorStateInfo(int32_t layer, uint32_t (&info)[9]) const;
    bool HasState(int32_t layer, int32_t id) const;
    // Zero-filled, then the first controller playable's answer.
    bool GetAnimatorTransitionInfo(int32_t layer, uint32_t (&info)[8]) const;
    EngineString GetLayerName(int32_t layer) const;
    // Copies of the first controller playable's parameter records, appended.
    void GetParameters(dynamic_array<AnimatorControllerParameter>& list) const;
    // The own controller's name for the hash; empty without one.
    EngineString ResolveHash(int32_t hash) const;
    // --- Behaviours (AnimatorParameters.cpp); nothing without state machine behaviours, and an
    // unbound Animator or one without outputs is bound first ---
    // The first behaviour of the class (or a class derived from it) over the controller playables.
    Object* GetBehaviour(MonoClass* behaviourClass);
    // Every such behaviour's instance id, controller playable by controller playable.
    void GetBehaviours(MonoClass* behaviourClass, dynamic_array<int32_t>& ids);
    // The behaviours stored for a state (full path hash) on a layer that have a managed object.
    void GetBehavioursByKey(int32_t fullPathHash, int32_t layer, dynamic_array<int32_t>& ids) const;
    void Play(int32_t stateID, int32_t layer, float normalizedTime);
    void PlayInFixedTime(int32_t stateID, int32_t layer, float fixedTime);
    void CrossFade(int32_t stateID, float duration, int32_t layer, float normalizedTime, float transitionTime);
    void CrossFadeInFixedTime(int32_t stateID, float duration, int32_t layer, float fixedTime, float transitionTime);
    // The CRC-32 of the name, as every animation name hash.
    static int32_t StringToHash(const char* name);

private:
    friend void AnimatorTeardownForTests(Animator&);
    bool HasUsableGameObject() const;
    bool IsActiveAndEnabled() const;
    void Teardown();
    void ClearAvatarData();
    void ClearBindings();
    bool CreateAvatarData();
    bool CreateAvatarDataInto(AnimatorAvatarData& data, bool hierarchy, bool link);
    void ClearAvatarDataOf(AnimatorAvatarData& data);
    void FillEvaluationConstant(AnimationEvaluationConstant& constant, const AnimatorControllerBindings& from, const AnimatorAvatarData& data) const;
    void ReleaseSamplingRecords();
    // Below this many parameters the sampling's parameter map lives on the stack (< 2000 bytes).
    static constexpr uint32_t kMaxStackParameterMap = 480;
    void CopySampledParameters(const AnimationSetBindings& description, const ValueArray& values);
    void ReleaseBindingsOf(AnimatorControllerBindings& bindings);
    bool EvaluateSampledClip(AnimationClip& clip, float time, const AnimationEvaluationConstant& constant, AnimatorAvatarData& data);
    void CreateGraph();
    void CreateControllerPlayable();
    void BuildControllerBindings();
    void RefreshEvaluationConstant();
    void RefreshOutputs();
    void RebuildControllerPlayables();
    void ApplyUpdateModeToGraph();
    void ApplyOutputPlayState();
    PlayableGraph* GetGraph() const;
    void ReleaseControllerBindings();
    void WriteDefaultValues();
    void SetPlaybackTimeInternal(float time);
    void ComputeRootMotionResults();
    // Layer 0's current state of the first controller playable, without logging: false when
    // there is none.
    bool ReadMatchLayerState(uint32_t (&info)[9]) const;
    bool IsInMatchState() const;
    HumanPose* AccessibleHumanPose() const;
    HumanGoal* AccessibleGoal(int32_t goal) const;
    float GetGoalScalar(int32_t goal, float HumanGoal::*field) const;
    void SetGoalScalar(int32_t goal, float HumanGoal::*field, float value);
    void MakeMemoriesPlain();

    static void OnDidModifyController(Object* receiver, int, MessageData*);
    static void OnDidModifyOverrideClip(Object* receiver, int, MessageData*);
    static void OnDidModifyMotion(Object* receiver, int, MessageData*);
    static void OnDidModifyAvatar(Object* receiver, int, MessageData*);
    static void OnDidAddComponent(Object* receiver, int, MessageData*);
    void RegisterCullingRenderers(Transform& transform);

    AnimationEvaluationConstant m_EvaluationConstant;
    // The selection mask of the root-motion and pose passes, made once per value layout instead of
    // twice a frame; the passes of one Animator never overlap.
    ValueArrayMask* m_PassMask = nullptr;
    const ValueArrayConstant* m_PassMaskLayout = nullptr;
    dynamic_array<AnimatorOutputEntry> m_Outputs;
    bool m_Visible = false;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kAnimatorUpdateNormal;
    uint32_t m_StateFlags = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationRuntimeAllocator m_Allocator;
    AnimatorAvatarData m_AvatarData;
    AnimatorControllerBindings m_ControllerBindings;
    AnimatorAvatarData m_SamplingAvatarData;
    AnimatorControllerBindings m_SamplingBindings;
    ControllerConstant* m_SamplingControllerConstant = nullptr;
    ControllerMemory* m_SamplingControllerMemory = nullptr;
    JobFence m_EvaluationFence;
    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    Vector3f m_PivotPosition = Vector3f(0, 0, 0);
    Vector3f m_TargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_TargetRotation = Quaternionf(0, 0, 0, 1);
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateHash = -1;
    Vector3f m_MatchPosition = Vector3f(0, 0, 0);
    Quaternionf m_MatchRotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_MatchPositionWeight = Vector3f(0, 0, 0);
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchCompleteRequested = false;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    bool m_HasStateMachineBehaviours = false;
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables;
    int32_t m_MaxLayerCount = 0;
    dynamic_array<int32_t> m_CullingRenderers;
    dynamic_array<int32_t> m_AnimatedPropertyRenderers{kMemDynamicArray};
    BackReference m_AvatarLink;
    BackReferenceList m_BindingSourceLinks;
    BackReferenceList m_DirectorLinks;
    BackReference m_ControllerLink;
    AnimatorRecorder m_Recorder;
    int32_t m_RecorderMode = kRecorderOffline;
    float m_PlaybackDeltaTime = 0.0f;
    float m_PlaybackTime = 0.0f;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_AnimationClips;
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph = PlayableGraphHandle::Null();
    PlayableOutputHandle m_Output{nullptr, 0};
};

// A script's sampling of a non-legacy clip on a game object with an Animator (see SampleClip).
bool SampleClipIntoAnimator(Animator& animator, AnimationClip* clip, float time);
// Lets the legacy one-shot sampling reach SampleClip for non-legacy clips (false removes it).
void InstallAnimatorClipSampling(bool install);

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    // The stored trees mark the four flags as the PPtr members are marked.
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kReferenceMemberFlag);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kReferenceMemberFlag);
    // Older data stored a physics flag instead of the mode; it decides the mode even when an
    // "m_UpdateMode" was stored too, and an absent flag means Normal.
    if constexpr (requires { transfer.IsStoredVersionAtMost(2); })
    {
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
        }
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kReferenceMemberFlag);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization", kReferenceMemberFlag);
    transfer.Align();
}
