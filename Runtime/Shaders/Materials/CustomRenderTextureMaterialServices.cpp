// Installs what custom render textures ask of materials (the textures sit below the materials).
#include "Runtime/Textures/CustomRenderTextureMaterials.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialStateBlock.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Appends to out without clearing it, so a caller can gather the IDs of several materials in
    // one array. Acquiring the block first builds the sheet when needed, so the IDs reflect the
    // material's current textures.
    void CollectTextureIDs(Material& material, dynamic_array<uint32_t>& out)
    {
        MaterialStateBlock* state = material.AcquireStateBlock();
        if (state == nullptr)
            return;
        const PropertySheet& sheet = state->sheet;
        for (int entry = sheet.GetSectionBegin(kPropertyKindTexture); entry < sheet.GetSectionEnd(kPropertyKindTexture); ++entry)
            out.push_back(reinterpret_cast<const TexturePropertyValue*>(sheet.GetValueAt(entry))->slot.textureID);
        // Balances the reference AcquireStateBlock added; without it the material would find its
        // block shared and copy it on the next write.
        state->Release();
    }

    // Returns null when there is no mapper yet or the shader isn't found, so callers must check
    // before drawing.
    Material* CreateBlitMaterial()
    {
        ScriptMapper* mapper = GetScriptMapperOrNull();
        Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString("Hidden/BlitCopy", kMemTempAlloc)) : nullptr;
        return shader != nullptr ? Material::CreateMaterial(shader, 61) : nullptr;
    }

    CustomRenderTextureMaterialServices MakeServices()
    {
        CustomRenderTextureMaterialServices services;
        services.computeStateChecksum = [](Material& m) { return m.ComputeStateChecksum(); };
        services.getPassCount = [](Material& m) { return m.GetPassCount(); };
        services.isShaderSupported = [](Material& m) {
            Shader* shader = m.GetShader();
            // GetShader already falls back to the built-in error shader, so null means neither
            // exists; that case counts as supported.
            return shader == nullptr || shader->IsSupported();
        };
        // Acquiring is done for its side effect: it builds the sheet and refreshes stale derived
        // state. The extra reference is dropped at once, since the material keeps its own.
        services.buildPropertySheet = [](Material& m) {
            if (MaterialStateBlock* state = m.AcquireStateBlock())
                state->Release();
        };
        services.collectTextureIDs = CollectTextureIDs;
        services.setVector = [](Material& m, int32_t name, const float value[4]) { m.SetVector(name, value); };
        services.setVectorUnsaved = [](Material& m, int32_t name, const float value[4]) { m.SetVectorUnsaved(name, value); };
        services.setTexture = [](Material& m, int32_t name, Texture* texture) { m.SetTexture(name, texture); };
        services.setVectorArray = [](Material& m, int32_t name, const float* values, int32_t count) { m.SetVectorArray(name, values, count); };
        services.setFloatArray = [](Material& m, int32_t name, const float* values, int32_t count) { m.SetFloatArray(name, values, count); };
        // Uses subshader 0, and the final true sends ApplyPass through the pass cache.
        services.setPass = [](Material& m, int32_t pass) { return m.SetPass(pass, &GetDefaultPassContext(), 0, true); };
        services.createBlitMaterial = CreateBlitMaterial;
        return services;
    }

    // The comma expression installs the services during static initialization and then yields
    // true; the constant exists only to trigger that call.
    const bool s_Installed = (SetCustomRenderTextureMaterialServices(MakeServices()), true);
}
