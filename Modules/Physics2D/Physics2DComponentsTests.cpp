// The components: the module's classes, circles under scales, stored forms and their repairs,
// materials and their chain, mass and constraints on live bodies.
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

// Looks each class up by name after registration, abstract-looking bases such as Collider2D and
// Effector2D included. A new class in the module has to be added to this list by hand, as nothing
// here counts the registered ones.
TEST(Physics2DModule, TheModulesTwentyNineClassesAreNamedForIt)
{
    EnsureEngineClassesNumbered();
    RegisterPhysics2DModule();
    const char* const names[] = {"Physics2DSettings", "Rigidbody2D", "PhysicsMaterial2D", "Collider2D", "CircleCollider2D", "CapsuleCollider2D",
        "PolygonCollider2D", "BoxCollider2D", "EdgeCollider2D", "CompositeCollider2D", "Joint2D", "AnchoredJoint2D", "DistanceJoint2D",
        "FrictionJoint2D", "HingeJoint2D", "RelativeJoint2D", "SliderJoint2D", "SpringJoint2D", "TargetJoint2D", "FixedJoint2D", "WheelJoint2D",
        "PhysicsUpdateBehaviour2D", "ConstantForce2D", "Effector2D", "AreaEffector2D", "BuoyancyEffector2D", "PointEffector2D",
        "PlatformEffector2D", "SurfaceEffector2D"};
    for (const char* name : names)
    {
        const TypeRecord* type = FindTypeByName(name);
        // An assert and not an expectation, because the next check reads through the pointer.
        ASSERT_NE(nullptr, type) << name;
        EXPECT_STREQ("Physics2D", type->module) << name;
    }
}

// The circle keeps its shape under non-uniform scale: the larger factor, never below 0.0001.
TEST(Physics2DComponents, CircleRadiiFollowTheLargerScaleFactor)
{
    Physics2DWorld world;
    // The unscaled radius is 0.5, as the last row shows. Scale (2, 3) gives 0.5 * 3 = 1.5, and
    // (-4, 1) gives 0.5 * 4 = 2, so the sign is dropped. With x and y at 0 the result is held at
    // 0.0001 although z is 1: z takes no part.
    struct
    {
        Vector3f scale;
        float radius;
    } const cases[] = {{Vector3f(2, 3, 1), 1.5f}, {Vector3f(-4, 1, 1), 2.0f}, {Vector3f(0, 0, 1), 0.0001f}, {Vector3f(1, 1, 1), 0.5f}};
    for (const auto& c : cases)
    {
        GameObject* gameObject = world.MakeObject("Circle", Vector3f(0, 0, 0));
        // The scale is set before the collider is added, so the first shape is already built with
        // it.
        gameObject->GetTransform()->SetLocalScale(c.scale);
        CircleCollider2D* circle = world.Add<CircleCollider2D>(gameObject);
        ASSERT_EQ(1, circle->GetShapeCount());
        EXPECT_FLOAT_EQ(c.radius, circle->GetFixtures()[0]->GetShape()->m_radius) << c.scale.x << ", " << c.scale.y;
    }
}

