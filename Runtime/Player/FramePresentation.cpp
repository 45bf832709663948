// Frame rendering and presentation.
#include "Runtime/Player/FramePresentation.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Render/CameraRender.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/FrameReadBack.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>

namespace
{
// Set once RenderFrame has drawn a frame and cleared when a frame is presented. It starts true, so
// the pending slot may present before anything was rendered.
bool s_FramePendingPresent = true;
// Asks PresentAfterRenderSlot to show the next frame at once in mode 0. It starts true for the
// first frame and is set again after a resolution change.
bool s_PresentRequested = true;
FrameOverlayFunction s_SplashScreenFrameHook = nullptr;
FrameOverlayFunction s_SoftwareCursorFrameHook = nullptr;

// The order is the stacking: the splash screen covers the display overlay, and the cursor is drawn
// last so that nothing hides it. Null hooks are skipped.
void DrawOverlays(int displayIndex)
{
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    if (slots.displayOverlayHook != nullptr)
        slots.displayOverlayHook(displayIndex);
    if (s_SplashScreenFrameHook != nullptr)
        s_SplashScreenFrameHook(displayIndex);
    if (s_SoftwareCursorFrameHook != nullptr)
        s_SoftwareCursorFrameHook(displayIndex);
}

// The screen manager and the device both learn the display before the cameras draw, since each
// keeps its own current display.
void RenderDisplay(GfxDevice& device, int displayIndex)
{
    ScreenManager* screen = GetScreenManager();
    if (screen != nullptr)
        screen->SetCurrentDisplay(displayIndex);
    device.SetActiveDisplay(displayIndex);
    // The screen cameras of this display, then the UI over them.
    GetCameraRegistry().RenderScreenCameras(displayIndex, nullptr);
    PlayerLoopSlots& slots = GetPlayerLoopSlots();
    if (slots.displayUIHook != nullptr)
        slots.displayUIHook(displayIndex);
    // The overlays are drawn with sRGB writes off. The old setting returns only after the stereo
    // pass, so the next display's cameras start with the state this one had.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    DrawOverlays(displayIndex);
    // The overlays are drawn a second time into stereo target 1, then target 0 is selected again
    // for whatever draws next.
    if (screen != nullptr && screen->IsStereoscopic3D())
    {
        device.SetStereoTarget(1);
        DrawOverlays(displayIndex);
        device.SetStereoTarget(0);
    }
    device.SetSRGBWrite(sRGBWrite);
}

// Does nothing until the graphics stage has created the frame timing manager.
void RunDeviceFrameTimingStep()
{
    if (FrameTimingManager* timing = GetFrameTimingManager())
        timing->FrameHook();
}
}

bool GetFramePendingPresent() { return s_FramePendingPresent; }
void SetFramePendingPresent(bool pending) { s_FramePendingPresent = pending; }
bool GetPresentRequested() { return s_PresentRequested; }
void SetPresentRequested(bool requested) { s_PresentRequested = requested; }
void SetSplashScreenFrameHook(FrameOverlayFunction hook) { s_SplashScreenFrameHook = hook; }
void SetSoftwareCursorFrameHook(FrameOverlayFunction hook) { s_SoftwareCursorFrameHook = hook; }

// Draws every active display within one device frame. With presentNow the frame is ended and shown
// here; otherwise it stays open, and PresentAfterRenderSlot ends it.
void RenderFrame(bool presentNow)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    // The state is tested again after each successful recovery. The first failed one gives up this
    // frame and leaves the pending flag as it was.
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    // A frame that is already open is continued, not begun a second time.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    // The texture cameras and the reflection probes once, before any display's screen cameras.
    GetCameraRegistry().RenderOffscreenCameras();
    // Display 0 is the window; the table is empty only without graphics.
    const int displayCount = std::max(GetDisplayCount(), 1);
    for (int displayIndex = 0; displayIndex < displayCount; ++displayIndex)
    {
        if (IsDisplayActive(displayIndex))
            RenderDisplay(device, displayIndex);
    }
    // Done after the loop, so the matrices are stored once per frame however many displays were
    // drawn.
    GetCameraRegistry().StorePreviousFrameMatrices();
    ReadBackFrameIfAsked(device);
    s_FramePendingPresent = true;
    if (presentNow)
    {
        device.EndFrame();
        PresentFrameWithoutHooks();
    }
    // The loop leaves the last drawn display current; code that runs between frames gets the
    // window again.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCurrentDisplay(0);
}

