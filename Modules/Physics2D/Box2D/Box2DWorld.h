// Our layer over Debian's Box2D: the one place that includes the library. It gives the 2D physics
// module the world behaviours the stock library lacks: run-time tunables, mass computed by the
// module's rules with an owner notification, a start-asleep flag, suppressed contacts, contact
// destruction, a proxy query, the skin-aware bounds and the user radius, speed caps kept by
// sub-stepping, and refusals instead of library assertions while the world is locked.
#pragma once

#include <box2d/box2d.h>

#include "Modules/Physics2D/Box2D/Box2DShapes.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"

#include <cstdint>

// The stock library compiles these in; ours are variables set by the 2D physics settings. The
// library's own code keeps its compiled values (see Box2DWorld::Step for the speed caps).
#undef b2_maxLinearCorrection
#undef b2_maxAngularCorrection
#undef b2_maxTranslation
#undef b2_maxTranslationSquared
#undef b2_maxRotation
#undef b2_maxRotationSquared
#undef b2_baumgarte
#undef b2_timeToSleep
#undef b2_linearSleepTolerance
#undef b2_angularSleepTolerance
#undef b2_polygonRadius

extern float b2_velocityThreshold;
extern float b2_maxLinearCorrection;
extern float b2_maxAngularCorrection;
extern float b2_maxTranslation;
extern float b2_maxTranslationSquared;
extern float b2_maxRotation;
extern float b2_maxRotationSquared;
extern float b2_baumgarte;
extern float b2_toiBaugarte;
extern float b2_timeToSleep;
extern float b2_linearSleepTolerance;
extern float b2_angularSleepTolerance;
extern float b2_polygonRadius;

// What the stock solver moves a body by at most in one step, whatever our tunables say.
inline constexpr float kBox2DStockMaxTranslation = 2.0f;
inline constexpr float kBox2DStockMaxRotation = 0.5f * b2_pi;
// Most equal sub-steps one step is split into to stay under the stock caps.
inline constexpr int kBox2DMaxSubSteps = 8;

// Sets every tunable to the settings' defaults (maximum translation 100 per step, rotation 2π).
void ResetBox2DTunables();

// The owner of a dynamic body's mass: what it overrides, and what it is told after each reset.
struct Box2DMassSettings
{
    float mass = 1.0f;
    bool useAutoMass = false;
    bool hasCustomInertia = false;
    float customInertia = 1.0f;
    bool hasCustomCenterOfMass = false;
    b2Vec2 customCenterOfMass = b2Vec2(0.0f, 0.0f);
};

class Box2DBodyOwner
{
public:
    virtual ~Box2DBodyOwner() {}
    virtual Box2DMassSettings GetMassSettings() const = 0;
    // With auto-mass: the computed mass, clamped, for the owner to keep.
    virtual void SetAutoMass(float mass) = 0;
    // Once at the end of every mass reset of a dynamic body.
    virtual void OnMassDataReset() = 0;
};

// The module's fixture definition: the library's with our density (kept outside the library,
// whose fixtures carry density 0) and the owner the fixture leads back to.
struct Box2DFixtureDef
{
    const b2Shape* shape = nullptr;
    void* owner = nullptr;
    float friction = 0.4f;
    float restitution = 0.0f;
    float density = 1.0f;
    bool isSensor = false;
    b2Filter filter;
};

// The wheel joint in the settings' terms: a spring frequency and damping ratio instead of the
// library's stiffness and damping.
struct Box2DWheelJointDef : b2WheelJointDef
{
    float frequencyHz = 0.0f;
    float dampingRatio = 0.7f;
};

// A rope: a distance that may shrink but never grow past maxLength.
struct Box2DRopeJointDef
{
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float maxLength = 0.0f;
    bool collideConnected = false;
    void* userData = nullptr;
};

// Behind a fixture's user-data word: its owner, the density the library never sees, and the
// shape's area and centroid at density 1.
struct Box2DFixtureRecord
{
    void* owner;
    float density;
    float area;
    b2Vec2 centroid;
};

// One fixture proxy of the broad phase, as the proxy query reports it.
struct Box2DFixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    int32_t proxyId;
};

