// The AnimationManager: the two lists of legacy Animation components that may animate (per frame,
// and per fixed step for physics-mode components), updated from their two player-loop slots with a
// pass that tolerates components joining, leaving or being destroyed during it. It also owns the
// published state access interface other modules read.
#pragma once

#include "Modules/Animation/legacy/Animation.h"

class AnimationManager
{
public:
    AnimationManager();
    static void Create();
    static void Destroy();

    // Appends the component to the list its physics flag chooses.
    void Link(Animation& animation);
    // The fixed-step list while the time manager is in a fixed step, else the per-frame list.
    void Update();
    void Update(bool fixedStep, double globalTime);
    static void FixedUpdate();
    static void FrameUpdate();

    bool IsInFrameList(const Animation& animation) const;
    bool IsInFixedList(const Animation& animation) const;

private:
    AnimationManagerNode m_FrameList;
    AnimationManagerNode m_FixedList;
};

AnimationManager* GetAnimationManager();

void CreateLegacyAnimationStateAccess();
void DestroyLegacyAnimationStateAccess();
