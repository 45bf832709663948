// The navigation module's internal calls against the real latest runtime and our assembly: every
// call of the six groups names a method of "KavriEngine.AIModule.dll" in its group order, the
// records that cross as plain memory have the native layouts, and C# scripts (KavriTest.AI) meet
// the exception conventions, run queries, drive an agent and build navigation data at run time.
#include "Modules/AI/Bindings/AIBindings.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Manager/AIManagedTypes.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The fixture takes a single registration function, so the object calls that scripts need beside
// the navigation calls are joined to them here.
void RegisterAIScriptingCalls()
{
    RegisterAIBindings();
    RegisterObjectBindings();
}

class AIScripting : public ModuleScriptingTest
{
protected:
    AIScripting() : ModuleScriptingTest("KavriEngine.AIModule.dll", "KavriTestAIFixtures.dll", RegisterAIScriptingCalls, ReleaseAIManagedTypes) {}

    // The tests expect an empty string back from a script that ran through, also when the script
    // itself met exceptions. The lines the script wrote are fetched separately with Take().
    std::string Call(const char* method, std::initializer_list<void*> arguments) { return CallFixtureMethod("KavriTest.AI", "NavigationScripting", method, arguments); }
    MonoClass* ModuleClass(const std::string& name) { return MonoTestRuntime::Get().FindClass(m_ModuleImage, "KavriEngine.AI", name.c_str()); }
};
}

TEST_F(AIScripting, EveryCallNamesAMethodOfOurAssemblyInGroupOrder)
{
    int groupCount = 0;
    const AIBindingGroup* groups = GetAIBindingGroups(groupCount);
    // The order is part of the expectation, since the loop compares group by group. The counts add
    // up to the total checked at the end: 6 + 75 + 45 + 8 + 19 + 21 = 174.
    const std::vector<std::pair<std::string, int>> expected = {{"RegisterNavMeshPathBindings", 6}, {"RegisterNavMeshAgentBindings", 75},
        {"RegisterNavMeshBindings", 45}, {"RegisterNavMeshBuilderBindings", 8}, {"RegisterOffMeshLinkBindings", 19}, {"RegisterNavMeshObstacleBindings", 21}};
    // Asserted before the loop, because the group index is also used on the expected list and a
    // longer group table would read past its end.
    ASSERT_EQ(int(expected.size()), groupCount);
    int total = 0;
    for (int g = 0; g < groupCount; ++g)
    {
        EXPECT_EQ(expected[size_t(g)].first, groups[g].registrar);
        EXPECT_EQ(expected[size_t(g)].second, groups[g].count) << groups[g].registrar;
        total += groups[g].count;
        for (int i = 0; i < groups[g].count; ++i)
        {
            const std::string name = groups[g].entries[i].name;
            const std::string prefix = "KavriEngine.AI.";
            ASSERT_EQ(0u, name.find(prefix)) << name;
            const size_t colons = name.find("::");
            ASSERT_NE(std::string::npos, colons) << name;
            // For "KavriEngine.AI.NavMeshPath::.ctor" the prefix is 15 characters long and the
            // colons stand at 26, so the class is the 11 characters "NavMeshPath" and the method,
            // from 28 on, is ".ctor".
            const std::string klass = name.substr(prefix.size(), colons - prefix.size());
            const std::string method = name.substr(colons + 2);
            MonoClass* managed = ModuleClass(klass);
            ASSERT_NE(nullptr, managed) << name;
            // The registered name carries no parameter list, so -1 is passed in place of a
            // parameter count and the check is on the name alone.
            EXPECT_NE(nullptr, FindManagedMethodByName(managed, method.c_str(), -1)) << name << ": no such method in our assembly";
            EXPECT_NE(nullptr, groups[g].entries[i].function) << name;
        }
    }
    EXPECT_EQ(174, total);
    // The path and data groups lead: the agent group's first call, the NavMesh group's data head.
    EXPECT_STREQ("KavriEngine.AI.NavMeshPath::.ctor", groups[0].entries[0].name);
    EXPECT_STREQ("KavriEngine.AI.NavMeshData::Internal_Create", groups[2].entries[0].name);
}

