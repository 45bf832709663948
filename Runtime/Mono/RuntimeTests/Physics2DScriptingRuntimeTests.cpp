// The 2D physics module against the real latest runtime: a C# script (KavriTest.Physics2D
// .CollisionReporter) on a ball receives OnCollisionEnter2D and OnCollisionExit2D with its
// Collision2D, reads the record's properties (relative velocity, contacts, colliders) through
// the module's internal calls, and after an assembly reload the module's class cache is built
// again from the loaded assemblies and delivers the next collision.
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
class Physics2DScripting : public ModuleScriptingTest
{
protected:
    Physics2DScripting()
        : ModuleScriptingTest("KavriEngine.Physics2DModule.dll", "KavriTestPhysics2DFixtures.dll", RegisterPhysics2DInternalCalls,
              FreePhysics2DScriptingClasses)
    {
    }

    // The world with the handler table the player builds: the 2D classes' handlers and the script
    // components' fallback.
    void BuildMessageTable()
    {
        MessageHandlers* table = GetMessageHandlers();
        table->Initialize(&kTypeRecordObject, GetTypeRegistry());
        table->ClearMessageHandlers();
        Rigidbody2D::InitializeClass();
        Collider2D::InitializeClass();
        MonoBehaviour::InitializeClass();
        table->BuildMessageHandlerTable();
    }

    MonoBehaviour* AttachReporter(Physics2DWorld& world, GameObject* gameObject)
    {
        MonoBehaviour* behaviour =
            static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        MonoClass* klass = MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.Physics2D", "CollisionReporter");
        EXPECT_NE(nullptr, klass);
        behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, behaviour, 0));
        EXPECT_TRUE(behaviour->CreateManagedInstance(true));
        gameObject->AddComponentInternal(behaviour);
        m_Behaviours.push_back(behaviour->GetInstanceID());
        return behaviour;
    }

    void DetachReporters()
    {
        for (int32_t id : m_Behaviours)
            if (Object* object = FindObjectByInstanceID(id))
            {
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
                if (GameObject* gameObject = behaviour->GetGameObjectPtr())
                    gameObject->RemoveComponentAtIndex(size_t(gameObject->GetComponentIndex(behaviour)));
                DeleteObject(object);
            }
        m_Behaviours.clear();
    }

    // Two balls meeting at 2 units/s, then pulled apart: enter and exit.
    void Collide(Physics2DWorld& world, GameObject* still, GameObject* moving)
    {
        Box2DWorld& layer = *world.manager->GetLayerWorld();
        Rigidbody2D* stillBody = Physics2DWorld::BodyOf(still);
        layer.SetTransform(stillBody->GetBody(), b2Vec2(0, 0), 0);
        stillBody->GetBody()->SetLinearVelocity(b2Vec2(0, 0));
        Rigidbody2D* body = Physics2DWorld::BodyOf(moving);
        layer.SetTransform(body->GetBody(), b2Vec2(0.9f, 0), 0);
        body->GetBody()->SetLinearVelocity(b2Vec2(-2, 0));
        layer.Step(0.02f, 8, 3);
        world.manager->ProcessContacts(nullptr, true);
        layer.SetTransform(body->GetBody(), b2Vec2(5, 0), 0);
        body->GetBody()->SetLinearVelocity(b2Vec2(0, 0));
        layer.Step(0.02f, 8, 3);
        world.manager->ProcessContacts(nullptr, true);
    }

    std::vector<int32_t> m_Behaviours;
};
}

TEST_F(Physics2DScripting, AScriptReceivesItsCollision2DAndTheCacheIsRebuiltAfterAReload)
{
    Physics2DWorld world(false);
    BuildMessageTable();
    world.settings->SetGravity(Vector2f(0, 0));
    GameObject* still = world.MakeBall("Still", Vector3f(0, 0, 0), 0.5f);
    GameObject* moving = world.MakeBall("Moving", Vector3f(5, 0, 0), 0.5f);
    AttachReporter(world, moving);
    Take();

    Collide(world, still, moving);
    const Lines first = Take();
    ASSERT_EQ(2u, first.size()) << (first.empty() ? "no message reached the script" : first[0]);
    // The other ball's velocity minus the receiver's; the contact's normal from the record's
    // collider (the other ball) towards the receiver.
    EXPECT_EQ("enter velocity 2.00 enabled True contacts 1 normal 1.00 collider True other True", first[0]);
    EXPECT_EQ(0u, first[1].find("exit velocity")) << first[1];

    // The class cache follows the assemblies: freed before they unload, built again after.
    Physics2DScriptingClasses* before = GetPhysics2DScriptingClasses();
    ASSERT_NE(nullptr, before);
    MonoClass* collision = MonoTestRuntime::Get().FindClass(m_ModuleImage, "KavriEngine", "Collision2D");
    ASSERT_NE(nullptr, collision);
    EXPECT_EQ(collision, before->collision2DClass);
    RunBeforeAssemblyUnloadCallbacks(m_Manager->GetCommonManagedClassTable());
    RunAfterAssemblyLoadCallbacks(m_Manager->GetCommonManagedClassTable());
    Physics2DScriptingClasses* after = GetPhysics2DScriptingClasses();
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(collision, after->collision2DClass);
    EXPECT_EQ(MonoTestRuntime::Get().FindClass(m_ModuleImage, "KavriEngine", "ContactPoint2D"), after->contactPoint2DClass);

    Collide(world, still, moving);
    const Lines second = Take();
    ASSERT_EQ(2u, second.size());
    EXPECT_EQ(first[0], second[0]) << "the rebuilt cache makes the same record";
    DetachReporters();
}
