// BuoyancyEffector2D: the stored form, the submerged part of circles, polygons and capsules, and
// the fluid forces of each step.
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Effectors/EffectorForceSupport.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <cmath>

namespace
{
    // Finds how much of a touching fixture lies below a horizontal line and turns that area into
    // forces on its body. UpdateEffector takes the line's height from GetSurfaceHeight once per
    // step and hands it to ComputeSubmergedPart2D, which picks the circle or the polygon
    // calculation. The returned area scales lift, flow and drag, and the centroid is where the
    // force acts. Work is done per contact, not per body, so several fixtures of one body add up.
    const bool s_BuoyancyEffector2DFunctions =
        SetEngineClassFunctions(kTypeRecordBuoyancyEffector2D, ProduceEffector2DKind<BuoyancyEffector2D>, sizeof(BuoyancyEffector2D));

    constexpr float kSubmergedEpsilon = 1.1920929e-7f;

    // l is the surface height above the centre, and the area is that of the circular segment below
    // it. With radius 1 and l = 0 the area is 1.5708, half the disc, and the centroid lies 0.4244
    // below the centre.
    SubmergedPart2D SubmergedCircle(const b2Vec2& centre, float radius, float surface)
    {
        SubmergedPart2D out;
        const float l = surface - centre.y;
        // Dry. With a zero radius a finite l leaves here or in the next branch, so the division by
        // radius below is not reached.
        if (l < 1.1754944e-38f - radius)
            return out;
        if (l > radius)
        {
            out.area = 3.1415927f * radius * radius;
            out.centroid = centre;
            return out;
        }
        const float r2 = radius * radius;
        out.area = float(double(r2) * (std::asin(double(l) / double(radius)) + 1.5707963705062866) + double(l) * std::sqrt(double(r2 - l * l)));
        if (!(out.area > 0.0f))
            return SubmergedPart2D();
        const float offset = std::pow(r2 - l * l, 1.5f) * -0.6666667f / out.area;
        out.centroid.Set(centre.x, centre.y + offset);
        return out;
    }

    // The polygon walk in shape space; a fully wet polygon takes the fixture's own area and centroid.
    SubmergedPart2D SubmergedPolygon(const b2Fixture& fixture, const b2Vec2* v, int n, float surface)
    {
        SubmergedPart2D out;
        if (n == 0)
            return out;
        // The surface is moved into shape space, so the vertices stay as they are. depth is then a
        // vertex's signed height above the surface: negative means wet.
        const b2Transform& xf = fixture.GetBody()->GetTransform();
        const b2Vec2 normal = b2MulT(xf.q, b2Vec2(0.0f, 1.0f));
        const float offset = surface - xf.p.y;
        float depth[b2_maxPolygonVertices];
        bool previousWet = false;
        int into = -1, out2Index = -1, crossings = 0;
        for (int i = 0; i < n; ++i)
        {
            depth[i] = b2Dot(normal, v[i]) - offset;
            const bool wet = depth[i] < -kSubmergedEpsilon;
            if (i > 0 && wet != previousWet)
            {
                ++crossings;
                if (wet)
                    into = i - 1;
                else
                    out2Index = i - 1;
            }
            previousWet = wet;
        }
        if (crossings == 0)
        {
            if (!previousWet)
                return out;
            out.area = Box2DWorld::GetFixtureArea(&fixture);
            out.centroid = b2Mul(xf, Box2DWorld::GetFixtureCentroid(&fixture));
            return out;
        }
        if (crossings == 1)
        {
            // The loop does not visit the edge from the last vertex back to the first, so a lone
            // crossing means the other one lies there. Depths -1, -1, 1, 1 set out2Index to 1 and
            // leave into at -1, which becomes 3.
            if (into == -1)
                into = n - 1;
            else
                out2Index = n - 1;
        }
        const int intoNext = (into + 1) % n;
        const int outNext = (out2Index + 1) % n;
        // Interpolates to the point of zero depth. One end of the edge is wet and the other is
        // not, so the divisor cannot be 0.
        const b2Vec2 entry = v[into] + (-depth[into] / (depth[intoNext] - depth[into])) * (v[intoNext] - v[into]);
        const b2Vec2 exit = v[out2Index] + (-depth[out2Index] / (depth[outNext] - depth[out2Index])) * (v[outNext] - v[out2Index]);
        float area = 0.0f;
        b2Vec2 sum(0.0f, 0.0f);
        b2Vec2 p2 = v[intoNext];
        // Fans triangles from entry over the wet vertices and ends at exit; the vertices must run
        // counter-clockwise for a positive area. An unrotated square from (-1, -1) to (1, 1) at
        // the origin, with the surface at 0, gives two triangles of area 1 and the centroid (0,
        // -0.5).
        for (int k = intoNext; k != outNext;)
        {
            k = (k + 1) % n;
            const b2Vec2 p3 = k == outNext ? exit : v[k];
            const float triangle = 0.5f * b2Cross(p2 - entry, p3 - entry);
            area += triangle;
            sum += (triangle * 0.33333334f) * (entry + p2 + p3);
            p2 = p3;
        }
        if (!(area > 0.0f))
            return out;
        out.area = area;
        out.centroid = b2Mul(xf, (1.0f / area) * sum);
        return out;
    }
}

