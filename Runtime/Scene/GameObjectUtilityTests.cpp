// Adding and removing components under the built-in and script rules, and game objects created
// from code.
#include "Runtime/Scene/GameObjectUtility.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/ComponentRulesTestObjects.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/RectTransform.h"

#include <gtest/gtest.h>

namespace
{
    // Shared fixture. Game objects made through its helpers land in m_Created and are deleted by
    // the destructor body, which runs before the members are destroyed, so m_Objects and m_Classes
    // still exist during the deletions. An object that dies earlier, or together with its parent,
    // has to be taken off the list first.
    class ComponentRulesTest : public ::testing::Test
    {
    protected:
        ~ComponentRulesTest() override
        {
            // Deletes from newest to oldest. The test compares before the decrement, so with three
            // entries the body sees 2, 1 and 0, and an empty list never wraps the unsigned index.
            for (size_t i = m_Created.size(); i-- > 0;)
                DeleteGameObjectAndComponents(m_Created[i]);
        }
        // Active, without components.
        GameObject& Bare(const char* name = "Thing")
        {
            // The null pointer ends the variable list of component names; here the list is empty,
            // so not even a transform is made.
            GameObject& gameObject = CreateGameObject(EngineString(name), nullptr);
            m_Created.push_back(&gameObject);
            return gameObject;
        }
        GameObject& WithTransform(const char* name = "Thing")
        {
            GameObject& gameObject = CreateGameObject(EngineString(name), "Transform", nullptr);
            m_Created.push_back(&gameObject);
            return gameObject;
        }
        // For objects a test creates directly through the functions under test; without this call
        // the fixture would not delete them.
        void Track(GameObject& gameObject) { m_Created.push_back(&gameObject); }

        SceneObjects m_Objects;
        RuleClasses m_Classes;
        std::vector<GameObject*> m_Created;
    };

    // Converts to std::string so that the comparison with a const char* literal compares
    // characters, not pointers.
    std::string ErrorOf(const EngineString& text)
    {
        return text.c_str();
    }
}

// ---------------------------------------------------------------------------------------------
// Refusals

