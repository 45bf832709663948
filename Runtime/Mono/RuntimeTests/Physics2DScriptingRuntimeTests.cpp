// The 2D physics module against the real latest runtime: a C# script (KavriTest.Physics2D
// .CollisionReporter) on a ball receives OnCollisionEnter2D and OnCollisionExit2D with its
// Collision2D, reads the record's properties (relative velocity, contacts, colliders) through
// the module's internal calls, and after an assembly reload the module's class cache is built
// again from the loaded assemblies and delivers the next collision.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingSeamInstalls.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ExecutionOrderTable.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Testing/MonoTestRuntime.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
typedef std::vector<std::string> Lines;

const char kModuleAssembly[] = "KavriEngine.Physics2DModule.dll";
const char kFixturesAssembly[] = "KavriTestPhysics2DFixtures.dll";

MonoImage* OpenImage(const std::string& path)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), path.c_str());
    return assembly != nullptr ? runtime.Table().mono_assembly_get_image(assembly) : nullptr;
}

class Physics2DScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (RunningUnderEmulator())
            GTEST_SKIP() << "the managed runtime runs on the host build only";
        KAVRI_REQUIRE_MONO_RUNTIME();
        m_Manager = CreateFixtureScriptManager();
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The module's assembly ships in the data folder; its test scripts come from the build.
        m_ModuleImage = OpenImage(runtime.GetDataFolder() + "/Managed/" + kModuleAssembly);
        m_FixturesImage = OpenImage(std::string(KAVRI_MANAGED_ENGINE_FOLDER) + "/" + kFixturesAssembly);
        ASSERT_NE(nullptr, m_ModuleImage);
        ASSERT_NE(nullptr, m_FixturesImage);
        FixtureImageTable& table = GetFixtureImageTable();
        table.names.push_back(EngineString(kModuleAssembly));
        table.images.push_back(m_ModuleImage);
        table.names.push_back(EngineString(kFixturesAssembly));
        table.images.push_back(m_FixturesImage);
        m_Manager->RebuildTypeTables();
        InstallScriptingRuntimeSeams();
        // As every start of the scripting domain does for the module.
        RegisterPhysics2DInternalCalls();
        // The 2D messages are numbered with the engine's before any script's method table exists.
        FinalizeMessageIdentifiers();
        BehaviourCleanupClass();
        BehaviourInitializeClass();
        CreateExecutionOrderTable();
        m_Delayed = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
        Object::AssignInstanceID(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, m_Delayed);
        MonoTestRuntime::Get().ClearTestLog();
    }
    void TearDown() override
    {
        if (m_Manager == nullptr)
            return;
        if (m_Delayed != nullptr)
            DeleteObject(m_Delayed);
        SetManagerByIndex(kManagerDelayedCallManager, nullptr);
        BehaviourCleanupClass();
        DestroyExecutionOrderTable();
        FreePhysics2DScriptingClasses();
        RemoveScriptingRuntimeSeams();
        DestroyFixtureScriptManager(m_Manager);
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

    Lines Take()
    {
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    MonoManager* m_Manager = nullptr;
    MonoImage* m_ModuleImage = nullptr;
    MonoImage* m_FixturesImage = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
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
