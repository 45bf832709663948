// The list in which modules register the callbacks that make their device-side resources again
// when the graphics device asks for it (after a device reset or a renderer switch).
#pragma once

#include "Runtime/Utilities/FixedCallbackList.h"

typedef FixedCallbackList<> GfxDeviceResourceCallbackList;

GfxDeviceResourceCallbackList& GetGfxDeviceResourceCallbacks();
// The list in which modules register the callbacks that let go of their device-side resources
// before such a reset (the counterpart of the list above, in the same static storage).
GfxDeviceResourceCallbackList& GetGfxDeviceReleaseResourceCallbacks();
