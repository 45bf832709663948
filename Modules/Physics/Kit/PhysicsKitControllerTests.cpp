// The kit's character controller on Bullet: steps climbed up to the step offset, slopes up to the
// limit, sliding along walls, landing, hit reports in the order met, overlap recovery, other
// controllers and the description's rules.
#include "Modules/Physics/Kit/PhysicsKitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Each test builds static boxes or a ramp around a capsule controller, moves it in small steps and
// compares its foot position with a stop distance worked out from these sizes. The reach to the
// side is radius plus skin, 0.5 + 0.08 = 0.58, so a face at x = 1 stops the foot at x = 0.42.
// Changing a size shifts the limits written with these names, but the obstacle positions and the
// plain numbers stay fixed.
constexpr PxReal kRadius = 0.5f;
constexpr PxReal kHeight = 1.0f;
constexpr PxReal kSkin = 0.08f;
// Distance from the foot up to the centre: half the cylinder, the lower cap and the skin, 0.5 +
// 0.5 + 0.08 = 1.08. It is needed because the description and setPosition take the centre, while
// the checks mostly read the foot.
constexpr PxReal kFootToCentre = kHeight * 0.5f + kRadius + kSkin;

// Keeps what was hit in callback order, repeats included, so a test can check both order and
// count. The pointers are not owned, and the lists grow until a test clears them.
class HitRecorder : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit.shape); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit.other); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxShape*> shapes;
    std::vector<PxController*> controllers;
};

// The controllers hold a pointer to the one recorder here, so hits from two controllers land in
// the same lists. The manager is released in the destructor body, while the world and the recorder
// still exist; this also covers controllers a test leaves unreleased.
class KitControllers : public ::testing::Test
{
protected:
    KitControllers() : world(dispatcher)
    {
        manager = PxCreateControllerManager(*world.scene);
        floor = world.AddStaticBox(PxVec3(0, -0.5f, 0), PxVec3(20, 0.5f, 20));
    }
    ~KitControllers() override { manager->release(); }
    // Takes the foot position and lifts it to the centre, plus 0.001 so that the capsule starts
    // just clear of the floor.
    PxCapsuleController* Make(const PxVec3& foot, PxReal slopeDegrees = 45, PxReal stepOffset = 0.3f)
    {
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3(foot.x, foot.y + kFootToCentre + 0.001f, foot.z);
        desc.radius = kRadius;
        desc.height = kHeight;
        desc.contactOffset = kSkin;
        desc.stepOffset = stepOffset;
        // The limit is the cosine of the angle, so a steeper limit is a smaller number: 45 degrees
        // gives about 0.707.
        desc.slopeLimit = std::cos(slopeDegrees * 3.1415927f / 180.0f);
        desc.material = world.material;
        desc.reportCallback = &hits;
        // Constrained climbing holds the capsule to the step offset; otherwise its round bottom
        // could help it over somewhat higher edges.
        desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;
        return static_cast<PxCapsuleController*>(manager->createController(desc));
    }
    static PxVec3 Foot(const PxController* controller)
    {
        const PxExtendedVec3 f = controller->getFootPosition();
        return PxVec3(PxReal(f.x), PxReal(f.y), PxReal(f.z));
    }
    // Walks along x: a step of 0.05 with a little fall each time; the union of the flags.
    PxControllerCollisionFlags Walk(PxController* controller, int steps, const PxVec3& along = PxVec3(0.05f, -0.02f, 0))
    {
        PxControllerCollisionFlags all = 0;
        for (int i = 0; i < steps; ++i)
            all |= controller->move(along, 0.0001f, 0.02f, PxControllerFilters());
        return all;
    }
    // The centre lies 3 along the slope from x = 1, then 0.1 * cos(a) lower, which puts the lower
    // edge of the top face at floor height. At 30 degrees that edge is at x = 0.95, y = 0 and the
    // upper one at y = 3. The quaternion takes half the angle.
    PxRigidStatic* Ramp(PxReal degrees)
    {
        const PxReal a = degrees * 3.1415927f / 180.0f;
        // A long board tilted about z, its lower end buried at x = 1.
        PxRigidStatic* ramp = world.physics->createRigidStatic(PxTransform(PxVec3(1 + 3 * std::cos(a), 3 * std::sin(a) - 0.1f * std::cos(a), 0),
            PxQuat(0, 0, std::sin(a * 0.5f), std::cos(a * 0.5f))));
        ramp->createShape(PxBoxGeometry(3, 0.1f, 2), &world.material, 1);
        world.scene->addActor(*ramp);
        return ramp;
    }

