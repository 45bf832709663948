// The text rendering module's scripting interface against the real latest runtime: a
// TextGenerator populated over the hand-made bitmap font with its records read through the
// managed lists and arrays, its disposal and refusals ("GetRef", "The results list cannot be
// null"), the Font, TextMesh and GUIText calls, and receivers whose native object is gone.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingBindings.h"
#include "Modules/TextRendering/TextRenderingTestSupport.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs text rendering fixture methods in the managed runtime and compares the lines they log with
// an expected list. Native fonts, meshes and texts are made first, bound to managed objects by
// Wrapper and passed to a fixture method by RunWith, which returns the log and empties it.
// Exceptions the scripts provoke on purpose arrive as logged text, since one that escapes the
// method counts as a failure. After the call some tests also read the native object, to show that
// the managed properties reached it.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The comma expression runs the two registrations while initialising a function-local static, so
// they happen once per process however many fixtures are constructed.
void RegisterTextScriptingBindings()
{
    static const bool registered = (RegisterTextRenderingBindings(), RegisterObjectBindings(), true);
    (void)registered;
}

class TextScripting : public ScriptFixtureTest
{
protected:
    TextScripting() : ScriptFixtureTest("KavriTest.Text", "TextScripting", RegisterTextScriptingBindings) {}

    // Skipping or failing in the base set-up does not stop this override, so it checks for both
    // before using the runtime. The layout check at the end finds the fields of the managed list,
    // which the calls that fill a list depend on.
    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        if (m_Manager == nullptr || IsSkipped())
            return;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The module's image is kept in a static, so the assembly is opened by the first test that
        // gets here and reused by the later ones.
        if (s_Module == nullptr)
        {
            MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_TEXT_RENDERING_MODULE);
            ASSERT_NE(nullptr, assembly);
            s_Module = runtime.Table().mono_assembly_get_image(assembly);
        }
        ASSERT_NE(nullptr, s_Module);
        const CommonManagedClasses& common = m_Manager->GetCommonManagedClassTable();
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    }

    // Binds a new managed object of the named class to the native one. Passing null for the native
    // object gives a receiver whose native side is gone, as the last receiver test needs.
    MonoObject* Wrapper(const char* className, Object* native)
    {
        MonoClass* klass = MonoTestRuntime::Get().FindClass(s_Module, "KavriEngine", className);
        EXPECT_NE(nullptr, klass) << className;
        return klass != nullptr ? NewManagedObjectBound(klass, native) : nullptr;
    }

    // Returns whatever the test log holds after the call, including lines logged between the
    // previous RunWith and this one. The log is copied before it is cleared, so the next call
    // starts with an empty one.
    Lines RunWith(const char* method, std::vector<void*> arguments)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* fixture = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.Text", "TextScripting");
        runtime.Invoke(runtime.FindMethod(fixture, method, int(arguments.size())), nullptr, arguments.data(), &failure);
        EXPECT_EQ("", failure) << method;
        Lines lines = runtime.GetTestLogLines();
        runtime.ClearTestLog();
        return lines;
    }

    static MonoImage* s_Module;
};
MonoImage* TextScripting::s_Module = nullptr;
}

TEST_F(TextScripting, GeneratorRecordsReachScriptsThroughListsAndArrays)
{
    Font* font = MakeTestBitmapFont();
    // The same 12 3 1 has to come back from the counts, the lists and the arrays, which shows that
    // the three ways of reading see one and the same text.
    const Lines expected = {
        "populated True",
        "counts 12 3 1",
        "lists 12 3 1",
        "first vertex 1 0, second character x 10 width 10",
        "line height 12 top 0",
        "arrays 12 3 1",
        "null list: System.ArgumentException: The results list cannot be null",
        "disposed twice",
        "after dispose: System.NullReferenceException: GetRef",
        "font size 10, line height 12, ascent 8, dynamic False",
        "character A True advance 10, missing False",
    };
    EXPECT_EQ(expected, RunWith("Generate", {Wrapper("Font", font)}));
    DeleteObject(font);
}

TEST_F(TextScripting, TextMeshPropertiesConvertColoursAndRebuild)
{
    Font* font = MakeTestBitmapFont();
    // A TextMesh is a component, so it needs a game object. This one is built by hand: ID first,
    // then Reset, then the component, and activation last.
    GameObject* gameObject = KAVRI_NEW(GameObject, kMemBaseObject)(kMemBaseObject);
    Object::AssignInstanceID(gameObject);
    gameObject->Reset();
    TextMesh* mesh = MakeTextTestObject<TextMesh>(&kTypeRecordTextMesh);
    gameObject->AddComponentInternal(mesh);
    gameObject->Activate();
    mesh->SetFont(font);
    const Lines expected = {"text Hi, colour 255 0 128 255", "anchor MiddleCenter, rich True, size 1"};
    EXPECT_EQ(expected, RunWith("Mesh", {Wrapper("TextMesh", mesh)}));
    // The anchor is stored as a number; 4 is the value the script reads as MiddleCenter.
    EXPECT_EQ(4, mesh->GetAnchor());
    // The mesh belongs to the game object and is not deleted separately. The font is independent
    // and has to be.
    DestroyObjectHighLevel(gameObject);
    DeleteObject(font);
}

