// The layer's world: records of our own behind the library's user-data words, the mass rules, the
// wake rules of new contacts and joints, suppressed contacts, and the capped, sub-stepped step.
#include "Modules/Physics2D/Box2D/Box2DWorld.h"

#include "Modules/Physics2D/Box2D/Box2DContacts.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

// These start at zero and get their values from ResetBox2DTunables. The two squared values are
// stored separately, so code that changes a limit must update its square as well.
float b2_velocityThreshold;
float b2_maxLinearCorrection;
float b2_maxAngularCorrection;
float b2_maxTranslation;
float b2_maxTranslationSquared;
float b2_maxRotation;
float b2_maxRotationSquared;
float b2_baumgarte;
float b2_toiBaugarte;
float b2_timeToSleep;
float b2_linearSleepTolerance;
float b2_angularSleepTolerance;
float b2_polygonRadius;

namespace
{
    const float kDegreesToRadians = 0.017453292f;

    // Runs before any world exists, so shapes made before the settings load read the defaults.
    const bool s_TunablesReset = (ResetBox2DTunables(), true);

    // Behind a body's user-data word.
    struct BodyRecord
    {
        // The caller's own pointer. The library's user-data word holds the address of this record,
        // so callers get the pointer back through GetBodyUserData and not from the body.
        void* userData;
        // May be null: the body then uses default mass settings and nobody is told about mass
        // resets.
        Box2DBodyOwner* owner;
        // Set from the definition's awake flag. While true, new contacts and joints leave a
        // sleeping body asleep.
        bool startAsleep;
    };

    typedef Box2DFixtureRecord FixtureRecord;

    // Gives null for a null body and for a user-data word of zero, so callers test the result. The
    // const_cast is there only to reach the accessor.
    BodyRecord* RecordOf(const b2Body* body)
    {
        return body != nullptr ? reinterpret_cast<BodyRecord*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
    }
    FixtureRecord* RecordOf(const b2Fixture* fixture)
    {
        return fixture != nullptr ? reinterpret_cast<FixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
    }

    // The speed a sub-step may carry: a little under the stock caps, for the velocity a sub-step's
    // gravity adds before the solver clamps.
    const float kStockCapMargin = 0.95f;
}

void ResetBox2DTunables()
{
    b2_velocityThreshold = 1.0f;
    b2_maxLinearCorrection = 0.2f;
    // The library works in radians: 8 degrees become about 0.14.
    b2_maxAngularCorrection = 8.0f * kDegreesToRadians;
    b2_maxTranslation = 100.0f;
    // Has to follow the assignment it is derived from: 100 squared gives 10000.
    b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;
    // One full turn, about 6.28 radians. Step scales down any awake body that would turn further
    // in a whole step.
    b2_maxRotation = 360.0f * kDegreesToRadians;
    b2_maxRotationSquared = b2_maxRotation * b2_maxRotation;
    b2_baumgarte = 0.2f;
    b2_toiBaugarte = 0.75f;
    b2_timeToSleep = 0.5f;
    b2_linearSleepTolerance = 0.01f;
    b2_angularSleepTolerance = 2.0f * kDegreesToRadians;
    b2_polygonRadius = 0.01f;
}

