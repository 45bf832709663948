// Creation of a device for one renderer kind in the current graphics threading mode: the backend
// device itself (modes 0 and 4), or a device client in front of it, with the render thread in
// modes 2 and 3.
#pragma once

#include <cstdint>

class GfxDevice;

// Null when the backend device could not be created (then nothing is left running or registered).
GfxDevice* CreateGfxDeviceWithClient(int32_t renderer);

// The backend device of a renderer kind, or null (then device selection falls back to OpenGL):
// the null device for kind 4, the OpenGL devices, the Vulkan device.
GfxDevice* CreateBackendGfxDevice(int32_t renderer);

// Test seam: replaces CreateBackendGfxDevice's choice (null restores it).
typedef GfxDevice* (*BackendGfxDeviceFactory)(int32_t renderer);
void SetBackendGfxDeviceFactoryForTests(BackendGfxDeviceFactory factory);

// The size of the main ring of clients made here (a test makes it small).
void SetClientRingSizeForTests(uint32_t size);
