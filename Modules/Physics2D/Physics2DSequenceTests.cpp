// A seeded run of creations (every collider kind, composites among them), enables, disables,
// re-parentings and destructions over 500 steps:
// after every step each fixture leads to a live collider that owns it, each contact record names
// live colliders, and the depth lists hold exactly the bodies that have a body.
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
    struct Invariants
    {
        // The ASSERT macros return only from this function, so the caller has to look for a fatal
        // failure itself.
        static void Check(Physics2DWorld& world, const std::vector<Collider2D*>& colliders, const std::vector<Rigidbody2D*>& bodies, int step)
        {
            // Addresses of the colliders the test still holds. An owner is looked up here before
            // it is dereferenced, so a stale pointer fails the assertion instead of being read.
            const std::set<Collider2D*> live(colliders.begin(), colliders.end());
            for (b2Body* body = world.manager->GetWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
                for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
                {
                    Collider2D* owner = GetFixtureCollider(fixture);
                    ASSERT_TRUE(live.count(owner) == 1) << "step " << step << ": a fixture of a dead collider";
                    const dynamic_array<b2Fixture*>& owned = owner->GetFixtures();
                    // The link must hold both ways: the fixture names its collider, and that
                    // collider lists the fixture.
                    ASSERT_TRUE(std::find(owned.begin(), owned.end(), fixture) != owned.end()) << "step " << step;
                }
            for (auto it = world.manager->GetContacts().begin(); it != world.manager->GetContacts().end(); ++it)
            {
                ASSERT_TRUE(live.count(it->value.firstCollider) == 1) << "step " << step << ": a contact of a dead collider";
                ASSERT_TRUE(live.count(it->value.secondCollider) == 1) << "step " << step;
            }
            // A Rigidbody2D can exist without a b2Body, so only those that have one are counted.
            // Comparing that with the sum over all depth lists catches a body left out, listed
            // twice or left behind after its destruction.
            int listed = 0;
            for (int depth = 0; depth < kPhysics2DDepthListCount; ++depth)
                listed += world.manager->GetDepthList(depth).Count();
            int withBody = 0;
            for (Rigidbody2D* body : bodies)
                withBody += body->GetBody() != nullptr ? 1 : 0;
            ASSERT_EQ(withBody, listed) << "step " << step;
        }
    };
}