// Applies the engine's filter and, for a pair that has no contact yet, the wake rule of contact
// creation (a refilter of an existing contact is told apart by the body's contact list).
class Box2DWorld::LayerFilter : public b2ContactFilter
{
public:
    explicit LayerFilter(Box2DWorld& world) : m_Owner(world) {}
    // The library asks here both for a pair that is about to become a contact and for an existing
    // contact flagged for refiltering. Only an accepted pair without a contact may wake bodies, so
    // a refilter leaves sleepers alone.
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
    {
        const bool accept = m_Owner.m_EngineFilter != nullptr ? m_Owner.m_EngineFilter->ShouldCollide(fixtureA, fixtureB)
                                                              : b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
        if (accept && !HasContact(fixtureA, fixtureB))
            m_Owner.ApplyContactCreationWake(fixtureA, fixtureB);
        return accept;
    }

private:
    static bool HasContact(b2Fixture* fixtureA, b2Fixture* fixtureB)
    {
        // A contact is linked into the lists of both its bodies, so walking one list is enough.
        // Both fixture orders are compared because the library may swap the fixtures when it
        // creates a contact.
        for (b2ContactEdge* edge = fixtureB->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
        {
            const b2Contact* contact = edge->contact;
            if ((contact->GetFixtureA() == fixtureA && contact->GetFixtureB() == fixtureB) ||
                (contact->GetFixtureA() == fixtureB && contact->GetFixtureB() == fixtureA))
                return true;
        }
        return false;
    }
    Box2DWorld& m_Owner;
};

// Keeps suppressed contacts disabled until they end, then hands every report to the engine.
class Box2DWorld::LayerListener : public b2ContactListener
{
public:
    explicit LayerListener(Box2DWorld& world) : m_Owner(world) {}
    void BeginContact(b2Contact* contact) override
    {
        if (m_Owner.m_EngineListener != nullptr)
            m_Owner.m_EngineListener->BeginContact(contact);
    }
    // The entry goes before the engine is told, so its callback already sees the contact as not
    // suppressed. The library frees contacts and can reuse their memory, so a stale entry could
    // silence an unrelated contact.
    void EndContact(b2Contact* contact) override
    {
        m_Owner.m_Suppressed.Erase(contact);
        if (m_Owner.m_EngineListener != nullptr)
            m_Owner.m_EngineListener->EndContact(contact);
    }
    // The library enables a contact again at each update, so the suppression must be repeated here
    // before every solve. The engine's listener runs afterwards and finds the contact already
    // disabled.
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override
    {
        if (m_Owner.IsSuppressed(contact))
            contact->SetEnabled(false);
        if (m_Owner.m_EngineListener != nullptr)
            m_Owner.m_EngineListener->PreSolve(contact, oldManifold);
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        if (m_Owner.m_EngineListener != nullptr)
            m_Owner.m_EngineListener->PostSolve(contact, impulse);
    }

private:
    Box2DWorld& m_Owner;
};

Box2DWorld::Box2DWorld(const b2Vec2& gravity)
    : m_World(gravity)
    , m_EngineFilter(nullptr)
    , m_EngineListener(nullptr)
    , m_Filter(nullptr)
    , m_Listener(nullptr)
    , m_Suppressed(kMemPhysics2D)
    , m_KeepAsleep(kMemPhysics2D)
    , m_JointSprings(kMemPhysics2D)
    , m_NotifyingOwner(false)
    , m_LastSubStepCount(0)
    , m_UnpairedProxies(0)
{
    InstallBox2DContacts();
    // Both helpers are built in memory from the shape allocator, so the destructor calls their
    // destructors by hand and leaves the memory to the allocator.
    m_Filter = new (m_ShapeAllocator.Allocate(sizeof(LayerFilter))) LayerFilter(*this);
    m_Listener = new (m_ShapeAllocator.Allocate(sizeof(LayerListener))) LayerListener(*this);
    m_World.SetContactFilter(m_Filter);
    m_World.SetContactListener(m_Listener);
}

Box2DWorld::~Box2DWorld()
{
    // The library's world frees its bodies without reports; our records go with the allocator.
    m_World.SetContactListener(nullptr);
    // The world is a member and outlives this destructor's body, so it must hold no pointer to the
    // filter and listener destroyed below.
    m_World.SetContactFilter(nullptr);
    m_Suppressed.clear();
    m_Filter->~LayerFilter();
    m_Listener->~LayerListener();
}

// Returns true when the operation must not go on, after logging an error. The library is locked
// during its step, including contact callbacks, and its lists must not change then. Most callers
// test for null first, so a null argument is turned down silently.
bool Box2DWorld::RefuseLocked(const char* operation) const
{
    if (!m_World.IsLocked())
        return false;
    char text[160];
    std::snprintf(text, sizeof(text), "The 2D physics world is stepping: %s was refused.", operation);
    ErrorString(text);
    return true;
}

// Returns null while the world is locked. For a dynamic body with an owner, the mass reset calls
// the owner back before this returns, so the owner does not have the new body pointer yet at that
// moment.
b2Body* Box2DWorld::CreateBody(const b2BodyDef& def, void* userData, Box2DBodyOwner* owner)
{
    if (RefuseLocked("creating a body"))
        return nullptr;
    BodyRecord* record = new (m_ShapeAllocator.Allocate(sizeof(BodyRecord))) BodyRecord{userData, owner, !def.awake};
    // The definition is copied because its user-data word is replaced by the record's address; the
    // caller's definition stays unchanged.
    b2BodyDef copy = def;
    copy.userData.pointer = reinterpret_cast<uintptr_t>(record);
    b2Body* body = m_World.CreateBody(&copy);
    ResetMassData(body);
    return body;
}

void Box2DWorld::DestroyBody(b2Body* body)
{
    if (body == nullptr || RefuseLocked("destroying a body"))
        return;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        m_ShapeAllocator.Free(RecordOf(fixture), sizeof(FixtureRecord));
    // Contacts of the body end through the contact manager, which reports the touching ones.
    BodyRecord* record = RecordOf(body);
    // RestoreStartAsleepBodies dereferences every entry in this list, so a destroyed body must not
    // stay in it.
    m_KeepAsleep.erase(std::remove(m_KeepAsleep.begin(), m_KeepAsleep.end(), body), m_KeepAsleep.end());
    // The library destroys the body's joints with it.
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        ForgetJointSpring(edge->joint);
    m_World.DestroyBody(body);
    // The body's record is fetched before the body goes and freed after it, so EndContact reports
    // sent during the destruction can still read the body's user data.
    m_ShapeAllocator.Free(record, sizeof(BodyRecord));
}

void* Box2DWorld::GetBodyUserData(const b2Body* body)
{
    const BodyRecord* record = RecordOf(body);
    return record != nullptr ? record->userData : nullptr;
}

bool Box2DWorld::GetStartAsleep(const b2Body* body)
{
    const BodyRecord* record = RecordOf(body);
    return record != nullptr && record->startAsleep;
}

// Changes only the flag: the body is neither woken nor put to sleep until a later contact or joint
// consults it.
void Box2DWorld::SetStartAsleep(b2Body* body, bool startAsleep)
{
    if (BodyRecord* record = RecordOf(body))
        record->startAsleep = startAsleep;
}

// Returns true without touching the mass when the type is already right, and false for a null body
// or a locked world.
bool Box2DWorld::SetType(b2Body* body, b2BodyType type)
{
    if (body == nullptr || RefuseLocked("changing a body's type"))
        return false;
    if (body->GetType() == type)
        return true;
    body->SetType(type);
    // The library's SetType recomputes the mass from its own fixture densities, which are zero
    // here, so the layer's mass has to be put back afterwards.
    ResetMassData(body);
    return true;
}

bool Box2DWorld::SetFixedRotation(b2Body* body, bool fixedRotation)
{
    if (body == nullptr || RefuseLocked("fixing a body's rotation"))
        return false;
    if (body->IsFixedRotation() == fixedRotation)
        return true;
    body->SetFixedRotation(fixedRotation);
    // Changing this flag also makes the library recompute the mass from zero densities, and the
    // inertia depends on the flag, so the mass is set again.
    ResetMassData(body);
    return true;
}

bool Box2DWorld::SetActive(b2Body* body, bool active)
{
    if (body == nullptr || RefuseLocked("switching a body's simulation"))
        return false;
    body->SetEnabled(active);
    return true;
}

bool Box2DWorld::SetTransform(b2Body* body, const b2Vec2& position, float angle)
{
    if (body == nullptr || RefuseLocked("moving a body"))
        return false;
    body->SetTransform(position, angle);
    return true;
}

// The library reports inertia about the body's origin; this moves it to the centre of mass. With
// mass 2, centre (3, 0) and a reported 20, the result is 20 - 2 * 9 = 2. The body must not be
// null.
float Box2DWorld::GetInertia(const b2Body* body)
{
    const b2Vec2& center = body->GetLocalCenter();
    return body->GetInertia() - body->GetMass() * b2Dot(center, center);
}

// Returns null for a missing body or shape or a locked world. With resetMass false the body keeps
// its old mass, so a caller can add several fixtures and then call ResetMassData once.
b2Fixture* Box2DWorld::CreateFixture(b2Body* body, const Box2DFixtureDef& def, bool resetMass)
{
    if (body == nullptr || def.shape == nullptr || RefuseLocked("creating a fixture"))
        return nullptr;
    b2MassData unit;
    // At density 1 the mass equals the area, so one call gives both the area and the centroid kept
    // in the record.
    def.shape->ComputeMass(&unit, 1.0f);
    FixtureRecord* record = new (m_ShapeAllocator.Allocate(sizeof(FixtureRecord))) FixtureRecord{def.owner, def.density, unit.mass, unit.center};
    b2FixtureDef fixtureDef;
    // The library clones the shape, so the caller's shape need not outlive this call.
    fixtureDef.shape = def.shape;
    fixtureDef.userData.pointer = reinterpret_cast<uintptr_t>(record);
    fixtureDef.friction = def.friction;
    fixtureDef.restitution = def.restitution;
    // Copied when the fixture is made: a later change of the tunable does not reach existing
    // fixtures.
    fixtureDef.restitutionThreshold = b2_velocityThreshold;
    // The library never sees the density: the mass is ours.
    fixtureDef.density = 0.0f;
    fixtureDef.isSensor = def.isSensor;
    fixtureDef.filter = def.filter;
    b2Fixture* fixture = body->CreateFixture(&fixtureDef);
    // A disabled body gets no proxies until it is enabled. Each child of a shape has its own
    // proxy: a closed chain of 100 vertices adds 100.
    if (fixture != nullptr && body->IsEnabled())
        m_UnpairedProxies += fixture->GetShape()->GetChildCount();
    if (resetMass)
        ResetMassData(body);
    return fixture;
}

void Box2DWorld::PairMovedProxies()
{
    // The library keeps new and moved proxies in a buffer until it pairs them; every proxy it
    // destroys searches that buffer. Pairing now is what the next step would do first.
    ContactManager().FindNewContacts();
    // Pairing runs the layer's filter, which lists the bodies that must stay asleep; they are put
    // back to sleep before anything else sees them.
    RestoreStartAsleepBodies();
    m_UnpairedProxies = 0;
}

void Box2DWorld::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || RefuseLocked("destroying a fixture"))
        return;
    b2Body* body = fixture->GetBody();
    FixtureRecord* record = RecordOf(fixture);
    // Read before the fixture is destroyed, as are its body and record, since all three are needed
    // around or after the call that frees it.
    const int32_t children = fixture->GetShape()->GetChildCount();
    // Each destroyed proxy searches the buffer, so the product estimates the work, and pairing
    // first empties the buffer. It is taken in 64 bits because 100000 children against 100000
    // proxies would overflow 32. Destroying fixtures does not lower the count, so it may run high,
    // which only brings the pairing forward.
    if (int64_t(children) * int64_t(m_UnpairedProxies) > kProxySearchLimit)
        PairMovedProxies();
    body->DestroyFixture(fixture);
    // Freed only after the library has destroyed the fixture, because EndContact reports sent on
    // the way can still read the record.
    m_ShapeAllocator.Free(record, sizeof(FixtureRecord));
    if (resetMass)
        ResetMassData(body);
}

