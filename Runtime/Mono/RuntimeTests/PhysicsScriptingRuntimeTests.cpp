// The 3D physics module's internal calls against the real latest runtime: C# test scripts
// (KavriTest.Physics3D) cast rays with masks and trigger rules, read hits and collider arrays,
// check the settings' argument rule and the obsolete members, meet destroyed components, and a
// script on a falling body receives OnCollisionEnter with its Collision; after an assembly
// reload the module's type cache holds the loaded classes again.
#include "Runtime/Bindings/ObjectBindings.h"
#include "Modules/Physics/Bindings/PhysicsBindings.h"
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/PhysicsManagedCollision.h"
#include "Modules/Physics/PhysicsScriptingClasses.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives the 3D physics module from C# and from native code and checks both sides of the boundary.
// A typical test builds a PhysicsWorld, hands managed wrappers of its components to a script
// method through Call, and compares the lines the script logged, fetched with Take, with an
// expected list. Some then read the native component to see that the script's write arrived. The
// two message tests instead attach a script component, install the provider functions for its
// argument, and let a move or simulation steps deliver the message; they remove those providers
// and delete the component themselves.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The base class takes one registration function, so both sets of internal calls are joined here.
void RegisterPhysicsScriptingCalls()
{
    RegisterPhysicsBindings();
    // The scripts name what they hit (Object.name).
    RegisterObjectBindings();
}

class PhysicsScripting : public ModuleScriptingTest
{
protected:
    PhysicsScripting()
        : ModuleScriptingTest("KavriEngine.PhysicsModule.dll", "KavriTestPhysicsFixtures.dll", RegisterPhysicsScriptingCalls, FreePhysicsScriptingClasses)
    {
    }

    // Returns the text of a failure, so each caller expects an empty string before it compares the
    // logged lines; a script method that threw halfway would otherwise show up merely as a shorter
    // list.
    std::string Call(const char* method, std::initializer_list<void*> arguments) { return CallFixtureMethod("KavriTest.Physics3D", "PhysicsScripting", method, arguments); }
};
}

// Both boxes have edge length 1, so the solid one spans x from -0.5 to 0.5 and the trigger from
// 2.5 to 3.5. The first ray meets the face at x = -0.5 after 4.5 units, which puts its start at x
// = -5.
TEST_F(PhysicsScripting, RaysMasksTriggersAndArraysReachScripts)
{
    PhysicsWorld world;
    GameObject* box = world.MakeObject("Box", Vector3f(0, 0, 0));
    world.AddBox(box, Vector3f(1, 1, 1));
    GameObject* trigger = world.MakeObject("Trigger", Vector3f(3, 0, 0));
    // The trigger is what separates the counts below: 2 hits with it, 1 when triggers are left
    // out.
    world.AddBox(trigger, Vector3f(1, 1, 1))->SetIsTrigger(true);
    EXPECT_EQ("", Call("Rays", {}));
    const Lines expected = {
        // The direction is made unit length; the hit's collider is the managed object.
        "hit True Box 4.500 -0.500 -1.000",
        "masked False True",
        "no direction False",
        "short False",
        "all 2",
        "all without triggers 1 Box",
        "non-alloc 1 True",
        "non-alloc empty 0",
        "overlap 1 Box",
        "check False",
        // A box of half size 0.25 meets the box's face 0.25 earlier than a ray.
        "box cast True 4.250",
        "capsule cast all 2",
        // The NonAlloc form fills at most the array's length.
        "box overlap non-alloc 1 True",
        "penetration colliderA",
    };
    EXPECT_EQ(expected, Take());
}

namespace
{
std::vector<std::string> ParameterTypeNames(MonoMethod* method)
{
    std::vector<std::string> names;
    for (int i = 0; i < GetManagedMethodParameterCount(method); ++i)
    {
        char* name = GetManagedTypeName(GetManagedMethodParameterType(method, i));
        names.push_back(name != nullptr ? name : "?");
        // The runtime allocated the name, so it goes back through the runtime's own free function,
        // after push_back has copied it. For a null name "?" was stored, and freeing null does
        // nothing.
        g_MonoFunctions.mono_kavri_g_free(name);
    }
    return names;
}
}

