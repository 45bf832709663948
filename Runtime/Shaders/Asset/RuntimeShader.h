// RuntimeShader: the runtime form a Shader draws with. Runtime construction does not exist yet, so
// CreateRuntimeShader answers null and every Shader resolves to the shared error runtime form;
// what exists here is what the Shader itself reads of it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <utility>
#include <vector>

class PropertySheet;
class Shader;
class ShaderPass;
struct SerializedShader;

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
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

    // What materials read of the form: the default value of every declared property, the queue,
    // the property ids the render states read and, per subshader, its pass names and tags.
    struct SubShaderFacts
    {
        std::vector<EngineString> passNames;
        // Tag id -> value id, sorted by tag id.
        std::vector<std::pair<int32_t, int32_t>> tags;
    };
    PropertySheet& GetDefaultProperties() const { return *m_DefaultProperties; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    void SetRenderQueue(int32_t queue) { m_RenderQueue = queue; }
    dynamic_array<int32_t>& GetStatePropertyNames() { return m_StatePropertyNames; }
    const dynamic_array<int32_t>& GetStatePropertyNames() const { return m_StatePropertyNames; }
    std::vector<SubShaderFacts>& GetSubShaderFacts() { return m_SubShaderFacts; }
    const std::vector<SubShaderFacts>& GetSubShaderFacts() const { return m_SubShaderFacts; }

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
    int32_t m_RenderQueue = 2000;
    PropertySheet* m_DefaultProperties;
    dynamic_array<int32_t> m_StatePropertyNames;
    std::vector<SubShaderFacts> m_SubShaderFacts;
};

// A runtime form with at least one subshader, or null when nothing of the shader (fallbacks
// included) can run on this device. The caller owns the result (label Shader).
RuntimeShader* CreateRuntimeShader(SerializedShader& parsedForm, const dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
typedef RuntimeShader* (*CreateRuntimeShaderFunction)(SerializedShader& parsedForm, const dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
// Null restores the engine's own construction.
void SetCreateRuntimeShaderFunctionForTests(CreateRuntimeShaderFunction function);
void DestroyRuntimeShader(RuntimeShader* runtimeShader);
