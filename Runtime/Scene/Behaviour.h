// Behaviour: the component that can be switched on and off and, while enabled on an active game
// object, sits in the per-frame behaviour managers that its class chooses.
#pragma once

#include "Runtime/Scene/Component.h"

#include <cstdint>

class Behaviour;

// One link of a behaviour manager's circular list. A list head is a node without an owner that
// points to itself when empty; an unlinked node has both links null.
struct BehaviourListNode
{
    BehaviourListNode* previous = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* owner = nullptr;

    BehaviourListNode() = default;
    explicit BehaviourListNode(Behaviour* ownerBehaviour) : owner(ownerBehaviour) {}
    // A behaviour deleted while still listed must not leave its neighbours pointing at it.
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
};

class Behaviour : public Component
{
public:
    explicit Behaviour(MemLabel label) : Component(label), m_Enabled(1), m_IsAddedToManager(0) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    // Component's (empty) awake, then the membership rule.
    void OnLoaded() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Leaves the managers when the game object becomes inactive.
    void Deactivate(int deactivationMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // Called by the update, fixed-update and late-update managers.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // The derived class links its list nodes into the managers it needs / unlinks them.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }

    // The class callbacks: the behaviour managers live between them.
    static void InitializeClass();
    static void CleanupClass();

    // Engine components run before scripts, whose default order is 0.
    static constexpr int32_t kEngineExecutionOrder = -1;

private:
    // Registered exactly while attached to an active game object and enabled.
    void UpdateManagerState();

    uint8_t m_Enabled;
    uint8_t m_IsAddedToManager;
};