// Circles are measured in world space, polygons and capsules in shape space with the centroid
// moved to world space at the end. Area 0 makes UpdateEffector skip the contact.
SubmergedPart2D ComputeSubmergedPart2D(const b2Fixture& fixture, float surface)
{
    const b2Shape* shape = fixture.GetShape();
    switch (GetShapeKind(*shape))
    {
        case kShapeKindCircle:
        {
            const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
            return SubmergedCircle(fixture.GetBody()->GetWorldPoint(circle->m_p), circle->m_radius, surface);
        }
        case kShapeKindPolygon:
        {
            const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
            return SubmergedPolygon(fixture, polygon->m_vertices, polygon->m_count, surface);
        }
        case kShapeKindCapsule:
        {
            // The rectangle that encloses the capsule; fully wet it takes the true capsule's values.
            const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
            const b2Vec2 a = capsule->GetCenter1(), b = capsule->GetCenter2();
            const float r = capsule->m_radius;
            b2Vec2 e = b - a;
            const float length = e.Length();
            if (length >= kSubmergedEpsilon)
                e *= 1.0f / length;
            const b2Vec2 m(-e.y, e.x);
            // Counter-clockwise, as SubmergedPolygon needs. Centres (-1, 0) and (1, 0) with radius
            // 0.5 give (-1.5, 0.5), (-1.5, -0.5), (1.5, -0.5), (1.5, 0.5).
            const b2Vec2 corners[4] = {a - r * e + r * m, a - r * e - r * m, b + r * e - r * m, b + r * e + r * m};
            return SubmergedPolygon(fixture, corners, 4, surface);
        }
        default:
            return SubmergedPart2D();
    }
}

const TypeRecord* BuoyancyEffector2D::GetTypeRecord() { return &kTypeRecordBuoyancyEffector2D; }

void BuoyancyEffector2D::Reset()
{
    Effector2D::Reset();
    static_cast<BuoyancyEffector2DStoredValues&>(*this) = BuoyancyEffector2DStoredValues();
}

void BuoyancyEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceLevel = ClampEffectorValue(m_SurfaceLevel, -1e6f, 1e6f);
    // A negative density would turn lift into a pull and a negative drag would speed bodies up, so
    // both stop at 0; a negative flow magnitude reverses the flow.
    m_Density = ClampEffectorValue(m_Density, 0.0f, 1e6f);
    m_LinearDrag = ClampEffectorValue(m_LinearDrag, 0.0f, 1e6f);
    m_AngularDrag = ClampEffectorValue(m_AngularDrag, 0.0f, 1e6f);
    m_FlowAngle = ClampEffectorValue(m_FlowAngle, -359.9999f, 359.9999f);
    m_FlowMagnitude = ClampEffectorValue(m_FlowMagnitude, -1e6f, 1e6f);
    m_FlowVariation = ClampEffectorValue(m_FlowVariation, -1e6f, 1e6f);
}

