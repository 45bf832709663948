// The scriptable render pipeline seam: forwards to the installed implementation.
#include "Runtime/Graphics/ScriptableRenderPipeline.h"

namespace
{
// Holds the caller's pointer, not a copy of the table, so the table has to stay alive while it is
// installed.
const ScriptableRenderPipelineFunctions* s_Functions = nullptr;
}

void SetScriptableRenderPipelineFunctions(const ScriptableRenderPipelineFunctions* functions)
{
    s_Functions = functions;
}

void RenderWithScriptableRenderPipeline(const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData)
{
    // Table and entry are both tested, so a partly filled table is allowed; without the entry the
    // callback is not called from here.
    if (s_Functions != nullptr && s_Functions->renderWithPipeline != nullptr)
        s_Functions->renderWithPipeline(cameras, callback, userData);
}

bool IsScriptableRenderPipelineActive()
{
    return s_Functions != nullptr && s_Functions->isActive != nullptr && s_Functions->isActive();
}

Material* GetDefaultMaterialFromRenderPipeline(DefaultMaterialKind kind)
{
    // The range test comes first: kind 8 or -1 gives null without asking the implementation.
    if (kind < kDefaultMaterial || kind > kDefault2DMaterial || s_Functions == nullptr || s_Functions->getDefaultMaterial == nullptr)
        return nullptr;
    return s_Functions->getDefaultMaterial(kind);
}

Shader* GetDefaultShaderFromRenderPipeline()
{
    return s_Functions != nullptr && s_Functions->getDefaultShader != nullptr ? s_Functions->getDefaultShader() : nullptr;
}
