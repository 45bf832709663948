// The 2D module's hand-written calls against the real latest runtime: C# fixtures
// (KavriTest.Physics2D.QueryScripting) cast, overlap and edit paths as game scripts do; the
// results come back as managed records and arrays of the exact count, NonAlloc forms stop at the
// array's length, and bad arguments raise the exceptions with their texts. The joints' and
// effectors' member calls store into the components through their clamps.
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Effectors/ConstantForce2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterPhysics2DScriptingCalls()
{
    RegisterPhysics2DInternalCalls();
    // The scripts name what they hit (Object.name).
    RegisterObjectBindings();
}

class Physics2DQueryScripting : public ModuleScriptingTest
{
protected:
    Physics2DQueryScripting()
        : ModuleScriptingTest("KavriEngine.Physics2DModule.dll", "KavriTestPhysics2DFixtures.dll", RegisterPhysics2DScriptingCalls,
              FreePhysics2DScriptingClasses)
    {
    }

    void SetUp() override
    {
        // The player names the module's classes at start-up, before any script runs: only then do
        // native objects get wrappers of their own managed classes.
        static bool named = false;
        if (!named)
        {
            EnsureEngineClassesNumbered();
            RegisterPhysics2DModule();
            named = true;
        }
        ModuleScriptingTest::SetUp();
    }

    std::string Call(const char* method, std::initializer_list<void*> arguments) { return CallFixtureMethod("KavriTest.Physics2D", "QueryScripting", method, arguments); }

    // Two static boxes on the y axis: "Upper" with its top at y 1, "Lower" below it.
    void MakeBoxes(Physics2DWorld& world)
    {
        GameObject* upper = world.MakeObject("Upper", Vector3f(0, 0.5f, 0));
        world.Add<BoxCollider2D>(upper)->SetSize(Vector2f(1, 1));
        GameObject* lower = world.MakeObject("Lower", Vector3f(0, -2, 0));
        world.Add<BoxCollider2D>(lower)->SetSize(Vector2f(1, 1));
    }
};
}

TEST_F(Physics2DQueryScripting, CastsReturnRecordsAndArraysOfTheExactCount)
{
    Physics2DWorld world;
    MakeBoxes(world);
    EXPECT_EQ("", Call("Casts", {}));
    const Lines expected = {
        "ray Upper 4.000 1.000",
        // A miss leaves the script's record as it was.
        "miss True 0.000",
        "all 2 Upper Lower",
        "none 0",
        "nonalloc 1 Upper",
        "empty 0",
        "line Upper",
        "circle Upper",
        "box Upper",
    };
    EXPECT_EQ(expected, Take());
}

TEST_F(Physics2DQueryScripting, OverlapsAndTheAreaBetweenTwoCorners)
{
    Physics2DWorld world;
    MakeBoxes(world);
    EXPECT_EQ("", Call("Overlaps", {}));
    const Lines expected = {
        "point Upper",
        "circle all 2",
        "circle nonalloc 1 True",
        // The corners (2, 3) and (-2, 1) span the box about (0, 2) of size (4, 2): it touches the upper box's top.
        "area Upper",
        "nothing 0 True",
    };
    EXPECT_EQ(expected, Take());
}

TEST_F(Physics2DQueryScripting, NamedArgumentsAreCheckedInOrder)
{
    Physics2DWorld world;
    GameObject* box = world.MakeObject("Box", Vector3f(0, 0, 0));
    BoxCollider2D* collider = world.Add<BoxCollider2D>(box);
    EXPECT_EQ("", Call("Arguments", {GetOrCreateScriptingWrapper(collider)}));
    const Lines lines = Take();
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ(0u, lines[0].find("overlap null ArgumentNullException:")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("collider")) << lines[0];
    EXPECT_EQ(0u, lines[1].find("overlap results ArgumentNullException:")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("results")) << lines[1];
    EXPECT_EQ(0u, lines[2].find("contacts null ArgumentNullException:")) << lines[2];
    EXPECT_NE(std::string::npos, lines[3].find("collider2")) << lines[3];
    EXPECT_EQ("contacts empty 0", lines[4]);
}