// Follows one circle through small, clamped, disabled and enabled changes. Comparing fixture
// pointers tells whether the shape was rebuilt, so the fixture is fetched again after each change
// that may replace it.
TEST(Physics2DComponents, SetRadiusClampsAndIgnoresTinyChanges)
{
    Physics2DWorld world;
    GameObject* gameObject = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    CircleCollider2D* circle = Physics2DWorld::CircleOf(gameObject);
    const b2Fixture* before = circle->GetFixtures()[0];
    // The step is about eight float spacings at 0.5, so the argument really differs from the
    // stored radius and it is the threshold that stops the rebuild.
    circle->SetRadius(0.5f + 0.0000005f);
    EXPECT_EQ(before, circle->GetFixtures()[0]) << "no rebuild below the threshold";
    circle->SetRadius(0.0f);
    EXPECT_FLOAT_EQ(0.0001f, circle->GetRadius());
    // While disabled the collider has no shapes, yet SetRadius must still store the value, as the
    // enabling below builds the fixture from it.
    circle->SetEnabled(false);
    circle->SetRadius(2.0f);
    EXPECT_EQ(0, circle->GetShapeCount());
    circle->SetEnabled(true);
    EXPECT_FLOAT_EQ(2.0f, circle->GetFixtures()[0]->GetShape()->m_radius) << "taken when enabled again";
    const b2Fixture* kept = circle->GetFixtures()[0];
    circle->SetOffset(Vector2f(0.000001f, 0));
    EXPECT_EQ(kept, circle->GetFixtures()[0]) << "an offset change below 1e-5 keeps the fixtures";
    // Well above the threshold, so the fixture is built anew and its centre m_p carries the
    // offset.
    circle->SetOffset(Vector2f(0.5f, 0));
    EXPECT_FLOAT_EQ(0.5f, static_cast<const b2CircleShape*>(circle->GetFixtures()[0]->GetShape())->m_p.x);
}

namespace
{
    // The rigid body's stored form of older versions: the rotation freeze and kinematic switch
    // as booleans after the current fields.
    struct OldRigidbodyLayout
    {
        // Set for each case, because which old flags are honoured depends on the stored version.
        int version;
        Rigidbody2DStoredValues values;
        bool fixedAngle = false;
        bool isKinematic = false;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(values.m_BodyType, "m_BodyType");
            transfer.Transfer(values.m_Mass, "m_Mass");
            transfer.Transfer(values.m_SleepingMode, "m_SleepingMode");
            transfer.Transfer(values.m_Interpolate, "m_Interpolate");
            transfer.Transfer(values.m_Constraints, "m_Constraints");
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            transfer.Transfer(isKinematic, "m_IsKinematic");
            transfer.Align();
        }
    };
}

// Old flags and out-of-range values are repaired when the data loads.
TEST(Physics2DComponents, LoadRepairsOfTheRigidBody)
{
    Physics2DWorld world;
    // Row 1 holds values out of range: body type 3 becomes 0, sleeping mode 5 becomes 1 and
    // interpolation 3 becomes 0, so a bad value falls back to a default and not to the nearest
    // limit. Row 2 turns the old rotation flag into kFreezeRotation, and row 3 the kinematic flag
    // into body type 1. In row 4 the flag is off, so the stored body type 2 gives way to 0, while
    // the valid 2s for sleeping and interpolation stay.
    struct
    {
        int version;
        int32_t bodyType, sleepingMode, interpolate;
        bool fixedAngle, isKinematic;
        int32_t expectedBodyType, expectedSleepingMode, expectedInterpolate, expectedConstraints;
    } const cases[] = {
        {4, 3, 5, 3, false, false, 0, 1, 0, 0},
        {1, 0, 1, 0, true, false, 0, 1, 0, kFreezeRotation},
        {3, 0, 1, 0, false, true, 1, 1, 0, 0},
        {3, 2, 2, 2, false, false, 0, 2, 2, 0},
    };
    for (const auto& c : cases)
    {
        OldRigidbodyLayout layout;
        layout.version = c.version;
        layout.values.m_BodyType = c.bodyType;
        layout.values.m_SleepingMode = c.sleepingMode;
        layout.values.m_Interpolate = c.interpolate;
        layout.fixedAngle = c.fixedAngle;
        layout.isKinematic = c.isKinematic;
        // A new tree for each case, since it describes the layout written with that case's
        // version.
        TypeTree tree(kMemTypeTree);
        const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "Rigidbody2D", tree);
        Rigidbody2D* rigidbody = world.objects.Make<Rigidbody2D>();
        rigidbody->Reset();
        ReadWithTypeTree(*rigidbody, tree, bytes);
        // The expectations describe the state after both steps: the read with its version
        // handling, then the range repair.
        rigidbody->CheckConsistency();
        EXPECT_EQ(c.expectedBodyType, rigidbody->m_BodyType) << c.version;
        EXPECT_EQ(c.expectedSleepingMode, rigidbody->m_SleepingMode) << c.version;
        EXPECT_EQ(c.expectedInterpolate, rigidbody->m_Interpolate) << c.version;
        EXPECT_EQ(c.expectedConstraints, rigidbody->m_Constraints) << c.version;
    }
}