float Box2DWorld::GetFixtureDensity(const b2Fixture* fixture)
{
    const FixtureRecord* record = RecordOf(fixture);
    return record != nullptr ? record->density : 0.0f;
}

// The body's mass does not follow until the next ResetMassData.
void Box2DWorld::SetFixtureDensity(b2Fixture* fixture, float density)
{
    if (FixtureRecord* record = RecordOf(fixture))
        record->density = density;
}

float Box2DWorld::GetFixtureArea(const b2Fixture* fixture)
{
    const FixtureRecord* record = RecordOf(fixture);
    return record != nullptr ? record->area : 0.0f;
}

b2Vec2 Box2DWorld::GetFixtureCentroid(const b2Fixture* fixture)
{
    const FixtureRecord* record = RecordOf(fixture);
    return record != nullptr ? record->centroid : b2Vec2(0.0f, 0.0f);
}

// Sums the fixtures' mass, centre and inertia from the recorded densities, applies the owner's
// settings over them, hands the result to the library and then tells the owner. Whatever changes
// type, fixed rotation, fixtures or densities has to end here for the mass to be right.
void Box2DWorld::ResetMassData(b2Body* body)
{
    if (body == nullptr || RefuseLocked("resetting a body's mass"))
        return;
    if (body->GetType() != b2_dynamicBody)
    {
        // No mass, the centre at the origin, and no notification.
        body->ResetMassData();
        return;
    }
    BodyRecord* record = RecordOf(body);
    Box2DMassSettings settings = record != nullptr && record->owner != nullptr ? record->owner->GetMassSettings() : Box2DMassSettings();

    float mass = 0.0f;
    float inertiaAtOrigin = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        const FixtureRecord* fixtureRecord = RecordOf(fixture);
        const float density = fixtureRecord != nullptr ? fixtureRecord->density : 0.0f;
        // Sensors and fixtures of zero density add nothing, neither to the mass nor to the centre.
        if (density == 0.0f || fixture->IsSensor())
            continue;
        b2MassData shapeMass;
        fixture->GetShape()->ComputeMass(&shapeMass, density);
        mass += shapeMass.mass;
        // A mass-weighted sum until it is divided below: masses 2 at x = 0 and 6 at x = 4 add up
        // to 24, and 24 / 8 puts the centre at x = 3.
        center += shapeMass.mass * shapeMass.center;
        // ComputeMass gives inertia about the body's origin, so the parts can simply be added
        // without shifting.
        inertiaAtOrigin += shapeMass.I;
    }
    // Shapes too large for single precision (a huge stored size) give no usable mass: the body
    // then weighs as one without massive fixtures rather than carrying infinities into the solver.
    if (!std::isfinite(mass) || !std::isfinite(inertiaAtOrigin) || !std::isfinite(center.x) || !std::isfinite(center.y))
    {
        mass = 0.0f;
        inertiaAtOrigin = 0.0f;
    }
    if (mass > 0.0f)
        center *= 1.0f / mass;
    else
    {
        // A mass of 1 keeps the division by mass further down valid, and gives a body without
        // massive fixtures an automatic mass of 1. Clearing the centre also drops any non-finite
        // sums.
        mass = 1.0f;
        center.SetZero();
    }
    if (settings.useAutoMass)
    {
        // The automatic mass is kept within 0.0001 and 1000000 and reported to the owner, so that
        // its stored setting agrees with the body.
        settings.mass = std::min(std::max(mass, 0.0001f), 1000000.0f);
        if (record != nullptr && record->owner != nullptr)
            record->owner->SetAutoMass(settings.mass);
    }

    float inertia = 0.0f;
    if (!body->IsFixedRotation())
    {
        if (inertiaAtOrigin > 0.0f)
        {
            // The parallel-axis rule moves the inertia to the centre, with a tiny floor in case
            // rounding leaves zero or less. It is then scaled from the shapes' mass to the set
            // mass: a centred inertia of 4 at a shape mass of 8 becomes 1 at a set mass of 2. A
            // custom inertia is taken unscaled.
            const float centered = std::max(inertiaAtOrigin - mass * b2Dot(center, center), 1.1920929e-7f);
            inertia = settings.hasCustomInertia ? settings.customInertia : centered * settings.mass / mass;
        }
        else
            inertia = settings.hasCustomInertia ? settings.customInertia : 1.0f;
    }
    b2MassData data;
    data.mass = settings.mass;
    data.center = settings.hasCustomCenterOfMass ? settings.customCenterOfMass : center;
    // The library takes the inertia about the body origin and subtracts m·|c|² again; it asserts
    // that what remains is positive, so rounding must never take it to zero.
    const float shift = data.mass * b2Dot(data.center, data.center);
    // With inertia 1, mass 2 and centre (3, 0) the shift is 18, so 19 is passed and the library
    // gets 1 back. Zero stands for no rotation and is passed on as it is.
    data.I = inertia > 0.0f ? inertia + shift : 0.0f;
    // A small inertia can vanish in a large shift: 100000000 + 1 is still 100000000 in single
    // precision. Moving to the next float, 100000008, leaves a positive remainder.
    while (data.I > 0.0f && data.I - shift <= 0.0f)
        data.I = std::nextafter(data.I, 3.4e38f);
    body->SetMassData(&data);

    // A nested reset still does all the work above and skips only the notification. The flag
    // belongs to the world and not to the body, so resets of other bodies made inside the callback
    // are not announced either.
    if (record == nullptr || record->owner == nullptr || m_NotifyingOwner)
        return;
    // The owner's constraints may reset the mass again (fixed rotation): it is told once.
    m_NotifyingOwner = true;
    record->owner->OnMassDataReset();
    m_NotifyingOwner = false;
}

