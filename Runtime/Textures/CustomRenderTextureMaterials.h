// What custom render textures ask of materials, which sit above the textures: the material code
// installs these services when it starts. Without them a material has no passes, no textures and
// a checksum of 0, and nothing is drawn with it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Material;
class Texture;

struct CustomRenderTextureMaterialServices
{
    uint32_t (*computeStateChecksum)(Material& material) = nullptr;
    int32_t (*getPassCount)(Material& material) = nullptr;
    // False only for a shader the device cannot run; a material without a shader is supported.
    bool (*isShaderSupported)(Material& material) = nullptr;
    // Builds the runtime property sheet when it is not built yet.
    void (*buildPropertySheet)(Material& material) = nullptr;
    // The device texture ids of the runtime sheet's texture properties (the sheet built first).
    void (*collectTextureIDs)(Material& material, dynamic_array<uint32_t>& out) = nullptr;
    void (*setVector)(Material& material, int32_t name, const float value[4]) = nullptr;
    void (*setVectorUnsaved)(Material& material, int32_t name, const float value[4]) = nullptr;
    void (*setTexture)(Material& material, int32_t name, Texture* texture) = nullptr;
    void (*setVectorArray)(Material& material, int32_t name, const float* values, int32_t count) = nullptr;
    void (*setFloatArray)(Material& material, int32_t name, const float* values, int32_t count) = nullptr;
    // Applies the pass with the global pass state; -1 when refused.
    int32_t (*setPass)(Material& material, int32_t pass) = nullptr;
    // A run-time material of "Hidden/BlitCopy" with hide flags 61; null without the shader.
    Material* (*createBlitMaterial)() = nullptr;
};

void SetCustomRenderTextureMaterialServices(const CustomRenderTextureMaterialServices& services);
const CustomRenderTextureMaterialServices& GetCustomRenderTextureMaterialServices();

// The services called safely: a missing one answers as described above.
namespace CustomRenderTextureMaterials
{
uint32_t ComputeStateChecksum(Material* material);
int32_t GetPassCount(Material* material);
bool IsShaderSupported(Material& material);
void BuildPropertySheet(Material& material);
void CollectTextureIDs(Material& material, dynamic_array<uint32_t>& out);
void SetVector(Material& material, int32_t name, const float value[4]);
void SetVectorUnsaved(Material& material, int32_t name, const float value[4]);
void SetTexture(Material& material, int32_t name, Texture* texture);
void SetVectorArray(Material& material, int32_t name, const float* values, int32_t count);
void SetFloatArray(Material& material, int32_t name, const float* values, int32_t count);
int32_t SetPass(Material& material, int32_t pass);
Material* CreateBlitMaterial();
}
