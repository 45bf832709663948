// OpenGL contexts through SDL.
#include "Runtime/Player/GLContext.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/opengles/GLContextsGLES.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Player/SDLPlatform.h"
#include "Runtime/Threads/MainThread.h"

#include <SDL2/SDL.h>

// The header repeats SDL's numbers so that its users need not include SDL. They are cast straight
// to SDL_GLattr below, so a difference must stop the build.
static_assert(int(kGLAttributeRedSize) == int(SDL_GL_RED_SIZE) && int(kGLAttributeDoubleBuffer) == int(SDL_GL_DOUBLEBUFFER) && int(kGLAttributeDepthSize) == int(SDL_GL_DEPTH_SIZE)
        && int(kGLAttributeStencilSize) == int(SDL_GL_STENCIL_SIZE) && int(kGLAttributeStereo) == int(SDL_GL_STEREO)
        && int(kGLAttributeMultisampleBuffers) == int(SDL_GL_MULTISAMPLEBUFFERS) && int(kGLAttributeMultisampleSamples) == int(SDL_GL_MULTISAMPLESAMPLES)
        && int(kGLAttributeContextMajorVersion) == int(SDL_GL_CONTEXT_MAJOR_VERSION) && int(kGLAttributeContextMinorVersion) == int(SDL_GL_CONTEXT_MINOR_VERSION)
        && int(kGLAttributeContextProfileMask) == int(SDL_GL_CONTEXT_PROFILE_MASK) && int(kGLAttributeShareWithCurrentContext) == int(SDL_GL_SHARE_WITH_CURRENT_CONTEXT)
        && int(kGLContextProfileCore) == int(SDL_GL_CONTEXT_PROFILE_CORE),
    "SDL attribute numbers");

namespace
{
int SDLSetAttribute(int attribute, int value) { return SDL_GL_SetAttribute(SDL_GLattr(attribute), value); }
int SDLGetAttribute(int attribute, int* value) { return SDL_GL_GetAttribute(SDL_GLattr(attribute), value); }
void* SDLCreateContext(SDL_Window* window) { return SDL_GL_CreateContext(window); }
void* SDLGetCurrentContext() { return SDL_GL_GetCurrentContext(); }
SDL_Window* SDLGetCurrentWindow() { return SDL_GL_GetCurrentWindow(); }
// Turns SDL's 0 for success into true. The cleanup depends only on the null context and the
// thread, not on whether the call succeeded.
bool SDLMakeCurrent(SDL_Window* window, void* context)
{
    const bool made = SDL_GL_MakeCurrent(window, context) == 0;
    // SDL keeps the current window and context (and its error text) in storage of its own per
    // thread, which it frees only for threads it started: one of ours that lets go of its context
    // (the render thread, before it ends) frees it here. Taken again, it is made anew.
    if (context == nullptr && !CurrentThreadIsMainThread())
        SDL_TLSCleanup();
    return made;
}

constexpr GLContextFunctions kSDLFunctions = {SDLSetAttribute, SDLGetAttribute, SDLCreateContext, SDLGetCurrentContext, SDLGetCurrentWindow, SDLMakeCurrent};
// Context creation, attributes and make-current calls go through this table, which tests replace.
// Swapping, deleting and address lookup go to the SDLPlatform functions instead and are not
// replaced with it.
GLContextFunctions s_Functions = kSDLFunctions;
// Set by the first successful PlatformMakeCurrent and not reset afterwards; until then
// ReleaseCurrentGLContext does nothing. It is one flag for the whole process, not one per thread.
bool s_HasMadeCurrent = false;

// Only records the request: SDL reads these attributes when the next context is created. Level 10,
// for example, asks for core 4.3.
void SetCoreVersionForLevel(int level)
{
    const GLVersion version = GetGLVersionForLevel(level);
    s_Functions.setAttribute(kGLAttributeContextProfileMask, kGLContextProfileCore);
    s_Functions.setAttribute(kGLAttributeContextMajorVersion, version.major);
    s_Functions.setAttribute(kGLAttributeContextMinorVersion, version.minor);
}

bool PlatformMakeCurrent(void* window, void* context)
{
    const bool made = s_Functions.makeCurrent(static_cast<SDL_Window*>(window), context);
    s_HasMadeCurrent = s_HasMadeCurrent || made;
    return made;
}
void PlatformSwapWindow(void* window)
{
    // The main window first receives the downscaled back buffer, whoever presents it.
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    // Windows of further displays fail this comparison and are only swapped. For the main window
    // the copy has to come before the swap, or the picture would miss the frame being shown.
    if (screen != nullptr && screen->GetWindow() == window)
        screen->BlitDownscaledToWindow();
    SwapGLWindow(static_cast<SDL_Window*>(window));
}
void* PlatformGetProcAddress(const char* name) { return GetGLProcAddress(name); }
void PlatformDeleteContext(void* context) { DeleteGLContext(context); }
void* PlatformGetCurrentContext() { return s_Functions.getCurrentContext(); }
// An existing master context is kept and reported as success, so repeated calls create nothing
// new. The level argument is not used.
bool PlatformCreateMasterContext(int32_t)
{
    // The level was turned into context attributes when the window was set up. Without a window
    // (batch mode) there is nothing to make a context on.
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    if (!HasMasterContext() && screen != nullptr && screen->GetWindow() != nullptr)
        CreateMasterContext(screen->GetWindow());
    return HasMasterContext();
}

}