TEST_F(TextScripting, GUITextPropertiesAreStoredAndItsMaterialIsItsOwnCopy)
{
    Font* font = MakeTestBitmapFont();
    Material* shared = MakeTextTestObject<Material>(&kTypeRecordMaterial);
    shared->SetName("Shared");
    // The font refers to its material by instance ID. Reading the text's material from script must
    // make a copy of this one, named "Shared (Instance)", and a second read must return the same
    // copy.
    font->m_DefaultMaterial = PPtr<Material>(shared->GetInstanceID());
    GUIText* text = MakeTextTestObject<GUIText>(&kTypeRecordGUIText);
    const Lines expected = {
        "text Score, font True, offset 2 -3",
        "anchor LowerRight, alignment Right, spacing 1.5, tab 2, style Bold, rich False",
        "colour 0 128 255 255",
        "material Shared (Instance), made once True",
    };
    EXPECT_EQ(expected, RunWith("Gui", {Wrapper("GUIText", text), Wrapper("Font", font)}));
    EXPECT_EQ(8, text->m_Anchor);
    EXPECT_FLOAT_EQ(-3.0f, text->m_PixelOffset.y);
    EXPECT_EQ(font, text->GetFont());
    // Fetched before the text is deleted, because the copy is a separate object that the test must
    // delete itself.
    Material* own = text->GetMaterial();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(shared, own);
    EXPECT_EQ(own->GetInstanceID(), text->GetMaterialInstanceID());
    DeleteObject(text);
    DeleteObject(own);
    DeleteObject(shared);
    DeleteObject(font);
}

TEST_F(TextScripting, ScriptsHearOfARebuiltFontTextureWhenItIsLoaded)
{
    Font* font = MakeEmbeddedDynamicFont(kDejaVuSansPath, 14);
    // The embedded font needs a file installed on the machine; without it the test is skipped and
    // not failed.
    if (font == nullptr)
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    EXPECT_EQ(Lines{"watching"}, RunWith("WatchRebuilds", {Wrapper("Font", font)}));
    // Loaded again: its texture emptied and scripts told; emptying alone tells nobody.
    CallOnLoaded(*font, 1);
    font->GetImpl().ResetCachedTexture();
    // The rebuild line was logged during the loading above and is collected by this RunWith call.
    // There is one such line although the texture was emptied twice, because the direct reset does
    // not notify scripts.
    const Lines expected = {"rebuilt True size 14", "stopped"};
    EXPECT_EQ(expected, RunWith("StopWatching", {}));
    DestroyTextTestFont(font);
}

TEST_F(TextScripting, ReceiversWithoutANativeObjectRaiseTheNullReferenceException)
{
    const Lines expected = {
        "gui text: System.NullReferenceException",
        "gui offset: System.NullReferenceException",
        "font size: System.NullReferenceException",
        "font request: System.NullReferenceException",
        "mesh text: System.NullReferenceException",
        "mesh colour: System.NullReferenceException",
        "populate with a gone font: System.NullReferenceException",
    };
    // The three wrappers have no native object behind them, and each property or call tried must
    // raise instead of reading through a null pointer.
    EXPECT_EQ(expected, RunWith("GoneReceivers", {Wrapper("Font", nullptr), Wrapper("TextMesh", nullptr), Wrapper("GUIText", nullptr)}));
}

TEST_F(TextScripting, ManagedRecordLayoutsMatchTheEngines)
{
    struct Record
    {
        const char* name;
        int32_t size;
    };
    // A value type's instance size counts the object header of its boxed form.
    const int32_t header = int32_t(2 * sizeof(void*));
    // With 8-byte pointers the header is 16 bytes, so a record of 12 bytes is reported as 28 and
    // one of 52 bytes as 68. A difference here would make native code write the elements of a
    // managed array at wrong offsets.
    for (const Record& record : {Record{"UIVertex", int32_t(sizeof(UIVertex))}, Record{"UICharInfo", 12}, Record{"UILineInfo", int32_t(sizeof(TextLineInfo))},
             Record{"CharacterInfo", 52}})
    {
        MonoClass* klass = MonoTestRuntime::Get().FindClass(s_Module, "KavriEngine", record.name);
        ASSERT_NE(nullptr, klass) << record.name;
        EXPECT_EQ(record.size, MonoTestRuntime::Get().Table().mono_class_instance_size(klass) - header) << record.name;
    }
}
