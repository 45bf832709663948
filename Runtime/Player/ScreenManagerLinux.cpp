// The Linux screen manager over the SDL platform layer.
#include "Runtime/Player/ScreenManagerLinux.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/GLContext.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureSettings.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>

namespace
{
// Drives the player window through a replaceable table of SDL functions and keeps two sizes: the
// window's and the one rendered at. SetResolutionImmediate handles changes the engine asks for and
// OnWindowSizeChanged those the window system reports; both end in SaveAndNotify, which stores
// preferences, resizes the back buffer, tells listeners and applies the cursor state again. When
// full screen renders below the window size on OpenGL, off-screen surfaces replace the device's
// back buffer until they are released. Init or InitWithoutWindow has to run first, since the later
// steps rely on the sizes and mode they set.
struct StandardResolution
{
    int32_t width;
    int32_t height;
};
// Sorted by height, then width. BuildStandardResolutions keeps this order, so the lists handed out
// ascend too.
constexpr StandardResolution kStandardResolutions[] = {
    {640, 480}, {720, 480}, {768, 480}, {800, 480}, {854, 480}, {960, 540}, {1024, 576}, {800, 600}, {1024, 600}, {960, 640},
    {1024, 640}, {1136, 640}, {960, 720}, {1152, 720}, {1280, 720}, {1024, 768}, {1152, 768}, {1280, 768}, {1366, 768}, {1280, 800},
    {1152, 864}, {1280, 864}, {1440, 900}, {1600, 900}, {1280, 960}, {1440, 960}, {1280, 1024}, {1600, 1024}, {1400, 1050}, {1680, 1050},
    {1920, 1080}, {2560, 1080}, {2048, 1152}, {1600, 1200}, {1920, 1200}, {1792, 1344}, {1856, 1392}, {1920, 1440}, {2160, 1440},
    {2304, 1440}, {2560, 1440}, {3440, 1440}, {2048, 1536}, {2560, 1600}, {2880, 1800}, {3200, 1800}, {2560, 1920}, {2560, 2048},
    {3200, 2048}, {3840, 2160}, {4096, 2160}, {5120, 2160}, {3200, 2400}, {3840, 2400}, {3200, 2560}, {4096, 2560}, {5120, 2880},
    {4096, 3072}, {5120, 3200}, {5760, 3240}, {5120, 4096}, {6400, 4096}, {7680, 4320}, {10080, 4320}, {6400, 4800}, {7680, 4800},
    {8192, 5120}, {15360, 8640}, {30720, 17280}, {61440, 34560}, {122880, 69120},
};
// A row added or removed needs this count changed with it, or the build stops here.
static_assert(sizeof(kStandardResolutions) / sizeof(kStandardResolutions[0]) == 71, "standard resolution table");

bool SDLSetSwapInterval(int interval) { return SetGLSwapInterval(interval); }
void SDLShowCursor(bool show) { ShowCursor(show); }

// Filled by position, so the order must match the members of ScreenWindowFunctions.
constexpr ScreenWindowFunctions kSDLWindowFunctions = {
    GetDesktopMode, GetDisplayOrigin, CreatePlayerWindow, DestroyWindow, SetWindowSize, SetWindowFullscreenDesktop,
    SDLShowCursor, SetRelativeMouseMode, CaptureMouse, SDLSetSwapInterval,
};
// A copy, so a table passed to SetScreenWindowFunctionsForTests need not outlive that call.
ScreenWindowFunctions s_Window = kSDLWindowFunctions;
// While this is null, RecreateSwapChain does nothing.
RecreateSwapChainFunction s_RecreateSwapChain = nullptr;

// The renderer of the device that drives the API, or -1 without one.
int32_t GetDeviceType()
{
    // The backend device is asked first and the general one only when there is no backend. The
    // result -1 differs from kGfxRendererNull: it means no device exists yet, which Init treats
    // like OpenGL.
    if (GfxDevice* backend = GetBackendGfxDevice())
        return backend->GetRenderer();
    if (HasGfxDevice())
        return GetGfxDevice()->GetRenderer();
    return -1;
}

// The render-target flags of making the back buffer active again after a release.
constexpr uint32_t kBackBufferActivationFlags = 16;

// Render textures come with the texture subsystem; until then the back buffer is the only target.
void ReleaseRenderTexturesAndRestoreBackBuffer() {}
}

