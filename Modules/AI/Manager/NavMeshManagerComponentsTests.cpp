// The manager's steps that meet the navigation components: registration with the mesh made on
// first need, swap removal that keeps every stored index right, the agent-and-obstacle warning,
// what the components are told when the mesh comes and goes, agents re-pointed at their link
// component's connection, and the obstacles' carving and crowd membership.
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace NavMeshTest;

namespace
{
    // Compared as a whole string, so it must match the logged warning letter for letter, spelling
    // included.
    const char kBothMessage[] = "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";

    // Adding the component also enables and registers it: the tests read manager handles and
    // counts straight after this call, with no further step.
    template<class T>
    T* AddComponent(SceneObjects& objects, GameObject* gameObject)
    {
        T* component = objects.Make<T>();
        gameObject->AddComponentInternal(component);
        return component;
    }

    // Counts exact matches of a full step name since the log was last cleared. Tests therefore
    // clear the log just before the action they measure, or the setup's steps would be counted
    // too.
    int CountSteps(const char* step) { return int(std::count(TraceLog().begin(), TraceLog().end(), std::string(step))); }
}

// Follows one manager through agents, obstacles and link components in turn. The parts build on
// each other: the two agents left over from the first part stay enabled to the end.
TEST(NavMeshManagerComponents, RegistriesMakeTheMeshOnFirstNeedAndKeepStoredIndicesRight)
{
    NavigationWorld world;
    SceneObjects objects;
    NavMeshManager& manager = *world.manager;

    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 4; ++i)
        agents.push_back(AddComponent<NavMeshAgent>(objects, objects.MakeGameObject("agent")));
    EXPECT_EQ(4, manager.GetAgentCount());
    EXPECT_EQ(nullptr, manager.GetNavMesh()) << "agents alone never make a mesh";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(i, agents[i]->GetManagerHandle());

    // Removing the first moves the last into its place, which learns its new index.
    agents[0]->SetEnabled(false);
    EXPECT_EQ(-1, agents[0]->GetManagerHandle());
    EXPECT_EQ(0, agents[3]->GetManagerHandle());
    // The registry now holds agents 3, 1, 2. Removing the one at index 0 again moves agent 2 there
    // and leaves 2, 1. This shows that an agent which was itself moved is removed by its new index
    // and not by its old one.
    agents[3]->SetEnabled(false);
    EXPECT_EQ(0, agents[2]->GetManagerHandle()) << "the last one moved into the freed place";
    EXPECT_EQ(1, agents[1]->GetManagerHandle());
    EXPECT_EQ(2, manager.GetAgentCount());

    NavMeshObstacle* firstObstacle = AddComponent<NavMeshObstacle>(objects, objects.MakeGameObject("obstacle"));
    ASSERT_NE(nullptr, manager.GetNavMesh()) << "an obstacle makes the mesh";
    NavMeshObstacle* secondObstacle = AddComponent<NavMeshObstacle>(objects, objects.MakeGameObject("obstacle"));
    firstObstacle->SetEnabled(false);
    EXPECT_EQ(0, secondObstacle->GetManagerHandle());
    // The last obstacle goes while two agents are still enabled, so the null mesh below shows that
    // agents do not hold it either.
    secondObstacle->SetEnabled(false);
    EXPECT_EQ(nullptr, manager.GetNavMesh()) << "obstacles never keep the mesh alive";

    OffMeshLink* firstLink = AddComponent<OffMeshLink>(objects, objects.MakeGameObject("link"));
    OffMeshLink* secondLink = AddComponent<OffMeshLink>(objects, objects.MakeGameObject("link"));
    ASSERT_NE(nullptr, manager.GetNavMesh()) << "a link component makes the mesh";
    const int32_t id = manager.AddNavMeshData(world.MakeGridData({{0, 0}}));
    // Removing the only data instance gives the manager an occasion to release the mesh, so what
    // keeps it afterwards is the link components alone.
    manager.RemoveNavMeshData(id);
    EXPECT_NE(nullptr, manager.GetNavMesh()) << "an enabled link component keeps it";
    firstLink->SetEnabled(false);
    EXPECT_EQ(0, secondLink->GetManagerHandle());
    secondLink->SetEnabled(false);
    EXPECT_EQ(nullptr, manager.GetNavMesh());
}

