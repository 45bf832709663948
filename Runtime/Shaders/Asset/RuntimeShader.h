// RuntimeShader: the runtime form a Shader draws with. Runtime construction does not exist yet, so
// CreateRuntimeShader answers null and every Shader resolves to the shared error runtime form;
// what exists here is what the Shader itself reads of it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <vector>

class Shader;
class ShaderPass;
struct SerializedShader;

class RuntimeShader
{
public:
    RuntimeShader() = default;
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // -1: the global limit applies.
    int32_t GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int32_t lod, Shader* shader);
    // Chooses the subshader for the current limits; shader null names "Unknown" in messages.
    void UpdateSelection(Shader* shader);
    int32_t GetSelectedSubShaderIndex() const { return m_SelectedSubShader; }
    int32_t GetSubShaderCount() const { return m_SubShaderCount; }
    // Removes the subshaders the device cannot run any more; the number left.
    int32_t RemoveUnsupportedSubShaders() { return m_SubShaderCount; }
    // The first pass tagged as a shadow caster, null when there is none.
    ShaderPass* FindShadowCasterPass(int32_t* outPassIndex) const
    {
        *outPassIndex = 0;
        return nullptr;
    }

    // The named dependencies of the parsed form: role name ("from") and the shader that fills it.
    void AddDependency(const EngineString& from, const EngineString& to);
    // The shader name of the pair whose role name has the same bytes, or null.
    const EngineString* FindDependency(const char* roleName) const;

private:
    struct Dependency
    {
        EngineString from;
        EngineString to;
    };
    std::vector<Dependency> m_Dependencies;
    int32_t m_MaximumLOD = -1;
    int32_t m_SelectedSubShader = 0;
    int32_t m_SubShaderCount = 0;
};

// A runtime form with at least one subshader, or null when nothing of the shader (fallbacks
// included) can run on this device. The caller owns the result (label Shader).
RuntimeShader* CreateRuntimeShader(SerializedShader& parsedForm, const dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
typedef RuntimeShader* (*CreateRuntimeShaderFunction)(SerializedShader& parsedForm, const dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
// Null restores the engine's own construction.
void SetCreateRuntimeShaderFunctionForTests(CreateRuntimeShaderFunction function);
void DestroyRuntimeShader(RuntimeShader* runtimeShader);
