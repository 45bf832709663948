// The static internal calls of KavriEngine.Shader: property names as ids and the global shader
// properties, single values and arrays. Built-in vector and matrix names reach the calling
// thread's device values, every other name the global sheet.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cstdint>

// The registrar of the core table's Shader group, which also runs the Material class's array calls
// and the variant collections' calls (installed by static registration).
void RegisterShaderBindings();

int32_t Shader_PropertyToID(ScriptingStringPtr name);
void Shader_SetGlobalFloatImpl(int32_t name, float value);
void Shader_SetGlobalIntImpl(int32_t name, int32_t value);
void Shader_INTERNAL_CALL_SetGlobalVectorImpl(int32_t name, const float* value);
void Shader_INTERNAL_CALL_SetGlobalMatrixImpl(int32_t name, const Matrix4x4f* value);
// A null or destroyed texture leaves the name without a texture.
void Shader_SetGlobalTextureImpl(int32_t name, MonoObject* texture);
// The buffer's id on the global sheet; 0 for a null or released buffer.
void Shader_SetGlobalBuffer(int32_t name, MonoObject* buffer);
// count elements from the array's start, cut to its length.
void Shader_SetGlobalFloatArrayImpl(int32_t name, MonoArray* values, int32_t count);
void Shader_SetGlobalVectorArrayImpl(int32_t name, MonoArray* values, int32_t count);
void Shader_SetGlobalMatrixArrayImpl(int32_t name, MonoArray* values, int32_t count);
float Shader_GetGlobalFloatImpl(int32_t name);
int32_t Shader_GetGlobalIntImpl(int32_t name);
void Shader_INTERNAL_CALL_GetGlobalVectorImpl(int32_t name, float* out);
void Shader_INTERNAL_CALL_GetGlobalMatrixImpl(int32_t name, Matrix4x4f* out);
MonoObject* Shader_GetGlobalTextureImpl(int32_t name);
MonoArray* Shader_GetGlobalFloatArrayImpl(int32_t name);
MonoArray* Shader_GetGlobalVectorArrayImpl(int32_t name);
MonoArray* Shader_GetGlobalMatrixArrayImpl(int32_t name);
void Shader_GetGlobalFloatArrayImplList(int32_t name, MonoObject* list);
void Shader_GetGlobalVectorArrayImplList(int32_t name, MonoObject* list);
void Shader_GetGlobalMatrixArrayImplList(int32_t name, MonoObject* list);