TEST_F(ComponentRulesTest, RefusedRequestsWriteTheirMessageAndCreateNothing)
{
    // One refusal: setup brings a fresh game object into the state that provokes it, add makes the
    // request, and expected is the full text written on failure.
    struct Case
    {
        const char* name;
        std::function<void(GameObject&)> setup;
        std::function<Component*(GameObject&, EngineString*)> add;
        const char* expected;
    };
    // The returned function holds its own copy of the type pointer, so it stays valid after this
    // lambda has returned and can be stored in the table.
    auto addType = [](const TypeRecord* type) {
        return [type](GameObject& gameObject, EngineString* error) { return AddComponent(gameObject, type, nullptr, error); };
    };
    auto addName = [](const char* name) {
        return [name](GameObject& gameObject, EngineString* error) { return AddComponentByName(gameObject, name, error); };
    };
    // The fatal assertion returns from this inner lambda alone. If the set-up fails, the loop
    // below still carries on with the request.
    auto with = [](const TypeRecord* type) {
        return [type](GameObject& gameObject) { ASSERT_NE(nullptr, AddComponent(gameObject, type, nullptr, nullptr)); };
    };
    // The object is named Thing in each row because WithTransform() is called without a name. The
    // messages also show what is reported: a conflict names the class found on the object, an
    // abstract class names itself, and an unmet abstract requirement lists the concrete classes
    // that would satisfy it.
    const Case kCases[] = {
        {"second rigid body", with(&kTypeRecordRigidbody), addType(&kTypeRecordRigidbody),
            "Can't add component 'Rigidbody' to Thing because such a component is already added to the game object!"},
        {"second transform", [](GameObject&) {}, addType(&kTypeRecordTransform),
            "Can't add component 'Transform' to Thing because such a component is already added to the game object!"},
        {"2D body next to a 3D collider", with(&kTypeRecordBoxCollider), addType(&kTypeRecordRigidbody2D),
            "Can't add component 'Rigidbody2D' to Thing because it conflicts with the existing 'BoxCollider' derived component!"},
        {"text mesh next to a mesh filter", with(&kTypeRecordMeshFilter), addType(&kTypeRecordTextMesh),
            "Can't add component 'TextMesh' to Thing because it conflicts with the existing 'MeshFilter' derived component!"},
        {"abstract class", [](GameObject&) {}, addType(&kTypeRecordCollider),
            "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {"abstract requirement", [](GameObject&) {}, addType(&kTypeRecordAudioLowPassFilter),
            "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Thing' first."},
        {"not a component", [](GameObject&) {}, addType(&kTypeRecordGameObject),
            "Can't add component because 'GameObject' is not derived from Component."},
        {"generated prefab",
            [](GameObject& gameObject) {
                // This flag and the hide flags below are both in place before the Light is
                // requested, and this row expects the refusal for generated prefabs.
                Object::SetIsPersistent(&gameObject, true);
                gameObject.SetHideFlags(8);
            },
            addType(&kTypeRecordLight),
            "Can't add component 'Light' to Thing because the game object is a generated prefab and can only be modified through an AssetPostprocessor."},
        {"being destroyed", [](GameObject& gameObject) { gameObject.WillDestroyGameObject(); }, addType(&kTypeRecordLight),
            "Can't add component to object that is being destroyed."},
        {"unknown name", [](GameObject&) {}, addName("NoSuchThing"), "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"asset class name", [](GameObject&) {}, addName("KavriEngine.Material"), "Can't add component because 'Material' is not derived from Component."},
    };
    for (const Case& entry : kCases)
    {
        // A new object for each row, so components left by one set-up cannot cause the refusal of
        // the next.
        GameObject& gameObject = WithTransform();
        entry.setup(gameObject);
        // Taken after the set-up, so a component added there belongs to the expected state. For
        // the second rigid body the list is Transform, Rigidbody both before and after.
        const std::vector<std::string> before = ComponentClassNames(gameObject);
        EngineString error;
        EXPECT_EQ(nullptr, entry.add(gameObject, &error)) << entry.name;
        EXPECT_EQ(entry.expected, ErrorOf(error)) << entry.name;
        EXPECT_EQ(before, ComponentClassNames(gameObject)) << entry.name;
        // The same refusal without an error text.
        EXPECT_EQ(nullptr, entry.add(gameObject, nullptr)) << entry.name;
        // Undoes what the generated prefab row switched on, before the fixture deletes the object.
        // The hide flags of that row stay at 8.
        Object::SetIsPersistent(&gameObject, false);
    }
}

// Counterpart to the second rigid body above: a class that may occur more than once is accepted
// again, and the error text stays empty.
TEST_F(ComponentRulesTest, SecondInstanceOfAMultipleInstanceClassIsAdded)
{
    GameObject& gameObject = WithTransform();
    ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordBoxCollider, nullptr, nullptr));
    EngineString error;
    EXPECT_NE(nullptr, AddComponent(gameObject, &kTypeRecordBoxCollider, nullptr, &error));
    EXPECT_EQ("", ErrorOf(error));
    EXPECT_EQ((std::vector<std::string>{"Transform", "BoxCollider", "BoxCollider"}), ComponentClassNames(gameObject));
    // Asks for the abstract base and finds both box colliders, so the count includes derived
    // classes and not just exact matches.
    EXPECT_EQ(2, CountComponentsOfType(gameObject, &kTypeRecordCollider));
}

// ---------------------------------------------------------------------------------------------
// Requirements and creation

TEST_F(ComponentRulesTest, RequiredComponentIsCreatedAndAnnouncedFirst)
{
    // Starts with a transform alone, so the rigid body in the result can only come from the
    // joint's requirement.
    GameObject& gameObject = WithTransform();
    ComponentMessages messages;
    // Drops what creating the object logged, leaving only lines caused by the request below.
    SceneTestLog().clear();
    EngineString error;
    Component* joint = AddComponent(gameObject, &kTypeRecordHingeJoint, nullptr, &error);
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(&kTypeRecordHingeJoint, joint->GetType());
    EXPECT_EQ("", ErrorOf(error));
    EXPECT_EQ((std::vector<std::string>{"Transform", "Rigidbody", "HingeJoint"}), ComponentClassNames(gameObject));
    std::vector<std::string> announcements;
    for (const std::string& line : SceneTestLog())
    {
        // The log also holds other lines, such as the awake lines, so just the announcements are
        // picked out.
        if (line.find(" got ") != std::string::npos)
            announcements.push_back(line);
    }
    // An announcement goes to the components in list order, the newcomer included. The body is
    // announced while the joint does not exist yet, which gives one line; the joint then reaches
    // the body and itself, which gives two.
    EXPECT_EQ((std::vector<std::string>{"Rigidbody got Rigidbody", "Rigidbody got HingeJoint", "HingeJoint got HingeJoint"}), announcements);
}

