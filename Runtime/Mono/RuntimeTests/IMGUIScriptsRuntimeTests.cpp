// Scripts' OnGUI through the real dispatch, the real latest runtime and our
// "KavriEngine.IMGUIModule.dll": a window declared with GUI.Window whose function calls
// GUI.DragWindow follows a mouse drag, and buttons inside GUI.BeginGroup and a GUILayout area with
// a horizontal row and a vertical column are placed and clicked where the containers put them.
// The managed container calls give the controls between them ids of their own container.
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Runtime/Bindings/ObjectBindings.h"
#include "Runtime/Bindings/TextureBindings.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Testing/ModuleScriptingTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
// The GUI's calls, and the core's that its generated skin makes its styles' textures with.
void RegisterGUICalls()
{
    static const bool registered = (RegisterIMGUIBindings(), RegisterObjectBindings(), RegisterTextureBindings(), true);
    (void)registered;
}
void KeepClasses() {}

// The test's behaviour on display 0 with automatic layout, as a registered script behaviour is.
bool DescribeTestBehaviour(BehaviourListNode& node, GUIBehaviourEntry& entry, int32_t& displayMask, bool& useGUILayout)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(node.owner);
    entry.behaviour = behaviour;
    entry.instanceID = behaviour->GetInstanceID();
    entry.doGUI = [](void* b, int32_t layoutType, int32_t skinMode, int32_t display) {
        return static_cast<MonoBehaviour*>(b)->RunOnGUI(layoutType, skinMode, display);
    };
    entry.getObjectGUIState = [](void* b) { return static_cast<MonoBehaviour*>(b)->GetGUIState(); };
    displayMask = 1;
    useGUILayout = true;
    return true;
}

class IMGUIScripts : public ModuleScriptingTest
{
protected:
    IMGUIScripts() : ModuleScriptingTest("KavriEngine.IMGUIModule.dll", "KavriTestIMGUIFixtures.dll", RegisterGUICalls, KeepClasses) {}

    void SetUp() override
    {
        ModuleScriptingTest::SetUp();
        if (m_Manager == nullptr || IsSkipped())
            return;
        InitializeIMGUIModule();
        ASSERT_NE(nullptr, GetGUIManager());
        GetGUIManager()->SetDescriber(DescribeTestBehaviour);
        GetGUIManager()->SetCursorLockQuery([] { return false; });
    }
    void TearDown() override
    {
        if (m_Behaviour != nullptr)
        {
            m_Node.Unlink();
            DeleteObject(m_Behaviour);
        }
        CleanupIMGUIModule();
        GetGUIGlobalControlState() = GUIGlobalControlState();
        ModuleScriptingTest::TearDown();
    }

    MonoClass* Class(const char* name) { return MonoTestRuntime::Get().FindClass(m_FixturesImage, "KavriTest.IMGUI", name); }
    MonoClass* ModuleClass(const char* name) { return MonoTestRuntime::Get().FindClass(m_ModuleImage, "KavriEngine", name); }

    // The script's behaviour, listed with the dispatcher.
    void Attach(const char* className)
    {
        MonoClass* klass = Class(className);
        ASSERT_NE(nullptr, klass) << className;
        m_Behaviour = static_cast<MonoBehaviour*>(ProduceObject(nullptr, &kTypeRecordMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
        m_Behaviour->SetScriptCache(GetOrCreateMonoScriptCache(klass, false, m_Behaviour, 0));
        ASSERT_TRUE(m_Behaviour->CreateManagedInstance(true));
        m_Node.owner = m_Behaviour;
        GetGUIManager()->AddGUIBehaviour(m_Node);
    }

    void Send(int32_t type, float x, float y, float dx = 0, float dy = 0)
    {
        InputEvent event = InputEvent::Mouse(type, Vector2f(x, y), 0, 0, 0);
        event.delta = Vector2f(dx, dy);
        GetGUIManager()->DispatchGUIEvent(event, true);
    }
    void Click(float x, float y)
    {
        Send(kMouseDown, x, y);
        Send(kMouseUp, x, y);
    }

    std::string WindowRect()
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        MonoObject* text = runtime.Invoke(runtime.FindMethod(Class("DraggedWindowGUI"), "Where", 0), nullptr, nullptr, &failure);
        EXPECT_EQ("", failure);
        return text != nullptr ? runtime.ToUTF8(reinterpret_cast<MonoString*>(text)) : std::string("(null)");
    }
    void RunStatic(const char* className, const char* method)
    {
        MonoTestRuntime& runtime = MonoTestRuntime::Get();
        std::string failure;
        runtime.Invoke(runtime.FindMethod(Class(className), method, 0), nullptr, nullptr, &failure);
        EXPECT_EQ("", failure) << method;
    }

    MonoBehaviour* m_Behaviour = nullptr;
    BehaviourListNode m_Node;
};
} // namespace

TEST_F(IMGUIScripts, AWindowWhoseFunctionCallsDragWindowFollowsTheMouse)
{
    RunStatic("DraggedWindowGUI", "Reset");
    Attach("DraggedWindowGUI");
    ASSERT_FALSE(HasFatalFailure());
    // Pressed on the window (its function sees the press in its own coordinates), dragged by
    // (40, 30), released; a press outside leaves it where it went.
    Send(kMouseDown, 20, 15);
    Send(kMouseDrag, 60, 45, 40, 30);
    Send(kMouseUp, 60, 45);
    EXPECT_EQ("50,40 100x60", WindowRect());
    EXPECT_EQ(0, GetGUIGlobalControlState().hotControl) << "the release ends the drag";
    Send(kMouseDown, 300, 300);
    Send(kMouseDrag, 310, 310, 10, 10);
    EXPECT_EQ("50,40 100x60", WindowRect());
    const Lines lines = Take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("window 3 MouseDown at 10,5", lines.front()) << "the window's function runs inside the window's own clip";
    bool sawDrag = false;
    for (const std::string& line : lines)
        sawDrag = sawDrag || line.rfind("window 3 MouseDrag", 0) == 0 || line.rfind("window 3 Used", 0) == 0;
    EXPECT_TRUE(sawDrag);
}

