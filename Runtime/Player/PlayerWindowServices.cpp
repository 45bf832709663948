// The window layer's start-up, shutdown and event source for the player shell.
#include "Runtime/Player/PlayerWindowServices.h"

#include "Runtime/GfxDevice/vulkan/VKScreen.h"
#include "Runtime/GfxDevice/vulkan/VKWindowSurface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/NativeInputEvents.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Player/DefaultCursor.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/GameControllers.h"
#include "Runtime/Player/GLContext.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/ProcessServices.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/VulkanDisplayPlatform.h"

namespace
{
bool s_PlatformStarted = false;

// SDL's queue is drained once per turn; the close signals and the test seam follow.
void DrainSDLPlayerEvents(void*)
{
    DrainPlatformEvents();
}

bool PollCloseRequestsAfterSDL(void*, PlayerEvent& event)
{
    return PollCloseRequests(event);
}

int32_t ScreenRefreshRate()
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    return screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
}

// The native handles of the player window for the Vulkan surface.
VKNativeWindow NativeWindowOf(uintptr_t engineWindow)
{
    const SystemWindowInfo info = GetSystemWindowInfo(reinterpret_cast<SDL_Window*>(engineWindow));
    switch (info.kind)
    {
    case kSystemWindowX11:
        return {kVulkanWindowSystemX11, info.a, reinterpret_cast<uintptr_t>(info.b)};
    case kSystemWindowWayland:
        return {kVulkanWindowSystemWayland, info.a, reinterpret_cast<uintptr_t>(info.c)};
    default:
        return {0, nullptr, 0};
    }
}

// The screen manager's window or mode change while Vulkan renders: the swap chain at the render
// size (the device scales it onto a window of another size).
void RecreateVulkanSwapChain(const RecreateSwapChainArguments& arguments)
{
    int32_t unused[3] = {};
    InitializeOrResetSwapChain(reinterpret_cast<uintptr_t>(arguments.window), 0, 0, arguments.renderWidth, arguments.renderHeight,
        uint32_t(arguments.refreshRate), arguments.fullscreen ? 1 : 0, 0, arguments.vSyncCount, &unused[0], &unused[1], &unused[2]);
}

// A quality change of anti-aliasing or vertical sync rebuilds the back buffer.
void ReapplyScreenResolution()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->ReapplyResolution();
}
}

void InstallSDLPlayerEventSource()
{
    const PlayerEventProvider source = {PollCloseRequestsAfterSDL, nullptr, DrainSDLPlayerEvents};
    SetPlayerEventProvider(&source);
}

void StartPlayerPlatformLayer()
{
    s_PlatformStarted = StartPlatform();
    InstallGLContextPlatform();
    if (s_PlatformStarted)
    {
        static const ClipboardProvider kClipboard = {GetClipboardTextOwned, FreeClipboardText, SetClipboardTextResult};
        SetClipboardProvider(&kClipboard);
    }
}

void ShutdownPlayerPlatformLayer()
{
    // SDL's cursors go before SDL does.
    CleanupCursors();
    // SDL closes the controllers it opened when it quits.
    ReleaseGamepadDevices();
    ForgetOpenControllers();
    DestroyScreenManager();
    SetRecreateSwapChainProvider(nullptr);
    SetVulkanNativeWindowProvider(nullptr);
    InstallVulkanDisplayPlatform(false);
    ResetDisplays();
    SetPlayerEventProvider(nullptr);
    SetClipboardProvider(nullptr);
    SetGLContextPlatformProvider(nullptr);
    if (s_PlatformStarted)
        StopPlatform();
    s_PlatformStarted = false;
}

bool InitializePlayerScreenManager(bool batchMode, int width, int height, bool fullScreen, int qualityOverride, int monitor, bool popupWindow)
{
    CreateScreenManager();
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (screen == nullptr)
        return false;
    // Batch mode: the player entry announces the virtual screen itself once graphics are up.
    if (batchMode)
        return screen->InitWithoutWindow(false);
    // Without a window system (no display) the player goes on as a virtual screen.
    if (!IsPlatformVideoStarted())
    {
        PrintConsole("No window system available (%s): running without a window\n", GetPlatformError());
        return screen->InitWithoutWindow(true);
    }
    if (GetDisplayCount() == 0)
        InitDisplays(false);
    // The frame pacing reads the desktop's refresh rate (Xvfb reports 0: pacing counts 60).
    FramePacingProvider pacing = GetFramePacingProvider();
    pacing.currentRefreshRate = ScreenRefreshRate;
    pacing.qualityVSyncCount = GetQualityVSyncCount;
    SetFramePacingProvider(pacing);
    QualitySettingsTargetsProvider quality = GetQualitySettingsTargetsProvider();
    quality.reapplyResolution = ReapplyScreenResolution;
    SetQualitySettingsTargetsProvider(quality);
    InstallSDLPlayerEventSource();
    SetVulkanNativeWindowProvider(NativeWindowOf);
    InstallVulkanDisplayPlatform(true);
    SetRecreateSwapChainProvider(RecreateVulkanSwapChain);
    return screen->Init(false, width, height, fullScreen, qualityOverride, monitor, popupWindow);
}

bool PlayerScreenHasFocus()
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    return screen == nullptr || screen->HasFocus();
}

bool SetPlayerResolutionImmediate(int width, int height, bool fullScreen, int refreshRate)
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    return screen != nullptr && screen->SetResolutionImmediate(width, height, fullScreen, refreshRate);
}

VkSurfaceKHR CreateVulkanSurfaceForWindow(VkInstance instance, SDL_Window* window)
{
    const VKNativeWindow native = NativeWindowOf(reinterpret_cast<uintptr_t>(window));
    return native.kind != 0 ? CreateVulkanWindowSurface(instance, native.kind, native.display, native.window) : VK_NULL_HANDLE;
}