void SetScreenWindowFunctionsForTests(const ScreenWindowFunctions* functions)
{
    s_Window = functions != nullptr ? *functions : kSDLWindowFunctions;
}

void SetRecreateSwapChainProvider(RecreateSwapChainFunction provider)
{
    s_RecreateSwapChain = provider;
}

int GetStandardResolutionCount()
{
    return int(sizeof(kStandardResolutions) / sizeof(kStandardResolutions[0]));
}

// The index is not checked and must lie in 0 to GetStandardResolutionCount() - 1.
Resolution GetStandardResolution(int index)
{
    return Resolution{kStandardResolutions[index].width, kStandardResolutions[index].height, 60};
}

// Appends without clearing, so a caller rebuilding a list must empty it first. An entry has to fit
// on both sides: with a 1366 x 768 maximum, 1280 x 768 stays and 1280 x 800 goes.
void BuildStandardResolutions(dynamic_array<Resolution>& resolutions, int maxWidth, int maxHeight)
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    for (const StandardResolution& entry : kStandardResolutions)
    {
        if (entry.width > maxWidth || entry.height > maxHeight)
            continue;
        // Without player settings no aspect ratio is filtered out.
        if (settings != nullptr && !settings->IsAspectRatioSupported(entry.width, entry.height))
            continue;
        resolutions.push_back(Resolution{entry.width, entry.height, 60});
    }
}

ScreenManagerLinux::ScreenManagerLinux()
    : m_WindowHolder(static_cast<SDL_Window**>(KAVRI_MALLOC(kMemManager, sizeof(SDL_Window*))))
    , m_Resolutions(kMemDynamicArray)
{
    // The cell comes from a raw allocation, so it holds garbage until it is set to null here.
    if (m_WindowHolder != nullptr)
        *m_WindowHolder = nullptr;
}

ScreenManagerLinux::~ScreenManagerLinux()
{
    // On an ordinary quit the window stays until the platform layer shuts down.
    if (HasGfxDevice() && GetDeviceType() != kGfxRendererNull && IsInputInitialized() && !GetInputQuitState().shouldQuit)
    {
        // Released while the window still exists, because the surfaces belong to the device that
        // draws into it.
        ReleaseDownscaledBackBuffer();
        if (SDL_Window* window = GetWindow())
        {
            s_Window.destroyWindow(window);
            // Under OpenGL this also clears the window in the master context record, which would
            // otherwise keep a pointer to the destroyed window.
            SetWindow(nullptr);
        }
    }
    KAVRI_FREE(kMemManager, m_WindowHolder);
}

