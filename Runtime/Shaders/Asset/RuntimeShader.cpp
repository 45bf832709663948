// RuntimeShader: what exists of the runtime form before runtime construction.
#include "Runtime/Shaders/Asset/RuntimeShader.h"

#include "Runtime/Memory/Allocation.h"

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

RuntimeShader* CreateRuntimeShader(SerializedShader&, const dynamic_array<PPtr<Shader>>&, bool, Shader*)
{
    return nullptr;
}

void DestroyRuntimeShader(RuntimeShader* runtimeShader)
{
    if (runtimeShader != nullptr)
        KAVRI_DELETE(runtimeShader, kMemShader);
}
