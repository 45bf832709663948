// The intermediate renderer list.
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"

#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderer.h"

void IntermediateRenderers::Clear(bool)
{
    // The list owns what it queued: each renderer is destroyed through its deleting destructor,
    // which hands its block back to its kind's pool.
    for (IntermediateRenderer* renderer : m_Renderers)
        delete renderer;
    m_Renderers.clear();
    m_SceneNodes.clear();
}

void IntermediateRenderers::FreeMemory()
{
    m_Renderers.clear_dealloc();
    m_SceneNodes.clear_dealloc();
}