TEST_F(ComponentRulesTest, RequirementsOfRequirementsComeBeforeThem)
{
    // Begins without a transform, so the whole chain has to be created from the single request for
    // a text mesh.
    GameObject& gameObject = Bare();
    ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordTextMesh, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Transform", "MeshRenderer", "TextMesh"}), ComponentClassNames(gameObject));
    // Checks the type record as well as the class name, because the transform is expected in the
    // first place of the list.
    EXPECT_EQ(&kTypeRecordTransform, gameObject.GetComponentAtIndex(0)->GetType());
}

TEST_F(ComponentRulesTest, ComponentIsResetBeforeAndAfterAttachingThenWokenForCode)
{
    GameObject& gameObject = WithTransform();
    SceneTestLog().clear();
    // The cast relies on the Light record producing the test class RuleComponent, whose counter is
    // read below.
    RuleComponent* light = static_cast<RuleComponent*>(AddComponent(gameObject, &kTypeRecordLight, nullptr, nullptr));
    ASSERT_NE(nullptr, light);
    // One reset before attaching and one after. ResetAndOnLoaded, tested at the end, performs a
    // single one.
    EXPECT_EQ(2, light->resets);
    EXPECT_EQ(&gameObject, light->GetGameObjectPtr());
    // Attached to an active game object (mode 8), then woken as created from code (mode 4).
    EXPECT_EQ((std::vector<std::string>{"awake 8 Light", "awake 4 Light"}), LogLinesStartingWith("awake"));
}

// Failure in the factory is found after the requirements have been created, and nothing is rolled
// back. Refusals by the rules differ: they are decided before anything is made.
TEST_F(ComponentRulesTest, FailedCreationKeepsTheComponentsCreatedBeforeIt)
{
    GameObject& gameObject = Bare();
    EngineString error;
    // Cloth needs a transform and a skinned mesh renderer, and has no factory in this build.
    EXPECT_EQ(nullptr, AddComponent(gameObject, &kTypeRecordCloth, nullptr, &error));
    EXPECT_EQ("Failure to create component of type 'Cloth' (0x000000B7)", ErrorOf(error));
    // The skinned mesh renderer it requires was made first and stays.
    EXPECT_EQ((std::vector<std::string>{"Transform", "SkinnedMeshRenderer"}), ComponentClassNames(gameObject));
}

// Calls the creation step directly instead of AddComponent. That step has a check and a message of
// its own, different from the one AddComponent gives for a second transform.
TEST_F(ComponentRulesTest, CreatingASecondPlainTransformIsRefused)
{
    GameObject& gameObject = WithTransform();
    EngineString error;
    EXPECT_EQ(nullptr, CreateAndAttachComponent(gameObject, &kTypeRecordTransform, nullptr, nullptr, &error));
    EXPECT_EQ("Can't add a Transform component because one is already added.", ErrorOf(error));
    EXPECT_EQ(1u, gameObject.GetComponentCount());
}

// Builds Parent, Middle and Child, then replaces the transform in the middle, so that both the
// link upwards and the link downwards have to be carried over to the new component.
TEST_F(ComponentRulesTest, RectTransformTakesThePlainTransformsPlace)
{
    GameObject& parent = WithTransform("Parent");
    GameObject& gameObject = WithTransform("Middle");
    GameObject& child = WithTransform("Child");
    ASSERT_TRUE(Transform::SetParent(gameObject.GetTransform(), parent.GetTransform(), Transform::kLocalPositionStays));
    ASSERT_TRUE(Transform::SetParent(child.GetTransform(), gameObject.GetTransform(), Transform::kLocalPositionStays));
    // Removes Child and then Middle from the list. They now hang below Parent, the one entry left,
    // and go with it when the fixture deletes it.
    m_Created.pop_back();
    m_Created.pop_back();
    // Remembered as a number because the plain transform is destroyed by the replacement, after
    // which its pointer may not be used.
    const int32_t oldID = gameObject.GetTransform()->GetInstanceID();
    // Gives the list a second entry. If the new transform were appended instead of put in place,
    // it would end up behind the Light and the index check below would fail.
    ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordLight, nullptr, nullptr));

    Component* added = AddComponent(gameObject, &kTypeRecordRectTransform, nullptr, nullptr);
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(added, gameObject.GetComponentAtIndex(0));
    EXPECT_EQ((std::vector<std::string>{"RectTransform", "Light"}), ComponentClassNames(gameObject));
    // Fetched again, since the transform known before the replacement is gone.
    Transform* transform = gameObject.GetTransform();
    EXPECT_EQ(parent.GetTransform(), transform->GetParent());
    EXPECT_EQ(transform, child.GetTransform()->GetParent());
    EXPECT_EQ(nullptr, FindObjectByInstanceID(oldID));
    // An empty text means that the check found no inconsistency below Parent.
    EXPECT_EQ("", CheckHierarchyConsistency(parent.GetTransform()));
}

