// The array calls of KavriEngine.Material: float, vector, colour and matrix arrays set from a
// managed array with a count (cut to the array's length), read into a new array or a list. Every
// call on a managed material without a native one raises the null-object exception first.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// Run by the Shader group's registrar (ShaderBindings.h).
void RegisterMaterialBindings();

// Applies the pass (subshader 0) on the global pass state and records it as the script's last pass
// for DrawMeshNow and GL.Begin; a pass outside the material's count is logged and records nothing.
bool Material_SetPass(MonoObject* self, int32_t pass);
// The texture the property holds, null for none.
MonoObject* Material_GetTextureImpl(MonoObject* self, int32_t name);
// The buffer's id in the material's sheet; 0 for a null or released buffer.
void Material_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* buffer);
void Material_SetFloatArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
void Material_SetVectorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
// Colours are stored through the vector setter.
void Material_SetColorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
void Material_SetMatrixArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
MonoArray* Material_GetFloatArrayImpl(MonoObject* self, int32_t name);
MonoArray* Material_GetVectorArrayImpl(MonoObject* self, int32_t name);
MonoArray* Material_GetColorArrayImpl(MonoObject* self, int32_t name);
MonoArray* Material_GetMatrixArrayImpl(MonoObject* self, int32_t name);
void Material_GetFloatArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
void Material_GetVectorArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
void Material_GetColorArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
void Material_GetMatrixArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
