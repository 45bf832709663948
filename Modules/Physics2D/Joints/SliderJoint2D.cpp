// SliderJoint2D: the prismatic joint's definition with its automatic axis, the live motor and
// limits, and the stored form with its older versions' conversions.
#include "Modules/Physics2D/Joints/SliderJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"

#include <cmath>
#include <utility>

namespace
{
    // The constant exists only for its initializer, which runs during static initialization and
    // gives the type record its producing function and the object's size.
    const bool s_SliderJoint2DFunctions =
        SetEngineClassFunctions(kTypeRecordSliderJoint2D, ProduceJoint2DKind<SliderJoint2D>, sizeof(SliderJoint2D));

    // The lower limit is settled first and the upper one is then raised to at least that value, so
    // the result is ordered. A pair of 5 and 2 becomes 5 and 5; the values are not swapped.
    JointTranslationLimits2D ClampTranslationLimits(const JointTranslationLimits2D& limits)
    {
        JointTranslationLimits2D out;
        out.m_LowerTranslation = ClampPhysics2DValue(limits.m_LowerTranslation, -1000000.0f, 1000000.0f);
        out.m_UpperTranslation = std::max(out.m_LowerTranslation, ClampPhysics2DValue(limits.m_UpperTranslation, -1000000.0f, 1000000.0f));
        return out;
    }
}

const TypeRecord* SliderJoint2D::GetTypeRecord() { return &kTypeRecordSliderJoint2D; }

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // Assigns only the stored-values base, so the live joint and the kept reference angle are not
    // touched by it.
    static_cast<SliderJoint2DStoredValues&>(*this) = SliderJoint2DStoredValues();
    // Must follow the base reset, so that this value stands whatever the base has chosen.
    m_AutoConfigureConnectedAnchor = false;
}

void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampJointMotor2D(m_Motor);
    m_TranslationLimits = ClampTranslationLimits(m_TranslationLimits);
    m_Angle = ClampPhysics2DValue(m_Angle, -1000000.0f, 1000000.0f);
}

template<typename TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    // Taken before the base transfer, which reads straight into this object. The slider's own
    // values need no snapshot, because they are read into a local copy and assigned only after a
    // good read.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    SliderJoint2DStoredValues values = *this;
    // The order of these calls is the stored layout. Each Align after a bool pads the stream
    // before the next wider value, so moving or dropping one shifts everything read after it.
    transfer.Transfer(values.m_AutoConfigureAngle, "m_AutoConfigureAngle");
    transfer.Align();
    transfer.Transfer(values.m_Angle, "m_Angle");
    transfer.Transfer(values.m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(values.m_Motor, "m_Motor");
    transfer.Transfer(values.m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(values.m_TranslationLimits, "m_TranslationLimits");
    // Converts older data in the local copy. Up to version 1 the angle loses 90 degrees, so a
    // stored 90 becomes 0; versions 2 and 3 instead switch the automatic angle off and scale the
    // motor speed from degrees to radians, so 180 becomes about 3.14.
    if (StoredVersionAtMost(transfer, 1))
        values.m_Angle -= 90.0f;
    else if (StoredVersionAtMost(transfer, 3))
    {
        values.m_AutoConfigureAngle = false;
        values.m_Motor.m_MotorSpeed *= kRadiansPerDegree2D;
    }
    // A failed read puts the base values back and drops the local copy, so the component is not
    // left half read. When writing, neither branch changes the object.
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<SliderJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(SliderJoint2D)

void SliderJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2Body* own = GetAttachedBody();
    b2Body* connected = GetConnectedBody();
    if (own == nullptr || connected == nullptr)
        return;
    b2PrismaticJointDef def;
    // The angle of body B relative to body A, in radians, which the joint holds fixed. On a
    // rebuild the kept angle is used: if it was 0.5 and the bodies have since drifted to 0.52, the
    // joint still holds 0.5 and does not take the drift as its new rest.
    def.referenceAngle = m_KeepReferenceAngle ? m_KeptReferenceAngle : connected->GetAngle() - own->GetAngle();
    ComputeJointAnchors(def.localAnchorA, def.localAnchorB);
    // The angle is measured only until a joint has once been created; later rebuilds use m_Angle
    // as it stands. World anchors at (0, 0) and (1, 1) give 45 degrees, and coinciding anchors
    // give 0.
    if (m_AutoConfigureAngle && !m_JointCreated)
    {
        const b2Vec2 a = own->GetWorldPoint(def.localAnchorA);
        const b2Vec2 b = connected->GetWorldPoint(def.localAnchorB);
        m_Angle = ClampPhysics2DValue(std::atan2(b.y - a.y, b.x - a.x) * kDegreesPerRadian2D, -1000000.0f, 1000000.0f);
    }
    // Cosine and sine give a unit axis: 0 degrees is (1, 0) and 90 degrees is (0, 1).
    def.localAxisA.Set(std::cos(m_Angle * kRadiansPerDegree2D), std::sin(m_Angle * kRadiansPerDegree2D));
    def.enableLimit = m_UseLimits;
    // The library requires lower not above upper, so the pair is sorted here. Unlike
    // ClampTranslationLimits, a raw 5 and 2 becomes the range 2 to 5.
    def.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    // A linear speed along the axis, passed on without a degree conversion.
    def.motorSpeed = m_Motor.m_MotorSpeed;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    CreateJointFromDefinition(def);
}

void SliderJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    // The reference angle is relative to one particular connected body, so a change of body
    // discards it. Otherwise it is read from the live joint, which must happen before the base
    // call below destroys that joint. With no joint, an angle kept earlier stays valid.
    if (connectedBodyChanged)
        m_KeepReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        m_KeptReferenceAngle = Prismatic()->GetReferenceAngle();
        m_KeepReferenceAngle = true;
    }
    AnchoredJoint2D::DestroyJoint(connectedBodyChanged);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampPhysics2DValue(degrees, -1000000.0f, 1000000.0f);
    // The axis is fixed when the library builds the joint and has no setter there, so a live joint
    // has to be rebuilt.
    if (m_Joint != nullptr)
        RecreateJoint(true);
}

void SliderJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Prismatic()->EnableMotor(value);
}

void SliderJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        Prismatic()->EnableLimit(value);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampJointMotor2D(motor);
    // Giving a motor also switches it on, even when no joint is live. A caller that wants the old
    // switch must save and restore it, as OnLoaded does.
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    Prismatic()->EnableMotor(true);
    Prismatic()->SetMotorSpeed(m_Motor.m_MotorSpeed);
    Prismatic()->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits = ClampTranslationLimits(limits);
    // As with SetMotor, giving limits enables them.
    m_UseLimits = true;
    if (m_Joint == nullptr)
        return;
    Prismatic()->EnableLimit(true);
    Prismatic()->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
}

int SliderJoint2D::GetLimitState() const { return m_Joint != nullptr ? Box2DWorld::GetPrismaticLimitState(*Prismatic()) : 0; }
float SliderJoint2D::GetReferenceAngle() const { return m_Joint != nullptr ? Prismatic()->GetReferenceAngle() * kDegreesPerRadian2D : 0.0f; }
float SliderJoint2D::GetJointTranslation() const { return m_Joint != nullptr ? Prismatic()->GetJointTranslation() : 0.0f; }
// The linear speed takes the degree factor too.
float SliderJoint2D::GetJointSpeed() const { return m_Joint != nullptr ? Prismatic()->GetJointSpeed() * kDegreesPerRadian2D : 0.0f; }

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    // Written as a negated comparison so that NaN is rejected along with zero, negative and tiny
    // steps. The library wants the inverse step: 0.02 gives 50, and the bound keeps it at 10000 or
    // less.
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return Prismatic()->GetMotorForce(1.0f / timeStep);
}

void SliderJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if (!IsAnimationBindingAwake())
        return;
    m_Motor = ClampJointMotor2D(m_Motor);
    m_TranslationLimits = ClampTranslationLimits(m_TranslationLimits);
    if (m_Joint == nullptr)
        return;
    // The component's switches stay as they were; the joint's follow them after the values.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    // SetMotor and SetLimits both force their switches on, so the saved ones are put back last;
    // otherwise a disabled motor or limit would become active on load.
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}
