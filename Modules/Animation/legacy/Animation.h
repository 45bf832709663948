// Animation: the legacy animation component. It owns one AnimationState per legacy clip of its
// list (plus queued clones), plays, cross-fades, blends and queues them on request, is advanced by
// the AnimationManager once per frame or per fixed step, and blends the enabled states onto its
// game object's hierarchy through the legacy curve binder.
#pragma once

#include "Modules/Animation/bindings/AnimationBinder.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/legacy/AnimationState.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

class Renderer;
class Transform;

// These values are stored with the component. Stored or scripted values 2 and 3 are folded into
// kBasedOnRenderers.
enum AnimationCullingType : int32_t
{
    kAlwaysAnimate = 0,
    kBasedOnRenderers = 1,
};

// kStopAll is tested as a bit when fading, and anything without it affects one layer only.
// kPlayQueued is handled by Play before any fade begins.
enum AnimationPlayMode : int32_t
{
    kStopSameLayer = 0,
    kPlayQueued = 1,
    kStopAll = 4,
};

// PlayQueued tests only for kCompleteOthers. Any other value starts the clone immediately.
enum AnimationQueueMode : int32_t
{
    kCompleteOthers = 0,
    kPlayNow = 2,
};

// Takes the same name twice, once for each placeholder.
inline constexpr const char kAnimationStateNotFoundMessage[] =
    "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call this "
    "function only for existing animations.";
inline constexpr const char kAnimationStateNotAttachedMessage[] =
    "The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an animation state "
    "that is attached to the same animation component.";
inline constexpr const char kDefaultClipNotFoundMessage[] = "Default clip could not be found in attached animations list.";
// Keeps a clone's name apart from its source's, so lookups by the plain name do not return the
// clone.
inline constexpr const char kQueuedCloneSuffix[] = " - Queued Clone";

// A clone waiting for its turn. The pointer does not own the state, which belongs to the
// component's state list, so the entry must be removed before the clone is deleted.
struct QueuedAnimation
{
    int32_t playMode;
    // Also decides the start: the entry begins when the time left on the states it waits for is no
    // more than this.
    float fadeLength;
    AnimationState* state;
};

// The component's link in one of the manager's lists.
struct AnimationManagerNode
{
    // Both pointers are null when unlinked and both are set when linked. The list has to be
    // circular or have end nodes, because Unlink writes through both neighbours without testing
    // them.
    AnimationManagerNode* previous = nullptr;
    AnimationManagerNode* next = nullptr;
    class Animation* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
    // Can be called on a node that is not linked, where it does nothing. Clearing both pointers is
    // what makes IsLinked false afterwards.
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
    // The node must not be linked already, or its old neighbours would keep pointing at it. The
    // position's previous pointer is changed last, as the lines before still need its old value.
    void InsertBefore(AnimationManagerNode& position)
    {
        previous = position.previous;
        next = &position;
        position.previous->next = this;
        position.previous = this;
    }
};

class Animation : public Behaviour
{
public:
    typedef Behaviour Super;
    typedef dynamic_array<AnimationState*> States;
    // Work put off until the next blend. Bits are added by clip and state changes and also merged
    // in from the states' own masks.
    enum DirtyBits : uint32_t
    {
        kRebuildBindings = 1,
        kResortStates = 2,
    };
    static constexpr int kMaxMaskedStates = 32;

