// Names and hide flags shared between a game object and its components; reset and class callbacks.
#include "Runtime/Scene/GameObject.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Stands in for whichever component class a test needs: the type record is chosen per
    // instance, so one C++ class can report itself as MeshRenderer, MeshFilter or the plain
    // Component.
    class NamedComponent : public Component
    {
    public:
        // CacheTypeIndex runs in the body because by then m_Type is set and GetType resolves to
        // this class. During the Component constructor neither holds yet.
        explicit NamedComponent(const TypeRecord* type) : Component(kMemBaseObject), m_Type(type) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return m_Type; }

    private:
        const TypeRecord* m_Type;
    };

    // The engine classes numbered in the process's registry, as the player has them.
    void EnsureEngineClasses()
    {
        // Several tests call this and may run in any order or alone, so the flag limits
        // registration and numbering to one pass per process.
        static bool done = false;
        if (done)
            return;
        done = true;
        // Registration comes before the numbering, so that the core classes are in the registry
        // when the runtime type indices are handed out.
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }

    // The name hook is a plain function pointer and its lambda cannot capture, so the name it
    // receives has to be left in a variable at namespace scope.
    std::string s_HookedName;
}

TEST(GameObject, RenamingAComponentRenamesItsGameObject)
{
    EnsureEngineClasses();
    GameObject gameObject(kMemBaseObject);
    NamedComponent renderer(&kTypeRecordMeshRenderer);
    NamedComponent filter(&kTypeRecordMeshFilter);
    gameObject.AddComponentInternal(&renderer);
    gameObject.AddComponentInternal(&filter);
    // The rename goes in through one component and is read back through the game object and
    // through the other component, which shows that an attached component has no name of its own.
    renderer.SetName("Crate");
    EXPECT_STREQ("Crate", gameObject.GetName());
    EXPECT_STREQ("Crate", filter.GetName());
    EXPECT_STREQ("Crate", renderer.GetName());
}

TEST(GameObject, ComponentWithoutGameObjectReportsItsClassName)
{
    EnsureEngineClasses();
    NamedComponent renderer(&kTypeRecordMeshRenderer);
    EXPECT_STREQ("MeshRenderer", renderer.GetName());
    // Without a game object there is nowhere to put the name. The call has no visible effect and
    // the class name is still reported afterwards.
    renderer.SetName("ignored");
    EXPECT_STREQ("MeshRenderer", renderer.GetName());
}

// Hide flags travel in one direction: from the game object down to its components. A component's
// own change stays with that component.
TEST(GameObject, HideFlagsOfGameObjectReachEveryComponentButNotTheOtherWay)
{
    GameObject gameObject(kMemBaseObject);
    NamedComponent first(&kTypeRecordComponent);
    NamedComponent second(&kTypeRecordComponent);
    gameObject.AddComponentInternal(&first);
    gameObject.AddComponentInternal(&second);
    // 0x85 is 0x80 + 0x05. The getters report 0x05 on the game object and on both components, so
    // bit 0x80 does not show up in the flags that are read back.
    gameObject.SetHideFlags(0x85);
    EXPECT_EQ(0x05u, gameObject.GetHideFlags());
    EXPECT_EQ(0x05u, first.GetHideFlags());
    EXPECT_EQ(0x05u, second.GetHideFlags());
    // The first component now differs from its owner. The second component and the game object
    // must still read 0x05, so a component cannot be assumed to carry its game object's flags.
    first.SetHideFlags(0x02);
    EXPECT_EQ(0x02u, first.GetHideFlags());
    EXPECT_EQ(0x05u, second.GetHideFlags());
    EXPECT_EQ(0x05u, gameObject.GetHideFlags());
}

TEST(GameObject, NameChangeHookSeesTheNewName)
{
    s_HookedName.clear();
    // The hook is process-wide and is set before the rename. The lambda copies the text into a
    // std::string, so the check does not depend on how long the pointer it was given stays valid.
    GameObject::SetNameChangeHook([](GameObject*, const char* name) { s_HookedName = name; });
    GameObject gameObject(kMemBaseObject);
    gameObject.SetName("Player");
    EXPECT_EQ("Player", s_HookedName);
    // Cleared again, since a hook left in place would also run for the renames of later tests.
    GameObject::SetNameChangeHook(nullptr);
}

TEST(GameObject, ResetClearsLayerTagAndActivity)
{
    GameObject gameObject(kMemBaseObject);
    // Reset runs on a newly constructed object, so the checks pin down the state it leaves behind
    // and not a change away from other values.
    gameObject.Reset();
    EXPECT_EQ(0u, gameObject.GetLayer());
    EXPECT_EQ(0, gameObject.GetTag());
    EXPECT_FALSE(gameObject.IsActive());
}

TEST(GameObject, ClassCallbacksCreateEmptyActiveListsAndFreeThem)
{
    // Whether the lists existed beforehand decides how the test ends, because other tests in the
    // same process rely on GetGameObjectLists returning them.
    const bool hadLists = GetGameObjectLists() != nullptr;
    GameObject::CleanupClass();
    EXPECT_EQ(nullptr, GetGameObjectLists());
    GameObject::InitializeClass();
    GameObjectLists* lists = GetGameObjectLists();
    ASSERT_NE(nullptr, lists);
    // An empty list is a head that links to itself. One head is checked through next and the other
    // through previous, so a head left with null links would fail here.
    EXPECT_EQ(&lists->tagged, lists->tagged.next);
    EXPECT_EQ(&lists->untagged, lists->untagged.previous);
    // The block holding both list heads has to start on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(lists) % 16);
    // Freed only when there were no lists at the start. Otherwise the newly created pair stays in
    // place for the tests that follow.
    if (!hadLists)
        GameObject::CleanupClass();
}

