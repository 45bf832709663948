// The AnimationManager's lists and pass, and the legacy state access interface.
#include "Modules/Animation/legacy/AnimationManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/AnimationStateSyncModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
AnimationManager* s_AnimationManager = nullptr;

void InitHead(AnimationManagerNode& head)
{
    // A head linked to itself is the empty list, so walks end at the head and not at null.
    head.previous = head.next = &head;
}

bool Contains(const AnimationManagerNode& head, const Animation& animation)
{
    for (const AnimationManagerNode* node = head.next; node != &head; node = node->next)
        if (node->owner == &animation)
            return true;
    return false;
}

// Reads and writes the states of an Animation by position. The records carry no name, so they fit
// only while the state list keeps the same order. The object passed in must be an Animation, as
// the casts are unchecked.
class LegacyAnimationStateAccess : public AnimationStateSyncModuleInterface
{
public:
    int GetStateCount(Object& object) override
    {
        Animation& animation = static_cast<Animation&>(object);
        // The states are built before they are counted or copied, here and in the two methods
        // below, so all three work on the built list.
        animation.BuildAnimationStates();
        return int(animation.GetStates().size());
    }
    void GetStates(Object& object, AnimationStateRecord* out, int count) override
    {
        Animation& animation = static_cast<Animation&>(object);
        animation.BuildAnimationStates();
        const Animation::States& states = animation.GetStates();
        // Stops at the shorter of the two lengths; entries of out beyond the state count are left
        // as they were.
        for (int i = 0; i < count && size_t(i) < states.size(); ++i)
            out[i] = AnimationStateRecord{uint8_t(states[size_t(i)]->IsEnabled() ? 1 : 0), states[size_t(i)]->GetWeight(), float(states[size_t(i)]->GetTime())};
    }
    void SetStates(Object& object, const AnimationStateRecord* records, int count) override
    {
        Animation& animation = static_cast<Animation&>(object);
        animation.BuildAnimationStates();
        const Animation::States& states = animation.GetStates();
        for (int i = 0; i < count && size_t(i) < states.size(); ++i)
        {
            AnimationState& state = *states[size_t(i)];
            state.SetEnabled(records[i].enabled != 0);
            state.SetWeight(records[i].weight);
            state.SetTime(records[i].time);
        }
    }
};

LegacyAnimationStateAccess* s_StateAccess = nullptr;
}

AnimationManager::AnimationManager()
{
    InitHead(m_FrameList);
    InitHead(m_FixedList);
}

void AnimationManager::Create()
{
    if (s_AnimationManager == nullptr)
        s_AnimationManager = KAVRI_NEW(AnimationManager, kMemAnimation)();
    // Set on each call, even if the manager exists already, so a repeated Create puts the slots
    // back without making a second manager.
    PlayerLoopSlot(kPlayerLoopLegacyAnimationPhysics) = FixedUpdate;
    PlayerLoopSlot(kPlayerLoopLegacyAnimationUpdate) = FrameUpdate;
    CreateLegacyAnimationStateAccess();
}

void AnimationManager::Destroy()
{
    // A slot is cleared only if it still holds this manager's function, so a callback put there by
    // someone else survives.
    if (PlayerLoopSlot(kPlayerLoopLegacyAnimationPhysics) == FixedUpdate)
        PlayerLoopSlot(kPlayerLoopLegacyAnimationPhysics) = nullptr;
    if (PlayerLoopSlot(kPlayerLoopLegacyAnimationUpdate) == FrameUpdate)
        PlayerLoopSlot(kPlayerLoopLegacyAnimationUpdate) = nullptr;
    if (s_AnimationManager != nullptr)
    {
        // The heads live inside the manager. Components still linked are detached first, or their
        // nodes would point into freed memory.
        for (AnimationManagerNode* head : {&s_AnimationManager->m_FrameList, &s_AnimationManager->m_FixedList})
            while (head->next != head)
                head->next->Unlink();
        KAVRI_DELETE(s_AnimationManager, kMemAnimation);
        s_AnimationManager = nullptr;
    }
    DestroyLegacyAnimationStateAccess();
}

AnimationManager* GetAnimationManager()
{
    return s_AnimationManager;
}

void AnimationManager::Link(Animation& animation)
{
    AnimationManagerNode& node = animation.GetManagerNode();
    // Leaving the old list first makes a second Link a move, so it also serves to change lists
    // when the physics flag changes.
    node.Unlink();
    node.InsertBefore(animation.GetAnimatePhysics() ? m_FixedList : m_FrameList);
}

bool AnimationManager::IsInFrameList(const Animation& animation) const
{
    return Contains(m_FrameList, animation);
}

bool AnimationManager::IsInFixedList(const Animation& animation) const
{
    return Contains(m_FixedList, animation);
}

void AnimationManager::Update(bool fixedStep, double globalTime)
{
    AnimationManagerNode& list = fixedStep ? m_FixedList : m_FrameList;
    // An empty head points to itself, and the splice below would then link the pending head to the
    // list head instead of to components.
    if (list.next == &list)
        return;
    // Everyone moves to a temporary head; each is put back just before its update, so a joiner
    // waits for the next pass and a leaver that was not visited yet is never visited.
    AnimationManagerNode pending;
    // Takes over the whole chain by relinking its two ends; the nodes in between are not touched.
    // The list head is reset only after its links have been copied.
    pending.next = list.next;
    pending.previous = list.previous;
    pending.next->previous = &pending;
    pending.previous->next = &pending;
    InitHead(list);
    // Reads the pending head afresh each turn, because an update may unlink or destroy other
    // components, including the next one.
    while (pending.next != &pending)
    {
        AnimationManagerNode* node = pending.next;
        node->Unlink();
        node->InsertBefore(list);
        // Comes last in the turn: the node is already back in its list, and neither it nor its
        // owner is used afterwards, so the component may remove itself here.
        node->owner->UpdateAnimation(globalTime);
    }
}

void AnimationManager::Update()
{
    const TimeManager* time = GetTimeManagerIfPresent();
    if (time == nullptr)
        return;
    // The time manager's state picks the list, not the player-loop slot that made the call; both
    // slots run this same method.
    Update(time->IsInFixedTimeStep(), time->GetCurTime());
}

void AnimationManager::FixedUpdate()
{
    if (s_AnimationManager != nullptr && IsPlayingThisFrame())
        s_AnimationManager->Update();
}

void AnimationManager::FrameUpdate()
{
    if (s_AnimationManager != nullptr && IsPlayingThisFrame())
        s_AnimationManager->Update();
}

void CreateLegacyAnimationStateAccess()
{
    if (s_StateAccess == nullptr)
        s_StateAccess = KAVRI_NEW(LegacyAnimationStateAccess, kMemAnimation)();
    // Published again on each call, even when the object already exists.
    SetAnimationStateSyncModule(s_StateAccess);
}

void DestroyLegacyAnimationStateAccess()
{
    // Withdrawn before the object is deleted, so the published pointer does not outlive it.
    SetAnimationStateSyncModule(nullptr);
    if (s_StateAccess != nullptr)
        KAVRI_DELETE(s_StateAccess, kMemAnimation);
    s_StateAccess = nullptr;
}