b2Joint* Box2DWorld::CreateJoint(const b2JointDef& def)
{
    if (def.bodyA == nullptr || def.bodyB == nullptr || RefuseLocked("creating a joint"))
        return nullptr;
    b2Body* bodies[2] = {def.bodyA, def.bodyB};
    // Sleepers that should stay asleep are noted before the library is called, so they can be put
    // back whatever the creation does. A body that is already awake is not listed and stays awake,
    // even with its start-asleep flag set.
    for (b2Body* body : bodies)
        if (GetStartAsleep(body) && !body->IsAwake() && body->GetType() != b2_staticBody)
            m_KeepAsleep.push_back(body);
    b2Joint* joint = m_World.CreateJoint(&def);
    for (b2Body* body : bodies)
        if (!GetStartAsleep(body))
            body->SetAwake(true);
    RestoreStartAsleepBodies();
    return joint;
}

b2Joint* Box2DWorld::CreateWheelJoint(const Box2DWheelJointDef& def)
{
    b2WheelJointDef stock = def;
    // The conversion reads the bodies' masses, so it is skipped when one is null; CreateJoint then
    // refuses the definition. It uses the masses of this moment, whereas springs registered with
    // SetJointSpring are recomputed at every step.
    if (def.bodyA != nullptr && def.bodyB != nullptr)
        b2LinearStiffness(stock.stiffness, stock.damping, def.frequencyHz, def.dampingRatio, def.bodyA, def.bodyB);
    return CreateJoint(stock);
}

