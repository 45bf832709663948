// Scene queries through PhysicsQuery and the raycast interface on real scenes.
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsRaycast.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Math/BoxPacketOverlap.h"
#include "Runtime/Math/Ray.h"

#include <cstring>

#include <gtest/gtest.h>

namespace
{
// Checks rays, casts, overlaps, penetration and particle collision against a small scene built
// afresh for each test. The fixture lines its colliders up along +Z, so a ray from the origin
// meets them in a known order and expected distances can be worked out from box faces. Tests that
// need more objects place them well away from that line or at a known offset on it. Query()
// returns the manager's one query object, so a list reference kept by a test changes when a later
// query refills it.
class PhysicsQueries : public ::testing::Test
{
protected:
    // Along +Z the trigger spans 1.5 to 2.5, the near box 4.5 to 5.5, the far sphere 9.5 to 10.5
    // and the layered box 19.5 to 20.5. Changing a position or size shifts the distances and
    // counts expected below.
    void SetUp() override
    {
        near = world.MakeObject("Near", Vector3f(0, 0, 5));
        nearBox = world.AddBox(near, Vector3f(1, 1, 1));
        far = world.MakeObject("Far", Vector3f(0, 0, 10));
        world.Add<SphereCollider>(far);
        trigger = world.MakeObject("Trigger", Vector3f(0, 0, 2));
        triggerBox = world.AddBox(trigger, Vector3f(1, 1, 1));
        // The trigger is the first thing a ray from the origin meets, so whichever collider is hit
        // shows if triggers were counted.
        triggerBox->SetIsTrigger(true);
        layered = world.MakeObject("Layered", Vector3f(0, 0, 20));
        layered->SetLayer(8);
        world.AddBox(layered, Vector3f(1, 1, 1));
    }
    PhysicsQuery& Query() { return world.manager->GetPhysicsQuery(); }

    PhysicsWorld world;
    GameObject* near = nullptr;
    GameObject* far = nullptr;
    GameObject* trigger = nullptr;
    GameObject* layered = nullptr;
    BoxCollider* nearBox = nullptr;
    BoxCollider* triggerBox = nullptr;
};

TEST_F(PhysicsQueries, RaycastReportsPointNormalAndDistance)
{
    RaycastHit hit;
    // Triggers have to be ignored here, or the ray would stop at 1.5 on the trigger's face.
    ASSERT_TRUE(Query().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, hit, kPhysicsAllLayers, kQueryTriggerIgnore));
    EXPECT_EQ(hit.collider, nearBox);
    // The centre at 5 less half the box size gives 4.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    // A box has no triangles, so there is no face index to report.
    EXPECT_EQ(hit.faceID, -1);
}

TEST_F(PhysicsQueries, TriggerInteractionFollowsTheSettingForUseGlobal)
{
    struct Case
    {
        int qti;
        bool setting;
        bool hitsTrigger;
    };
    // The last two rows set the global setting against the expected outcome, which proves that an
    // explicit interaction overrides it.
    const Case cases[] = {{kQueryTriggerUseGlobal, true, true}, {kQueryTriggerUseGlobal, false, false}, {kQueryTriggerIgnore, true, false}, {kQueryTriggerCollide, false, true}};
    for (const Case& c : cases)
    {
        world.manager->SetQueriesHitTriggers(c.setting);
        RaycastHit hit;
        // A hit is required in every row: when the trigger is left out, the ray still reaches the
        // near box.
        ASSERT_TRUE(Query().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, hit, kPhysicsAllLayers, c.qti));
        EXPECT_EQ(hit.collider == triggerBox, c.hitsTrigger) << c.qti << " " << c.setting;
    }
}

TEST_F(PhysicsQueries, LayerMasksZeroHitsNothingAndMinusOneHitsEveryLayer)
{
    RaycastHit hit;
    EXPECT_FALSE(Query().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, hit, 0u, kQueryTriggerCollide));
    // Near, far, trigger and layered make four. The mask of all bits set includes layer 8.
    EXPECT_EQ(Query().RaycastAll(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, uint32_t(-1), kQueryTriggerCollide).size(), 4u);
    EXPECT_EQ(Query().RaycastAll(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, 1u << 8, kQueryTriggerCollide).size(), 1u);
}

