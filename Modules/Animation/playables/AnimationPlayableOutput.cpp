// The animation output: attach and detach around every change, the stage phases by update mode.
#include "Modules/Animation/playables/AnimationPlayableOutput.h"

#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorUpdate.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutputTargets.h"
#include "Runtime/Playables/PlayableProcessLists.h"

#include <new>

// Outside play mode the update mode is ignored and the pair is 2 and 5. In play mode the
// animate-physics mode gets 0 and 1, every other mode 3 and 4. Prepare has the lower number in
// each pair.
AnimationPlayableOutput::StagePhases AnimationPlayableOutput::GetStagePhases(int32_t updateMode, bool playMode)
{
    if (!playMode)
        return {2, 5};
    return updateMode == kAnimatorUpdateAnimatePhysics ? StagePhases{0, 1} : StagePhases{3, 4};
}

void AnimationPlayableOutput::RegisterProcessFunctions(PlayableProcessLists& lists)
{
    // Without a target the normal mode stands in, so both stages are still registered.
    const int32_t mode = m_Target != nullptr ? m_Target->GetUpdateMode() : kAnimatorUpdateNormal;
    const StagePhases phases = GetStagePhases(mode, IsInPlayMode());
    lists.Add(AnimatorPrepareStage, phases.prepare, this);
    lists.Add(AnimatorProcessStage, phases.process, this);
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    DetachFromTarget();
    const bool result = PlayableOutput::SetSourcePlayable(playable);
    // Runs whatever the base answered: after a refusal the output rejoins the Animator with the
    // source it holds then, if it holds one.
    AttachToTarget();
    return result;
}

void AnimationPlayableOutput::SetSourceInputPort(int32_t port)
{
    DetachFromTarget();
    PlayableOutput::SetSourceInputPort(port);
    AttachToTarget();
}

void AnimationPlayableOutput::OnTopologyChanged()
{
    if (m_Target != nullptr)
        m_Target->OnGraphTopologyChanged(GetSourcePlayable(), GetSourceInputPort());
}

void AnimationPlayableOutput::OnDestroy()
{
    DetachFromTarget();
    PlayableOutput::OnDestroy();
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    DetachFromTarget();
    m_Target = animator;
    AttachToTarget();
}

void AnimationPlayableOutput::OnTargetDestroyed(Animator* animator)
{
    // News about an Animator that is no longer the target must not unhook the present one.
    if (animator == nullptr || animator != m_Target)
        return;
    // Needs m_Target to find the list to leave, so the pointer is cleared afterwards.
    DetachFromTarget();
    m_Target = nullptr;
}

void AnimationPlayableOutput::AttachToTarget()
{
    // Target and source may be set in either order; the link is made by whichever call completes
    // the pair.
    if (m_Target != nullptr && GetSourcePlayable() != nullptr)
        m_Target->AddOutput(*this);
}

void AnimationPlayableOutput::DetachFromTarget()
{
    // A source being destroyed still counts: its entry must leave the Animator's list.
    if (m_Target != nullptr && GetSourceHandle().IsValid())
        m_Target->RemoveOutput(*this);
}

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, uint32_t nameHash)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemDirector, sizeof(AnimationPlayableOutput), 16);
    // Gives up before the graph has been touched.
    if (memory == nullptr)
        return nullptr;
    AnimationPlayableOutput* output = new (memory) AnimationPlayableOutput(&graph, nameHash);
    graph.AddOutput(*output);
    return output;
}

namespace
{
Animator* ResolveAnimator(int32_t instanceID)
{
    Object* object = instanceID != 0 ? FindOrLoadObject(instanceID) : nullptr;
    // The type check stops an ID that names some other object from being cast. Such an ID gives
    // null, just as 0 does, and SetAnimationOutputTarget then clears the target.
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordAnimator) ? static_cast<Animator*>(object) : nullptr;
}

// A director's bindings reach animation outputs and their Animators through these.
void SetAnimationOutputTarget(PlayableOutput& output, int32_t targetInstanceID)
{
    // The cast relies on this setter being registered for the animation output kind alone.
    static_cast<AnimationPlayableOutput&>(output).SetTarget(ResolveAnimator(targetInstanceID));
}

BackReferenceList* AnimatorDirectors(int32_t targetInstanceID)
{
    Animator* animator = ResolveAnimator(targetInstanceID);
    return animator != nullptr ? &animator->GetDirectorLinks() : nullptr;
}

// The comma expression runs both registrations during static initialisation; the bool merely gives
// it a variable to initialise.
const bool s_AnimationTargetsInstalled = (SetPlayableOutputTargetSetter(kPlayableOutputAnimation, SetAnimationOutputTarget),
    SetPlayableOutputTargetDirectors(kPlayableOutputAnimation, AnimatorDirectors), true);
}
