// The colliding pairs of the 2D world: the pair key and its hash, the contact and message records,
// the managed record layouts (Collision2D, ContactPoint2D), and the filter and listener the
// manager installs in the world.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Collider2D;
class Rigidbody2D;
class PhysicsManager2D;

// A pair of colliders, the one with the smaller instance id first.
struct ColliderPair
{
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;
    bool operator==(const ColliderPair& other) const { return first == other.first && second == other.second; }
};

ColliderPair MakeColliderPair(Collider2D* a, Collider2D* b);
// The pair's hash from the two instance ids (the table clears its low two bits).
uint32_t ComputeColliderPairHash(int32_t firstInstanceID, int32_t secondInstanceID);

struct ColliderPairHash
{
    uint32_t operator()(const ColliderPair& pair) const;
};

enum ContactState : int32_t
{
    kContactNone = 0,
    kContactEntered = 1,
    kContactExited = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
};

// One touching library contact of a pair, with what the last solve said of it.
struct ContactPoint2DRecord
{
    uint8_t ended;
    uint8_t enabled;
    b2Fixture* fixtureFirst;
    b2Fixture* fixtureSecond;
    int32_t childFirst;
    int32_t childSecond;
    int32_t pointCount;
    Vector2f normal; // from the second collider toward the first
    Vector2f point0;
    Vector2f point1;
    Vector2f relativeVelocity0; // second collider's body minus the first's
    Vector2f relativeVelocity1;
    float separation0;
    float separation1;
    float normalImpulse0;
    float normalImpulse1;
    float tangentImpulse0;
    float tangentImpulse1;
};

struct ContactRecord
{
    ContactRecord() : points(kMemPhysics2D) {}
    dynamic_array<ContactPoint2DRecord> points;
    int32_t state = kContactNone;
    int32_t touchCount = 0;
    Rigidbody2D* firstRigidbody = nullptr;
    Rigidbody2D* secondRigidbody = nullptr;
    Collider2D* firstCollider = nullptr;
    Collider2D* secondCollider = nullptr;
    uint8_t enabled = 1;
    uint8_t isTrigger = 0;
    uint8_t recheck = 0;
    Collider2D* receiver = nullptr;
};

typedef HashMap<ColliderPair, ContactRecord, ColliderPairHash> ContactTable;
typedef HashMap<ColliderPair, int32_t, ColliderPairHash> IgnoredPairTable;

// The managed Collision2D's fields in order (the object header precedes them on the managed side).
struct ManagedCollision2DFields
{
    int32_t colliderId;
    int32_t otherColliderId;
    int32_t rigidbodyId;
    int32_t otherRigidbodyId;
    void* contacts;
    Vector2f relativeVelocity;
    int32_t enabled; // a managed bool, padded
};

// The managed ContactPoint2D, 56 bytes.
struct ContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    Vector2f relativeVelocity;
    float separation;
    float normalImpulse;
    float tangentImpulse;
    int32_t collider;
    int32_t otherCollider;
    int32_t rigidbody;
    int32_t otherRigidbody;
    int32_t enabled;
};
static_assert(sizeof(ContactPoint2D) == 56, "the managed ContactPoint2D");

// Decides whether two fixtures may collide at all.
class Physics2DContactFilter : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

// Keeps the manager's table of colliding pairs from the library's reports.
class Physics2DContactListener : public b2ContactListener
{
public:
    explicit Physics2DContactListener(PhysicsManager2D& manager) : m_Manager(manager) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    PhysicsManager2D& m_Manager;
};

// The collider a fixture belongs to (its user data).
Collider2D* GetFixtureCollider(const b2Fixture* fixture);
Rigidbody2D* GetBodyRigidbody(const b2Body* body);
