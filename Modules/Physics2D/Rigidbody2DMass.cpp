// Rigidbody2D's mass properties (what the layer's mass reset asks for), its constraints (the
// fixed-rotation flag and two freeze joints to the ground body) and the body settings that reach a
// live body.
#include "Modules/Physics2D/Rigidbody2D.h"

#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
    float Clamp(float value, float low, float high) { return ClampPhysics2DValue(value, low, high); }
    // Compared with the squared linear speed but with the plain angular speed, so the linear limit
    // is about 0.000345 units per second and the angular one about 0.00000012 radians per second.
    const float kSleepEpsilon = 1.1920929e-7f;

    void WarnWithObject(const char* message, int32_t instanceID) { ReportLogEntry(message, 0, "", 0, kLogModeWarning, instanceID); }
}

// The custom inertia and centre are copied even when they are unset, so the reader has to check
// the two flags before using them.
Box2DMassSettings Rigidbody2D::GetMassSettings() const
{
    Box2DMassSettings settings;
    settings.mass = m_Mass;
    settings.useAutoMass = m_UseAutoMass;
    settings.hasCustomInertia = m_HasCustomInertia;
    settings.customInertia = m_CustomInertia;
    settings.hasCustomCenterOfMass = m_HasCustomCenterOfMass;
    settings.customCenterOfMass = b2Vec2(m_CustomCenterOfMass.x, m_CustomCenterOfMass.y);
    return settings;
}

// Without a body or world nothing happens here, and the stored values are simply handed over at
// the next reset the layer makes.
void Rigidbody2D::ResetMass()
{
    if (m_Body != nullptr)
        if (Box2DWorld* world = GetLayerWorld2D())
            world->ResetMassData(m_Body);
}

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        WarnWithObject(kMassWithAutoMassMessage, GetInstanceID());
        return;
    }
    // The lower limit keeps the mass above zero: a request for 0 is stored as 0.0001, so the
    // impulse code can divide by the mass.
    m_Mass = Clamp(mass, 0.0001f, 1000000.0f);
    ResetMass();
}

// Switching auto-mass off does not bring back an earlier mass; m_Mass stays at the last value
// SetAutoMass wrote, and SetMass works again from then on.
void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    ResetMass();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& center = m_Body->GetLocalCenter();
    return Vector2f(center.x, center.y);
}

// Needs a live body: without one neither the centre nor its flag is stored. The centre is in the
// body's local space, as GetCenterOfMass returns it.
void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    m_CustomCenterOfMass = center;
    m_HasCustomCenterOfMass = true;
    ResetMass();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& center = m_Body->GetWorldCenter();
    return Vector2f(center.x, center.y);
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    // A custom inertia is returned as it was stored, after clamping, without asking the body.
    return m_HasCustomInertia ? m_CustomInertia : Box2DWorld::GetInertia(m_Body);
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_CustomInertia = Clamp(inertia, 0.0001f, 1000000.0f);
    m_HasCustomInertia = true;
    ResetMass();
}

