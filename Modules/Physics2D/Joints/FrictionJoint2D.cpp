// FrictionJoint2D: the friction joint's definition and its live limits.
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"

namespace
{
    // Builds a friction joint from two stored limits and keeps those limits in step with the live
    // library joint. Reading replaces the stored values, CheckConsistency and the setters clamp
    // them to 0 through 1000000, and CreateJoint copies them into the definition that the base
    // turns into a joint. The setters store first and touch the library joint when one exists, so
    // a value set earlier takes effect at the next creation.
    const bool s_FrictionJoint2DFunctions =
        SetEngineClassFunctions(kTypeRecordFrictionJoint2D, ProduceJoint2DKind<FrictionJoint2D>, sizeof(FrictionJoint2D));

    float ClampLimit(float value) { return ClampPhysics2DValue(value, 0.0f, 1000000.0f); }
}

const TypeRecord* FrictionJoint2D::GetTypeRecord() { return &kTypeRecordFrictionJoint2D; }

void FrictionJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    static_cast<FrictionJoint2DStoredValues&>(*this) = FrictionJoint2DStoredValues();
}

void FrictionJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_MaxForce = ClampLimit(m_MaxForce);
    m_MaxTorque = ClampLimit(m_MaxTorque);
}

template<typename TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    // Taken before the base reads, because the base commits its own fields as soon as its part
    // succeeds. If a friction field then fails, Restore undoes that commit and the component does
    // not end up half old, half new.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    FrictionJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_MaxForce, "m_MaxForce");
    transfer.Transfer(values.m_MaxTorque, "m_MaxTorque");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<FrictionJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(FrictionJoint2D)

void FrictionJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2FrictionJointDef def;
    ComputeJointAnchors(def.localAnchorA, def.localAnchorB);
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    CreateJointFromDefinition(def);
}

void FrictionJoint2D::SetMaxForce(float value)
{
    m_MaxForce = ClampLimit(value);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float value)
{
    m_MaxTorque = ClampLimit(value);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if (!IsAnimationBindingAwake())
        return;
    // Passing the fields through their own setters clamps what the animation binding wrote and
    // pushes it to the joint without re-creating it.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}