// The warning has to come from whichever component arrives second, so both orders are tried. Each
// case has its own game object and its own capture, which keeps the counts apart.
TEST(NavMeshManagerComponents, AnAgentAndAnObstacleOnOneObjectWarnOncePerAdd)
{
    NavigationWorld world;
    SceneObjects objects;
    struct Case
    {
        const char* name;
        bool agentFirst;
    };
    for (const Case& c : {Case{"agent, then obstacle", true}, Case{"obstacle, then agent", false}})
    {
        GameObject* gameObject = objects.MakeGameObject("both");
        LogTestCapture capture;
        if (c.agentFirst)
        {
            AddComponent<NavMeshAgent>(objects, gameObject);
            AddComponent<NavMeshObstacle>(objects, gameObject);
        }
        else
        {
            AddComponent<NavMeshObstacle>(objects, gameObject);
            AddComponent<NavMeshAgent>(objects, gameObject);
        }
        // The agent also says why it was not placed (no mesh, or no polygon near it).
        const std::vector<std::string> texts = capture.ListenedTexts();
        // This has to be an assertion that stops the test: without a match the search below would
        // give the end position, and reading the captured entry there would run past the array.
        ASSERT_EQ(1, std::count(texts.begin(), texts.end(), std::string(kBothMessage))) << c.name;
        // The texts and the captured entries are in the same order, so the position found in one
        // serves as the index in the other.
        const size_t at = size_t(std::find(texts.begin(), texts.end(), std::string(kBothMessage)) - texts.begin());
        EXPECT_EQ(gameObject->GetInstanceID(), capture.listened[at].instanceID) << c.name;
        // The mode is a set of flags, so only the warning bit is tested and others may be set
        // beside it.
        EXPECT_EQ(unsigned(kLogModeWarning), capture.listened[at].mode & unsigned(kLogModeWarning)) << c.name;
    }
    // The earlier objects with both components still exist here, so silence shows that the check
    // looks at the one game object and not at the registries as a whole.
    LogTestCapture capture;
    AddComponent<NavMeshAgent>(objects, objects.MakeGameObject("alone"));
    const std::vector<std::string> texts = capture.ListenedTexts();
    EXPECT_EQ(0, std::count(texts.begin(), texts.end(), std::string(kBothMessage)));
}

// Uses one component of each kind, so that the log of a cleanup is short enough to compare in
// full.
TEST(NavMeshManagerComponents, ComponentsLearnWhenTheMeshComesAndGoes)
{
    NavigationWorld world;
    SceneObjects objects;
    NavMeshManager& manager = *world.manager;
    AddComponent<NavMeshAgent>(objects, objects.MakeGameObject("agent"));
    NavMeshObstacle* obstacle = AddComponent<NavMeshObstacle>(objects, objects.MakeGameObject("obstacle"));
    OffMeshLink* link = AddComponent<OffMeshLink>(objects, objects.MakeGameObject("link"));
    ASSERT_NE(nullptr, manager.GetNavMesh());
    // The connection is made by hand with the link's instance ID as its user ID, and its reference
    // is stored in the component. The cleanup thus has a real connection to take back.
    link->SetConnectionRef(manager.AddOffMeshConnection(Vector3f(1, 0, 1), Vector3f(3, 0, 3), link->GetInstanceID(), 1, 0, 0));
    ASSERT_NE(0u, link->GetConnectionRef());

    TraceLog().clear();
    manager.CleanupNavMesh();
    const std::vector<std::string> expected = {"NavMeshAgent::RemoveFromCrowd", "NavMeshObstacle::OnNavMeshCleanup", "OffMeshLink::UnregisterConnection",
        "CrowdManager::DetachQueries", "NavMeshManager::CleanupNavMesh"};
    // Comparing the whole log checks the order and also that no further step was traced. The
    // components must let go first, since they still need the mesh; the crowd's queries are
    // detached before the mesh cleanup is logged.
    EXPECT_EQ(expected, TraceLog()) << "in registration order, while the mesh still exists";
    EXPECT_EQ(0u, link->GetConnectionRef());

    TraceLog().clear();
    // The obstacle was never removed from the registry, so it outlives the cleanup and hears of
    // the new mesh without registering again.
    manager.CreateNavMesh();
    EXPECT_EQ(1, CountSteps("NavMeshObstacle::OnNavMeshCreated")) << "every registered obstacle is told";
    (void)obstacle;
}