TEST_F(PhysicsQueries, RaysThatStartInsideMissThatCollider)
{
    RaycastHit hit;
    // The ray starts at the near box's centre, so the first collider it can report is the far
    // sphere at z 9.5.
    ASSERT_TRUE(Query().Raycast(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), 100, hit, kPhysicsAllLayers, kQueryTriggerIgnore));
    EXPECT_NE(hit.collider, nearBox);
    // This reference names the query object's own list, so the loop has to run before another
    // query refills it.
    const dynamic_array<RaycastHit>& all = Query().RaycastAll(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), 100, kPhysicsAllLayers, kQueryTriggerIgnore);
    for (const RaycastHit& each : all)
        EXPECT_NE(each.collider, nearBox);
    // The single-collider ray too.
    EXPECT_FALSE(nearBox->Raycast(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), 10, hit));
}

TEST_F(PhysicsQueries, InfiniteDistanceIsClampedAndNonAllocStopsAtItsCapacity)
{
    RaycastHit hit;
    EXPECT_TRUE(Query().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), INFINITY, hit, kPhysicsAllLayers, kQueryTriggerIgnore));
    RaycastHit hits[2];
    // Starting at z -50 the ray crosses all four colliders, so a result of 2 can come only from
    // the capacity.
    EXPECT_EQ(Query().RaycastNonAlloc(Ray(Vector3f(0, 0, -50), Vector3f(0, 0, 1)), hits, 2, INFINITY, kPhysicsAllLayers, kQueryTriggerCollide), 2);
    EXPECT_EQ(Query().RaycastNonAlloc(Ray(Vector3f(0, 0, -50), Vector3f(0, 0, 1)), hits, 0, INFINITY, kPhysicsAllLayers, kQueryTriggerCollide), 0);
    Collider* overlaps[2];
    GameObject* cluster[5];
    for (int i = 0; i < 5; ++i)
    {
        // Centres run from x 50.0 to 50.4, all within 0.2 of the query centre at 50.2, and far
        // from the row on the Z axis.
        cluster[i] = world.MakeObject("Cluster", Vector3f(50 + float(i) * 0.1f, 0, 0));
        world.Add<SphereCollider>(cluster[i]);
    }
    EXPECT_EQ(Query().OverlapSphereNonAlloc(Vector3f(50.2f, 0, 0), 1.0f, overlaps, 2, kPhysicsAllLayers, kQueryTriggerIgnore), 2);
    EXPECT_EQ(Query().OverlapSphere(Vector3f(50.2f, 0, 0), 1.0f, kPhysicsAllLayers, kQueryTriggerIgnore).size(), 5u);
    EXPECT_EQ(Query().OverlapSphereNonAlloc(Vector3f(50.2f, 0, 0), 1.0f, overlaps, 0, kPhysicsAllLayers, kQueryTriggerIgnore), 0);
}

TEST_F(PhysicsQueries, CapsuleFromTwoPointsAndFromOnePoint)
{
    // The capsule reaches from z 3.8 to 10.2 and so touches the near box and the far sphere. The
    // layered box begins at 19.5, out of reach.
    const dynamic_array<Collider*>& between = Query().OverlapCapsule(Vector3f(0, 0, 4), Vector3f(0, 0, 10), 0.2f, kPhysicsAllLayers, kQueryTriggerIgnore);
    EXPECT_EQ(between.size(), 2u);
    // Coinciding points make a sphere of the radius.
    EXPECT_TRUE(Query().CheckCapsule(Vector3f(0, 0, 10.9f), Vector3f(0, 0, 10.9f), 0.5f, kPhysicsAllLayers, kQueryTriggerIgnore));
    // The sphere around z 11.2 reaches down to 11.1 and misses the far sphere, which ends at 10.5.
    // The one before reaches 10.4 and touches it.
    EXPECT_FALSE(Query().CheckCapsule(Vector3f(0, 0, 11.2f), Vector3f(0, 0, 11.2f), 0.1f, kPhysicsAllLayers, kQueryTriggerIgnore));
    float halfHeight = 0;
    const PxTransform pose = CapsulePoseFromPoints(Vector3f(0, -1, 0), Vector3f(0, 1, 0), halfHeight);
    // The half height is half the distance between the points, here 2 / 2, without the round caps.
    EXPECT_FLOAT_EQ(halfHeight, 1.0f);
    const PxVec3 axis = pose.q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(axis.y, 1.0f, 1e-5f);
}

