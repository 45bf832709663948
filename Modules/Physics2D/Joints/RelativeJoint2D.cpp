// RelativeJoint2D: the motor joint's definition with offsets taken from the poses, its live
// values and the world target it drives the own body towards.
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"

#include <cmath>

namespace
{
    // The flag exists for its initializer, which registers the class's factory and size before
    // main starts using the type.
    const bool s_RelativeJoint2DFunctions =
        SetEngineClassFunctions(kTypeRecordRelativeJoint2D, ProduceJoint2DKind<RelativeJoint2D>, sizeof(RelativeJoint2D));

    // Shared by the setters and CheckConsistency, so stored and newly set forces and torques obey
    // the same range.
    float ClampLimit(float value) { return ClampPhysics2DValue(value, 0.0f, 1000000.0f); }
}

const TypeRecord* RelativeJoint2D::GetTypeRecord() { return &kTypeRecordRelativeJoint2D; }

void RelativeJoint2D::Reset()
{
    Joint2D::Reset();
    // Assigns the stored-values base alone, which puts this class's fields back to their defaults
    // and leaves the rest of the object untouched.
    static_cast<RelativeJoint2DStoredValues&>(*this) = RelativeJoint2DStoredValues();
}

void RelativeJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_MaxForce = ClampLimit(m_MaxForce);
    m_MaxTorque = ClampLimit(m_MaxTorque);
    m_CorrectionScale = ClampPhysics2DValue(m_CorrectionScale, 0.0f, 1.0f);
    // The offsets have no range to clamp to, but a NaN or infinity would spread into the body's
    // pose, so it becomes 0.
    if (!std::isfinite(m_LinearOffset.x) || !std::isfinite(m_LinearOffset.y))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

template<typename TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    // Taken before the base transfer, which writes straight into the object. This class's own
    // fields go through a local copy instead, so a failed read leaves both sets as they were.
    const Physics2DStoredSnapshot<Joint2DStoredValues> before(*this);
    Joint2D::Transfer(transfer);
    RelativeJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_MaxForce, "m_MaxForce");
    transfer.Transfer(values.m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(values.m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(values.m_AutoConfigureOffset, "m_AutoConfigureOffset");
    // The flag before this takes a single byte; the padding puts the following floats back on
    // their boundary.
    transfer.Align();
    transfer.Transfer(values.m_LinearOffset, "m_LinearOffset", kCompactValueFlag);
    transfer.Transfer(values.m_AngularOffset, "m_AngularOffset");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<RelativeJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(RelativeJoint2D)

void RelativeJoint2D::CreateJoint()
{
    if (!MayCreateJoint())
        return;
    b2Body* a = GetAttachedBody();
    b2Body* b = GetConnectedBody();
    if (a == nullptr || b == nullptr)
        return;
    // Offsets are measured for a new connection and kept on later re-creations, so a joint that is
    // disabled and enabled again still aims at its first pose.
    if (m_AutoConfigureOffset && !m_JointCreated)
    {
        // The difference is turned into the own body's frame: a distance of (2, 1) seen from a
        // body rotated by 90 degrees gives (1, -2).
        const b2Vec2 local = b2MulT(a->GetTransform().q, b->GetPosition() - a->GetPosition());
        m_LinearOffset = Vector2f(local.x, local.y);
        m_AngularOffset = (b->GetAngle() - a->GetAngle()) * kDegreesPerRadian2D;
    }
    b2MotorJointDef def;
    def.linearOffset.Set(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kRadiansPerDegree2D;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    CreateJointFromDefinition(def);
}

void RelativeJoint2D::SetMaxForce(float value)
{
    // The clamped value is stored first and then handed to the live joint, if there is one;
    // without one it waits in the field for the next CreateJoint.
    m_MaxForce = ClampLimit(value);
    if (m_Joint != nullptr)
        Motor()->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float value)
{
    m_MaxTorque = ClampLimit(value);
    if (m_Joint != nullptr)
        Motor()->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float value)
{
    m_CorrectionScale = ClampPhysics2DValue(value, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        Motor()->SetCorrectionFactor(m_CorrectionScale);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    // Stored as given, without the finite check that CheckConsistency makes.
    m_LinearOffset = offset;
    if (m_Joint != nullptr)
        Motor()->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (m_Joint == nullptr)
        return m_LinearOffset;
    const b2Vec2 offset = Motor()->GetLinearOffset();
    return Vector2f(offset.x, offset.y);
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = degrees;
    if (m_Joint != nullptr)
        Motor()->SetAngularOffset(degrees * kRadiansPerDegree2D);
}

float RelativeJoint2D::GetAngularOffset() const
{
    // A live value has been through radians and back, so it can differ from the degrees that were
    // set by a rounding error.
    return m_Joint != nullptr ? Motor()->GetAngularOffset() * kDegreesPerRadian2D : m_AngularOffset;
}

Vector2f RelativeJoint2D::GetTarget() const
{
    if (m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Body* connected = m_Joint->GetBodyB();
    // At the target the own body's angle is the connected angle minus the offset, and the linear
    // offset is measured in that frame. With the connected body at (2, 1) and 90 degrees, and
    // offsets (2, 1) and 90, the rotation is 0 and the target is (0, 0).
    const b2Rot rotation(connected->GetAngle() - Motor()->GetAngularOffset());
    const b2Vec2 target = connected->GetPosition() - b2Mul(rotation, Motor()->GetLinearOffset());
    return Vector2f(target.x, target.y);
}

void RelativeJoint2D::OnLoaded()
{
    Joint2D::OnLoaded();
    if (!IsAnimationBindingAwake())
        return;
    // Each field is passed through its own setter, which clamps where there is a range and brings
    // a joint that is already live up to the loaded values.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    SetLinearOffset(m_LinearOffset);
    SetAngularOffset(m_AngularOffset);
}
