// The base of every playable that produces animation, and the records its two passes read and
// write: the evaluation constant (what the animator bound, read only), the input (copied and
// adjusted by each mixer for its inputs) and the output pair (the runtime's evaluation output with
// the foot-IK byte). Besides the passes it gives the tree walks the animator runs over the whole
// graph (clips, clip states, controller playables, rebind checks) and the dirty flags through
// which a changed subtree reaches the top of its chain.
#pragma once

#include "Modules/Animation/playables/StateMachinePlayables.h"
#include "Modules/Animation/runtime/EvaluationOutput.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/AssetReference.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <cstdint>

class AnimationClip;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class BackReferenceList;
class Object;
struct AnimationSet;
struct AnimationSetBindings;
struct AvatarConstant;
struct AvatarInput;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;
struct ValueArrayWeight;

// The runtime's evaluation output is the record every animation playable writes.
using AnimationEvaluationOutput = PlayableEvaluationOutput;

struct AnimationEvaluationConstant
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    // Per clip its curve count and binding into the value arrays.
    const AnimationSet* m_Bindings = nullptr;
    // The bindings behind the value layout: which float values animate controller parameters.
    const AnimationSetBindings* m_SetBindings = nullptr;
    const AvatarConstant* m_Avatar = nullptr;
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
    int32_t m_GravityWeightIndex = -1;
    bool m_HasRootTransform = false;
    // Clips evaluate the curve count of their binding entry rather than every curve they hold.
    bool m_UseBindingCurveCount = false;
    bool m_HasRootMotion = false;
    bool m_IsHuman = false;
    bool m_SingleHumanPose = false;
    bool m_MotionXToDelta = false;
    Object* m_Animator = nullptr;
};

struct AnimationEvaluationInput
{
    bool m_EvaluateValues = false;
    ValueArrayMask* m_EvaluationMask = nullptr;
    // The animator's frame record: time step, match target.
    AvatarInput* m_FrameInfo = nullptr;
    // The motion output holds velocities rather than deltas.
    bool m_MotionAsVelocity = false;
    bool m_Additive = false;
    bool m_AbsoluteMotion = false;
    HumanPoseMask m_HumanPoseMask = FullHumanPoseMask();
    const ValueArray* m_DefaultValues = nullptr;
    const ValueArray* m_LayerValues = nullptr;
};

// The output argument of both passes: clips set the foot-IK byte, mixers OR it from their inputs.
struct AnimationEvaluationTarget
{
    AnimationEvaluationOutput* m_Output = nullptr;
    bool m_ApplyFootIK = false;
};

// A clip played in a frame: its effective weight and the window of clip time it covered.
struct AnimationClipState
{
    AnimationClip* m_Clip = nullptr;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    uint32_t m_StateInfo[9] = {};
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
    float m_Speed = 1.0f;
    bool m_FireAtEnd = false;
};

// The state machine step reaches every animation playable through its StateMachinePlayable part.
class AnimationPlayable : public Playable, public virtual StateMachinePlayable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    using Playable::GetInput;
    using Playable::GetInputCount;
    using Playable::GetInputWeight;
    using Playable::SetInputWeight;

    // The step's view: active does nothing here (a pose cache captures), local time is the clock.
    void SetActive(bool) override {}
    void SetLocalTime(double time) override { SetTime(time); }

    bool ConnectInput(PlayableLink source, int32_t inputPort, int32_t sourceOutputPort) override;
    // Caches go before the base release.
    void OnDestroy() override;

    virtual void InitializeCaches(const AnimationEvaluationConstant& constant) { AllocateCaches(constant); }
    virtual void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output);
    virtual void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    virtual void PrepareEvaluation(const AnimationEvaluationConstant& constant, const AnimationEvaluationOutput* previousOutput);
    virtual void GatherClipStates(float weight, dynamic_array<AnimationClipState>& states);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    // Links the user list to the assets the tree plays (a controller playable's controller).
    virtual void RegisterAssetUser(BackReferenceList& user);
    virtual void AllocateCaches(const AnimationEvaluationConstant& constant);
    virtual void DeallocateCaches();
    virtual bool NeedsRebind() const;
    virtual bool HasMotionXToDelta() const;
    virtual Object* GetAnimatorController() const { return nullptr; }
    virtual void SetClipOption(float) {}
    // The foot-IK byte a pose cache reports; other playables have none.
    virtual void SetCachedFootIK(bool) {}

    // Keeps the played asset alive by a counted reference (none for null).
    void SetAssetReference(const Object* asset);
    int32_t GetAssetReferenceID() const { return m_AssetReference.GetInstanceID(); }

    bool GetConnectionsChanged() const { return m_ConnectionsChanged; }
    bool GetBindingsDirty() const { return m_BindingsDirty; }
    bool GetSubtreeDirty() const { return m_SubtreeDirty; }
    void SetSubtreeDirty(bool dirty) { m_SubtreeDirty = dirty; }
    bool GetStateChanged() const { return m_StateChanged; }
    void SetStateChanged(bool changed) { m_StateChanged = changed; }
    bool GetCachesAllocated() const { return m_CachesAllocated; }
    void SetBindingsDirty() { m_BindingsDirty = true; }
    void ClearConnectionsChanged() { m_ConnectionsChanged = false; }
    AnimationAllocator& GetAllocator() { return m_Allocator; }
    // The creator fixes what scripts may change on the playable.
    void SetCapabilities(uint32_t flags) { SetCapabilityFlags(flags); }

protected:
    int32_t DoGetInputCount() const override { return Playable::GetInputCount(); }
    StateMachinePlayable* DoGetInput(int32_t index) const override;
    float DoGetInputWeight(int32_t index) const override { return Playable::GetInputWeight(index); }
    void DoSetInputWeight(int32_t index, float weight) override { static_cast<Playable*>(this)->SetInputWeight(index, weight); }

    // Runs the pass on every input playable in order into the same output.
    void ProcessInputsRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output);
    void ProcessInputsAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output);

    MemLabelAllocatorAdapter m_Allocator{kMemAnimation};
    bool m_ConnectionsChanged = false;
    bool m_StateChanged = false;
    bool m_BindingsDirty = false;
    bool m_SubtreeDirty = false;
    bool m_CachesAllocated = false;
    AssetReference m_AssetReference;
};

// The animation playable at input i: a playable of another output kind is passed through at the
// input its connection's output port names, until an animation playable or an empty input; null
// for a null playable, an index out of range or an empty input.
AnimationPlayable* GetAnimationInputPlayable(const Playable* playable, int32_t index);
// The playable itself as an animation playable; null for another output kind.
AnimationPlayable* AsAnimationPlayable(Playable* playable);
// Bindings dirty on the playable, and the subtree dirty on the top of its chain of single outputs
// when that top is another playable.
void FlagSubtreeDirty(AnimationPlayable& playable);
// The top of the chain of single outputs above the playable; null when the walk ends unflagged.
AnimationPlayable* FindChainTop(AnimationPlayable& playable);
// Graph connections that do not count as a topology change.
bool ConnectInternal(AnimationPlayable& source, AnimationPlayable& destination, int32_t sourcePort, int32_t destinationPort);
void DisconnectInternal(AnimationPlayable& playable, int32_t inputIndex);
// The whole tree under the playable, depth first, the playable last.
void DeallocateCachesRecursive(AnimationPlayable& playable);
void AllocateCachesRecursive(AnimationPlayable& playable, const AnimationEvaluationConstant& constant);