// The part up to the dot is dropped before the class is looked up. The refusal for
// KavriEngine.Material above shows the same: its message names just Material.
TEST_F(ComponentRulesTest, AddingByNameDropsTheEnginePrefix)
{
    GameObject& gameObject = WithTransform();
    Component* light = AddComponentByName(gameObject, "KavriEngine.Light", nullptr);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(&kTypeRecordLight, light->GetType());
}

// A component added from inside an announcement gets a complete announcement of its own first. The
// outer delivery then goes on and reaches the new entry too, because it sees the list as it has
// become.
TEST_F(ComponentRulesTest, ComponentAddedWhileTheAnnouncementIsDeliveredHearsItToo)
{
    GameObject& gameObject = WithTransform();
    ComponentMessages messages;
    bool added = false;
    // Adds the collider when the body hears of itself. The nested announcement has the collider as
    // its subject, so it does not meet the condition again.
    ComponentMessages::onAdd = [&](RuleComponent* receiver, Component* subject) {
        if (!added && receiver->GetType() == &kTypeRecordRigidbody && subject == receiver)
        {
            added = true;
            AddComponent(gameObject, &kTypeRecordBoxCollider, nullptr, nullptr);
        }
    };
    SceneTestLog().clear();
    ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordRigidbody, nullptr, nullptr));
    // The callback is static and holds references to locals of this test, so it must be cleared
    // before they go out of scope.
    ComponentMessages::onAdd = nullptr;
    EXPECT_EQ((std::vector<std::string>{"Transform", "Rigidbody", "BoxCollider"}), ComponentClassNames(gameObject));
    std::vector<std::string> announcements;
    for (const std::string& line : SceneTestLog())
    {
        if (line.find(" got ") != std::string::npos)
            announcements.push_back(line);
    }
    // The body's own line comes first; from inside it the collider is announced to the body and to
    // itself; then the outer delivery moves on to index 2 and tells the collider about the body.
    EXPECT_EQ((std::vector<std::string>{"Rigidbody got Rigidbody", "Rigidbody got BoxCollider", "BoxCollider got BoxCollider", "BoxCollider got Rigidbody"}), announcements);
}

// The receiver removes itself from the list that is being walked. Delivery must not touch the
// destroyed component and must still reach the end of the shortened list.
TEST_F(ComponentRulesTest, ComponentDestroyedWhileTheAnnouncementIsDeliveredIsSkippedSafely)
{
    GameObject& gameObject = WithTransform();
    ComponentMessages messages;
    Component* light = AddComponent(gameObject, &kTypeRecordLight, nullptr, nullptr);
    ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordRigidbody, nullptr, nullptr));
    // Kept because the pointer may not be dereferenced once the light has destroyed itself; the
    // number can still be looked up.
    const int32_t lightID = light->GetInstanceID();
    ComponentMessages::onAdd = [&](RuleComponent* receiver, Component* subject) {
        if (receiver == light && subject->GetType() == &kTypeRecordBoxCollider)
            DestroyObjectImmediate(light, false);
    };
    SceneTestLog().clear();
    ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordBoxCollider, nullptr, nullptr));
    ComponentMessages::onAdd = nullptr;
    EXPECT_EQ(nullptr, FindObjectByInstanceID(lightID));
    EXPECT_EQ((std::vector<std::string>{"Transform", "Rigidbody", "BoxCollider"}), ComponentClassNames(gameObject));
    // The later entries moved down by one: the rigid body took the light's place and is passed over.
    std::vector<std::string> announcements;
    for (const std::string& line : SceneTestLog())
    {
        // Narrower than the filter of the previous test: only the announcement of the collider
        // counts here.
        if (line.find(" got BoxCollider") != std::string::npos)
            announcements.push_back(line);
    }
    // The list was Transform 0, Light 1, Rigidbody 2, BoxCollider 3. After index 1 destroyed
    // itself the body sits at 1 and the collider at 2, so the step to index 2 finds the collider.
    EXPECT_EQ((std::vector<std::string>{"Light got BoxCollider", "BoxCollider got BoxCollider"}), announcements);
}