TEST_F(Physics2DQueryScripting, PathsAndPointsWithTheirRefusals)
{
    Physics2DWorld world;
    GameObject* shape = world.MakeObject("Shape", Vector3f(0, 0, 0));
    PolygonCollider2D* polygon = world.Add<PolygonCollider2D>(shape);
    polygon->SetPathCount(2);
    GameObject* line = world.MakeObject("Line", Vector3f(3, 0, 0));
    EdgeCollider2D* edge = world.Add<EdgeCollider2D>(line);
    const Vector2f points[] = {Vector2f(0, 0), Vector2f(1.5f, 0)};
    edge->SetPoints(points, 2);
    // A managed polygon whose native object is gone.
    GameObject* other = world.MakeObject("Other", Vector3f(0, 0, 0));
    PolygonCollider2D* doomed = world.Add<PolygonCollider2D>(other);
    MonoObject* gone = GetOrCreateScriptingWrapper(doomed);
    world.Destroy(doomed);
    EXPECT_EQ("", Call("Paths", {GetOrCreateScriptingWrapper(polygon), GetOrCreateScriptingWrapper(edge), gone}));
    const Lines lines = Take();
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("path -1 ArgumentException: Path -1 does not exist; negative path index is invalid.", lines[0]);
    EXPECT_EQ("path 3 ArgumentException: Path 3 does not exist.", lines[1]);
    EXPECT_EQ(0u, lines[2].find("path 0 ")) << lines[2];
    EXPECT_EQ("edge 2 1.500", lines[3]);
    EXPECT_EQ("edge kept 2", lines[4]) << "fewer than 2 points are refused";
    EXPECT_EQ("edge set 3", lines[5]);
    // The argument checks come before the native object's.
    EXPECT_EQ("primitive sides ok", lines[6]);
    EXPECT_EQ(0u, lines[7].find("primitive gone NullReferenceException")) << lines[7];
}

