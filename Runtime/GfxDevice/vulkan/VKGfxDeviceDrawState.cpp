// The fixed-function state, viewport and scissor of every recording device, kept in its
// VKDrawState: the engine's rectangles count rows from the bottom of the target, the draw state
// flips them against the bound target, and the render-target state reads the flipped viewport
// (whole-target clears become load actions).
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>

void VulkanGfxDeviceBase::CreateDrawState(VKUploadRing* constantRing)
{
    DestroyDrawState();
    const uint32_t alignment = std::max<uint32_t>(1, uint32_t(GetVulkanPhysicalDeviceLimits().minUniformBufferOffsetAlignment));
    m_DrawState = KAVRI_NEW(VKDrawState, kMemGfxDevice)(constantRing, alignment, GetGraphicsCaps().vulkanCaps.hasWireframe);
    CreateDrawUnits();
}

void VulkanGfxDeviceBase::DestroyDrawState()
{
    DestroyDrawUnits();
    if (m_DrawState != nullptr)
        KAVRI_DELETE(m_DrawState, kMemGfxDevice);
    m_DrawState = nullptr;
}

void VulkanGfxDeviceBase::OnRenderTargetsChanged()
{
    if (m_DrawState == nullptr || m_RenderTargetState == nullptr)
        return;
    m_DrawState->ReapplyViewportAndScissor(VKDrawTarget{true, GetCurrentTargetHeight()}, m_RenderTargetState->GetKey());
    m_Viewport = m_DrawState->GetDeviceViewport();
}

void VulkanGfxDeviceBase::SetBlendState(const DeviceBlendState* state)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetBlendState(state);
}

void VulkanGfxDeviceBase::SetRasterState(const DeviceRasterState* state)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetRasterState(state);
}

void VulkanGfxDeviceBase::SetDepthState(const DeviceDepthState* state)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetDepthState(state);
}

void VulkanGfxDeviceBase::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetStencilState(state, uint32_t(stencilRef));
}

void VulkanGfxDeviceBase::SetViewport(const RectInt& rect)
{
    if (m_DrawState == nullptr)
        return;
    m_DrawState->SetViewport(rect);
    m_Viewport = m_DrawState->GetDeviceViewport();
}

const RectInt& VulkanGfxDeviceBase::GetViewport() const
{
    static const RectInt kNoViewport = {0, 0, 0, 0};
    return m_DrawState != nullptr ? m_DrawState->GetViewport() : kNoViewport;
}

void VulkanGfxDeviceBase::SetScissorRect(const RectInt& rect)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetScissorRect(rect);
}

void VulkanGfxDeviceBase::DisableScissor()
{
    if (m_DrawState != nullptr)
        m_DrawState->DisableScissor();
}

bool VulkanGfxDeviceBase::IsScissorEnabled() const
{
    return m_DrawState != nullptr && (m_DrawState->GetFlags() & kDrawStateScissorEnabled) != 0;
}

RectInt VulkanGfxDeviceBase::GetScissorRect() const
{
    return m_DrawState != nullptr ? m_DrawState->GetScissorRect() : RectInt{0, 0, 0, 0};
}
