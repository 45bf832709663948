// The scene renderer table: membership through the renderer's switches, swap-remove with handle
// updates, queued changes while locked, static holes, the static rebuild against a fake occlusion
// provider, and the visibility notifications over frames.
#include "Runtime/Graphics/RendererTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
    // The tests drive a scene renderer table in two ways: through the renderers' own switches,
    // which add and remove entries, and through hand-made visible lists passed to the after-cull
    // step. Handles, entries, bounds and counts are read back from the table, while notifications
    // are compared as ordered strings in a recorded list that all tests share. A frame is one
    // visibility roll-over followed by one or more culls, and some tests run a small model of each
    // entry's state beside the table. The static tests derive from this fixture and put four
    // renderers and a fake occlusion provider on top of it.
    class SceneRendererTableTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            TestRendererType();
            // The event list outlives a single test, so it is emptied at both ends; leftovers
            // would break the exact comparisons.
            TestRendererEvents().clear();
        }
        void TearDown() override { TestRendererEvents().clear(); }

        SceneRendererTable& Table() { return m_Table.table; }
        // Every registered renderer's handle names its own entry.
        void ExpectHandlesConsistent()
        {
            for (int32_t i = 0; i < Table().GetEntryCount(); ++i)
            {
                RenderNodeProvider* provider = Table().GetEntries()[i].provider;
                // A hole has no provider to ask, and an entry marked for removal is only waiting
                // to go, so neither is held to the rule.
                if (provider != nullptr && (Table().GetEntries()[i].lodGroupWord & kSceneRendererRemovalPending) == 0)
                {
                    EXPECT_EQ(i, provider->GetRendererComponent()->GetSceneHandle());
                }
            }
        }
        // Runs the after-cull step as one camera would. The lists point into the by-value vectors,
        // which live until the call returns. The callers build no static part, so an index in the
        // dynamic list is also the renderer's handle.
        void CullFrame(std::vector<int32_t> staticVisible, std::vector<int32_t> dynamicVisible)
        {
            // Zeroed, so the lists other than the static and dynamic ones are empty.
            VisibleList lists[kRendererListCount] = {};
            lists[0] = VisibleList{staticVisible.data(), static_cast<int32_t>(staticVisible.size()), 0};
            lists[1] = VisibleList{dynamicVisible.data(), static_cast<int32_t>(dynamicVisible.size()), 0};
            Table().OnCullingFinished(lists);
        }

        // Members go in reverse order, so here the table is destroyed before the objects.
        SceneObjects m_Objects;
        ScopedSceneRendererTable m_Table;
    };
}

// A renderer has an entry only while it is enabled, its game object is active and rendering is
// allowed. Each of the three is switched off with the other two on, so none can stand in for
// another.
TEST_F(SceneRendererTableTest, MembershipFollowsEnabledActiveAndRenderingAllowed)
{
    TestRenderer* inactive = MakeTestRenderer(m_Objects, "inactive", false);
    EXPECT_EQ(-1, inactive->GetSceneHandle()) << "an inactive game object keeps its renderer out, whatever m_Enabled says";
    inactive->SetEnabled(true);
    EXPECT_EQ(0, Table().GetEntryCount());
    inactive->GetGameObjectPtr()->Activate();
    EXPECT_EQ(0, inactive->GetSceneHandle());

    TestRenderer* renderer = MakeTestRenderer(m_Objects, "r");
    // New entries are appended, so the second renderer gets handle 1.
    EXPECT_EQ(1, renderer->GetSceneHandle());
    EXPECT_EQ(renderer, Table().GetEntries()[1].provider);
    renderer->SetEnabled(false);
    EXPECT_EQ(-1, renderer->GetSceneHandle());
    renderer->SetEnabled(true);
    renderer->SetRenderingAllowed(false);
    EXPECT_EQ(-1, renderer->GetSceneHandle());
    renderer->SetRenderingAllowed(true);
    // It comes back at 1 each time because it was the last entry: taking it out moved nothing, and
    // the first renderer stayed at 0.
    EXPECT_EQ(1, renderer->GetSceneHandle());
    renderer->GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(-1, renderer->GetSceneHandle());
    EXPECT_EQ(1, Table().GetEntryCount());
}

