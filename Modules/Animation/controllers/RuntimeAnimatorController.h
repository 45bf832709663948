// RuntimeAnimatorController: the abstract base of the controller assets an Animator plays (the
// compiled controller and the override controller). It keeps the list of its users (told when it
// changes) and of the clips it depends on (whose changes reach it), and declares what an Animator
// asks of any controller.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/BackReferenceList.h"
#include "Runtime/Scene/NamedObject.h"

#include <cstdint>

class AnimationClip;
class MonoBehaviour;
struct AnimationSetBindings;
struct ControllerConstant;
struct MessageIdentifier;
struct StateMachineBehaviourVectorDescription;

extern MessageIdentifier kDidModifyAnimatorControllerMessage;
extern MessageIdentifier kDidModifyOverrideClipMessage;

// An original clip and the clip that plays in its place (0 for none).
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    // The override when it is set and resolves, else the original.
    PPtr<AnimationClip> GetEffectiveClip() const;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

typedef dynamic_array<PPtr<AnimationClip>> AnimationClipList;
typedef dynamic_array<PPtr<MonoBehaviour>> StateMachineBehaviourList;
typedef dynamic_array<AnimationClipOverride> AnimationClipOverrideList;

class RuntimeAnimatorController : public NamedObject
{
public:
    RuntimeAnimatorController(MemLabel label, ObjectCreationMode mode);
    // Frees the lists' storage; unlinking is CleanupBeforeDestroy's work.
    ~RuntimeAnimatorController() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Tells the users, then unlinks every dependency and every user on both sides.
    void CleanupBeforeDestroy() override;

    // The compiled state machines, null when there are none.
    virtual ControllerConstant* GetControllerConstant(bool build) = 0;
    virtual AnimationSetBindings* GetAnimationSetBindings() = 0;
    virtual const AnimationClipList& GetAnimationClips() = 0;
    // The name behind an id of the compiled data; empty when unknown.
    virtual EngineString StringFromID(uint32_t id) = 0;
    virtual const StateMachineBehaviourList& GetStateMachineBehaviours() = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() = 0;
    virtual bool GetMultiThreadedStateMachine() = 0;
    // Null for a controller without overrides.
    virtual const AnimationClipOverrideList* GetOverrideClips() { return nullptr; }
    // The dependency list linked again to the user list of every clip GetDependencyClips names.
    virtual void RegisterClipDependencies();
    // A new list of clip instance ids (label "DynamicArray").
    virtual dynamic_array<int32_t> GetDependencyClips() = 0;

    // The message, without data, to every user, last linked first. A send that arrives while one
    // is running through this controller (a cycle of loaded override controllers) is dropped.
    void SendMessageToUsers(const MessageIdentifier& message);

    BackReferenceList& GetUserList() { return m_UserList; }
    BackReferenceList& GetDependencyList() { return m_DependencyList; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }

private:
    BackReferenceList m_UserList;
    BackReferenceList m_DependencyList;
    bool m_SendingMessage = false;
};