class Box2DWorld
{
public:
    explicit Box2DWorld(const b2Vec2& gravity);
    ~Box2DWorld();
    Box2DWorld(const Box2DWorld&) = delete;
    Box2DWorld& operator=(const Box2DWorld&) = delete;

    b2World& GetWorld() { return m_World; }
    const b2World& GetWorld() const { return m_World; }
    // Shapes the module makes live in this allocator; the library's own blocks in the world's.
    b2BlockAllocator& GetShapeAllocator() { return m_ShapeAllocator; }
    bool IsLocked() const { return m_World.IsLocked(); }

    // The engine's filter and listener; the layer wraps them with its own rules.
    void SetContactFilter(b2ContactFilter* filter) { m_EngineFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_EngineListener = listener; }

    // Bodies. userData is what GetBodyUserData answers (null for the ground body); the owner takes
    // part in mass resets of dynamic bodies. A body made asleep gets the start-asleep flag.
    b2Body* CreateBody(const b2BodyDef& def, void* userData, Box2DBodyOwner* owner);
    void DestroyBody(b2Body* body);
    static void* GetBodyUserData(const b2Body* body);
    static bool GetStartAsleep(const b2Body* body);
    static void SetStartAsleep(b2Body* body, bool startAsleep);
    bool SetType(b2Body* body, b2BodyType type);
    bool SetFixedRotation(b2Body* body, bool fixedRotation);
    bool SetActive(b2Body* body, bool active);
    bool SetTransform(b2Body* body, const b2Vec2& position, float angle);
    // The rotational inertia about the centre of mass (the library answers about the origin).
    static float GetInertia(const b2Body* body);

    // Fixtures: a false resetMass leaves the mass for the caller's one ResetMassData of a batch.
    b2Fixture* CreateFixture(b2Body* body, const Box2DFixtureDef& def, bool resetMass);
    void DestroyFixture(b2Fixture* fixture, bool resetMass);
    // Every query asks it of every fixture it meets: inline.
    static void* GetFixtureUserData(const b2Fixture* fixture)
    {
        const Box2DFixtureRecord* record =
            fixture != nullptr ? reinterpret_cast<const Box2DFixtureRecord*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
        return record != nullptr ? record->owner : nullptr;
    }
    static float GetFixtureDensity(const b2Fixture* fixture);
    static void SetFixtureDensity(b2Fixture* fixture, float density);
    // The shape's area and local centroid (its mass data at density 1).
    static float GetFixtureArea(const b2Fixture* fixture);
    static b2Vec2 GetFixtureCentroid(const b2Fixture* fixture);
    // The module's mass rules, applied with the library's SetMassData; the owner is told once.
    void ResetMassData(b2Body* body);

    // Joints wake both bodies, except one with the start-asleep flag.
    b2Joint* CreateJoint(const b2JointDef& def);
    b2Joint* CreateWheelJoint(const Box2DWheelJointDef& def);
    b2Joint* CreateRopeJoint(const Box2DRopeJointDef& def);
    void DestroyJoint(b2Joint* joint);
    // A spring given as a frequency (Hz) and damping ratio on a distance, weld, wheel or mouse
    // joint: the library wants stiffness and damping, recomputed before every step from the
    // current effective mass along the constraint so that the spring follows mass changes. A
    // frequency of 0 (or below) leaves the joint with no spring.
    void SetJointSpring(b2Joint* joint, float frequencyHz, float dampingRatio);
    void ApplyJointSprings();
    static float GetJointSpringMass(const b2Joint* joint);
    // The limit states the library no longer reports: 0 inactive, 1 at the lower limit, 2 at the
    // upper limit, 3 equal limits.
    static int GetRevoluteLimitState(const b2RevoluteJoint& joint);
    static int GetPrismaticLimitState(const b2PrismaticJoint& joint);

    // Contacts.
    bool IsSuppressed(const b2Contact* contact) const;
    // Only a touching contact is recorded: EndContact is what clears it.
    void SetSuppressed(b2Contact* contact, bool suppressed);
    // EndContact first when touching; the pair is judged again at the next step.
    void DestroyContact(b2Contact* contact);
    void DestroyAllContacts();
    size_t GetSuppressedCount() const { return m_Suppressed.size(); }

