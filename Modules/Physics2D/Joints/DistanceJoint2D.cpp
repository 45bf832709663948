// DistanceJoint2D: the rigid or rope-like distance joint, its measured distance and its live
// length.
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"

namespace
{
    const bool s_DistanceJoint2DFunctions =
        SetEngineClassFunctions(kTypeRecordDistanceJoint2D, ProduceJoint2DKind<DistanceJoint2D>, sizeof(DistanceJoint2D));
}

// The lower bound is above zero, so a measured or requested distance of 0 becomes 0.005.
float ClampJointDistance2D(float distance) { return ClampPhysics2DValue(distance, 0.005f, 1000000.0f); }

const TypeRecord* DistanceJoint2D::GetTypeRecord() { return &kTypeRecordDistanceJoint2D; }

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    static_cast<DistanceJoint2DStoredValues&>(*this) = DistanceJoint2DStoredValues();
    // This must follow the base reset, which turns the option on; this joint starts with it off,
    // so its connected anchor stays where it is stored.
    m_AutoConfigureConnectedAnchor = false;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJointDistance2D(m_Distance);
}

template<typename TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    // Both base layers are saved before the base transfer commits them, so a failed read of the
    // distance fields undoes the whole read.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    DistanceJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(values.m_Distance, "m_Distance");
    transfer.Transfer(values.m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    // Data of these versions keeps its stored distance: with the option off, the first creation
    // does not measure a new one.
    if (StoredVersionAtMost(transfer, 3))
        values.m_AutoConfigureDistance = false;
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<DistanceJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(DistanceJoint2D)

void DistanceJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2DistanceJointDef def;
    // The anchors come first because the measurement uses them. If the connected anchor is
    // auto-configured as well, the two meet in the world, and the measured distance of about 0 is
    // clamped to 0.005.
    ComputeJointAnchors(def.localAnchorA, def.localAnchorB);
    // Measured for the first creation only; a rebuild keeps m_Distance, so a rope that hangs slack
    // at that moment does not become shorter.
    if (m_AutoConfigureDistance && !m_JointCreated)
        m_Distance = ClampJointDistance2D(GetWorldAnchorDistance(def.localAnchorA, def.localAnchorB));
    def.length = m_Distance;
    // A rope may shrink to nothing; a rigid distance neither shrinks nor grows.
    def.minLength = m_MaxDistanceOnly ? 0.0f : m_Distance;
    def.maxLength = m_Distance;
    // Zero stiffness and damping mean no spring, so the limits alone do the work: equal limits
    // hold the distance, while a minimum of 0 leaves the anchors free up to the maximum.
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    CreateJointFromDefinition(def);
}

// Without a joint there is nothing to update; CreateJoint reads m_Distance later.
void DistanceJoint2D::ApplyDistance()
{
    if (m_Joint == nullptr)
        return;
    b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_Joint);
    // The library clamps the length into the limits: widen them first.
    joint->SetMaxLength(m_Distance);
    joint->SetMinLength(m_MaxDistanceOnly ? 0.0f : m_Distance);
    joint->SetLength(m_Distance);
}

// Auto-configuration is left as it is, so if it is on, a distance set before the first creation is
// replaced by the measured one.
void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJointDistance2D(distance);
    ApplyDistance();
}

// An unchanged value returns early and spares the rebuild, which otherwise takes the new minimum
// length from a fresh definition.
void DistanceJoint2D::SetMaxDistanceOnly(bool value)
{
    if (value == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = value;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// A read assigns the distance without clamping it, so it is clamped here and then passed to a
// joint that may already exist.
void DistanceJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if (!IsAnimationBindingAwake())
        return;
    m_Distance = ClampJointDistance2D(m_Distance);
    ApplyDistance();
}
