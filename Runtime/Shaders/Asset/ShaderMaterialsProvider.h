// What the shader asset asks of the materials, which sit above it and install the answers. Until
// they exist the defaults find nothing and replace nothing.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"

class EngineString;
class Shader;

struct ShaderMaterialsProvider
{
    // Every material's state block made unique; a material whose shader equals the given one
    // (null: a material without a shader) gets the cached error shader; per-pass states dropped.
    void (*replaceShaderInMaterials)(Shader* shader);
    // Every material using the shader gets its state block made unique and flagged for rebuild.
    void (*invalidateMaterialsUsingShader)(Shader* shader);
    // The shader of that name: with restrict only among shaders, else any shader of that name,
    // which is then appended to shaders when missing. Null (also as the member) finds nothing.
    Shader* (*findShaderByName)(const EngineString& name, dynamic_array<PPtr<Shader>>& shaders, bool restrict);
};

// Null restores the defaults.
void SetShaderMaterialsProvider(const ShaderMaterialsProvider* provider);
const ShaderMaterialsProvider& GetShaderMaterialsProvider();

// Who last set a pass for immediate drawing; the pass index becomes -1 when that shader's runtime
// form goes away.
struct LastSetPassRecord
{
    int instanceID = 0;
    int passIndex = -1;
};
LastSetPassRecord& GetLastSetPassRecord();
