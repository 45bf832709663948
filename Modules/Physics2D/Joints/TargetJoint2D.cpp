// TargetJoint2D: the mouse joint from the ground body, made with its target at the own body's
// world point of the scaled anchor (the library takes the local anchor from the target at
// creation) and then set to the stored target; its spring is kept by the layer.
#include "Modules/Physics2D/Joints/TargetJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

namespace
{
    // Only the initializer's side effect matters: it registers the producing function and object
    // size with the type record.
    const bool s_TargetJoint2DFunctions = SetEngineClassFunctions(kTypeRecordTargetJoint2D, ProduceJoint2DKind<TargetJoint2D>, sizeof(TargetJoint2D));

    // Shared range for force and frequency; a negative value becomes 0.
    float ClampLimit(float value) { return ClampPhysics2DValue(value, 0.0f, 1000000.0f); }
    bool IsFiniteVector(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}

const TypeRecord* TargetJoint2D::GetTypeRecord() { return &kTypeRecordTargetJoint2D; }

void TargetJoint2D::Reset()
{
    Joint2D::Reset();
    // This puts the target at the world origin; ScriptReset is what moves it to the object's
    // position.
    static_cast<TargetJoint2DStoredValues&>(*this) = TargetJoint2DStoredValues();
}

void TargetJoint2D::ScriptReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    // Without an object or a transform the target keeps its value.
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // One bad component discards the whole vector: (NaN, 3) becomes (0, 0), not (0, 3).
    if (!IsFiniteVector(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = ClampLimit(m_MaxForce);
    m_Frequency = ClampLimit(m_Frequency);
    m_DampingRatio = ClampPhysics2DValue(m_DampingRatio, 0.0f, 1.0f);
    // Overrides whatever was stored, since this joint has no connected body. CreateJoint sets both
    // again before building.
    m_ConnectedRigidBody = 0;
    m_EnableCollision = true;
}

template<typename TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    // Covers only the Joint2D values, as this joint has no AnchoredJoint2D base. It must precede
    // the base transfer, which changes them in place.
    const Physics2DStoredSnapshot<Joint2DStoredValues> before(*this);
    Joint2D::Transfer(transfer);
    TargetJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_Anchor, "m_Anchor", kCompactValueFlag);
    transfer.Transfer(values.m_Target, "m_Target", kCompactValueFlag);
    transfer.Transfer(values.m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(values.m_MaxForce, "m_MaxForce");
    transfer.Transfer(values.m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(values.m_Frequency, "m_Frequency");
    // Only a complete read commits the local copy; a failed one restores the base values and
    // leaves the target's own values as they were.
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<TargetJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(TargetJoint2D)

void TargetJoint2D::CreateJoint()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The joint needs an active object with a rigidbody of its own; there is no connected body to
    // check.
    if (gameObject == nullptr || !gameObject->IsActive() || GetAttachedRigidbody() == nullptr)
        return;
    Transform* transform = gameObject->GetTransform();
    // The target follows the object's position only until a joint has once been created, so a
    // later rebuild does not move a target set since.
    if (m_AutoConfigureTarget && !m_JointCreated && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
    m_ConnectedRigidBody = 0;
    m_EnableCollision = true;
    b2Body* own = GetAttachedBody();
    if (own == nullptr)
        return;
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // The anchor is stored unscaled, while the body's local space has no scale, so it is
    // multiplied here: (1, 2) under a scale of (2, 0.5) becomes (2, 1).
    const b2Vec2 localAnchor(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    b2MouseJointDef def;
    // Passing m_Target here instead would attach the joint to whatever body point lies under the
    // target, leaving no offset to pull against. The real target therefore follows only after
    // creation.
    def.target = own->GetWorldPoint(localAnchor);
    def.maxForce = m_MaxForce;
    CreateJointFromDefinition(def);
    // Creation can leave no joint, and Mouse() would then be null in the call below.
    if (m_Joint == nullptr)
        return;
    Mouse()->SetTarget(b2Vec2(m_Target.x, m_Target.y));
    ApplySpring();
}

void TargetJoint2D::ApplySpring()
{
    if (m_Joint != nullptr)
        if (Box2DWorld* world = GetLayerWorld2D())
            world->SetJointSpring(m_Joint, m_Frequency, m_DampingRatio);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // The library's mouse joint has no setter for its local anchor, so a live joint is rebuilt
    // through CreateJoint.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    m_Target = target;
    // The target can be moved on the live joint, so it needs no rebuild, unlike the anchor.
    if (m_Joint != nullptr)
        Mouse()->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float value)
{
    m_MaxForce = ClampLimit(value);
    if (m_Joint != nullptr)
        Mouse()->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float value)
{
    m_DampingRatio = ClampPhysics2DValue(value, 0.0f, 1.0f);
    ApplySpring();
}

void TargetJoint2D::SetFrequency(float value)
{
    m_Frequency = ClampLimit(value);
    ApplySpring();
}

void TargetJoint2D::OnLoaded()
{
    Joint2D::OnLoaded();
    if (!IsAnimationBindingAwake() || m_Joint == nullptr)
        return;
    // Going through the setters clamps the force, ratio and frequency again and passes each value
    // to the live joint.
    SetTarget(m_Target);
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}
