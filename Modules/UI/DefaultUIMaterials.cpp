// The default UI materials and their caches.
#include "Modules/UI/DefaultUIMaterials.h"

#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/ScriptMapper.h"

namespace
{
constexpr uint32_t kDefaultMaterialHideFlags = 61;

// Kept by instance id: a material something else destroyed is made again rather than used.
int32_t s_DefaultMaterial = 0;
// An id of 0 means that nothing is cached.
int32_t s_ETC1Material = 0;

// Asks the render pipeline first on every call, so a pipeline that supplies its own material wins
// even over a cached one, and the cached one is used again once the pipeline gives none. A new
// material is made only when both fail.
Material* GetOrCreate(int32_t& cache, DefaultMaterialKind kind, const char* shaderName, const char* materialName)
{
    if (Material* fromPipeline = GetDefaultMaterialFromRenderPipeline(kind))
        return fromPipeline;
    if (cache != 0)
    {
        Object* object = FindObjectByInstanceID(cache);
        // The id may by now find nothing, or an object that is not a material; either way a new
        // one is made.
        if (object != nullptr && object->Is<Material>())
            return static_cast<Material*>(object);
    }
    ScriptMapper* mapper = GetScriptMapperOrNull();
    Shader* shader = mapper != nullptr ? mapper->LookUpShader(EngineString(shaderName)) : nullptr;
    // Without the named shader the material is built on the error shader and cached like any
    // other, so later calls don't look the shader up again while that material lives.
    if (shader == nullptr)
        shader = GetBuiltinErrorShader();
    Material* material = Material::CreateMaterial(shader, kDefaultMaterialHideFlags);
    // A failed creation leaves 0, so the next call tries again.
    cache = material != nullptr ? material->GetInstanceID() : 0;
    if (material != nullptr)
        material->SetName(materialName);
    return material;
}
}

Material* GetDefaultCanvasMaterial()
{
    return GetOrCreate(s_DefaultMaterial, kDefaultUIMaterial, kDefaultUIShaderName, kDefaultUIMaterialName);
}

Material* GetETC1SupportedCanvasMaterial()
{
    return GetOrCreate(s_ETC1Material, kDefaultUIETC1SupportedMaterial, kETC1UIShaderName, kETC1UIMaterialName);
}

void ForgetDefaultCanvasMaterialsForTests()
{
    s_DefaultMaterial = 0;
    s_ETC1Material = 0;
}
