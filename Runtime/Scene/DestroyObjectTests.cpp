// Immediate destruction of components and game-object subtrees with their refusals, the
// destruction guard, and deferred destruction fed from worker threads.
#include "Runtime/Scene/DestroyObject.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectDeletionBatch.h"
#include "Runtime/Objects/ObjectTestTypes.h"
#include "Runtime/Scene/ComponentRulesTestObjects.h"
#include "Runtime/Scene/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <list>
#include <thread>

namespace
{
    // Fixture whose helpers make every object report to the shared scene test log. Tests build
    // their objects first, clear the log, then destroy, so the lines that remain show the order in
    // which the destruction ran.
    class DestroyTest : public ::testing::Test
    {
    protected:
        ~DestroyTest() override
        {
            // The disallowed-call flags live outside the fixture, so they are reset here to keep
            // one test's setting from reaching the next.
            SetDisallowedCallFlags(0);
            // Roots go in reverse order of creation. The unsigned index is tested before it is
            // decremented: an empty vector runs no pass, and two entries give 1, then 0.
            for (size_t i = m_Created.size(); i-- > 0;)
            {
                // Many tests have already destroyed their root. The stored pointer is therefore
                // only compared with what the id finds, and is dereferenced only when the two
                // still agree.
                if (FindObjectByInstanceID(m_CreatedIDs[i]) == m_Created[i])
                    DeleteGameObjectAndComponents(m_Created[i]);
            }
        }
        GameObject& Make(const char* name, GameObject* parent = nullptr)
        {
            GameObject& gameObject = CreateGameObject(EngineString(name), "Transform", nullptr);
            if (parent != nullptr)
                Transform::SetParent(gameObject.GetTransform(), parent->GetTransform(), Transform::kLocalPositionStays);
            // Children are deleted with their parents.
            if (parent == nullptr)
            {
                m_Created.push_back(&gameObject);
                // The id is kept beside the pointer because a deleted object can no longer be
                // asked for it.
                m_CreatedIDs.push_back(gameObject.GetInstanceID());
            }
            Watch(gameObject, name);
            return gameObject;
        }
        // The cast is unchecked and the result is used at once, so the type must be one that this
        // fixture creates as a RuleComponent, and the game object must accept it. The tag becomes
        // the name seen in log lines such as "deactivate 1 light".
        RuleComponent* Add(GameObject& gameObject, const TypeRecord* type, const char* tag)
        {
            RuleComponent* component = static_cast<RuleComponent*>(AddComponent(gameObject, type, nullptr, nullptr));
            component->tag = tag;
            Watch(*component, tag);
            return component;
        }
        // Logs "delete <name>" when the object's deletion starts.
        void Watch(Object& object, const char* name)
        {
            // The callback is handed the address of this string. A list never moves its elements
            // as it grows, so earlier addresses stay valid; a vector could reallocate and leave
            // them dangling. The destructor body deletes the objects before the list itself goes
            // away.
            m_Names.emplace_back(name);
            object.AddEventCallback(LogDeletion, &m_Names.back());
        }
        // Looks the object up by id and compares addresses only, so the pointer may already be
        // dangling. Callers that expect a deletion must read the id beforehand.
        static bool IsLive(const Object* object, int32_t instanceID) { return FindObjectByInstanceID(instanceID) == object; }

        SceneObjects m_Objects;
        RuleClasses m_Classes;
        std::vector<GameObject*> m_Created;
        std::vector<int32_t> m_CreatedIDs;
        std::list<std::string> m_Names;
    };

    // Drops the lines that creation and support checks add, leaving the destruction messages. The
    // counts 5 and 9 are the lengths of the two prefixes; a shorter line, even an empty one,
    // simply compares as different and is kept.
    std::vector<std::string> WithoutAwakes(const std::vector<std::string>& lines)
    {
        std::vector<std::string> kept;
        for (const std::string& line : lines)
        {
            if (line.compare(0, 5, "awake") != 0 && line.compare(0, 9, "supported") != 0)
                kept.push_back(line);
        }
        return kept;
    }
}

