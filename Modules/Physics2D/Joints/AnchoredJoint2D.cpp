// AnchoredJoint2D: the anchors, their stored form and the placement of the connected anchor.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>
#include <type_traits>

namespace
{
    // The class is registered for its type record but is not created on its own, so its produce
    // function yields null.
    Object* ProduceNoAnchoredJoint2D(MemLabel, ObjectCreationMode) { return nullptr; }

    const bool s_AnchoredJoint2DFunctions =
        SetEngineClassFunctions(kTypeRecordAnchoredJoint2D, ProduceNoAnchoredJoint2D, sizeof(AnchoredJoint2D));

    bool IsFiniteVector(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

    // A gap anywhere between component, game object and transform gives a scale of 1, which leaves
    // anchors unchanged when multiplied.
    Vector3f LossyScaleOf(const Component* component)
    {
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    }
}

const TypeRecord* AnchoredJoint2D::GetTypeRecord() { return &kTypeRecordAnchoredJoint2D; }

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    static_cast<AnchoredJoint2DStoredValues&>(*this) = AnchoredJoint2DStoredValues();
}

// One bad component discards the whole anchor: (NaN, 3) becomes (0, 0), not (0, 3).
void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    if (!IsFiniteVector(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

template<typename TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    // No snapshot is taken at this level. The values are committed here before a derived joint
    // reads its own fields, so a derived class that must undo a failed read has to save both this
    // layer and the Joint2D layer first.
    Joint2D::Transfer(transfer);
    AnchoredJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(values.m_Anchor, "m_Anchor", kCompactValueFlag);
    transfer.Transfer(values.m_ConnectedAnchor, "m_ConnectedAnchor", kCompactValueFlag | kReferenceMemberFlag);
    // The version query is compiled only for the type tree reader, so the other transfer types
    // need not offer it.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Older data keeps the connected anchor it stored.
        if (transfer.IsStoredVersionAtMost(3))
            values.m_AutoConfigureConnectedAnchor = false;
    }
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
        static_cast<AnchoredJoint2DStoredValues&>(*this) = values;
}

// The template's body is visible only in this file, so derived joints in other files link against
// these instantiations. A new transfer type needs its own line here.
template void AnchoredJoint2D::Transfer(StreamWriteTransfer& transfer);
template void AnchoredJoint2D::Transfer(StreamReadTransfer& transfer);
template void AnchoredJoint2D::Transfer(PPtrRemapTransfer& transfer);
template void AnchoredJoint2D::Transfer(TypeTreeBuildTransfer& transfer);
template void AnchoredJoint2D::Transfer(TypeTreeReadTransfer& transfer);

// A live joint is rebuilt because it took its anchors from the definition at creation. Without
// one, the value just waits for the next creation.
void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// While auto-configuration is on and no joint has been created yet, the first creation replaces
// the value set here.
void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// Stored anchors are in unscaled local units, while library bodies have no scale, so the lossy
// scale is multiplied in: anchor (0.5, 1) with scale (2, 3) becomes (1, 3). Auto-configuration
// also writes m_ConnectedAnchor, so the call can change the stored state.
void AnchoredJoint2D::ComputeJointAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB)
{
    const Vector3f ownScale = LossyScaleOf(this);
    localAnchorA.Set(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    Rigidbody2D* connected = GetConnectedRigidbody();
    const Vector3f connectedScale = connected != nullptr ? LossyScaleOf(connected) : Vector3f(1.0f, 1.0f, 1.0f);
    // The connected anchor is placed only while m_JointCreated is false. Afterwards the stored one
    // is used, because measuring again after the bodies have moved would take their current offset
    // as the new rest position.
    if (!m_AutoConfigureConnectedAnchor || m_JointCreated)
    {
        localAnchorB.Set(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
        return;
    }
    b2Body* own = GetAttachedBody();
    // Without a body of its own, the scaled anchor is taken as a world point.
    const b2Vec2 world = own != nullptr ? b2Mul(own->GetTransform(), localAnchorA) : localAnchorA;
    b2Body* connectedBody = connected != nullptr ? GetConnectedBody() : nullptr;
    if (connectedBody != nullptr)
    {
        // The inverse transform takes the world point into the connected body's space. With the
        // point at (5, 2) and an unrotated body at (3, 2) the result is (2, 0); at scale 2 it is
        // stored as (1, 0), and the branch above multiplies it back to (2, 0) on later creations.
        localAnchorB = b2MulT(connectedBody->GetTransform(), world);
        // A zero scale leaves the stored anchor as the unscaled value it cannot be divided back to.
        m_ConnectedAnchor = Vector2f(connectedScale.x != 0.0f ? localAnchorB.x / connectedScale.x : localAnchorB.x,
            connectedScale.y != 0.0f ? localAnchorB.y / connectedScale.y : localAnchorB.y);
        return;
    }
    // With no connected body to be relative to, the world point itself serves as the connected
    // anchor, and no scale applies.
    localAnchorB = world;
    m_ConnectedAnchor = Vector2f(world.x, world.y);
}

// An anchor whose body is null counts as a world point. Anchors at (1, 1) and (4, 5) in the world
// give 5.
float AnchoredJoint2D::GetWorldAnchorDistance(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const
{
    b2Body* own = GetAttachedBody();
    b2Body* connected = GetConnectedBody();
    const b2Vec2 a = own != nullptr ? b2Mul(own->GetTransform(), localAnchorA) : localAnchorA;
    const b2Vec2 b = connected != nullptr ? b2Mul(connected->GetTransform(), localAnchorB) : localAnchorB;
    return (b - a).Length();
}
