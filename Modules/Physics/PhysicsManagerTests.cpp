// The physics manager's settings and checks, the layer matrix and the pair filter shader.
#include "Modules/Physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Calls the pair filter shader directly with hand-made filter words, then drives a physics manager
// through its setters, its layer matrix and a resting body. Each test builds its own PhysicsWorld,
// so settings changed by one are not carried on through that object. The shader gets no constant
// block, yet a layer pair ignored through the manager changes its answer, so a world must exist
// before it is called. Refused values are checked through a PhysicsLogCapture that counts
// messages.
TEST(PhysicsFilterShader, PairFlagsFromWordsAndKinds)
{
    struct Case
    {
        const char* name;
        PxU32 word0A, word2A, word0B, word2B;
        PxFilterObjectAttributes attributesA, attributesB;
        PxFilterFlags result;
        PxPairFlags flags;
    };
    // The shift leaves the low byte of the word zero, so this object is still on layer 0. The
    // first case expects the shifted bits back, joined to the 0x401 of a plain pair: 0x401 | 0x21C
    // = 0x61D.
    const PxU32 stay = 0x21C << 8;
    const PxFilterObjectAttributes dynamic = PxFilterObjectType::eRIGID_DYNAMIC;
    const PxFilterObjectAttributes trigger = PxFilterObjectAttributes(PxFilterObjectType::eRIGID_STATIC) | PxFilterObjectAttributes(PxFilterObjectFlag::eTRIGGER);
    const Case cases[] = {
        {"stay reports on a solid pair", stay, 2, 0, 1, dynamic, PxFilterObjectType::eRIGID_STATIC, PxFilterFlag::eDEFAULT, 0x61D},
        {"a trigger finds and loses", 0, 2, 0, 1, dynamic, trigger, PxFilterFlag::eDEFAULT, 0x414},
        {"collisions off on the first", 0, 2 | 16, 0, 1, dynamic, dynamic, PxFilterFlag::eSUPPRESS, 0},
        {"collisions off on the second", 0, 2, 0, 1 | 16, dynamic, dynamic, PxFilterFlag::eSUPPRESS, 0},
        {"continuous against static", 0, 2 | 4, 0, 1, dynamic, PxFilterObjectType::eRIGID_STATIC, PxFilterFlag::eDEFAULT, 0x401 | 0x801},
        {"continuous dynamic against dynamic", 0, 2 | 12, 0, 2, dynamic, dynamic, PxFilterFlag::eDEFAULT, 0x401 | 0x801},
        {"continuous against dynamic meets static", 0, 2 | 8, 0, 1, dynamic, PxFilterObjectType::eRIGID_STATIC, PxFilterFlag::eDEFAULT, 0x401},
    };
    PhysicsWorld world;
    for (const Case& c : cases)
    {
        PxPairFlags flags = 0;
        const PxFilterFlags result = PhysicsFilterShader(c.attributesA, PxFilterData(c.word0A, 0, c.word2A, 0), c.attributesB, PxFilterData(c.word0B, 0, c.word2B, 0),
            flags, nullptr, 0);
        EXPECT_EQ(result, c.result) << c.name;
        // A suppressed pair has no flags worth comparing; the 0 in those rows only fills the
        // field.
        if (result == PxFilterFlag::eDEFAULT)
        {
            EXPECT_EQ(flags, c.flags) << c.name;
        }
    }
}

TEST(PhysicsFilterShader, IgnoredLayersAreSuppressed)
{
    PhysicsWorld world;
    world.manager->IgnoreLayerCollision(3, 5, true);
    PxPairFlags flags = 0;
    // The pair was ignored as (3, 5) but is filtered as 5 against 3, so the order of the two
    // objects must not matter.
    EXPECT_EQ(PhysicsFilterShader(PxFilterObjectType::eRIGID_DYNAMIC, PxFilterData(5, 0, 2, 0), PxFilterObjectType::eRIGID_STATIC, PxFilterData(3, 0, 1, 0), flags,
                  nullptr, 0),
        PxU32(PxFilterFlag::eSUPPRESS));
}

TEST(PhysicsManager, SettersClampAndRefuse)
{
    PhysicsWorld world;
    PhysicsManager& manager = *world.manager;
    PhysicsLogCapture log;
    struct IterationCase
    {
        int given, stored;
    };
    // Both iteration counts share the range 1 to 255: 300 is stored as 255, while 0 and -5 become
    // 1.
    for (const IterationCase& c : {IterationCase{0, 1}, IterationCase{300, 255}, IterationCase{-5, 1}, IterationCase{10, 10}})
    {
        manager.SetDefaultSolverIterations(c.given);
        EXPECT_EQ(manager.GetDefaultSolverIterations(), c.stored);
        manager.SetDefaultSolverVelocityIterations(c.given);
        EXPECT_EQ(manager.GetDefaultSolverVelocityIterations(), c.stored);
    }
    // Zero is refused, not clamped: the earlier 0.01 stays and one message is logged.
    manager.SetDefaultContactOffset(0);
    EXPECT_EQ(manager.GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(log.Count(kPhysicsDefaultContactOffsetMessage), 1);
    manager.SetBounceThreshold(3.0f);
    // Read back from the scene, because a setter that only stored the value would leave the
    // simulation unchanged.
    EXPECT_EQ(GetDefaultPxScene()->getBounceThresholdVelocity(), 3.0f);
    manager.SetGravity(Vector3f(0, -3, 0));
    EXPECT_EQ(GetDefaultPxScene()->getGravity(), PxVec3(0, -3, 0));
}

TEST(PhysicsManager, LayersAreCheckedUnsignedAndBothRowsChange)
{
    PhysicsWorld world;
    PhysicsManager& manager = *world.manager;
    PhysicsLogCapture log;
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(3, 3));
    manager.IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(5, 3));
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(3, 5));
    manager.IgnoreLayerCollision(0, 32, true);
    // A negative layer arrives as a large unsigned number and is refused like 32.
    manager.IgnoreLayerCollision(uint32_t(-1), 0, true);
    EXPECT_EQ(log.Count("layer numbers must be between 0 and 31"), 2);
    // Row 0 was named in both refused calls, so a full mask there shows that they changed nothing.
    for (uint32_t row = 0; row < 32; ++row)
    {
        if (row != 3 && row != 5)
        {
            EXPECT_EQ(manager.GetLayerCollisionMask(row), 0xFFFFFFFFu) << row;
        }
    }
}

TEST(PhysicsManager, SameGravityDoesNotWakeBodies)
{
    PhysicsWorld world;
    // The ground's top face is at -0.5 + 0.5 = 0, where the crate's lower face starts, so the
    // crate rests without falling first.
    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(10, 1, 10));
    GameObject* crate = world.MakeObject("Crate", Vector3f(0, 0.5f, 0));
    world.AddBox(crate, Vector3f(1, 1, 1));
    Rigidbody* body = world.Add<Rigidbody>(crate);
    world.Step(200);
    // The later checks mean nothing for a body that is awake, so the test stops here if it never
    // fell asleep.
    ASSERT_TRUE(body->IsSleeping());
    world.manager->SetGravity(world.manager->GetGravity());
    EXPECT_TRUE(body->IsSleeping());
    world.manager->SetGravity(Vector3f(0, -5, 0));
    EXPECT_FALSE(body->IsSleeping());
}
}