// An agent stores a connection reference, which goes stale when the component makes a new
// connection. The manager can find the component again through the user ID stored in the old
// connection, so old and new must both exist during the update.
TEST(NavMeshManagerComponents, AgentsOnALinkComponentFollowItsConnection)
{
    NavigationWorld world;
    SceneObjects objects;
    NavMeshManager& manager = *world.manager;
    manager.AddNavMeshData(world.MakeGridData({{0, 0}}));
    OffMeshLink* link = AddComponent<OffMeshLink>(objects, objects.MakeGameObject("link"));
    const uint64_t old = manager.AddOffMeshConnection(Vector3f(1, 0, 1), Vector3f(3, 0, 3), link->GetInstanceID(), 1, 0, 0);
    // The component re-made its connection: the agents still on the old one follow.
    const uint64_t renewed = manager.AddOffMeshConnection(Vector3f(1, 0, 1), Vector3f(3, 0, 3.5f), link->GetInstanceID(), 1, 0, 0);
    link->SetConnectionRef(renewed);
    // A user ID of 0 stands for no owner, so there is no component to follow.
    const uint64_t scripted = manager.AddOffMeshConnection(Vector3f(1, 0, 2), Vector3f(3, 0, 2), 0, 1, 0, 0);
    // The project settings are a live object with a valid instance ID but are not a link
    // component. This catches an update that trusts the ID without checking the kind of object
    // behind it.
    const uint64_t foreign = manager.AddOffMeshConnection(Vector3f(2, 0, 1), Vector3f(2, 0, 3), world.projectSettings->GetInstanceID(), 1, 0, 0);
    // A zero here would turn the first case into the one without a connection, and the test would
    // no longer show a change of reference.
    ASSERT_NE(0u, old);
    ASSERT_NE(0u, renewed);

    struct Case
    {
        const char* name;
        uint64_t current;
        uint64_t after;
    };
    const Case cases[] = {
        {"on the component's old connection", old, renewed},
        {"on a script's connection without an owner", scripted, scripted},
        {"on a connection owned by another kind of object", foreign, foreign},
        {"on no connection", 0, 0},
    };
    std::vector<NavMeshAgent*> agents;
    for (const Case& c : cases)
    {
        agents.push_back(AddComponent<NavMeshAgent>(objects, objects.MakeGameObject(c.name)));
        // The reference is set directly, so no agent has to walk onto a link first.
        agents.back()->SetCurrentOffMeshLinkRef(c.current);
    }
    TraceLog().clear();
    // One update handles all four agents. Only the first may change, from the old reference to the
    // renewed one; the step count of one matches the single registered link component.
    manager.Update();
    EXPECT_EQ(1, CountSteps("OffMeshLink::UpdateIfNeeded"));
    for (size_t i = 0; i < agents.size(); ++i)
        EXPECT_EQ(cases[i].after, agents[i]->GetCurrentOffMeshLinkRef()) << cases[i].name;
}