TEST(GameObject, RegisteredClassesProduceTheirObjects)
{
    EnsureEngineClasses();
    // The first record is the base that the caller requires and the second is the class to create.
    // GameObject derives from EditorExtension, so an object comes back.
    Object* gameObject = ProduceObject(&kTypeRecordEditorExtension, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, gameObject);
    EXPECT_TRUE(gameObject->IsDerivedFrom(&kTypeRecordGameObject));
    EXPECT_FALSE(gameObject->IsDerivedFrom(&kTypeRecordComponent));
    DeleteObject(gameObject);
    // Same class to create, but now the required base is Component, which GameObject does not
    // derive from. The request gives null instead of an object of the wrong kind.
    EXPECT_EQ(nullptr, ProduceObject(&kTypeRecordComponent, &kTypeRecordGameObject, 0, kMemBaseObject, kCreateObjectDefault));
}

// ---------------------------------------------------------------------------------------------
// Activation, lists, messages and consistency, with registered objects and recording components.

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/SceneTestObjects.h"

// Activation walks down from the object being switched on. A child whose own switch is already on
// needs no call of its own, and its components are awakened before those of the parent.
TEST(GameObjectActivation, ChildUnderInactiveParentWakesWithItsParentChildrenFirst)
{
    SceneObjects objects;
    GameObject* parent = objects.MakeGameObject("Parent", nullptr, false);
    GameObject* child = objects.MakeGameObject("Child", parent);
    objects.AddRecorder(parent, "parent");
    objects.AddRecorder(child, "child");
    // The two kinds of activity differ here: the child's own switch is on, yet the child is not
    // active because its parent is off.
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_FALSE(child->IsActive());
    // Cleared after the set-up, so the comparison below covers just what Activate causes.
    SceneTestLog().clear();

    parent->Activate();
    EXPECT_TRUE(parent->IsActive());
    EXPECT_TRUE(child->IsActive());
    const std::vector<std::string> expected = {"awake 8 child", "awake 8 parent"};
    EXPECT_EQ(expected, SceneTestLog());
}

TEST(GameObjectActivation, DeactivatingAnInactiveGameObjectOnlyClearsItsSwitch)
{
    SceneObjects objects;
    GameObject* parent = objects.MakeGameObject("Parent", nullptr, false);
    GameObject* child = objects.MakeGameObject("Child", parent);
    objects.AddRecorder(child, "child");
    SceneTestLog().clear();
    // The child was already inactive through its parent, so turning its switch off changes nothing
    // in the hierarchy. No component is told, and the log stays empty.
    child->SetActive(false);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(SceneTestLog().empty());
}

TEST(GameObjectActivation, DeactivationDeliversTheModeChildrenFirstAndLeavesTheLists)
{
    SceneObjects objects;
    GameObject* parent = objects.MakeGameObject("Parent");
    GameObject* child = objects.MakeGameObject("Child", parent);
    objects.AddRecorder(parent, "parent");
    objects.AddRecorder(child, "child");
    SceneTestLog().clear();
    // IsLinked looks at the next pointer alone, so leaving a list has to null that pointer as well
    // as join the neighbours. The checks after the deactivation depend on this.
    EXPECT_TRUE(child->GetActiveListNode().IsLinked());
    // The mode is handed down unchanged: both recorders log the 2 given here. The child is reached
    // through its parent's pass, and its components hear of it first.
    parent->Deactivate(2);
    const std::vector<std::string> expected = {"deactivate 2 child", "deactivate 2 parent"};
    EXPECT_EQ(expected, SceneTestLog());
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(parent->GetActiveListNode().IsLinked());
    EXPECT_FALSE(child->GetActiveListNode().IsLinked());
}

TEST(GameObjectActivation, ReactivatingFromDeactivateIsRefusedAndTheGameObjectStaysInactive)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Self");
    RecordingComponent* recorder = objects.AddRecorder(gameObject, "self");
    // The handler runs in the middle of the deactivation pass and asks for activation again, which
    // is the re-entry that the activation state bits exist to detect.
    recorder->onDeactivate = [gameObject] { gameObject->SetActive(true); };
    LogTestCapture capture;
    gameObject->SetActive(false);
    // The nested SetActive(true) had already set the switch before the activation was refused. The
    // object therefore ends with its switch on but inactive, and the two values must not be
    // assumed to agree.
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->IsActive());
    ASSERT_EQ(1u, capture.listened.size());
    // The logged text ends with a newline that the message constant does not contain, so the
    // newline is added for the comparison.
    EXPECT_EQ(std::string(kActivationReentryMessage) + "\n", capture.listened[0].text);
    // Even after the refused call no pass bit may stay set. A leftover bit would make
    // IsInActivationPass true for good and block later activations.
    EXPECT_EQ(0u, gameObject->GetActivationState());
}

TEST(GameObjectActivation, BeingDestroyedRefusesActivation)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Doomed", nullptr, false);
    gameObject->WillDestroyGameObject();
    LogTestCapture capture;
    gameObject->SetActive(true);
    EXPECT_FALSE(gameObject->IsActive());
    // Unlike a refusal during a running pass, this one leaves the switch off too: an object being
    // destroyed is turned away before its own flag changes.
    EXPECT_FALSE(gameObject->IsSelfActive());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("GameObjects can not be made active when they are being destroyed.\n", capture.listened[0].text);
}

// Persistence overrides the switch. SetActive still records the wish, and IsActiveByFlags follows
// the switches, but IsActive stays false as long as the object is persistent.
TEST(GameObjectActivation, PersistentGameObjectIsNeverActive)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Prefab", nullptr, false);
    Object::SetIsPersistent(gameObject, true);
    gameObject->SetActive(true);
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_TRUE(gameObject->IsActiveByFlags());
    // The flag is taken back before the objects leave scope, so the clean-up deals with an
    // ordinary scene object.
    Object::SetIsPersistent(gameObject, false);
}

// All three switches start off, so turning on the root's alone would leave the two below it
// inactive. The grandchild is active at the end only if each switch on its path was set.
TEST(GameObjectActivation, SetActiveRecursivelySetsEveryDescendantsSwitch)
{
    SceneObjects objects;
    GameObject* root = objects.MakeGameObject("Root", nullptr, false);
    GameObject* child = objects.MakeGameObject("Child", root, false);
    GameObject* grandchild = objects.MakeGameObject("Grandchild", child, false);
    root->SetActiveRecursively(true);
    EXPECT_TRUE(grandchild->IsActive());
    EXPECT_TRUE(child->IsSelfActive());
}

