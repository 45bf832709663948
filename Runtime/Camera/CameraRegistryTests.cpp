// The render-object walk: it holds behaviours that may leave, or go away, while they are called.
// The camera lists: order by depth, the split by target texture, and changes queued while the
// lists are walked.
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Scene/DestroyObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The owners are only compared, never touched, so plain addresses stand in for behaviours.
Behaviour* Owner(int index)
{
    static char owners[8];
    return reinterpret_cast<Behaviour*>(&owners[index]);
}

struct Walk
{
    CameraRegistry registry;
    BehaviourListNode nodes[4];
    std::vector<Behaviour*> called;
    // What the call of an owner does to the list.
    void (*onCall)(Walk&, Behaviour*) = nullptr;
};
Walk* s_Walk = nullptr;

void RecordCall(Behaviour* owner)
{
    s_Walk->called.push_back(owner);
    if (s_Walk->onCall != nullptr)
        s_Walk->onCall(*s_Walk, owner);
}

struct WalkScope
{
    WalkScope(Walk& walk)
    {
        s_Walk = &walk;
        for (int i = 0; i < 3; ++i)
        {
            walk.nodes[i].owner = Owner(i);
            walk.registry.AddRenderObject(walk.nodes[i]);
        }
        walk.nodes[3].owner = Owner(3);
        CameraRegistry::SetRenderObjectProvider(RecordCall);
    }
    ~WalkScope()
    {
        CameraRegistry::SetRenderObjectProvider(nullptr);
        s_Walk = nullptr;
    }
};
}

