// The OpenGL context glue: framebuffer attributes before the window exists, the core-profile
// version from the device level, context creation with its fallback through older core versions,
// the context records handed to the OpenGL device and its entry points (make current, release,
// present, destroy).
#pragma once

#include "Runtime/GfxDevice/GLContextRecords.h"

struct SDL_Window;

// The SDL calls context creation makes, so that tests can stand in for a driver that refuses
// some versions.
struct GLContextFunctions
{
    // SDL attribute numbers; results are ignored by the callers.
    int (*setAttribute)(int attribute, int value);
    int (*getAttribute)(int attribute, int* value);
    void* (*createContext)(SDL_Window* window);
    void* (*getCurrentContext)();
    SDL_Window* (*getCurrentWindow)();
    bool (*makeCurrent)(SDL_Window* window, void* context);
};
// Null restores the SDL calls.
void SetGLContextFunctionsForTests(const GLContextFunctions* functions);

// SDL attribute numbers these functions set.
enum GLContextAttribute : int
{
    kGLAttributeRedSize = 0,
    kGLAttributeGreenSize = 1,
    kGLAttributeBlueSize = 2,
    kGLAttributeAlphaSize = 3,
    kGLAttributeDoubleBuffer = 5,
    kGLAttributeDepthSize = 6,
    kGLAttributeStencilSize = 7,
    kGLAttributeStereo = 12,
    kGLAttributeMultisampleBuffers = 13,
    kGLAttributeMultisampleSamples = 14,
    kGLAttributeContextMajorVersion = 17,
    kGLAttributeContextMinorVersion = 18,
    kGLAttributeContextProfileMask = 21,
    kGLAttributeShareWithCurrentContext = 22,
};
inline constexpr int kGLContextProfileCore = 1;

void SetGLFramebufferAttributes(bool stereo);
// Levels outside 5..12 request 4.5.
void SetGLContextVersion(int level);
int GetCurrentGLLevel();
// Null after "Unable to find a supported OpenGL core profile\n" when even 3.2 is refused. The
// context current before the call is current again afterwards.
void* CreateGLContext(SDL_Window* window);
// A record (label GfxDevice) with a new context on the window, its framebuffer cleared to black.
GLContextRecord* CreateContextRecord(SDL_Window* window);
void DestroyContextRecord(GLContextRecord* record);
void CreateMasterContext(SDL_Window* window);
void CreateMasterContextForScreen();
GLContextRecord CreateOffscreenContext(int width, int height);
void ClearCurrentFramebuffer();

bool HasMasterContext();
void DestroyMasterContext();
bool MakeCurrentContextCurrent();
void ReleaseCurrentGLContext();
// The OpenGL device's PresentGraphicsContext for the current context (the main window gets the
// downscaled back buffer first).
void PresentCurrentContext();

// Installs the SDL window system as the OpenGL device's platform provider.
void InstallGLContextPlatform();