// Checks that the renderer's settings are copied into its compact entry, both those made before
// the entry is first read and those made later.
TEST_F(SceneRendererTableTest, EntryCarriesWhatCullingReads)
{
    TestRenderer* renderer = MakeTestRenderer(m_Objects, "r");
    renderer->SetShadowCastingMode(3);
    renderer->SetAllowOcclusionWhenDynamic(false);
    // A reference into the table's array. It stays good because nothing is added or removed until
    // the test ends, so the later checks see the same entry being updated in place.
    const SceneRendererEntry& entry = Table().GetEntries()[renderer->GetSceneHandle()];
    // One word holds several values: the shadow mode sits at the top, so a plain shift isolates
    // it, and the LOD group is masked out of the bits below.
    EXPECT_EQ(3u, entry.lodGroupWord >> kSceneRendererShadowShift);
    EXPECT_EQ(0, entry.dynamicOccludee);
    // A dynamic entry has no place in the occlusion data, which -1 marks.
    EXPECT_EQ(-1, entry.staticIndex);
    EXPECT_EQ(kSceneRendererEnabled, entry.flags);
    EXPECT_EQ(renderer->GetGameObjectPtr()->GetSceneCullingMask(), entry.sceneCullingMask);

    renderer->SetLODMembership(RendererLODMembership{renderer, 7, 0x5});
    EXPECT_EQ(7u, entry.lodGroupWord & kSceneRendererLODGroupMask);
    EXPECT_EQ(0x5, entry.lodMask);
}

TEST_F(SceneRendererTableTest, RemovalMovesTheLastEntryAndUpdatesItsHandle)
{
    TestRenderer* a = MakeTestRenderer(m_Objects, "a");
    TestRenderer* b = MakeTestRenderer(m_Objects, "b");
    TestRenderer* c = MakeTestRenderer(m_Objects, "c");
    // Only slot 2 gets these bounds, so finding x = 3 in slot 0 later proves that they travelled
    // with c.
    Table().GetBounds()[2] = AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1));

    // The table goes from a, b, c to c, b: the count drops to 2, c's handle changes from 2 to 0
    // and b keeps 1.
    a->SetEnabled(false);
    EXPECT_EQ(2, Table().GetEntryCount());
    EXPECT_EQ(0, c->GetSceneHandle()) << "the last entry moved into the gap";
    EXPECT_EQ(3.0f, Table().GetBounds()[0].m_Center.x) << "its bounds moved with it";
    EXPECT_EQ(1, b->GetSceneHandle());

    b->SetEnabled(false);
    EXPECT_EQ(1, Table().GetEntryCount()) << "removing the last entry moves nothing";
    EXPECT_EQ(0, c->GetSceneHandle());
    ExpectHandlesConsistent();

    LogTestCapture capture;
    // One entry is left, so 5 lies past the end and -1 before the start. Both must return null, be
    // reported and leave the table as it was.
    EXPECT_EQ(nullptr, Table().RemoveRenderer(5));
    EXPECT_EQ(nullptr, Table().RemoveRenderer(-1));
    EXPECT_NE(std::string::npos, capture.AllPrinted().find(kInvalidSceneHandleMessage));
    EXPECT_EQ(1, Table().GetEntryCount());
}

