// Reflection of linked GLSL programs into GPU program parameters: uniform blocks with their
// members and struct members, loose uniforms with locations, samplers with the texture units they
// are given here, images, storage blocks and atomic counters. The cross-compiler's naming rules
// are read here: "hlslcc_mtx<r>x<c>" is a matrix passed as vec4 columns, "hlslcc_zcmp" a shadow
// sampler, "_counter" an atomic counter of a storage buffer, a block named "KavriInstancing..."
// the instancing buffer.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

class CallLayerGLES;
typedef unsigned int GLuint;

// Which active uniform each parameter came from, so that a program made again from another one's
// texts can find its locations without a new reflection.
struct GLSLUniformIndexTable
{
    dynamic_array<int32_t> valueIndices{kMemGfxDevice};
    int32_t builtinIndices[GpuProgramParameters::kBuiltinMatrixSlots] = {-1, -1, -1, -1, -1, -1};
    dynamic_array<int32_t> samplerIndices{kMemGfxDevice};
};

// The program must be linked and current (texture units are assigned with glUniform1i). Problems
// are logged per uniform and leave that uniform out; finally the parameters are made ready.
void ReflectGLSLProgram(CallLayerGLES& api, GLuint program, GpuProgramParameters& parameters, ShaderPropertyNameSet* usage,
    GLSLUniformIndexTable* table, int32_t instanceID);

// The target's locations of the source's recorded uniforms, its blocks bound to their own
// indices and its samplers given their units. The target must be current.
void ApplyUniformIndexTable(CallLayerGLES& api, GLuint target, GLuint source, const GLSLUniformIndexTable& table,
    dynamic_array<int32_t>& locations, int32_t builtinLocations[GpuProgramParameters::kBuiltinMatrixSlots]);
