// GPU program creation by program kind: the default of GfxDevice::CreateGpuProgram, the query
// that tells beforehand whether a kind can run on the calling thread's device, and the seams
// through which the OpenGL and Vulkan devices install their program classes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class GpuProgram;
struct GpuProgramCreationData;

// Makes a device's program object from the program code and the creation data, allocated under
// label (the device frees it with that label); null when the program cannot be made.
typedef GpuProgram* (*GpuProgramFactory)(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label);

// The OpenGL device's program class, for the OpenGL kinds on the OpenGL renderers. Until one is
// installed those kinds make no program. Null removes it.
void SetOpenGLGpuProgramProvider(GpuProgramFactory factory);
// The Vulkan device's program class, for code longer than a placeholder's. Until one is installed
// such programs are not supported (null). Null removes it.
void SetVulkanGpuProgramProvider(GpuProgramFactory factory);

// The default creation, by the backend device's renderer; label is the backend device's.
GpuProgram* CreateGpuProgramOfType(int32_t type, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label);

// 0 when programs of the kind can be used on the calling thread's device (or the kind is
// unrecognised, which creation then reports), 1 when they cannot.
int32_t QueryGpuProgramTypeSupport(int32_t type);