// The stream forms: the rigid body's 4, 1, 1, 1 bytes, the align, then its floats; the collider
// base's 4 + 4 + 8 + 1 + 1 + 1 bytes, one of alignment and 8 of offset; the circle's radius after.
TEST(Physics2DComponents, StreamLayoutsOfTheBodyAndTheCircle)
{
    Physics2DWorld world;
    Rigidbody2D* rigidbody = world.objects.Make<Rigidbody2D>();
    rigidbody->Reset();
    // Mass and constraints get values that stand out, so that finding them at an offset shows the
    // field order.
    rigidbody->m_Mass = 3.0f;
    rigidbody->m_Constraints = 6;
    const std::vector<uint8_t> body = WriteWithStreamTransfer(*rigidbody);
    // Component: its game object reference (12 bytes).
    ASSERT_EQ(12u + 8u + 16u + 12u + 16u, body.size());
    // The reference takes bytes 0 to 11 and the body type 12 to 15, so the three one-byte fields
    // lie at 16 to 18. One byte of padding brings the mass to 20. The whole form is 64 bytes and
    // ends with the constraints.
    EXPECT_EQ(1, body[16]) << "m_Simulated";
    EXPECT_FLOAT_EQ(3.0f, ReadAt<float>(body, 20));
    EXPECT_EQ(6, ReadAt<int32_t>(body, body.size() - 4));

    CircleCollider2D* circle = world.objects.Make<CircleCollider2D>();
    circle->Reset();
    circle->m_Offset = Vector2f(1, 2);
    circle->SetRadius(0.75f);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*circle);
    // Component 12, Behaviour's enabled byte and alignment 4, then the collider base's 28 and the radius.
    ASSERT_EQ(12u + 4u + 28u + 4u, bytes.size());
    EXPECT_FLOAT_EQ(1.0f, ReadAt<float>(bytes, 16)) << "m_Density";
    // The collider base starts at 16. Its first fields take 4 + 4 + 8 + 1 + 1 + 1 = 19 bytes and
    // one byte aligns them to 20, so the offset's x lies at 16 + 20 and its y at 16 + 24. The
    // radius follows at 16 + 28 = 44.
    EXPECT_FLOAT_EQ(2.0f, ReadAt<float>(bytes, 16 + 24));
    EXPECT_FLOAT_EQ(0.75f, ReadAt<float>(bytes, 16 + 28));

    // Truncated: the out-of-bounds read keeps the circle as it was.
    CircleCollider2D* read = world.objects.Make<CircleCollider2D>();
    read->Reset();
    read->SetRadius(9.0f);
    // Leaves 46 of 48 bytes, which cuts the radius at 44 in half. The offset is still complete in
    // the data, yet the circle must keep its old offset too: a failed read changes nothing, not
    // just the field that ran out.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
    ReadWithStreamTransfer(*read, cut);
    EXPECT_FLOAT_EQ(9.0f, read->GetRadius());
    EXPECT_FLOAT_EQ(0.0f, read->m_Offset.x);
}

namespace
{
    // A version 1 circle with just a radius and a centre. The other collider fields are absent
    // from its tree, so the read has to cope without them.
    struct OldCircleLayout
    {
        Vector2f center = Vector2f(1, 2);
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            // A local suffices because this layout is only written: each pass over it stores the
            // same 0.25.
            float radius = 0.25f;
            transfer.Transfer(radius, "m_Radius");
            transfer.Transfer(center, "m_Center");
        }
    };
}

