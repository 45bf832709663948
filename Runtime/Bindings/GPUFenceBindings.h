// The internal calls of KavriEngine.Rendering.GPUFence: a fence reaches them as the managed
// struct's address (unused) and the native fence from the GPU fence pool.
#pragma once

#include <cstdint>

class GpuFence;

// The registrar of the core table's GpuFence group (installed by static registration).
void RegisterGPUFenceBindings();

// True when the device has no GPU fences; else false for a null fence, or the device's answer.
bool GPUFence_HasFencePassed_Internal(void* self, GpuFence* fence);
// The fence's version; a null fence raises the null-reference exception.
int32_t GPUFence_GetVersionNumber(void* self, GpuFence* fence);