// Removals are queued as indices, so their order matters: taking out a at 0 first would move c
// from 2 to 0, and the queued 2 would then point past the end.
TEST_F(SceneRendererTableTest, ChangesWhileLockedAreQueuedAndAppliedFromTheBack)
{
    TestRenderer* a = MakeTestRenderer(m_Objects, "a");
    TestRenderer* b = MakeTestRenderer(m_Objects, "b");
    TestRenderer* c = MakeTestRenderer(m_Objects, "c");
    TestRenderer* d = MakeTestRenderer(m_Objects, "d", false);

    Table().Lock(true);
    d->GetGameObjectPtr()->Activate();
    EXPECT_EQ(-1, d->GetSceneHandle()) << "an addition while locked is queued";
    a->SetEnabled(false);
    c->SetEnabled(false);
    EXPECT_EQ(3, Table().GetEntryCount()) << "removals leave the entries in place while locked";
    EXPECT_EQ(2u, Table().GetPendingRemovalCount());
    // Removed and added again within one lock: one entry at the end.
    b->SetEnabled(false);
    b->SetEnabled(true);
    // Applying under the lock must be harmless, since the culling pass that holds it still reads
    // the arrays.
    Table().ApplyPendingChanges();
    EXPECT_EQ(3, Table().GetEntryCount()) << "nothing is applied while locked";
    Table().Lock(false);
    Table().ApplyPendingChanges();

    // Three entries lose a, c and the old b, then gain d and the new b, which makes two.
    EXPECT_EQ(2, Table().GetEntryCount());
    EXPECT_EQ(-1, a->GetSceneHandle());
    EXPECT_EQ(-1, c->GetSceneHandle());
    // The order of queued additions is not part of the contract tested here, so only a valid
    // handle is asked for.
    EXPECT_GE(b->GetSceneHandle(), 0);
    EXPECT_GE(d->GetSceneHandle(), 0);
    // Counted by provider, because b's old entry surviving beside its new one would not show in
    // b's handle.
    int entriesOfB = 0;
    for (int32_t i = 0; i < Table().GetEntryCount(); ++i)
        entriesOfB += Table().GetEntries()[i].provider == b ? 1 : 0;
    EXPECT_EQ(1, entriesOfB);
    ExpectHandlesConsistent();
}

// While the addition is queued the renderer still has handle -1, so there is no entry to remove.
// Deactivation has to withdraw the queued addition instead, or the unlock would bring an inactive
// renderer into the table.
TEST_F(SceneRendererTableTest, DeactivationCancelsAQueuedAddition)
{
    TestRenderer* renderer = MakeTestRenderer(m_Objects, "r", false);
    Table().Lock(true);
    renderer->GetGameObjectPtr()->Activate();
    renderer->GetGameObjectPtr()->Deactivate(0);
    Table().Lock(false);
    Table().ApplyPendingChanges();
    EXPECT_EQ(0, Table().GetEntryCount());
    EXPECT_EQ(-1, renderer->GetSceneHandle());
}

TEST_F(SceneRendererTableTest, VisibilityOverThreeFrames)
{
    TestRenderer* a = MakeTestRenderer(m_Objects, "a");
    TestRenderer* b = MakeTestRenderer(m_Objects, "b");

    // Frame 1: two cameras see a; b is seen by the second only.
    Table().UpdateVisibilityStates();
    // The first camera takes a from 0 to 1 (this frame), which sends the event and adds the sent
    // bit, giving 5. For the second camera a is still 5, not exactly 1, so only b is announced.
    CullFrame({}, {0});
    CullFrame({}, {0, 1});
    EXPECT_EQ((std::vector<std::string>{"visible a", "visible b"}), TestRendererEvents()) << "once per frame, in entry order";
    EXPECT_TRUE(a->IsVisibleInScene());

    // Frame 2: only b is seen.
    TestRendererEvents().clear();
    // The roll-over turns both states from 5 into 2 (last frame). Seeing b then gives 3, which is
    // not exactly 1, so b is not announced again.
    Table().UpdateVisibilityStates();
    CullFrame({}, {1});
    EXPECT_TRUE(TestRendererEvents().empty()) << "a stays visible through the frame after its last sighting";

    // Frame 3: the roll-over (the early player-loop step) tells a.
    PlayerLoopRendererTableUpdate();
    // At this roll-over a is exactly 2, seen last frame and not since, so it is told and drops to
    // 0; b goes from 3 back to 2.
    EXPECT_EQ((std::vector<std::string>{"invisible a registered"}), TestRendererEvents());
    EXPECT_FALSE(a->IsVisibleInScene());
    EXPECT_TRUE(b->IsVisibleInScene());
}