void ScreenManagerLinux::ReadDesktopMode()
{
    // A negative monitor means none was chosen, so -1 reads display 0.
    s_Window.getDesktopMode(std::max(m_Monitor, 0), m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
    PrintConsole("Desktop is %d x %d @ %d Hz\n", m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
}

bool ScreenManagerLinux::Init(bool batchMode, int width, int height, bool fullscreen, int qualityOverride, int monitor, bool popupWindow)
{
    m_BatchMode = batchMode;
    m_PopupWindow = popupWindow;
    m_Monitor = monitor;
    // No VR device drives stereo output in this player; the switch asks for it.
    m_Stereoscopic = HasCommandLineFlag("enable-stereoscopic3d");
    const int32_t deviceType = GetDeviceType();
    // SDL reads the framebuffer attributes when it creates an OpenGL window, so they are set
    // before CreateWindow. No device may exist yet at this point, hence the test for -1.
    if (deviceType == -1 || deviceType == kGfxRendererOpenGLCore)
        SetGLFramebufferAttributes(m_Stereoscopic);
    ReadDesktopMode();
    // -1 x -1 means the desktop size, but only in full screen; the same pair for a window falls
    // through to the minimum. One short side resets both, so 1920 x 80 becomes 100 x 100.
    if (width == -1 && height == -1 && fullscreen)
    {
        width = m_DesktopWidth;
        height = m_DesktopHeight;
    }
    else if (width < 100 || height < 100)
    {
        PrintConsole("Invalid initial resolution %d x %d - forcing to %d x %d\n", width, height, 100, 100);
        width = 100;
        height = 100;
    }
    // CreateWindow places the window at this origin, so it has to be known before that call.
    if (monitor >= 0)
        s_Window.getDisplayOrigin(monitor, m_WindowX, m_WindowY);
    // Known fault kept: a window SDL could not create is not reported; the screen goes on without one.
    CreateWindow(width, height, fullscreen);
    // Relies on the desktop size that ReadDesktopMode fetched above as its upper limit.
    BuildStandardResolutions(m_Resolutions, m_DesktopWidth, m_DesktopHeight);
    return true;
}

bool ScreenManagerLinux::InitWithoutWindow(bool notifyResolution)
{
    // Batch mode makes SetResolutionImmediate refuse later changes, so a resolution request cannot
    // move the size away from 640 x 480.
    m_BatchMode = true;
    m_IsFullscreen = false;
    m_RenderWidth = m_WindowWidth = 640;
    m_RenderHeight = m_WindowHeight = 480;
    if (HasGfxDevice())
        GetGfxDevice()->GetFrameStats().SetScreenStats(640, 480, 4, 4, 4);
    if (notifyResolution)
        GetEngineEventCallbacks().screenResolutionSet.Invoke(640, 480, false);
    return true;
}

void ScreenManagerLinux::CreateWindow(int width, int height, bool fullscreen)
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const EngineString title = settings != nullptr ? settings->productName : EngineString("");
    const EngineString icon = JoinPath(GetPlayerDataFolder(), EngineString("Resources/KavriPlayer.png"));
    // A window that starts in full screen is created as not resizable, whatever the settings say.
    const bool resizable = !fullscreen && settings != nullptr && settings->resizableWindow;
    SetWindow(s_Window.createWindow(title.c_str(), icon.c_str(), m_WindowX, m_WindowY, width, height, fullscreen, resizable));
}

void ScreenManagerLinux::SetWindow(SDL_Window* window)
{
    // The holder and the OpenGL master context record must name the same window, so both are
    // written under one hold.
    ScopedBackendDeviceHold hold;
    if (m_WindowHolder != nullptr)
        *m_WindowHolder = window;
    if (GetDeviceType() == kGfxRendererOpenGLCore)
    {
        if (GLContextRecord* master = GetMasterContextRecordIfAny())
            master->window = window;
    }
}

void ScreenManagerLinux::GetResolutions(dynamic_array<Resolution>& resolutions) const
{
    // The caller's old entries are discarded and it gets its own copy, so changing the result
    // leaves m_Resolutions alone.
    resolutions.clear();
    for (const Resolution& resolution : m_Resolutions)
        resolutions.push_back(resolution);
}

int32_t ScreenManagerLinux::GetVSyncCount() const
{
    const FramePacingProvider& pacing = GetFramePacingProvider();
    // Without a quality provider the count is 0, which asks for no waiting on vertical sync.
    return pacing.qualityVSyncCount != nullptr ? pacing.qualityVSyncCount() : 0;
}

bool ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    PrintConsole("requesting resize %d x %d\n", width, height);
    // Batch mode is the one case that returns false, before any state is touched.
    if (m_BatchMode)
        return false;
    m_RefreshRate = refreshRate;
    const int32_t deviceType = GetDeviceType();
    const bool openGLCore = deviceType == kGfxRendererOpenGLCore;
    const bool vulkan = deviceType == kGfxRendererVulkan;
    ScopedBackendDeviceHold hold;
    SDL_Window* window = GetWindow();
    if (fullscreen)
    {
        // One side reaching the desktop is enough. On a 1920 x 1080 desktop, 1920 x 800 counts as
        // native and becomes 1920 x 1080, while 1280 x 720 keeps its own render size. Two negative
        // sides also mean native.
        const bool native = (width < 0 && height < 0) || width >= m_DesktopWidth || height >= m_DesktopHeight;
        m_UsingNativeResolution = native;
        if (native)
            PrintConsole("Using native desktop resolution %d x %d\n", m_DesktopWidth, m_DesktopHeight);
        ReleaseRenderTexturesAndRestoreBackBuffer();
        ReleaseDownscaledBackBuffer();
        if (native)
        {
            width = m_DesktopWidth;
            height = m_DesktopHeight;
        }
        // In full screen the window covers the desktop whatever size was asked for; the request
        // only sets the render size.
        m_WindowWidth = m_DesktopWidth;
        m_WindowHeight = m_DesktopHeight;
        if (m_DesktopWidth < width || m_DesktopHeight < height)
            PrintConsole("Clamping fullscreen resolution to %d x %d\n", m_DesktopWidth, m_DesktopHeight);
        width = std::min(width, m_DesktopWidth);
        height = std::min(height, m_DesktopHeight);
        ReleaseDownscaledSurfaces();
        PrintConsole("requesting fullscreen %d x %d at %d Hz\n", width, height, refreshRate);
        m_RenderWidth = width;
        m_RenderHeight = height;
        m_IsFullscreen = true;
        s_Window.setFullscreenDesktop(window, true);
        // On a 1920 x 1080 desktop, a 1280 x 720 request renders into off-screen surfaces of that
        // size. Vulkan needs none here, as its swap chain is given both sizes.
        if (openGLCore && (m_RenderWidth < m_WindowWidth || m_RenderHeight < m_WindowHeight))
            SetupDownscaledViewport(width, height);
    }
    else
    {
        m_UsingNativeResolution = false;
        ReleaseRenderTexturesAndRestoreBackBuffer();
        ReleaseDownscaledBackBuffer();
        ReleaseDownscaledSurfaces();
        PrintConsole("resizing window to %d x %d\n", width, height);
        // m_IsFullscreen still holds the old mode here and is updated only after the resize. Full
        // screen is left first because SDL keeps a full-screen window at the display's size.
        if (m_IsFullscreen)
            s_Window.setFullscreenDesktop(window, false);
        s_Window.setWindowSize(window, width, height);
        m_RenderWidth = m_WindowWidth = width;
        m_RenderHeight = m_WindowHeight = height;
        m_IsFullscreen = false;
    }
    // Read again after the switch, so the next native check compares against the display's present
    // mode.
    ReadDesktopMode();
    GLContextRecord* context = openGLCore ? GetCurrentContextRecord() : nullptr;
    // The swap chain is rebuilt before SaveAndNotify, so listeners hear of the new size once it
    // exists.
    if (vulkan)
        RecreateSwapChain(width, height);
    SaveAndNotify(context, deviceType);
    return true;
}