// The answer depends on the whole request. The abstract Collider gives false even on the bare
// object, since that request would be refused and no transform would come of it.
TEST_F(ComponentRulesTest, AddingWouldAddTransformOnlyWhereOneIsMissing)
{
    GameObject& bare = Bare();
    GameObject& placed = WithTransform();
    EXPECT_TRUE(AddingComponentWouldAddTransform(bare, &kTypeRecordLight, nullptr));
    EXPECT_FALSE(AddingComponentWouldAddTransform(placed, &kTypeRecordLight, nullptr));
    EXPECT_FALSE(AddingComponentWouldAddTransform(bare, &kTypeRecordCollider, nullptr));
    // Asking is a pure query: the bare object still has no components after two questions.
    EXPECT_TRUE(bare.GetComponents().empty());
}

// ---------------------------------------------------------------------------------------------
// Scripts

TEST_F(ComponentRulesTest, ScriptRequirementOnAnEngineClassCreatesItFirst)
{
    FakeScripting scripts;
    FakeScriptClass* mover = scripts.Class("Mover");
    // The null entry stands for a requirement that yields no class; it is passed over and does not
    // stop the script from being added.
    mover->required = {scripts.EngineClass(&kTypeRecordRigidbody), nullptr};
    // A script class can be added once an asset for it is registered; the next test shows what
    // happens to a requirement without one.
    scripts.Asset(mover);
    GameObject& gameObject = WithTransform();
    Component* script = AddComponentByName(gameObject, "Mover", nullptr);
    ASSERT_NE(nullptr, script);
    EXPECT_EQ((std::vector<std::string>{"Transform", "Rigidbody", "MonoBehaviour"}), ComponentClassNames(gameObject));
    // On the engine side every script component here is called MonoBehaviour, so the class behind
    // it is identified through the scripting fake.
    EXPECT_EQ(mover, scripts.componentClasses[script]);
}

TEST_F(ComponentRulesTest, ScriptRequirementOnAnotherScriptAddsThatScriptFirstOrIsIgnoredWithoutAsset)
{
    FakeScripting scripts;
    FakeScriptClass* car = scripts.Class("Car");
    FakeScriptClass* wheel = scripts.Class("Wheel");
    FakeScriptClass* ghost = scripts.Class("Ghost");
    // Wheel receives an asset below and Ghost does not, so one list covers both the requirement
    // that is met and the one that is ignored.
    car->required = {wheel, ghost};
    scripts.Asset(car);
    scripts.Asset(wheel);
    GameObject& gameObject = WithTransform();
    // A script is requested through the general MonoBehaviour type plus the handle of its class.
    Component* added = AddComponent(gameObject, &kTypeRecordMonoBehaviour, car->Handle(), nullptr);
    ASSERT_NE(nullptr, added);
    // Transform, Wheel and Car. Ghost adds nothing and does not make the request fail.
    ASSERT_EQ(3u, gameObject.GetComponentCount());
    EXPECT_EQ(wheel, scripts.componentClasses[gameObject.GetComponentAtIndex(1)]);
    EXPECT_EQ(car, scripts.componentClasses[gameObject.GetComponentAtIndex(2)]);
}