// Each case goes through joining, staying and leaving, with the trace cleared between the phases
// so that every count belongs to one of them.
TEST(NavMeshManagerComponents, ObstaclesCarveWhileRestingAndAreCrowdObstaclesOtherwise)
{
    NavigationWorld world;
    SceneObjects objects;
    NavMeshManager& manager = *world.manager;
    struct Case
    {
        const char* name;
        bool carving;
        int32_t state;
        NavMeshObstacleShape shape;
        bool carves;
        const char* crowdShape;
    };
    // With carving on, the state decides: stationary carves, moving joins the crowd, and a third
    // value does neither. With carving off the obstacle joins the crowd even though it is
    // stationary. The shape only selects which crowd call sets the size.
    const Case cases[] = {
        {"a resting carving obstacle carves", true, kNavMeshObstacleStationary, kNavMeshObstacleBox, true, nullptr},
        {"a moving carving obstacle is a crowd box", true, kNavMeshObstacleMoving, kNavMeshObstacleBox, false, "CrowdManager::SetObstacleBox"},
        {"a carving obstacle in another state is neither", true, 2, kNavMeshObstacleBox, false, nullptr},
        {"an obstacle that does not carve is a crowd capsule", false, kNavMeshObstacleStationary, kNavMeshObstacleCapsule, false,
            "CrowdManager::SetObstacleCapsule"},
    };
    for (const Case& c : cases)
    {
        NavMeshObstacle* obstacle = AddComponent<NavMeshObstacle>(objects, objects.MakeGameObject(c.name));
        obstacle->SetCarving(c.carving);
        obstacle->SetCarveState(c.state);
        obstacle->SetShape(c.shape);
        // Cleared after the setters, so that only the steps of the obstacle slot itself are
        // counted.
        TraceLog().clear();
        NavMeshObstacleUpdateCallback();
        EXPECT_EQ(c.carves ? 1 : 0, CountSteps("NavMeshCarving::AddObstacle")) << c.name;
        if (c.crowdShape != nullptr)
        {
            // A crowd obstacle needs three steps in its first frame: it is added, given its motion
            // and given its shape. Each must happen once.
            EXPECT_EQ(1, CountSteps("CrowdManager::AddObstacle")) << c.name;
            EXPECT_EQ(1, CountSteps("CrowdManager::SetObstacleMotion")) << c.name;
            EXPECT_EQ(1, CountSteps(c.crowdShape)) << c.name;
        }
        else
            EXPECT_EQ(0, CountSteps("CrowdManager::AddObstacle")) << c.name;

        // A second frame keeps the membership; leaving it undoes it.
        TraceLog().clear();
        NavMeshObstacleUpdateCallback();
        // Counts cannot be negative, so a sum of 0 means that neither membership was entered a
        // second time.
        EXPECT_EQ(0, CountSteps("NavMeshCarving::AddObstacle") + CountSteps("CrowdManager::AddObstacle")) << c.name;
        TraceLog().clear();
        // Disabling must undo just the membership that was held. It also takes the obstacle out of
        // the registry, so the next case's counts come from its own obstacle alone.
        obstacle->SetEnabled(false);
        EXPECT_EQ(c.carves ? 1 : 0, CountSteps("NavMeshCarving::RemoveObstacle")) << c.name;
        EXPECT_EQ(c.crowdShape != nullptr ? 1 : 0, CountSteps("CrowdManager::RemoveObstacle")) << c.name;
    }

    // A resting carver that starts to move leaves the carving and joins the crowd.
    NavMeshObstacle* mover = AddComponent<NavMeshObstacle>(objects, objects.MakeGameObject("mover"));
    // No state is set before the first update, so this relies on a new obstacle starting out
    // stationary. Otherwise it would not be carving, and the removal expected below could not
    // occur.
    mover->SetCarving(true);
    NavMeshObstacleUpdateCallback();
    mover->SetCarveState(kNavMeshObstacleMoving);
    TraceLog().clear();
    // One update must do both halves of the change. If the obstacle stayed in the carving as well,
    // it would be present in both systems at once.
    NavMeshObstacleUpdateCallback();
    EXPECT_EQ(1, CountSteps("NavMeshCarving::RemoveObstacle"));
    EXPECT_EQ(1, CountSteps("CrowdManager::AddObstacle"));
    (void)manager;
}

// The scale has a different size on each axis and one negative sign, so a wrong axis or a lost
// absolute value shows in the result.
TEST(NavMeshManagerComponents, ObstacleExtentsFollowTheLossyScale)
{
    NavigationWorld world;
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("scaled");
    gameObject->GetTransform()->SetLocalScale(Vector3f(2, -3, 0.5f));
    NavMeshObstacle* obstacle = AddComponent<NavMeshObstacle>(objects, gameObject);
    obstacle->SetExtents(Vector3f(1, 2, 4));
    obstacle->SetShape(kNavMeshObstacleBox);
    // Worked per axis: 1 times 2 is 2, 2 times 3 is 6, and 4 times 0.5 is 2. The sign of the y
    // scale is dropped.
    EXPECT_EQ(Vector3f(2, 6, 2), obstacle->GetScaledExtents()) << "a box per axis, by absolute scale";
    // A new shape fits itself again; the capsule's radius is its x extent, scaled by the larger
    // absolute x or z scale.
    obstacle->SetShape(kNavMeshObstacleCapsule);
    // Set after the shape, because the refit would replace extents given earlier. The radius is 1
    // times the larger of 2 and 0.5, which gives 2 for both x and z; y is 2 times 3, so 6. The z
    // extent of 4 plays no part.
    obstacle->SetExtents(Vector3f(1, 2, 4));
    EXPECT_EQ(Vector3f(2, 6, 2), obstacle->GetScaledExtents());
}
