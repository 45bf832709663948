// PhysicsUpdateBehaviour2D: a behaviour called in every fixed step (from the fixed-update manager,
// before the 2D step of the same fixed step); ConstantForce2D, its one kind, pushes its body with
// a world force, a force in the body's own frame and a torque in every fixed step.
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
public:
    explicit PhysicsUpdateBehaviour2D(MemLabel label) : Behaviour(label), m_FixedUpdateNode(this) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void AddToManager() override;
    void RemoveFromManager() override;

protected:
    BehaviourListNode m_FixedUpdateNode;
};

struct ConstantForce2DStoredValues
{
    Vector2f m_Force = Vector2f(0.0f, 0.0f);
    Vector2f m_RelativeForce = Vector2f(0.0f, 0.0f);
    float m_Torque = 0.0f;
};

class ConstantForce2D : public PhysicsUpdateBehaviour2D, public ConstantForce2DStoredValues
{
public:
    explicit ConstantForce2D(MemLabel label) : PhysicsUpdateBehaviour2D(label) {}
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CheckConsistency() override;
    void Reset() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void FixedUpdate() override;
};