template<typename TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    // Needed because the base values are already committed when a later field fails to read.
    const Physics2DStoredSnapshot<Effector2DStoredValues> before(*this);
    Effector2D::Transfer(transfer);
    BuoyancyEffector2DStoredValues values = *this;
    transfer.Transfer(values.m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(values.m_Density, "m_Density");
    transfer.Transfer(values.m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(values.m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(values.m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(values.m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(values.m_FlowVariation, "m_FlowVariation");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<BuoyancyEffector2DStoredValues&>(*this) = values;
}

KAVRI_EFFECTOR2D_TRANSFERS(BuoyancyEffector2D)

void BuoyancyEffector2D::SetDensity(float value)
{
    m_Density = ClampEffectorValue(value, 0.0f, 1e6f);
    WakeContactBodies();
}

// Uses the transform's height and vertical scale but not its rotation, so the surface stays level.
// Position 3, scale 2 and level 0.5 give 4; without a transform the level itself is the world
// height.
float BuoyancyEffector2D::GetSurfaceHeight() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return m_SurfaceLevel;
    return transform->GetPosition().y + transform->GetLossyScale().y * m_SurfaceLevel;
}

void BuoyancyEffector2D::UpdateEffector(float timeStep)
{
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    const b2Vec2 gravity = settings != nullptr ? b2Vec2(settings->m_Gravity.x, settings->m_Gravity.y) : b2Vec2(0.0f, -9.81f);
    // A zero step gives 0, which also brings both drag caps below to 0.
    const float invStep = timeStep > 0.0f ? 1.0f / timeStep : 0.0f;
    const float flow = m_FlowMagnitude + m_FlowVariation * m_Random.NextUnit();
    const float flowAngle = m_FlowAngle * 0.017453292f;
    const b2Vec2 flowVector(flow * std::cos(flowAngle), flow * std::sin(flowAngle));
    const float surface = GetSurfaceHeight();
    for (const EffectorContact& record : m_Contacts)
    {
        b2Body* body = record.otherBody;
        const b2Fixture* fixture = record.otherFixture;
        if (body == nullptr || body->GetType() != b2_dynamicBody || fixture->IsSensor() || Box2DWorld::GetFixtureArea(fixture) == 0.0f)
            continue;
        const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(Box2DWorld::GetBodyUserData(body));
        if (rigidbody != nullptr && rigidbody->m_UseAutoMass && Box2DWorld::GetFixtureDensity(fixture) == 0.0f)
            continue;
        const SubmergedPart2D part = ComputeSubmergedPart2D(*fixture, surface);
        if (part.area < kSubmergedEpsilon)
            continue;
        const b2Vec2 c = part.centroid;
        const b2Vec2 rB = c - body->GetWorldCenter();
        const float wB = body->GetAngularVelocity();
        // Velocity of the body at the submerged centroid, spin included. The effector body's
        // velocity at the same point is taken off below, so a body carried along with it feels no
        // linear drag.
        b2Vec2 relative = body->GetLinearVelocity() + b2Vec2(-wB * rB.y, wB * rB.x);
        if (const b2Body* own = record.ownBody)
        {
            const b2Vec2 rE = c - own->GetWorldCenter();
            const float wE = own->GetAngularVelocity();
            relative -= own->GetLinearVelocity() + b2Vec2(-wE * rE.y, wE * rE.x);
        }
        // Capped at mass over step so that one contact's drag, acting through the center of mass,
        // can stop the motion but not reverse it. Mass 1, step 0.02, area 2 and drag 5 give
        // min(50, 10) = 10, which takes off a fifth of the relative speed.
        const float k = std::min(body->GetMass() * invStep, part.area * m_LinearDrag);
        const float gravityScale = rigidbody != nullptr ? rigidbody->m_GravityScale : 1.0f;
        // Gravity is subtracted, so lift points against it: density 2, area 1, scale 1 and gravity
        // (0, -9.81) give 19.62 upward.
        const b2Vec2 force = part.area * flowVector - (m_Density * part.area * gravityScale) * gravity - k * relative;
        // Applying a force wakes the body, so a negligible one is dropped to let it sleep.
        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
            body->ApplyForce(force, c, true);
        const float inertia = Box2DWorld::GetInertia(body);
        // Damps the body's own spin under the same kind of cap: at most the torque that stops it
        // within one step.
        const float torque = -wB * std::min(inertia * invStep, part.area * m_AngularDrag);
        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
            body->ApplyTorque(torque, true);
    }
}
