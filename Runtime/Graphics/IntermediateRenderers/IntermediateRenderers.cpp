// The intermediate renderer list.
#include "Runtime/Graphics/IntermediateRenderers/IntermediateRenderers.h"

void IntermediateRenderers::Clear(bool)
{
    // The queued renderers are owned by their pools, which reclaim them at the end of the frame.
    m_Renderers.clear();
    m_SceneNodes.clear();
}

void IntermediateRenderers::FreeMemory()
{
    m_Renderers.clear_dealloc();
    m_SceneNodes.clear_dealloc();
}
