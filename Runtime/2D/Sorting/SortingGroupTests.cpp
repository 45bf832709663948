// Sorting groups: the members' sort, the orders a group gives its renderers and nested groups, the
// reactions to disabling, the member limit, the manager's swap-remove and records, and the stored
// form.
#include "Runtime/2D/Sorting/SortingGroup.h"
#include "Runtime/2D/Sorting/SortingGroupSort.h"

#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
struct Item
{
    uint32_t key;
    int tag;
};

std::vector<uint32_t> Keys(const std::vector<Item>& items)
{
    std::vector<uint32_t> keys;
    for (const Item& item : items)
        keys.push_back(item.key);
    return keys;
}

void Sort(std::vector<Item>& items)
{
    SortSortingGroupEntries(items.data(), items.data() + items.size(), [](const Item& item) { return item.key; });
}
}

TEST(SortingGroupSort, SortsEveryShapeAndKeepsEqualKeysInSmallRanges)
{
    struct Case
    {
        const char* what;
        int count;
        uint32_t keyRange;
    };
    // Insertion only, the median of three, the ninther, many equal keys, large keys.
    const Case cases[] = {{"empty", 0, 10}, {"one", 1, 10}, {"31", 31, 1000}, {"32", 32, 1000}, {"65", 65, 5}, {"66", 66, 5},
        {"1000 few keys", 1000, 3}, {"5000", 5000, 0xFFFFFFFFu}};
    std::mt19937 random(116);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Item> items;
        for (int i = 0; i < c.count; ++i)
            items.push_back(Item{uint32_t(random() % (uint64_t(c.keyRange) + 1)), i});
        std::vector<uint32_t> expected = Keys(items);
        std::sort(expected.begin(), expected.end());
        Sort(items);
        EXPECT_EQ(Keys(items), expected);
    }
    // Up to 31 entries equal keys keep the collection order.
    std::vector<Item> small;
    for (int i = 0; i < 31; ++i)
        small.push_back(Item{uint32_t(i % 3), i});
    Sort(small);
    for (size_t i = 1; i < small.size(); ++i)
        if (small[i].key == small[i - 1].key)
            EXPECT_LT(small[i - 1].tag, small[i].tag) << i;
    // Sorted, reversed and organ-pipe input stay correct (the depth budget's heap sort).
    for (int shape = 0; shape < 3; ++shape)
    {
        std::vector<Item> items;
        for (int i = 0; i < 4000; ++i)
            items.push_back(Item{uint32_t(shape == 0 ? i : shape == 1 ? 4000 - i : std::min(i, 4000 - i)), i});
        std::vector<uint32_t> expected = Keys(items);
        std::sort(expected.begin(), expected.end());
        Sort(items);
        EXPECT_EQ(Keys(items), expected) << shape;
    }
}

namespace
{
// A scene of game objects with sorting groups and mesh renderers, the class set up around it.
struct SortingGroupScene : ::testing::Test
{
    void SetUp() override
    {
        EnsureEngineClassesNumbered();
        SortingGroup::InitializeClass();
    }
    void TearDown() override
    {
        for (size_t i = groups.size(); i-- > 0;)
            groups[i]->CleanupBeforeDestroy();
        groups.clear();
        SortingGroup::CleanupClass();
    }
    GameObject* Object(const char* name, GameObject* parent = nullptr) { return objects.MakeGameObject(name, parent); }
    SortingGroup* AddGroup(GameObject* gameObject, int16_t order = 0)
    {
        SortingGroup* group = objects.Make<SortingGroup>();
        group->m_SortingOrder = order;
        gameObject->AddComponentInternal(group);
        group->OnLoaded();
        groups.push_back(group);
        return group;
    }
    MeshRenderer* AddRenderer(GameObject* gameObject, int16_t order)
    {
        MeshRenderer* renderer = objects.Make<MeshRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetSortingOrder(order);
        return renderer;
    }
    void Update() { GetSortingGroupManager()->Update(); }

    struct ScopedUpdateRegistry
    {
        RendererUpdateRegistry registry;
        RendererUpdateRegistry* previous = GetRendererUpdateRegistry();
        ScopedUpdateRegistry() { SetRendererUpdateRegistry(&registry); }
        ~ScopedUpdateRegistry() { SetRendererUpdateRegistry(previous); }
    } updateRegistry;
    SceneObjects objects;
    std::vector<SortingGroup*> groups;
};
}