// The stored field is m_Center and the current one m_Offset. No CheckConsistency follows the read,
// so the read itself must carry the old name over.
TEST(Physics2DComponents, OldCirclesLoadTheirCentreAsTheOffset)
{
    Physics2DWorld world;
    OldCircleLayout layout;
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "CircleCollider2D", tree);
    CircleCollider2D* circle = world.objects.Make<CircleCollider2D>();
    circle->Reset();
    ReadWithTypeTree(*circle, tree, bytes);
    EXPECT_FLOAT_EQ(0.25f, circle->GetRadius());
    EXPECT_FLOAT_EQ(1.0f, circle->m_Offset.x);
    EXPECT_FLOAT_EQ(2.0f, circle->m_Offset.y);
}

// Material values are clamped to [0, 100000] by the setters and by the load repair.
TEST(Physics2DComponents, MaterialClamps)
{
    Physics2DWorld world;
    // The material isn't made through the world's object helper, so the test deletes it at the
    // end.
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateForScript("Bouncy");
    EXPECT_FLOAT_EQ(0.4f, material->GetFriction());
    EXPECT_FLOAT_EQ(0.0f, material->GetBounciness());
    EXPECT_STREQ("Bouncy", material->GetName());
    material->SetFriction(-1.0f);
    material->SetBounciness(1000000.0f);
    EXPECT_FLOAT_EQ(0.0f, material->GetFriction());
    EXPECT_FLOAT_EQ(100000.0f, material->GetBounciness());
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*material);
    const float stored = -5.0f;
    // Friction and bounciness are the last two floats, so friction starts 8 bytes before the end.
    // Patching the bytes gets -5 past the setter, which would have clamped it.
    std::memcpy(bytes.data() + bytes.size() - 8, &stored, 4);
    ReadWithStreamTransfer(*material, bytes);
    // The read takes the value as stored; only the CheckConsistency call after it clamps to 0.
    EXPECT_FLOAT_EQ(-5.0f, material->GetFriction());
    material->CheckConsistency();
    EXPECT_FLOAT_EQ(0.0f, material->GetFriction());
    DeleteObject(material);
}

// The material chain: the collider's own, else its body's, else the settings' default, else 0.4
// and 0; a material change reaches the fixtures only when the collider applies it again.
TEST(Physics2DComponents, TheMaterialChain)
{
    Physics2DWorld world;
    PhysicsMaterial2D* own = PhysicsMaterial2D::CreateForScript("Own");
    PhysicsMaterial2D* body = PhysicsMaterial2D::CreateForScript("Body");
    PhysicsMaterial2D* fallback = PhysicsMaterial2D::CreateForScript("Default");
    own->SetFriction(0.9f);
    body->SetFriction(0.1f);
    fallback->SetFriction(0.2f);
    fallback->SetBounciness(0.5f);
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    CircleCollider2D* circle = Physics2DWorld::CircleOf(ball);
    EXPECT_FLOAT_EQ(0.4f, circle->GetFriction());
    EXPECT_FLOAT_EQ(0.0f, circle->GetBounciness());
    world.settings->m_DefaultMaterial = fallback->GetInstanceID();
    // Changing the settings' default doesn't reach existing fixtures by itself. Setting the body's
    // material, here to none, makes its collider go through the chain again.
    Physics2DWorld::BodyOf(ball)->SetSharedMaterial(0);
    EXPECT_FLOAT_EQ(0.2f, circle->GetFriction());
    EXPECT_FLOAT_EQ(0.5f, circle->GetBounciness());
    Physics2DWorld::BodyOf(ball)->SetSharedMaterial(body->GetInstanceID());
    EXPECT_FLOAT_EQ(0.1f, circle->GetFriction());
    circle->SetSharedMaterial(own->GetInstanceID());
    EXPECT_FLOAT_EQ(0.9f, circle->GetFriction());
    own->SetFriction(0.7f);
    EXPECT_FLOAT_EQ(0.9f, circle->GetFriction()) << "the fixture keeps its value until applied again";
    // The id is the same as before, so the setter must not return early on an unchanged id: this
    // call is how an edited material reaches the fixture.
    circle->SetSharedMaterial(own->GetInstanceID());
    EXPECT_FLOAT_EQ(0.7f, circle->GetFriction());
    // The default is cleared before the materials are deleted, so the settings don't keep the id
    // of a deleted object.
    world.settings->m_DefaultMaterial = 0;
    for (PhysicsMaterial2D* material : {own, body, fallback})
        DeleteObject(material);
}

