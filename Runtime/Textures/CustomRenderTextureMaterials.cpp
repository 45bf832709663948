// The installed material services of custom render textures and their safe calls.
#include "Runtime/Textures/CustomRenderTextureMaterials.h"

namespace
{
    // All pointers start out null, which is the state before the material code installs its
    // services. The wrappers below test each pointer separately, so a partly filled set works too.
    CustomRenderTextureMaterialServices s_Services;
}

void SetCustomRenderTextureMaterialServices(const CustomRenderTextureMaterialServices& services)
{
    // Replaces the whole set. A pointer left null in the argument switches that service off, even
    // if it was installed before.
    s_Services = services;
}

const CustomRenderTextureMaterialServices& GetCustomRenderTextureMaterialServices()
{
    return s_Services;
}

namespace CustomRenderTextureMaterials
{
uint32_t ComputeStateChecksum(Material* material)
{
    // Null materials are accepted here and by GetPassCount, so callers may pass an unset reference
    // straight on. The 0 is also what a texture without a material gets.
    return material != nullptr && s_Services.computeStateChecksum != nullptr ? s_Services.computeStateChecksum(*material) : 0;
}

int32_t GetPassCount(Material* material)
{
    return material != nullptr && s_Services.getPassCount != nullptr ? s_Services.getPassCount(*material) : 0;
}

bool IsShaderSupported(Material& material)
{
    // The one query that answers yes when its service is missing. Otherwise Register would turn
    // away each texture with a material.
    return s_Services.isShaderSupported == nullptr || s_Services.isShaderSupported(material);
}

void BuildPropertySheet(Material& material)
{
    if (s_Services.buildPropertySheet != nullptr)
        s_Services.buildPropertySheet(material);
}

void CollectTextureIDs(Material& material, dynamic_array<uint32_t>& out)
{
    // Cleared before the check, so a missing service leaves an empty list and not the caller's
    // earlier contents.
    out.clear();
    if (s_Services.collectTextureIDs != nullptr)
        s_Services.collectTextureIDs(material, out);
}

void SetVector(Material& material, int32_t name, const float value[4])
{
    if (s_Services.setVector != nullptr)
        s_Services.setVector(material, name, value);
}

void SetVectorUnsaved(Material& material, int32_t name, const float value[4])
{
    if (s_Services.setVectorUnsaved != nullptr)
        s_Services.setVectorUnsaved(material, name, value);
}

void SetTexture(Material& material, int32_t name, Texture* texture)
{
    if (s_Services.setTexture != nullptr)
        s_Services.setTexture(material, name, texture);
}

void SetVectorArray(Material& material, int32_t name, const float* values, int32_t count)
{
    if (s_Services.setVectorArray != nullptr)
        s_Services.setVectorArray(material, name, values, count);
}

void SetFloatArray(Material& material, int32_t name, const float* values, int32_t count)
{
    if (s_Services.setFloatArray != nullptr)
        s_Services.setFloatArray(material, name, values, count);
}

int32_t SetPass(Material& material, int32_t pass)
{
    // A missing service gives the same -1 as a refused pass.
    return s_Services.setPass != nullptr ? s_Services.setPass(material, pass) : -1;
}

Material* CreateBlitMaterial()
{
    return s_Services.createBlitMaterial != nullptr ? s_Services.createBlitMaterial() : nullptr;
}
}