// Tables of several sizes around the eight-state words the steps read: random sightings over many
// frames give the notifications, in entry order, of each entry's own state machine.
TEST_F(SceneRendererTableTest, VisibilityStepsMatchEachEntrysStateMachine)
{
    // A fixed seed gives the same sightings on every run, so a failing size and frame can be
    // reproduced.
    std::mt19937 random(21);
    // Sizes below, at and just above one word of eight, then whole words with a tail (23 = 2 x 8 +
    // 7, 101 = 12 x 8 + 5) and without one (64).
    for (int size : {1, 7, 8, 9, 23, 64, 101})
    {
        // The table outlives the renderers, which leave it as they go.
        ScopedSceneRendererTable scoped;
        SceneObjects objects;
        std::vector<std::string> names;
        for (int i = 0; i < size; ++i)
        {
            names.push_back("r" + std::to_string(i));
            MakeTestRenderer(objects, names.back().c_str());
        }
        // Everything below uses i as renderer number, entry index and position in the model, which
        // holds only if every renderer was registered, in order.
        ASSERT_EQ(size, scoped.table.GetEntryCount());
        std::vector<uint8_t> states(static_cast<size_t>(size), 0);
        for (int frame = 0; frame < 40; ++frame)
        {
            TestRendererEvents().clear();
            std::vector<std::string> expected;
            // The frame's roll-over, then one or two cameras.
            for (int i = 0; i < size; ++i)
            {
                // Decided on the old state, before the next statement overwrites it. Exactly 2
                // means seen last frame and not in the one just ended.
                if (states[i] == kVisibleLastFrame)
                    expected.push_back("invisible " + names[i] + " registered");
                // Only the this-frame bit survives, moved to last-frame: 5 and 3 become 2, and 2
                // becomes 0. Dropping the sent bit lets a later reappearance be announced.
                states[i] = (states[i] & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
            }
            scoped.table.UpdateVisibilityStates();
            // A second camera in the same frame checks that entries announced for the first are
            // not announced again.
            const int cameras = 1 + static_cast<int>(random() % 2);
            for (int c = 0; c < cameras; ++c)
            {
                // Sparse in some frames, dense in others, so that whole words are skipped or walked.
                const uint32_t oneIn = frame % 3 == 0 ? 9 : 2;
                std::vector<int32_t> visible;
                for (int i = 0; i < size; ++i)
                    if (random() % oneIn == 0)
                        visible.push_back(i);
                // All sightings are marked before any entry is examined, so the expected events
                // come in entry order.
                for (int32_t i : visible)
                    states[i] |= kVisibleThisFrame;
                for (int i = 0; i < size; ++i)
                {
                    // Only exactly 1 is new: 3 was also seen last frame, and 5 was already
                    // announced this frame.
                    if (states[i] != kVisibleThisFrame)
                        continue;
                    expected.push_back("visible " + names[i]);
                    states[i] |= kBecameVisibleSent;
                }
                VisibleList lists[kRendererListCount] = {};
                lists[1] = VisibleList{visible.data(), static_cast<int32_t>(visible.size()), 0};
                scoped.table.OnCullingFinished(lists);
            }
            ASSERT_EQ(expected, TestRendererEvents()) << "size " << size << ", frame " << frame;
        }
        TestRendererEvents().clear();
    }
}

namespace
{
    // The state machine each entry follows, for the notifications a frame's roll-over gives.
    void RollOverModel(std::vector<uint8_t>& states, const std::vector<std::string>& names, std::vector<std::string>& expected)
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            if (states[i] == kVisibleLastFrame)
                expected.push_back("invisible " + names[i] + " registered");
            states[i] = (states[i] & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
        }
    }

    // And those a camera seeing the visible entries gives.
    void CullModel(std::vector<uint8_t>& states, const std::vector<int32_t>& visible, const std::vector<std::string>& names, std::vector<std::string>& expected)
    {
        for (int32_t i : visible)
            states[i] |= kVisibleThisFrame;
        for (size_t i = 0; i < states.size(); ++i)
        {
            if (states[i] == kVisibleThisFrame)
            {
                expected.push_back("visible " + names[i]);
                states[i] |= kBecameVisibleSent;
            }
        }
    }
}

