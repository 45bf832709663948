// Behaviours joining and leaving the per-frame managers through their enabled switch and their game
// object's activity, the passes' order and re-entrant changes, and the stored enabled switch.
#include "Runtime/Scene/Behaviour.h"

#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Returned by reference, so clearing it here also clears what the scene test helpers wrote.
    std::vector<std::string>& Log() { return SceneTestLog(); }

    // Joins the managers named by its flags, under its own execution order, and records every call.
    class RecordingBehaviour : public Behaviour
    {
    public:
        // A node sits in one list at a time, and adding it elsewhere unlinks it, so membership in
        // three managers needs three nodes. Each is given this behaviour as the one to call.
        explicit RecordingBehaviour(MemLabel label)
            : Behaviour(label), updateNode(this), fixedUpdateNode(this), lateUpdateNode(this) {}

        // Reads the name, the order and the three flags at the moment of joining, so a test has to
        // set them before the behaviour is attached; later changes show only at the next join.
        void AddToManager() override
        {
            Log().push_back("add " + name);
            if (wantsUpdate)
                GetUpdateBehaviourManager()->AddBehaviour(updateNode, executionOrder);
            if (wantsFixedUpdate)
                GetFixedUpdateBehaviourManager()->AddBehaviour(fixedUpdateNode, executionOrder);
            if (wantsLateUpdate)
                GetLateUpdateBehaviourManager()->AddBehaviour(lateUpdateNode, executionOrder);
        }
        // Ignores the flags: removing an unlinked node does nothing, so a flag changed after
        // joining cannot leave a node behind.
        void RemoveFromManager() override
        {
            Log().push_back("remove " + name);
            GetUpdateBehaviourManager()->RemoveBehaviour(updateNode);
            GetFixedUpdateBehaviourManager()->RemoveBehaviour(fixedUpdateNode);
            GetLateUpdateBehaviourManager()->RemoveBehaviour(lateUpdateNode);
        }
        void Update() override
        {
            // Logged before the hook runs, so lines caused by the hook follow the call that caused
            // them.
            Log().push_back("update " + name);
            if (onUpdate)
                onUpdate();
        }
        void FixedUpdate() override { Log().push_back("fixed " + name); }
        void LateUpdate() override { Log().push_back("late " + name); }

        std::string name;
        int32_t executionOrder = 0;
        bool wantsUpdate = true;
        bool wantsFixedUpdate = false;
        bool wantsLateUpdate = false;
        // Lets a test change the managers from inside a running pass.
        std::function<void()> onUpdate;
        BehaviourListNode updateNode;
        BehaviourListNode fixedUpdateNode;
        BehaviourListNode lateUpdateNode;
    };

    // Fresh managers for every test, and behaviours attached to game objects the test owns.
    class BehaviourTest : public ::testing::Test
    {
    protected:
        // Cleans up first because an earlier test may have left managers; null pointers are
        // skipped, so this also works when there are none.
        BehaviourTest()
        {
            BehaviourCleanupClass();
            BehaviourInitializeClass();
        }
        // The body runs before the member objects is destroyed, so the managers go first and
        // unlink the nodes they still hold.
        ~BehaviourTest() override { BehaviourCleanupClass(); }

        // Attaching comes last: on an active game object it calls AddToManager at once, which
        // reads the name and order. With a null game object the behaviour stays detached and joins
        // nothing until a test attaches it.
        RecordingBehaviour* MakeBehaviour(const char* name, int32_t order, GameObject* gameObject)
        {
            RecordingBehaviour* behaviour = objects.Make<RecordingBehaviour>();
            behaviour->name = name;
            behaviour->executionOrder = order;
            if (gameObject != nullptr)
                gameObject->AddComponentInternal(behaviour);
            return behaviour;
        }
        // Returns a copy holding only this pass's lines; earlier "add" and "remove" lines are
        // dropped by the clear.
        std::vector<std::string> RunUpdate()
        {
            Log().clear();
            GetUpdateBehaviourManager()->Update();
            return Log();
        }

        SceneObjects objects;
    };

    typedef std::vector<std::string> Lines;
}

