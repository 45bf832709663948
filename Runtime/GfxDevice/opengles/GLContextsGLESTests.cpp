// Context destruction, the revert to the master and the windows of further displays, over a
// window layer that records what it is asked.
#include "Runtime/GfxDevice/opengles/GLContextsGLES.h"

#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Checks context handling by comparing a log of window layer calls with the exact sequence
// expected. The fake display table and the fake provider append a line to the shared log for each
// window, context, switch, swap and delete, and the tests clear it between steps. The fixture
// prepares both tables, but a test has to install the provider itself once the device exists.
// Handles are made-up numbers, so a log line can be matched to the object it concerns.
struct FakeWindowLayer
{
    std::vector<std::string> calls;
    // Handles count up from 0x100, so the first window opened appears in the log as 256.
    int32_t nextWindow = 0x100;
    bool refuseWindows = false;
} s_Layer;

// Allocated under kMemGfxDevice because DestroyGraphicsContext frees records under that label. The
// zeroing allocation leaves the remaining fields empty.
GLContextRecord* NewRecord(void* window, uintptr_t context)
{
    GLContextRecord* record = static_cast<GLContextRecord*>(KAVRI_CALLOC(kMemGfxDevice, 1, sizeof(GLContextRecord)));
    record->window = window;
    record->context = reinterpret_cast<void*>(context);
    return record;
}

const DisplayWindowPlatform kDisplays = {
    [](int32_t index, int32_t& width, int32_t& height, bool& available, bool& primary) {
        if (index < 0 || index > 2)
            return false;
        // The width gives away the display: index 1 yields 641.
        width = 640 + index;
        height = 480;
        available = index != 2;
        primary = index == 0;
        return true;
    },
    [](int32_t index, int32_t width, int32_t height, bool fullscreen) -> void* {
        // Logged before the refusal is decided, so a refused window still leaves its line.
        s_Layer.calls.push_back("window " + std::to_string(index) + " " + std::to_string(width) + "x" + std::to_string(height) +
            (fullscreen ? " full-screen desktop" : " windowed"));
        return s_Layer.refuseWindows ? nullptr : reinterpret_cast<void*>(uintptr_t(s_Layer.nextWindow++));
    },
    [](int32_t level, void* window) -> GraphicsContextHandle {
        s_Layer.calls.push_back("context " + std::to_string(level));
        // The context value is derived from its window: window 0x100 gets context 0x3100.
        return NewRecord(window, 0x3000 + reinterpret_cast<uintptr_t>(window));
    },
    []() { return 3; }};

class FakeContexts : public FakeGLDeviceTest
{
protected:
    void ScriptContext() override
    {
        s_Layer = FakeWindowLayer();
        SetDisplayWindowPlatform(&kDisplays);
        // No entry here creates a master context, so the master must already be recorded when a
        // test installs this table.
        static const GLContextPlatformProvider kProvider = {
            [](void* window, void* context) {
                s_Layer.calls.push_back("current " + std::to_string(reinterpret_cast<uintptr_t>(context)));
                return true;
            },
            [](void* window) { s_Layer.calls.push_back("swap " + std::to_string(reinterpret_cast<uintptr_t>(window))); },
            &FakeGL::GetProcAddress, &FakeGL::GetCurrentContext, nullptr,
            [](void* context) { s_Layer.calls.push_back("delete " + std::to_string(reinterpret_cast<uintptr_t>(context))); }};
        m_Provider = &kProvider;
    }
    void TearDown() override
    {
        // The display table stays installed until the base class has finished tearing down.
        FakeGLDeviceTest::TearDown();
        SetDisplayWindowPlatform(nullptr);
    }
    // The window layer of these tests, once the device stands.
    void UseRecordingProvider() { SetGLContextPlatformProvider(m_Provider); }
    const GLContextPlatformProvider* m_Provider = nullptr;
};