TEST_F(ComponentRulesTest, ScriptRefusalsWriteTheirMessage)
{
    FakeScripting scripts;
    FakeScriptClass* manager = scripts.Class("Manager");
    // The restriction is inherited: SubManager below derives from Manager and counts as one.
    manager->singleInstance = true;
    FakeScriptClass* subManager = scripts.Class("SubManager", manager);
    FakeScriptClass* hybrid = scripts.Class("Hybrid");
    // The two required classes exclude each other, so this script can be added to no game object.
    hybrid->required = {scripts.EngineClass(&kTypeRecordRigidbody), scripts.EngineClass(&kTypeRecordRigidbody2D)};
    FakeScriptClass* broken = scripts.Class("Broken");
    scripts.Asset(manager);
    scripts.Asset(subManager);
    scripts.Asset(hybrid);
    // The status belongs to the asset, which is where the check for abstract scripts reads it.
    scripts.Asset(broken, kScriptStatusAbstract);
    struct Case
    {
        FakeScriptClass* existing;
        FakeScriptClass* added;
        const char* expected;
    };
    // In the second row a derived class is already present, so the message gains a line naming the
    // class the limit comes from. In the third row the word existing is absent from the text,
    // because Rigidbody is merely another requirement of the same request and not yet on the
    // object.
    const Case kCases[] = {
        {manager, manager, "Can't add 'Manager' to Thing because a 'Manager' is already added to the game object!"},
        {subManager, manager, "Can't add 'Manager' to Thing because a 'SubManager' is already added to the game object!\nA GameObject can only contain one 'Manager' component."},
        {nullptr, hybrid, "Can't add component 'Rigidbody2D' to Thing because it conflicts with the 'Rigidbody' derived component!"},
        {nullptr, broken, "Can't add script behaviour Broken. The script class can't be abstract!"},
    };
    for (const Case& entry : kCases)
    {
        GameObject& gameObject = WithTransform();
        if (entry.existing != nullptr)
        {
            ASSERT_NE(nullptr, AddComponent(gameObject, &kTypeRecordMonoBehaviour, entry.existing->Handle(), nullptr));
        }
        // Two for the rows with an existing script, one for the others. For Hybrid the unchanged
        // count shows that the requirements are checked together before the first of them is
        // created.
        const size_t before = gameObject.GetComponentCount();
        EngineString error;
        EXPECT_EQ(nullptr, AddComponent(gameObject, &kTypeRecordMonoBehaviour, entry.added->Handle(), &error)) << entry.expected;
        EXPECT_EQ(entry.expected, ErrorOf(error));
        EXPECT_EQ(before, gameObject.GetComponentCount()) << entry.expected;
    }
}