b2Joint* Box2DWorld::CreateRopeJoint(const Box2DRopeJointDef& def)
{
    b2DistanceJointDef stock;
    stock.bodyA = def.bodyA;
    stock.bodyB = def.bodyB;
    stock.localAnchorA = def.localAnchorA;
    stock.localAnchorB = def.localAnchorB;
    stock.collideConnected = def.collideConnected;
    stock.userData.pointer = reinterpret_cast<uintptr_t>(def.userData);
    // A distance joint with no stiffness lets its length vary freely between minimum and maximum,
    // which acts as a rope. The slop keeps the maximum above the minimum of 0 even for a requested
    // length of zero or less; equal limits would make a rigid rod.
    stock.length = std::max(def.maxLength, b2_linearSlop);
    stock.minLength = 0.0f;
    stock.maxLength = stock.length;
    return CreateJoint(stock);
}

void Box2DWorld::DestroyJoint(b2Joint* joint)
{
    if (joint == nullptr || RefuseLocked("destroying a joint"))
        return;
    // ApplyJointSprings dereferences the recorded joints, so the entry must go before the joint
    // does.
    ForgetJointSpring(joint);
    m_World.DestroyJoint(joint);
}

// SetJointSpring keeps at most one entry per joint, so the search can stop at the first match. The
// last entry fills the gap, since the order of springs has no meaning.
void Box2DWorld::ForgetJointSpring(const b2Joint* joint)
{
    for (size_t i = 0; i < m_JointSprings.size(); ++i)
        if (m_JointSprings[i].joint == joint)
        {
            m_JointSprings[i] = m_JointSprings.back();
            m_JointSprings.pop_back();
            return;
        }
}