// Auto-mass takes the colliders' densities; an explicit mass refuses while it is on; density is
// only for dynamic auto-mass bodies.
TEST(Physics2DComponents, AutoMassDensityAndTheirWarnings)
{
    Physics2DWorld world;
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 0, 0), 0.5f);
    Rigidbody2D* rigidbody = Physics2DWorld::BodyOf(ball);
    CircleCollider2D* circle = Physics2DWorld::CircleOf(ball);
    EXPECT_FLOAT_EQ(1.0f, rigidbody->GetBody()->GetMass());
    {
        // Each capture lives in its own block, so a message is matched against the one call made
        // inside it.
        LogTestCapture capture;
        circle->SetDensity(5.0f);
        EXPECT_EQ((std::vector<std::string>{kDensityWithoutAutoMassMessage}), capture.ListenedTexts());
        EXPECT_FLOAT_EQ(1.0f, circle->m_Density);
    }
    rigidbody->SetUseAutoMass(true);
    // Area of the circle of radius 0.5, about 0.785. At density 1 this is also the mass, and at
    // density 2 the mass is about 1.571.
    const float area = b2_pi * 0.25f;
    EXPECT_FLOAT_EQ(area, rigidbody->m_Mass);
    circle->SetDensity(2.0f);
    EXPECT_FLOAT_EQ(2.0f * area, rigidbody->m_Mass) << "doubling the density doubles the mass";
    EXPECT_FLOAT_EQ(2.0f * area, rigidbody->GetBody()->GetMass());
    {
        LogTestCapture capture;
        rigidbody->SetMass(10.0f);
        EXPECT_EQ((std::vector<std::string>{kMassWithAutoMassMessage}), capture.ListenedTexts());
        EXPECT_FLOAT_EQ(2.0f * area, rigidbody->m_Mass);
    }
    // Needed before SetMass, which was refused above while auto-mass was on. The mass stays at 2 *
    // area, so setting 4 * area doubles it, and the inertia must scale by the same factor.
    rigidbody->SetUseAutoMass(false);
    const float inertia = rigidbody->GetInertia();
    rigidbody->SetMass(4.0f * area);
    EXPECT_NEAR(2.0f * inertia, rigidbody->GetInertia(), 1e-5f) << "twice the mass, twice the inertia";
}

// Constraints: position freezes are two wheel joints to the ground body, the rotation freeze is the
// body's flag; on a static body they warn and wait for the body type to change.
TEST(Physics2DComponents, ConstraintsBecomeJointsAndTheFixedRotationFlag)
{
    Physics2DWorld world;
    GameObject* ball = world.MakeBall("Ball", Vector3f(0, 5, 0), 0.5f);
    Rigidbody2D* rigidbody = Physics2DWorld::BodyOf(ball);
    b2World& box2d = *world.manager->GetWorld();
    // One joint for each frozen axis, hence two in the library's world. The rotation stays free,
    // as its bit isn't in the mask.
    rigidbody->SetConstraints(kFreezePositionX | kFreezePositionY);
    EXPECT_EQ(2, box2d.GetJointCount());
    EXPECT_FALSE(rigidbody->GetBody()->IsFixedRotation());
    {
        LogTestCapture capture;
        // Setting the mask that is already in place must not log anything.
        rigidbody->SetConstraints(kFreezePositionX | kFreezePositionY);
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }
    world.Steps(20);
    EXPECT_NEAR(5.0f, ball->GetTransform()->GetPosition().y, 1e-3f) << "frozen in place";
    // The mask replaces the earlier one and isn't added to it, so both position joints have to go.
    rigidbody->SetConstraints(kFreezeRotation);
    EXPECT_EQ(0, box2d.GetJointCount());
    EXPECT_TRUE(rigidbody->GetBody()->IsFixedRotation());

    GameObject* wall = world.MakeBall("Wall", Vector3f(5, 0, 0), 0.5f, kRigidbodyStatic);
    Rigidbody2D* staticBody = Physics2DWorld::BodyOf(wall);
    {
        LogTestCapture capture;
        staticBody->SetConstraints(kFreezeRotation);
        EXPECT_EQ((std::vector<std::string>{kConstraintsOnStaticMessage}), capture.ListenedTexts());
    }
    // The mask given to the static body was stored in spite of the warning, and the change of type
    // applies it without a second SetConstraints.
    staticBody->SetBodyType(kRigidbodyDynamic, false);
    EXPECT_TRUE(staticBody->GetBody()->IsFixedRotation()) << "effective once the body is dynamic";
}