// A larger table whose visible set mostly stays from frame to frame, as a camera's does: most blocks
// of states are stepped or passed over whole, and the few with a change are walked entry by entry.
TEST_F(SceneRendererTableTest, MostlySteadyVisibilityMatchesEachEntrysStateMachine)
{
    std::mt19937 random(57);
    // One below, at and one above sixteen, then 250, which is long enough for several runs of
    // forty.
    for (int size : {15, 16, 17, 250})
    {
        ScopedSceneRendererTable scoped;
        SceneObjects objects;
        std::vector<std::string> names;
        for (int i = 0; i < size; ++i)
        {
            names.push_back("s" + std::to_string(i));
            MakeTestRenderer(objects, names.back().c_str());
        }
        ASSERT_EQ(size, scoped.table.GetEntryCount());
        std::vector<uint8_t> states(static_cast<size_t>(size), 0);
        // Whole runs in view or out of it, a few entries flipping each frame.
        std::vector<bool> inView(static_cast<size_t>(size));
        // Entries 0 to 39 start in view, 40 to 79 out, and so on; the three small sizes start
        // wholly in view.
        for (int i = 0; i < size; ++i)
            inView[i] = (i / 40) % 2 == 0;
        for (int frame = 0; frame < 30; ++frame)
        {
            TestRendererEvents().clear();
            std::vector<std::string> expected;
            RollOverModel(states, names, expected);
            scoped.table.UpdateVisibilityStates();
            std::vector<int32_t> visible;
            for (int i = 0; i < size; ++i)
            {
                // About four of 250 entries flip per frame. The flip is kept in inView, so the
                // entry stays changed in later frames.
                if (random() % 60 == 0)
                    inView[i] = !inView[i];
                if (inView[i])
                    visible.push_back(i);
            }
            CullModel(states, visible, names, expected);
            VisibleList lists[kRendererListCount] = {};
            lists[1] = VisibleList{visible.data(), static_cast<int32_t>(visible.size()), 0};
            scoped.table.OnCullingFinished(lists);
            ASSERT_EQ(expected, TestRendererEvents()) << "size " << size << ", frame " << frame;
            // Comparing the raw states catches a wrong bit in the frame it appears, even if it
            // would change a notification only later. A steadily visible entry is 5 after its
            // first cull and 3 after each following one.
            ASSERT_EQ(0, std::memcmp(states.data(), scoped.table.GetVisibilityStates(), states.size())) << "size " << size << ", frame " << frame;
        }
        TestRendererEvents().clear();
    }
}

// The after-cull step walks entries by index while scripts run, so a removal made at once could
// move b into a's slot in mid-walk. Changes made by scripts must therefore wait in the queue.
TEST_F(SceneRendererTableTest, ScriptsReactingToVisibilityOnlyQueueChanges)
{
    TestRenderer* a = MakeTestRenderer(m_Objects, "a");
    TestRenderer* b = MakeTestRenderer(m_Objects, "b");
    TestRenderer* late = MakeTestRenderer(m_Objects, "late", false);
    // The callback captures nothing, so it reaches the second renderer through a static, set again
    // on each run.
    static TestRenderer* s_Late;
    s_Late = late;
    a->onVisible = [](TestRenderer& self) {
        self.SetEnabled(false);
        s_Late->GetGameObjectPtr()->Activate();
    };
    CullFrame({}, {0, 1});
    EXPECT_EQ(2, Table().GetEntryCount()) << "the table does not change during the notifications";
    // Disabling a inside its own callback tells it at once that it is invisible, before the walk
    // goes on to b.
    EXPECT_EQ((std::vector<std::string>{"visible a", "invisible a", "visible b"}), TestRendererEvents());
    Table().UpdateVisibilityStates();
    // Still two, but different ones: the roll-over took a out and let the late renderer in.
    EXPECT_EQ(2, Table().GetEntryCount());
    EXPECT_EQ(-1, a->GetSceneHandle());
    EXPECT_GE(late->GetSceneHandle(), 0);
    EXPECT_GE(b->GetSceneHandle(), 0);
    ExpectHandlesConsistent();
}