    // Declared before the world, which is constructed with it.
    InlineKitDispatcher dispatcher;
    KitTestWorld world;
    PxControllerManager* manager = nullptr;
    PxRigidStatic* floor = nullptr;
    HitRecorder hits;
};

TEST_F(KitControllers, StepsUpToTheStepOffsetAreClimbedHigherOnesBlock)
{
    struct Case
    {
        PxReal stepHeight;
        bool climbed;
    };
    // One height on each side of the 0.3 offset.
    const Case cases[] = {{0.25f, true}, {0.5f, false}};
    for (const Case& c : cases)
    {
        PxRigidStatic* step = world.AddStaticBox(PxVec3(3, c.stepHeight * 0.5f, 0), PxVec3(1.5f, c.stepHeight * 0.5f, 2));
        PxCapsuleController* controller = Make(PxVec3(0, 0, 0));
        ASSERT_NE(controller, nullptr);
        // 40 moves of 0.05 ask for 2.0 along x, enough to pass the step's face at 1.5. The blocked
        // capsule must stay near 1.5 - 0.58 = 0.92.
        const PxControllerCollisionFlags flags = Walk(controller, 40);
        const PxVec3 foot = Foot(controller);
        if (c.climbed)
        {
            EXPECT_GT(foot.x, 1.6f) << c.stepHeight;
            EXPECT_NEAR(foot.y, c.stepHeight, 0.01f) << c.stepHeight;
        }
        else
        {
            EXPECT_LT(foot.x, 1.5f - kRadius - kSkin + 0.01f) << c.stepHeight;
            EXPECT_NEAR(foot.y, 0.0f, 0.01f) << c.stepHeight;
            EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES, 0u) << c.stepHeight;
        }
        EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_DOWN, 0u);
        // Both go before the next case, or the next step would stand in the same place as this
        // one.
        controller->release();
        step->release();
    }
}

TEST_F(KitControllers, SlopesUpToTheLimitAreWalkedSteeperOnesAreWalls)
{
    struct Case
    {
        PxReal degrees;
        bool climbed;
    };
    // Cosines of about 0.866 and 0.643 lie on either side of the 0.707 limit.
    const Case cases[] = {{30, true}, {50, false}};
    for (const Case& c : cases)
    {
        PxRigidStatic* ramp = Ramp(c.degrees);
        PxCapsuleController* controller = Make(PxVec3(0, 0, 0));
        Walk(controller, 60);
        const PxVec3 foot = Foot(controller);
        if (c.climbed)
            EXPECT_GT(foot.y, 0.8f) << c.degrees;
        else
            EXPECT_LT(foot.y, 0.15f) << c.degrees;
        controller->release();
        ramp->release();
    }
}

