// The OpenGL device's contexts: the master and current handles over the window layer's context
// records, activation with the device hand-over, presentation and destruction. The window layer
// (the platform provider of GLContextRecords.h) creates windows and contexts.
#pragma once

#include "Runtime/GfxDevice/GLContextRecords.h"

#include <cstdint>

typedef GLContextRecord* GraphicsContextHandle;

// The master, creating it on first request with the requested level; null when creation failed
// (a later call tries again).
GraphicsContextHandle GetMasterGraphicsContext();
bool HasMasterGraphicsContext();
void SetMasterGraphicsContext(GraphicsContextHandle handle);
void SetMasterGraphicsContextLevel(int32_t level);
int32_t GetMasterGraphicsContextLevel();
// The forced level of device selection when there is one, else the level the device stored.
int32_t GetRequestedGraphicsContextLevel();
void SetDeviceGraphicsContextLevel(int32_t level);
GraphicsContextHandle GetCurrentGraphicsContext();
void SetCurrentGraphicsContext(GraphicsContextHandle handle);

// Makes the record current on this thread, no hand-over; "GLContext: failed to activate %p\n".
bool MakeGraphicsContextCurrent(GraphicsContextHandle handle);
// Takes the device on the main thread around the switch, then tells an OpenGL device (renderer 8,
// 11 or 17) to adopt the context unless the notification is skipped.
bool ActivateGraphicsContext(GraphicsContextHandle handle, bool skipNotification);
bool ActivateCurrentGraphicsContext();
bool ActivateMasterGraphicsContext();
// Releases whatever context is current on this thread.
void ReleaseGraphicsContextFromCurrentThread();

// Swaps the handle's window under the device guard.
void PresentGraphicsContext(GraphicsContextHandle handle);
void DestroyMasterGraphicsContext();
// Destroys a context that is not the master (the master stays and is reported); a current one
// leaves the master current. The handle becomes null.
void DestroyGraphicsContext(GraphicsContextHandle& handle);
// Makes the master current again (finishing the GL work first) and destroys the context that was.
void RevertToMasterGraphicsContext();
// Fills a record with the window and the context current on this thread, creating nothing.
void CaptureCurrentGraphicsContext(GLContextRecord& record, void* mainWindow);

// What display windows need of the window layer: the display table, windows centred on a display
// and contexts sharing objects with the current one. Installed by the window layer.
struct DisplayWindowPlatform
{
    // False for an index without a record.
    bool (*getDisplay)(int32_t index, int32_t& width, int32_t& height, bool& available, bool& primary);
    // Windowed on display 0, full-screen desktop elsewhere; null when it cannot be made.
    void* (*createWindow)(int32_t displayIndex, int32_t width, int32_t height, bool fullscreenDesktop);
    GraphicsContextHandle (*createContext)(int32_t level, void* window);
    int32_t (*displayCount)();
};
void SetDisplayWindowPlatform(const DisplayWindowPlatform* platform);
const DisplayWindowPlatform* GetDisplayWindowPlatform();

// The output window of one further display, with its own context.
struct DisplayOutputGL
{
    int32_t displayIndex;
    int32_t width;
    int32_t height;
    GraphicsContextHandle context;
    void* window;

    void Reset();
    // Opens the window and context; true when open (already or now).
    bool Activate(int32_t index);
    // False when never activated; otherwise activates its context with notification and swaps.
    bool Present();
    // Destroys the context; the window stays open.
    void ReleaseContext();
};
