/*
 * Supplies the default behaviour of animation playables: each pass, collection or query is handed
 * on to the animation playables at the inputs. The walks find their children through
 * GetAnimationInputPlayable, which sees through playables of another output kind and gives null
 * for an empty input, so a derived class overrides just the walk it answers differently. Dirty
 * flags travel the other way: FindChainTop climbs from a changed playable to the top of its chain,
 * where the change is recorded. Caches are allocated and freed from the leaves upwards by the
 * recursive helpers.
 */
#include "Modules/Animation/playables/AnimationPlayable.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Playables/PlayableConnections.h"

AnimationPlayable::AnimationPlayable() : Playable(int32_t(kPlayableOutputAnimation))
{
}

AnimationPlayable::~AnimationPlayable()
{
    m_AssetReference.Release();
}

bool AnimationPlayable::ConnectInput(PlayableLink source, int32_t inputPort, int32_t sourceOutputPort)
{
    // The base decides first, so a refused connection leaves the flag alone and causes no rebind
    // through NeedsRebind.
    if (!Playable::ConnectInput(source, inputPort, sourceOutputPort))
        return false;
    m_ConnectionsChanged = true;
    return true;
}

StateMachinePlayable* AnimationPlayable::DoGetInput(int32_t index) const
{
    return GetAnimationInputPlayable(this, index);
}

void AnimationPlayable::OnDestroy()
{
    // Called here, while the object is still whole, the virtual call reaches a derived class's
    // override; from this class's destructor it no longer would.
    DeallocateCaches();
    Playable::OnDestroy();
}

void AnimationPlayable::SetAssetReference(const Object* asset)
{
    m_AssetReference.Set(asset != nullptr ? asset->GetInstanceID() : 0);
}

AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    // The output kind stands in for a runtime type check before the cast, so a class that is not
    // an AnimationPlayable must not report the animation kind.
    if (playable == nullptr || playable->GetOutputKind() != int32_t(kPlayableOutputAnimation))
        return nullptr;
    return static_cast<AnimationPlayable*>(playable);
}

AnimationPlayable* GetAnimationInputPlayable(const Playable* playable, int32_t index)
{
    // Every hop moves one step down an acyclic graph, so the walk ends.
    while (playable != nullptr)
    {
        // Checked on every hop: after the first one the index is an output port taken from a
        // connection, which need not fit the inputs of the playable being passed through.
        if (index < 0 || index >= playable->GetInputCount())
            return nullptr;
        const PlayableInputRecord& input = playable->GetInput(index);
        Playable* source = input.source.GetPlayable();
        if (source == nullptr)
            return nullptr;
        if (source->GetOutputKind() == int32_t(kPlayableOutputAnimation))
            return static_cast<AnimationPlayable*>(source);
        // A playable of another kind is crossed straight: a connection made from its output port 2
        // continues at its input 2.
        playable = source;
        index = input.sourceOutputPort;
    }
    return nullptr;
}

void AnimationPlayable::ProcessInputsRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    // The order of the inputs matters, because they share one output and a later input can
    // overwrite what an earlier one wrote.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessInputsAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    ProcessInputsRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationTarget& output)
{
    ProcessInputsAnimation(constant, input, output);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->CollectAnimationClips(clips);
}

void AnimationPlayable::PrepareEvaluation(const AnimationEvaluationConstant& constant, const AnimationEvaluationOutput* previousOutput)
{
    // Acknowledges the topology change on this playable, which then stops asking for a rebind
    // until the next accepted ConnectInput.
    m_ConnectionsChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->PrepareEvaluation(constant, previousOutput);
}

void AnimationPlayable::GatherClipStates(float weight, dynamic_array<AnimationClipState>& states)
{
    // Weights multiply on the way down: a weight of 0.5 and an input weight of 0.4 give the child
    // 0.2. A weight of 0 is handed on as well, not skipped.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->GatherClipStates(weight * GetInputWeight(i), states);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->CollectControllerPlayables(playables);
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->CollectClipPlayables(playables);
}

void AnimationPlayable::RegisterAssetUser(BackReferenceList& user)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            child->RegisterAssetUser(user);
}

void AnimationPlayable::AllocateCaches(const AnimationEvaluationConstant&)
{
    // An override that tests m_CachesAllocated to avoid allocating twice has to do so before it
    // calls this.
    m_CachesAllocated = true;
    m_BindingsDirty = false;
}

void AnimationPlayable::DeallocateCaches()
{
    // An override that frees its caches only while the flag is set must free them before calling
    // this.
    m_CachesAllocated = false;
}

bool AnimationPlayable::NeedsRebind() const
{
    // The loop condition ends the walk at the first subtree that asks for a rebind.
    bool rebind = m_ConnectionsChanged;
    for (int32_t i = 0; i < GetInputCount() && !rebind; ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            rebind = child->NeedsRebind();
    return rebind;
}

bool AnimationPlayable::HasMotionXToDelta() const
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(this, i))
            if (child->HasMotionXToDelta())
                return true;
    return false;
}

// Climbs from consumer to consumer while each playable has a single output. Several outputs give
// null, because there is no one top to report to, and so does a sentinel link. A link that
// resolves to no playable, or to a consumer of another output kind, ends the climb with the
// current playable as the top.
AnimationPlayable* FindChainTop(AnimationPlayable& playable)
{
    Playable* current = &playable;
    for (;;)
    {
        if (current->GetOutputCount() > 1)
            return nullptr;
        const PlayableLink next = current->GetOutputCount() == 1 ? current->GetOutput(0).consumer : PlayableLink();
        if (next.IsSentinel())
            return nullptr;
        Playable* consumer = next.GetPlayable();
        if (consumer == nullptr)
            return AsAnimationPlayable(current);
        if (consumer->GetOutputKind() != int32_t(kPlayableOutputAnimation))
            return AsAnimationPlayable(current);
        current = consumer;
    }
}

void FlagSubtreeDirty(AnimationPlayable& playable)
{
    playable.SetBindingsDirty();
    AnimationPlayable* top = FindChainTop(playable);
    if (top != nullptr && top != &playable)
        top->SetSubtreeDirty(true);
}

bool ConnectInternal(AnimationPlayable& source, AnimationPlayable& destination, int32_t sourcePort, int32_t destinationPort)
{
    const bool connected = PlayableConnections::Connect(&source, sourcePort, &destination, destinationPort);
    // Cleared whatever the result, so a change already pending on either playable before the call
    // is dropped too.
    source.ClearConnectionsChanged();
    destination.ClearConnectionsChanged();
    return connected;
}

void DisconnectInternal(AnimationPlayable& playable, int32_t inputIndex)
{
    PlayableConnections::Disconnect(playable, inputIndex);
    playable.ClearConnectionsChanged();
}

void DeallocateCachesRecursive(AnimationPlayable& playable)
{
    // Visited nodes are not remembered: a playable reachable through two inputs is handled twice,
    // so DeallocateCaches, like AllocateCaches below, has to bear repeated calls.
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(&playable, i))
            DeallocateCachesRecursive(*child);
    playable.DeallocateCaches();
}

void AllocateCachesRecursive(AnimationPlayable& playable, const AnimationEvaluationConstant& constant)
{
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* child = GetAnimationInputPlayable(&playable, i))
            AllocateCachesRecursive(*child, constant);
    playable.AllocateCaches(constant);
}