TEST_F(PhysicsQueries, CastsFromInsideKeepZeroDistanceHitsOnlyInTheirAllForm)
{
    // The small box starts at the near box's centre, so it overlaps from the outset and moves up
    // into empty space.
    const dynamic_array<RaycastHit>& all = Query().BoxCastAll(Vector3f(0, 0, 5), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), 2,
        kPhysicsAllLayers, kQueryTriggerIgnore);
    bool inside = false;
    for (const RaycastHit& hit : all)
        if (hit.collider == nearBox)
        {
            inside = true;
            EXPECT_EQ(hit.distance, 0.0f);
            EXPECT_EQ(hit.point.x, 0.0f);
            EXPECT_EQ(hit.point.y, 0.0f);
            EXPECT_EQ(hit.point.z, 0.0f);
        }
    EXPECT_TRUE(inside);
    RaycastHit hit;
    // Nothing else lies within 2 units above, so the single form has no other hit to fall back on.
    EXPECT_FALSE(Query().BoxCast(Vector3f(0, 0, 5), Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), 2, hit, kPhysicsAllLayers,
        kQueryTriggerIgnore));
    ASSERT_TRUE(Query().CapsuleCast(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.5f, Vector3f(0, 0, 1), 100, hit, kPhysicsAllLayers, kQueryTriggerIgnore));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-2f);
}

TEST_F(PhysicsQueries, PenetrationAndClosestPoint)
{
    GameObject* other = world.MakeObject("Other", Vector3f(0, 0, 5.8f));
    BoxCollider* otherBox = world.AddBox(other, Vector3f(1, 1, 1));
    Vector3f direction;
    float distance = 0;
    ASSERT_TRUE(Query().ComputePenetration(*nearBox, Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1), *otherBox, Vector3f(0, 0, 5.8f), Quaternionf(0, 0, 0, 1),
        direction, distance));
    // One box ends at z 5.5 and the other begins at 5.3, which leaves an overlap of 0.2.
    EXPECT_NEAR(distance, 0.2f, 1e-3f);
    EXPECT_NEAR(direction.z, -1.0f, 1e-3f);
    const Vector3f inside = Query().ClosestPoint(Vector3f(0.1f, 0, 5), *nearBox, Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(inside.x, 0.1f);
    const Vector3f outside = Query().ClosestPoint(Vector3f(3, 0, 5), *nearBox, Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1));
    EXPECT_NEAR(outside.x, 0.5f, 1e-5f);
}

TEST_F(PhysicsQueries, RaycastInterfaceAppendsAndNamesTheBodysGameObject)
{
    IRaycast* raycast = GetPhysicsRaycastModule();
    ASSERT_NE(raycast, nullptr);
    GameObject* parent = world.MakeObject("Body", Vector3f(0, 5, 0));
    // The collider sits on the child and the rigidbody on the parent, so the two possible answers
    // for the hit object differ.
    GameObject* child = world.MakeObject("Child", Vector3f(0, 5, 0), parent);
    world.AddBox(child, Vector3f(1, 1, 1));
    Rigidbody* body = world.Add<Rigidbody>(parent);
    body->SetIsKinematic(true);
    RaycastHit hit;
    ASSERT_TRUE(raycast->Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), 100, kPhysicsAllLayers, kQueryTriggerIgnore, &hit));
    EXPECT_EQ(raycast->GetHitGameObject(hit), parent);
    dynamic_array<RaycastHit, 0> hits(kMemTempAlloc);
    hits.push_back(hit);
    // Near, far and layered are counted, as the trigger is ignored. The return value is what this
    // call added, while the list also keeps the hit pushed before it.
    EXPECT_EQ(raycast->RaycastAll(Ray(Vector3f(0, 0, -50), Vector3f(0, 0, 1)), 100, kPhysicsAllLayers, kQueryTriggerIgnore, hits), 3);
    EXPECT_EQ(hits.size(), 4u);
}