// A positive frequency is recorded and takes effect at once; zero or less removes the spring.
// Joint types other than the four below have no stiffness to set and are left alone.
void Box2DWorld::SetJointSpring(b2Joint* joint, float frequencyHz, float dampingRatio)
{
    if (joint == nullptr)
        return;
    ForgetJointSpring(joint);
    if (frequencyHz > 0.0f)
        m_JointSprings.push_back(JointSpring{joint, frequencyHz, dampingRatio});
    else
    {
        // No spring: a rigid weld or distance, a wheel without suspension, a mouse without pull.
        switch (joint->GetType())
        {
            case e_distanceJoint: static_cast<b2DistanceJoint*>(joint)->SetStiffness(0.0f); static_cast<b2DistanceJoint*>(joint)->SetDamping(0.0f); break;
            case e_weldJoint: static_cast<b2WeldJoint*>(joint)->SetStiffness(0.0f); static_cast<b2WeldJoint*>(joint)->SetDamping(0.0f); break;
            case e_wheelJoint: static_cast<b2WheelJoint*>(joint)->SetStiffness(0.0f); static_cast<b2WheelJoint*>(joint)->SetDamping(0.0f); break;
            case e_mouseJoint: static_cast<b2MouseJoint*>(joint)->SetStiffness(0.0f); static_cast<b2MouseJoint*>(joint)->SetDamping(0.0f); break;
            default: break;
        }
        return;
    }
    // Refreshes every recorded spring, not just this one.
    ApplyJointSprings();
}

namespace
{
    // Zero stands for infinite mass: static and kinematic bodies do not yield to a joint.
    float InverseMass(const b2Body* body)
    {
        const float mass = body->GetType() == b2_dynamicBody ? body->GetMass() : 0.0f;
        return mass > 0.0f ? 1.0f / mass : 0.0f;
    }

    float InverseInertia(const b2Body* body)
    {
        if (body->GetType() != b2_dynamicBody || body->IsFixedRotation())
            return 0.0f;
        const float inertia = Box2DWorld::GetInertia(body);
        return inertia > 0.0f ? 1.0f / inertia : 0.0f;
    }

    // Turns a summed inverse mass back into a mass. When neither body can yield the sum is 0, and
    // the answer is 0 instead of a division by zero.
    float MassOf(float inverseMass) { return inverseMass > 0.0f ? 1.0f / inverseMass : 0.0f; }
}

// Returns the mass the spring has to move along its own direction, or the inertia for a weld. It
// depends on the current pose and masses, so it holds only for the moment of the call.
float Box2DWorld::GetJointSpringMass(const b2Joint* joint)
{
    const b2Body* a = const_cast<b2Joint*>(joint)->GetBodyA();
    const b2Body* b = const_cast<b2Joint*>(joint)->GetBodyB();
    const float mA = InverseMass(a), mB = InverseMass(b), iA = InverseInertia(a), iB = InverseInertia(b);
    switch (joint->GetType())
    {
        case e_distanceJoint:
        {
            const b2DistanceJoint* distance = static_cast<const b2DistanceJoint*>(joint);
            const b2Vec2 pA = a->GetWorldPoint(distance->GetLocalAnchorA());
            const b2Vec2 pB = b->GetWorldPoint(distance->GetLocalAnchorB());
            const b2Vec2 rA = pA - a->GetWorldCenter();
            const b2Vec2 rB = pB - b->GetWorldCenter();
            b2Vec2 u = pB - pA;
            const float length = u.Length();
            // Anchors closer than the slop give no reliable direction. A zero vector drops the
            // rotation terms and leaves the two inverse masses.
            u = length > b2_linearSlop ? (1.0f / length) * u : b2Vec2(0.0f, 0.0f);
            const float crA = b2Cross(rA, u), crB = b2Cross(rB, u);
            // Two free bodies of mass 2 joined at their centres give 1 / (0.5 + 0.5) = 1; with one
            // of them static the result is 2.
            return MassOf(mA + iA * crA * crA + mB + iB * crB * crB);
        }
        case e_weldJoint:
            // A weld's spring resists rotation, so the inertias take the place of the masses.
            return MassOf(iA + iB);
        case e_wheelJoint:
        {
            const b2WheelJoint* wheel = static_cast<const b2WheelJoint*>(joint);
            const b2Vec2 pA = a->GetWorldPoint(wheel->GetLocalAnchorA());
            const b2Vec2 pB = b->GetWorldPoint(wheel->GetLocalAnchorB());
            const b2Vec2 rA = pA - a->GetWorldCenter();
            const b2Vec2 rB = pB - b->GetWorldCenter();
            const b2Vec2 axis = a->GetWorldVector(wheel->GetLocalAxisA());
            const b2Vec2 d = pB - pA;
            // The axis is fixed in body A, so A's lever arm runs from its centre to the anchor on
            // B, which is why d is added to rA.
            const float sA = b2Cross(d + rA, axis), sB = b2Cross(rB, axis);
            return MassOf(mA + mB + iA * sA * sA + iB * sB * sB);
        }
        case e_mouseJoint:
            // A mouse joint pulls only body B towards a target, so the other body does not count.
            return b->GetType() == b2_dynamicBody ? b->GetMass() : 0.0f;
        default:
            return 0.0f;
    }
}