void ScreenManagerLinux::RecreateSwapChain(int width, int height)
{
    if (s_RecreateSwapChain == nullptr)
        return;
    // Passes the window size and the render size separately, for example 1920 x 1080 and 1280 x
    // 720. A window side still at 0 falls back to the render side.
    const RecreateSwapChainArguments arguments = {GetWindow(), m_WindowWidth != 0 ? m_WindowWidth : width, m_WindowHeight != 0 ? m_WindowHeight : height,
        width, height, m_RefreshRate, m_IsFullscreen, GetVSyncCount()};
    s_RecreateSwapChain(arguments);
}

void ScreenManagerLinux::SaveAndNotify(GLContextRecord* context, int32_t deviceType)
{
    // The render size is stored, not the window size, so a downscaled full-screen choice is
    // remembered as it was asked for.
    PlayerPrefs::SetInt(EngineString(kScreenWidthPreferenceKey), m_RenderWidth);
    PlayerPrefs::SetInt(EngineString(kScreenHeightPreferenceKey), m_RenderHeight);
    PlayerPrefs::SetInt(EngineString(kScreenFullScreenPreferenceKey), m_IsFullscreen ? 1 : 0);
    PlayerPrefs::SetInt(EngineString(kSelectMonitorPreferenceKey), m_Monitor);
    if (deviceType == kGfxRendererOpenGLCore)
        SetSwapInterval(context, GetVSyncCount());
    ResizeBackBuffer(m_RenderWidth, m_RenderHeight, m_IsFullscreen, context);
    ResetInputAxes();
    // The same wish can give another result after a mode change: a cursor hidden in full screen is
    // shown again in a window when it lies outside. The lock is applied again for the new window
    // state as well.
    SetCursorVisible(m_CursorVisibleRequested);
    SetCursorLockState(m_CursorLockState);
}

