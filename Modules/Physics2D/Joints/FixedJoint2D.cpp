// FixedJoint2D: the weld joint's definition, its kept reference angle and its live spring.
#include "Modules/Physics2D/Joints/FixedJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"

namespace
{
    const bool s_FixedJoint2DFunctions = SetEngineClassFunctions(kTypeRecordFixedJoint2D, ProduceJoint2DKind<FixedJoint2D>, sizeof(FixedJoint2D));
}

const TypeRecord* FixedJoint2D::GetTypeRecord() { return &kTypeRecordFixedJoint2D; }

void FixedJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    static_cast<FixedJoint2DStoredValues&>(*this) = FixedJoint2DStoredValues();
}

// A damping ratio stays within 0 to 1 and a frequency is never negative; the setters and OnLoaded
// apply the same limits.
void FixedJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_DampingRatio = ClampPhysics2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampPhysics2DValue(m_Frequency, 0.0f, 1000000.0f);
}

template<typename TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    // Saved before the base transfer so that a failure in the two spring fields also takes back
    // the anchors and the Joint2D values.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    FixedJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(values.m_Frequency, "m_Frequency");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<FixedJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(FixedJoint2D)

void FixedJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2Body* own = GetAttachedBody();
    b2Body* connected = GetConnectedBody();
    // Both bodies are needed for the reference angle. Leaving before ComputeJointAnchors also
    // keeps the stored connected anchor untouched when no joint can be made.
    if (own == nullptr || connected == nullptr)
        return;
    b2WeldJointDef def;
    ComputeJointAnchors(def.localAnchorA, def.localAnchorB);
    // The angle between the bodies becomes the weld's rest angle: own 0.2 and connected 0.5
    // radians give 0.3. A rebuild uses the kept angle instead, since a soft weld may be bent at
    // that moment and the bend would become its new rest pose.
    def.referenceAngle = m_KeepReferenceAngle ? m_KeptReferenceAngle : connected->GetAngle() - own->GetAngle();
    CreateJointFromDefinition(def);
    // This has to follow the creation, because the spring is set on the live joint.
    ApplySpring();
}

// A changed connected body makes the kept angle meaningless, so the next creation measures the new
// pair. Otherwise the angle is kept for a rebuild; with no live joint, an angle kept earlier stays
// in force.
void FixedJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    if (connectedBodyChanged)
        m_KeepReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        // Read before the base call below, which is given the joint to destroy.
        m_KeptReferenceAngle = static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle();
        m_KeepReferenceAngle = true;
    }
    AnchoredJoint2D::DestroyJoint(connectedBodyChanged);
}

// Needs both a joint and a world. If either is missing, the values stay in the fields, and
// CreateJoint calls this again after making a joint.
void FixedJoint2D::ApplySpring()
{
    if (m_Joint != nullptr)
        if (Box2DWorld* world = GetLayerWorld2D())
            world->SetJointSpring(m_Joint, m_Frequency, m_DampingRatio);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampPhysics2DValue(ratio, 0.0f, 1.0f);
    ApplySpring();
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampPhysics2DValue(frequency, 0.0f, 1000000.0f);
    ApplySpring();
}

// The library works in radians and callers get degrees: 0.5 radians is about 28.65. Without a live
// joint the result is 0, even when an angle is being kept for a rebuild.
float FixedJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() * kDegreesPerRadian2D : 0.0f;
}

// Loaded values bypass the setters, so they are clamped here before they reach a live joint.
void FixedJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if (!IsAnimationBindingAwake())
        return;
    m_DampingRatio = ClampPhysics2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampPhysics2DValue(m_Frequency, 0.0f, 1000000.0f);
    ApplySpring();
}