// Turns frequency and damping ratio into stiffness m * w^2 and damping 2 * m * ratio * w. For mass
// 1, 2 Hz and ratio 0.5, w is about 12.57, the stiffness about 158 and the damping about 12.57. A
// zero mass gives zero for both.
void Box2DWorld::ApplyJointSprings()
{
    for (const JointSpring& spring : m_JointSprings)
    {
        const float mass = GetJointSpringMass(spring.joint);
        const float omega = 2.0f * b2_pi * spring.frequencyHz;
        const float stiffness = mass * omega * omega;
        const float damping = 2.0f * mass * spring.dampingRatio * omega;
        switch (spring.joint->GetType())
        {
            case e_distanceJoint: static_cast<b2DistanceJoint*>(spring.joint)->SetStiffness(stiffness); static_cast<b2DistanceJoint*>(spring.joint)->SetDamping(damping); break;
            case e_weldJoint: static_cast<b2WeldJoint*>(spring.joint)->SetStiffness(stiffness); static_cast<b2WeldJoint*>(spring.joint)->SetDamping(damping); break;
            case e_wheelJoint: static_cast<b2WheelJoint*>(spring.joint)->SetStiffness(stiffness); static_cast<b2WheelJoint*>(spring.joint)->SetDamping(damping); break;
            case e_mouseJoint: static_cast<b2MouseJoint*>(spring.joint)->SetStiffness(stiffness); static_cast<b2MouseJoint*>(spring.joint)->SetDamping(damping); break;
            default: break;
        }
    }
}

// Returns 0 between the limits or with limits off, 1 at or below the lower, 2 at or above the
// upper and 3 when the two nearly coincide. That last case is tested first, so it is reported
// whatever the angle is.
int Box2DWorld::GetRevoluteLimitState(const b2RevoluteJoint& joint)
{
    if (!joint.IsLimitEnabled())
        return 0;
    const float lower = joint.GetLowerLimit(), upper = joint.GetUpperLimit();
    if (std::fabs(upper - lower) < 2.0f * b2_angularSlop)
        return 3;
    const float angle = joint.GetJointAngle();
    return angle <= lower ? 1 : (angle >= upper ? 2 : 0);
}

int Box2DWorld::GetPrismaticLimitState(const b2PrismaticJoint& joint)
{
    if (!joint.IsLimitEnabled())
        return 0;
    const float lower = joint.GetLowerLimit(), upper = joint.GetUpperLimit();
    // The same rule as for the revolute joint, with the slop measured in length instead of angle.
    if (std::fabs(upper - lower) < 2.0f * b2_linearSlop)
        return 3;
    const float translation = joint.GetJointTranslation();
    return translation <= lower ? 1 : (translation >= upper ? 2 : 0);
}

bool Box2DWorld::IsSuppressed(const b2Contact* contact) const
{
    return contact != nullptr && m_Suppressed.Find(contact) != nullptr;
}

// Only a touching contact is accepted, because only such a contact is sure to get the EndContact
// report that removes its entry. The map serves as a set, and the stored 1 carries no meaning.
void Box2DWorld::SetSuppressed(b2Contact* contact, bool suppressed)
{
    if (contact == nullptr)
        return;
    if (!suppressed)
        m_Suppressed.Erase(contact);
    else if (contact->IsTouching())
        m_Suppressed[contact] = 1;
}

void Box2DWorld::DestroyContact(b2Contact* contact)
{
    if (contact == nullptr || RefuseLocked("destroying a contact"))
        return;
    // Both fixtures are read first, because the contact is gone after Destroy.
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    // The listener hears EndContact first when the contact was touching; then the proxies are
    // touched so that the broad phase pairs the fixtures again.
    ContactManager().Destroy(contact);
    // Covers a contact that goes without an EndContact report. The pointer is used only as a key
    // here and is not dereferenced.
    m_Suppressed.Erase(contact);
    fixtureA->Refilter();
    fixtureB->Refilter();
}

void Box2DWorld::DestroyAllContacts()
{
    if (RefuseLocked("destroying contacts"))
        return;
    for (b2Contact* contact = m_World.GetContactList(); contact != nullptr;)
    {
        // Fetched before the contact is destroyed, since its link goes with it.
        b2Contact* next = contact->GetNext();
        DestroyContact(contact);
        contact = next;
    }
}