// A game object enters a list at its front, and the tag decides which list: zero for untagged,
// anything else for tagged. The checks look at the front entries alone, so other entries further
// back do not disturb them.
TEST(GameObjectLists, TagChangesMoveAnActiveGameObjectToTheFrontOfTheOtherList)
{
    SceneObjects objects;
    GameObject* first = objects.MakeGameObject("First");
    GameObject* second = objects.MakeGameObject("Second");
    GameObject* inactive = objects.MakeGameObject("Inactive", nullptr, false);
    GameObjectLists* lists = GetGameObjectLists();
    // Second was made after First, so it sits ahead of it in the untagged list.
    EXPECT_EQ(&second->GetActiveListNode(), lists->untagged.next);
    first->SetTag(5);
    EXPECT_EQ(&first->GetActiveListNode(), lists->tagged.next);
    EXPECT_EQ(&second->GetActiveListNode(), lists->untagged.next);
    // Setting a tag does not put an inactive game object into a list. Membership needs activity
    // first, and the tag then selects the list.
    inactive->SetTag(7);
    EXPECT_FALSE(inactive->GetActiveListNode().IsLinked());
    // Going back to tag 0 does not restore the former position. First was behind Second before and
    // is now in front of it.
    first->SetTag(0);
    EXPECT_EQ(&first->GetActiveListNode(), lists->untagged.next);
}

TEST(GameObjectLists, DeletingAnActiveGameObjectUnlinksIt)
{
    SceneObjects objects;
    GameObject* survivor = objects.MakeGameObject("Survivor");
    GameObject* doomed = objects.MakeGameObject("Doomed");
    // Deleting the game object directly does not delete its components, so the transform is
    // remembered here while it can still be looked up.
    Transform* transform = doomed->GetTransform();
    // The test deletes this object itself, so the fixture has to give up ownership first, or it
    // would be deleted twice.
    objects.Disown(doomed);
    DeleteObject(doomed);
    GameObjectLists* lists = GetGameObjectLists();
    // With Doomed gone, the survivor is next to the head on both sides. This holds only if no
    // other active untagged game object is alive at this point.
    EXPECT_EQ(&survivor->GetActiveListNode(), lists->untagged.next);
    EXPECT_EQ(&survivor->GetActiveListNode(), lists->untagged.previous);
    EXPECT_EQ(&lists->untagged, survivor->GetActiveListNode().next);
    // The transform outlives its game object and would keep a dangling pointer to it, so the link
    // is cleared before the fixture cleans up.
    transform->SetGameObjectInternal(nullptr);
}

TEST(GameObjectLayer, OnlyLayersUpTo31AreAccepted)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Layered");
    LogTestCapture capture;
    gameObject->SetLayer(31);
    EXPECT_EQ(31u, gameObject->GetLayer());
    EXPECT_TRUE(capture.listened.empty());
    // 31 is the last value accepted. 32 is refused with one message and the previous layer is
    // kept, neither clamped nor wrapped round to 0.
    gameObject->SetLayer(32);
    EXPECT_EQ(31u, gameObject->GetLayer());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("A game object can only be in one layer. The layer needs to be in the range [0...31]\n", capture.listened[0].text);
}

// Delivery has to cope with a component list that grows under it. The handler appends an entry
// while the message is going round, and that entry must still get the message in the same pass.
TEST(GameObjectMessages, ComponentAddedByAHandlerReceivesTheSameMessage)
{
    SceneObjects objects;
    RecordingMessages messages({&kLayersChanged});
    GameObject* gameObject = objects.MakeGameObject("Host");
    RecordingComponent* first = objects.AddRecorder(gameObject, "first");
    bool added = false;
    // The append may move the component array to new memory, so a delivery loop cannot hold an
    // iterator or a fixed count across a handler. The flag keeps the handler to one addition.
    first->onMessage = [&objects, &added, gameObject](int)
    {
        if (!added)
            objects.AddRecorder(gameObject, "added");
        added = true;
    };
    SceneTestLog().clear();
    gameObject->SetLayer(3);
    // The middle line comes from inside the first handler: the new component is awakened at once,
    // and the loop reaches it afterwards.
    const std::vector<std::string> expected = {"OnLayersChanged first", "awake 8 added", "OnLayersChanged added"};
    EXPECT_EQ(expected, SceneTestLog());
}

TEST(GameObjectMessages, RemovalSendsTheRemovedComponentAndUpdatesTheMask)
{
    SceneObjects objects;
    RecordingMessages messages({&kDidRemoveComponent});
    GameObject* gameObject = objects.MakeGameObject("Host");
    RecordingComponent* first = objects.AddRecorder(gameObject, "first");
    RecordingComponent* second = objects.AddRecorder(gameObject, "second");
    EXPECT_EQ(gameObject, second->GetGameObjectPtr());
    // Changing what a component supports is not noticed by itself. The game object's mask is a
    // stored value and becomes 4 only through UpdateSupportedMessages.
    first->supported = 4;
    gameObject->UpdateSupportedMessages();
    EXPECT_EQ(4u, gameObject->GetSupportedMessages());
    SceneTestLog().clear();
    // Entry 0 is the transform, so index 1 is the first recorder.
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(nullptr, first->GetGameObjectPtr());
    // The removed component is already out of the list and hears nothing. The one left gets the
    // removal message first and then the recomputed mask, which is 0 because the component that
    // contributed the 4 has gone.
    const std::vector<std::string> expected = {"OnDidRemoveComponent second", "supported 0 second"};
    EXPECT_EQ(expected, SceneTestLog());
    EXPECT_EQ(0u, gameObject->GetSupportedMessages());
}

TEST(GameObjectMessages, SendingWhileDisallowedWarnsAndStillDelivers)
{
    SceneObjects objects;
    RecordingMessages messages({&kLayersChanged});
    GameObject* gameObject = objects.MakeGameObject("Host");
    objects.AddRecorder(gameObject, "only");
    SceneTestLog().clear();
    // The setter returns the flags that were in force. They are put back straight after the send,
    // because the setting would otherwise outlast this test and make later sends warn too.
    const uint32_t previous = SetDisallowedCallFlags(kDisallowSendMessage);
    LogTestCapture capture;
    // SetLayer is used because it sends a message internally. The restriction produces a warning
    // and does not block: the recorder still receives the message.
    gameObject->SetLayer(1);
    SetDisallowedCallFlags(previous);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate\n", capture.listened[0].text);
    EXPECT_EQ(std::vector<std::string>{"OnLayersChanged only"}, SceneTestLog());
}