TEST_F(KitControllers, FallsLandsAndReportsWhatItMetInOrder)
{
    PxRigidStatic* wall = world.AddStaticBox(PxVec3(1.5f, 2, 0), PxVec3(0.5f, 2, 4));
    PxCapsuleController* controller = Make(PxVec3(0, 2, 0));
    // Diagonally into the wall and down: the wall is met before the floor.
    PxControllerCollisionFlags flags = 0;
    // The wall's face is at x = 1, so the foot reaches 0.42 in the fifth move, while the fall of 2
    // takes about twenty. The z part adds up to 40 * 0.02 = 0.8 and is kept while x is blocked.
    for (int i = 0; i < 40; ++i)
        flags |= controller->move(PxVec3(0.1f, -0.1f, 0.02f), 0.0001f, 0.02f, PxControllerFilters());
    ASSERT_EQ(hits.shapes.size() >= 2, true);
    // The last two entries come from the final move, when the capsule touches both wall and floor.
    EXPECT_EQ(hits.shapes[hits.shapes.size() - 2], KitTestWorld::FirstShape(wall));
    EXPECT_EQ(hits.shapes.back(), KitTestWorld::FirstShape(floor));
    EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES, 0u);
    EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_DOWN, 0u);
    const PxVec3 foot = Foot(controller);
    EXPECT_NEAR(foot.y, 0.0f, 0.01f);
    EXPECT_NEAR(foot.x, 1.0f - kRadius - kSkin, 0.01f);
    EXPECT_GT(foot.z, 0.7f) << "slid along the wall";
    // One report per shape and move.
    hits.shapes.clear();
    controller->move(PxVec3(0.1f, -0.1f, 0), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_EQ(hits.shapes.size(), 2u);
    // A jump into a ceiling sets the up flag.
    PxRigidStatic* ceiling = world.AddStaticBox(PxVec3(-2, 3, 0), PxVec3(1, 0.5f, 1));
    // Moved to x = -2, away from the wall. The ceiling's underside is at 2.5 and the capsule's top
    // with skin starts near 2.16, so a jump of 2 is cut to about 0.34.
    controller->setPosition(PxExtendedVec3(-2, kFootToCentre + 0.001, 0));
    flags = controller->move(PxVec3(0, 2, 0), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_UP, 0u);
    EXPECT_NEAR(PxReal(controller->getPosition().y) + kFootToCentre, 2.5f, 0.01f);
    ceiling->release();
    controller->release();
}

