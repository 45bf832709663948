// The Light component's command buffers: the effect renderers' per-event lists, kept by the
// component from the first request until it goes.
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"

RenderEventCommandBuffers& LightComponent::GetCommandBuffers()
{
    return AcquireCommandBuffers(m_CommandBuffers, kMemRenderer);
}

bool LightComponent::HasCommandBuffers() const
{
    return ::HasCommandBuffers(m_CommandBuffers);
}

void LightComponent::ReleaseCommandBuffers()
{
    DestroyCommandBuffers(m_CommandBuffers, kMemRenderer);
}
