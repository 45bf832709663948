// Finding game objects by tag and path, the main camera, components up and down hierarchies with
// inactive objects, descriptions of objects, and the broadcast to active game objects.
#include "Runtime/Scene/FindObjects.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Testing/TestSupport.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/TagManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // A behaviour that answers as the given engine class and joins no manager.
    class TestBehaviour : public Behaviour
    {
    public:
        // Objects come from objects.Make, which passes only a memory label, so the engine class
        // cannot be chosen at construction and is set through the type field afterwards.
        explicit TestBehaviour(MemLabel label) : Behaviour(label) {}
        // Answers from the instance rather than from a static record, so one C++ class can stand
        // in for a camera in one test and a light in another.
        const TypeRecord* GetType() const override { return type; }
        void AddToManager() override {}
        void RemoveFromManager() override {}
        // Camera unless a test changes it. A change after construction has to be followed by
        // Object::CacheTypeIndex before the behaviour is attached, as the light in the
        // ObjectToString test does.
        const TypeRecord* type = &kTypeRecordCamera;
    };

    // Has to live outside the fixture: the raisers are plain function pointers, so the lambdas
    // installed for them can capture nothing and need a variable of static storage.
    std::vector<std::string> s_Raised;

    std::string Str(const EngineString& s) { return std::string(s.c_str(), s.size()); }

    class FindObjectsTest : public ::testing::Test
    {
    protected:
        FindObjectsTest()
        {
            s_Raised.clear();
        }
        // The raisers and the manager table are process-wide and would leak into later tests. This
        // body runs before the members are destroyed, so the tag manager slot is already empty
        // when objects goes.
        ~FindObjectsTest() override
        {
            SetRaiseTagExceptionProviders(nullptr, nullptr);
            SetManagerByIndex(kManagerTagManager, nullptr);
        }
        TestBehaviour* AddCamera(GameObject* gameObject, bool enabled)
        {
            TestBehaviour* camera = objects.Make<TestBehaviour>();
            camera->SetEnabled(enabled);
            gameObject->AddComponentInternal(camera);
            return camera;
        }
        // The cast is unchecked, so pass only results made up of RecordingComponent instances. A
        // query for kTypeRecordComponent also returns transforms, and its test therefore compares
        // a count instead of calling this.
        std::vector<std::string> Names(const dynamic_array<Component*>& components)
        {
            std::vector<std::string> names;
            for (Component* component : components)
                names.push_back(static_cast<RecordingComponent*>(component)->tag);
            return names;
        }

        SceneObjects objects;
        // Declared last, so the string calls go before the objects do.
        FakeScriptingStrings strings;
    };
}

TEST_F(FindObjectsTest, TagLookupFindsTheLastLinkedActiveGameObjectOnly)
{
    GameObject* first = objects.MakeGameObject("first");
    GameObject* second = objects.MakeGameObject("second");
    GameObject* inactive = objects.MakeGameObject("inactive", nullptr, false);
    first->SetTag(6);
    second->SetTag(6);
    inactive->SetTag(7);
    EXPECT_EQ(second, FindGameObjectWithTag(6));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(7));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(8));
    // The tag stays 6 but the object drops out of the lookup, so the answer falls back to the
    // object linked before it.
    second->SetActive(false);
    EXPECT_EQ(first, FindGameObjectWithTag(6));
}

