// SubShader: the passes of one alternative of a shader (held by reference), its tags and level of
// detail, and what the selection derives from its passes: rendering paths, forward-lighting
// flags, shadow casting and its own render queue.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/Asset/ShaderPass.h"

#include <cstdint>

class Shader;

// Rendering paths: bit numbers of a subshader's path mask.
enum RenderPath : int32_t
{
    kRenderPathVertex = 0,
    kRenderPathVertexLightmapped = 1,
    kRenderPathForward = 2,
    kRenderPathPrePass = 3,
    kRenderPathDeferred = 4,
    kRenderPathMotionVectors = 5,
    kRenderPathCount = 6,
    kRenderPathNone = 6,
};
// The path of a pass type, kRenderPathNone when it belongs to none.
int32_t GetPassTypeRenderPath(int32_t passType);

class SubShader
{
public:
    SubShader();
    // Releases every pass once.
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Takes the caller's reference on the pass.
    void AddPass(ShaderPass* pass);
    int32_t GetPassCount() const { return m_PassCount; }
    ShaderPass* GetPass(int32_t index) const { return m_Passes[size_t(index)]; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    ShaderTagID GetTag(ShaderTagID tag) const;
    int32_t GetLOD() const { return m_LOD; }
    void SetLOD(int32_t lod) { m_LOD = lod; }

    // Shares the source's passes (one reference each) and copies tags, lod, shadow casting and
    // the shadow-caster index; the derived values wait for the next UpdateFlags.
    void CopyFrom(const SubShader& source);
    SubShader* Clone() const;
    // Shader only names messages (null: "Unknown").
    void UpdateFlags(Shader* shader);
    // False: the subshader cannot run (passes removed so far stay removed).
    bool RemoveUnsupportedPasses(const EngineString& shaderName);

    int32_t GetPathMask() const { return m_PathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool HasForwardBaseWithFlag() const { return m_HasForwardBaseWithFlag; }
    bool ForwardAddNeedsShadows() const { return m_ForwardAddNeedsShadows; }
    bool HasLightingPathPasses() const { return m_HasLightingPathPasses; }
    bool CastsShadows() const { return m_CastsShadows; }
    int32_t GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }

private:
    void RemovePassAt(int32_t index);
    int32_t FindShadowCasterPassIndex() const;

    dynamic_array<ShaderPass*> m_Passes;
    int32_t m_PassCount;
    ShaderTagMap m_Tags;
    int32_t m_LOD;
    int32_t m_PathMask;
    bool m_HasForwardAddPass;
    bool m_HasForwardBaseWithFlag;
    bool m_ForwardAddNeedsShadows;
    bool m_HasLightingPathPasses;
    bool m_CastsShadows;
    int32_t m_ShadowCasterPass;
    int32_t m_RenderQueue;
};

// Queue texts: a queue name ("Background", "Geometry", "AlphaTest", "Transparent", "Overlay", any
// letter case) alone or followed by a signed decimal offset. False leaves queue unchanged.
bool ParseRenderQueue(const EngineString& text, int32_t& queue);
// "Shader %s uses undefined Queue: '%s'" with the shader's instance id (0 and "Unknown" for null).
void ReportUndefinedRenderQueue(Shader* shader, const EngineString& text);