// The table is copied, so the caller's struct need not outlive the call.
void SetGLContextFunctionsForTests(const GLContextFunctions* functions)
{
    s_Functions = functions != nullptr ? *functions : kSDLFunctions;
}

// Has to run before the window is created, because SDL picks the window's pixel format from these
// values. Without stereo the stereo attribute is left untouched, not set to 0.
void SetGLFramebufferAttributes(bool stereo)
{
    s_Functions.setAttribute(kGLAttributeRedSize, 8);
    s_Functions.setAttribute(kGLAttributeGreenSize, 8);
    s_Functions.setAttribute(kGLAttributeBlueSize, 8);
    s_Functions.setAttribute(kGLAttributeAlphaSize, 8);
    s_Functions.setAttribute(kGLAttributeDepthSize, 24);
    s_Functions.setAttribute(kGLAttributeStencilSize, 8);
    s_Functions.setAttribute(kGLAttributeDoubleBuffer, 1);
    // A new context shares its objects with the context current on the creating thread at that
    // moment, so what is current during creation matters.
    s_Functions.setAttribute(kGLAttributeShareWithCurrentContext, 1);
    s_Functions.setAttribute(kGLAttributeMultisampleBuffers, 0);
    s_Functions.setAttribute(kGLAttributeMultisampleSamples, 0);
    if (stereo)
        s_Functions.setAttribute(kGLAttributeStereo, 1);
}

void SetGLContextVersion(int level)
{
    SetCoreVersionForLevel(level >= 5 && level <= 12 ? level : 12);
}

// Turns the version attributes back into a level; CreateGLContext uses it to learn which version
// was just refused. The zeros matter when the getter fails without writing: the lookup then sees
// 0.0 and not random values.
int GetCurrentGLLevel()
{
    int major = 0;
    int minor = 0;
    s_Functions.getAttribute(kGLAttributeContextMajorVersion, &major);
    s_Functions.getAttribute(kGLAttributeContextMinorVersion, &minor);
    return GetLevelForGLVersion(major, minor, false);
}

// Asks for the version set beforehand and steps down one level after each refusal. With a driver
// that stops at 4.3, a start at level 12 tries 4.5, 4.4 and 4.3 (level 10). Each retry overwrites
// the version attributes, so afterwards they hold the version that worked, or the last one
// refused.
void* CreateGLContext(SDL_Window* window)
{
    // Read before creation, because SDL makes a new context current. If nothing was current, the
    // restore at the end passes the new window with a null context, and the thread is again
    // without one.
    SDL_Window* previousWindow = s_Functions.getCurrentWindow();
    void* previousContext = s_Functions.getCurrentContext();
    void* context = s_Functions.createContext(window);
    // Eight core versions at most (4.5 down to 3.2): a window system that cannot even report the
    // version it was asked for must not keep the loop going.
    for (int attempt = 0; context == nullptr; ++attempt)
    {
        const int level = GetCurrentGLLevel();
        // Level 5 is core 3.2, the oldest version tried. The count allows eight retries after the
        // first request, so a start outside the table can still walk through all eight core
        // versions.
        if (level == 5 || attempt >= 8)
        {
            PrintConsole("Unable to find a supported OpenGL core profile\n");
            return nullptr;
        }
        // Levels 6 to 13 go down by one. Any other level, such as that of a requested 2.1,
        // restarts at 12, which is 4.5.
        SetCoreVersionForLevel(level >= 6 && level <= 13 ? level - 1 : 12);
        context = s_Functions.createContext(window);
    }
    PrintConsole("New context %p created with attributes:\n", context);
    // The new context became current on creation; the caller's stays in force.
    s_Functions.makeCurrent(previousWindow != nullptr ? previousWindow : window, previousContext);
    return context;
}

// The record is allocated before the context, so running out of memory leaves no context behind,
// and a refused context gives the record's memory back. The caller owns the result and returns it
// through DestroyContextRecord.
GLContextRecord* CreateContextRecord(SDL_Window* window)
{
    GLContextRecord* record = static_cast<GLContextRecord*>(KAVRI_MALLOC(kMemGfxDevice, sizeof(GLContextRecord)));
    if (record == nullptr)
        return nullptr;
    void* context = CreateGLContext(window);
    if (context == nullptr)
    {
        KAVRI_FREE(kMemGfxDevice, record);
        return nullptr;
    }
    *record = GLContextRecord{window, context, 0};
    ClearCurrentFramebuffer();
    return record;
}