TEST_F(BehaviourTest, EnabledBehaviourOnActiveGameObjectJoinsWhenAttached)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0, gameObject);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_TRUE(behaviour->HasEnabledProperty());
    // The node was still pending here; the pass moves pending nodes to the active list before
    // calling, so the first pass after attaching already reaches it.
    EXPECT_EQ((Lines{"update a"}), RunUpdate());
}

TEST_F(BehaviourTest, EnablingOnInactiveGameObjectRegistersOnlyOnActivation)
{
    GameObject* gameObject = objects.MakeGameObject("A", nullptr, false);
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0, gameObject);
    // The switch starts on, so it is turned off first to make the next SetEnabled(true) a real
    // change rather than a repeat.
    behaviour->SetEnabled(false);
    Log().clear();
    behaviour->SetEnabled(true);
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(Lines{}, RunUpdate());

    // The enabled switch was already on; activity was the one condition still lacking, so this
    // alone makes the behaviour join.
    gameObject->Activate();
    EXPECT_TRUE(behaviour->IsAddedToManager());
    EXPECT_EQ((Lines{"update a"}), RunUpdate());
}

TEST_F(BehaviourTest, DeactivatingTheGameObjectLeavesTheManagersAndReactivatingRejoins)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0, gameObject);
    Log().clear();
    gameObject->SetActive(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    // Leaving through inactivity keeps the enabled switch, which is why reactivation below rejoins
    // without another SetEnabled.
    EXPECT_TRUE(behaviour->GetEnabled());
    EXPECT_EQ((Lines{"remove a"}), Log());
    EXPECT_EQ(Lines{}, RunUpdate());

    Log().clear();
    gameObject->SetActive(true);
    EXPECT_EQ((Lines{"add a"}), Log());
    EXPECT_EQ((Lines{"update a"}), RunUpdate());
}

TEST_F(BehaviourTest, MembershipChangesOnlyWhenItsConditionsChange)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0, gameObject);
    RecordingBehaviour* detached = MakeBehaviour("d", 0, nullptr);
    Log().clear();
    // None of these six calls changes membership. The attached behaviour is already in, so
    // enabling or loading it again must not add it twice; the detached one has no game object, so
    // it can neither join nor leave.
    behaviour->SetEnabled(true);
    behaviour->OnLoaded();
    detached->OnLoaded();
    detached->SetEnabled(false);
    detached->SetEnabled(true);
    detached->Deactivate(0);
    EXPECT_EQ(Lines{}, Log());

    // Five calls, two lines: the first disables and leaves, the repeat and the Deactivate find it
    // already out, the next joins, and the last finds it already in.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(false);
    behaviour->Deactivate(0);
    behaviour->SetEnabled(true);
    behaviour->SetEnabled(true);
    EXPECT_EQ((Lines{"remove a", "add a"}), Log());
}

TEST_F(BehaviourTest, PassVisitsExecutionOrdersAscendingAndKeepsJoinOrderWithinOne)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    // Attached as 100, 0, -1, 0, so the expected order cannot come from attachment order alone;
    // only the two at order 0 keep it between themselves.
    MakeBehaviour("late100", 100, gameObject);
    MakeBehaviour("first0", 0, gameObject);
    MakeBehaviour("engine", -1, gameObject);
    MakeBehaviour("second0", 0, gameObject);
    EXPECT_EQ((Lines{"update engine", "update first0", "update second0", "update late100"}), RunUpdate());
    // A second pass gives the same lines, since being called neither unlinks a behaviour nor moves
    // it within its group.
    EXPECT_EQ((Lines{"update engine", "update first0", "update second0", "update late100"}), RunUpdate());
    BehaviourManager& manager = *GetUpdateBehaviourManager();
    // Four behaviours make three entries, because both at order 0 share one.
    ASSERT_EQ(3u, manager.GetExecutionOrderCount());
    EXPECT_EQ(-1, manager.GetExecutionOrderAt(0));
    EXPECT_EQ(100, manager.GetExecutionOrderAt(2));
}