void ScreenManagerLinux::ResizeBackBuffer(int width, int height, bool fullscreen, GLContextRecord* context)
{
    // The context has to be current for the OpenGL work that follows. Vulkan passes null, and so
    // does OpenGL when no context is current, which skips this step.
    if (GetDeviceType() == kGfxRendererOpenGLCore && context != nullptr)
    {
        ActivateContextRecord(context, false);
        SetCurrentContextRecord(context);
    }
    m_RenderWidth = width;
    m_RenderHeight = height;
    if (HasGfxDevice())
        GetGfxDevice()->GetFrameStats().SetScreenStats(width, height, 4, 4, 4);
    // The screen cameras' implicit aspects follow before anything hears of the new size.
    if (CameraRegistry* registry = GetCameraRegistryIfPresent())
        registry->OnScreenResized();
    GetEngineEventCallbacks().screenResolutionSet.Invoke(width, height, fullscreen);
}

void ScreenManagerLinux::SetupDownscaledViewport(int width, int height)
{
    PrintConsole("Setting up downscaled viewport at %d x %d\n", m_RenderWidth, m_RenderHeight);
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    const bool linear = GetPlayerSettingsIfPresent() != nullptr && GetActiveColorSpace() == kLinearColorSpace;
    // Linear colour adds the bit 0x4 to the surface flags. Without player settings the colour
    // space is not asked for and the plain flags are used.
    m_DownscaledColor = device.CreateRenderColorSurface(0, width, height, 1, 0, kTexDim2D, 0, linear ? 0x804u : 0x800u);
    m_DownscaledDepth = device.CreateRenderDepthSurface(0, width, height, 1, 0, kTexDim2D, 2, 0x800u);
    // The device copies a new back buffer's description into its own records: keep copies.
    const RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    const RenderSurfaceHandle backDepth = device.GetBackBufferDepthSurface();
    // The copies must be taken before SetBackBufferColorDepthSurface overwrites the device's
    // records; ReleaseDownscaledSurfaces needs them to restore the real back buffer.
    m_SavedBackBufferColor = backColor.IsValid() ? RenderSurfaceHandle(device.CloneRenderSurface(backColor.object)) : RenderSurfaceHandle();
    m_SavedBackBufferDepth = backDepth.IsValid() ? RenderSurfaceHandle(device.CloneRenderSurface(backDepth.object)) : RenderSurfaceHandle();
    // From here on, what is drawn to the back buffer lands in the smaller surfaces.
    device.SetBackBufferColorDepthSurface(m_DownscaledColor.object, m_DownscaledDepth.object);
}

void ScreenManagerLinux::ReleaseDownscaledSurfaces()
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = *GetGfxDevice();
    // Valid copies mean that the off-screen surfaces stand in for the back buffer. The device gets
    // its own description back before the copies are freed.
    if (m_SavedBackBufferColor.IsValid() || m_SavedBackBufferDepth.IsValid())
    {
        device.SetBackBufferColorDepthSurface(m_SavedBackBufferColor.object, m_SavedBackBufferDepth.object);
        if (m_SavedBackBufferColor.IsValid())
            device.DeallocRenderSurface(m_SavedBackBufferColor.object);
        if (m_SavedBackBufferDepth.IsValid())
            device.DeallocRenderSurface(m_SavedBackBufferDepth.object);
        // Emptied so that a second call cannot free the copies again; on OpenGL it just binds the
        // default framebuffer.
        m_SavedBackBufferColor = RenderSurfaceHandle();
        m_SavedBackBufferDepth = RenderSurfaceHandle();
    }
    else if (GetDeviceType() == kGfxRendererOpenGLCore)
    {
        GLBindDefaultFramebuffer();
    }
}