TEST(CameraRegistry, RenderObjectWalkKeepsItsPlaceWhateverTheCallsChange)
{
    const struct
    {
        const char* name;
        void (*onCall)(Walk&, Behaviour*);
        std::vector<int> expected;
    } cases[] = {
        {"nothing changes", nullptr, {0, 1, 2}},
        {"the first leaves while called", [](Walk& w, Behaviour* o) { if (o == Owner(0)) w.nodes[0].Unlink(); }, {0, 1, 2}},
        {"the first takes the second out", [](Walk& w, Behaviour* o) { if (o == Owner(0)) w.nodes[1].Unlink(); }, {0, 2}},
        {"the last leaves while called", [](Walk& w, Behaviour* o) { if (o == Owner(2)) w.nodes[2].Unlink(); }, {0, 1, 2}},
        // Nodes registered during the walk wait for the next one.
        {"one joins at the end", [](Walk& w, Behaviour* o) { if (o == Owner(1)) w.registry.AddRenderObject(w.nodes[3]); }, {0, 1, 2}},
        {"the first moves to the end", [](Walk& w, Behaviour* o) { if (o == Owner(0) && w.called.size() == 1) w.registry.AddRenderObject(w.nodes[0]); }, {0, 1, 2}},
        // A nested walk sees only the nodes the outer one has called.
        {"a nested walk", [](Walk& w, Behaviour* o) { if (o == Owner(0) && w.called.size() == 1) w.registry.CallRenderObjects(); }, {0, 0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        Walk walk;
        WalkScope scope(walk);
        walk.onCall = c.onCall;
        walk.registry.CallRenderObjects();
        std::vector<Behaviour*> expected;
        for (int index : c.expected)
            expected.push_back(Owner(index));
        EXPECT_EQ(expected, walk.called) << c.name;
        walk.called.clear();
        walk.onCall = nullptr;
        walk.registry.CallRenderObjects();
        EXPECT_FALSE(walk.called.empty()) << c.name << ": the list is whole again for the next walk";
        for (BehaviourListNode& node : walk.nodes)
            node.Unlink();
    }
}

TEST(CameraRegistry, WithoutACallbackOrNodesTheWalkDoesNothing)
{
    CameraRegistry registry;
    EXPECT_FALSE(registry.HasRenderObjects());
    BehaviourListNode node;
    registry.AddRenderObject(node);
    EXPECT_TRUE(registry.HasRenderObjects());
    registry.CallRenderObjects();
    node.Unlink();
    EXPECT_FALSE(registry.HasRenderObjects());
}

TEST(CameraRegistryLifetime, TheGraphicsSettingsClassCallbacksCreateAndDestroyTheRegistryAndTheHaloList)
{
    DestroyCameraRegistry();
    EXPECT_EQ(nullptr, GetCameraRegistryIfPresent());
    EXPECT_EQ(nullptr, GetHaloManager());
    // A clean-up without an initialise before it leaves both absent and does nothing else.
    DestroyCameraRegistry();
    EXPECT_EQ(nullptr, GetCameraRegistryIfPresent());
    EXPECT_EQ(nullptr, GetHaloManager());

    TypeRegistry types;
    RegisterCoreClasses(types);
    const TypeRegistry::ClassCallbacks* graphicsSettings = nullptr;
    for (const TypeRegistry::ClassCallbacks& callbacks : types.GetClassCallbacks())
        if (callbacks.persistentTypeID == 30)
            graphicsSettings = &callbacks;
    ASSERT_NE(nullptr, graphicsSettings);
    EXPECT_EQ(InitializeGraphicsSettingsClass, graphicsSettings->initialize);
    EXPECT_EQ(nullptr, graphicsSettings->postInitialize);
    EXPECT_EQ(CleanupGraphicsSettingsClass, graphicsSettings->cleanup);

    // No settings object is needed: the callbacks only forward.
    ASSERT_EQ(nullptr, GetGraphicsSettingsIfPresent());
    types.InitializeClasses();
    CameraRegistry* registry = GetCameraRegistryIfPresent();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(registry, &GetCameraRegistry());
    EXPECT_EQ(nullptr, registry->GetCurrentCamera());
    EXPECT_FALSE(registry->HasRenderObjects());
    EXPECT_TRUE(registry->GetProjectors().empty());
    ASSERT_NE(nullptr, GetHaloManager());
    EXPECT_EQ(0u, GetHaloManager()->GetEntryCount());

    types.CleanupClasses();
    EXPECT_EQ(nullptr, GetCameraRegistryIfPresent());
    EXPECT_EQ(nullptr, GetHaloManager());
}

TEST(CameraRegistryLifetime, CodeOutsideTheEnginesLifeGetsARegistryOnFirstUse)
{
    DestroyCameraRegistry();
    CameraRegistry& made = GetCameraRegistry();
    EXPECT_EQ(&made, GetCameraRegistryIfPresent());
    EXPECT_NE(nullptr, GetHaloManager());
    // Creating again keeps the one there is.
    CreateCameraRegistry();
    EXPECT_EQ(&made, GetCameraRegistryIfPresent());
    DestroyCameraRegistry();
    EXPECT_EQ(nullptr, GetCameraRegistryIfPresent());
}

TEST(CameraRegistry, CameraListsKeepDepthOrderSplitByTargetTextureAndWaitOutAWalk)
{
    SceneObjects objects;
    CameraRegistry registry;
    const float depths[] = {2.0f, -1.0f, 2.0f, 0.5f};
    std::vector<Camera*> cameras;
    for (float depth : depths)
    {
        cameras.push_back(MakeTestCamera(objects));
        cameras.back()->SetDepth(depth);
    }
    auto ids = [&](std::initializer_list<int> indices) {
        std::vector<int32_t> out;
        for (int i : indices)
            out.push_back(cameras[size_t(i)]->GetInstanceID());
        return out;
    };
    auto screen = [&]() { return std::vector<int32_t>(registry.GetScreenCameras().begin(), registry.GetScreenCameras().end()); };
    for (Camera* camera : cameras)
        registry.AddCamera(camera);
    EXPECT_EQ(ids({1, 3, 0, 2}), screen()) << "ascending by depth, an equal depth behind";

    // Added again after a change of settings, a camera moves to its new place.
    cameras[1]->SetDepth(3.0f);
    registry.AddCamera(cameras[1]);
    EXPECT_EQ(ids({3, 0, 2, 1}), screen());

    registry.BeginCameraIteration();
    registry.RemoveCamera(cameras[3]);
    registry.AddCamera(cameras[3]);
    registry.RemoveCamera(cameras[0]);
    registry.BeginCameraIteration();
    registry.EndCameraIteration();
    EXPECT_EQ(ids({3, 0, 2, 1}), screen()) << "unchanged until the outermost walk ends";
    registry.EndCameraIteration();
    EXPECT_EQ(ids({3, 2, 1}), screen()) << "the removal was undone by the later addition";

    // Removals apply before additions, whatever order they came in.
    registry.BeginCameraIteration();
    registry.AddCamera(cameras[0]);
    registry.RemoveCamera(cameras[2]);
    registry.EndCameraIteration();
    EXPECT_EQ(ids({3, 0, 1}), screen());
    registry.RemoveCamera(cameras[0]);

    // A camera with a target texture is listed apart.
    cameras[2]->SetTargetBuffers(77, 0, nullptr, nullptr, nullptr);
    registry.AddCamera(cameras[2]);
    EXPECT_EQ(ids({3, 1}), screen());
    EXPECT_EQ(ids({2}), std::vector<int32_t>(registry.GetTextureCameras().begin(), registry.GetTextureCameras().end()));
    EXPECT_TRUE(registry.IsCameraListed(cameras[2]->GetInstanceID()));
    EXPECT_FALSE(registry.IsCameraListed(cameras[0]->GetInstanceID()));
    for (Camera* camera : cameras)
        camera->CleanupBeforeDestroy();
}

// Three screen cameras of depths 0, -1 and 0, added in that order, render -1, then the two of
// depth 0 in the order they came.
TEST(CameraRegistry, EqualDepthsKeepTheOrderOfAddition)
{
    SceneObjects objects;
    CameraRegistry registry;
    std::vector<Camera*> cameras;
    for (float depth : {0.0f, -1.0f, 0.0f})
    {
        cameras.push_back(MakeTestCamera(objects));
        cameras.back()->SetDepth(depth);
        registry.AddCamera(cameras.back());
    }
    const std::vector<int32_t> expected = {cameras[1]->GetInstanceID(), cameras[0]->GetInstanceID(), cameras[2]->GetInstanceID()};
    EXPECT_EQ(expected, std::vector<int32_t>(registry.GetScreenCameras().begin(), registry.GetScreenCameras().end()));
    for (Camera* camera : cameras)
        camera->CleanupBeforeDestroy();
}

// Removing the current camera outside a walk makes the first screen camera current, or none;
// inside a walk it stays current until the walk ends. A destroyed current camera answers none.
TEST(CameraRegistry, TheCurrentCameraFallsBackToTheFirstScreenCamera)
{
    SceneObjects objects;
    CameraRegistry registry;
    Camera* first = MakeTestCamera(objects);
    Camera* second = MakeTestCamera(objects);
    second->SetDepth(1.0f);
    registry.AddCamera(first);
    registry.AddCamera(second);
    registry.SetCurrentCamera(second);
    registry.BeginCameraIteration();
    registry.RemoveCamera(second);
    EXPECT_EQ(second, registry.GetCurrentCamera()) << "no change inside a walk";
    registry.EndCameraIteration();
    EXPECT_EQ(first, registry.GetCurrentCamera());
    registry.RemoveCamera(first);
    EXPECT_EQ(nullptr, registry.GetCurrentCamera()) << "no screen camera left";

    registry.AddCamera(first);
    registry.SetCurrentCamera(first);
    const int32_t id = first->GetInstanceID();
    first->CleanupBeforeDestroy();
    DestroyObjectImmediate(first->GetGameObjectPtr(), false);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    EXPECT_EQ(nullptr, registry.GetCurrentCamera()) << "a destroyed camera is not current";
    second->CleanupBeforeDestroy();
}
