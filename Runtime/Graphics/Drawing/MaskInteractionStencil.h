// The stencil states of renderers that sprite masks clip: none (the test off), visible inside a
// mask (the stored value at least 1) and visible outside every mask (the stored value 0). They
// only test the stencil; the masks write it.
#pragma once

#include <cstdint>

class GfxDevice;
struct DeviceStencilState;
struct GfxStencilState;

enum : int32_t
{
    kMaskInteractionModeCount = 3,
    // The reference every interaction state tests against.
    kMaskInteractionStencilRef = 1,
};

// The descriptor of an interaction mode; false (and a zeroed descriptor) for modes other than 0, 1, 2.
bool MakeMaskInteractionStencilDescriptor(int32_t mode, GfxStencilState& out);
// Creates the mode's state on the current device; null for any other mode or without a device.
const DeviceStencilState* CreateMaskInteractionStencilState(int32_t mode);
// Sets the state with the fixed reference.
void ApplyMaskInteractionStencilState(GfxDevice& device, const DeviceStencilState* state);

// The three states of the current device, made on first use and again for a new device (states
// belong to the device that made them: a destroyed device's are forgotten). Main or render thread.
const DeviceStencilState* GetMaskInteractionStencilState(int32_t mode);