// ---------------------------------------------------------------------------------------------
// Components

TEST_F(DestroyTest, ComponentIsDeactivatedToldRemovedThenDeleted)
{
    GameObject& gameObject = Make("Thing");
    ComponentMessages messages;
    RuleComponent* light = Add(gameObject, &kTypeRecordLight, "light");
    RuleComponent* witness = Add(gameObject, &kTypeRecordBoxCollider, "witness");
    const int32_t id = light->GetInstanceID();
    SceneTestLog().clear();
    DestroyObjectImmediate(light, false);
    EXPECT_FALSE(IsLive(light, id));
    EXPECT_EQ((std::vector<std::string>{"Transform", "BoxCollider"}), ComponentClassNames(gameObject));
    // The witness is told while the light still exists, since the delete line comes last. The
    // number after "deactivate" differs by route: 1 here for a single component, 2 when a whole
    // game object is destroyed, and 0 for the tests' own Deactivate(0).
    EXPECT_EQ((std::vector<std::string>{"deactivate 1 light", "will destroy light", "witness lost light", "delete light"}), WithoutAwakes(SceneTestLog()));
    (void)witness;
}

TEST_F(DestroyTest, ComponentOfInactiveGameObjectIsNotDeactivated)
{
    GameObject& gameObject = Make("Thing");
    RuleComponent* light = Add(gameObject, &kTypeRecordLight, "light");
    // Deactivating before the log is cleared discards the line this causes, so a second
    // deactivation during the destroy would show up as an extra entry.
    gameObject.Deactivate(0);
    SceneTestLog().clear();
    DestroyObjectImmediate(light, false);
    EXPECT_EQ((std::vector<std::string>{"will destroy light", "delete light"}), WithoutAwakes(SceneTestLog()));
}

TEST_F(DestroyTest, ComponentRefusalsAreLoggedAndChangeNothing)
{
    // One refusal per row. The setup brings a fresh game object into the refusing state and
    // returns the component to destroy, and the loop then runs the same checks for every row.
    struct Case
    {
        const char* name;
        // Returns the component to destroy and the id the message is attributed to.
        std::function<std::pair<Component*, int32_t>(DestroyTest&, GameObject&)> setup;
        const char* expected;
        bool attributedToNobody;
    };
    const Case kCases[] = {
        {"depended on",
            [](DestroyTest& test, GameObject& gameObject) {
                Component* body = AddComponent(gameObject, &kTypeRecordRigidbody, nullptr, nullptr);
                AddComponent(gameObject, &kTypeRecordHingeJoint, nullptr, nullptr);
                return std::make_pair(body, body->GetInstanceID());
            },
            "Can't remove Rigidbody because HingeJoint depends on it\n", false},
        {"plain transform",
            [](DestroyTest&, GameObject& gameObject) {
                // Make creates the game object with Transform as its first class, so index 0 is
                // the transform.
                Component* transform = gameObject.GetComponentAtIndex(0);
                return std::make_pair(transform, transform->GetInstanceID());
            },
            "Can't destroy Transform component of 'Thing'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.\n", false},
        {"rect transform",
            [](DestroyTest&, GameObject& gameObject) {
                Component* transform = AddComponent(gameObject, &kTypeRecordRectTransform, nullptr, nullptr);
                return std::make_pair(transform, transform->GetInstanceID());
            },
            "Can't destroy RectTransform component of 'Thing'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.\n", false},
        {"during a physics callback",
            [](DestroyTest&, GameObject& gameObject) {
                Component* light = AddComponent(gameObject, &kTypeRecordLight, nullptr, nullptr);
                // The flag is raised only after the component has been added. The loop lowers it
                // again straight after the destroy call, so the later rows run without it.
                SetDisallowedCallFlags(kDisallowDestroyImmediate);
                return std::make_pair(light, light->GetInstanceID());
            },
            "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.\n", false},
        {"game object being destroyed",
            [](DestroyTest&, GameObject& gameObject) {
                Component* light = AddComponent(gameObject, &kTypeRecordLight, nullptr, nullptr);
                // Marks the game object as being destroyed without deleting it, so the
                // repeated-destruction refusal can be checked on objects that are still alive.
                gameObject.WillDestroyGameObject();
                return std::make_pair(light, 0);
            },
            "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.\n", true},
    };
    for (const Case& entry : kCases)
    {
        GameObject& gameObject = Make("Thing");
        auto [component, attributed] = entry.setup(*this, gameObject);
        const int32_t id = component->GetInstanceID();
        // A refusal must leave the component list as it was, so the class names are recorded after
        // the setup has made its own changes and before the destroy call.
        const std::vector<std::string> before = ComponentClassNames(gameObject);
        // Capture starts after the setup, so messages logged while preparing the case do not count
        // towards the single one expected.
        LogTestCapture capture;
        DestroyObjectImmediate(component, false);
        SetDisallowedCallFlags(0);
        EXPECT_TRUE(IsLive(component, id)) << entry.name;
        EXPECT_EQ(before, ComponentClassNames(gameObject)) << entry.name;
        // This has to be an assertion that ends the test, because the lines below index the first
        // captured message.
        ASSERT_EQ(1u, capture.listened.size()) << entry.name;
        EXPECT_EQ(entry.expected, capture.listened[0].text) << entry.name;
        EXPECT_EQ(entry.attributedToNobody ? 0 : attributed, capture.listened[0].instanceID) << entry.name;
        EXPECT_EQ("", capture.listened[0].file) << entry.name;
    }
}