TEST_F(FakeContexts, DisplayWindowsOpenOncePerFurtherDisplayAndPresentFirst)
{
    ASSERT_EQ(3u, device->GetDisplayOutputs().size());
    UseRecordingProvider();
    // Zero-initialised, so both window and context are null and Present stops at its first check.
    DisplayOutputGL never = {};
    EXPECT_FALSE(never.Present());
    EXPECT_FALSE(device->ActivateDisplay(0)) << "the primary display is the main window";
    EXPECT_FALSE(device->ActivateDisplay(2)) << "an unavailable display";
    EXPECT_FALSE(device->ActivateDisplay(7));
    EXPECT_TRUE(device->ActivateDisplay(1));
    // The second activation succeeds because the window is already open; the log below shows that
    // it made nothing new.
    EXPECT_TRUE(device->ActivateDisplay(1));
    const std::vector<std::string> opened = {"window 1 641x480 full-screen desktop", "context " + std::to_string(GetRequestedGraphicsContextLevel())};
    // The exact match also proves that displays 0, 2 and 7 never got as far as requesting a
    // window, and that opening a display does not make its context current.
    EXPECT_EQ(opened, s_Layer.calls);
    const DisplayOutputGL& display = device->GetDisplayOutputs()[1];
    EXPECT_EQ(641, display.width);
    EXPECT_EQ(1, display.displayIndex);

    // Display 0 as a further display would open windowed.
    DisplayOutputGL first = {};
    s_Layer.calls.clear();
    s_Layer.refuseWindows = true;
    EXPECT_FALSE(first.Activate(0));
    // A single line means that no context was requested after the window was refused.
    EXPECT_EQ(std::vector<std::string>{"window 0 640x480 windowed"}, s_Layer.calls);
    EXPECT_EQ(640, first.width) << "the sizes stay when the window is refused";

    s_Layer.calls.clear();
    device->PresentFrame();
    ASSERT_GE(s_Layer.calls.size(), 3u);
    // Entry 0 is the display's context being made current, which has to come before its swap. The
    // window is the first one handed out, so this reads "swap 256".
    EXPECT_EQ("swap " + std::to_string(reinterpret_cast<uintptr_t>(display.window)), s_Layer.calls[1]);
    // A null window is logged as 0.
    EXPECT_EQ("swap 0", s_Layer.calls.back()) << "the current context is presented last";
}

TEST_F(FakeContexts, DestroyingContextsKeepsTheMasterAndRevertingMakesItCurrent)
{
    UseRecordingProvider();
    GraphicsContextHandle master = GetMasterGraphicsContext();
    ASSERT_NE(nullptr, master);
    {
        LogTestCapture capture;
        capture.passThrough = false;
        // A copy is passed so that a wrongly cleared handle would show without losing the master
        // pointer needed by the checks that follow.
        GraphicsContextHandle same = master;
        DestroyGraphicsContext(same);
        ASSERT_EQ(1u, capture.listened.size());
        // Position 0 means that the message starts with this text; whatever follows it is ignored.
        EXPECT_EQ(0u, capture.listened[0].text.find("GetMasterGraphicsContext() == contextHandle"));
        EXPECT_EQ(master, GetMasterGraphicsContext());
        EXPECT_EQ(master, same);
    }
    GraphicsContextHandle none = nullptr;
    // A null handle must return quietly, without a delete.
    DestroyGraphicsContext(none);

    GraphicsContextHandle other = NewRecord(nullptr, 0x4444);
    // Sets the record only, with no activation, so that destroying the context has to move the
    // current record back to the master.
    SetCurrentGraphicsContext(other);
    s_Layer.calls.clear();
    DestroyGraphicsContext(other);
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(master, GetCurrentGraphicsContext());
    // The lone delete, logged as 17476, shows that falling back to the master changes the record
    // without a platform switch.
    EXPECT_EQ(std::vector<std::string>{"delete " + std::to_string(0x4444)}, s_Layer.calls);

    // Reverting while the master is current destroys nothing.
    s_Layer.calls.clear();
    RevertToMasterGraphicsContext();
    EXPECT_TRUE(s_Layer.calls.empty());
    GraphicsContextHandle third = NewRecord(nullptr, 0x5555);
    SetCurrentGraphicsContext(third);
    RevertToMasterGraphicsContext();
    EXPECT_EQ(master, GetCurrentGraphicsContext());
    // Searched for rather than compared as a whole, because reverting also activates the master
    // and that adds a line of its own.
    EXPECT_NE(s_Layer.calls.end(), std::find(s_Layer.calls.begin(), s_Layer.calls.end(), "delete " + std::to_string(0x5555)));

    GLContextRecord captured = {};
    CaptureCurrentGraphicsContext(captured, reinterpret_cast<void*>(0x77));
    EXPECT_EQ(reinterpret_cast<void*>(0x77), captured.window);
    // The context comes from the fake GL and not from the current record, while the window is
    // simply the argument passed in.
    EXPECT_EQ(reinterpret_cast<void*>(FakeGL::Get().currentContext), captured.context);
}
}