void ScreenManagerLinux::ReleaseDownscaledBackBuffer()
{
    if (!HasGfxDevice())
        return;
    ScopedBackendDeviceHold hold;
    // The real back buffer is restored and made active first, so the surfaces destroyed below are
    // no longer the render target.
    ReleaseDownscaledSurfaces();
    RenderTexture::SetActive(nullptr, 0, -1, 0, kBackBufferActivationFlags);
    GfxDevice& device = *GetGfxDevice();
    if (m_DownscaledColor.IsValid())
        device.DestroyRenderSurface(m_DownscaledColor);
    if (m_DownscaledDepth.IsValid())
        device.DestroyRenderSurface(m_DownscaledDepth);
    // Cleared handles also make BlitDownscaledToWindow return early until the next
    // SetupDownscaledViewport.
    m_DownscaledColor = RenderSurfaceHandle();
    m_DownscaledDepth = RenderSurfaceHandle();
}

void ScreenManagerLinux::BlitDownscaledToWindow()
{
    if (!m_DownscaledColor.IsValid())
        return;
    // The OpenGL device names the downscaled surface's framebuffer; until it does, the blit reads
    // the framebuffer bound for drawing.
    const int32_t source[4] = {0, 0, m_RenderWidth, m_RenderHeight};
    // The destination covers the whole window: 1280 x 720 in 1920 x 1080 grows 1.5 times each way,
    // and a render size of another shape is stretched rather than given borders.
    const int32_t destination[4] = {0, 0, m_WindowWidth, m_WindowHeight};
    GLBlitFramebuffer(0, 0, source, destination);
    static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit, kBlack, 1.0f, 0);
}

void ScreenManagerLinux::SetSwapInterval(GLContextRecord* context, int count)
{
    // The swap interval belongs to the current OpenGL context, so without one there is nothing to
    // set.
    if (context == nullptr)
        return;
    // Only the upper end is limited: a count of 4 with a maximum of 2 gives 2.
    s_Window.setSwapInterval(std::min(count, GetGraphicsCaps().maxVSyncCount));
}

void ScreenManagerLinux::OnWindowSizeChanged(int width, int height)
{
    // A size already recorded, such as one SetResolutionImmediate has just set, ends here and is
    // not saved and announced twice.
    if (m_DisplaysActivated || (width == m_WindowWidth && height == m_WindowHeight))
        return;
    bool downscaleNeeded = false;
    if (m_IsFullscreen)
    {
        PrintConsole("Changing real window size to %d x %d\n", width, height);
        // Recorded even if the event is ignored below, so the later event with the full desktop
        // size still counts as a change.
        m_WindowWidth = width;
        m_WindowHeight = height;
        if (m_UsingNativeResolution)
        {
            m_RenderWidth = width;
            m_RenderHeight = height;
        }
        else if (width <= m_RenderWidth && height <= m_RenderHeight)
        {
            // The window has not grown to full screen yet. With a render size of 1280 x 720, an
            // event of 1280 x 720 stops here, while 1920 x 1080 goes on and asks for downscaling.
            PrintConsole("Ignoring window size change to %dx%d : waiting for fullscreen at %dx%d\n", width, height, m_RenderWidth, m_RenderHeight);
            return;
        }
        else
        {
            downscaleNeeded = true;
        }
    }
    else
    {
        m_RenderWidth = m_WindowWidth = width;
        m_RenderHeight = m_WindowHeight = height;
    }
    const int32_t deviceType = GetDeviceType();
    if (deviceType == kGfxRendererVulkan)
    {
        ScopedBackendDeviceHold hold;
        RecreateSwapChain(m_RenderWidth, m_RenderHeight);
        SaveAndNotify(nullptr, kGfxRendererVulkan);
        return;
    }
    const bool openGLCore = deviceType == kGfxRendererOpenGLCore;
    if (m_IsFullscreen && openGLCore)
        ReleaseDownscaledBackBuffer();
    SaveAndNotify(openGLCore ? GetCurrentContextRecord() : nullptr, deviceType);
    // New surfaces come after SaveAndNotify, which has made the context current again; the old
    // ones were released before it.
    if (downscaleNeeded && openGLCore)
        SetupDownscaledViewport(m_RenderWidth, m_RenderHeight);
}

