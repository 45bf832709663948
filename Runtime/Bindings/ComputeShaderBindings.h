// The internal calls of KavriEngine.ComputeShader: kernels by name, thread group sizes, parameter
// values and arrays, texture and buffer bindings and dispatches. `this` of a null or destroyed
// shader raises the null-object exception; a compute buffer argument is resolved first ("GetRef").
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

struct ScriptingStringObject;
typedef ScriptingStringObject* ScriptingStringPtr;

// The registrar of the core table's ComputeShader group (installed by static registration); it also
// runs the ComputeBuffer calls (ComputeBufferBindings.h).
void RegisterComputeShaderBindings();

// "FindKernel failed" for a missing kernel (after the shader's own message).
int32_t ComputeShader_FindKernel(MonoObject* self, ScriptingStringPtr name);
bool ComputeShader_HasKernel(MonoObject* self, ScriptingStringPtr name);
// An invalid kernel: the outputs are 0 and "Invalid kernel index passed." is raised.
void ComputeShader_GetKernelThreadGroupSizes(MonoObject* self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z);
void ComputeShader_SetFloat(MonoObject* self, int32_t name, float value);
void ComputeShader_SetInt(MonoObject* self, int32_t name, int32_t value);
void ComputeShader_INTERNAL_CALL_SetVector(MonoObject* self, int32_t name, const float* value);
void ComputeShader_INTERNAL_CALL_SetMatrix(MonoObject* self, int32_t name, const Matrix4x4f* value);
// Arrays: their length (0 for null) times the element size, read before `this` is resolved.
void ComputeShader_Internal_SetFloats(MonoObject* self, int32_t name, MonoArray* values);
void ComputeShader_Internal_SetInts(MonoObject* self, int32_t name, MonoArray* values);
void ComputeShader_SetVectorArray(MonoObject* self, int32_t name, MonoArray* values);
void ComputeShader_SetMatrixArray(MonoObject* self, int32_t name, MonoArray* values);
// The texture first (a null or destroyed one raises the null-object exception), then `this`; a
// binding the shader refuses raises "SetTexture failed".
void ComputeShader_SetTexture(MonoObject* self, int32_t kernel, int32_t name, MonoObject* texture);
// The global sheet's texture of that name, bound as a 2D texture; a missing one raises "SetTexture
// failed" before `this` is looked at.
void ComputeShader_SetTextureFromGlobal(MonoObject* self, int32_t kernel, int32_t name, int32_t globalName);
void ComputeShader_SetBuffer(MonoObject* self, int32_t kernel, int32_t name, MonoObject* buffer);
void ComputeShader_Dispatch(MonoObject* self, int32_t kernel, int32_t x, int32_t y, int32_t z);
void ComputeShader_Internal_DispatchIndirect(MonoObject* self, int32_t kernel, MonoObject* arguments, uint32_t offset);