void Box2DWorld::ApplyContactCreationWake(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    const bool sensorA = fixtureA->IsSensor();
    const bool sensorB = fixtureB->IsSensor();
    // Two solid fixtures wake their bodies, and so does a static sensor. A sensor on a moving body
    // wakes nobody: a dynamic trigger drifting over a sleeping crate leaves it asleep.
    const bool wake = (!sensorA && !sensorB) || (sensorA && bodyA->GetType() == b2_staticBody) || (sensorB && bodyB->GetType() == b2_staticBody);
    b2Body* bodies[2] = {bodyA, bodyB};
    for (b2Body* body : bodies)
    {
        if (body->GetType() == b2_staticBody)
            continue;
        // Waking takes the body off the list, and a body already awake is not added to it. One
        // waking pair therefore outweighs quiet pairs of the same search, in whichever order they
        // arrive.
        if (wake && !GetStartAsleep(body))
        {
            body->SetAwake(true);
            m_KeepAsleep.erase(std::remove(m_KeepAsleep.begin(), m_KeepAsleep.end(), body), m_KeepAsleep.end());
        }
        else if (!body->IsAwake() && std::find(m_KeepAsleep.begin(), m_KeepAsleep.end(), body) == m_KeepAsleep.end())
            m_KeepAsleep.push_back(body);
    }
}

// Putting a body to sleep also clears its velocity and forces. The list is emptied each time, so
// an entry lasts only for the pairing or joint that made it.
void Box2DWorld::RestoreStartAsleepBodies()
{
    for (b2Body* body : m_KeepAsleep)
        if (body->IsAwake())
            body->SetAwake(false);
    m_KeepAsleep.clear();
}

bool Box2DWorld::Step(float timeStep, int32_t velocityIterations, int32_t positionIterations)
{
    // Written as a negated comparison so that NaN is refused along with negative steps. A step of
    // zero passes and runs the library once.
    if (RefuseLocked("stepping") || !(timeStep >= 0.0f))
        return false;
    // New pairs first, so that the wake rule is settled before the solver sees them.
    PairMovedProxies();
    // Masses and poses may have changed since the last step, and the springs' stiffness depends on
    // both.
    ApplyJointSprings();

    int subSteps = 1;
    if (timeStep > 0.0f)
    {
        const b2Vec2 gravity = m_World.GetGravity();
        const float gravityLength = gravity.Length();
        for (b2Body* body = m_World.GetBodyList(); body != nullptr; body = body->GetNext())
        {
            if (body->GetType() == b2_staticBody || !body->IsAwake() || !body->IsEnabled())
                continue;
            b2Vec2 velocity = body->GetLinearVelocity();
            const float translation = velocity.Length() * timeStep;
            // The cap covers the whole step, before it is divided. At a limit of 100 and a step of
            // 0.02, a speed of 10000 would travel 200 and is halved to 5000.
            if (translation > b2_maxTranslation)
            {
                velocity *= b2_maxTranslation / translation;
                body->SetLinearVelocity(velocity);
            }
            float angularVelocity = body->GetAngularVelocity();
            const float rotation = std::fabs(angularVelocity) * timeStep;
            if (rotation > b2_maxRotation)
            {
                angularVelocity *= b2_maxRotation / rotation;
                body->SetAngularVelocity(angularVelocity);
            }
            // The gain over the whole step, so each sub-step's share is covered. The absolute
            // value is taken because a negative gravity scale speeds a body up just as much.
            const float gravityGain = body->GetType() == b2_dynamicBody ? std::fabs(body->GetGravityScale()) * gravityLength * timeStep : 0.0f;
            const float reach = (velocity.Length() + gravityGain) * timeStep;
            const float turn = std::fabs(angularVelocity) * timeStep;
            // The body that needs the most sub-steps decides for the whole world. With a stock
            // translation cap of 2, a reach of 5 needs ceil(5 / 1.9) = 3.
            const float needed = std::max(std::ceil(reach / (kBox2DStockMaxTranslation * kStockCapMargin)),
                std::ceil(turn / (kBox2DStockMaxRotation * kStockCapMargin)));
            // Compared as a float: a body gone non-finite must not reach an integer conversion.
            if (needed >= float(kBox2DMaxSubSteps))
                subSteps = kBox2DMaxSubSteps;
            else if (needed > float(subSteps))
                subSteps = int(needed);
        }
    }
    m_LastSubStepCount = subSteps;
    const float subStep = timeStep / float(subSteps);
    for (int i = 0; i < subSteps; ++i)
    {
        // The iteration counts apply to each sub-step, so solver work grows with the number of
        // sub-steps, and the contact callbacks can come several times within one Step.
        m_World.Step(subStep, velocityIterations, positionIterations);
        // The library's own search for new pairs at the end of a step may have woken them.
        RestoreStartAsleepBodies();
    }
    return true;
}
