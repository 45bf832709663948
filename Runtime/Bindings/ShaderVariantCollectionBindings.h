// The internal calls of KavriEngine.ShaderVariantCollection (creation, counts, the warmed-up flag,
// clearing, warm-up and the keyword-name forms of add, remove and contains), of its ShaderVariant
// and Shader.WarmupAllShaders. `this` of a null or destroyed collection raises the null-object
// exception; the shader argument is resolved first (null for null or unbound).
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// Run by the registrar of the core table's Shader group (ShaderBindings.h).
void RegisterShaderVariantCollectionBindings();

void ShaderVariantCollection_Internal_Create(MonoObject* self);
int32_t ShaderVariantCollection_get_shaderCount(MonoObject* self);
int32_t ShaderVariantCollection_get_variantCount(MonoObject* self);
bool ShaderVariantCollection_get_isWarmedUp(MonoObject* self);
void ShaderVariantCollection_Clear(MonoObject* self);
void ShaderVariantCollection_WarmUp(MonoObject* self);
// The keyword names are trimmed; blanks are skipped and a null array names none.
bool ShaderVariantCollection_AddInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords);
bool ShaderVariantCollection_RemoveInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords);
bool ShaderVariantCollection_ContainsInternal(MonoObject* self, MonoObject* shader, int32_t passType, MonoArray* keywords);
// The player has no shader compiler to check a variant against: nothing happens.
void ShaderVariant_Internal_CheckVariant(MonoObject* shader, int32_t passType, MonoArray* keywords);
void Shader_WarmupAllShaders();