TEST_F(SceneRendererTableTest, RemovingAVisibleRendererSendsInvisibleOnceAfterItsEntryIsGone)
{
    TestRenderer* renderer = MakeTestRenderer(m_Objects, "r");
    CullFrame({}, {0});
    TestRendererEvents().clear();
    renderer->SetEnabled(false);
    // Sent by the removal itself, not by a roll-over; the roll-over's text would end in
    // "registered".
    EXPECT_EQ((std::vector<std::string>{"invisible r"}), TestRendererEvents());
    // Two roll-overs are needed to prove silence: a state left behind would go from 5 to 2 in the
    // first and be reported only in the second.
    Table().UpdateVisibilityStates();
    Table().UpdateVisibilityStates();
    EXPECT_EQ(1u, TestRendererEvents().size());
}

TEST_F(SceneRendererTableTest, CullingFinishedReachesTheTableThroughList41)
{
    MakeTestRenderer(m_Objects, "r");
    int32_t visible[1] = {0};
    VisibleList lists[kRendererListCount] = {};
    lists[1] = VisibleList{visible, 1, 0};
    // Goes through the engine's callback list instead of calling the table, so it checks that the
    // table is subscribed and takes the pointer as the array of visible lists.
    GetEngineEventCallbacks().sceneCulling.Invoke(static_cast<void*>(lists), nullptr);
    EXPECT_EQ((std::vector<std::string>{"visible r"}), TestRendererEvents());
}

namespace
{
    // Adds a fake occlusion provider whose fields the tests fill before a rebuild. Object i of the
    // data owns static entry i; its user value picks an id from the ids gathered over the scenes,
    // and that id names the renderer to be moved there.
    class StaticRebuildTest : public SceneRendererTableTest
    {
    protected:
        // Renderers r0..r3 registered dynamically in this order.
        void MakeRenderers()
        {
            for (int i = 0; i < 4; ++i)
            {
                const std::string name = "r" + std::to_string(i);
                renderers[i] = MakeTestRenderer(m_Objects, name.c_str());
                // The centre's x equals the renderer's number, which lets a test recognise whose
                // bounds ended up in a slot.
                Table().GetBounds()[renderers[i]->GetSceneHandle()] = AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
            }
        }
        int32_t ID(int i) const { return renderers[i]->GetInstanceID(); }

        FakeSceneOcclusion occlusion;
        TestRenderer* renderers[4] = {};
    };
}

