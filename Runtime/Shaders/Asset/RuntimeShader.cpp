// RuntimeShader: what exists of the runtime form before runtime construction.
#include "Runtime/Shaders/Asset/RuntimeShader.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <cstring>

RuntimeShader::RuntimeShader()
    : m_DefaultProperties(PropertySheet::CreateStandalone(kMemShader))
    , m_StatePropertyNames(kMemDynamicArray)
{
}

RuntimeShader::~RuntimeShader()
{
    m_DefaultProperties->Release();
}

void RuntimeShader::SetMaximumLOD(int32_t lod, Shader* shader)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    UpdateSelection(shader);
}

void RuntimeShader::UpdateSelection(Shader*)
{
    // One subshader at most to choose from until runtime construction fills them in.
    m_SelectedSubShader = 0;
}

void RuntimeShader::AddDependency(const EngineString& from, const EngineString& to)
{
    m_Dependencies.push_back(Dependency{from, to});
}

const EngineString* RuntimeShader::FindDependency(const char* roleName) const
{
    const size_t length = std::strlen(roleName);
    for (const Dependency& dependency : m_Dependencies)
        if (dependency.from.size() == length && std::memcmp(dependency.from.c_str(), roleName, length) == 0)
            return &dependency.to;
    return nullptr;
}

namespace
{
    RuntimeShader* ConstructNothing(SerializedShader&, const dynamic_array<PPtr<Shader>>&, bool, Shader*)
    {
        return nullptr;
    }
    CreateRuntimeShaderFunction s_CreateRuntimeShader = ConstructNothing;
}

void SetCreateRuntimeShaderFunctionForTests(CreateRuntimeShaderFunction function)
{
    s_CreateRuntimeShader = function != nullptr ? function : ConstructNothing;
}

RuntimeShader* CreateRuntimeShader(SerializedShader& parsedForm, const dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader)
{
    return s_CreateRuntimeShader(parsedForm, dependencies, shaderIsBaked, shader);
}

void DestroyRuntimeShader(RuntimeShader* runtimeShader)
{
    if (runtimeShader != nullptr)
        KAVRI_DELETE(runtimeShader, kMemShader);
}