TEST(GameObjectConsistency, MissingTransformIsAddedAtTheFront)
{
    SceneObjects objects;
    // Make gives a bare game object without a transform, unlike MakeGameObject. The recorder
    // therefore starts at entry 0 and moves to entry 1 when the transform is put in front of it.
    GameObject* gameObject = objects.Make<GameObject>();
    RecordingComponent* recorder = objects.AddRecorder(gameObject, "only");
    LogTestCapture capture;
    gameObject->CheckConsistency();
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    Transform* transform = gameObject->GetTransform();
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(transform, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(recorder, gameObject->GetComponentAtIndex(1));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Transform component could not be found on game object. Adding one!\n", capture.listened[0].text);
    // This transform was created by the consistency check and is unknown to the fixture, so the
    // test has to clean it up and delete it.
    transform->CleanupBeforeDestroy();
    DeleteObject(transform);
}

// The list starts as transform, mine, mine, foreign. The check drops the second mine and then
// foreign, leaving two entries, and logs one message for each in list order.
TEST(GameObjectConsistency, DuplicateEntriesAndForeignComponentsAreRemoved)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Host");
    GameObject* other = objects.MakeGameObject("Other");
    RecordingComponent* mine = objects.AddRecorder(gameObject, "mine");
    RecordingComponent* foreign = objects.AddRecorder(other, "foreign");
    gameObject->AppendComponentWithoutNotification(mine);
    gameObject->AppendComponentWithoutNotification(foreign);
    // Points foreign back to its real owner after the append, so the host's list holds a component
    // that belongs to another game object.
    foreign->SetGameObjectInternal(other);
    LogTestCapture capture;
    gameObject->CheckConsistency();
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_EQ(mine, gameObject->GetComponentAtIndex(1));
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ("Object GameObject (named 'Host') has multiple entries of the same MeshFilter component. Removing it!\n", capture.listened[0].text);
    EXPECT_EQ("Failed to load component (MeshFilter)! Removing it!\n", capture.listened[1].text);
    // The rejected component is dropped from the list but not deleted: it can still be read here,
    // and its hide flags are now 61.
    EXPECT_EQ(61u, foreign->GetHideFlags());
}

TEST(GameObjectCulling, MaskComesFromTheSceneOrHasEveryBitWithoutOne)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Loose");
    // Without a scene all 64 bits are set, and the game object's own stored mask is not what comes
    // back. Once the transform is a scene root, the scene's mask is returned as it is.
    EXPECT_EQ(~uint64_t(0), gameObject->GetSceneCullingMask());
    SceneManager* manager = GetSceneManager();
    Scene* scene = manager->CreateScene();
    scene->AddRoot(*gameObject->GetTransform());
    scene->SetSceneCullingMask(0x30);
    EXPECT_EQ(0x30u, gameObject->GetSceneCullingMask());
    // The game object belongs to the fixture and outlives the scene, so its transform is taken out
    // of the root list before the scene is removed.
    scene->DetachAllRoots();
    manager->RemoveScene(scene);
}

TEST(GameObjectCulling, RecursiveMaskReachesTheSubtreeAndTheCallerIsToldLast)
{
    SceneObjects objects;
    RecordingMessages messages({&kCullSceneChanged});
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* child = objects.MakeGameObject("Child", root);
    GameObject* grandchild = objects.MakeGameObject("Grandchild", child);
    objects.AddRecorder(root, "root");
    objects.AddRecorder(child, "child");
    objects.AddRecorder(grandchild, "grandchild");
    SceneTestLog().clear();
    // The mask is stored on each game object of the subtree, and the messages run from the deepest
    // level upwards. When the root's components hear of the change, those below have been told
    // already.
    root->SetSceneCullingMaskRecursively(5);
    EXPECT_EQ(5u, grandchild->GetOwnSceneCullingMask());
    const std::vector<std::string> expected = {"OnCullSceneChanged grandchild", "OnCullSceneChanged child", "OnCullSceneChanged root"};
    EXPECT_EQ(expected, SceneTestLog());
}

TEST(GameObjectMessages, ComponentSendsThroughItsGameObjectAndNotWhileDetached)
{
    SceneObjects objects;
    RecordingMessages messages({&kLayersChanged});
    GameObject* gameObject = objects.MakeGameObject("Host");
    RecordingComponent* attached = objects.AddRecorder(gameObject, "attached");
    RecordingComponent* detached = objects.Make<RecordingComponent>();
    SceneTestLog().clear();
    MessageData data = {nullptr, 0, 0};
    // A component has no delivery of its own and sends through its game object. With none attached
    // the call does nothing, and the component does not even receive the message itself.
    detached->SendMessage(kLayersChanged, &data);
    EXPECT_TRUE(SceneTestLog().empty());
    attached->SendMessage(kLayersChanged, &data);
    EXPECT_EQ(std::vector<std::string>{"OnLayersChanged attached"}, SceneTestLog());
}

#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

namespace
{
    // Serialises a game object through its virtual transfer into a byte array. The flags choose
    // the form, and the same flags must be given when reading, because they decide whether the
    // component list is present.
    dynamic_array<uint8_t> WriteGameObject(GameObject& gameObject, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter cache(&bytes);
        StreamWriteTransfer writer(flags);
        writer.GetCachedWriter().Init(cache);
        gameObject.VirtualTransfer(writer);
        // The bytes are handed back only after the cached writer has been completed. This call
        // also reports whether the writing succeeded.
        EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
        return bytes;
    }