TEST_F(StaticRebuildTest, StaticRenderersMoveToTheirIndicesAndMissingOnesBecomeHoles)
{
    MakeRenderers();
    // Objects: 0 -> r3, 1 -> an unloaded renderer, 2 -> r1.
    occlusion.rendererCount = 3;
    occlusion.scenes = {{0, {ID(3), 999999, ID(1)}}};
    occlusion.userValues = {0, 1, 2};
    Table().RebuildStaticData();

    // The table is now r3, hole, r1, followed by the dynamic r0 and r2.
    ASSERT_EQ(3, Table().GetStaticCount());
    EXPECT_EQ(5, Table().GetEntryCount()) << "four renderers and one hole";
    EXPECT_EQ(0, renderers[3]->GetSceneHandle());
    EXPECT_EQ(nullptr, Table().GetEntries()[1].provider);
    EXPECT_EQ(0.0f, Table().GetBounds()[1].m_Extent.x) << "holes have zero bounds";
    EXPECT_EQ(2, renderers[1]->GetSceneHandle());
    EXPECT_EQ(1.0f, Table().GetBounds()[2].m_Center.x) << "bounds move with their entries";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, Table().GetEntries()[i].staticIndex);
    EXPECT_EQ(2, Table().GetDynamicCount());
    EXPECT_EQ(1, occlusion.portalStates);
    ExpectHandlesConsistent();

    // Removing a static renderer leaves a hole; a dynamic one is swap-removed.
    renderers[3]->SetEnabled(false);
    // The data fixes the static indices, so slot 0 is emptied and not filled from the end.
    // Removing the dynamic r0 afterwards does shrink the table, from 5 to 4.
    EXPECT_EQ(5, Table().GetEntryCount());
    EXPECT_EQ(nullptr, Table().GetEntries()[0].provider);
    renderers[0]->SetEnabled(false);
    EXPECT_EQ(4, Table().GetEntryCount());
    ExpectHandlesConsistent();

    Table().InvalidateStaticData(true);
    EXPECT_EQ(0, Table().GetStaticCount());
    // Only r1 and r2 are still registered; r1 loses its static place but stays in the table.
    EXPECT_EQ(2, Table().GetEntryCount()) << "without the data the holes go";
    EXPECT_EQ(0, occlusion.portalStates);
    EXPECT_TRUE(Table().IsRebuildNeeded());
    Table().ApplyPendingChangesAndRebuild();
    EXPECT_FALSE(Table().IsRebuildNeeded());
    // The count comes from the data's three objects, not from the renderers present: r1 returns to
    // index 2, and 0 and 1 are holes because r3 is disabled.
    EXPECT_EQ(3, Table().GetStaticCount());
    ExpectHandlesConsistent();
}

TEST_F(StaticRebuildTest, OutOfRangeValuesDuplicatesAndOverlongScenesGiveHoles)
{
    MakeRenderers();
    occlusion.rendererCount = 3;
    // The second scene claims more ids than the data holds: they are cut at its end.
    occlusion.scenes = {{0, {ID(0), ID(2)}}, {2, {ID(1), ID(3), ID(3)}}};
    // -1 and 3 name nothing; object 4 names r0 a second time.
    occlusion.userValues = {1, -1, 3, 2, 0, 0};
    // The gathered ids are r0, r2, r1, since the second scene starts at 2 and only its first id
    // fits into three. User values 1, 2 and 0 thus pick r2, r1 and r0.
    Table().RebuildStaticData();

    ASSERT_EQ(6, Table().GetStaticCount());
    // Objects 4 and 5 both ask for r0: the first gets it and the second becomes a hole, since a
    // renderer can have only one handle.
    const RenderNodeProvider* expected[6] = {renderers[2], nullptr, nullptr, renderers[1], renderers[0], nullptr};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expected[i], Table().GetEntries()[i].provider) << "object " << i;
        EXPECT_EQ(i, Table().GetEntries()[i].staticIndex);
    }
    EXPECT_EQ(renderers[3], Table().GetEntries()[6].provider) << "r3 was named only past the data's end";
    // Six static slots, holes included, plus r3, which stays dynamic.
    EXPECT_EQ(7, Table().GetEntryCount());
    ExpectHandlesConsistent();
}

TEST_F(StaticRebuildTest, NoDataLeavesEverythingDynamic)
{
    MakeRenderers();
    occlusion.present = false;
    Table().RebuildStaticData();
    EXPECT_EQ(0, Table().GetStaticCount());
    EXPECT_EQ(4, Table().GetEntryCount());
    // Without bound data there is no portal state to change, so the call must not reach the
    // provider.
    Table().SetPortalOpen(2, true);
    EXPECT_TRUE(occlusion.portals.empty());
}
