// What a material reads of its shader, in one place: the runtime form's default values, queue,
// subshaders with their pass names and tags, and the property ids its render states read.
#pragma once

#include <cstdint>

class PropertySheet;
class Shader;
class RuntimeShader;
class ShaderPass;

// Null for a null shader or one without a runtime form.
RuntimeShader* GetMaterialRuntimeForm(Shader* shader);
const PropertySheet* GetShaderDefaultProperties(Shader* shader);
int32_t GetShaderRenderQueue(Shader* shader);
// The active subshader's (or the given subshader's) passes; 0 without a runtime form.
int32_t GetShaderPassCount(Shader* shader);
int32_t GetShaderPassCountOfSubShader(Shader* shader, int32_t subShader);
// The pass at (subshader, pass), null outside either range.
ShaderPass* GetShaderPass(Shader* shader, int32_t subShader, int32_t pass);
// Null outside the pass range.
const char* GetShaderPassName(Shader* shader, int32_t pass);
// The value id of a tag in the active subshader, or in every subshader in order; 0 when absent.
int32_t FindShaderTagValue(Shader* shader, int32_t tag, bool searchAllSubShaders);
// Whether a property of that id feeds the shader's state (its programs' or render states' list).
bool ShaderStateReadsProperty(Shader* shader, int32_t name);
