// The material's reads of its shader's runtime form.
#include "Runtime/Shaders/Materials/MaterialShaderFacts.h"

#include "Runtime/Shaders/Asset/RuntimeShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

namespace
{
    const RuntimeShader::SubShaderFacts* ActiveSubShader(Shader* shader)
    {
        RuntimeShader* form = GetMaterialRuntimeForm(shader);
        if (form == nullptr)
            return nullptr;
        const int32_t index = form->GetSelectedSubShaderIndex();
        const auto& subShaders = form->GetSubShaderFacts();
        return index >= 0 && size_t(index) < subShaders.size() ? &subShaders[size_t(index)] : nullptr;
    }

    int32_t FindTag(const RuntimeShader::SubShaderFacts& subShader, int32_t tag)
    {
        for (const auto& entry : subShader.tags)
            if (entry.first == tag)
                return entry.second;
        return 0;
    }
}

RuntimeShader* GetMaterialRuntimeForm(Shader* shader)
{
    return shader != nullptr ? shader->GetRuntimeShader() : nullptr;
}

const PropertySheet* GetShaderDefaultProperties(Shader* shader)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    return form != nullptr ? &form->GetDefaultProperties() : nullptr;
}

int32_t GetShaderRenderQueue(Shader* shader)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    return form != nullptr ? form->GetRenderQueue() : 2000;
}

int32_t GetShaderPassCount(Shader* shader)
{
    const RuntimeShader::SubShaderFacts* subShader = ActiveSubShader(shader);
    return subShader != nullptr ? int32_t(subShader->passNames.size()) : 0;
}

int32_t GetShaderPassCountOfSubShader(Shader* shader, int32_t subShader)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    if (form == nullptr || subShader < 0 || size_t(subShader) >= form->GetSubShaderFacts().size())
        return 0;
    return int32_t(form->GetSubShaderFacts()[size_t(subShader)].passNames.size());
}

const char* GetShaderPassName(Shader* shader, int32_t pass)
{
    const RuntimeShader::SubShaderFacts* subShader = ActiveSubShader(shader);
    if (subShader == nullptr || pass < 0 || size_t(pass) >= subShader->passNames.size())
        return nullptr;
    return subShader->passNames[size_t(pass)].c_str();
}

int32_t FindShaderTagValue(Shader* shader, int32_t tag, bool searchAllSubShaders)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    if (form == nullptr)
        return 0;
    if (!searchAllSubShaders)
    {
        const RuntimeShader::SubShaderFacts* subShader = ActiveSubShader(shader);
        return subShader != nullptr ? FindTag(*subShader, tag) : 0;
    }
    for (const auto& subShader : form->GetSubShaderFacts())
        if (const int32_t value = FindTag(subShader, tag))
            return value;
    return 0;
}

bool ShaderStateReadsProperty(Shader* shader, int32_t name)
{
    RuntimeShader* form = GetMaterialRuntimeForm(shader);
    if (form == nullptr)
        return false;
    for (int32_t id : form->GetStatePropertyNames())
        if (id == name)
            return true;
    return false;
}
