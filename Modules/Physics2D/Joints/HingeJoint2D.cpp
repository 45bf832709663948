// HingeJoint2D: the revolute joint's definition, its live motor and limits, and the reference
// angle kept across re-creations that keep the same connected body.
#include "Modules/Physics2D/Joints/HingeJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>
#include <utility>

namespace
{
    // Keeps a hinge's stored motor and limits, in degrees, matched to a revolute joint that works
    // in radians. CreateJoint fills a definition from the stored values, and the setters write the
    // stored value first and then the live joint if there is one. DestroyJoint saves the reference
    // angle before the base frees the joint, and the next CreateJoint uses it unless the connected
    // body changed. Values written by animation bypass the setters, so OnLoaded clamps them and
    // applies them again.
    Object* ProduceHingeJoint2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(HingeJoint2D), 16);
        return new (memory) HingeJoint2D(label);
    }

    // The constant exists for its initialiser, which registers the factory and object size during
    // static initialisation.
    const bool s_HingeJoint2DFunctions = SetEngineClassFunctions(kTypeRecordHingeJoint2D, ProduceHingeJoint2D, sizeof(HingeJoint2D));

    // Bounds the two angles separately and leaves their order alone, so lower 30 with upper -45 is
    // stored as given.
    JointAngleLimits2D ClampLimits(const JointAngleLimits2D& limits)
    {
        JointAngleLimits2D out;
        out.m_LowerAngle = ClampPhysics2DValue(limits.m_LowerAngle, -1000000.0f, 1000000.0f);
        out.m_UpperAngle = ClampPhysics2DValue(limits.m_UpperAngle, -1000000.0f, 1000000.0f);
        return out;
    }

    // Ordered only here: the component keeps a lower limit above the upper one.
    void OrderedRadians(const JointAngleLimits2D& limits, float& lower, float& upper)
    {
        // Lower 30 and upper -45 become about 0.524 and -0.785 radians and are then swapped to
        // -0.785 and 0.524. The library asserts that lower does not exceed upper.
        lower = limits.m_LowerAngle * kRadiansPerDegree2D;
        upper = limits.m_UpperAngle * kRadiansPerDegree2D;
        if (lower > upper)
            std::swap(lower, upper);
    }
}

// Speed is signed because its sign gives the direction of turn, while the force starts at zero: a
// speed of -2000000 becomes -1000000 and a force of -5 becomes 0.
JointMotor2D ClampJointMotor2D(const JointMotor2D& motor)
{
    JointMotor2D out;
    out.m_MotorSpeed = ClampPhysics2DValue(motor.m_MotorSpeed, -1000000.0f, 1000000.0f);
    out.m_MaximumMotorForce = ClampPhysics2DValue(motor.m_MaximumMotorForce, 0.0f, 1000000.0f);
    return out;
}

const TypeRecord* HingeJoint2D::GetTypeRecord() { return &kTypeRecordHingeJoint2D; }

HingeJoint2D::HingeJoint2D(MemLabel label) : AnchoredJoint2D(label), m_KeepReferenceAngle(false), m_KeptReferenceAngle(0.0f) {}

// Restores the stored values alone; a live joint keeps its settings until it is re-created or a
// setter runs.
void HingeJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    static_cast<HingeJoint2DStoredValues&>(*this) = HingeJoint2DStoredValues();
}

void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampJointMotor2D(m_Motor);
    m_AngleLimits = ClampLimits(m_AngleLimits);
}

template<typename TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    // The base commits its fields before the hinge fields are read, so a later failure needs this
    // copy to put them back.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    HingeJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_UseMotor, "m_UseMotor");
    // A lone bool leaves the stream off its boundary. Writing and reading must align at the same
    // points or the following floats shift.
    transfer.Align();
    transfer.Transfer(values.m_Motor, "m_Motor");
    transfer.Transfer(values.m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(values.m_AngleLimits, "m_AngleLimits");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<HingeJoint2DStoredValues&>(*this) = values;
}

template void HingeJoint2D::Transfer(StreamWriteTransfer& transfer);
template void HingeJoint2D::Transfer(StreamReadTransfer& transfer);
template void HingeJoint2D::Transfer(PPtrRemapTransfer& transfer);
template void HingeJoint2D::Transfer(TypeTreeBuildTransfer& transfer);
template void HingeJoint2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)

void HingeJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2RevoluteJointDef def;
    ComputeJointAnchors(def.localAnchorA, def.localAnchorB);
    b2Body* own = GetAttachedBody();
    b2Body* connected = GetConnectedBody();
    // Both bodies are needed here for their angles, before CreateJointFromDefinition makes its own
    // check.
    if (own == nullptr || connected == nullptr)
        return;
    // The reference is the angle between the bodies that counts as zero. With own at 30 degrees
    // and connected at 75, it is 45 degrees (held in radians) and the joint angle starts at 0. A
    // kept reference instead preserves the old zero, so the limits do not move when the joint is
    // rebuilt after the bodies have turned.
    def.referenceAngle = m_KeepReferenceAngle ? m_KeptReferenceAngle : connected->GetAngle() - own->GetAngle();
    def.enableLimit = m_UseLimits;
    OrderedRadians(m_AngleLimits, def.lowerAngle, def.upperAngle);
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kRadiansPerDegree2D;
    // The stored force is used directly as a torque, with no conversion.
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    CreateJointFromDefinition(def);
}

// Must read the angle before the base call, which frees the joint and clears m_Joint. With no
// joint and the same connected body, an angle saved earlier stays valid, so repeated calls do not
// lose it.
void HingeJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    if (connectedBodyChanged)
        m_KeepReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        m_KeptReferenceAngle = Revolute()->GetReferenceAngle();
        m_KeepReferenceAngle = true;
    }
    AnchoredJoint2D::DestroyJoint(connectedBodyChanged);
}

void HingeJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Revolute()->EnableMotor(value);
}

void HingeJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        Revolute()->EnableLimit(value);
}

// Needs a live joint, and leaves both motor and limits enabled whatever the stored flags say. The
// caller has to apply m_UseMotor and m_UseLimits afterwards.
void HingeJoint2D::ApplyMotorAndLimits()
{
    b2RevoluteJoint* joint = Revolute();
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kRadiansPerDegree2D);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    joint->EnableLimit(true);
    float lower, upper;
    OrderedRadians(m_AngleLimits, lower, upper);
    joint->SetLimits(lower, upper);
}

// Giving a motor also switches it on, even if m_UseMotor was false; call SetUseMotor(false)
// afterwards to store settings without running them.
void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampJointMotor2D(motor);
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    b2RevoluteJoint* joint = Revolute();
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kRadiansPerDegree2D);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

// Like SetMotor, this turns the feature on as a side effect. The stored limits keep the caller's
// order, and the joint receives the ordered radians.
void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits = ClampLimits(limits);
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    b2RevoluteJoint* joint = Revolute();
    joint->EnableLimit(true);
    float lower, upper;
    OrderedRadians(m_AngleLimits, lower, upper);
    joint->SetLimits(lower, upper);
}

int HingeJoint2D::GetLimitState() const
{
    if (m_Joint == nullptr)
        return 0;
    return Box2DWorld::GetRevoluteLimitState(*Revolute());
}

float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? Revolute()->GetReferenceAngle() * kDegreesPerRadian2D : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    return m_Joint != nullptr ? Revolute()->GetJointAngle() * kDegreesPerRadian2D : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? Revolute()->GetJointSpeed() * kDegreesPerRadian2D : 0.0f;
}

// The library wants the inverse step: 0.02 gives 50, so an impulse of 0.4 reads as a torque of 20.
// The negated comparison also turns away NaN, and the lower bound keeps the inverse at or below
// about 10000.
float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return Revolute()->GetMotorTorque(1.0f / timeStep);
}

void HingeJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if ((GetAwakeModeInProgress() & kAnimationBindingAwake) == 0)
        return;
    m_Motor = ClampJointMotor2D(m_Motor);
    m_AngleLimits = ClampLimits(m_AngleLimits);
    if (m_Joint == nullptr)
        return;
    ApplyMotorAndLimits();
    // Undoes the forced enabling in ApplyMotorAndLimits, so these two calls must come after it.
    Revolute()->EnableMotor(m_UseMotor);
    Revolute()->EnableLimit(m_UseLimits);
}