    explicit Animation(MemLabel label);
    ~Animation() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitClass();
    static void CleanupClass();

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Deactivate(int deactivationMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Settings.
    void SetClip(PPtr<AnimationClip> clip) { m_Animation = clip; }
    PPtr<AnimationClip> GetClip() const { return m_Animation; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetPlayAutomatically(bool on) { m_PlayAutomatically = on; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetAnimatePhysics(bool on);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetCullingType(int32_t type);
    int32_t GetCullingType() const { return m_CullingType; }
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible);

    // Clips and states.
    void SetAnimations(const dynamic_array<PPtr<AnimationClip>>& clips);
    const dynamic_array<PPtr<AnimationClip>>& GetAnimations() const { return m_Animations; }
    int GetClipCount() const { return int(m_Animations.size()); }
    AnimationClip* GetClip(const char* name) const;
    void BuildAnimationStates();
    AnimationState* GetState(const char* name);
    AnimationState* GetStateWithClip(const AnimationClip* clip);
    AnimationState* FindState(AnimationState* state);
    const States& GetStates() const { return m_AnimationStates; }
    AnimationClip* CheckIsLegacy(AnimationClip* clip);
    void AddClip(AnimationClip& clip);
    void AddClip(AnimationClip& clip, const char* newName, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const char* name);
    const dynamic_array<int32_t>& GetOwnedClips() const { return m_OwnedClips; }

    // Playback.
    bool Play(const char* name, int32_t mode);
    void Play(AnimationState& state, int32_t mode);
    void CrossFade(const char* name, float fadeLength, int32_t mode);
    void CrossFade(AnimationState& state, float fadeLength, int32_t mode, bool clearQueue);
    void Blend(const char* name, float targetWeight, float fadeLength);
    void Blend(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* PlayQueued(const char* name, float fadeLength, int32_t queueMode, int32_t playMode);
    AnimationState* PlayQueued(AnimationState& state, float fadeLength, int32_t queueMode, int32_t playMode);
    AnimationState* CloneQueuedState(AnimationState* state);
    void Stop();
    void Stop(const char* name);
    // Acts on the state alone: attachment is not checked and the queue is left as it is.
    void Stop(AnimationState& state) { state.Stop(); }
    void Rewind();
    void Rewind(const char* name);
    bool IsPlaying() const;
    bool IsPlaying(const char* name);
    bool IsPlayingLayer(int32_t layer) const;
    bool PlayDefaultAnimation(int32_t mode);
    void SampleDefaultClip(double time);
    void Sample();
    void SyncLayer(int32_t layer);
    void SyncLayerTime(int32_t layer);
    const dynamic_array<QueuedAnimation>& GetQueue() const { return m_Queued; }

    // Update and blending.
    void UpdateAnimation(double globalTime);
    void SampleInternal();
    void CheckRendererVisibility();
    void RecomputeContainedRenderers();
    static void OnRendererEvent(void* userData, Object* renderer, int eventKind);

    AnimationManagerNode& GetManagerNode() { return m_ManagerNode; }
    const dynamic_array<AnimationBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }
    const dynamic_array<Renderer*>& GetContainedRenderers() const { return m_ContainedRenderers; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    int GetActiveStateCount() const { return m_ActiveAnimationStatesSize; }

private:
    template<class Test>
    void ClearQueue(bool all, int32_t layer, Test);
    void CrossFadeGroup(AnimationState& state, float fadeLength, int32_t mode);
    void UpdateQueuedAnimations(bool& needsSample);
    void DestroyState(size_t index);
    void ReplaceOrAppendClip(AnimationClip& clip, const char* name);
    // The tests are plain function pointers, so they cannot capture anything. The clip or name to
    // look for travels through key, and both tests must read it as the same type.
    void RemoveClipWhere(bool (*clipTest)(AnimationClip*, const void*), bool (*stateTest)(AnimationState&, const void*), const void* key);
    void ClearContainedRenderers();

    // Blending (AnimationBlending.cpp).
    void ValidateBoundCurves();
    void RebuildBindings();
    void SortStates();
    bool RebuildActiveStateMasks();
    void BlendMasked();
    void BlendGeneric();
    void BlendAdditive();
    uint64_t ExtraSystems() const;

    // The fallback for clips without a wrap mode of their own, used when a state is created.
    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    // The last known renderer visibility. It counts for linking only when the culling type is not
    // kAlwaysAnimate.
    bool m_Visible;
    int32_t m_CullingType;
    dynamic_array<Transform*> m_AffectedTransforms;
    // Not owned, and each entry has this component's callback registered. Empty it through
    // ClearContainedRenderers so that the callbacks go too.
    dynamic_array<Renderer*> m_ContainedRenderers;
    dynamic_array<AnimationBoundCurve> m_BoundCurves;
    // Owns its states, clones included. Empty until first needed, and a component with no states
    // is not linked in the manager.
    States m_AnimationStates;
    // Borrowed from the state list. DestroyState clears the slot of a state that goes away.
    AnimationState* m_ActiveAnimationStates[kMaxMaskedStates];
    int32_t m_ActiveAnimationStatesSize;
    uint32_t m_DirtyMask;
    // The map's removal count when the bound targets were last found alive; no lookups while it holds.
    uint32_t m_ValidatedRemovals;
    bool m_TargetsValidated;
    AnimationManagerNode m_ManagerNode;
    // Sorted and without duplicates, as SyncLayer finds its place by binary search.
    dynamic_array<int32_t> m_SyncLayers;
    PPtr<AnimationClip> m_Animation;
    // The source for building states. Changing it does not by itself change states that already
    // exist.
    dynamic_array<PPtr<AnimationClip>> m_Animations;
    // Instance ids of the clips AddClip copied, sorted and unique. They are destroyed together
    // with the component.
    dynamic_array<int32_t> m_OwnedClips;
    // Entries start in order of insertion when several are ready in the same update.
    dynamic_array<QueuedAnimation> m_Queued;
};

// Reads or writes the stored form. Field names and their order belong to that form, so a change
// here needs a matching version step or a registered rename.
template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    // Only transfer types that can tell the stored version compile this branch. The others skip it
    // without needing the method.
    if constexpr (requires { transfer.IsStoredVersion(2); })
    {
        if (transfer.IsStoredVersion(2))
        {
            // Version 2 kept a single flag in place of the culling type: true becomes
            // kBasedOnRenderers and false becomes kAlwaysAnimate.
            bool onlyIfVisible = false;
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            m_CullingType = onlyIfVisible ? kBasedOnRenderers : kAlwaysAnimate;
        }
    }
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations", kAlignBytesFlag);
    transfer.Align();
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // The two flags before this take one byte each, so the stream is aligned again before the next
    // 32-bit value.
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    // Needed on reading only, because SetCullingType folds the same values before they are stored
    // in the member.
    if constexpr (TransferFunction::IsReading())
    {
        // Older data and scripts know two more kinds of renderer culling; both are this one.
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kBasedOnRenderers;
    }
}