void Rigidbody2D::SetLinearDrag(float drag)
{
    m_LinearDrag = Clamp(drag, 0.0f, 1000000.0f);
    // A pending MovePosition has set the damping to 0 so that its velocity covers the whole
    // distance. Writing the drag now would make the move fall short, so only the stored value
    // changes.
    if (m_Body != nullptr && !m_PoseRecord.m_MovePositionPending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = Clamp(drag, 0.0f, 1000000.0f);
    if (m_Body != nullptr && !m_PoseRecord.m_MoveRotationPending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = Clamp(scale, -1000000.0f, 1000000.0f);
    if (m_Body == nullptr || std::fabs(m_Body->GetGravityScale() - m_GravityScale) <= 0.000001f)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // With a scale of 0 there is no new pull to react to, so a sleeping body may stay asleep; any
    // other scale has to wake it or it would hang in place.
    if (m_GravityScale != 0.0f)
        WakeBody();
}

void Rigidbody2D::SetInterpolation(int32_t mode)
{
    m_Interpolate = mode;
    // All the poses become the current one, so the new mode starts from where the body is and not
    // from a pose recorded under the old mode.
    m_PoseRecord.m_PreviousPose = m_PoseRecord.m_TransformPose = m_PoseRecord.m_CurrentPose;
    m_PoseRecord.m_HasPreviousPose = false;
    // The interpolated list is rebuilt from the bodies' modes at the next step.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        if (m_Body != nullptr)
        {
            manager->RemoveBody(*this);
            manager->AddBody(*this);
        }
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    if (mode == kSleepNeverSleep)
    {
        m_Body->SetSleepingAllowed(false);
        // Box2D wakes a body when it withdraws the permission to sleep, so a static body has to be
        // put back to sleep here.
        if (m_Body->GetType() == b2_staticBody)
            m_Body->SetAwake(false);
        else if (!m_Body->IsAwake())
            m_Body->SetAwake(true);
        Box2DWorld::SetStartAsleep(m_Body, false);
    }
    else if (mode == kSleepStartAwake)
    {
        m_Body->SetSleepingAllowed(true);
        Box2DWorld::SetStartAsleep(m_Body, false);
    }
    else if (mode == kSleepStartAsleep)
    {
        m_Body->SetSleepingAllowed(true);
        Box2DWorld::SetStartAsleep(m_Body, true);
        // Box2D clears a body's velocity when it is put to sleep. The body is therefore sent to
        // sleep at once only if it is practically at rest; a moving one keeps its motion and may
        // fall asleep later.
        const b2Vec2& velocity = m_Body->GetLinearVelocity();
        if (b2Dot(velocity, velocity) < kSleepEpsilon && std::fabs(m_Body->GetAngularVelocity()) < kSleepEpsilon)
            m_Body->SetAwake(false);
    }
}

void Rigidbody2D::SetCollisionDetectionMode(int32_t mode)
{
    m_CollisionDetection = mode;
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == 1);
}

void Rigidbody2D::SetConstraints(int32_t constraints)
{
    // An unchanged value returns early, which spares the joints from being torn down and rebuilt.
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
        ReapplyConstraints(false);
    // The warning does not undo the assignment: the constraints stay stored, but
    // ReapplyConstraints builds no joints for a static body.
    if (m_Constraints != 0 && m_BodyType == kRigidbodyStatic)
        WarnWithObject(kConstraintsOnStaticMessage, GetInstanceID());
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    if (((m_Constraints & kFreezeRotation) != 0) == freeze)
        return;
    // Only the rotation bit changes: 3 becomes 3 | 4 = 7 when freezing, and 7 becomes 3 again when
    // releasing, so frozen positions stay frozen.
    m_Constraints = freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    if (m_Body != nullptr)
        ReapplyConstraints(false);
    if (m_Constraints != 0 && m_BodyType == kRigidbodyStatic)
        WarnWithObject(kConstraintsOnStaticMessage, GetInstanceID());
}

// Brings the body in line with m_Constraints by removing both joints and building the needed ones
// anew, so it can be called repeatedly. A locked world is in the middle of a step, where Box2D
// does not allow joints to be created or destroyed, so the call then does nothing.
void Rigidbody2D::ReapplyConstraints(bool keepJointsDestroyed)
{
    Box2DWorld* world = GetLayerWorld2D();
    if (m_Body == nullptr || world == nullptr || world->IsLocked())
        return;
    // A change of the flag resets the mass; the layer tells this body only once per reset.
    world->SetFixedRotation(m_Body, (m_Constraints & kFreezeRotation) != 0);
    if (m_FreezeJointX != nullptr)
        world->DestroyJoint(m_FreezeJointX);
    if (m_FreezeJointY != nullptr)
        world->DestroyJoint(m_FreezeJointY);
    m_FreezeJointX = m_FreezeJointY = nullptr;
    b2Body* ground = GetGroundBody2D();
    if (keepJointsDestroyed || m_BodyType == kRigidbodyStatic || ground == nullptr)
        return;
    // Each axis is the direction that stays free. A wheel joint holds its anchor on a line along
    // the axis, so freezing X takes the axis (0, 1): the body can still slide along Y but not
    // leave that line sideways. With both joints the two lines cross and pin the anchor.
    const struct
    {
        int32_t bit;
        b2Vec2 axis;
        b2Joint** joint;
    } freezes[2] = {{kFreezePositionX, b2Vec2(0.0f, 1.0f), &m_FreezeJointX}, {kFreezePositionY, b2Vec2(1.0f, 0.0f), &m_FreezeJointY}};
    for (const auto& freeze : freezes)
    {
        if ((m_Constraints & freeze.bit) == 0)
            continue;
        Box2DWheelJointDef def;
        // Anchoring at the centre of mass lets the body turn freely around the held point. It also
        // ties the joint to that centre, which is why OnMassDataReset comes back here.
        def.Initialize(ground, m_Body, m_Body->GetWorldCenter(), freeze.axis);
        // Box2D drops contacts between two jointed bodies unless this is set, and the freeze must
        // not stop the body from colliding with shapes on the ground body.
        def.collideConnected = true;
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        // A frequency of 0 switches the joint's spring off, so nothing pulls the body back along
        // the free axis.
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        *freeze.joint = world->CreateWheelJoint(def);
    }
}
