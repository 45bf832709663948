// RuntimeShader: the form a Shader draws with, built from its parsed form: subshaders (its own,
// then those of its fallback), the subshader in use overall and per rendering path, the render
// queue, the level-of-detail limit, the default property values and the named dependencies.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Asset/SubShader.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstdint>
#include <vector>

class PropertySheet;
class Shader;
class ShaderPass;
struct SerializedPass;
struct SerializedShader;
struct SerializedSubShader;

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
    // Chooses the subshaders for the current limits; shader null names "Unknown" in messages.
    void UpdateSelection(Shader* shader);
    int32_t GetSelectedSubShaderIndex() const { return m_SelectedSubShader; }
    int32_t GetSubShaderCount() const { return int32_t(m_SubShaders.size()); }
    SubShader& GetSubShader(int32_t index) const { return *m_SubShaders[size_t(index)]; }
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    int32_t GetPathSubShader(int32_t path) const { return m_PathSubShader[path]; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    // The subshader's own queue, else the shader's.
    int32_t GetSubShaderQueue(int32_t index) const;
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    int32_t GetDisableBatching() const { return m_DisableBatching; }
    bool HasLightingPathPasses() const { return m_HasLightingPathPasses; }
    const dynamic_array<int32_t>& GetStatePropertyNames() const { return m_StatePropertyNames; }
    const PropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    const EngineString& GetName() const { return m_Name; }
    const EngineString& GetFallbackName() const { return m_FallbackName; }
    int32_t GetRemovedSubShaderCount() const { return int32_t(m_RemovedSubShaders.size()); }

    // Moves the subshaders that cannot run to the removed list; the number left.
    int32_t RemoveUnsupportedSubShaders();
    void DeleteUnsupportedSubShaders();
    void AppendFallback(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced);
    void ResolveDependencies(const SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced);

    // The first shadow-caster pass of any subshader with its index there; null and 0 without one.
    ShaderPass* FindShadowCasterPass(int32_t* outPassIndex) const;
    ShaderTagID GetTagValue(ShaderTagID tag, bool selectedOnly) const;
    // A copy of the default values (alignment 16, the label).
    PropertySheet* CreatePropertySheet(MemLabel label) const;
    void CacheDeviceStatesForAllPasses(int32_t key, const PropertySheet* local, const PropertySheet* global);

    // The named dependencies of the parsed form: role name ("from") and the shader that fills it.
    void AddDependency(const EngineString& from, const EngineString& to);
    // The shader name of the pair whose role name has the same bytes, or null.
    const EngineString* FindDependency(const char* roleName) const;

private:
    friend RuntimeShader* BuildRuntimeShader(SerializedShader&, dynamic_array<PPtr<Shader>>&, bool, Shader*);

    struct Dependency
    {
        EngineString from;
        EngineString to;
    };
    std::vector<SubShader*> m_SubShaders;
    std::vector<SubShader*> m_RemovedSubShaders;
    int32_t m_PathSubShader[kRenderPathCount];
    int32_t m_SelectedSubShader;
    int32_t m_RenderQueue;
    int32_t m_MaximumLOD;
    bool m_IgnoreProjector;
    int32_t m_DisableBatching;
    bool m_HasLightingPathPasses;
    dynamic_array<int32_t> m_StatePropertyNames;
    PropertySheet* m_DefaultProperties;
    EngineString m_Name;
    EngineString m_CustomEditorName;
    EngineString m_FallbackName;
    std::vector<Dependency> m_Dependencies;
};

// A runtime form with at least one subshader, or null when nothing of the shader (fallbacks
// included) can run on this device. The caller owns the result (label Shader).
RuntimeShader* CreateRuntimeShader(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
typedef RuntimeShader* (*CreateRuntimeShaderFunction)(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& dependencies, bool shaderIsBaked, Shader* shader);
// Null restores the engine's own construction.
void SetCreateRuntimeShaderFunctionForTests(CreateRuntimeShaderFunction function);
void DestroyRuntimeShader(RuntimeShader* runtimeShader);

// Construction steps: never null, possibly without subshaders.
RuntimeShader* BuildRuntimeShader(SerializedShader& parsedForm, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced, Shader* shader);
// Null when the subshader is dropped (a use-pass reference that found nothing).
SubShader* BuildSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& referencedShaders, bool restrictToReferenced, Shader* shader);
// Null for a deferred pass on a device without deferred shading.
ShaderPass* BuildShaderPass(const SerializedPass& serialized, Shader* shader);
ShaderPass* BuildGrabPass(const SerializedPass& serialized);