    // One step: bodies clamped to our speed caps, then as many equal sub-steps (at most 8) as
    // keep every body under the stock caps. False when refused (locked world, negative step).
    bool Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    int GetLastSubStepCount() const { return m_LastSubStepCount; }

    // Every fixture proxy whose box overlaps aabb; the callback answers false to stop.
    template<typename Callback>
    void QueryProxies(const b2AABB& aabb, Callback&& callback) const
    {
        struct Adapter
        {
            const b2BroadPhase* broadPhase;
            Callback* callback;
            // Kept out of the tree walk, whose loop stays small and fast.
            [[gnu::noinline]] bool QueryCallback(int32_t proxyId)
            {
                const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
                Box2DFixtureProxy out{proxy->aabb, proxy->fixture, proxy->childIndex, proxy->proxyId};
                return (*callback)(out);
            }
        } adapter{&m_World.GetContactManager().m_broadPhase, &callback};
        m_World.GetContactManager().m_broadPhase.Query(&adapter, aabb);
    }

    // The world's ray cast from p1 to p2 with chains hit from both sides. The callback gets
    // (fixture, child index, point, normal, fraction) of each hit and answers as the library's
    // ray-cast callbacks do: -1 ignores the hit, 0 ends the cast, a fraction clips the ray to it.
    // Reads the world only: several threads may cast while nothing changes it.
    template<typename Callback>
    void RayCast(const b2Vec2& p1, const b2Vec2& p2, Callback&& callback) const
    {
        struct Adapter
        {
            const b2BroadPhase* broadPhase;
            Callback* callback;
            // Kept out of the tree walk, whose loop stays small and fast.
            [[gnu::noinline]] float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
            {
                const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
                b2Fixture* fixture = proxy->fixture;
                b2RayCastOutput output;
                bool hit;
                if (fixture->GetType() == b2Shape::e_chain)
                {
                    b2EdgeShape edge;
                    GetTwoSidedChildEdge(*static_cast<const b2ChainShape*>(fixture->GetShape()), proxy->childIndex, edge);
                    hit = edge.RayCast(&output, input, fixture->GetBody()->GetTransform(), 0);
                }
                else
                    hit = fixture->RayCast(&output, input, proxy->childIndex);
                if (!hit)
                    return input.maxFraction;
                const b2Vec2 point = (1.0f - output.fraction) * input.p1 + output.fraction * input.p2;
                return (*callback)(fixture, proxy->childIndex, point, output.normal, output.fraction);
            }
        } adapter{&m_World.GetContactManager().m_broadPhase, &callback};
        b2RayCastInput input;
        input.p1 = p1;
        input.p2 = p2;
        input.maxFraction = 1.0f;
        m_World.GetContactManager().m_broadPhase.RayCast(&adapter, input);
    }

private:
    class LayerFilter;
    class LayerListener;
    friend class LayerFilter;
    friend class LayerListener;

    bool RefuseLocked(const char* operation) const;
    void PairMovedProxies();
    // Above this many buffer searches a removal pairs the buffer first.
    static constexpr int64_t kProxySearchLimit = 4096;
    void ApplyContactCreationWake(b2Fixture* fixtureA, b2Fixture* fixtureB);
    void RestoreStartAsleepBodies();
    b2ContactManager& ContactManager() { return const_cast<b2ContactManager&>(m_World.GetContactManager()); }

    b2World m_World;
    b2BlockAllocator m_ShapeAllocator;
    b2ContactFilter* m_EngineFilter;
    b2ContactListener* m_EngineListener;
    LayerFilter* m_Filter;
    LayerListener* m_Listener;
    HashMap<const b2Contact*, int> m_Suppressed;
    // Bodies with the start-asleep flag that were asleep when a new contact or joint reached them:
    // put back to sleep if the library woke them.
    dynamic_array<b2Body*> m_KeepAsleep;
    struct JointSpring
    {
        b2Joint* joint;
        float frequencyHz;
        float dampingRatio;
    };
    dynamic_array<JointSpring> m_JointSprings;
    void ForgetJointSpring(const b2Joint* joint);
    bool m_NotifyingOwner;
    int m_LastSubStepCount;
    // Proxies made since the library last paired its buffer of moved proxies (an estimate: moves
    // of existing proxies are not counted).
    int32_t m_UnpairedProxies;
};
