// Test helper: a real GL context for tests of the OpenGL device. It starts the window system
// with SDL's offscreen driver (EGL, no X server) unless the environment names a driver (the
// Xvfb runs name x11), makes a hidden 64x64 window, and installs the window layer so that the
// device's master context is created on that window. A test that gets no context fails.
#pragma once

#include "Runtime/GfxDevice/GLContextRecords.h"
#include "Runtime/Player/GLContext.h"
#include "Runtime/Player/SDLPlatform.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

class GLTestContext
{
public:
    explicit GLTestContext(int width = 64, int height = 64)
    {
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ++s_Made;
        m_Started = StartPlatform();
        if (!m_Started)
            return;
        SetGLFramebufferAttributes(false);
        SetGLContextVersion(12);
        s_Window = CreateOffscreenWindow(width, height);
        // No second try: the windows that once failed to come up were refused by an X server that
        // was resetting after its previous client left (the Xvfb runs now keep it up, -noreset).
        if (s_Window == nullptr)
            std::fprintf(stderr, "GLTestContext: no window (%s)\n", SDL_GetError());
        InstallGLContextPlatform();
        GLContextPlatformProvider provider = GetGLContextPlatformProvider();
        provider.createMasterContext = &CreateMasterOnTestWindow;
        SetGLContextPlatformProvider(&provider);
    }
    ~GLTestContext()
    {
        DestroyMasterContextRecord(GetGLContextPlatformProvider().deleteContext);
        SetCurrentContextRecord(nullptr);
        SetGLContextPlatformProvider(nullptr);
        if (s_Window != nullptr)
            DestroyWindow(s_Window);
        s_Window = nullptr;
        if (m_Started)
            StopPlatform();
    }
    bool HasWindow() const { return s_Window != nullptr; }
    // The next context made is OpenGL ES of that version (EGL under the offscreen driver; the
    // window layer asks for the version its attributes name first). RequestCoreContext undoes it.
    static void RequestESContext(int major, int minor)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    }
    static void RequestCoreContext() { SetGLContextVersion(12); }
    // How many test contexts this process has made (the driver may keep settings of the first).
    static int GetMadeCount() { return s_Made; }
    SDL_Window* GetWindow() const { return s_Window; }

private:
    static bool CreateMasterOnTestWindow(int32_t)
    {
        if (!HasMasterContext() && s_Window != nullptr)
            CreateMasterContext(s_Window);
        return HasMasterContext();
    }

    bool m_Started = false;
    static inline SDL_Window* s_Window = nullptr;
    static inline int s_Made = 0;
};