void PresentFrameWithoutHooks()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    // No device here asks for a stretched lower-resolution blit: the default sync interval.
    const int32_t sync = -1;
    device.PresentFrameWithCount(sync);
    AdvanceGfxDeviceDynamicGeometryFrameAfterPresent();
    // Cleared so that PresentPendingFrameSlot does not show the same frame again.
    s_FramePendingPresent = false;
}

void PresentFrame()
{
    PresentFrameWithoutHooks();
}

void UpdateCursorInsideSlot()
{
    // The mouse position comes from the window until the input subsystem keeps its own.
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (screen == nullptr || screen->GetWindow() == nullptr)
        return;
    // If the query writes nothing, -1 stands for a point outside the window.
    int x = -1;
    int y = -1;
    GetMouseWindowPosition(x, y);
    const Vector2f position = screen->WindowToRenderPosition(Vector2f(float(x), float(y)));
    screen->UpdateCursorInside(position.x, position.y);
}

// IsPresentDeferred returns a mode, not a yes or no. In mode 0 a frame waits for this slot unless
// PresentAfterRenderSlot has already shown it; in mode 1 that slot shows each frame itself.
void PresentPendingFrameSlot()
{
    if (IsBatchmode() || !HasGfxDevice())
        return;
    if (GetGfxDevice()->IsPresentDeferred() == 0 && s_FramePendingPresent)
        PresentFrame();
}

// The timing step has two slots, this one for mode 0 and ImmediatePresentDeviceStepSlot for mode
// 1, so it does not run twice in a pass with an unchanged mode.
void DeferredPresentDeviceStepSlot()
{
    if (HasGfxDevice() && GetGfxDevice()->IsPresentDeferred() == 0)
        RunDeviceFrameTimingStep();
}

void RenderFrameSlot()
{
    if (!IsBatchmode() && IsWorldUpdating())
        RenderFrame(false);
}

// Ends the frame that RenderFrameSlot left open, which has to happen before the present. In mode 0
// with a request, for example, the frame is shown here and the request dropped; the next frame
// finds none and stays pending for PresentPendingFrameSlot.
void PresentAfterRenderSlot()
{
    if (!IsWorldUpdating() || IsBatchmode() || !HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    if (device.IsInsideFrame())
        device.EndFrame();
    const int32_t mode = device.IsPresentDeferred();
    if ((mode == 0 && s_PresentRequested) || mode == 1)
        PresentFrame();
    // A request is good for one pass, whatever the mode. The early return above keeps it for
    // later.
    s_PresentRequested = false;
}

void ApplyRequestedResolutionSlot()
{
    ScreenManager* screen = GetScreenManager();
    if (screen != nullptr && screen->ApplyRequestedResolution())
        s_PresentRequested = true;
}

void ImmediatePresentDeviceStepSlot()
{
    if (HasGfxDevice() && GetGfxDevice()->IsPresentDeferred() == 1)
        RunDeviceFrameTimingStep();
}

// Replaces whatever the seven slots and the splash hook held before. The software cursor hook is
// not set here and stays null until SetSoftwareCursorFrameHook is called.
void RegisterFramePresentationSlots()
{
    PlayerLoopSlot(kPlayerLoopUpdateCursorInside) = UpdateCursorInsideSlot;
    PlayerLoopSlot(kPlayerLoopPresentPendingFrame) = PresentPendingFrameSlot;
    PlayerLoopSlot(kPlayerLoopDeferredPresentDeviceStep) = DeferredPresentDeviceStepSlot;
    PlayerLoopSlot(kPlayerLoopRenderFrame) = RenderFrameSlot;
    PlayerLoopSlot(kPlayerLoopPresentAfterRender) = PresentAfterRenderSlot;
    PlayerLoopSlot(kPlayerLoopApplyRequestedResolution) = ApplyRequestedResolutionSlot;
    PlayerLoopSlot(kPlayerLoopImmediatePresentDeviceStep) = ImmediatePresentDeviceStepSlot;
    SetSplashScreenFrameHook(SplashScreenFrameHook);
}