    void ReadGameObject(GameObject& gameObject, dynamic_array<uint8_t>& bytes, uint32_t flags)
    {
        MemoryCacheReader cache(&bytes);
        StreamReadTransfer reader(flags);
        reader.GetCachedReader().Init(cache, 0, uint32_t(bytes.size()));
        gameObject.VirtualTransfer(reader);
        // The end position must equal the size. If reading and writing disagreed about a field's
        // width or alignment, bytes would be left over or overrun, even where the values happened
        // to look right.
        EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    }
}

TEST(GameObjectTransfer, StoredFormCarriesComponentsLayerNameTagAndSwitch)
{
    SceneObjects objects;
    GameObject* source = objects.MakeGameObject("Crate");
    RecordingComponent* recorder = objects.AddRecorder(source, "crate");
    source->SetLayer(9);
    source->SetTag(3);
    dynamic_array<uint8_t> bytes = WriteGameObject(*source, 0);
    // 4 + 2 * 12 components, layer, 4 + 5 name + 3 alignment, tag, switch.
    EXPECT_EQ(28u + 4u + 12u + 2u + 1u, bytes.size());

    GameObject* copy = objects.Make<GameObject>();
    ReadGameObject(*copy, bytes, 0);
    ASSERT_EQ(2u, copy->GetComponentCount());
    EXPECT_EQ(source->GetTransform(), copy->GetComponentAtIndex(0));
    EXPECT_EQ(recorder, copy->GetComponentAtIndex(1));
    // An entry is a pair, and the type index has to fit the component the pointer refers to.
    // Checking the pointer alone would miss an entry loaded with a stale index.
    EXPECT_EQ(recorder->GetRuntimeTypeIndex(), copy->GetComponents()[1].runtimeTypeIndex);
    EXPECT_STREQ("Crate", copy->GetName());
    EXPECT_EQ(9u, copy->GetLayer());
    EXPECT_EQ(3, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());
}

TEST(GameObjectTransfer, CopyOptionLeavesTheComponentListOut)
{
    SceneObjects objects;
    GameObject* source = objects.MakeGameObject("Crate");
    dynamic_array<uint8_t> bytes = WriteGameObject(*source, kSerializeForCopyOption);
    // 19 bytes, which is the 47 of the full form less the 28 of a two-entry component list. Not
    // even an empty list's count is written.
    EXPECT_EQ(4u + 12u + 2u + 1u, bytes.size());
    GameObject* copy = objects.Make<GameObject>();
    // The target gets a component of its own first, to show that a read without a component list
    // leaves the existing entries alone and does not clear them.
    RecordingComponent* kept = objects.AddRecorder(copy, "kept");
    ReadGameObject(*copy, bytes, kSerializeForCopyOption);
    ASSERT_EQ(1u, copy->GetComponentCount());
    EXPECT_EQ(kept, copy->GetComponentAtIndex(0));
    EXPECT_STREQ("Crate", copy->GetName());
}

TEST(GameObjectTransfer, NamesReadOneAfterAnotherKeepTheirOwnTextAndBuiltInNamesTheBuiltInOne)
{
    // Alike names in a row, a name of the same length as a built-in one before it, the empty name.
    const char* const names[] = {"Object", "Object", "Objecx", "Object", "", "", "Transform", "Crate", "Crate", "Transform", "Object"};
    SceneObjects objects;
    // The objects live outside the loop, so earlier copies and their names still exist while later
    // names are read. A reader that reused the previous text, or compared lengths alone, would mix
    // up neighbours such as Object and Objecx.
    for (const char* name : names)
    {
        GameObject* source = objects.MakeGameObject(name);
        dynamic_array<uint8_t> bytes = WriteGameObject(*source, kSerializeForCopyOption);
        GameObject* copy = objects.Make<GameObject>();
        ReadGameObject(*copy, bytes, kSerializeForCopyOption);
        EXPECT_STREQ(name, copy->GetName()) << name;
        const char* builtIn = FindCommonTypeName(GetCommonTypeNameTable(), name);
        if (builtIn != nullptr)
        {
            // Both sides are character pointers, so this compares addresses and not text: a name
            // that matches a built-in one must be the table's own string.
            EXPECT_EQ(builtIn, copy->GetName()) << name;
        }
        else
        {
            // The reverse rule: a name missing from the table must not point into it, even right
            // after a built-in name has been read.
            EXPECT_FALSE(IsCommonTypeName(copy->GetName())) << name;
        }
    }
}

#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cmath>

namespace
{
    // Answers as a RectTransform and records the anchored position it is given.
    class RectDouble : public Transform
    {
    public:
        // The index is cached again in this body, where GetType already gives the RectTransform
        // record. In the Transform constructor the override is not yet in effect.
        explicit RectDouble(MemLabel label) : Transform(label) { Object::CacheTypeIndex(this); }
        const TypeRecord* GetType() const override { return &kTypeRecordRectTransform; }
        // Records the call without passing it on to Transform, so the tests can check both the
        // value and how often it was given.
        void SetAnchoredPositionRaw(const Vector2f& position) override
        {
            anchored = position;
            ++anchoredCalls;
        }
        Vector2f anchored{0.0f, 0.0f};
        int anchoredCalls = 0;
    };