TEST_F(BehaviourTest, EachManagerCallsItsOwnOperation)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    // Built by hand instead of through MakeBehaviour, which attaches at once: the extra flags must
    // be set before AddToManager reads them.
    RecordingBehaviour* behaviour = objects.Make<RecordingBehaviour>();
    behaviour->name = "a";
    behaviour->wantsFixedUpdate = behaviour->wantsLateUpdate = true;
    gameObject->AddComponentInternal(behaviour);
    // Attaching put updateNode in the update manager; this call takes it out of there and links it
    // here.
    GetFourthBehaviourManager()->AddBehaviour(behaviour->updateNode, 0);
    struct Case
    {
        BehaviourManager* (*getter)();
        const char* expected;
    } cases[] = {
        {GetFixedUpdateBehaviourManager, "fixed a"},
        {GetLateUpdateBehaviourManager, "late a"},
        {GetFourthBehaviourManager, "update a"},
        // The node moved to the fourth manager: the update manager holds nothing now.
        {GetUpdateBehaviourManager, nullptr},
    };
    for (const Case& c : cases)
    {
        Log().clear();
        c.getter()->Update();
        // A null expectation stands for an empty log, meaning that the pass called nothing.
        EXPECT_EQ(c.expected != nullptr ? Lines{c.expected} : Lines{}, Log());
    }
}

TEST_F(BehaviourTest, BehaviourAddedDuringAPassIsFirstCalledInTheNext)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* trigger = MakeBehaviour("trigger", 0, gameObject);
    // These three stay detached until the hook attaches them, so their first join happens in the
    // middle of a pass.
    RecordingBehaviour* same = MakeBehaviour("same", 0, nullptr);
    RecordingBehaviour* later = MakeBehaviour("later", 50, nullptr);
    RecordingBehaviour* earlier = MakeBehaviour("earlier", -5, nullptr);
    // Covers the order being walked, one still to come and one already passed. Order -5 gets its
    // entry while order 0 is being walked and shifts that entry from index 0 to 1; trigger must
    // still be called just once.
    trigger->onUpdate = [&] {
        gameObject->AddComponentInternal(same);
        gameObject->AddComponentInternal(later);
        gameObject->AddComponentInternal(earlier);
        // Clears itself so that the next pass only calls. It has to be the last statement, because
        // the assignment destroys the running closure and its captures.
        trigger->onUpdate = nullptr;
    };
    Lines first = RunUpdate();
    // Even "later" at order 50 is not called, though its turn would still have come: nodes added
    // now wait in pending lists, which were merged before the first call.
    EXPECT_EQ((Lines{"update trigger", "add same", "add later", "add earlier"}), first);
    EXPECT_EQ((Lines{"update earlier", "update trigger", "update same", "update later"}), RunUpdate());
}

TEST_F(BehaviourTest, DisablingALaterBehaviourDuringAPassSkipsItsCall)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* disabler = MakeBehaviour("disabler", 0, gameObject);
    RecordingBehaviour* sameOrder = MakeBehaviour("sameOrder", 0, gameObject);
    RecordingBehaviour* laterOrder = MakeBehaviour("laterOrder", 10, gameObject);
    MakeBehaviour("kept", 10, gameObject);
    // One target is further down the list being walked, the other in a list not yet reached. Both
    // are unlinked at once, so the walk no longer meets them.
    disabler->onUpdate = [&] {
        sameOrder->SetEnabled(false);
        laterOrder->SetEnabled(false);
    };
    // "kept" shares order 10 with a removed behaviour and shows that the rest of that list is
    // still visited.
    EXPECT_EQ((Lines{"update disabler", "remove sameOrder", "remove laterOrder", "update kept"}), RunUpdate());
}

TEST_F(BehaviourTest, BehaviourDisablingItselfIsNotCalledAgainEvenWhenReEnabled)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* self = MakeBehaviour("self", 0, gameObject);
    MakeBehaviour("other", 0, gameObject);
    // Unlinks the very node the walk stands on, then links it into the pending list. The walk must
    // neither lose its place, which would skip "other", nor follow the node into its new list.
    self->onUpdate = [&] {
        self->SetEnabled(false);
        self->SetEnabled(true);
        self->onUpdate = nullptr;
    };
    EXPECT_EQ((Lines{"update self", "remove self", "add self", "update other"}), RunUpdate());
    // It rejoined at the end of its group.
    EXPECT_EQ((Lines{"update other", "update self"}), RunUpdate());
}

