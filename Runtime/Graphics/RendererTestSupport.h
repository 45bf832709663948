// Test helper: a concrete renderer that records its visibility notifications, a scene renderer
// table installed for the length of a test, and an occlusion provider made of plain arrays.
#pragma once

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererTestTypes.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline TypeRecord& TestRendererType()
{
    static TypeRecord record;
    return RegisterTestRendererClass(record, "TestRenderer", 931401);
}

inline std::vector<std::string>& TestRendererEvents()
{
    static std::vector<std::string> events;
    return events;
}

class TestRenderer : public Renderer
{
public:
    explicit TestRenderer(MemLabel label, uint8_t type = kRendererTypeMesh) : Renderer(label, type) {}
    const TypeRecord* GetType() const override { return &TestRendererType(); }
    // A node carrying only the renderer's instance id when writesNode is set, else none.
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override
    {
        if (!writesNode)
            return -1;
        RenderNode& node = queue.GetNode(request.nodeIndex);
        node = RenderNode();
        node.rendererInstanceID = GetInstanceID();
        return request.nodeIndex;
    }
    void BecameVisible() override
    {
        Renderer::BecameVisible();
        TestRendererEvents().push_back("visible " + name);
        if (onVisible)
            onVisible(*this);
    }
    void BecameInvisible() override
    {
        // The entry is already gone when a removal sends this.
        TestRendererEvents().push_back("invisible " + name + (IsInScene() ? " registered" : ""));
        Renderer::BecameInvisible();
    }

    std::string name;
    bool writesNode = false;
    void (*onVisible)(TestRenderer&) = nullptr;
};

class TestLineRenderer : public TestRenderer
{
public:
    explicit TestLineRenderer(MemLabel label) : TestRenderer(label, kRendererTypeLine) {}
};

// Installs a fresh table (and restores the previous one).
class ScopedSceneRendererTable
{
public:
    ScopedSceneRendererTable() : m_Previous(GetSceneRendererTable()) { SetSceneRendererTable(&table); }
    ~ScopedSceneRendererTable() { SetSceneRendererTable(m_Previous); }
    SceneRendererTable table;

private:
    SceneRendererTable* m_Previous;
};

// Occlusion data as arrays: user values per object and the scenes' static renderer id lists.
class FakeSceneOcclusion : public SceneOcclusionProvider
{
public:
    struct Scene
    {
        int32_t firstIndex;
        std::vector<int32_t> ids;
    };

    FakeSceneOcclusion() : m_Previous(GetSceneOcclusionProvider()) { SetSceneOcclusionProvider(this); }
    ~FakeSceneOcclusion() override { SetSceneOcclusionProvider(m_Previous); }

    const void* GetActiveOcclusionData() override { return present ? this : nullptr; }
    int GetRendererCount(const void*) override { return rendererCount; }
    int GetLoadedSceneCount(const void*) override { return static_cast<int>(scenes.size()); }
    bool GetLoadedSceneRenderers(const void*, int scene, int32_t& firstIndex, const int32_t*& ids, int32_t& count) override
    {
        firstIndex = scenes[scene].firstIndex;
        ids = scenes[scene].ids.data();
        count = static_cast<int32_t>(scenes[scene].ids.size());
        return true;
    }
    int GetObjectCount(const void*) override { return static_cast<int>(userValues.size()); }
    int32_t GetObjectUserValue(const void*, int objectIndex) override { return userValues[objectIndex]; }
    void* CreatePortalState(const void*) override
    {
        ++portalStates;
        return &portalStates;
    }
    void FreePortalState(void*) override { --portalStates; }
    void SetPortalOpen(const void*, void*, int portalIndex, bool open) override { portals.push_back(open ? portalIndex : -portalIndex - 1); }

    bool present = true;
    int rendererCount = 0;
    std::vector<Scene> scenes;
    std::vector<int32_t> userValues;
    int portalStates = 0;
    std::vector<int> portals;

private:
    SceneOcclusionProvider* m_Previous;
};

// A game object with a test renderer, registered when the object is active.
inline TestRenderer* MakeTestRenderer(SceneObjects& objects, const char* name, bool active = true)
{
    GameObject* gameObject = objects.MakeGameObject(name, nullptr, false);
    TestRenderer* renderer = objects.Make<TestRenderer>();
    renderer->name = name;
    gameObject->AddComponentInternal(renderer);
    if (active)
        gameObject->Activate();
    return renderer;
}

// A job queue with the parameter's worker count, a fresh table and a fresh update registry for the
// length of a test; the scene objects go before the registry.
class RendererJobsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        TestRendererType();
        m_Watchdog = std::make_unique<JobTestWatchdog>("renderer jobs test", 120);
        CreateJobQueue("Renderer Jobs", "Renderer Worker", GetParam());
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        m_PreviousRegistry = GetRendererUpdateRegistry();
        m_Registry = std::make_unique<RendererUpdateRegistry>();
        SetRendererUpdateRegistry(m_Registry.get());
        TestRendererEvents().clear();
    }
    void TearDown() override
    {
        m_Objects.reset();
        m_Registry.reset();
        SetRendererUpdateRegistry(m_PreviousRegistry);
        GetTransformChangeDispatch()->ConsumeChanges(~uint64_t(0));
        DestroyJobQueue();
        m_Watchdog.reset();
    }
    SceneRendererTable& Table() { return m_Table.table; }

    std::unique_ptr<JobTestWatchdog> m_Watchdog;
    std::unique_ptr<SceneObjects> m_Objects = std::make_unique<SceneObjects>();
    ScopedSceneRendererTable m_Table;
    std::unique_ptr<RendererUpdateRegistry> m_Registry;
    RendererUpdateRegistry* m_PreviousRegistry = nullptr;
};