    void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
        EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
        EXPECT_FLOAT_EQ(expected.z, actual.z) << what;
    }

    // The stored game object of versions 4 and older: the component list as {class id, reference}.
    TypeRecord g_OldGameObjectType;

    // The names first, second and pair go into the generated type tree, and the reader relies on
    // that tree to find its way through the old layout.
    struct OldComponentPair
    {
        int32_t first = 0;
        PPtr<Component> second;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // Writes the old layout under the class name GameObject, so that a present-day GameObject can
    // be read from it. The type record is shared by all instances and filled in by the
    // constructor.
    class OldGameObject : public Object
    {
    public:
        explicit OldGameObject(int storedVersion) : Object(kMemBaseObject), components(kMemTempAlloc), version(storedVersion)
        {
            g_OldGameObjectType.className = "GameObject";
            g_OldGameObjectType.size = int32_t(sizeof(OldGameObject));
        }
        const TypeRecord* GetType() const override { return &g_OldGameObjectType; }
        DECLARE_OBJECT_SERIALIZE()

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version is chosen per instance and travels with the stored type. The reading
            // side picks its conversion from it, so one class can stand for several old versions.
            transfer.SetVersion(version);
            transfer.Transfer(components, "m_Component");
            transfer.Transfer(layer, "m_Layer");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(tag, "m_Tag");
            transfer.Transfer(active, "m_IsActive");
        }

        dynamic_array<OldComponentPair> components;
        uint32_t layer = 0;
        EngineString name{kMemTempAlloc};
        uint16_t tag = 0;
        bool active = false;
        int version;
    };

    // Reads one object's data into another of a different layout. The tree describes the source,
    // the source writes plain bytes, and the target then finds its fields through the tree instead
    // of assuming its own order.
    void ReadThroughTypeTree(Object& source, Object& target)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(source, tree, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The inner scope ends the writer and its cache before the same byte array is opened
            // for reading.
            MemoryCacheWriter cache(&bytes);
            StreamWriteTransfer writer;
            writer.GetCachedWriter().Init(cache);
            source.VirtualTransfer(writer);
            writer.GetCachedWriter().CompleteWriting();
        }
        MemoryCacheReader cache(&bytes);
        TypeTreeReadTransfer transfer;
        // Setting up the transfer only returns the reader. It still has to be given the bytes
        // before the first field is begun.
        CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), 0, target.GetMemoryLabel());
        reader.Init(cache, 0, static_cast<uint32_t>(bytes.size()));
        // EndField belongs to a BeginField that found its field, so both the transfer and the
        // closing call are skipped when the root is not stored.
        if (transfer.BeginField("Base", TypeTreeTypeName(tree.Root()), nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
        {
            target.VirtualTransfer(transfer);
            transfer.EndField();
        }
        reader.End();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(OldGameObject)

TEST(GameObjectTransfer, OldPairListKeepsTheComponentsThatResolve)
{
    SceneObjects objects;
    GameObject* source = objects.MakeGameObject("Crate");
    RecordingComponent* recorder = objects.AddRecorder(source, "crate");
    OldGameObject old(4);
    old.components.push_back(OldComponentPair{4, PPtr<Component>(source->GetTransform()->GetInstanceID())});
    // A reference with instance ID 0 resolves to nothing and is dropped. The three stored pairs
    // become two entries, and the recorder moves up from the third place to index 1.
    old.components.push_back(OldComponentPair{33, PPtr<Component>(0)});
    old.components.push_back(OldComponentPair{33, PPtr<Component>(recorder->GetInstanceID())});
    old.layer = 5;
    old.name = EngineString("Old", kMemTempAlloc);
    old.tag = 2;
    old.active = true;

    GameObject* copy = objects.Make<GameObject>();
    ReadThroughTypeTree(old, *copy);
    ASSERT_EQ(2u, copy->GetComponentCount());
    EXPECT_EQ(source->GetTransform(), copy->GetComponentAtIndex(0));
    EXPECT_EQ(source->GetTransform()->GetRuntimeTypeIndex(), copy->GetComponents()[0].runtimeTypeIndex);
    EXPECT_EQ(recorder, copy->GetComponentAtIndex(1));
    EXPECT_EQ(recorder->GetRuntimeTypeIndex(), copy->GetComponents()[1].runtimeTypeIndex);
    EXPECT_EQ(5u, copy->GetLayer());
    EXPECT_STREQ("Old", copy->GetName());
    EXPECT_EQ(2, copy->GetTag());
    EXPECT_TRUE(copy->IsSelfActive());
}

TEST(GameObjectTransfer, VersionsUpToThreeSwitchOnGameObjectsOfFiles)
{
    struct Case
    {
        int version;
        bool persistent;
        bool expectedActive;
    };
    // The stored switch is false in each row. Versions 2 and 3 turn it on for a persistent object,
    // the third row shows that the version alone is not enough, and the fourth that version 4
    // keeps the stored value.
    const Case cases[] = {
        {3, true, true},
        {2, true, true},
        {3, false, false},
        {4, true, false},
    };
    for (const Case& c : cases)
    {
        SceneObjects objects;
        OldGameObject old(c.version);
        old.active = false;
        GameObject* copy = objects.Make<GameObject>();
        // Set before reading, because the outcome depends on whether the target is persistent at
        // the time of the transfer.
        Object::SetIsPersistent(copy, c.persistent);
        ReadThroughTypeTree(old, *copy);
        EXPECT_EQ(c.expectedActive, copy->IsSelfActive()) << "version " << c.version << " persistent " << c.persistent;
        Object::SetIsPersistent(copy, false);
    }
}

TEST(GameObjectConsistency, RectTransformSurvivesAPlainTransformAndTakesItsValues)
{
    struct Case
    {
        const char* what;
        bool rectFirst;
    };
    // Both orders are tried, since the choice must follow the type and not the position. In the
    // second case the rect has to move from entry 2 to entry 0, with the recorder ending at entry
    // 1 either way.
    const Case cases[] = {{"rect at 0, plain at 2", true}, {"plain at 0, rect at 2", false}};
    for (const Case& c : cases)
    {
        SceneObjects objects;
        GameObject* gameObject = objects.Make<GameObject>();
        gameObject->SetName("Host");
        RectDouble* rect = objects.Make<RectDouble>();
        Transform* plain = objects.Make<Transform>();
        RecordingComponent* recorder = objects.Make<RecordingComponent>();
        // The two transforms get different values, so the results show which one supplied them:
        // position 3, 4, 5 and scale 2 can only have come from the plain transform.
        plain->SetStoredLocalValues(Vector3f(3.0f, 4.0f, 5.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f));
        rect->SetStoredLocalValues(Vector3f(-1.0f, -1.0f, -1.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
        gameObject->AppendComponentWithoutNotification(c.rectFirst ? static_cast<Transform*>(rect) : plain);
        gameObject->AppendComponentWithoutNotification(recorder);
        gameObject->AppendComponentWithoutNotification(c.rectFirst ? plain : static_cast<Transform*>(rect));
        // The merge gets rid of the plain transform, so the fixture must not delete it as well.
        objects.Disown(plain);

        LogTestCapture capture;
        gameObject->CheckConsistency();
        ASSERT_EQ(2u, gameObject->GetComponentCount()) << c.what;
        EXPECT_EQ(rect, gameObject->GetComponentAtIndex(0)) << c.what;
        EXPECT_EQ(recorder, gameObject->GetComponentAtIndex(1)) << c.what;
        ExpectVector(Vector3f(3.0f, 4.0f, 5.0f), rect->GetLocalPosition(), c.what);
        ExpectVector(Vector3f(2.0f, 2.0f, 2.0f), rect->GetLocalScale(), c.what);
        // The surviving rect is given its anchored position exactly once, from the x and y of the
        // position it took over: 3 and 4. The z of 5 has no part in it.
        EXPECT_EQ(1, rect->anchoredCalls) << c.what;
        EXPECT_FLOAT_EQ(3.0f, rect->anchored.x) << c.what;
        EXPECT_FLOAT_EQ(4.0f, rect->anchored.y) << c.what;
        ASSERT_EQ(1u, capture.listened.size()) << c.what;
        EXPECT_EQ("GameObject has multiple Transform components! Merged into single one.\n", capture.listened[0].text) << c.what;
    }
}

TEST(GameObjectConsistency, PrefabKeepsBothTransforms)
{
    SceneObjects objects;
    GameObject* gameObject = objects.Make<GameObject>();
    RectDouble* rect = objects.Make<RectDouble>();
    Transform* plain = objects.Make<Transform>();
    gameObject->AppendComponentWithoutNotification(rect);
    gameObject->AppendComponentWithoutNotification(plain);
    // Being persistent is what makes this a prefab to the consistency check. A similar pair on a
    // scene object is merged, while here the list and the values stay untouched and only a message
    // is logged.
    Object::SetIsPersistent(gameObject, true);
    LogTestCapture capture;
    gameObject->CheckConsistency();
    Object::SetIsPersistent(gameObject, false);
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_EQ(rect, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(plain, gameObject->GetComponentAtIndex(1));
    EXPECT_EQ(0, rect->anchoredCalls);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Prefab has multiple Transform components! Removing them automatically would not be safe.\n", capture.listened[0].text);
}

TEST(GameObjectReplaceTransform, ReplacementTakesTheTreePlaceSlotAndValues)
{
    SceneObjects objects;
    GameObject* parent = objects.MakeGameObject("Parent");
    GameObject* host = objects.MakeGameObject("Host", parent);
    GameObject* child = objects.MakeGameObject("Child", host);
    // A second child gives the order a meaning: the replacement must be found at index 0, whereas
    // one appended at the end would land at index 1.
    objects.MakeGameObject("Sibling", parent);
    Transform* old = host->GetTransform();
    old->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    old->SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    // The hierarchy reference is copied beforehand, because the old transform no longer exists
    // when the slot is compared.
    const TransformHierarchyRef slot = old->GetTransformHierarchyRef();
    RectDouble* replacement = objects.Make<RectDouble>();
    // ReplaceTransform deletes the old transform, so the fixture has to let go of it first.
    objects.Disown(old);
    SceneTestLog().clear();

    host->ReplaceTransform(replacement);
    EXPECT_EQ(replacement, host->GetTransform());
    EXPECT_EQ(replacement, host->GetComponentAtIndex(0));
    EXPECT_EQ(host, replacement->GetGameObjectPtr());
    EXPECT_EQ(replacement, parent->GetTransform()->GetChildren()[0]);
    EXPECT_EQ(parent->GetTransform(), replacement->GetParent());
    ASSERT_EQ(1u, replacement->GetChildren().size());
    EXPECT_EQ(child->GetTransform(), replacement->GetChildren()[0]);
    EXPECT_EQ(replacement, child->GetTransform()->GetParent());
    EXPECT_EQ(slot, replacement->GetTransformHierarchyRef());
    // The link is checked from both ends: the replacement knows its slot, and the slot's entry in
    // the hierarchy storage points to the replacement and not to the deleted transform.
    EXPECT_EQ(replacement, slot.hierarchy->m_Transforms[slot.index]);
    ExpectVector(Vector3f(1.0f, 2.0f, 3.0f), replacement->GetLocalPosition(), "slot");
    // Values exist twice, in the hierarchy slot and in the transform's own stored fields. The
    // replacement needs both, or the two would disagree.
    ExpectVector(Vector3f(1.0f, 2.0f, 3.0f), replacement->GetStoredLocalPosition(), "fields");
    ExpectVector(Vector3f(2.0f, 1.0f, 1.0f), replacement->GetStoredLocalScale(), "scale");
    EXPECT_EQ(1, replacement->anchoredCalls);
    EXPECT_FLOAT_EQ(1.0f, replacement->anchored.x);
    EXPECT_FLOAT_EQ(2.0f, replacement->anchored.y);
    EXPECT_EQ("", CheckHierarchyConsistency(parent->GetTransform()));
}

TEST(GameObjectReplaceTransform, RootReplacementTakesTheSceneRootPlace)
{
    SceneObjects objects;
    GameObject* host = objects.MakeGameObject("Host");
    Transform* old = host->GetTransform();
    SceneManager* manager = GetSceneManager();
    Scene* scene = manager->CreateScene();
    scene->AddRoot(*old);
    RectDouble* replacement = objects.Make<RectDouble>();
    objects.Disown(old);
    host->ReplaceTransform(replacement);
    EXPECT_EQ(scene, replacement->GetScene());
    // A root has no parent to hold its place, so the scene's root list does. A non-null previous
    // link shows that the replacement's own node was joined into that list.
    EXPECT_TRUE(replacement->GetRootListNode().previous != nullptr);
    EXPECT_EQ(nullptr, replacement->GetParent());
    EXPECT_EQ(0, replacement->GetSlot());
    EXPECT_EQ("", CheckHierarchyConsistency(replacement));
    scene->DetachAllRoots();
    manager->RemoveScene(scene);
}

TEST(EngineMessageHandlers, TransformsHandleComponentAdditionsAndRemovals)
{
    EnsureTransformClasses();
    // Comes after the classes are set up, because the handler table is indexed by their runtime
    // type indices.
    InitializeEngineMessageHandlers();
    const MessageHandlers* table = GetMessageHandlers();
    for (const MessageIdentifier* message : {&kDidAddComponent, &kDidRemoveComponent})
    {
        EXPECT_TRUE(table->HasMessageBit(kTypeRecordTransform.runtimeTypeIndex, message->messageID)) << message->messageName;
        EXPECT_TRUE(table->HasMessageBit(kTypeRecordRectTransform.runtimeTypeIndex, message->messageID)) << message->messageName;
        EXPECT_FALSE(table->HasMessageBit(kTypeRecordMeshFilter.runtimeTypeIndex, message->messageID)) << message->messageName;
    }

    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // Registered for MeshFilter, the type the recorder reports, so adding and removing the
    // recorder should switch this system's interest on the transform on and off.
    int system = dispatch->RegisterSystemForType(&kTypeRecordMeshFilter, kTransformInterestPosition);
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Host");
    RecordingComponent* filter = objects.AddRecorder(gameObject, "filter");
    // The message carries the added component as an integer, with its type in the first field.
    // Here it is built and sent by hand, so the transform's handler is tested without relying on
    // what the adding code sends.
    MessageData data = {&kTypeRecordComponent, reinterpret_cast<intptr_t>(filter), 0};
    gameObject->SendMessage(kDidAddComponent, &data);
    EXPECT_TRUE(gameObject->GetTransform()->GetChangeSystemInterested(system));
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_FALSE(gameObject->GetTransform()->GetChangeSystemInterested(system));
    // The dispatch is shared by the whole process, so the system is taken out again to keep it
    // from affecting later tests.
    dispatch->UnregisterSystem(system);
}

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <sstream>

namespace
{
    // The meta flags of the two members below the first node whose line starts with the text.
    std::pair<std::string, std::string> MemberFlagsBelow(const std::string& dump, const std::string& reference)
    {
        std::istringstream lines(dump);
        std::string line;
        // The label is 9 characters long, so the value starts at 9 past the match and runs to the
        // next space. In "x MetaFlag:8388609 y" the match is at 2 and the space at 18, giving 18 -
        // 2 - 9 = 7 digits. With no space after it, the value runs to the end of the line.
        auto flagsOf = [](const std::string& text) {
            size_t at = text.find("MetaFlag:");
            return at == std::string::npos ? std::string() : text.substr(at + 9, text.find(' ', at) - at - 9);
        };
        while (std::getline(lines, line))
        {
            // Nodes are indented with tabs, which are skipped before the prefix is compared. The
            // npos test comes first because compare throws when its start lies beyond the end, as
            // it would for a line with nothing but tabs.
            if (line.find_first_not_of('\t') != std::string::npos && line.compare(line.find_first_not_of('\t'), reference.size(), reference) == 0)
            {
                std::string fileID, pathID;
                // The two members are taken to be the very next lines, fileID first and then
                // pathID, so the result depends on the dump printing children directly below their
                // node.
                std::getline(lines, fileID);
                std::getline(lines, pathID);
                return {flagsOf(fileID), flagsOf(pathID)};
            }
        }
        // A reference that is not in the dump gives a visible word that no expected value matches,
        // so a misspelt or renamed field fails instead of passing unnoticed.
        return {"missing", "missing"};
    }
}

TEST(GameObjectTransfer, LinksBetweenGameObjectsAndComponentsStoreTheirMembersHidden)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Host");
    objects.MakeGameObject("Child", gameObject);
    struct Case
    {
        Object* object;
        const char* reference;
        const char* expected;
    };
    // 8388609 is 8388608 + 1: the links between transforms carry the same lowest bit as the first
    // two references, and one higher bit besides. Both members of a reference must have the same
    // flags.
    const Case cases[] = {
        {gameObject, "component Type:PPtr<Component>", "1"},
        {gameObject->GetTransform(), "m_GameObject Type:PPtr<GameObject>", "1"},
        {gameObject->GetTransform(), "m_Father Type:PPtr<Transform>", "8388609"},
        {gameObject->GetTransform(), "data Type:PPtr<Transform>", "8388609"},
    };
    for (const Case& c : cases)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*c.object, tree, 0);
        EngineString text;
        DumpTypeTreeText(tree.Root(), 0, text);
        const std::pair<std::string, std::string> flags = MemberFlagsBelow(std::string(text.c_str(), text.size()), c.reference);
        EXPECT_EQ(c.expected, flags.first) << c.reference;
        EXPECT_EQ(c.expected, flags.second) << c.reference;
    }
}

// ---------------------------------------------------------------------------------------------
// Reachability: the collection's walk hears of every component through the object model's report.

#include "Runtime/Objects/ObjectReachability.h"

#include <vector>

namespace
{
    // The provider lambda captures nothing, so its reports are collected here, each as the
    // instance ID together with the state pointer that came with it.
    std::vector<std::pair<int32_t, void*>> s_ReportedReachable;
}

TEST(GameObjectReachability, EveryComponentIsReportedWithTheWalksState)
{
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Crate");
    objects.AddRecorder(gameObject, "first");
    objects.AddRecorder(gameObject, "second");
    ASSERT_EQ(3u, gameObject->GetComponentCount());
    s_ReportedReachable.clear();
    SetMarkInstanceIDReachableProvider([](int32_t instanceID, void* state) { s_ReportedReachable.emplace_back(instanceID, state); });
    // Only the address of this variable matters. It serves as a recognisable state pointer, and
    // the test checks that it arrives unchanged with each report without looking behind it.
    int walk = 0;
    ReachabilityState* state = reinterpret_cast<ReachabilityState*>(&walk);
    gameObject->AddReachableReferences(state);
    // The provider is process-wide and is removed before the checks, so that later walks do not
    // report into this test's list.
    SetMarkInstanceIDReachableProvider(nullptr);

    std::vector<std::pair<int32_t, void*>> expected;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        expected.emplace_back(gameObject->GetComponentAtIndex(i)->GetInstanceID(), static_cast<void*>(&walk));
    // Vector equality includes order and length, so this also fails for a component reported
    // twice, left out or out of list order. The transform at entry 0 counts like the two
    // recorders.
    EXPECT_EQ(expected, s_ReportedReachable);
}