TEST_F(Physics2DQueryScripting, JointAndEffectorMembersStoreThroughTheClamps)
{
    Physics2DWorld world;
    world.settings->m_Gravity = Vector2f(0, 0);
    world.manager->GetWorld()->SetGravity(b2Vec2(0, 0));
    GameObject* sliding = world.MakeBall("Sliding", Vector3f(0, 0, 0), 0.5f);
    SliderJoint2D* slider = world.Add<SliderJoint2D>(sliding);
    GameObject* car = world.MakeBall("Car", Vector3f(5, 0, 0), 0.5f);
    GameObject* tyre = world.MakeBall("Tyre", Vector3f(5, -1, 0), 0.5f);
    WheelJoint2D* wheel = world.Add<WheelJoint2D>(tyre);
    wheel->SetConnectedBody(Physics2DWorld::BodyOf(car)->GetInstanceID());
    GameObject* pulled = world.MakeBall("Pulled", Vector3f(-5, 0, 0), 0.5f);
    TargetJoint2D* target = world.Add<TargetJoint2D>(pulled);
    ConstantForce2D* force = world.Add<ConstantForce2D>(pulled);
    GameObject* field = world.MakeObject("Field", Vector3f(0, 10, 0));
    world.Add<BoxCollider2D>(field)->SetUsedByEffector(true);
    AreaEffector2D* area = world.Add<AreaEffector2D>(field);
    PointEffector2D* point = world.Add<PointEffector2D>(field);
    BuoyancyEffector2D* buoyancy = world.Add<BuoyancyEffector2D>(field);
    GameObject* other = world.MakeBall("Other", Vector3f(0, -10, 0), 0.5f);
    SliderJoint2D* doomed = world.Add<SliderJoint2D>(other);
    MonoObject* gone = GetOrCreateScriptingWrapper(doomed);
    world.Destroy(doomed);

    EXPECT_EQ("", Call("Members", {GetOrCreateScriptingWrapper(slider), GetOrCreateScriptingWrapper(wheel), GetOrCreateScriptingWrapper(target),
                                      GetOrCreateScriptingWrapper(area), GetOrCreateScriptingWrapper(point), GetOrCreateScriptingWrapper(buoyancy),
                                      GetOrCreateScriptingWrapper(force), gone}));
    const Lines lines = Take();
    ASSERT_EQ(10u, lines.size());
    const Lines expected = {
        // The upper limit is raised to the lower one and setting the limits switches them on.
        "slider limits 5.000 5.000 True",
        "slider motor 2.000 1000000.000 True",
        // The re-created joint measures its angle again while it configures it itself.
        "slider angle 0.000 1000000.000",
        // The suspension is stored unclamped.
        "wheel 0.500 3.000 45.000",
        "target 1.000 2.000 1.000",
        "area 360.000 Collider",
        "point 0.000 InverseSquared -10.000",
        "buoyancy 0.000 -360.000",
        "force 4.000 -1.000 5.000",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], lines[i]) << i;
    EXPECT_EQ(0u, lines[9].find("gone NullReferenceException")) << lines[9];
    // The native components hold what the script set.
    EXPECT_EQ(slider->m_Motor.m_MaximumMotorForce, 1e6f);
    EXPECT_EQ(area->m_ForceAngle, 359.9999f);
    EXPECT_EQ(area->m_ForceTarget, 1);
    EXPECT_EQ(point->m_DistanceScale, 0.0001f);
    EXPECT_EQ(point->m_ForceMode, 2);
    EXPECT_EQ(buoyancy->m_FlowAngle, -359.9999f);
    EXPECT_EQ(force->m_Force, Vector2f(3, 4));
    EXPECT_NEAR(static_cast<b2MouseJoint*>(target->GetJoint())->GetTarget().y, 2.0f, 1e-6f);
    ASSERT_NE(wheel->GetJoint(), nullptr) << "the suspension re-created the live joint";

    // A live reading through the managed side: the own body slides at 1 unit/s along +x against
    // the ground body.
    slider->SetAngle(0.0f);
    slider->SetUseLimits(false);
    Physics2DWorld::BodyOf(sliding)->SetVelocity(Vector2f(1.0f, 0.0f));
    world.Steps(1);
    EXPECT_EQ("", Call("Readings", {GetOrCreateScriptingWrapper(slider)}));
    EXPECT_EQ(Lines{"slider speed -57.296 force 0.000 Inactive"}, Take());
}

TEST_F(Physics2DQueryScripting, LookupsAnswerForTheirOwnClassAndCompositePathsForTheirIndices)
{
    Physics2DWorld world;
    GameObject* owner = world.MakeObject("Composite", Vector3f(0, 0, 0));
    Rigidbody2D* body = world.Add<Rigidbody2D>(owner);
    body->SetBodyType(kRigidbodyStatic, false);
    CompositeCollider2D* composite = world.Add<CompositeCollider2D>(owner);
    BoxCollider2D* member = world.Add<BoxCollider2D>(owner);
    member->SetUsedByComposite(true);
    ASSERT_EQ(1, composite->GetPathCount());
    int32_t pathCount = composite->GetPathCount();
    int32_t bodyID = body->GetInstanceID();
    int32_t colliderID = composite->GetInstanceID();
    EXPECT_EQ("", Call("Lookups", {GetOrCreateScriptingWrapper(composite), &pathCount, &bodyID, &colliderID}));
    const Lines expected = {
        "collider of a body True",
        "collider CompositeCollider2D",
        "body of a collider True",
        "body Composite",
        "composite -1 0 7.000",
        "composite end 0 7.000",
        "composite 0 4 True",
        // The script's array bounds what is written.
        "composite short 2",
    };
    EXPECT_EQ(expected, Take());
}
