// The UI module's scripting interface against the real latest runtime: "SendWillRenderCanvases"
// called once a frame and looked up again after a reload, a missing method reported once and
// skipped, the vertex-stream conversions with good and bad lists and indices, the canvas
// renderer's calls, and receivers whose native object is gone.
#include "KavriManagedRuntimeFiles.h"
#include "Modules/UI/UIBindings.h"
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Testing/ScriptFixtureTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives the UI module from both sides: native code runs canvas frames that call into C#, and C#
// fixture methods call the module's bindings. Scripts write what they see to the test log,
// exceptions included, and the tests compare those lines with an expected list. UIScripting opens
// the module's assembly, makes wrappers for native objects and imitates a reload by running the
// unload and load callbacks. Reading the log also empties it, so every comparison covers only the
// latest step.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
void RegisterUIScriptingBindings()
{
    // The static initialiser runs once per process, so the bindings are registered a single time
    // although each test constructs its own fixture.
    static const bool registered = (RegisterUIModuleBindings(), RegisterObjectBindings(), true);
    (void)registered;
}

class UIScripting : public ScriptFixtureTest
{
protected:
    UIScripting() : ScriptFixtureTest("KavriTest.UI", "UIScripting", RegisterUIScriptingBindings) {}

    void SetUp() override
    {
        ScriptFixtureTest::SetUp();
        // The base SetUp may skip or end without a manager. The rest needs both a running domain
        // and the manager's class table.
        if (m_Manager == nullptr || IsSkipped())
            return;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        // The image is kept in a static member, so only the first test opens the assembly and
        // later ones reuse it in the same domain.
        if (s_UIModule == nullptr)
        {
            MonoAssembly* assembly = runtime.Table().mono_domain_assembly_open(runtime.GetDomain(), KAVRI_MANAGED_UI_MODULE);
            ASSERT_NE(nullptr, assembly);
            s_UIModule = runtime.Table().mono_assembly_get_image(assembly);
        }
        // Placed outside the block so that it also catches an assembly that opened but gave no
        // image.
        ASSERT_NE(nullptr, s_UIModule);
        // The list layout the vertex streams write through, as an assembly load learns it.
        const CommonManagedClasses& common = m_Manager->GetCommonManagedClassTable();
        ASSERT_TRUE(CheckManagedLayoutFacts(reinterpret_cast<MonoClass*>(common.genericListClass), reinterpret_cast<MonoClass*>(common.byteClass)));
    }

    MonoClass* UIClass(const char* name) { return MonoTestRuntime::Get().FindClass(s_UIModule, "KavriEngine", name); }

    // A wrapper of the UI class bound to the native object (none: a wrapper of a gone object).
    MonoObject* Wrapper(const char* className, Object* native)
    {
        MonoClass* klass = UIClass(className);
        EXPECT_NE(nullptr, klass) << className;
        // With a null native object this still returns a real managed object, which is what the
        // tests of gone receivers need. Null comes back only when the class is not found.
        return klass != nullptr ? NewManagedObjectBound(klass, native) : nullptr;
    }

    // Runs a static fixture method with arguments and returns the lines it logged. An exception
    // that escapes the method fails the test, so scripts must catch the expected ones and log
    // them.
    Lines RunWith(const char* method, std::vector<void*> arguments)
    {
        std::string failure;
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        MonoClass* fixture = runtime.FindClass(runtime.GetFixturesImage(), "KavriTest.UI", "UIScripting");
        runtime.Invoke(runtime.FindMethod(fixture, method, int(arguments.size())), nullptr, arguments.data(), &failure);
        EXPECT_EQ("", failure) << method;
        // The lines are taken before the log is cleared, so the next call does not see them again.
        Lines lines = runtime.GetTestLogLines();
        runtime.ClearTestLog();
        return lines;
    }

    // What the script manager does around an assembly reload.
    void Reload()
    {
        // Only the callbacks run. The domain and its objects stay, so script state such as
        // subscriptions and counters survives.
        RunBeforeAssemblyUnloadCallbacks(m_Manager->GetCommonManagedClassTable());
        RunAfterAssemblyLoadCallbacks(m_Manager->GetCommonManagedClassTable());
    }

    // Plays the given number of canvas updates and returns what the scripts logged in them,
    // leaving the log empty.
    static Lines Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            GetUIManager()->UpdateCanvases();
        Lines lines = MonoTestRuntime::Get().GetTestLogLines();
        MonoTestRuntime::Get().ClearTestLog();
        return lines;
    }

    static MonoImage* s_UIModule;
};
MonoImage* UIScripting::s_UIModule = nullptr;
}

TEST_F(UIScripting, WillRenderCanvasesIsSentOnceAFrameAndFoundAgainAfterAReload)
{
    UIScene scene;
    scene.MakeCanvas("HUD", kRenderModeScreenSpaceOverlay);
    EXPECT_TRUE(Run("Subscribe").empty());
    EXPECT_EQ((Lines{"will render 1", "will render 2", "will render 3"}), Frames(3));
    Reload();
    // Counting goes on at 4 because the subscriber outlived the reload; only the native side's
    // method lookup was renewed.
    EXPECT_EQ((Lines{"will render 4"}), Frames(1)) << "the method looked up again";
    Run("Unsubscribe");
    EXPECT_TRUE(Frames(2).empty());
}

