// The Linux screen manager: the one SDL window of the player, the desktop mode of the chosen
// monitor, resolution and full-screen changes, the rendering size kept apart from the window size,
// the downscaled back buffer of a smaller full screen with the OpenGL core device, the preference
// keys written after each change and the screen-resolution callbacks.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Player/ScreenManager.h"

struct SDL_Window;
struct GLContextRecord;

// The window and display calls the screen manager makes, so that tests run the resolution matrix
// against a fake desktop without a window system.
struct ScreenWindowFunctions
{
    bool (*getDesktopMode)(int display, int& width, int& height, int& refreshRate);
    bool (*getDisplayOrigin)(int display, int& x, int& y);
    SDL_Window* (*createWindow)(const char* title, const char* iconPath, int x, int y, int width, int height, bool fullscreen, bool resizable);
    void (*destroyWindow)(SDL_Window* window);
    void (*setWindowSize)(SDL_Window* window, int width, int height);
    void (*setFullscreenDesktop)(SDL_Window* window, bool fullscreen);
    void (*showCursor)(bool show);
    bool (*setRelativeMouseMode)(bool enabled);
    bool (*captureMouse)(bool enabled);
    bool (*setSwapInterval)(int interval);
};
// Null restores the SDL calls.
void SetScreenWindowFunctionsForTests(const ScreenWindowFunctions* functions);

// The Vulkan device's swap-chain rebuild after a window or mode change; null until that device
// installs it.
struct RecreateSwapChainArguments
{
    SDL_Window* window;
    int32_t windowWidth, windowHeight;
    int32_t renderWidth, renderHeight;
    int32_t refreshRate;
    bool fullscreen;
    int32_t vSyncCount;
};
typedef void (*RecreateSwapChainFunction)(const RecreateSwapChainArguments& arguments);
void SetRecreateSwapChainProvider(RecreateSwapChainFunction provider);

// The standard resolutions (71 entries, table order).
int GetStandardResolutionCount();
Resolution GetStandardResolution(int index);
// Appends every standard resolution that fits, at 60 Hz, whose aspect ratio the player settings
// support (all of them without player settings).
void BuildStandardResolutions(dynamic_array<Resolution>& resolutions, int maxWidth, int maxHeight);

class ScreenManagerLinux : public ScreenManager
{
public:
    ScreenManagerLinux();
    ~ScreenManagerLinux() override;

    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    void GetResolutions(dynamic_array<Resolution>& resolutions) const override;
    Resolution GetCurrentResolution() const override { return Resolution{m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate}; }
    bool GetCursorVisible() const override { return m_CursorVisibleRequested; }
    void SetCursorVisible(bool visible) override;
    int32_t GetCursorLockState() const override { return m_CursorLockState; }
    void SetCursorLockState(int32_t state) override;
    bool HasFocus() const override { return m_HasFocus; }
    int32_t GetWidth() const override { return m_RenderWidth; }
    int32_t GetHeight() const override { return m_RenderHeight; }
    bool IsStereoscopic3D() const override { return m_Stereoscopic; }
    bool GetDisplaysActivated() const override { return m_DisplaysActivated; }
    // Gives the device its own back buffer again and destroys the downscaled surfaces; the back
    // buffer is the active target afterwards (also when there was nothing to release).
    virtual void ReleaseDownscaledBackBuffer();

    // Always true; a size below 100 in either direction becomes 100 x 100.
    bool Init(bool batchMode, int width, int height, bool fullscreen, int qualityOverride, int monitor, bool popupWindow);
    // Batch mode and "nographics": a virtual 640 x 480 screen, announced to the resolution
    // callbacks unless the caller announces it itself.
    bool InitWithoutWindow(bool notifyResolution = true);
    SDL_Window* GetWindow() const { return m_WindowHolder != nullptr ? *m_WindowHolder : nullptr; }
    void SetWindow(SDL_Window* window);
    void OnWindowSizeChanged(int width, int height);
    bool SetMonitor(int index);
    bool ActivateDisplays();
    Vector2f WindowToRenderPosition(const Vector2f& position) const;
    Vector2f RenderToWindowPosition(const Vector2f& position) const;
    void BlitDownscaledToWindow();
    void SetSwapInterval(GLContextRecord* context, int count);
    // The event processing's focus changes; losing focus frees the cursor.
    void SetIsFocused(bool focused) override;

    int32_t GetWindowWidth() const { return m_WindowWidth; }
    int32_t GetWindowHeight() const { return m_WindowHeight; }
    int32_t GetMonitor() const { return m_Monitor; }
    bool IsUsingNativeResolution() const { return m_UsingNativeResolution; }
    bool HasDownscaledBackBuffer() const { return m_DownscaledColor.IsValid(); }
    bool IsBatchMode() const { return m_BatchMode; }

private:
    void ReadDesktopMode();
    void CreateWindow(int width, int height, bool fullscreen);
    void SaveAndNotify(GLContextRecord* context, int32_t deviceType);
    void ResizeBackBuffer(int width, int height, bool fullscreen, GLContextRecord* context);
    void SetupDownscaledViewport(int width, int height);
    void ReleaseDownscaledSurfaces();
    void RecreateSwapChain(int width, int height);
    int32_t GetVSyncCount() const;

    SDL_Window** m_WindowHolder;
    bool m_CursorVisibleRequested = true;
    int32_t m_CursorLockState = 0;
    bool m_CursorShown = true;
    bool m_SDLCursorShown = true;
    int32_t m_DesktopWidth = 0;
    int32_t m_DesktopHeight = 0;
    int32_t m_DesktopRefreshRate = 0;
    dynamic_array<Resolution> m_Resolutions;
    int32_t m_RenderWidth = 0;
    int32_t m_RenderHeight = 0;
    int32_t m_WindowWidth = 0;
    int32_t m_WindowHeight = 0;
    int32_t m_WindowX = 0;
    int32_t m_WindowY = 0;
    int32_t m_RefreshRate = 60;
    int32_t m_Monitor = -1;
    bool m_PopupWindow = false;
    bool m_UsingNativeResolution = false;
    RenderSurfaceHandle m_DownscaledColor;
    RenderSurfaceHandle m_DownscaledDepth;
    RenderSurfaceHandle m_SavedBackBufferColor;
    RenderSurfaceHandle m_SavedBackBufferDepth;
    bool m_Stereoscopic = false;
    bool m_DisplaysActivated = false;
    bool m_BatchMode = false;
    bool m_HasFocus = true;
};
