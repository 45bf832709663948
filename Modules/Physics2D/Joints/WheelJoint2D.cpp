// WheelJoint2D: the wheel joint's definition (its spring recomputed from the effective mass by
// the layer), the live motor and the readings along the suspension.
#include "Modules/Physics2D/Joints/WheelJoint2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Joints/Joint2DKindSupport.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

namespace
{
    // Run for its side effect at static initialization, where it registers the producing function
    // and object size with the type record.
    const bool s_WheelJoint2DFunctions = SetEngineClassFunctions(kTypeRecordWheelJoint2D, ProduceJoint2DKind<WheelJoint2D>, sizeof(WheelJoint2D));

    // A missing component, object or transform falls back to a scale of 1, which leaves the anchor
    // as stored.
    Vector3f LossyScaleOf(const Component* component)
    {
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    }
}

const TypeRecord* WheelJoint2D::GetTypeRecord() { return &kTypeRecordWheelJoint2D; }

void WheelJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    static_cast<WheelJoint2DStoredValues&>(*this) = WheelJoint2DStoredValues();
}

void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampJointMotor2D(m_Motor);
    // The ratio stops at 1, critical damping, and the frequency cannot go below 0.
    m_Suspension.m_DampingRatio = ClampPhysics2DValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampPhysics2DValue(m_Suspension.m_Frequency, 0.0f, 1000000.0f);
    m_Suspension.m_Angle = ClampPhysics2DValue(m_Suspension.m_Angle, -1000000.0f, 1000000.0f);
}

template<typename TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    // Must come before the base transfer, so that a failed read can put the base values back. The
    // wheel's own values are protected by the local copy instead.
    const Physics2DStoredSnapshot<Joint2DStoredValues, AnchoredJoint2DStoredValues> before(*this);
    AnchoredJoint2D::Transfer(transfer);
    WheelJoint2DStoredValues values = *this;
    transfer.Transfer(values.m_Suspension, "m_Suspension");
    transfer.Transfer(values.m_UseMotor, "m_UseMotor");
    // Pads after the single bool so that the motor's values start aligned; the calls' order is the
    // stored layout.
    transfer.Align();
    transfer.Transfer(values.m_Motor, "m_Motor");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<WheelJoint2DStoredValues&>(*this) = values;
}

KAVRI_JOINT2D_TRANSFERS(WheelJoint2D)

void WheelJoint2D::CreateJoint()
{
    // Only against a connected body that is there and active.
    Rigidbody2D* connected = GetConnectedRigidbody();
    if (connected == nullptr || !MayCreateJoint())
        return;
    b2WheelJointDef def;
    const Vector3f ownScale = LossyScaleOf(this);
    const Vector3f connectedScale = LossyScaleOf(connected);
    // Each anchor is scaled by its own object's lossy scale, because body space is unscaled: (0,
    // -1) under a scale of 2 becomes (0, -2).
    def.localAnchorA.Set(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    def.localAnchorB.Set(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
    // Degrees to radians: 90 / 360 * 2 * pi is pi / 2, which makes the axis practically (0, 1).
    const float a = m_Suspension.m_Angle / 360.0f * 2.0f * b2_pi;
    def.localAxisA.Set(std::cos(a), std::sin(a));
    def.enableMotor = m_UseMotor;
    // The motor record is shared with other joints; here its maximum force serves as the torque
    // limit.
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // The wheel's motor turns, so its speed is converted from degrees: 360 per second becomes
    // about 6.28 radians. SetMotor must use the same conversion.
    def.motorSpeed = m_Motor.m_MotorSpeed * kRadiansPerDegree2D;
    CreateJointFromDefinition(def);
    // The definition was given no stiffness or damping, so without this call the suspension would
    // keep the library's defaults. It needs the joint, hence its place after creation.
    if (Box2DWorld* world = GetLayerWorld2D())
        world->SetJointSpring(m_Joint, m_Suspension.m_Frequency, m_Suspension.m_DampingRatio);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    // The suspension angle sets the axis, which the library fixes at creation, so a live joint is
    // rebuilt even when only the spring has changed.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        Wheel()->EnableMotor(value);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // Giving a motor switches it on as well, which is why OnLoaded saves the switch first.
    m_UseMotor = true;
    if (m_Joint == nullptr)
        return;
    Wheel()->EnableMotor(true);
    Wheel()->SetMotorSpeed(m_Motor.m_MotorSpeed * kRadiansPerDegree2D);
    Wheel()->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

float WheelJoint2D::GetJointTranslation() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    b2Body* a = m_Joint->GetBodyA();
    b2Body* b = m_Joint->GetBodyB();
    // The world vector from A's anchor to B's, projected on the axis that turns with body A. The
    // result is signed: a vector of (1, 3) on the axis (0, 1) gives 3.
    const b2Vec2 d = b->GetWorldPoint(Wheel()->GetLocalAnchorB()) - a->GetWorldPoint(Wheel()->GetLocalAnchorA());
    return b2Dot(d, a->GetWorldVector(Wheel()->GetLocalAxisA()));
}

float WheelJoint2D::GetJointLinearSpeed() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    b2Body* a = m_Joint->GetBodyA();
    b2Body* b = m_Joint->GetBodyB();
    const b2Vec2 pA = a->GetWorldPoint(Wheel()->GetLocalAnchorA());
    const b2Vec2 pB = b->GetWorldPoint(Wheel()->GetLocalAnchorB());
    // The arms run from the centres of mass, because a body's linear velocity is that of its
    // centre; the spin's share at the anchor is added from them.
    const b2Vec2 rA = pA - a->GetWorldCenter();
    const b2Vec2 rB = pB - b->GetWorldCenter();
    const b2Vec2 d = pB - pA;
    const b2Vec2 axis = a->GetWorldVector(Wheel()->GetLocalAxisA());
    const float wA = a->GetAngularVelocity(), wB = b->GetAngularVelocity();
    // The time derivative of the translation d·axis. The first term is the axis turning with A,
    // the second the anchors' relative velocity along it. With A at rest and B moving at (0, 2)
    // without spin on the axis (0, 1), this gives 0 + 2.
    return b2Dot(d, b2Cross(wA, axis)) +
           b2Dot(axis, b->GetLinearVelocity() + b2Cross(wB, rB) - a->GetLinearVelocity() - b2Cross(wA, rA));
}

float WheelJoint2D::GetJointSpeed() const
{
    // The spin of B relative to A, in degrees per second; 1 radian per second reads as about 57.3.
    return m_Joint != nullptr ? (m_Joint->GetBodyB()->GetAngularVelocity() - m_Joint->GetBodyA()->GetAngularVelocity()) * kDegreesPerRadian2D : 0.0f;
}

float WheelJoint2D::GetJointAngle() const
{
    // The angle is not wrapped, since body angles accumulate: a wheel two full turns ahead of its
    // partner reads 720.
    return m_Joint != nullptr ? (m_Joint->GetBodyB()->GetAngle() - m_Joint->GetBodyA()->GetAngle()) * kDegreesPerRadian2D : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    // The negated test also turns NaN away. The library takes the inverse step, so 0.02 is passed
    // as 50.
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return Wheel()->GetMotorTorque(1.0f / timeStep);
}

void WheelJoint2D::OnLoaded()
{
    AnchoredJoint2D::OnLoaded();
    if (!IsAnimationBindingAwake() || m_Joint == nullptr)
        return;
    // Saved because SetMotor always enables the motor; restoring it afterwards keeps a disabled
    // motor disabled after loading.
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    SetUseMotor(useMotor);
}