// A start-asleep body is made asleep; a static one always asleep with sleeping allowed.
TEST(Physics2DComponents, SleepModesAtCreation)
{
    Physics2DWorld world;
    // Made inactive, so the sleeping mode can be set before a library body exists; the mode is
    // looked at when Activate creates the body.
    GameObject* gameObject = world.MakeObject("Asleep", Vector3f(0, 0, 0), nullptr, false);
    Rigidbody2D* rigidbody = world.Add<Rigidbody2D>(gameObject);
    rigidbody->m_SleepingMode = kSleepStartAsleep;
    EXPECT_EQ(nullptr, rigidbody->GetBody()) << "no body on an inactive game object";
    EXPECT_EQ(0, rigidbody->GetAttachedColliderCount());
    gameObject->Activate();
    ASSERT_NE(nullptr, rigidbody->GetBody());
    EXPECT_TRUE(rigidbody->IsSleeping());
    EXPECT_TRUE(Box2DWorld::GetStartAsleep(rigidbody->GetBody()));
    GameObject* wall = world.MakeBall("Wall", Vector3f(5, 0, 0), 0.5f, kRigidbodyStatic);
    EXPECT_TRUE(Physics2DWorld::BodyOf(wall)->IsSleeping());
    EXPECT_TRUE(Physics2DWorld::BodyOf(wall)->GetBody()->IsSleepingAllowed());
}

// Stored data can hold NaN, which passes a plain min/max clamp: every repair sends it to the
// range's lower bound.
TEST(Physics2DComponents, RepairsTurnNotANumberIntoTheLowerBound)
{
    Physics2DWorld world;
    // A min/max clamp is built from comparisons, and those are false for NaN, so it could come out
    // unchanged.
    const float nan = std::nanf("");
    CircleCollider2D* circle = world.objects.Make<CircleCollider2D>();
    circle->Reset();
    Rigidbody2D* rigidbody = world.objects.Make<Rigidbody2D>();
    rigidbody->Reset();
    Physics2DSettings* settings = world.settings;
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateForScript("NaN");
    // Each row names a field, the object whose repair covers it and the bound expected. For the
    // gravity scale that bound is -1000000 and not 0.
    struct
    {
        float* field;
        Object* owner;
        float repaired;
    } const cases[] = {
        {&circle->m_Density, circle, 0.0f},
        {&rigidbody->m_Mass, rigidbody, 0.0001f},
        {&rigidbody->m_LinearDrag, rigidbody, 0.0f},
        {&rigidbody->m_GravityScale, rigidbody, -1000000.0f},
        {&settings->m_DefaultContactOffset, settings, 0.0001f},
        {&settings->m_TimeToSleep, settings, 0.0001f},
    };
    for (const auto& c : cases)
    {
        *c.field = nan;
        c.owner->CheckConsistency();
        // An exact comparison will do, since the bound is assigned and not computed. A NaN left in
        // place fails it, as NaN equals nothing.
        EXPECT_EQ(c.repaired, *c.field);
    }
    // The setters have to handle NaN as well, since scripts reach these fields without a load
    // repair.
    circle->SetRadius(nan);
    EXPECT_EQ(0.0001f, circle->GetRadius());
    material->SetFriction(nan);
    EXPECT_EQ(0.0f, material->GetFriction());
    DeleteObject(material);
}