TEST_F(AIScripting, PlainRecordsHaveTheNativeLayouts)
{
    int count = 0;
    const AIRecordLayout* layouts = GetAIRecordLayouts(count);
    for (int r = 0; r < count; ++r)
    {
        MonoClass* managed = ModuleClass(layouts[r].managedClass);
        ASSERT_NE(nullptr, managed) << layouts[r].managedClass;
        // A value type's instance size counts the boxed header.
        EXPECT_EQ(layouts[r].size, g_MonoFunctions.mono_class_instance_size(managed) - int(kManagedFirstFieldOffset)) << layouts[r].managedClass;
        // The field list has no count; an entry with a null name ends it.
        for (int f = 0; layouts[r].fields[f].name != nullptr; ++f)
        {
            MonoClassField* field = FindManagedField(managed, layouts[r].fields[f].name);
            ASSERT_NE(nullptr, field) << layouts[r].managedClass << "." << layouts[r].fields[f].name;
            // Managed offsets are measured from the start of the object and native ones from the
            // start of the record, so the header is taken off: a field at kManagedFirstFieldOffset
            // is compared with native offset 0.
            EXPECT_EQ(layouts[r].fields[f].offset, GetManagedFieldOffset(field) - int(kManagedFirstFieldOffset))
                << layouts[r].managedClass << "." << layouts[r].fields[f].name;
        }
    }
}

TEST_F(AIScripting, ScriptsMeetTheConventionsQueryDriveAnAgentAndBuildAtRunTime)
{
    // Declared before the scene objects and therefore destroyed after them, so the navigation
    // world outlives the agent placed in it.
    NavMeshTest::NavigationWorld world;
    // A transform system of -1 means the agent class has not been set up in this process; the test
    // keeps the set-up from running a second time.
    if (NavMeshAgent::GetTransformSystem() == -1)
        NavMeshAgent::InitializeClass();
    world.manager->AddNavMeshData(world.MakeGridData({{0, 0}, {1, 0}}));
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("walker", nullptr, false);
    // The object gets its position and its agent before it is activated, and only then is the
    // agent required to be on the mesh. The position lies on the grid data added above.
    gameObject->GetTransform()->SetPosition(Vector3f(2, 0, 4));
    NavMeshAgent* agent = objects.Make<NavMeshAgent>();
    gameObject->AddComponentInternal(agent);
    gameObject->Activate();
    // The scripts below print what the agent answers, so without a place on the mesh all their
    // expected lines would fail for the same single reason.
    ASSERT_TRUE(agent->IsOnNavMesh());
    MonoObject* managedAgent = GetOrCreateScriptingWrapper(agent);
    ASSERT_NE(nullptr, managedAgent);

    EXPECT_EQ("", Call("Agent", {managedAgent}));
    // The output is taken after every script call, so each comparison sees the lines of that call
    // alone.
    EXPECT_EQ((Lines{"agent True 5.00 5 True False True", "destination True True", "link False 0.00"}), Take());
    EXPECT_EQ("", Call("Queries", {}));
    const Lines queries = Take();
    // The size is asserted because the lines are then read by index from 0 to 6.
    ASSERT_EQ(7u, queries.size());
    EXPECT_EQ("sample True 4.00 0.00 4.00 1.00 1", queries[0]);
    EXPECT_EQ("fresh path PathInvalid 0", queries[1]);
    // A find result of 0 means the line starts with this text. What follows it on the line is left
    // open and printed when the check fails.
    EXPECT_EQ(0u, queries[2].find("path True PathComplete 1.00 14.00")) << queries[2];
    EXPECT_EQ("non alloc 0", queries[3]);
    EXPECT_EQ("unknown settings -1 ''", queries[4]);
    EXPECT_EQ("clamped 0.00 0", queries[5]);
    EXPECT_EQ("triangulation True True", queries[6]);

    // Source lists are read through the layout the engine checks when the core library loads.
    const CommonManagedClasses& common = GetCommonManagedClasses();
    ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    EXPECT_EQ("", Call("BuildAtRunTime", {}));
    EXPECT_EQ((Lines{"update True report 0", "built True True 50.00 50.00", "null sources True", "removed False"}), Take());

    // A destroyed agent: its wrapper keeps no native object.
    objects.Disown(agent);
    DestroyObjectHighLevel(agent);
    EXPECT_EQ("", Call("Exceptions", {managedAgent}));
    // All five calls end in a NullReferenceException, but the message differs: some give an empty
    // text and others the text "(null)". The script catches them itself, which is why the call
    // above still returns an empty string.
    EXPECT_EQ((Lines{"speed NullReferenceException ''", "path NullReferenceException '(null)'", "calculate NullReferenceException '(null)'",
                  "add data NullReferenceException ''", "build NullReferenceException ''"}),
        Take());
}