TEST_F(PhysicsQueries, ParticlesCollideWithCollidersAndPushBodies)
{
    IRaycast* raycast = GetPhysicsRaycastModule();
    // The floor's top face is at y 0 and the crate's left face at x 102.5. The particle paths
    // below are chosen around these two faces.
    GameObject* floor = world.MakeObject("Floor", Vector3f(100, -0.5f, 0));
    world.AddBox(floor, Vector3f(10, 1, 10));
    GameObject* crate = world.MakeObject("Crate", Vector3f(103, 0.5f, 0));
    world.AddBox(crate, Vector3f(1, 1, 1));
    world.Add<Rigidbody>(crate)->SetUseGravity(false);
    // Four particles: one falling onto the floor, one that starts inside the floor, one that
    // stays in the air, one moving into the crate.
    alignas(16) PacketFloat4 blocks[8];
    const float startX[4] = {100, 101, 106, 101.5f}, startY[4] = {0.5f, -0.2f, 5, 0.5f};
    const float endX[4] = {100, 101, 106, 103}, endY[4] = {-0.5f, -0.2f, 5, 0.5f};
    for (int p = 0; p < 4; ++p)
    {
        int32_t index = p;
        // The index is stored as the bits of an integer in a float lane. A plain assignment would
        // convert the value, and the reader would get a different number back.
        std::memcpy(&blocks[0].v[p], &index, sizeof(index));
        blocks[1].v[p] = startX[p];
        blocks[2].v[p] = startY[p];
        blocks[3].v[p] = 0;
        blocks[4].v[p] = endX[p];
        blocks[5].v[p] = endY[p];
        blocks[6].v[p] = 0;
        blocks[7].v[p] = 0.05f;
    }
    CollisionQuerySettings settings = {kPhysicsAllLayers, 16, 10.0f, 1, 0, 0, 0};
    dynamic_array<ParticleCollision, 0> collisions(kMemTempAlloc);
    dynamic_array<CollisionForce, 0> forces(kMemTempAlloc);
    // Only the first lane is read as the time step.
    const float time[4] = {0.02f, 0, 0, 0};
    raycast->CollideParticles(time, blocks, 1, 4, settings, collisions, forces);
    // The particles at the floor, inside it and at the crate collide, while the one at y 5 touches
    // nothing.
    ASSERT_EQ(collisions.size(), 3u);
    bool pushedOut = false;
    for (const ParticleCollision& c : collisions)
        if (c.particleIndex == 1)
        {
            pushedOut = true;
            EXPECT_GT(c.point.y, -0.2f) << "pushed out of the floor";
        }
    EXPECT_TRUE(pushedOut);
    // The floor has no rigidbody, so only the crate yields a force.
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_NEAR(forces[0].force.x, 10.0f, 1e-3f);
    // Results are appended, so the old ones must go before the list can be expected empty.
    collisions.clear();
    // With no shapes allowed, the call returns before it looks for any collider.
    settings.maxCollisionShapes = 0;
    raycast->CollideParticles(time, blocks, 1, 4, settings, collisions, forces);
    EXPECT_TRUE(collisions.empty());
}
}

TEST_F(PhysicsQueries, OverflowingBodySweepKeepsTheBufferedHitsOnly)
{
    GameObject* mover = world.MakeObject("Mover", Vector3f(0, 100, 0));
    world.Add<SphereCollider>(mover);
    Rigidbody* body = world.Add<Rigidbody>(mover);
    body->SetUseGravity(false);
    // More colliders in the way than the touch buffer holds.
    for (int i = 0; i < 200; ++i)
        world.AddBox(world.MakeObject("InTheWay", Vector3f(2 + float(i) * 1.5f, 100, 0)), Vector3f(1, 1, 1));
    const dynamic_array<RaycastHit>& hits = Query().SweepRigidbodyAll(body->GetActor(), Vector3f(1, 0, 0), 1000, kPhysicsAllLayers, kQueryTriggerIgnore);
    ASSERT_EQ(hits.size(), 128u);
    // The last box is at x 300.5 with its face at 300, and the sphere's radius takes off 0.5, so
    // no distance exceeds 299.5. The loop also has to end before the next sweep reuses this list.
    for (const RaycastHit& hit : hits)
    {
        EXPECT_NE(hit.collider, nullptr);
        EXPECT_GE(hit.distance, 0.0f);
        EXPECT_LE(hit.distance, 300.0f);
    }
    // Within the buffer, every hit is there.
    EXPECT_EQ(Query().SweepRigidbodyAll(body->GetActor(), Vector3f(1, 0, 0), 20, kPhysicsAllLayers, kQueryTriggerIgnore).size(), 13u);
}
