// SpringJoint2D: the soft distance joint, its measured rest distance and its live spring.
#include "Modules/Physics2D/Joints/SpringJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"

#include <cfloat>

namespace
{
    // Evaluated for its side effect during static initialization: it ties the producing function
    // and object size to the type record.
    const bool s_SpringJoint2DFunctions = SetEngineClassFunctions(kTypeRecordSpringJoint2D, ProduceJoint2DKind<SpringJoint2D>, sizeof(SpringJoint2D));
}

const TypeRecord* SpringJoint2D::GetTypeRecord() { return &kTypeRecordSpringJoint2D; }

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    static_cast<SpringJoint2DStoredValues&>(*this) = SpringJoint2DStoredValues();
    // Set after the base reset so that it overrides the base's choice.
    m_AutoConfigureConnectedAnchor = false;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampJointDistance2D(m_Distance);
    m_DampingRatio = ClampPhysics2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampPhysics2DValue(m_Frequency, 0.0f, 1000000.0f);
}

template<typename TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    // Guards the base values, which the next call reads in place. The spring's own values go
    // through a local copy and need no restoring.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    SpringJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(values.m_Distance, "m_Distance");
    transfer.Transfer(values.m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(values.m_Frequency, "m_Frequency");
    // Data up to version 3 keeps its stored distance: with the flag off, CreateJoint does not
    // replace it by a measured one.
    if (StoredVersionAtMost(transfer, 3))
        values.m_AutoConfigureDistance = false;
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<SpringJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(SpringJoint2D)

void SpringJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2DistanceJointDef def;
    ComputeJointAnchors(def.localAnchorA, def.localAnchorB);
    // Measured once, before the first joint exists, and written back to m_Distance so that
    // rebuilds keep the same rest length. Anchors 3 apart in x and 4 in y give 5.
    if (m_AutoConfigureDistance && !m_JointCreated)
        m_Distance = ClampJointDistance2D(GetWorldAnchorDistance(def.localAnchorA, def.localAnchorB));
    def.length = m_Distance;
    CreateJointFromDefinition(def);
    // The definition carries only the length, so the frequency and damping take effect here. It
    // comes after creation because it works on m_Joint, and it returns at once if none was made.
    ApplySpring();
}

void SpringJoint2D::ApplySpring()
{
    if (m_Joint == nullptr)
        return;
    b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_Joint);
    // A spring of frequency 0 is a rigid distance; a soft one moves freely about its length.
    joint->SetMaxLength(m_Frequency > 0.0f ? FLT_MAX : m_Distance);
    joint->SetMinLength(m_Frequency > 0.0f ? 0.0f : m_Distance);
    joint->SetLength(m_Distance);
    // The spring is set through the world rather than on the joint; without a world this step is
    // skipped.
    if (Box2DWorld* world = GetLayerWorld2D())
        world->SetJointSpring(m_Joint, m_Frequency, m_DampingRatio);
}

void SpringJoint2D::SetDistance(float distance)
{
    // The automatic flag is left alone, so a distance set before the first creation is measured
    // over while that flag is on.
    m_Distance = ClampJointDistance2D(distance);
    ApplySpring();
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampPhysics2DValue(ratio, 0.0f, 1.0f);
    ApplySpring();
}

void SpringJoint2D::SetFrequency(float frequency)
{
    // Moving between 0 and a positive value changes the length bounds as well as the spring, which
    // is why the whole of ApplySpring runs again. The joint is adjusted in place, not rebuilt.
    m_Frequency = ClampPhysics2DValue(frequency, 0.0f, 1000000.0f);
    ApplySpring();
}

void SpringJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if (!IsAnimationBindingAwake())
        return;
    // Brings the loaded values into range before they reach a live joint; without a joint,
    // ApplySpring does nothing.
    CheckConsistency();
    ApplySpring();
}