TEST_F(SortingGroupScene, SiblingsAreOrderedByTheirKeysAndCarryTheGroup)
{
    GameObject* root = Object("Group");
    SortingGroup* group = AddGroup(root);
    ASSERT_TRUE(group->IsLive());
    MeshRenderer* first = AddRenderer(Object("First", root), 2);
    MeshRenderer* second = AddRenderer(Object("Second", root), 1);
    group->SetDirty(true);
    Update();
    EXPECT_EQ(first->GetSortingGroupID(0), group->GetIndex());
    EXPECT_EQ(second->GetSortingGroupID(0), group->GetIndex());
    EXPECT_EQ(second->GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(first->GetSortingGroupOrder(0), 2u);
    EXPECT_FALSE(group->IsDirty());
    EXPECT_TRUE(GetSortingGroupManager()->IsDirtyListEmpty());

    // A renderer's own order change flags its group; the next update swaps them.
    first->SetSortingOrder(0);
    EXPECT_TRUE(group->IsDirty());
    Update();
    EXPECT_EQ(first->GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(second->GetSortingGroupOrder(0), 2u);

    // The record of the top-level group: its place, extent 1 and key; the render loops' scene data
    // takes it.
    root->GetTransform()->SetPosition(Vector3f(3, 4, 5));
    group->SetSortingOrder(7);
    Update();
    const SortingGroupRecord& record = GetSortingGroupManager()->GetRecords()[group->GetIndex()];
    EXPECT_EQ(record.center, Vector3f(3, 4, 5));
    EXPECT_EQ(record.extent, Vector3f(1, 1, 1));
    EXPECT_EQ(record.sortKey, 0x80008007u);
    SharedSceneRenderData* scene = CreateSharedSceneRenderData(kMemTempAlloc);
    ASSERT_EQ(scene->sortingGroups.size(), 1u);
    EXPECT_EQ(scene->sortingGroups[0].sortingWord, 0x80008007u);
    ReleaseSharedSceneRenderData(scene);
}

TEST_F(SortingGroupScene, NestedGroupMembersFollowTheNestedGroupsOwnOrder)
{
    GameObject* root = Object("Outer");
    SortingGroup* outer = AddGroup(root);
    MeshRenderer* low = AddRenderer(Object("Low", root), -5);
    MeshRenderer* high = AddRenderer(Object("High", root), 5);
    GameObject* nestedObject = Object("Nested", root);
    SortingGroup* nested = AddGroup(nestedObject, 0);
    MeshRenderer* innerA = AddRenderer(Object("InnerA", nestedObject), 9);
    MeshRenderer* innerB = AddRenderer(Object("InnerB", nestedObject), -9);
    outer->SetDirty(true);
    Update();
    // low (1), nested (2), its members by their keys (3, 4), high (5); all carry the outer index.
    EXPECT_EQ(low->GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(nested->GetSortingGroupOrder(), 2u);
    EXPECT_EQ(nested->GetSortingGroupID(), outer->GetIndex());
    EXPECT_EQ(innerB->GetSortingGroupOrder(0), 3u);
    EXPECT_EQ(innerA->GetSortingGroupOrder(0), 4u);
    EXPECT_EQ(high->GetSortingGroupOrder(0), 5u);
    for (MeshRenderer* renderer : {low, high, innerA, innerB})
        EXPECT_EQ(renderer->GetSortingGroupID(0), outer->GetIndex());
    // A nested group gets no record of its own: its entry keeps what it had.
    EXPECT_EQ(GetSortingGroupManager()->GetRecords().size(), 2u);

    // Disabling the nested group: its renderers become plain members of the outer group.
    nested->SetEnabled(false);
    EXPECT_TRUE(outer->IsDirty());
    Update();
    EXPECT_EQ(innerB->GetSortingGroupID(0), outer->GetIndex());
    std::vector<uint32_t> orders = {low->GetSortingGroupOrder(0), high->GetSortingGroupOrder(0), innerA->GetSortingGroupOrder(0), innerB->GetSortingGroupOrder(0)};
    EXPECT_EQ(orders, (std::vector<uint32_t>{2, 3, 4, 1}));

    // Disabling the outer group: its renderers leave it, the nested live group becomes top-level.
    nested->SetEnabled(true);
    outer->SetEnabled(false);
    Update();
    EXPECT_EQ(low->GetSortingGroupID(0), kSortingGroupIndexNone);
    EXPECT_EQ(high->GetSortingGroupID(0), kSortingGroupIndexNone);
    EXPECT_EQ(nested->GetSortingGroupID(), kSortingGroupIndexNone);
    EXPECT_EQ(innerA->GetSortingGroupID(0), nested->GetIndex());
}

TEST_F(SortingGroupScene, TheMemberLimitIs4095)
{
    struct Case
    {
        int renderers;
        bool ordered;
    };
    // With the group itself counted: 4094 renderers and the group are 4095 members.
    for (const Case& c : {Case{4094, true}, Case{4095, false}})
    {
        GameObject* root = Object("Big");
        SortingGroup* group = AddGroup(root);
        std::vector<MeshRenderer*> renderers;
        for (int i = 0; i < c.renderers; ++i)
            renderers.push_back(AddRenderer(root, int16_t(c.renderers - i)));
        LogTestCapture capture;
        group->SetDirty(true);
        Update();
        const std::string error = "Number of renderers and sorting groups handled (" + std::to_string(c.renderers + 1) +
            ") is greater than the limit (4095), Sorting Group is disabled.";
        EXPECT_EQ(capture.AllPrinted().find(error) != std::string::npos, !c.ordered) << c.renderers;
        // Ordered: the last renderer (the lowest order) comes first and no order wraps.
        EXPECT_EQ(renderers.back()->GetSortingGroupOrder(0), c.ordered ? 1u : 0u) << c.renderers;
        EXPECT_EQ(renderers.front()->GetSortingGroupOrder(0), c.ordered ? uint32_t(c.renderers) : 0u) << c.renderers;
        group->SetEnabled(false);
    }
}

TEST_F(SortingGroupScene, RemovingAGroupMovesTheLastIntoItsPlace)
{
    SortingGroup* a = AddGroup(Object("A"));
    SortingGroup* b = AddGroup(Object("B"));
    GameObject* cObject = Object("C");
    SortingGroup* c = AddGroup(cObject);
    MeshRenderer* renderer = AddRenderer(Object("R", cObject), 0);
    Update();
    EXPECT_EQ(renderer->GetSortingGroupID(0), 2u);
    a->SetEnabled(false);
    EXPECT_EQ(a->GetIndex(), kSortingGroupIndexNone);
    EXPECT_EQ(c->GetIndex(), 0u);
    EXPECT_EQ(b->GetIndex(), 1u);
    // The moved live group re-assigned its renderers and is dirty.
    EXPECT_EQ(renderer->GetSortingGroupID(0), 0u);
    EXPECT_TRUE(c->IsDirty());
    EXPECT_EQ(GetSortingGroupManager()->GetGroupCount(), 2u);
}

TEST_F(SortingGroupScene, LayerSettersAndTheStoredForm)
{
    SortingGroup* group = AddGroup(Object("G"));
    group->m_SortingLayerID = 77;
    {
        LogTestCapture capture;
        group->SetSortingLayerID(12345);
        EXPECT_NE(capture.AllPrinted().find(kInvalidSortingLayerMessage), std::string::npos);
    }
    // A name that matches no layer is the default layer, without an error; the loaded id stays.
    {
        LogTestCapture capture;
        group->SetSortingLayerName("No such layer");
        EXPECT_EQ(capture.AllPrinted().find("Invalid layer"), std::string::npos);
    }
    EXPECT_EQ(group->GetSortingLayer(), 0);
    EXPECT_EQ(group->m_SortingLayerID, 77);
    // The same order again does nothing.
    Update();
    group->SetSortingOrder(0);
    EXPECT_FALSE(group->IsDirty());

    group->m_SortingLayer = -3;
    group->m_SortingOrder = 12;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*group);
    SortingGroup* loaded = objects.Make<SortingGroup>();
    ReadWithStreamTransfer(*loaded, bytes, 0);
    EXPECT_EQ(loaded->m_SortingLayerID, 77);
    EXPECT_EQ(loaded->m_SortingLayer, -3);
    EXPECT_EQ(loaded->m_SortingOrder, 12);
    EXPECT_EQ(loaded->GetSortKey(), 0x7FFD800Cu);
}

TEST_F(SortingGroupScene, TheClassFillsSlot90)
{
    EXPECT_NE(PlayerLoopSlot(kPlayerLoopSortingGroups), nullptr);
}
