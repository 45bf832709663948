// The device side of skinned mesh output (SkinnedMeshDrawing.cpp): the rules that describe a
// skinned vertex buffer for the device at hand.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

struct GraphicsCaps;

// What the buffer rules read of the device.
struct SkinnedBufferDeviceFacts
{
    // The GPU writes skinned output with compute kernels.
    bool computeSkinning;
    // CPU-written output is streamed (OpenGL devices whose mapped ranges serve uploads).
    bool streamedCpuWrites;
};
SkinnedBufferDeviceFacts GetSkinnedBufferDeviceFacts(const GraphicsCaps& caps, GfxDeviceRenderer renderer);

// The description of a skinned vertex buffer of size bytes and stride: CPU output in a dynamic
// (or streamed) vertex buffer; GPU output in a GPU-writable vertex buffer with compute skinning,
// else in a vertex buffer that transform feedback fills. existingExtra is the id word of the
// buffer in use (0 without one), which a GPU-written buffer keeps.
GfxBufferDesc MakeSkinnedVertexBufferDesc(const SkinnedBufferDeviceFacts& facts, uint32_t size, uint32_t stride, bool gpuOutput,
    uint32_t existingExtra);

// Targets whose buffers the GPU writes or reads raw: they carry an id word from the backend device.
inline constexpr uint32_t kSkinnedBufferGpuTargetBits = 0x7c;