TEST_F(BehaviourTest, ToggledBeforeItsTurnMissesThePassAndMovesToTheEndOfItsGroup)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* toggler = MakeBehaviour("toggler", 0, gameObject);
    RecordingBehaviour* toggled = MakeBehaviour("toggled", 0, gameObject);
    MakeBehaviour("last", 0, gameObject);
    // Toggling off and on is not neutral: the node leaves the active list and returns through the
    // pending one, so it loses both its call in this pass and its place before "last".
    toggler->onUpdate = [&] {
        toggled->SetEnabled(false);
        toggled->SetEnabled(true);
        toggler->onUpdate = nullptr;
    };
    EXPECT_EQ((Lines{"update toggler", "remove toggled", "add toggled", "update last"}), RunUpdate());
    EXPECT_EQ((Lines{"update toggler", "update last", "update toggled"}), RunUpdate());
}

TEST_F(BehaviourTest, BehaviourDeletedWhileListedLeavesTheListIntact)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    MakeBehaviour("a", 0, gameObject);
    RecordingBehaviour* doomed = MakeBehaviour("doomed", 0, gameObject);
    MakeBehaviour("c", 0, gameObject);
    int index = gameObject->GetComponentIndex(doomed);
    ASSERT_GE(index, 0);
    // RemoveComponentAtIndex takes the component off the game object without deleting it; Disown
    // then keeps the fixture from deleting it a second time.
    gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
    objects.Disown(doomed);
    DeleteObject(doomed);
    // No pass ran before the deletion, so the node was taken out of the pending list, between its
    // neighbours "a" and "c".
    EXPECT_EQ((Lines{"update a", "update c"}), RunUpdate());
}

TEST_F(BehaviourTest, DestroyingAManagerUnlinksTheNodesItHeld)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* active = MakeBehaviour("active", 0, gameObject);
    // This pass moves the first node to an active list; the second behaviour is made afterwards
    // and stays pending, so the cleanup meets one node of each kind.
    RunUpdate();
    RecordingBehaviour* pending = MakeBehaviour("pending", 3, gameObject);
    BehaviourCleanupClass();
    EXPECT_FALSE(active->updateNode.IsLinked());
    EXPECT_FALSE(pending->updateNode.IsLinked());
    BehaviourInitializeClass();
}

TEST(BehaviourManager, RemovingANodeThatIsNotLinkedDoesNothing)
{
    BehaviourManager manager;
    // Made without a behaviour, which is enough as long as no pass calls it.
    BehaviourListNode node;
    manager.RemoveBehaviour(node);
    EXPECT_FALSE(node.IsLinked());
    // Removing does not create an entry; only adding does.
    EXPECT_EQ(0u, manager.GetExecutionOrderCount());
}

TEST(BehaviourManager, AddingMovesANodeFromAnotherManagerAndOrder)
{
    BehaviourManager first;
    BehaviourManager second;
    BehaviourListNode node;
    first.AddBehaviour(node, 4);
    second.AddBehaviour(node, 7);
    // Moves the node within the same manager, from order 7 to order 2, so second ends with two
    // entries of which only one is occupied.
    second.AddBehaviour(node, 2);
    EXPECT_TRUE(node.IsLinked());
    // Every order used keeps its entry, even emptied.
    EXPECT_EQ(1u, first.GetExecutionOrderCount());
    EXPECT_EQ(2u, second.GetExecutionOrderCount());
    // Has to come before the passes below: the node has no behaviour to call, and the passes
    // should walk emptied lists.
    second.RemoveBehaviour(node);
    EXPECT_FALSE(node.IsLinked());
    first.Update();
    second.Update();
}

