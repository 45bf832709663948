// ComputeShaderBase: what the layers below the compute shader asset need of it: writing a value
// parameter, binding a buffer to a kernel and dispatching a kernel, which reaches the device's
// DispatchComputeProgram. The asset (Shaders/Compute/ComputeShader.h) implements it.
#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class GfxBuffer;

class ComputeShaderBase
{
public:
    virtual ~ComputeShaderBase() {}
    // True also when no parameter has the name (nothing changes then).
    virtual bool WriteValueParameter(const FastPropertyName& name, int32_t byteCount, const void* data) = 0;
    // A bad kernel index is reported by the shader ("Kernel index (%i) out of range") and gives false.
    virtual bool BindBufferParameter(uint32_t kernelIndex, const FastPropertyName& name, GfxBuffer* buffer) = 0;
    // False when the device cannot run the kernel (the reason is logged).
    virtual bool Dispatch(uint32_t kernelIndex, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) = 0;
};