TEST_F(KitControllers, OverlapRecoveryPushesOutAndOtherwiseOnlyDeeperMovesAreStopped)
{
    // The crate's near face is at x = 0.3 and the capsule reaches 0.58.
    PxRigidStatic* crate = world.AddStaticBox(PxVec3(0.8f, 1, 0), PxVec3(0.5f, 1, 0.5f));
    PxCapsuleController* controller = Make(PxVec3(0, 0, 0));
    // Started 0.28 into the crate; without recovery it may still leave it.
    manager->setOverlapRecoveryModule(false);
    controller->move(PxVec3(-0.05f, 0, 0), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_NEAR(Foot(controller).x, -0.05f, 1e-3f);
    controller->setPosition(PxExtendedVec3(0, kFootToCentre + 0.001, 0));
    controller->move(PxVec3(0.05f, 0, 0), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_NEAR(Foot(controller).x, 0.0f, 1e-3f) << "further in is stopped";
    manager->setOverlapRecoveryModule(true);
    // The move has no sideways part, so a change in x can only come from the recovery, which must
    // bring the foot to about 0.3 - 0.58 = -0.28.
    controller->move(PxVec3(0, -0.01f, 0), 0.0001f, 0.02f, PxControllerFilters());
    EXPECT_LT(Foot(controller).x, 0.3f - kRadius - kSkin + 0.01f);
    crate->release();
    controller->release();
}

TEST_F(KitControllers, ControllersMeetUnlessTheFilterSaysNo)
{
    PxCapsuleController* a = Make(PxVec3(0, 0, 0));
    PxCapsuleController* b = Make(PxVec3(2, 0, 0));
    // Returning false tells the controller to ignore the other one.
    struct Never final : PxControllerFilterCallback
    {
        bool filter(const PxController&, const PxController&) override { return false; }
    } never;
    Walk(a, 30);
    // Two reaches of 0.58 leave the foot near 2 - 1.16 = 0.84, though 30 moves ask for 1.5.
    EXPECT_LT(Foot(a).x, 2 - 2 * (kRadius + kSkin) + 0.05f);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(hits.controllers[0], b);
    a->setPosition(PxExtendedVec3(0, kFootToCentre + 0.001, 0));
    PxControllerFilters pass;
    pass.mCCTFilterCallback = &never;
    for (int i = 0; i < 60; ++i)
        a->move(PxVec3(0.05f, -0.02f, 0), 0.0001f, 0.02f, pass);
    // 60 moves ask for 3.0, so the foot passes through the other controller at x = 2.
    EXPECT_GT(Foot(a).x, 2.5f);
    EXPECT_EQ(manager->getNbControllers(), 2u);
}

TEST_F(KitControllers, DescriptionRulesAndTheKinematicActor)
{
    struct Case
    {
        const char* what;
        void (*change)(PxCapsuleControllerDesc&);
    };
    // Each entry spoils one field of a description that was just checked as valid, so the refusal
    // can only come from that field. The step of 2.01 is just over the full capsule, 1 + 2 * 0.5 =
    // 2.
    const Case invalid[] = {
        {"no material", [](PxCapsuleControllerDesc& d) { d.material = nullptr; }},
        {"zero radius", [](PxCapsuleControllerDesc& d) { d.radius = 0; }},
        {"negative step", [](PxCapsuleControllerDesc& d) { d.stepOffset = -1; }},
        {"step over the capsule", [](PxCapsuleControllerDesc& d) { d.stepOffset = 2.01f; }},
        {"zero skin", [](PxCapsuleControllerDesc& d) { d.contactOffset = 0; }},
        {"volume growth below 1", [](PxCapsuleControllerDesc& d) { d.volumeGrowth = 0.5f; }},
        {"negative slope", [](PxCapsuleControllerDesc& d) { d.slopeLimit = -0.1f; }},
    };
    for (const Case& c : invalid)
    {
        PxCapsuleControllerDesc desc;
        desc.radius = 0.5f;
        desc.height = 1;
        desc.material = world.material;
        ASSERT_TRUE(desc.isValid());
        c.change(desc);
        EXPECT_FALSE(desc.isValid()) << c.what;
        EXPECT_EQ(manager->createController(desc), nullptr) << c.what;
    }
    PxCapsuleController* controller = Make(PxVec3(0, 0, 0));
    PxRigidDynamic* actor = controller->getActor();
    EXPECT_NE(actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC, 0u);
    EXPECT_EQ(actor->getNbShapes(), 1u);
    PxCapsuleGeometry capsule;
    ASSERT_TRUE(KitTestWorld::FirstShape(actor)->getCapsuleGeometry(capsule));
    // The actor's capsule is the controller's scaled by 0.8, and resizing must carry over: radius
    // 1 gives 0.8, and height 3 gives a half height of 1.5 * 0.8 = 1.2.
    EXPECT_FLOAT_EQ(capsule.radius, kRadius * 0.8f);
    controller->setRadius(1);
    controller->setHeight(3);
    ASSERT_TRUE(KitTestWorld::FirstShape(actor)->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.radius, 0.8f);
    EXPECT_FLOAT_EQ(capsule.halfHeight, 1.2f);
    // A dynamic box in the way stops the move; the controller pushes nothing by itself.
    PxRigidDynamic* box = world.AddBody(PxBoxGeometry(0.3f, 0.6f, 0.3f), PxVec3(2, 0.6f, 0));
    controller->setRadius(kRadius);
    controller->setHeight(kHeight);
    hits.shapes.clear();
    for (int i = 0; i < 50; ++i)
    {
        controller->move(PxVec3(0.05f, -0.02f, 0), 0.0001f, 0.02f, PxControllerFilters());
        // The world is stepped after each move so that a push on the box would show in its pose.
        // Its near face at 1.7 stops the foot near 1.12.
        world.Step();
    }
    EXPECT_NEAR(Foot(controller).x, 1.7f - kRadius - kSkin, 0.02f);
    EXPECT_NE(std::find(hits.shapes.begin(), hits.shapes.end(), KitTestWorld::FirstShape(box)), hits.shapes.end());
    EXPECT_NEAR(box->getGlobalPose().p.x, 2.0f, 0.02f);
}
}