bool ScreenManagerLinux::SetMonitor(int index)
{
    if (m_DisplaysActivated || index == m_Monitor)
        return false;
    // Set first because ReadDesktopMode asks for this monitor's mode, which in turn limits the
    // rebuilt list. The open window is not moved.
    m_Monitor = index;
    ReadDesktopMode();
    m_Resolutions.clear();
    BuildStandardResolutions(m_Resolutions, m_DesktopWidth, m_DesktopHeight);
    PlayerPrefs::SetInt(EngineString(kSelectMonitorPreferenceKey), index);
    return false;
}

bool ScreenManagerLinux::ActivateDisplays()
{
    if (m_DisplaysActivated)
        return true;
    int width = m_DesktopWidth;
    int height = m_DesktopHeight;
    // Width and height start at the desktop size, which stays in use if this call leaves them
    // alone.
    GetDisplaySystemSize(0, width, height);
    // Once true, OnWindowSizeChanged and SetMonitor ignore their calls. In batch mode it stays
    // false, so a later call tries again.
    m_DisplaysActivated = SetResolutionImmediate(width, height, true, 0);
    return m_DisplaysActivated;
}

Vector2f ScreenManagerLinux::WindowToRenderPosition(const Vector2f& position) const
{
    // A side of 0 would divide by zero, so the position is returned unscaled.
    if (m_WindowWidth == 0 || m_WindowHeight == 0)
        return position;
    // With a 1280 x 720 render size in a 1920 x 1080 window, (960, 540) becomes (640, 360).
    return Vector2f(position.x * float(m_RenderWidth) / float(m_WindowWidth), position.y * float(m_RenderHeight) / float(m_WindowHeight));
}

Vector2f ScreenManagerLinux::RenderToWindowPosition(const Vector2f& position) const
{
    if (m_RenderWidth == 0 || m_RenderHeight == 0)
        return position;
    // The inverse of WindowToRenderPosition: with the same sizes, (640, 360) becomes (960, 540).
    return Vector2f(position.x * float(m_WindowWidth) / float(m_RenderWidth), position.y * float(m_WindowHeight) / float(m_RenderHeight));
}

void ScreenManagerLinux::SetCursorVisible(bool visible)
{
    // The wish is kept apart from what is shown, so SaveAndNotify can judge it again after a mode
    // change. Hiding takes effect only when allowed and either in full screen or with the cursor
    // inside the window.
    m_CursorVisibleRequested = visible;
    bool show = visible;
    if (!visible)
    {
        if (!m_AllowCursorHide)
            show = true;
        else if (!m_IsFullscreen && !m_CursorInside)
            show = true;
    }
    if (show == m_CursorShown)
        return;
    // SDL is called only when its own state has to change.
    if (show != m_SDLCursorShown)
    {
        s_Window.showCursor(show);
        m_SDLCursorShown = show;
    }
    m_CursorShown = show;
}

void ScreenManagerLinux::SetIsFocused(bool focused)
{
    // Regaining focus sets only this flag and does not bring back a lock that was dropped.
    m_HasFocus = focused;
    if (!focused)
        SetCursorLockState(0);
}

void ScreenManagerLinux::SetCursorLockState(int32_t state)
{
    // A lock asked for without focus (or while locking is not allowed) is not kept: the cursor
    // stays free until a script asks again.
    if (!m_HasFocus || !m_AllowCursorLock)
    {
        // Storing 0 rather than the wish keeps SaveAndNotify from locking the cursor later on its
        // own.
        m_CursorLockState = 0;
        s_Window.setRelativeMouseMode(false);
        s_Window.captureMouse(false);
        return;
    }
    m_CursorLockState = state;
    switch (state)
    {
    case 0:
        s_Window.setRelativeMouseMode(false);
        s_Window.captureMouse(false);
        break;
    case 1:
        s_Window.setRelativeMouseMode(true);
        break;
    case 2:
        // Relative mode is switched off in case state 1 was active; the pointer then moves
        // normally while the mouse stays captured.
        s_Window.setRelativeMouseMode(false);
        s_Window.captureMouse(true);
        break;
    default:
        break;
    }
}
