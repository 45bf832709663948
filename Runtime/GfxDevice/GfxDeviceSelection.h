// Choosing the renderer and the graphics threading mode at start-up, and creating the device:
// the switches (ParseGfxDeviceCommandLine), the rules that turn the requested threading mode into
// the active one for a renderer, the graphics context check made while the window is set up, and
// InitializeGfxDevice, which tries the renderers in order.
#pragma once

#include <cstdint>

class GfxDevice;

// The process-wide requests; the defaults are automatic threading (6), no forced renderer (-1)
// and the device's own GL level (0).
struct GfxDeviceRequests
{
    int32_t requestedThreadingMode;
    int32_t forcedRenderer;
    int32_t requestedGLLevel;
    bool allowRendererWithoutBuild;
};
GfxDeviceRequests& GetGfxDeviceRequests();
void ResetGfxDeviceRequests();

// Reads "force-gfx-direct", "force-gfx-st", "force-gfx-mt", "force-gfx-jobs" (with "native",
// "legacy" or "off"), "force-glcore32" to "force-glcore45", "force-glcore", "force-opengl",
// "force-vulkan" and "force-gfx-without-build" into the requests.
void ParseGfxDeviceCommandLine();

// The requested mode (6 automatic, 5 graphics jobs) made concrete from the machine and the player
// settings' graphics jobs; any other request stays.
int32_t ResolveRequestedThreadingMode(int32_t request, bool humanControlling, bool graphicsJobs, int32_t graphicsJobMode,
    int processorCount);
// The mode a renderer runs with: no graphics jobs on OpenGL ES and the Switch, native jobs only
// where the renderer has them, no client for renderers that cannot run behind one.
int32_t ResolveThreadingModeForRenderer(int32_t mode, int32_t renderer);
// Stores the renderer's mode, creates the device; the previous mode comes back on failure.
GfxDevice* CreateGfxDeviceForRenderer(int32_t renderer);

// Whether a graphics context can be made for the renderer (window: the display window, may be
// null where the renderer needs none). The null renderer always can; Vulkan can when detection
// finds a usable instance and physical device; OpenGL cannot until its device exists.
bool CreateGraphicsContextForRenderer(int32_t renderer, int32_t glLevel, void* window);

// "automation-web" in batch or automated runs only: the address is kept for this run and never
// written into the player preferences. Empty when none was given.
void ApplyAutomationWebAddress();
const char* GetAutomationWebAddress();

// Creates and registers the device (the first renderer that works), null when none does.
GfxDevice* InitializeGfxDevice();