TEST_F(DestroyTest, SkippingTheDependencyCheckDestroysARequiredComponent)
{
    GameObject& gameObject = Make("Thing");
    Component* body = AddComponent(gameObject, &kTypeRecordRigidbody, nullptr, nullptr);
    AddComponent(gameObject, &kTypeRecordHingeJoint, nullptr, nullptr);
    const int32_t id = body->GetInstanceID();
    LogTestCapture capture;
    // Passing true skips the check that refuses this same Rigidbody and HingeJoint pair in the
    // table above. The joint stays behind without the body it depends on, and nothing is logged.
    DestroyObjectImmediate(body, true);
    EXPECT_FALSE(IsLive(body, id));
    EXPECT_EQ((std::vector<std::string>{"Transform", "HingeJoint"}), ComponentClassNames(gameObject));
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(DestroyTest, ComponentDestroyedByItsOwnDeactivationEndsQuietly)
{
    GameObject& gameObject = Make("Thing");
    RuleComponent* light = Add(gameObject, &kTypeRecordLight, "light");
    bool reentered = false;
    // The nested destroy can deactivate the light again and so call back in here; the flag stops
    // that second entry from recursing. The inner call completes the destruction, and the outer
    // one must then end without logging or removing anything more.
    light->onDeactivate = [&] {
        if (reentered)
            return;
        reentered = true;
        DestroyObjectImmediate(light, false);
    };
    const int32_t id = light->GetInstanceID();
    LogTestCapture capture;
    DestroyObjectImmediate(light, false);
    EXPECT_FALSE(IsLive(light, id));
    EXPECT_EQ((std::vector<std::string>{"Transform"}), ComponentClassNames(gameObject));
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(DestroyTest, ComponentOfAGameObjectInActivationIsRefused)
{
    GameObject& gameObject = Make("Thing");
    RuleComponent* light = Add(gameObject, &kTypeRecordLight, "light");
    RuleComponent* box = Add(gameObject, &kTypeRecordBoxCollider, "box");
    const int32_t boxID = box->GetInstanceID();
    // The callback runs while the game object is in the middle of Deactivate, and it targets a
    // sibling instead of the component being deactivated. The refusal is attributed to the game
    // object, not to the box.
    light->onDeactivate = [&] { DestroyObjectImmediate(box, false); };
    LogTestCapture capture;
    gameObject.Deactivate(0);
    EXPECT_TRUE(IsLive(box, boxID));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Cannot destroy Component while GameObject is being activated or deactivated.\n", capture.listened[0].text);
    EXPECT_EQ(gameObject.GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(DestroyTest, DetachedComponentIsToldAndDeleted)
{
    // Producing the component directly leaves it without a game object, so there is no owner to
    // deactivate it or remove it from.
    Component* light = static_cast<Component*>(ProduceObject(&kTypeRecordComponent, &kTypeRecordLight, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, light);
    const int32_t id = light->GetInstanceID();
    SceneTestLog().clear();
    DestroyObjectImmediate(light, false);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    // The component was never passed to Watch, so no delete line can appear; the id lookup above
    // is what shows that it is gone.
    EXPECT_EQ((std::vector<std::string>{"will destroy Light"}), SceneTestLog());
}

TEST_F(DestroyTest, ScriptComponentWhoseDestructionStartedIsRefused)
{
    FakeScripting scripts;
    FakeScriptClass* mover = scripts.Class("Mover");
    scripts.Asset(mover);
    GameObject& gameObject = Make("Thing");
    Component* script = AddComponent(gameObject, &kTypeRecordMonoBehaviour, mover->Handle(), nullptr);
    ASSERT_NE(nullptr, script);
    // Only the scripting side is told that destruction has begun; the game object itself is not
    // being destroyed. The refusal must therefore come from the script state, and it is attributed
    // to id 0.
    scripts.beingDestroyed[script] = true;
    LogTestCapture capture;
    DestroyObjectImmediate(script, false);
    EXPECT_TRUE(IsLive(script, script->GetInstanceID()));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.\n", capture.listened[0].text);
    EXPECT_EQ(0, capture.listened[0].instanceID);
}

// ---------------------------------------------------------------------------------------------
// Game objects

TEST_F(DestroyTest, HierarchyIsToldFirstThenDeletedDeepestFirst)
{
    GameObject& parent = Make("parent");
    GameObject& child1 = Make("child1", &parent);
    GameObject& child2 = Make("child2", &parent);
    Add(parent, &kTypeRecordLight, "parent light");
    Add(child1, &kTypeRecordLight, "child1 light");
    Add(child2, &kTypeRecordLight, "child2 light");
    // Make and Add watch only the game objects and the tagged components, so the transforms need
    // their own callbacks to appear in the deletion order.
    Watch(*parent.GetTransform(), "parent transform");
    Watch(*child1.GetTransform(), "child1 transform");
    Watch(*child2.GetTransform(), "child2 transform");
    // The ids are read now because the references are invalid once the hierarchy has been
    // destroyed.
    const int32_t ids[] = {parent.GetInstanceID(), child1.GetInstanceID(), child2.GetInstanceID()};
    SceneTestLog().clear();
    DestroyObjectImmediate(&parent, false);
    // Three passes show here. Deactivation visits children before the parent, the destroy messages
    // start at the parent, and deletion finishes one child completely before the next, with the
    // parent last. Within a game object the order is transform, light, then the game object
    // itself.
    EXPECT_EQ((std::vector<std::string>{
                  "deactivate 2 child1 light", "deactivate 2 child2 light", "deactivate 2 parent light",
                  "will destroy parent light", "will destroy child1 light", "will destroy child2 light",
                  "delete child1 transform", "delete child1 light", "delete child1",
                  "delete child2 transform", "delete child2 light", "delete child2",
                  "delete parent transform", "delete parent light", "delete parent"}),
        WithoutAwakes(SceneTestLog()));
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
}

TEST_F(DestroyTest, DestroyedSubtreeLeavesItsParent)
{
    GameObject& root = Make("root");
    GameObject& keep = Make("keep", &root);
    GameObject& gone = Make("gone", &root);
    Make("grandchild", &gone);
    Make("after", &root);
    DestroyObjectImmediate(&gone, false);
    ASSERT_EQ(2u, root.GetTransform()->GetChildren().size());
    EXPECT_EQ(keep.GetTransform(), root.GetTransform()->GetChildren()[0]);
    EXPECT_STREQ("after", root.GetTransform()->GetChildren()[1]->GetGameObjectPtr()->GetName());
    EXPECT_EQ("", CheckHierarchyConsistency(root.GetTransform()));
    // Five transforms existed before the call. Destroying "gone" takes "grandchild" with it, which
    // leaves root, keep and after: 5 - 2 = 3.
    EXPECT_EQ(3u, root.GetTransform()->GetHierarchyCount());
}

TEST_F(DestroyTest, LargeHierarchyIsDeletedInSeveralBatches)
{
    GameObject& root = Make("root");
    // 1 + 150 game objects with a transform and one component each: 453 objects.
    std::vector<int32_t> ids;
    for (int i = 0; i < 150; ++i)
    {
        // Children are created directly instead of through Make, so they are neither watched nor
        // listed for clean-up and depend on the root's destruction to free them.
        GameObject& child = CreateGameObject(EngineString("child"), "Transform", "Light", nullptr);
        Transform::SetParent(child.GetTransform(), root.GetTransform(), Transform::kLocalPositionStays);
        ids.push_back(child.GetInstanceID());
        // Index 0 is the Transform and index 1 the Light. Two ids per child give 300 to check,
        // which is already more than the 256 objects one batch holds.
        ids.push_back(child.GetComponentAtIndex(1)->GetInstanceID());
    }
    DestroyObjectImmediate(&root, false);
    for (int32_t id : ids)
        ASSERT_EQ(nullptr, FindObjectByInstanceID(id));
}

TEST_F(DestroyTest, BatchFlushesWhenFullAndDeletesInOrder)
{
    ObjectDeletionBatch batch;
    // A request for 1000 is cut to the upper limit of 256, while the request for 2 below is taken
    // as given.
    ObjectDeletionBatch::Init(batch, 1000);
    EXPECT_EQ(256u, batch.capacity);
    ObjectDeletionBatch::Init(batch, 2);
    std::vector<Component*> components;
    for (int i = 0; i < 3; ++i)
    {
        Component* light = static_cast<Component*>(ProduceObject(&kTypeRecordComponent, &kTypeRecordLight, 0, kMemBaseObject, kCreateObjectDefault));
        Watch(*light, i == 0 ? "first" : i == 1 ? "second" : "third");
        components.push_back(light);
    }
    SceneTestLog().clear();
    ObjectDeletionBatch::Add(batch, components[0]);
    ObjectDeletionBatch::Add(batch, components[1]);
    // Reaching the capacity does not flush by itself: with room for two, both objects are still
    // waiting. The third Add is what forces the flush.
    EXPECT_TRUE(SceneTestLog().empty());
    ObjectDeletionBatch::Add(batch, components[2]);
    EXPECT_EQ((std::vector<std::string>{"delete first", "delete second"}), SceneTestLog());
    // After the forced flush the batch is back at the full 256 instead of the 2 it was set up
    // with, and it holds only the third object. That one stays undeleted until Flush is called
    // explicitly.
    EXPECT_EQ(256u, batch.capacity);
    EXPECT_EQ(1u, batch.count);
    ObjectDeletionBatch::Flush(batch);
    EXPECT_EQ((std::vector<std::string>{"delete first", "delete second", "delete third"}), SceneTestLog());
}

TEST_F(DestroyTest, PersistentObjectsAreForgottenByTheStoreBeforeDeletion)
{
    // The store is never passed to anything, so constructing it is enough for it to receive the
    // calls. It has to exist before the objects are destroyed.
    RecordingObjectLoader store;
    GameObject& gameObject = Make("Thing");
    Component* light = AddComponent(gameObject, &kTypeRecordLight, nullptr, nullptr);
    Object::SetIsPersistent(light, true);
    Object::SetIsPersistent(&gameObject, true);
    const int32_t lightID = light->GetInstanceID();
    const int32_t gameObjectID = gameObject.GetInstanceID();
    DestroyObjectImmediate(&gameObject, false);
    // Two calls, not three: the transform was never made persistent, so the store does not hear
    // about it. The component is forgotten before the game object that owns it.
    ASSERT_EQ(2u, store.forgets.size());
    EXPECT_EQ(lightID, store.forgets[0].instanceID);
    EXPECT_EQ(gameObjectID, store.forgets[1].instanceID);
    for (const RecordingObjectLoader::Forget& forget : store.forgets)
    {
        EXPECT_EQ(1, forget.mode);
        // The object must still be in the instance id map when the store is told, which places the
        // call before the deletion.
        EXPECT_TRUE(forget.wasInMap);
    }
    EXPECT_EQ(nullptr, FindObjectByInstanceID(gameObjectID));
}

TEST_F(DestroyTest, GameObjectRefusalsAreLoggedAndChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Each refusal is provoked from a callback of the situation it names.
    {
        GameObject& gameObject = Make("Thing");
        SetDisallowedCallFlags(kDisallowDestroyImmediate);
        LogTestCapture capture;
        DestroyObjectImmediate(&gameObject, false);
        // Lowered before the first check, so a failing assertion cannot leave the flag set.
        SetDisallowedCallFlags(0);
        EXPECT_TRUE(IsLive(&gameObject, gameObject.GetInstanceID()));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.\n", capture.listened[0].text);
        EXPECT_EQ(gameObject.GetInstanceID(), capture.listened[0].instanceID);
    }
    {
        GameObject& gameObject = Make("Thing");
        RuleComponent* light = Add(gameObject, &kTypeRecordLight, "light");
        light->onDeactivate = [&] { DestroyObjectImmediate(&gameObject, false); };
        LogTestCapture capture;
        gameObject.Deactivate(0);
        EXPECT_TRUE(IsLive(&gameObject, gameObject.GetInstanceID()));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Cannot destroy GameObject while it is being activated or deactivated.\n", capture.listened[0].text);
        EXPECT_EQ(gameObject.GetInstanceID(), capture.listened[0].instanceID);
        // The game object lives on until the fixture's destructor, but the callback refers to
        // names local to this block. It is cleared so that a later deactivation cannot use them.
        light->onDeactivate = nullptr;
    }
    {
        GameObject& parent = Make("Parent");
        GameObject& first = Make("First", &parent);
        GameObject& second = Make("Second", &parent);
        RuleComponent* light = Add(first, &kTypeRecordLight, "light");
        // The callback fires from First while the deactivation of Parent is still running. Second
        // is then refused because of its parent's state, and the message is attributed to Second,
        // not to Parent.
        light->onDeactivate = [&] { DestroyObjectImmediate(&second, false); };
        LogTestCapture capture;
        parent.Deactivate(0);
        EXPECT_TRUE(IsLive(&second, second.GetInstanceID()));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Cannot destroy GameObject while it's parent is being activated or deactivated.\n", capture.listened[0].text);
        EXPECT_EQ(second.GetInstanceID(), capture.listened[0].instanceID);
        light->onDeactivate = nullptr;
    }
    {
        GameObject& gameObject = Make("Thing");
        RuleComponent* light = Add(gameObject, &kTypeRecordLight, "light");
        bool called = false;
        // The destruction is already under way when this runs, so both the game object and its
        // component are refused as repeated. The outer call is not disturbed and still deletes
        // everything.
        light->onWillDestroy = [&] {
            called = true;
            LogTestCapture capture;
            DestroyObjectImmediate(&gameObject, false);
            DestroyObjectImmediate(light, false);
            ASSERT_EQ(2u, capture.listened.size());
            for (const CapturedListenerCall& call : capture.listened)
            {
                EXPECT_EQ("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.\n", call.text);
                EXPECT_EQ(0, call.instanceID);
            }
        };
        const int32_t id = gameObject.GetInstanceID();
        DestroyObjectImmediate(&gameObject, false);
        // The expectations inside the callback prove nothing if it never runs, so the test checks
        // that it did.
        EXPECT_TRUE(called);
        EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    }
}

TEST_F(DestroyTest, SubtreeHoldingAGameObjectInActivationIsRefusedBeforeAnythingChanges)
{
    GameObject& root = Make("root");
    GameObject& middle = Make("middle", &root);
    GameObject& busy = Make("busy", &middle);
    RuleComponent* rootLight = Add(root, &kTypeRecordLight, "root light");
    RuleComponent* busyLight = Add(busy, &kTypeRecordLight, "busy light");
    busyLight->onDeactivate = [&] {
        LogTestCapture capture;
        DestroyObjectImmediate(&root, false);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Cannot destroy GameObject while it is being activated or deactivated.\n", capture.listened[0].text);
        // The destroy call names the root, yet the message is attributed to the object two levels
        // down that is busy. The check therefore has to look through the whole subtree, not just
        // at its top.
        EXPECT_EQ(busy.GetInstanceID(), capture.listened[0].instanceID);
    };
    SceneTestLog().clear();
    busy.Deactivate(0);
    // The only line is the one from Deactivate(0). Had the refusal come after the destruction
    // started, lines for the root light would be here too.
    EXPECT_EQ((std::vector<std::string>{"deactivate 0 busy light"}), WithoutAwakes(SceneTestLog()));
    EXPECT_FALSE(root.IsBeingDestroyed());
    EXPECT_FALSE(middle.IsBeingDestroyed());
    EXPECT_TRUE(root.IsActive());
    EXPECT_TRUE(IsLive(rootLight, rootLight->GetInstanceID()));
    EXPECT_EQ(middle.GetTransform(), busy.GetTransform()->GetParent());
    EXPECT_EQ("", CheckHierarchyConsistency(root.GetTransform()));
    busyLight->onDeactivate = nullptr;
    // Once the activation is over the subtree can go.
    const int32_t busyID = busy.GetInstanceID();
    DestroyObjectImmediate(&root, false);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(busyID));
}

// ---------------------------------------------------------------------------------------------
// Other objects and the guard

namespace
{
    // Stand-alone object that reports the asset bundle type record, which is enough to reach the
    // refusal without a real bundle.
    class FakeAssetBundle : public Object
    {
    public:
        explicit FakeAssetBundle(MemLabel label) : Object(label) {}
        const TypeRecord* GetType() const override { return &kTypeRecordAssetBundle; }
    };
}

TEST_F(DestroyTest, AssetBundleIsRefusedAndOtherObjectsAreDeleted)
{
    FakeAssetBundle* bundle = KAVRI_NEW(FakeAssetBundle, kMemBaseObject)(kMemBaseObject);
    // The object is built with a plain allocation, so it needs its id assigned by hand before
    // IsLive can find it.
    Object::AssignInstanceID(bundle);
    {
        LogTestCapture capture;
        DestroyObjectImmediate(bundle, false);
        EXPECT_TRUE(IsLive(bundle, bundle->GetInstanceID()));
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.\n", capture.listened[0].text);
        EXPECT_EQ(bundle->GetInstanceID(), capture.listened[0].instanceID);
    }
    // The refusal belongs to DestroyObjectImmediate; deleting the object directly still works and
    // frees it.
    DeleteObject(bundle);

    TestOtherObject* other = NewTestObject<TestOtherObject>();
    ASSERT_NE(nullptr, other);
    const int32_t id = other->GetInstanceID();
    DestroyObjectImmediate(other, false);
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    // Null must be accepted without a crash.
    DestroyObjectImmediate(nullptr, false);
}

TEST_F(DestroyTest, GuardRefusesObjectsWithTheDontDestroyHideFlag)
{
    GameObject& gameObject = Make("Keeper");
    EXPECT_TRUE(CanDestroyObject(nullptr));
    EXPECT_TRUE(CanDestroyObject(&gameObject));
    // The extra bit shows that the guard tests for the flag within the mask and does not compare
    // the whole value.
    gameObject.SetHideFlags(kHideFlagDontDestroy | 1);
    LogTestCapture capture;
    EXPECT_FALSE(CanDestroyObject(&gameObject));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Destroying object \"Keeper\" is not allowed at this time.\n", capture.listened[0].text);
    EXPECT_EQ(gameObject.GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ(kLogModeError, capture.listened[0].mode & kLogModeError);
}

// ---------------------------------------------------------------------------------------------
// Deferred destruction

namespace
{
    // Counts its release, runs an optional callback and then frees itself. The callback is a
    // member, so it has to run before the deletion, and no one may use the pointer after Release.
    class CountedRelease : public DeferredDestructionObject
    {
    public:
        explicit CountedRelease(std::atomic<int>* released) : m_Released(released) {}
        void Release() override
        {
            m_Released->fetch_add(1);
            if (onRelease)
                onRelease();
            KAVRI_DELETE(this, kMemDefault);
        }
        std::function<void()> onRelease;

    private:
        std::atomic<int>* m_Released;
    };

    CountedRelease* NewCounted(std::atomic<int>& released)
    {
        // Ownership passes to the queue with ScheduleDeferredDestruction. The memory label must
        // match the one Release uses to free the object.
        return KAVRI_NEW(CountedRelease, kMemDefault)(&released);
    }

    struct DeferredFixture : public ::testing::Test
    {
        // Starts from empty queues.
        DeferredFixture()
        {
            // One frame end is not enough: an object queued for one frame later survives the first
            // call and goes in the second.
            DestroyDeferredObjectsAtFrameEnd();
            DestroyDeferredObjectsAtFrameEnd();
        }
    };
}

TEST_F(DeferredFixture, ObjectIsReleasedAtTheEndOfTheFrameItWasQueuedIn)
{
    std::atomic<int> released{0};
    ScheduleDeferredDestruction(NewCounted(released), false);
    EXPECT_EQ(0, released.load());
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(1, released.load());
    DestroyDeferredObjectsAtFrameEnd();
    // A further frame end leaves the count at 1, so the object was taken off the queue and is not
    // released twice.
    EXPECT_EQ(1, released.load());
}

TEST_F(DeferredFixture, ObjectQueuedOneFrameLaterSurvivesTheCurrentFrameEnd)
{
    std::atomic<int> released{0};
    ScheduleDeferredDestruction(NewCounted(released), true);
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(0, released.load());
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(1, released.load());
}

TEST_F(DeferredFixture, ObjectQueuedDuringTheDrainIsReleasedInTheSameDrain)
{
    std::atomic<int> released{0};
    CountedRelease* first = NewCounted(released);
    // The second object is queued while the first is being released. The count of 2 after one
    // frame end shows that the drain also picks up entries added while it runs.
    first->onRelease = [&released] { ScheduleDeferredDestruction(NewCounted(released), false); };
    ScheduleDeferredDestruction(first, false);
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(2, released.load());
}

TEST_F(DeferredFixture, WorkerThreadsQueueObjectsReleasedByTheMainThread)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::atomic<int> released{0};
    std::atomic<int> queued{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
    {
        workers.emplace_back([&released, &queued, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                // The sum alternates between the two queues: thread 0 starts with the current
                // frame and thread 1 with the later one. Each thread sends 100 of its 200 objects
                // to each.
                ScheduleDeferredDestruction(NewCounted(released), ((i + t) & 1) != 0);
                // Counted only after the object is queued, so a total of 800 means that no
                // schedule call is still outstanding.
                queued.fetch_add(1);
            }
        });
    }
    // Frames end while the workers queue; bounded by a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (queued.load() < kThreads * kPerThread && std::chrono::steady_clock::now() < deadline)
        DestroyDeferredObjectsAtFrameEnd();
    // Joined before any assertion, because returning from the test with a joinable thread would
    // end the program. It also guarantees that the final drains see every object.
    for (std::thread& worker : workers)
        worker.join();
    ASSERT_EQ(kThreads * kPerThread, queued.load());
    // Everything queued is released within two more frame ends.
    DestroyDeferredObjectsAtFrameEnd();
    // The first call releases what is due now, and this one what was queued for a frame later.
    DestroyDeferredObjectsAtFrameEnd();
    EXPECT_EQ(kThreads * kPerThread, released.load());
}