TEST_F(IMGUIScripts, GroupsAndLayoutAreasPlaceAndClickTheirControls)
{
    Attach("GroupedControlsGUI");
    ASSERT_FALSE(HasFatalFailure());
    // Where the layout put the four buttons, from the first press's event pass.
    Click(1, 1);
    Lines placed;
    for (const std::string& line : Take())
        if (line.find(" at ") != std::string::npos)
            placed.push_back(line);
    // Side by side in the row, one under the other in the column, 4 apart (the groups' spacing).
    const Lines expectedPlaces = {"left at 0,200 60x20", "right at 64,200 60x20", "top at 0,224 60x20", "bottom at 0,248 60x20"};
    EXPECT_EQ(expectedPlaces, placed);

    const struct
    {
        float x, y;
        const char* clicked;
    } cases[] = {
        {115, 65, "clicked in group"}, // the group moves its button by (100, 50)
        {15, 15, nullptr},             // where the button would be without the group
        {30, 210, "clicked left"},
        {90, 210, "clicked right"},
        {62, 210, nullptr}, // between the two
        {30, 230, "clicked top"},
        {30, 255, "clicked bottom"},
        {200, 210, nullptr}, // inside the area, beside the row
    };
    for (const auto& c : cases)
    {
        Click(c.x, c.y);
        Lines clicks;
        for (const std::string& line : Take())
            if (line.rfind("clicked", 0) == 0)
                clicks.push_back(line);
        const Lines expected = c.clicked != nullptr ? Lines{c.clicked} : Lines{};
        EXPECT_EQ(expected, clicks) << c.x << "," << c.y;
    }
}

// GUIUtility.BeginContainer: the ids between it and the end come from the given container, the
// same on every pass; the end closes the GUI's current container.
TEST_F(IMGUIScripts, ContainerCallsGiveTheirControlsTheContainersIds)
{
    MonoTestRuntime& runtime = MonoTestRuntime::Get();
    MonoClass* utility = ModuleClass("GUIUtility");
    MonoClass* stateClass = ModuleClass("ObjectGUIState");
    ASSERT_NE(nullptr, utility);
    ASSERT_NE(nullptr, stateClass);
    MonoObject* managedContainer = runtime.Table().mono_object_new(runtime.GetDomain(), stateClass);
    runtime.Table().mono_runtime_object_init(managedContainer);
    ObjectGUIState* native = nullptr;
    std::memcpy(&native, reinterpret_cast<uint8_t*>(managedContainer) + kManagedFirstFieldOffset, sizeof(native));
    ASSERT_NE(nullptr, native) << "Internal_Create made the record";
    EXPECT_EQ(-1, native->firstKeyboardID);
    EXPECT_EQ(-1, native->lastKeyboardID);

    GUIState& state = GetGUIStateForDisplay(0);
    ObjectGUIState behaviourIDs;
    std::string failure;
    auto pass = [&](int32_t type) {
        state.event->type = type;
        state.BeginOnGUI(behaviourIDs);
        std::vector<int32_t> ids;
        ids.push_back(state.GetControlID(1, 1));
        void* arguments[] = {managedContainer};
        runtime.Invoke(runtime.FindMethod(utility, "BeginContainer", 1), nullptr, arguments, &failure);
        EXPECT_EQ(native, state.objectGUIState);
        ids.push_back(state.GetControlID(2, 1));
        ids.push_back(state.GetControlID(2, 1));
        runtime.Invoke(runtime.FindMethod(utility, "Internal_EndContainer", 0), nullptr, nullptr, &failure);
        EXPECT_EQ(nullptr, state.objectGUIState);
        state.EndOnGUI();
        return ids;
    };
    const std::vector<int32_t> layout = pass(kLayout);
    const std::vector<int32_t> repaint = pass(kRepaint);
    EXPECT_EQ("", failure);
    EXPECT_EQ(layout, repaint) << "ids are stable across the passes of a frame";
    EXPECT_NE(layout[1], layout[2]);
    EXPECT_EQ(2u, native->ids.size()) << "the container holds the two ids made inside it";
    EXPECT_EQ(1u, behaviourIDs.ids.size()) << "and the behaviour only its own";

    // Without an owner the call leaves the current container alone.
    state.BeginOnGUI(behaviourIDs);
    void* noOwner[] = {nullptr};
    runtime.Invoke(runtime.FindMethod(utility, "BeginContainerFromOwner", 1), nullptr, noOwner, &failure);
    EXPECT_EQ("", failure);
    EXPECT_EQ(&behaviourIDs, state.objectGUIState);
    state.EndOnGUI();

    runtime.Invoke(runtime.FindMethod(stateClass, "Dispose", 0), managedContainer, nullptr, &failure);
    EXPECT_EQ("", failure);
    void* cleared = &failure;
    std::memcpy(&cleared, reinterpret_cast<uint8_t*>(managedContainer) + kManagedFirstFieldOffset, sizeof(cleared));
    EXPECT_EQ(nullptr, cleared) << "the record is freed once and the pointer cleared";
}
