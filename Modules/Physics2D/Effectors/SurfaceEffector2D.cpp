// SurfaceEffector2D: the stored form, the contact material and the conveyor impulses.
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Effectors/EffectorForceSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
    const bool s_SurfaceEffector2DFunctions =
        SetEngineClassFunctions(kTypeRecordSurfaceEffector2D, ProduceEffector2DKind<SurfaceEffector2D>, sizeof(SurfaceEffector2D));

    // Geometric mean, the library's own default rule: 0.4 and 0.9 give 0.6, and a frictionless
    // fixture makes the pair frictionless. Using the same rule lets a contact return to its normal
    // friction when the option is switched back on.
    float MixedFriction(const b2Contact* contact)
    {
        return std::sqrt(contact->GetFixtureA()->GetFriction() * contact->GetFixtureB()->GetFriction());
    }
    // The bouncier fixture wins, again as in the library's default: 0.2 and 0.5 give 0.5.
    float MixedRestitution(const b2Contact* contact)
    {
        return std::max(contact->GetFixtureA()->GetRestitution(), contact->GetFixtureB()->GetRestitution());
    }
}

const TypeRecord* SurfaceEffector2D::GetTypeRecord() { return &kTypeRecordSurfaceEffector2D; }

void SurfaceEffector2D::Reset()
{
    Effector2D::Reset();
    static_cast<SurfaceEffector2DStoredValues&>(*this) = SurfaceEffector2DStoredValues();
}

// The force scale is the share of the speed error removed by one impulse, so its limit of 1 keeps
// a push through the centre of mass from overshooting the target speed.
void SurfaceEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_Speed = ClampEffectorValue(m_Speed, -1e6f, 1e6f);
    m_SpeedVariation = ClampEffectorValue(m_SpeedVariation, -1e6f, 1e6f);
    m_ForceScale = ClampEffectorValue(m_ForceScale, 0.0f, 1.0f);
}

template<typename TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    // Taken before the base transfer, so a read that fails in any later field leaves both the base
    // values and this class's values as they were.
    const Physics2DStoredSnapshot<Effector2DStoredValues> before(*this);
    Effector2D::Transfer(transfer);
    SurfaceEffector2DStoredValues values = *this;
    transfer.Transfer(values.m_Speed, "m_Speed");
    transfer.Transfer(values.m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(values.m_ForceScale, "m_ForceScale");
    transfer.Transfer(values.m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(values.m_UseFriction, "m_UseFriction");
    transfer.Transfer(values.m_UseBounce, "m_UseBounce");
    // The three flags before this are single bytes, so the stream is padded here; reading and
    // writing share this code and therefore agree on the layout.
    transfer.Align();
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<SurfaceEffector2DStoredValues&>(*this) = values;
}

KAVRI_EFFECTOR2D_TRANSFERS(SurfaceEffector2D)

void SurfaceEffector2D::SetSpeed(float value) { m_Speed = ClampEffectorValue(value, -1e6f, 1e6f); }
void SurfaceEffector2D::SetSpeedVariation(float value) { m_SpeedVariation = ClampEffectorValue(value, -1e6f, 1e6f); }
void SurfaceEffector2D::SetForceScale(float value) { m_ForceScale = ClampEffectorValue(value, 0.0f, 1.0f); }

// The flag must be stored first, because the call after it reads the flag to rewrite the contacts
// that already exist.
void SurfaceEffector2D::SetUseFriction(bool value)
{
    m_UseFriction = value;
    ApplyContactMaterial();
}

void SurfaceEffector2D::SetUseBounce(bool value)
{
    m_UseBounce = value;
    ApplyContactMaterial();
}

// Rewrites friction and restitution of the tracked contacts, whichever option changed. The library
// keeps such values for the life of the contact, so this is needed only on a change and not in
// every step.
void SurfaceEffector2D::ApplyContactMaterial()
{
    for (const EffectorContact& record : m_Contacts)
    {
        record.contact->SetFriction(m_UseFriction ? MixedFriction(record.contact) : 0.0f);
        record.contact->SetRestitution(m_UseBounce ? MixedRestitution(record.contact) : 0.0f);
    }
}

// Only switched-off properties are touched, since a new contact already carries the library's
// mixed values.
void SurfaceEffector2D::OnContactBegin(const EffectorContact& record)
{
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::UpdateEffector(float)
{
    for (const EffectorContact& record : m_Contacts)
    {
        b2WorldManifold manifold;
        record.contact->GetWorldManifold(&manifold);
        // Drawn before the checks below, so each tracked contact uses up one number whether or not
        // it is driven. Moving the draw would change the sequence the other contacts get.
        const float u = m_Random.NextUnit();
        // A contact without points (a trigger on either side) has no surface to drive along.
        if (record.contact->GetManifold()->pointCount == 0)
            continue;
        // The library's normal points from fixture A to fixture B. Flipping it when the effector
        // owns B makes n point from the surface to the other body in both cases.
        const b2Vec2 n = record.ownIsA ? manifold.normal : -manifold.normal;
        // The normal turned clockwise by a quarter: on top of a floor n is (0, 1) and the tangent
        // is (1, 0), so a positive speed carries bodies to the right.
        const b2Vec2 tangent(n.y, -n.x);
        b2Body* body = record.otherBody;
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        // An impulse at the contact point can also spin the body; at the centre of mass it only
        // moves it.
        const b2Vec2 point = m_UseContactForce ? manifold.points[0] : body->GetWorldCenter();
        body->SetAwake(true);
        const float speed = m_Speed + m_SpeedVariation * u;
        // With speed 1, a resting body of mass 2 and scale 0.1, the impulse is 0.2 and, through
        // the centre of mass, adds 0.1 to the velocity. A body with several contacts gets one
        // impulse for each, and later ones see the velocity already changed by the earlier ones.
        const float impulse = (speed - b2Dot(body->GetLinearVelocity(), tangent)) * m_ForceScale * body->GetMass();
        body->ApplyLinearImpulse(impulse * tangent, point, true);
    }
}
