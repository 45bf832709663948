// The list in which modules register the callbacks that make their device-side resources again
// when the graphics device asks for it (after a device reset or a renderer switch).
#pragma once

#include "Runtime/Utilities/FixedCallbackList.h"

typedef FixedCallbackList<> GfxDeviceResourceCallbackList;

GfxDeviceResourceCallbackList& GetGfxDeviceResourceCallbacks();
// The list in which modules register the callbacks that let go of their device-side resources
// before such a reset (the counterpart of the list above, in the same static storage).
GfxDeviceResourceCallbackList& GetGfxDeviceReleaseResourceCallbacks();
// The list in which modules register the callbacks that forget what they cached of a device that
// is being destroyed (run at the start of its destructor, after the concrete device let go of its
// objects), so that a later device is never handed the freed ones.
GfxDeviceResourceCallbackList& GetGfxDeviceDestroyedCallbacks();

// What the device's resource reload (GfxDevice::ReloadResources) asks of the layers above it; the
// textures install both. Unset members are skipped.
struct GfxResourceReloadFunctions
{
    // Every texture leaves the device and is uploaded again.
    void (*reloadAllTextures)();
    // Every render texture lets go of its surfaces; they are made again on next use.
    void (*releaseAllRenderTextures)();
};
void SetGfxResourceReloadFunctions(const GfxResourceReloadFunctions& functions);
const GfxResourceReloadFunctions& GetGfxResourceReloadFunctions();