TEST_F(UIScripting, AMissingMethodIsReportedOnceAndSkippedEveryFrame)
{
    Run("Subscribe");
    // The module's assembly listed without an image: the lookup after the next load finds no
    // method.
    FixtureImageTable& table = GetFixtureImageTable();
    // Names and images are matched by position, so both lists get one entry here and both lose it
    // again below.
    table.names.push_back(EngineString("KavriEngine.UIModule.dll"));
    table.images.push_back(nullptr);
    // Capturing starts before the reload, so the report is caught whether the lookup fails during
    // the reload or in the first frame.
    LogTestCapture capture;
    Reload();
    EXPECT_TRUE(Frames(3).empty()) << "nothing called";
    std::vector<std::string> reports;
    for (const CapturedListenerCall& call : EngineReportsOf(capture))
        reports.push_back(call.text.substr(0, call.text.find('\n')));
    // One entry for a reload and three frames shows that the failed lookup is remembered and not
    // reported again in each frame.
    EXPECT_EQ((std::vector<std::string>{"Unable to find method SendWillRenderCanvases in [KavriEngine.UIModule.dll]KavriEngine.Canvas"}), reports);

    table.names.pop_back();
    table.images.pop_back();
    Reload();
    // The subscriber starts at 1, which confirms that the three frames without the method did not
    // reach it.
    EXPECT_EQ((Lines{"will render 1"}), Frames(1)) << "found again once the assembly is back";
    Run("Unsubscribe");
}

TEST_F(UIScripting, VertexStreamsConvertGoodListsAndRefuseBadOnesWritingNothing)
{
    // An index must lie in each attribute list, not only in the first: 3 is refused for lists of 3
    // items (valid 0 to 2), and 2 for a uv2 list of 2 items. "0 written" in these cases means that
    // indices are checked before any vertex is stored.
    const Lines expected = {
        "create: ok",
        "vertices 4: x 10 0, blue alpha 128, uv3 5, normal y 1, tangent w -1",
        "index 3: System.ArgumentException: Index 3 at position 2 of the index list lies outside the 3 item slots of an attribute list., 0 written",
        "index -1: System.ArgumentException: Index -1 at position 0 of the index list lies outside the 3 item slots of an attribute list., 0 written",
        "short uv2: System.ArgumentException: Index 2 at position 2 of the index list lies outside the 2 item slots of an attribute list., 0 written",
        "null colours: System.ArgumentException: A vertex stream list argument is null.",
        "null indices: System.ArgumentException: A vertex stream list argument is null.",
        "split: ok",
        "split 4 positions, x 10, 4 colours, uv1 1, 4 indices",
        "split null: System.ArgumentException: A vertex stream list argument is null.",
    };
    EXPECT_EQ(expected, Run("VertexStreams"));
}

TEST_F(UIScripting, TheRendererStoresWhatScriptsSetAndRefusesNegativeCounts)
{
    UIScene scene;
    Canvas* canvas = scene.MakeCanvas("HUD", kRenderModeScreenSpaceOverlay);
    // The renderer sits on a child of the canvas object, as a UI element would.
    CanvasRenderer* renderer = scene.Add<CanvasRenderer>(scene.MakeObject("Element", canvas->GetGameObjectPtr()));
    // Refused counts leave the old ones in place: -1 still reads 3 materials, and -2 pop materials
    // still reads 0.
    const Lines expected = {
        "colour 0.5, alpha 0.75",
        "materials 3, slot 1 null True",
        "-1 materials: System.ArgumentException: The material count must not be negative (-1)., still 3",
        "-2 pop materials: System.ArgumentException: The material count must not be negative (-2)., still 0",
        "depth -1, culled False",
    };
    EXPECT_EQ(expected, RunWith("LiveRenderer", {Wrapper("CanvasRenderer", renderer)}));
    // The native object is read as well, so a value cached only on the managed side would not
    // pass.
    EXPECT_EQ(3, renderer->GetMaterialCount());
    EXPECT_EQ(0.5f, renderer->GetColor().g);
}

TEST_F(UIScripting, ReceiversWithoutANativeObjectRaiseTheNullReferenceException)
{
    // Each receiver is a live wrapper bound to no native object. The last line differs on purpose:
    // a null rect passed to the utility is accepted and raises nothing.
    const Lines expected = {
        "renderer colour: System.NullReferenceException",
        "renderer cull: System.NullReferenceException",
        "renderer mesh: System.NullReferenceException",
        "canvas scale: System.NullReferenceException",
        "canvas mode: System.NullReferenceException",
        "group alpha: System.NullReferenceException",
        "utility null rect: ok",
    };
    EXPECT_EQ(expected, RunWith("GoneReceivers", {Wrapper("CanvasRenderer", nullptr), Wrapper("Canvas", nullptr), Wrapper("CanvasGroup", nullptr)}));
}
