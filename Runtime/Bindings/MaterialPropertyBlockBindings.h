// The internal calls of KavriEngine.MaterialPropertyBlock: the stand-alone property sheet a managed
// block owns through its native pointer, its single values and arrays. A block without a sheet
// raises the null-reference exception "GetRef"; destroying one never raises.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class PropertySheet;

// Run by the Shader group's registrar (ShaderBindings.h).
void RegisterMaterialPropertyBlockBindings();
// The sheet of a managed block; null for a null block or one without its sheet.
PropertySheet* GetMaterialPropertyBlockSheet(MonoObject* block);

void MaterialPropertyBlock_InitBlock(MonoObject* self);
// The finalizer's call: one reference of the sheet goes; the pointer is left as it is.
void MaterialPropertyBlock_DestroyBlock(MonoObject* self);
bool MaterialPropertyBlock_get_isEmpty(MonoObject* self);
void MaterialPropertyBlock_Clear(MonoObject* self);
void MaterialPropertyBlock_SetFloatImpl(MonoObject* self, int32_t name, float value);
void MaterialPropertyBlock_INTERNAL_CALL_SetVectorImpl(MonoObject* self, int32_t name, const float* value);
// Flagged as a colour: converted to linear in linear colour space (alpha unchanged).
void MaterialPropertyBlock_INTERNAL_CALL_SetColorImpl(MonoObject* self, int32_t name, const float* value);
void MaterialPropertyBlock_INTERNAL_CALL_SetMatrixImpl(MonoObject* self, int32_t name, const Matrix4x4f* value);
void MaterialPropertyBlock_SetTextureImpl(MonoObject* self, int32_t name, MonoObject* texture);
// The buffer's id on the block's sheet; 0 for a null or released buffer.
void MaterialPropertyBlock_SetBufferImpl(MonoObject* self, int32_t name, MonoObject* buffer);
void MaterialPropertyBlock_SetFloatArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
void MaterialPropertyBlock_SetVectorArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
void MaterialPropertyBlock_SetMatrixArrayImpl(MonoObject* self, int32_t name, MonoArray* values, int32_t count);
float MaterialPropertyBlock_GetFloatImpl(MonoObject* self, int32_t name);
void MaterialPropertyBlock_INTERNAL_CALL_GetVectorImpl(MonoObject* self, int32_t name, float* out);
// Colour entries come back in gamma space again.
void MaterialPropertyBlock_INTERNAL_CALL_GetColorImpl(MonoObject* self, int32_t name, float* out);
void MaterialPropertyBlock_INTERNAL_CALL_GetMatrixImpl(MonoObject* self, int32_t name, Matrix4x4f* out);
MonoObject* MaterialPropertyBlock_GetTextureImpl(MonoObject* self, int32_t name);
MonoArray* MaterialPropertyBlock_GetFloatArrayImpl(MonoObject* self, int32_t name);
MonoArray* MaterialPropertyBlock_GetVectorArrayImpl(MonoObject* self, int32_t name);
MonoArray* MaterialPropertyBlock_GetMatrixArrayImpl(MonoObject* self, int32_t name);
void MaterialPropertyBlock_GetFloatArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
void MaterialPropertyBlock_GetVectorArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
void MaterialPropertyBlock_GetMatrixArrayImplList(MonoObject* self, int32_t name, MonoObject* list);