TEST_F(BehaviourTest, EnabledSwitchIsStoredAsOneAlignedByteAfterTheGameObjectLink)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* source = MakeBehaviour("a", 0, gameObject);
    source->SetEnabled(false);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(&bytes);
    StreamWriteTransfer writer(0);
    writer.GetCachedWriter().Init(cacheWriter);
    source->VirtualTransfer(writer);
    // The bytes are looked at only after this, when the cached writer has finished its output.
    ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    // The game object link takes bytes 0 to 11 with the instance id first, the switch is byte 12,
    // and three bytes of padding bring the size to 16.
    ASSERT_EQ(16u, bytes.size());
    int32_t storedID;
    memcpy(&storedID, bytes.data(), sizeof(storedID));
    EXPECT_EQ(gameObject->GetInstanceID(), storedID);
    EXPECT_EQ(0, bytes[12]);

    // The source was stored disabled, and the target is disabled below, so an enabled target can
    // only have got its value from this byte.
    bytes[12] = 1;
    RecordingBehaviour* target = MakeBehaviour("b", 0, nullptr);
    target->SetEnabled(false);
    MemoryCacheReader cacheReader(&bytes);
    StreamReadTransfer reader(0);
    reader.GetCachedReader().Init(cacheReader, 0, uint32_t(bytes.size()));
    target->VirtualTransfer(reader);
    // The reader must end at 16, not 13: the padding after the switch is consumed too.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    EXPECT_TRUE(target->GetEnabled());
    // The stored id is resolved to the living object. Only the back link is set; the game object's
    // own component list does not gain the target.
    EXPECT_EQ(gameObject, target->GetGameObjectPtr());
    // Reading stores the switch only; joining waits for the awake.
    EXPECT_FALSE(target->IsAddedToManager());
}

TEST_F(BehaviourTest, TypeTreeDescribesTheEnabledSwitch)
{
    RecordingBehaviour* behaviour = MakeBehaviour("a", 0, nullptr);
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*behaviour, tree, 0);
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    ASSERT_FALSE(nodes.empty());
    // Behaviour transfers the switch after everything its base classes transfer, and this test
    // class adds nothing, so it is the last node.
    const TypeTreeNode& last = nodes[nodes.size() - 1];
    EXPECT_STREQ("m_Enabled", tree.GetString(last.m_NameOffset));
    EXPECT_STREQ("UInt8", tree.GetString(last.m_TypeNameOffset));
    EXPECT_EQ(1, last.m_ByteSize);
    // Level 1 places it directly under the root.
    EXPECT_EQ(1, last.m_Level);
    // The align flag describes the padding that the previous test finds after the byte.
    EXPECT_EQ(0x0101u | kTypeTreeAlignBytesFlag, last.m_MetaFlag);
}

TEST_F(BehaviourTest, BehaviourDeletedDuringAPassBeforeItsTurnIsNotCalled)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingBehaviour* deleter = MakeBehaviour("deleter", 0, gameObject);
    RecordingBehaviour* doomed = MakeBehaviour("doomed", 0, gameObject);
    MakeBehaviour("after", 0, gameObject);
    // Unlike the deletion test above, the node is already in the active list being walked,
    // directly after the one whose call is running.
    deleter->onUpdate = [&] {
        int index = gameObject->GetComponentIndex(doomed);
        gameObject->RemoveComponentAtIndex(static_cast<size_t>(index));
        objects.Disown(doomed);
        DeleteObject(doomed);
        // Without this the second pass would look up and delete the same behaviour again through a
        // dangling pointer.
        deleter->onUpdate = nullptr;
    };
    EXPECT_EQ((Lines{"update deleter", "update after"}), RunUpdate());
    EXPECT_EQ((Lines{"update deleter", "update after"}), RunUpdate());
}

TEST_F(BehaviourTest, ExtremeExecutionOrdersAreBothVisited)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    MakeBehaviour("max", INT32_MAX, gameObject);
    MakeBehaviour("min", INT32_MIN, gameObject);
    // The difference of these two orders does not fit in int32_t, so entries must be ordered by
    // comparing, not by subtracting. The larger one is attached first to make the sorting count.
    EXPECT_EQ((Lines{"update min", "update max"}), RunUpdate());
}
