// What the OpenGL device keeps of its contexts: the master and current context records, the level
// of the created context, the version table by device level, and the few GL state operations the
// window layer needs (bind the default framebuffer, clear, blit, swap). The platform layer, which
// owns the window system, installs how a record is made current and how GL entry points are found.
#pragma once

#include <cstdint>

// One context with the window it draws to. The state word belongs to the device.
struct GLContextRecord
{
    void* window;
    void* context;
    uint32_t state;
};

struct GLVersion
{
    int32_t major;
    int32_t minor;
    bool es;
};

// Device levels 1-4 are the ES levels, 5-12 core 3.2 to 4.5; other levels give {0, 0}.
GLVersion GetGLVersionForLevel(int32_t level);
// 0 when the version is not in the table.
int32_t GetLevelForGLVersion(int32_t major, int32_t minor, bool es);

void SetMasterContextRecord(GLContextRecord* record);
GLContextRecord* GetMasterContextRecordIfAny();
bool HasMasterContextRecord();
void SetCurrentContextRecord(GLContextRecord* record);
GLContextRecord* GetCurrentContextRecord();
void SetContextLevel(int32_t level);
int32_t GetContextLevel();

// How the window system makes a record current, swaps its window and finds GL entry points.
struct GLContextPlatformProvider
{
    bool (*makeCurrent)(void* window, void* context);
    void (*swapWindow)(void* window);
    void* (*getProcAddress)(const char* name);
    // The GL context current on the calling thread, null when none is.
    void* (*getCurrentContext)();
    // Creates the master context on the main window for the level (0: the window layer's
    // default) and records it; false when no context could be made.
    bool (*createMasterContext)(int32_t level);
    // Deletes a context the window system made.
    void (*deleteContext)(void* context);
};
void SetGLContextPlatformProvider(const GLContextPlatformProvider* provider);
const GLContextPlatformProvider& GetGLContextPlatformProvider();
// The provider's answer, null without a provider.
void* GetCurrentGLContextFromPlatform();
// Drops the looked-up GL entry points: the window system calls it when its GL library may go
// (a GL window destroyed, the window system stopped).
void ForgetGLEntryPoints();

// Makes the record's context current on the calling thread; prints "GLContext: failed to
// activate %p\n" when that fails.
bool ActivateContextRecord(GLContextRecord* record, bool flag);

enum : uint32_t
{
    kGLDepthBufferBit = 0x100,
    kGLStencilBufferBit = 0x400,
    kGLColorBufferBit = 0x4000,
};
// GL state operations on the current context; each does nothing without a platform provider or
// when the entry points cannot be found.
void GLBindDefaultFramebuffer();
void GLClear(uint32_t clearBits, const float color[4], float depth, int32_t stencil);
// Copies between framebuffer objects (0 = the window's), stretched with linear filtering; the
// bindings before the call are restored.
void GLBlitFramebuffer(uint32_t sourceFramebuffer, uint32_t destinationFramebuffer, const int32_t source[4], const int32_t destination[4]);
// Reads one RGBA8 pixel of the bound read framebuffer (tests and diagnostics).
bool GLReadPixel(int32_t x, int32_t y, uint8_t rgba[4]);
// The GL_VERSION text of the current context, or "" without one.
const char* GLGetVersionString();
// Swaps the record's window.
void PresentContextRecord(GLContextRecord* record);
// Makes no context current, deletes the master context through the provider's window system and
// frees the record; deleteContext is given the context.
void DestroyMasterContextRecord(void (*deleteContext)(void* context));