// Accepts null. The window is not destroyed here; it stays with whoever created it.
void DestroyContextRecord(GLContextRecord* record)
{
    if (record == nullptr)
        return;
    DeleteGLContext(record->context);
    KAVRI_FREE(kMemGfxDevice, record);
}

// When creation fails, neither the master record nor the level is changed, so callers check
// HasMasterContext for the outcome.
void CreateMasterContext(SDL_Window* window)
{
    ScopedBackendDeviceHold hold;
    GLContextRecord* record = CreateContextRecord(window);
    if (record == nullptr)
        return;
    SetMasterContextRecord(record);
    // Read back instead of taken from the request, because the fallback may have gone lower: a
    // driver that stops at 4.3 gives 10.
    SetContextLevel(GetCurrentGLLevel());
}

void CreateMasterContextForScreen()
{
    ScreenManagerLinux* screen = GetScreenManagerLinux();
    CreateMasterContext(screen != nullptr ? screen->GetWindow() : nullptr);
}

// Makes a single attempt with the attributes as they stand, without the fallback of
// CreateGLContext. The caller has to check the context for null; the window can be set even then
// and is not destroyed here.
GLContextRecord CreateOffscreenContext(int width, int height)
{
    SDL_Window* window = CreateOffscreenWindow(width, height);
    GLContextRecord record = {window, window != nullptr ? s_Functions.createContext(window) : nullptr, 0};
    if (record.context != nullptr)
    {
        // The clear works on the context that is current, so the new one has to be activated
        // first.
        ActivateContextRecord(&record, false);
        ClearCurrentFramebuffer();
    }
    return record;
}

// Clears to opaque black, depth 1 and stencil 0. No GL call is made without a registered device,
// and the window and context current on entry are made current again at the end.
void ClearCurrentFramebuffer()
{
    SDL_Window* previousWindow = s_Functions.getCurrentWindow();
    void* previousContext = s_Functions.getCurrentContext();
    if (HasGfxDevice())
    {
        static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        GLBindDefaultFramebuffer();
        GLClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit, kBlack, 1.0f, 0);
    }
    s_Functions.makeCurrent(previousWindow, previousContext);
}

bool HasMasterContext()
{
    return HasMasterContextRecord();
}

void DestroyMasterContext()
{
    ScopedBackendDeviceHold hold;
    DestroyMasterContextRecord(PlatformDeleteContext);
}

// Returns false without a current record or with a record that holds no context. Going through
// PlatformMakeCurrent also sets the flag that ReleaseCurrentGLContext tests.
bool MakeCurrentContextCurrent()
{
    GLContextRecord* record = GetCurrentContextRecord();
    if (record == nullptr || record->context == nullptr)
        return false;
    return PlatformMakeCurrent(record->window, record->context);
}

// Keeps the window and passes a null context. Off the main thread this also makes SDLMakeCurrent
// free SDL's storage for the thread, so a render thread calls it before it ends.
void ReleaseCurrentGLContext()
{
    if (!s_HasMadeCurrent)
        return;
    s_Functions.makeCurrent(s_Functions.getCurrentWindow(), nullptr);
}

void PresentCurrentContext()
{
    PresentGraphicsContext(GetCurrentGraphicsContext());
}

// An unknown index returns false and leaves the four outputs unwritten.
static bool PlatformGetDisplay(int32_t index, int32_t& width, int32_t& height, bool& available, bool& primary)
{
    const DisplayRecord* record = GetDisplayRecord(index);
    if (record == nullptr)
        return false;
    width = record->systemWidth;
    height = record->systemHeight;
    available = record->connected != 0;
    primary = record->primary != 0;
    return true;
}

static void* PlatformCreateDisplayWindow(int32_t index, int32_t width, int32_t height, bool fullscreenDesktop)
{
    return CreateDisplayWindow("", width, height, index, fullscreenDesktop);
}

// The record itself serves as the handle; it is null when no context could be made on the window.
static GraphicsContextHandle PlatformCreateDisplayContext(int32_t, void* window)
{
    return CreateContextRecord(static_cast<SDL_Window*>(window));
}

// Both tables are static, so the pointers handed over stay valid after the return.
void InstallGLContextPlatform()
{
    static const GLContextPlatformProvider kProvider = {PlatformMakeCurrent, PlatformSwapWindow, PlatformGetProcAddress,
        PlatformGetCurrentContext, PlatformCreateMasterContext, PlatformDeleteContext};
    SetGLContextPlatformProvider(&kProvider);
    // The OpenGL device opens the windows of further displays through these.
    static const DisplayWindowPlatform kDisplays = {PlatformGetDisplay, PlatformCreateDisplayWindow, PlatformCreateDisplayContext,
        GetDisplayCount};
    SetDisplayWindowPlatform(&kDisplays);
}
