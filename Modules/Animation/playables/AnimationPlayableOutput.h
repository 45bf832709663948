// The output through which a playable graph drives an Animator: it names the target Animator and
// reads a source playable at an output port. Whenever the target, the source or the port changes
// it leaves the old target's output list before the change and joins the new one's after, so an
// Animator never lists an output twice or a stale one. It registers the Animator's two frame
// stages in the phases the target's update mode selects.
#pragma once

#include "Runtime/Playables/PlayableOutput.h"

class Animator;

class AnimationPlayableOutput final : public PlayableOutput
{
public:
    AnimationPlayableOutput(PlayableGraph* graph, uint32_t nameHash) : PlayableOutput(graph, nameHash) {}
    ~AnimationPlayableOutput() override = default;

    void OnDestroy() override;
    int32_t GetOutputKind() const override { return kPlayableOutputAnimation; }
    void RegisterProcessFunctions(PlayableProcessLists& lists) override;
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceInputPort(int32_t port) override;
    void OnTopologyChanged() override;

    Animator* GetTarget() const { return m_Target; }
    void SetTarget(Animator* animator);
    // The Animator is going away: only its own target is dropped.
    void OnTargetDestroyed(Animator* animator);

    // The stage phases for an update mode: {prepare, process}.
    struct StagePhases
    {
        int32_t prepare;
        int32_t process;
    };
    static StagePhases GetStagePhases(int32_t updateMode, bool playMode);

private:
    void AttachToTarget();
    void DetachFromTarget();

    Animator* m_Target = nullptr;
};

// An output (label "Director") linked as the newest output of the graph.
AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, uint32_t nameHash);