// Goes the other way from the script tests: native code calls the C# methods through the method
// pointers in the class cache. A wrong overload there would receive arguments of the wrong types,
// so the signatures are checked before the first call.
TEST_F(PhysicsScripting, NativeCodeCastsRaysThroughTheManagedMethods)
{
    PhysicsWorld world;
    BoxCollider* box = world.AddBox(world.MakeObject("Box", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    world.AddBox(world.MakeObject("Behind", Vector3f(3, 0, 0)), Vector3f(1, 1, 1));
    PhysicsScriptingClasses* classes = GetPhysicsScriptingClasses();
    ASSERT_NE(nullptr, classes);
    ASSERT_NE(nullptr, classes->raycast);
    ASSERT_NE(nullptr, classes->raycastAll);
    // Found by their parameter counts among the overloads: the forms that take the engine's arguments.
    EXPECT_EQ((std::vector<std::string>{"KavriEngine.Vector3&", "KavriEngine.Vector3&", "KavriEngine.RaycastHit&", "System.Single", "System.Int32"}),
        ParameterTypeNames(classes->raycast));
    EXPECT_EQ((std::vector<std::string>{"KavriEngine.Ray&", "System.Single", "System.Int32"}), ParameterTypeNames(classes->raycastAll));

    // distance is read only where hits is true and is a filler in the other rows; all is the
    // length expected from the array form for the same ray.
    struct Case
    {
        const char* name;
        Vector3f origin;
        float maxDistance;
        int32_t mask;
        bool hits;
        float distance;
        uint32_t all;
    };
    // From x = -5 the near box's face at -0.5 is 4.5 away and the far box's face at 2.5 is 7.5
    // away, so a reach of 100 finds both and a reach of 4 finds none. A mask of 0 selects no
    // layer, and a ray at y = 3 passes above boxes that end at 0.5.
    const Case cases[] = {
        {"both boxes", Vector3f(-5, 0, 0), 100.0f, ~0, true, 4.5f, 2},
        {"masked", Vector3f(-5, 0, 0), 100.0f, 0, false, 0.0f, 0},
        {"too short", Vector3f(-5, 0, 0), 4.0f, ~0, false, 0.0f, 0},
        {"passing by", Vector3f(-5, 3, 0), 100.0f, ~0, false, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit{};
        // Starts as a non-null junk pointer, never dereferenced, so that the null check after the
        // call proves that the call itself resets it.
        MonoObject* exception = reinterpret_cast<MonoObject*>(&hit);
        EXPECT_EQ(c.hits, CallManagedRaycast(c.origin, Vector3f(1, 0, 0), hit, c.maxDistance, c.mask, &exception)) << c.name;
        EXPECT_EQ(nullptr, exception) << c.name;
        if (c.hits)
        {
            EXPECT_NEAR(c.distance, hit.distance, 1e-4f) << c.name;
            EXPECT_NEAR(-0.5f, hit.point.x, 1e-4f) << c.name;
            // The managed form: the hit holds the collider's managed object.
            EXPECT_EQ(static_cast<void*>(GetOrCreateScriptingWrapper(box)), static_cast<void*>(hit.collider)) << c.name;
        }
        MonoArray* all = CallManagedRaycastAll(Ray(c.origin, Vector3f(1, 0, 0)), c.maxDistance, c.mask);
        // A ray that meets nothing still gives an array, of length 0, and not null. The assertion
        // ends the test before the length would be read through a null pointer.
        ASSERT_NE(nullptr, all) << c.name;
        EXPECT_EQ(c.all, GetManagedArrayLength(all)) << c.name;
    }
}

// The accepted range is 1 to 16, so both ends and the values just outside are tried: 0 and 17
// raise the message, 1 and 16 pass.
TEST_F(PhysicsScripting, SettingsCheckTheirArgumentsAndObsoleteMembersReadZero)
{
    PhysicsWorld world;
    // Has to exist before the script runs, as the message counted below is logged during the call.
    PhysicsLogCapture log;
    EXPECT_EQ("", Call("Settings", {}));
    const std::string refused = "Physics.RebuildBroadphaseRegions requires the subdivisions to be greater than zero and less than 17.";
    const Lines expected = {"obsolete 0.000 0.000", "gravity -3.000", "regions 0 " + refused, "regions 1 ok", "regions 16 ok", "regions 17 " + refused};
    EXPECT_EQ(expected, Take());
    EXPECT_EQ(1, log.Count("Physics.Simulate(...) was called but auto simulation is active."));
    EXPECT_FLOAT_EQ(-3.0f, world.manager->GetGravity().y);
}

// The brackets in the logged lines enclose the exception's message, so [] means that it was raised
// with an empty one.
TEST_F(PhysicsScripting, NullAndDestroyedComponentsRaiseWithAnEmptyMessage)
{
    PhysicsWorld world;
    GameObject* object = world.MakeObject("Body", Vector3f(0, 0, 0));
    BoxCollider* box = world.AddBox(object, Vector3f(1, 1, 1));
    Rigidbody* body = world.Add<Rigidbody>(object);
    EXPECT_EQ("", Call("Live", {GetOrCreateScriptingWrapper(body), GetOrCreateScriptingWrapper(box)}));
    EXPECT_EQ((Lines{"body 2.500 3.000 0.000 True", "box 3.000 True True"}), Take());
    // IgnoreCollision checks its second collider first.
    EXPECT_EQ("", Call("IgnoreNull", {GetOrCreateScriptingWrapper(box)}));
    EXPECT_EQ((Lines{"second null []", "first null []"}), Take());

    GameObject* walker = world.MakeObject("Walker", Vector3f(5, 0, 0));
    CharacterController* controller = world.Add<CharacterController>(walker);
    // The wrappers are kept in locals because the very same managed objects are passed to the
    // script after their native pointers have been cleared.
    MonoObject* managedBody = GetOrCreateScriptingWrapper(body);
    MonoObject* managedBox = GetOrCreateScriptingWrapper(box);
    MonoObject* managedController = GetOrCreateScriptingWrapper(controller);
    // Only the link is cut here; the test does not delete the native components. To a script the
    // wrappers now look like those of destroyed objects.
    for (MonoObject* managed : {managedBody, managedBox, managedController})
        ClearNativeObjectOfWrapper(managed);
    EXPECT_EQ("", Call("Dead", {managedBody, managedBox, managedController}));
    EXPECT_EQ((Lines{"body []", "force []", "collider []", "controller []"}), Take());
}

TEST_F(PhysicsScripting, AColliderMakesItsOwnMaterialOnceAndScriptsMakeNamedOnes)
{
    PhysicsWorld world;
    BoxCollider* plain = world.AddBox(world.MakeObject("Plain", Vector3f(0, 0, 0)), Vector3f(1, 1, 1));
    BoxCollider* shared = world.AddBox(world.MakeObject("Shared", Vector3f(3, 0, 0)), Vector3f(1, 1, 1));
    EXPECT_EQ("", Call("Materials", {GetOrCreateScriptingWrapper(plain), GetOrCreateScriptingWrapper(shared)}));
    const Lines expected = {"own Default (Instance) True True", "made Ice True 0.250", "copy Ice (Instance) True 0.250 True True", "obsolete 0.000",
        "cleared True"};
    EXPECT_EQ(expected, Take());
    // Instance ID 0 stands for no material, so the script's clearing reached the native collider.
    EXPECT_EQ(0, shared->GetMaterial());
}

// Each joint sits on a body of its own, and the scripts log the values as they read them back. The
// numbers within a logged record differ from one another, so two swapped fields would show.
TEST_F(PhysicsScripting, AJointsValuesAndConnectedBodyRoundTrip)
{
    PhysicsWorld world;
    GameObject* first = world.MakeObject("First", Vector3f(0, 0, 0));
    world.AddBox(first, Vector3f(1, 1, 1));
    world.Add<Rigidbody>(first);
    SpringJoint* joint = world.Add<SpringJoint>(first);
    GameObject* second = world.MakeObject("Second", Vector3f(0, 3, 0));
    world.AddBox(second, Vector3f(1, 1, 1));
    Rigidbody* other = world.Add<Rigidbody>(second);
    EXPECT_EQ("", Call("Joints", {GetOrCreateScriptingWrapper(joint), GetOrCreateScriptingWrapper(other)}));
    EXPECT_EQ((Lines{"spring 40.000 2.000 100.000 1.000 True", "unconnected True"}), Take());
    EXPECT_EQ(0, joint->GetConnectedBody());

    // The hinge's records cross word for word.
    GameObject* third = world.MakeObject("Third", Vector3f(5, 0, 0));
    world.AddBox(third, Vector3f(1, 1, 1));
    world.Add<Rigidbody>(third);
    HingeJoint* hinge = world.Add<HingeJoint>(third);
    EXPECT_EQ("", Call("Hinge", {GetOrCreateScriptingWrapper(hinge)}));
    EXPECT_EQ((Lines{"limits -30.000 45.000 0.500 0.250 0.125 True", "motor 90.000 10.000 1"}), Take());
    // The same 45 as in the limits line, read from the native joint, which rules out a value that
    // merely stayed in the managed record.
    EXPECT_FLOAT_EQ(45.0f, hinge->GetLimits().max);

    GameObject* fourth = world.MakeObject("Fourth", Vector3f(9, 0, 0));
    world.AddBox(fourth, Vector3f(1, 1, 1));
    world.Add<Rigidbody>(fourth);
    ConfigurableJoint* configurable = world.Add<ConfigurableJoint>(fourth);
    EXPECT_EQ("", Call("Configurable", {GetOrCreateScriptingWrapper(configurable)}));
    EXPECT_EQ((Lines{"drive 5.000 0.500 20.000 motion 1 limit 0.750"}), Take());
}

TEST_F(PhysicsScripting, AControllersScriptReceivesOnControllerColliderHit)
{
    PhysicsWorld world;
    MessageHandlers* table = GetMessageHandlers();
    // Comes before the table is built, so that the script component's handlers are there to be
    // entered in it.
    MonoBehaviour::InitializeClass();
    table->BuildMessageHandlerTable();
    SetControllerColliderHitProvider(NewManagedControllerColliderHit);
    GameObject* floor = world.MakeObject("Floor", Vector3f(0, -0.5f, 0));
    world.AddBox(floor, Vector3f(10, 1, 10));
    // The floor is 1 high and centred at y = -0.5, so its top lies at 0. Moving down by 1 from 1.2
    // would bring the player's origin to 0.2, and the controller's lower part meets the floor on
    // the way.
    GameObject* player = world.MakeObject("Player", Vector3f(0, 1.2f, 0));
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    MonoClass* klass = MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Physics3D", "ControllerHitReporter");
    ASSERT_NE(nullptr, klass);
    behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
    ASSERT_TRUE(behaviour->CreateManagedInstance(true));
    player->AddComponentInternal(behaviour);
    CharacterController* controller = world.Add<CharacterController>(player);
    Take();
    controller->Move(Vector3f(0, -1, 0));
    // Only the first line is compared, since one move may report more than one hit.
    const Lines lines = Take();
    ASSERT_FALSE(lines.empty()) << "no hit reached the script";
    EXPECT_EQ("hit Floor normal 1.00 controller True down True", lines[0]);
    // The provider is a global hook and would outlast the test. The component then leaves its
    // object before it is deleted, so that the player keeps no pointer to freed memory.
    SetControllerColliderHitProvider(nullptr);
    player->RemoveComponentAtIndex(size_t(player->GetComponentIndex(behaviour)));
    DeleteObject(behaviour);
}

TEST_F(PhysicsScripting, AFallingBodysScriptReceivesItsCollisionAndTheCacheFollowsReloads)
{
    PhysicsWorld world;
    MessageHandlers* table = GetMessageHandlers();
    MonoBehaviour::InitializeClass();
    table->BuildMessageHandlerTable();
    // Both hooks are needed for the script's argument: one makes the managed collision, the other
    // turns the message's data into what the script method receives.
    SetManagedCollisionProvider(NewManagedCollision);
    SetScriptCollision3DArgumentFunction(ToManagedCollision);

    GameObject* ground = world.MakeObject("Ground", Vector3f(0, -0.5f, 0));
    world.AddBox(ground, Vector3f(10, 1, 10));
    // The crate's underside starts at 1.0 - 0.5 = 0.5 and the ground's top is at 0, which leaves
    // the half metre of fall that the expected speed rests on: the root of 2 * 9.81 * 0.5 is about
    // 3.13.
    GameObject* crate = world.MakeObject("Crate", Vector3f(0, 1.0f, 0));
    world.AddBox(crate, Vector3f(1, 1, 1));
    world.Add<Rigidbody>(crate);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    MonoClass* klass = MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Physics3D", "CollisionReporter");
    ASSERT_NE(nullptr, klass);
    behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
    ASSERT_TRUE(behaviour->CreateManagedInstance(true));
    crate->AddComponentInternal(behaviour);
    Take();

    // Stops at the first logged line, so later contacts cannot add to the log; the limit of 40
    // steps ends the loop when no message arrives.
    for (int i = 0; i < 40 && MonoTestRuntime::Get().GetTestLogLines().empty(); ++i)
        world.Step();
    const Lines lines = Take();
    ASSERT_EQ(1u, lines.size()) << "no collision reached the script";
    // Half a metre of fall: about 3.1 m/s; the normal (+y) seen from the crate, side 0 or 1 alike.
    EXPECT_EQ(0u, lines[0].find("enter Ground speed 3.")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("contacts True normal 0.00 this Crate")) << lines[0];

    PhysicsScriptingClasses* before = GetPhysicsScriptingClasses();
    ASSERT_NE(nullptr, before);
    MonoClass* collision = MonoTestRuntime::Get().FindClass(m_ModuleImage, "KavriEngine", "Collision");
    EXPECT_EQ(collision, before->collision);
    EXPECT_EQ(MonoTestRuntime::Get().FindClass(m_ModuleImage, "KavriEngine", "RaycastHit"), before->raycastHit);
    // The callbacks are run by hand and the test unloads no assembly in between. The class pointer
    // looked up before therefore stays valid and must turn up again in the rebuilt cache.
    RunBeforeAssemblyUnloadCallbacks(m_Manager->GetCommonManagedClassTable());
    RunAfterAssemblyLoadCallbacks(m_Manager->GetCommonManagedClassTable());
    PhysicsScriptingClasses* after = GetPhysicsScriptingClasses();
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(collision, after->collision);
    EXPECT_NE(nullptr, after->raycast);
    EXPECT_NE(nullptr, after->controllerColliderHit);

    SetScriptCollision3DArgumentFunction(nullptr);
    SetManagedCollisionProvider(nullptr);
    crate->RemoveComponentAtIndex(size_t(crate->GetComponentIndex(behaviour)));
    DeleteObject(behaviour);
}
