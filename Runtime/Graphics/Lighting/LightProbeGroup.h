// LightProbeGroup (class 220): marks a game object as a holder of light probes. The probes were
// baked into the scene's light probes asset, so in the player only its presence remains: every
// enabled group on an active game object is in one global list, newest first after the head, for
// the realtime GI code to walk.
#pragma once

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

class LightProbeGroup;

// A link of the circular list; the head is a link of its own, empty when it points to itself.
struct LightProbeGroupLink
{
    LightProbeGroupLink* next = nullptr;
    LightProbeGroupLink* previous = nullptr;
    LightProbeGroup* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

class LightProbeGroup : public Behaviour
{
public:
    explicit LightProbeGroup(MemLabel label);
    ~LightProbeGroup() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Moves the group to the front of the list (once, however often it is enabled).
    void AddToManager() override;
    void RemoveFromManager() override;

    const LightProbeGroupLink& GetLink() const { return m_Link; }

private:
    LightProbeGroupLink m_Link;
};

// The head of the global list.
LightProbeGroupLink& GetLightProbeGroupList();