TEST(Physics2DSequence, ASeededRunKeepsFixturesContactsAndDepthListsSound)
{
    Physics2DWorld world;
    // The fixed seed repeats the same draws, so the step in a failure message can be reached
    // again. Adding or removing a draw changes everything after it.
    std::mt19937 random(2017);
    std::vector<GameObject*> objects;
    std::vector<Collider2D*> colliders;
    std::vector<Rigidbody2D*> bodies;
    // The ground sits at index 0 of colliders and bodies and is not in objects. It can be disabled
    // but never deactivated, re-parented or destroyed. Its top is at y = 0, since the centre is at
    // -50 with radius 50.
    GameObject* ground = world.MakeBall("Ground", Vector3f(0, -50, 0), 50.0f, kRigidbodyStatic);
    colliders.push_back(Physics2DWorld::CircleOf(ground));
    bodies.push_back(Physics2DWorld::BodyOf(ground));
    for (int step = 0; step < 500; ++step)
    {
        // Of twelve values, 0 to 4 create, 5 and 6 toggle a collider, 7 toggles an object, 8
        // re-parents, 9 destroys a collider and 10 destroys a body. 11 only steps the world, as do
        // 9 and 10 when just the ground is left in their list.
        const int action = int(random() % 12);
        std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
        if (action <= 4 || objects.empty())
        {
            // About a third of the new objects start under an existing one, so hierarchies arise
            // from creation as well as from re-parenting.
            GameObject* parent = !objects.empty() && random() % 3 == 0 ? objects[random() % objects.size()] : nullptr;
            GameObject* gameObject = world.MakeObject("Thing", Vector3f(coordinate(random), 4.5f + 0.8f * coordinate(random), 0), parent);
            // A quarter of the objects get no Rigidbody2D of their own, which covers colliders
            // that must find their body elsewhere.
            if (random() % 4 != 0)
            {
                Rigidbody2D* body = world.Add<Rigidbody2D>(gameObject);
                // Values 0 to 3 make a dynamic body, 4 a kinematic and 5 a static one.
                const uint32_t kind = random() % 6;
                body->SetBodyType(kind < 4 ? kRigidbodyDynamic : kind == 4 ? kRigidbodyKinematic : kRigidbodyStatic, false);
                bodies.push_back(body);
            }
            // Every kind of collider, some of them handing their outline to a composite.
            const float size = 0.2f + float(random() % 5) * 0.1f;
            Collider2D* collider = nullptr;
            switch (random() % 6)
            {
            case 0:
            {
                BoxCollider2D* box = world.Add<BoxCollider2D>(gameObject);
                box->SetSize(Vector2f(2 * size, size));
                collider = box;
                break;
            }
            case 1:
            {
                CapsuleCollider2D* capsule = world.Add<CapsuleCollider2D>(gameObject);
                capsule->SetSize(Vector2f(size, 3 * size));
                collider = capsule;
                break;
            }
            case 2:
            {
                PolygonCollider2D* polygon = world.Add<PolygonCollider2D>(gameObject);
                // Three to eight sides.
                polygon->CreatePrimitive(3 + int(random() % 6), Vector2f(size, 2 * size), Vector2f(0, 0), true);
                collider = polygon;
                break;
            }
            case 3:
            {
                EdgeCollider2D* edge = world.Add<EdgeCollider2D>(gameObject);
                const Vector2f points[] = {{-2 * size, 0}, {0, size}, {2 * size, 0}};
                edge->SetPoints(points, 3);
                collider = edge;
                break;
            }
            default:
            {
                CircleCollider2D* circle = world.Add<CircleCollider2D>(gameObject);
                circle->SetRadius(size);
                collider = circle;
                break;
            }
            }
            collider->SetIsTrigger(random() % 5 == 0);
            // Kinds that report no composite capability are left out of the choice.
            if (collider->GetCompositeCapability() != 0 && random() % 3 == 0)
                collider->SetUsedByComposite(true);
            colliders.push_back(collider);
            objects.push_back(gameObject);
            // A composite is added only beside a Rigidbody2D, and at most once per object because
            // the object is new. It joins colliders, so later steps can disable or destroy it like
            // the rest.
            if (gameObject->GetComponentOfType(&kTypeRecordRigidbody2D) != nullptr && random() % 6 == 0)
                colliders.push_back(world.Add<CompositeCollider2D>(gameObject));
        }
        else if (action == 5 || action == 6)
        {
            Collider2D* collider = colliders[random() % colliders.size()];
            collider->SetEnabled(!collider->GetEnabled());
        }
        else if (action == 7)
        {
            GameObject* gameObject = objects[random() % objects.size()];
            gameObject->SetActive(!gameObject->IsSelfActive());
        }
        else if (action == 8)
        {
            GameObject* child = objects[random() % objects.size()];
            GameObject* parent = objects[random() % objects.size()];
            // Refuses a parent that is the child itself or lies below it, which would close a loop
            // in the hierarchy. One accepted move in four detaches the child to the root instead.
            if (child != parent && !Transform::IsChildOf(parent->GetTransform(), child->GetTransform()))
                Transform::SetParent(child->GetTransform(), random() % 4 == 0 ? nullptr : parent->GetTransform(), Transform::kWorldPositionStays);
        }
        else if (action == 9 && colliders.size() > 1)
        {
            // Skips the ground at index 0: with five colliders the remainder is 0 to 3 and the
            // index 1 to 4.
            const size_t index = 1 + random() % (colliders.size() - 1);
            world.Destroy(colliders[index]);
            colliders.erase(colliders.begin() + long(index));
        }
        else if (action == 10 && bodies.size() > 1)
        {
            const size_t index = 1 + random() % (bodies.size() - 1);
            // A composite needs its body: it goes first.
            GameObject* owner = bodies[index]->GetGameObjectPtr();
            if (Component* composite = owner != nullptr ? owner->GetComponentOfType(&kTypeRecordCompositeCollider2D) : nullptr)
            {
                // Taken out of the list before its destruction, so colliders never keeps a dead
                // pointer for Check or a later draw. The search relies on every composite having
                // been added to the list at creation.
                colliders.erase(std::find(colliders.begin(), colliders.end(), static_cast<Collider2D*>(composite)));
                world.Destroy(composite);
            }
            world.Destroy(bodies[index]);
            // Only the component goes. Its object stays in objects, which never shrinks, so later
            // steps may still toggle or re-parent it.
            bodies.erase(bodies.begin() + long(index));
        }
        // Each action is followed by a world step, so the check sees the state after the
        // simulation has worked with the change.
        world.Steps(1);
        Invariants::Check(world, colliders, bodies, step);
        // Stops at the first broken step; later ones would only repeat the failure or work on a
        // damaged world.
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The run did build a busy world.
    EXPECT_GT(colliders.size(), 40u);
    // The checks loop over fixtures and contacts and would pass trivially on a nearly empty world,
    // so these floors show that they had something to test.
    EXPECT_GT(world.manager->GetWorld()->GetBodyCount(), 20);
    EXPECT_GT(world.manager->GetContacts().size(), 5);
}
