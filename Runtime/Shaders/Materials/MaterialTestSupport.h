// Test-only: shaders built from a recipe (default values, passes, tags, queue, the properties a
// render state reads) through the real runtime construction on a program-making test device,
// materials owned by a scope, and the class registration the tests need.
#pragma once

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Tools/DataWriter/ShaderData.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Builds shaders and materials for tests straight from data in the test and deletes them when the
// test's scope ends. A recipe becomes a parsed shader form, the form is written into shader file
// data and serialized to bytes, and a fresh Shader reads those bytes and is then loaded.
// Everything made or taken over is appended to one list, which the scope's destructor deletes from
// the back. The type registry must be filled before the first object is produced, so the scope's
// constructor sees to the registration, which can be called again without effect once both records
// and indices exist.
inline void EnsureMaterialClassesRegistered()
{
    // A missing GameObject record is taken to mean that no core class is registered yet. When the
    // records exist but Material has no valid index, only the index assignment is run.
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

// What a test shader declares.
struct TestShaderRecipe
{
    std::vector<std::pair<std::string, float>> floats;
    std::vector<std::pair<std::string, std::vector<float>>> vectors;
    std::vector<std::string> textures;
    // A recipe that sets nothing still gives one subshader with the single pass FORWARD.
    std::vector<std::vector<std::string>> subShaderPasses{{"FORWARD"}};
    // Matched to subShaderPasses by index: a shorter list leaves the later subshaders without
    // tags, and surplus entries are ignored.
    std::vector<std::vector<std::pair<std::string, std::string>>> subShaderTags{{}};
    // Float properties that the first pass's culling reads.
    std::vector<std::string> stateProperties;
};

// Properties are appended as floats, then vectors, then textures, whatever order the test had in
// mind; subshaders and their passes keep the order of the recipe.
inline SerializedShader ParsedFormOf(const char* name, const TestShaderRecipe& recipe)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    for (const auto& entry : recipe.floats)
    {
        SerializedProperty property;
        property.m_Name = entry.first.c_str();
        property.m_Type = 2;
        property.m_DefValue[0] = entry.second;
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    for (const auto& entry : recipe.vectors)
    {
        SerializedProperty property;
        property.m_Name = entry.first.c_str();
        property.m_Type = 1;
        // Stops at four components. A shorter vector leaves the remaining ones as
        // SerializedProperty sets them up, and a longer one is cut off.
        for (size_t i = 0; i < 4 && i < entry.second.size(); ++i)
            property.m_DefValue[i] = entry.second[i];
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    for (const std::string& texture : recipe.textures)
    {
        SerializedProperty property;
        property.m_Name = texture.c_str();
        property.m_Type = 4;
        property.m_DefTexture.m_DefaultName = "white";
        property.m_DefTexture.m_TexDim = 2;
        parsed.m_PropInfo.m_Props.push_back(property);
    }
    for (size_t s = 0; s < recipe.subShaderPasses.size(); ++s)
    {
        SerializedSubShader subShader;
        for (const std::string& passName : recipe.subShaderPasses[s])
        {
            SerializedPass pass = TestPass(passName.c_str());
            // m_Passes is still empty only while the first pass is being built, so this must stay
            // ahead of the push_back. Just stateProperties[0] is used, and just in the first
            // subshader.
            if (s == 0 && subShader.m_Passes.empty() && !recipe.stateProperties.empty())
                pass.m_State.culling = TestProperty(recipe.stateProperties[0].c_str());
            subShader.m_Passes.push_back(pass);
        }
        if (s < recipe.subShaderTags.size())
            for (const auto& tag : recipe.subShaderTags[s])
                SetTestTag(subShader.m_Tags, tag.first.c_str(), tag.second.c_str());
        parsed.m_SubShaders.push_back(subShader);
    }
    return parsed;
}

class TestShaders
{
public:
    TestShaders() { EnsureMaterialClassesRegistered(); }
    ~TestShaders()
    {
        // Backwards, so a material goes before the shader it was made with. Members are destroyed
        // after this body, so m_Device is still there during the deletions.
        for (size_t i = m_Objects.size(); i-- > 0;)
            DeleteObject(m_Objects[i]);
    }

    Shader* MakeShader(const char* name, const TestShaderRecipe& recipe) { return MakeShaderFromParsedForm(name, ParsedFormOf(name, recipe)); }

    // For tests that adjust the parsed form (pass tags) before the shader is read.
    Shader* MakeShaderFromParsedForm(const char* name, const SerializedShader& parsedForm)
    {
        ShaderFileData data;
        data.m_Name = name;
        data.m_ParsedForm = parsedForm;
        data.AddPlatform(uint32_t(GetShaderCompilerPlatform(kGfxRendererVulkan)), BuildShaderProgramBlob({}));
        Shader* shader = static_cast<Shader*>(ProduceObject(&kTypeRecordObject, &kTypeRecordShader, 0, kMemShader, kCreateObjectDefault));
        // OnLoaded works on what this read filled in, so the two calls must keep their order.
        ReadWithStreamTransfer(*shader, TransferToBytes(data, false, 0));
        shader->OnLoaded();
        m_Objects.push_back(shader);
        return shader;
    }

    // The shader may be null, which gives a material without one.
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
        // Hand over each object once: a second entry would make the destructor delete it twice.
        m_Objects.push_back(object);
        return object;
    }

    // Deletes an object of the scope's before the scope ends, as a test that outlives it needs.
    void Delete(Object* object)
    {
        // Taken off the list before it is deleted, so the destructor does not meet the dead
        // pointer.
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
        DeleteObject(object);
    }

    // The recording device installed for the scope.
    ProgramTestDevice& Device() { return m_Device.device; }

private:
    ScopedProgramTestDevice m_Device;
    std::vector<Object*> m_Objects;
};