// Calls the validation directly, without a game object, once with an error text and once without.
TEST_F(ComponentRulesTest, ScriptValidationAnswersByStatus)
{
    FakeScripting scripts;
    FakeScriptClass* mover = scripts.Class("Mover");
    struct Case
    {
        int32_t status;
        // Takes precedence over the status: the third row combines it with the abstract status and
        // still expects the editor script message.
        bool editor;
        bool valid;
        const char* expected;
        bool expectedWithoutText;
    };
    // The row with status 7 covers the fallback: a status without a message of its own is reported
    // as not deriving from MonoBehaviour.
    const Case kCases[] = {
        {kScriptStatusValid, false, true, "", true},
        {kScriptStatusClassNameMismatch, false, false, "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the script!", false},
        {kScriptStatusAbstract, true, false, "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", false},
        {kScriptStatusNoClassInformation, false, false, "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and try again.", false},
        {kScriptStatusAbstract, false, false, "Can't add script behaviour Mover. The script class can't be abstract!", false},
        {kScriptStatusInterface, false, false, "Can't add script behaviour Mover. The script can't be an interface!", false},
        {kScriptStatusGeneric, false, false, "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!", false},
        {7, false, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!", false},
    };
    for (const Case& entry : kCases)
    {
        // Registers an asset for the same class again in each row, with the status and editor flag
        // of that row.
        FakeScriptAsset* asset = scripts.Asset(mover, entry.status);
        asset->editorScript = entry.editor;
        EngineString error;
        EXPECT_EQ(entry.valid, ValidateScriptForAdding(asset, &error)) << entry.expected;
        EXPECT_EQ(entry.expected, ErrorOf(error));
        EXPECT_EQ(entry.expectedWithoutText, ValidateScriptForAdding(asset, nullptr)) << entry.expected;
    }
    EngineString error;
    // Without an asset there is no script name to report, so the message is a general one.
    EXPECT_FALSE(ValidateScriptForAdding(nullptr, &error));
    EXPECT_EQ("Can't add script behaviour because the script couldn't be found.", ErrorOf(error));
}

// The component dies inside its own set-up. AddComponent must notice this and return null instead
// of a pointer to the destroyed object.
TEST_F(ComponentRulesTest, ScriptThatDestroysItselfDuringSetUpYieldsNothing)
{
    FakeScripting scripts;
    FakeScriptClass* quitter = scripts.Class("Quitter");
    scripts.Asset(quitter);
    scripts.onSetup = [](Component* component) { DestroyObjectImmediate(component, false); };
    GameObject& gameObject = WithTransform();
    EXPECT_EQ(nullptr, AddComponent(gameObject, &kTypeRecordMonoBehaviour, quitter->Handle(), nullptr));
    EXPECT_EQ((std::vector<std::string>{"Transform"}), ComponentClassNames(gameObject));
}

// ---------------------------------------------------------------------------------------------
// Removal check

TEST_F(ComponentRulesTest, RemovalIsRefusedOnlyForComponentsOthersDependOnExactly)
{
    // Builds one object with several kinds of dependency: engine class on engine class, script on
    // engine class, script on script, and a requirement for an abstract class.
    FakeScripting scripts;
    FakeScriptClass* mover = scripts.Class("Mover");
    FakeScriptClass* car = scripts.Class("Car");
    FakeScriptClass* wheel = scripts.Class("Wheel");
    mover->required = {scripts.EngineClass(&kTypeRecordRigidbody)};
    car->required = {wheel};
    scripts.Asset(mover);
    scripts.Asset(car);
    scripts.Asset(wheel);

    GameObject& gameObject = WithTransform();
    // Added explicitly so that its pointer is at hand. The joint and Mover find their requirement
    // met and create no second body.
    Component* body = AddComponent(gameObject, &kTypeRecordRigidbody, nullptr, nullptr);
    AddComponent(gameObject, &kTypeRecordHingeJoint, nullptr, nullptr);
    Component* source = AddComponent(gameObject, &kTypeRecordAudioSource, nullptr, nullptr);
    AddComponent(gameObject, &kTypeRecordAudioLowPassFilter, nullptr, nullptr);
    AddComponent(gameObject, &kTypeRecordMonoBehaviour, mover->Handle(), nullptr);
    Component* firstWheel = AddComponent(gameObject, &kTypeRecordMonoBehaviour, car->Handle(), nullptr);
    // AddComponent returned the Car, but the Wheel it requires was inserted just before it. With
    // eight components the Wheel is at 8 - 2 = 6; the assertion below confirms it.
    firstWheel = gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 2);
    ASSERT_EQ(wheel, scripts.componentClasses[firstWheel]);

    struct Case
    {
        Component* component;
        bool removable;
        const char* expected;
    };
    // The body lists its dependents in component order, separated by commas. The audio source may
    // go although the low pass filter needs one of its kind: that requirement names an abstract
    // class, not AudioSource itself.
    const Case kCases[] = {
        {body, false, "Can't remove Rigidbody because HingeJoint, Mover (Script) depends on it"},
        {gameObject.GetComponentAtIndex(0), false, "Can't destroy Transform component of 'Thing'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed."},
        {source, true, ""},
        {firstWheel, false, "Can't remove Wheel (Script) because Car (Script) depends on it"},
    };
    for (const Case& entry : kCases)
    {
        // Starts with a text to show that it is overwritten even on success, where the removable
        // audio source expects it to be empty.
        EngineString error("untouched");
        EXPECT_EQ(entry.removable, CanRemoveComponent(*entry.component, &error)) << entry.expected;
        EXPECT_EQ(entry.expected, ErrorOf(error));
    }

    // A second script of the same class satisfies the requirement.
    AddComponent(gameObject, &kTypeRecordMonoBehaviour, wheel->Handle(), nullptr);
    // The first wheel may now go because the Car would still find the other one. The null pointer
    // also shows that the error text is optional.
    EXPECT_TRUE(CanRemoveComponent(*firstWheel, nullptr));
}

