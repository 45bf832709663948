/*
 * Checks that the module installs and withdraws its hooks, that OnGUI runs between the managed
 * begin and end calls, and that two engine events silence and revive it. The fixture starts the
 * module and replaces the invoker and the managed hooks with functions that append their names to
 * s_Calls, so a test can compare the order of calls. s_Throw and s_Handle steer the exception
 * path.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectGUIState.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Calls;
bool s_Throw = false;
bool s_Handle = false;
int s_Exception = 0;

void FakeInvoke(int32_t, MonoMethod*, void** exception)
{
    s_Calls.push_back("OnGUI");
    GUIState& state = GetGUIState();
    // An unbalanced push must not leak into the next behaviour when OnGUI throws.
    state.clip.Push(*state.event, Rectf(0, 0, 10, 10), Vector2f::zero, Vector2f::zero, false);
    // The throwing case returns with its clip still pushed, so the later clip count of 0 proves
    // that the exception path emptied the stack.
    if (s_Throw)
        *exception = &s_Exception;
    else
        state.clip.Pop(*state.event);
}

class IMGUIModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_Throw = s_Handle = false;
        InitializeIMGUIModule();
        IMGUIModule::SetOnGUIInvoker(FakeInvoke);
        GUIManagedHooks& hooks = GetGUIManagedHooks();
        hooks.beginGUI = [](int32_t, int32_t, int32_t) { s_Calls.push_back("BeginGUI"); };
        hooks.endGUI = [](int32_t) { s_Calls.push_back("EndGUI"); };
        hooks.endGUIFromException = [](void*) {
            s_Calls.push_back("EndGUIFromException");
            return s_Handle;
        };
    }
    void TearDown() override
    {
        // The hooks and the invoker are global state and would otherwise carry over into the next
        // test.
        GetGUIManagedHooks() = GUIManagedHooks();
        IMGUIModule::SetOnGUIInvoker(nullptr);
        CleanupIMGUIModule();
    }
    IMGUIModuleInterface& Module() { return *GetIMGUIModule(); }
    ObjectGUIState container;
};
} // namespace

TEST_F(IMGUIModuleTest, PublishedWithHooksAndWithdrawn)
{
    ASSERT_NE(nullptr, GetIMGUIModule());
    EXPECT_EQ(&RepaintGUIForDisplay, GetPlayerLoopSlots().displayOverlayHook);
    EXPECT_EQ(&ProcessGUIInputEvents, PlayerLoopSlot(55));
    EXPECT_NE(nullptr, GetGUIManager());
    CleanupIMGUIModule();
    EXPECT_EQ(nullptr, GetIMGUIModule());
    EXPECT_EQ(nullptr, GetPlayerLoopSlots().displayOverlayHook);
    EXPECT_EQ(nullptr, PlayerLoopSlot(55));
    EXPECT_EQ(nullptr, GetGUIManager());
    // Started again so that TearDown finds a running module; this also exercises a start after a
    // cleanup.
    InitializeIMGUIModule();
}

TEST_F(IMGUIModuleTest, OnGUIBracketAndExceptions)
{
    struct Case
    {
        const char* name;
        bool throws;
        bool handled;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"plain", false, false, {"BeginGUI", "OnGUI", "EndGUI"}},
        {"handled exception", true, true, {"BeginGUI", "OnGUI", "EndGUIFromException"}},
        {"unhandled exception", true, false, {"BeginGUI", "OnGUI", "EndGUIFromException"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Calls.clear();
        s_Throw = c.throws;
        s_Handle = c.handled;
        GetGUIStateForDisplay(0).event->type = kRepaint;
        // The fake never uses the event, so it stays kRepaint and the result is false in all three
        // cases, the plain finish included.
        EXPECT_FALSE(Module().RunBehaviourGUI(1, 0, 0, &container, nullptr, 0));
        EXPECT_EQ(c.calls, s_Calls);
        GUIState& state = GetGUIStateForDisplay(0);
        // Whichever path was taken, the clip stack is empty, the object state is detached and the
        // depth is back at 0.
        EXPECT_EQ(0, state.clip.GetCount());
        EXPECT_EQ(nullptr, state.objectGUIState);
        EXPECT_EQ(0, state.onGUIDepth);
    }
}

TEST_F(IMGUIModuleTest, OnGUISilentBetweenEngineEvents21And26)
{
    GetEngineEventCallbacks().neverRaised21.Invoke();
    EXPECT_FALSE(Module().RunBehaviourGUI(1, 0, 0, &container, nullptr, 0));
    // The block comes before the whole bracket: not even BeginGUI is recorded.
    EXPECT_TRUE(s_Calls.empty());
    GetEngineEventCallbacks().neverRaised26.Invoke();
    Module().RunBehaviourGUI(1, 0, 0, &container, nullptr, 0);
    // The three calls are BeginGUI, OnGUI and EndGUI, since SetUp left s_Throw false.
    EXPECT_EQ(3u, s_Calls.size());
}
