// ComputeShader: what the layers below the materials need of a compute shader: writing a value
// parameter, binding a buffer to a kernel and dispatching a kernel, which reaches the device's
// DispatchComputeProgram.
#pragma once

#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class ComputeShader
{
public:
    virtual ~ComputeShader() {}
    virtual void WriteValueParameter(const FastPropertyName& name, int32_t byteCount, const void* data) = 0;
    // A bad kernel index is reported by the shader ("Kernel index (%i) out of range").
    virtual void BindBufferParameter(int32_t kernelIndex, const FastPropertyName& name, int32_t bufferID) = 0;
    virtual void Dispatch(int32_t kernelIndex, int32_t groupsX, int32_t groupsY, int32_t groupsZ) = 0;
};