TEST_F(FindObjectsTest, MainCameraSkipsDisabledCamerasAndUntaggedOnes)
{
    GameObject* disabled = objects.MakeGameObject("disabled");
    GameObject* enabled = objects.MakeGameObject("enabled");
    GameObject* untagged = objects.MakeGameObject("untagged");
    AddCamera(untagged, true);
    // An enabled camera exists at this point, but its game object does not carry kMainCameraTag.
    EXPECT_EQ(nullptr, FindMainCamera());
    TestBehaviour* camera = AddCamera(enabled, true);
    enabled->SetTag(kMainCameraTag);
    AddCamera(disabled, false);
    // Linked last, so visited first.
    disabled->SetTag(kMainCameraTag);
    // The tagged object visited first has a camera that is not enabled, so the search has to go on
    // to the next tagged object instead of giving up there.
    EXPECT_EQ(camera, FindMainCamera());
    // No tag or activity changes here, only the enabled flag, so a result remembered from the
    // previous call would show up as a failure.
    camera->SetEnabled(false);
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(FindObjectsTest, PathLookupFindsActiveGameObjectsOnly)
{
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* child = objects.MakeGameObject("Child", root);
    objects.MakeGameObject("Hidden", root, false);
    EXPECT_EQ(child, FindGameObjectByPath("Root/Child"));
    EXPECT_EQ(nullptr, FindGameObjectByPath("Root/Hidden"));
    EXPECT_EQ(nullptr, FindGameObjectByPath(""));
}

TEST_F(FindObjectsTest, TagNamesAreResolvedOrRefused)
{
    TagManager* tagManager = objects.Make<TagManager>();
    SetManagerByIndex(kManagerTagManager, tagManager);
    // The prefixes record which of the two raisers was called, since the message text alone would
    // not tell them apart.
    SetRaiseTagExceptionProviders([](const char* m) { s_Raised.push_back(std::string("argument: ") + m); },
        [](const char* m) { s_Raised.push_back(std::string("engine: ") + m); });
    GameObject* context = objects.MakeGameObject("context");
    FakeManagedString player = FakeManagedString::Ascii("Player");
    FakeManagedString empty = FakeManagedString::Ascii("");
    FakeManagedString unknown = FakeManagedString::Ascii("Enemy");
    // Each row goes through both the logging and the throwing variant. A null message marks a name
    // that resolves and must leave no trace in either.
    struct Case
    {
        ScriptingStringPtr name;
        int32_t tag;
        const char* message;
    } cases[] = {
        {AsManaged(player), 6, nullptr},
        {nullptr, -1, "Tag: tag name is null or empty."},
        {AsManaged(empty), -1, "Tag: tag name is null or empty."},
        {AsManaged(unknown), -1, "Tag: Enemy is not defined."},
    };
    for (const Case& c : cases)
    {
        s_Raised.clear();
        LogTestCapture capture;
        EXPECT_EQ(c.tag, TagNameToTagOrLog(c.name, context));
        EXPECT_EQ(c.tag, TagNameToTagOrThrow(c.name));
        if (c.message == nullptr)
        {
            EXPECT_TRUE(capture.listened.empty());
            EXPECT_TRUE(s_Raised.empty());
            continue;
        }
        // The raisers installed above do not log, so the single entry comes from
        // TagNameToTagOrLog. ASSERT is needed because the next lines index element 0, which must
        // not happen on an empty list.
        ASSERT_EQ(1u, capture.listened.size());
        // The logged text ends in a line break that the message handed to a raiser does not have.
        EXPECT_EQ(std::string(c.message) + "\n", capture.listened[0].text);
        EXPECT_EQ(context->GetInstanceID(), capture.listened[0].instanceID);
        ASSERT_EQ(1u, s_Raised.size());
        // Null and empty names go to the argument raiser, an unknown name to the engine one. For
        // "Enemy" the pointer comparison is false, which gives "engine: Tag: Enemy is not
        // defined."
        EXPECT_EQ(std::string(c.tag == -1 && c.name != AsManaged(unknown) ? "argument: " : "engine: ") + c.message, s_Raised[0]);
    }
}

TEST_F(FindObjectsTest, ComponentInSelfOrParentsPrefersTheGameObjectItself)
{
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* middle = objects.MakeGameObject("Middle", root);
    // Inactive on purpose: the upward searches below start here and still succeed, so they do not
    // test activity.
    GameObject* leaf = objects.MakeGameObject("Leaf", middle, false);
    objects.AddRecorder(root, "root");
    RecordingComponent* own = objects.AddRecorder(middle, "middle");
    EXPECT_EQ(own, FindComponentInSelfOrParents(middle, &kTypeRecordMeshFilter));
    EXPECT_EQ(own, FindComponentInSelfOrParents(leaf, &kTypeRecordMeshFilter));
    EXPECT_EQ(own, FindComponentOfExactTypeInSelfOrParents(leaf, &kTypeRecordMeshFilter));
    // The exact search compares the class itself, and no object on the way up is of exactly class
    // Component. The next line accepts derived classes and so finds a match.
    EXPECT_EQ(nullptr, FindComponentOfExactTypeInSelfOrParents(leaf, &kTypeRecordComponent));
    EXPECT_NE(nullptr, FindComponentInSelfOrParents(leaf, &kTypeRecordComponent));
    EXPECT_EQ(nullptr, FindComponentInSelfOrParents(leaf, &kTypeRecordLight));
}

TEST_F(FindObjectsTest, ChildrenWalkIsDepthFirstAndHonoursInactiveObjects)
{
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* a = objects.MakeGameObject("A", root);
    GameObject* a1 = objects.MakeGameObject("A1", a);
    GameObject* b = objects.MakeGameObject("B", root, false);
    GameObject* b1 = objects.MakeGameObject("B1", b);
    objects.AddRecorder(root, "root");
    // Added before the recorder of its parent "A", so the expected order "a", "a1" can come only
    // from the walk and not from the order of creation.
    objects.AddRecorder(a1, "a1");
    objects.AddRecorder(a, "a");
    objects.AddRecorder(b, "b");
    objects.AddRecorder(b1, "b1");
    objects.AddRecorder(b1, "b1 second");

    dynamic_array<Component*> active(kMemTempAlloc);
    CollectComponentsInChildren(root, false, &kTypeRecordMeshFilter, active);
    // B is inactive itself and is not entered, which also drops B1 although B1 was not made
    // inactive.
    EXPECT_EQ((std::vector<std::string>{"root", "a", "a1"}), Names(active));

    dynamic_array<Component*> all(kMemTempAlloc);
    CollectComponentsInChildren(root, true, &kTypeRecordMeshFilter, all);
    EXPECT_EQ((std::vector<std::string>{"root", "a", "a1", "b", "b1", "b1 second"}), Names(all));

    dynamic_array<Component*> underInactive(kMemTempAlloc);
    // The start object is tested for activity as well, so beginning at an inactive object yields
    // nothing, its own components included.
    CollectComponentsInChildren(b, false, &kTypeRecordMeshFilter, underInactive);
    EXPECT_TRUE(underInactive.empty());

    dynamic_array<Component*> hierarchy(kMemTempAlloc);
    CollectComponentsInHierarchy(b, &kTypeRecordMeshFilter, hierarchy);
    EXPECT_EQ((std::vector<std::string>{"b", "b1", "b1 second"}), Names(hierarchy));

    // Transforms are components too, but not of exactly class Component.
    dynamic_array<Component*> exact(kMemTempAlloc);
    CollectComponentsOfExactTypeInHierarchy(root, &kTypeRecordComponent, exact);
    EXPECT_TRUE(exact.empty());
    dynamic_array<Component*> derived(kMemTempAlloc);
    CollectComponentsInHierarchy(root, &kTypeRecordComponent, derived);
    // Five transforms, one for each game object, plus the six recorders.
    EXPECT_EQ(11u, derived.size());
}

TEST_F(FindObjectsTest, HierarchyObjectsSkipHiddenObjectsAndTheirSubtrees)
{
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* shown = objects.MakeGameObject("Shown", root);
    GameObject* hidden = objects.MakeGameObject("Hidden", root);
    // Carries no hide flags of its own; it is missing from the result because the walk never goes
    // below its hidden parent.
    objects.MakeGameObject("UnderHidden", hidden);
    RecordingComponent* hiddenComponent = objects.AddRecorder(shown, "hidden component");
    hidden->SetHideFlags(8);
    hiddenComponent->SetHideFlags(8);

    dynamic_array<Object*> result(kMemTempAlloc);
    CollectHierarchyObjects(root, 8, result);
    // Each game object is followed by its transform and then its children. The flagged recorder
    // drops out alone, while its game object "Shown" stays.
    std::vector<Object*> expected = {root, root->GetTransform(), shown, shown->GetTransform()};
    EXPECT_EQ(expected, std::vector<Object*>(result.begin(), result.end()));
}

TEST_F(FindObjectsTest, TransformOfObjectComesThroughItsGameObject)
{
    GameObject* gameObject = objects.MakeGameObject("A");
    RecordingComponent* component = objects.AddRecorder(gameObject, "c");
    RecordingComponent* detached = objects.Make<RecordingComponent>();
    EXPECT_EQ(gameObject->GetTransform(), GetTransformOfObject(gameObject));
    EXPECT_EQ(gameObject->GetTransform(), GetTransformOfObject(component));
    EXPECT_EQ(nullptr, GetTransformOfObject(detached));
    EXPECT_EQ(nullptr, GetTransformOfObject(nullptr));
}

TEST_F(FindObjectsTest, HierarchyPathJoinsNamesFromTheRoot)
{
    GameObject* a = objects.MakeGameObject("A");
    GameObject* b = objects.MakeGameObject("B", a);
    GameObject* c = objects.MakeGameObject("C", b, false);
    RecordingComponent* component = objects.AddRecorder(c, "c");
    // Made directly rather than through MakeGameObject, so it is in no hierarchy. Both path
    // functions answer an empty string for it, and the description does not wrap an empty path in
    // its prefix.
    GameObject* bare = objects.Make<GameObject>();
    EXPECT_EQ("A/B/C", Str(GetHierarchyPath(component)));
    EXPECT_EQ("A", Str(GetHierarchyPath(a)));
    EXPECT_EQ("", Str(GetHierarchyPath(bare)));
    EXPECT_EQ("Scene hierarchy path \"A/B/C\"", Str(GetSceneHierarchyPathDescription(c)));
    EXPECT_EQ("", Str(GetSceneHierarchyPathDescription(bare)));
    // The escaped quote counts as one character: 21 up to and including the last space, plus the
    // quote.
    EXPECT_EQ(22u, strlen(kSceneHierarchyPathPrefix));
}

TEST_F(FindObjectsTest, ObjectToStringNamesTheEngineClass)
{
    GameObject* gameObject = objects.MakeGameObject("Lamp");
    TestBehaviour* light = objects.Make<TestBehaviour>();
    light->type = &kTypeRecordLight;
    // Make built the object while it still answered as a camera, so the cached type index is
    // renewed before the light joins the component list, whose entries pair a runtime type index
    // with the component.
    Object::CacheTypeIndex(light);
    gameObject->AddComponentInternal(light);
    // A component has no name of its own here; the text shows the name of its game object.
    EXPECT_EQ("Lamp (KavriEngine.Light)", Str(ObjectToString(light)));
    EXPECT_EQ("Lamp (KavriEngine.GameObject)", Str(ObjectToString(gameObject)));
    EXPECT_EQ("null", Str(ObjectToString(nullptr)));
}

TEST_F(FindObjectsTest, BroadcastSkipsDestroyedInactiveAndNewGameObjects)
{
    RecordingMessages messages({&kLayersChanged});
    GameObject* pair[2] = {objects.MakeGameObject("p"), objects.MakeGameObject("q")};
    GameObject* inactive = objects.MakeGameObject("inactive", nullptr, false);
    objects.AddRecorder(inactive, "inactive");
    // Shared by reference between both recorders, so the destruction runs once whichever of them
    // is reached first.
    bool handled = false;
    for (int i = 0; i < 2; ++i)
    {
        RecordingComponent* recorder = objects.AddRecorder(pair[i], i == 0 ? "p" : "q");
        GameObject* other = pair[1 - i];
        // Whichever hears the message first destroys the other and creates a newcomer.
        recorder->onMessage = [&, other](int) {
            if (handled)
                return;
            handled = true;
            // Counts down so that removing a component does not shift those still to be visited.
            // The test comes before the decrement, so with two components c is 1, then 0, and the
            // unsigned value never wraps inside the loop.
            for (size_t c = other->GetComponentCount(); c-- > 0;)
            {
                Component* component = other->GetComponentAtIndex(c);
                // The fixture gives up the object before it is deleted, so that it is not
                // destroyed a second time at teardown.
                objects.Disown(component);
                DeleteObject(component);
            }
            objects.Disown(other);
            DeleteObject(other);
            objects.AddRecorder(objects.MakeGameObject("newcomer"), "newcomer");
        };
    }
    // Drops whatever the setup recorded, leaving the lines written during the broadcast.
    SceneTestLog().clear();
    MessageData data = {nullptr, 0, 0};
    SendMessageToEveryActiveGameObject(kLayersChanged, &data);
    std::vector<std::string> received;
    for (const std::string& line : SceneTestLog())
    {
        // rfind with position 0 matches only at the start of the line. The substr skips the
        // message name and one separator character, leaving the recorder's tag.
        if (line.rfind(kLayersChanged.messageName, 0) == 0)
            received.push_back(line.substr(strlen(kLayersChanged.messageName) + 1));
    }
    // One recipient remains: the other of the pair is destroyed, "inactive" is passed over, and
    // "newcomer" did not exist when the ids were collected.
    ASSERT_EQ(1u, received.size());
    // Either may come first, since the test does not rely on the order of the ids.
    EXPECT_TRUE(received[0] == "p" || received[0] == "q") << received[0];
}
