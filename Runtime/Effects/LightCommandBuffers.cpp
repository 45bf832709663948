// The Light component's command buffers: the effect renderers' per-event lists, kept by the
// component from the first request until it goes.
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Memory/Allocation.h"

RenderEventCommandBuffers& LightComponent::GetCommandBuffers()
{
    if (m_CommandBuffers == nullptr)
        m_CommandBuffers = KAVRI_NEW(RenderEventCommandBuffers, kMemRenderer)(kMemRenderer);
    return *m_CommandBuffers;
}

bool LightComponent::HasCommandBuffers() const
{
    return m_CommandBuffers != nullptr && m_CommandBuffers->GetCommandBufferCount() > 0;
}

void LightComponent::ReleaseCommandBuffers()
{
    if (m_CommandBuffers != nullptr)
        KAVRI_DELETE(m_CommandBuffers, kMemRenderer);
    m_CommandBuffers = nullptr;
}
