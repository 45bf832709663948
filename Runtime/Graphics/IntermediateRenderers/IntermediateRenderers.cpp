// The intermediate renderer list.
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"

#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneRendererEntry entry = {};
    entry.sceneCullingMask = renderer->GetSceneCullingMask();
    entry.provider = renderer;
    entry.layer = renderer->GetLayer();
    entry.staticIndex = -1;
    entry.dynamicOccludee = 1;
    entry.flags = kSceneRendererEnabled;
    entry.lodGroupWord = uint32_t(renderer->GetTypeByte() >> kProviderCastShadowsShift) << kSceneRendererShadowShift;
    m_Nodes.push_back(entry);
    m_Bounds.push_back(renderer->PeekTransformInfo().worldAABB);
}

IntermediateRenderer* IntermediateRenderers::GetRenderer(size_t index) const
{
    return static_cast<IntermediateRenderer*>(m_Nodes[index].provider);
}

void IntermediateRenderers::Resize(size_t n)
{
    if (n >= m_Nodes.size())
        return;
    // The list owns what it queued: each dropped renderer is destroyed through its deleting
    // destructor, which hands its block back to its kind's pool.
    for (size_t i = n; i < m_Nodes.size(); ++i)
        delete GetRenderer(i);
    m_Nodes.resize_uninitialized(n);
    m_Bounds.resize_uninitialized(n);
}

void IntermediateRenderers::FreeMemory()
{
    m_Nodes.clear_dealloc();
    m_Bounds.clear_dealloc();
}