// A component without a game object is turned down before the text is cleared, unlike the
// successful check above.
TEST_F(ComponentRulesTest, DetachedComponentIsNotRemovableAndLeavesTheTextAlone)
{
    EngineString error("untouched");
    Component* component = static_cast<Component*>(ProduceObject(&kTypeRecordComponent, &kTypeRecordLight, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, component);
    EXPECT_FALSE(CanRemoveComponent(*component, &error));
    EXPECT_EQ("untouched", ErrorOf(error));
    // The component belongs to no game object, so the fixture does not know it and the test has to
    // delete it.
    DeleteObject(component);
}

// ---------------------------------------------------------------------------------------------
// Creating from code

TEST_F(ComponentRulesTest, CreatedGameObjectIsLiveNamedActiveAndHasItsComponentsInOrder)
{
    struct Case
    {
        // The lambdas below spell out their reference return type; deduced, it would be a
        // GameObject by value and no longer the created object.
        std::function<GameObject&()> create;
        std::vector<std::string> components;
    };
    // No names give no transform, while MeshFilter as the first name brings one in ahead of
    // itself.
    const Case kCases[] = {
        {[] () -> GameObject& { return CreateGameObject(EngineString("Made"), "Transform", nullptr); }, {"Transform"}},
        {[] () -> GameObject& { return CreateGameObject(EngineString("Made"), nullptr); }, {}},
        {[] () -> GameObject& { return CreateGameObject(EngineString("Made"), "MeshFilter", "SphereCollider", "MeshRenderer", nullptr); },
            {"Transform", "MeshFilter", "SphereCollider", "MeshRenderer"}},
    };
    for (const Case& entry : kCases)
    {
        GameObject& gameObject = entry.create();
        Track(gameObject);
        EXPECT_STREQ("Made", gameObject.GetName());
        // Objects created at run time get negative instance IDs.
        EXPECT_LT(gameObject.GetInstanceID(), 0);
        EXPECT_EQ(&gameObject, FindObjectByInstanceID(gameObject.GetInstanceID()));
        EXPECT_TRUE(gameObject.IsActive());
        EXPECT_EQ(entry.components, ComponentClassNames(gameObject));
    }
}

TEST_F(ComponentRulesTest, CreatedWithHideFlagsAndNotActivated)
{
    GameObject& gameObject = CreateGameObjectWithHideFlags(EngineString("Hidden"), false, 2, "Light", nullptr);
    // Done before the fatal assertion further down, which would otherwise leave the object
    // undeleted.
    Track(gameObject);
    EXPECT_FALSE(gameObject.IsActive());
    // Checks the object's own flag as well: it is inactive by itself, not because of a parent.
    EXPECT_FALSE(gameObject.IsSelfActive());
    EXPECT_EQ(2u, gameObject.GetHideFlags());
    ASSERT_EQ((std::vector<std::string>{"Transform", "Light"}), ComponentClassNames(gameObject));
    // The flags also reach the transform, which was not named but came in as a requirement of the
    // Light.
    for (const GameObject::ComponentPair& entry : gameObject.GetComponents())
        EXPECT_EQ(2u, entry.component->GetHideFlags());
}

// One bad name in the list does not end the creation. The failure is logged instead of returned,
// since the caller receives a game object in either case.
TEST_F(ComponentRulesTest, UnknownComponentNameIsLoggedAndTheOthersAreStillAdded)
{
    LogTestCapture capture;
    GameObject& gameObject = CreateGameObject(EngineString("Made"), "Nope", "Light", nullptr);
    Track(gameObject);
    EXPECT_EQ((std::vector<std::string>{"Transform", "Light"}), ComponentClassNames(gameObject));
    ASSERT_EQ(1u, capture.listened.size());
    // The same text AddComponentByName writes into its error string, with a line break added for
    // the log.
    EXPECT_EQ("Can't add component because class 'Nope' doesn't exist!\n", capture.listened[0].text);
    // The message is not tied to the new game object.
    EXPECT_EQ(0, capture.listened[0].instanceID);
}

TEST_F(ComponentRulesTest, ResetAndOnLoadedWakesWithModeZero)
{
    Component* light = static_cast<Component*>(ProduceObject(&kTypeRecordComponent, &kTypeRecordLight, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, light);
    SceneTestLog().clear();
    ResetAndOnLoaded(*light);
    EXPECT_EQ(1, static_cast<RuleComponent*>(light)->resets);
    EXPECT_EQ((std::vector<std::string>{"awake 0 Light"}), LogLinesStartingWith("awake"));
    InitObjectFromCode(*light, EngineString("Named"));
    // The log was not cleared in between, so the first entry is still there and the creation from
    // code adds one with mode 4.
    EXPECT_EQ((std::vector<std::string>{"awake 0 Light", "awake 4 Light"}), LogLinesStartingWith("awake"));
    DeleteObject(light);
}
