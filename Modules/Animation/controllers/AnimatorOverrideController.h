// AnimatorOverrideController: plays the state machines of another controller with some of its
// clips replaced. Everything but the clip list comes from that controller; a change of the
// controller, of one of its clips or of an override drops the derived data and tells the users.
#pragma once

#include "Modules/Animation/controllers/RuntimeAnimatorController.h"
#include "Runtime/Serialization/AnimationAllocator.h"

class MessageHandlers;

class AnimatorOverrideController final : public RuntimeAnimatorController
{
public:
    explicit AnimatorOverrideController(MemLabel label, ObjectCreationMode mode = kCreateObjectDefault);
    ~AnimatorOverrideController() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void RegisterMessageHandlers(MessageHandlers& table);

    // Unlinks from the controller, then the base's clean-up.
    void CleanupBeforeDestroy() override;
    // Links to the controller, tells the users and builds the derived data.
    void OnLoaded() override;
    bool HasCustomTransfer() const override { return true; }

    DECLARE_OBJECT_SERIALIZE()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        RuntimeAnimatorController::Transfer(transfer);
        transfer.Transfer(m_Controller, "m_Controller");
        transfer.Transfer(m_Clips, "m_Clips");
    }

    ControllerConstant* GetControllerConstant(bool build) override;
    AnimationSetBindings* GetAnimationSetBindings() override;
    // For every clip of the controller, in its order, the clip that plays.
    const AnimationClipList& GetAnimationClips() override;
    EngineString StringFromID(uint32_t id) override;
    const StateMachineBehaviourList& GetStateMachineBehaviours() override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() override;
    bool GetMultiThreadedStateMachine() override;
    const AnimationClipOverrideList* GetOverrideClips() override { return &m_Clips; }
    dynamic_array<int32_t> GetDependencyClips() override;

    // An override controller (this one included) is refused with a message.
    void SetController(int32_t controllerID);
    int32_t GetController() const { return m_Controller.GetInstanceID(); }
    // The stored override of the original's entry, 0 without one.
    int32_t GetOverrideClip(int32_t original) const;
    bool IsOriginalClip(int32_t clip);
    int32_t GetClip(int32_t original, bool returnEffectiveClip);
    int32_t FindOriginalClipByName(const char* name);
    int32_t GetClipByName(const char* name, bool returnEffectiveClip);
    void SetOverride(int32_t original, int32_t overrideClip, bool notify);
    void SetClip(int32_t original, int32_t overrideClip, bool notify);
    void SetClipByName(const char* name, int32_t overrideClip, bool notify);
    // The distinct clips of the controller in ascending id order.
    const AnimationClipList& GetOriginalClips();
    int32_t GetOriginalClip(int32_t index);
    void SendNotification();
    // Drops entries whose clips are gone or no longer the controller's.
    void CleanupOverrideClipList();
    void BuildAnimationSetBindings();
    void ClearAnimationSetBindings();

    AnimationClipOverrideList& GetClipList() { return m_Clips; }
    bool IsLinkedToController() const { return m_ControllerLink.IsLinked(); }

private:
    // The controller m_Controller names, null when it does not resolve or while a forwarded call
    // is already running through this object (a cycle of loaded override controllers).
    RuntimeAnimatorController* ForwardTarget();
    // Runs call on the controller, or gives fallback without one.
    template<class Result, class Call>
    Result Forward(Result fallback, Call call);
    // The first entry of the original, null without one.
    const AnimationClipOverride* FindEntry(int32_t original) const;
    void DropDerivedDataAndTellUsers(const MessageIdentifier& message);

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideList m_Clips;
    AnimationSetBindings* m_AnimationSetBindings = nullptr;
    MemLabelAllocatorAdapter m_BindingsAllocator;
    BackReference m_ControllerLink;
    AnimationClipList m_OriginalClipCache;
    AnimationClipList m_EffectiveClipCache;
    bool m_Forwarding = false;
};

// The asset controller behind a controller: itself when it is no override controller, else the
// end of the chain of override controllers; null for a chain that ends in nothing or loops.
RuntimeAnimatorController* ResolveBaseController(RuntimeAnimatorController* controller);
