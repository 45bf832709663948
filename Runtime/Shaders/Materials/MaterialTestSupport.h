// Test-only: shaders whose runtime form is made from a recipe (default values, passes, tags,
// queue), materials owned by a scope, and the class registration the tests need.
#pragma once

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

inline void EnsureMaterialClassesRegistered()
{
    if (FindTypeByName("GameObject") == nullptr)
    {
        RegisterCoreClasses();
        GetTypeRegistry()->AssignRuntimeTypeIndices();
    }
    else if (!kTypeRecordMaterial.HasValidRuntimeTypeIndex())
        GetTypeRegistry()->AssignRuntimeTypeIndices();
}

inline int32_t PropertyID(const char* name)
{
    return FastPropertyName(name).index;
}

inline int32_t TagID(const char* name)
{
    return GetShaderTagID(EngineString(name, kMemTempAlloc));
}

// What a test shader's runtime form holds.
struct TestShaderRecipe
{
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, std::vector<float>>> vectors;
    std::vector<std::string> textures;
    std::vector<std::vector<std::string>> subShaderPasses{{"FORWARD"}};
    std::vector<std::vector<std::pair<std::string, std::string>>> subShaderTags{{}};
    std::vector<std::string> stateProperties;
    int32_t renderQueue = 2000;
};

class TestShaders
{
public:
    TestShaders() { EnsureMaterialClassesRegistered(); }
    ~TestShaders()
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
        SetCreateRuntimeShaderFunctionForTests(nullptr);
    }

    Shader* MakeShader(const char* name, const TestShaderRecipe& recipe)
    {
        Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        shader->GetParsedForm()->m_Name = name;
        Recipe() = recipe;
        SetCreateRuntimeShaderFunctionForTests(Build);
        shader->RebuildRuntimeShader();
        shader->RefreshSelection();
        SetCreateRuntimeShaderFunctionForTests(nullptr);
        m_Objects.push_back(shader);
        return shader;
    }

    Material* MakeMaterial(Shader* shader, const char* name = "Mat")
    {
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetName(name);
        m_Objects.push_back(material);
        return material;
    }

    // Takes over the deletion of an object the test made otherwise.
    template<class T>
    T* Own(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

private:
    static TestShaderRecipe& Recipe()
    {
        static TestShaderRecipe s_Recipe;
        return s_Recipe;
    }

    static RuntimeShader* Build(SerializedShader&, const dynamic_array<PPtr<Shader>>&, bool, Shader*)
    {
        const TestShaderRecipe& recipe = Recipe();
        RuntimeShader* form = KAVRI_NEW(RuntimeShader, kMemShader)();
        PropertySheet& defaults = form->GetDefaultProperties();
        for (const auto& entry : recipe.floats)
            defaults.SetFloat(PropertyID(entry.first.c_str()), entry.second);
        for (const auto& entry : recipe.vectors)
            defaults.SetVector(PropertyID(entry.first.c_str()), entry.second.data());
        for (const std::string& texture : recipe.textures)
        {
            TexturePropertyNameSet names;
            names.name = PropertyID(texture.c_str());
            ShaderDefaultTextureDesc description;
            description.defaultName = "white";
            defaults.AddTextureProperty(names, &description);
        }
        for (size_t s = 0; s < recipe.subShaderPasses.size(); ++s)
        {
            RuntimeShader::SubShaderFacts facts;
            for (const std::string& pass : recipe.subShaderPasses[s])
                facts.passNames.push_back(EngineString(pass.c_str(), kMemString));
            if (s < recipe.subShaderTags.size())
                for (const auto& tag : recipe.subShaderTags[s])
                    facts.tags.emplace_back(TagID(tag.first.c_str()), TagID(tag.second.c_str()));
            form->GetSubShaderFacts().push_back(std::move(facts));
        }
        for (const std::string& name : recipe.stateProperties)
            form->GetStatePropertyNames().push_back(PropertyID(name.c_str()));
        form->SetRenderQueue(recipe.renderQueue);
        return form;
    }

    std::vector<Object*> m_Objects;
};
