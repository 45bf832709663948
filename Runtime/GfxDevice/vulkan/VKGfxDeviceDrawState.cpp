// The fixed-function state, viewport and scissor of every recording device, kept in its
// VKDrawState: the engine's rectangles count rows from the bottom of the target, the draw state
// flips them against the bound target, and the render-target state reads the flipped viewport
// (whole-target clears become load actions).
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKStateCaches.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>

// Rebuilds the draw state from scratch, so it can be called again with another constant ring. The
// old state goes first, and the draw units are made last, once the new draw state exists and has
// its device-dependent settings.
void VulkanGfxDeviceBase::CreateDrawState(VKUploadRing* constantRing)
{
    DestroyDrawState();
    // The limit is a 64-bit size, narrowed here to 32 bits. The lower bound of 1 keeps a reported
    // 0 from becoming the alignment: 0 gives 1, while 256 stays 256.
    const uint32_t alignment = std::max<uint32_t>(1, uint32_t(GetVulkanPhysicalDeviceLimits().minUniformBufferOffsetAlignment));
    m_DrawState = KAVRI_NEW(VKDrawState, kMemGfxDevice)(constantRing, alignment, GetGraphicsCaps().vulkanCaps.hasWireframe);
    m_DrawState->GetConstantBuffers().SetKeepsUnchangedBindings(VulkanSeparatesVertexUniforms(GetVulkanPhysicalDeviceProperties().deviceType));
    m_KeepsBoundStreams = VulkanKeepsBoundVertexStreams(GetVulkanPhysicalDeviceProperties().deviceType);
    CreateDrawUnits();
}

void VulkanGfxDeviceBase::DestroyDrawState()
{
    // The reverse of the creation order: the draw units go while the draw state is still there.
    DestroyDrawUnits();
    if (m_DrawState != nullptr)
        KAVRI_DELETE(m_DrawState, kMemGfxDevice);
    // A null draw state is what the setters and getters below test for, and it makes a second
    // destroy harmless to the pointer.
    m_DrawState = nullptr;
}

// Places the kept viewport and scissor again for the target now bound, since both the flip and the
// height can change with it. BeginGraphicsJob calls this before it sets the job's own rectangles,
// so that those are placed against the continued target.
void VulkanGfxDeviceBase::OnRenderTargetsChanged()
{
    if (m_DrawState == nullptr || m_RenderTargetState == nullptr)
        return;
    // The engine's rectangles run bottom-up. The back buffer and render textures drawn without a
    // vertical flip hold their rows top-down, so rectangles are flipped against them; a render
    // texture drawn flipped already holds its rows bottom-up.
    RenderSurfaceBase* surface = GetActiveColorSurface(0).object;
    // In a depth-only pass there is no first color surface, so the depth surface decides the row
    // order.
    if (surface == nullptr)
        surface = GetActiveDepthSurface().object;
    // No surface at all counts as flipped. Flipping changes where a rectangle starts: one at y 10
    // and 20 high in a target 100 high begins at row 100 - 10 - 20 = 70 counted from the top.
    const bool flipped = surface == nullptr || surface->backBuffer != 0 || (surface->flags & kSurfaceFlippedRows) != 0;
    m_DrawState->ReapplyViewportAndScissor(VKDrawTarget{flipped, GetCurrentTargetHeight()}, m_RenderTargetState->GetKey());
    // m_Viewport copies the device-side rectangle, so it has to be read again after each call that
    // can move it, here and in SetViewport.
    m_Viewport = m_DrawState->GetDeviceViewport();
}

// A device without caches of its own borrows the core device's, so both then get their state
// objects from the same place. The result is null when neither has any, which the four Create
// functions below pass on as a null state.
VKStateCaches* VulkanGfxDeviceBase::StateCaches() const
{
    if (m_StateCaches != nullptr)
        return m_StateCaches;
    const VulkanGfxDeviceBase* core = GetVulkanGfxDevice();
    return core != nullptr ? core->m_StateCaches : nullptr;
}

const DeviceBlendState* VulkanGfxDeviceBase::CreateBlendState(const GfxBlendState& state)
{
    VKStateCaches* caches = StateCaches();
    return caches != nullptr ? caches->CreateBlendState(state) : nullptr;
}

const DeviceDepthState* VulkanGfxDeviceBase::CreateDepthState(const GfxDepthState& state)
{
    VKStateCaches* caches = StateCaches();
    return caches != nullptr ? caches->CreateDepthState(state) : nullptr;
}

const DeviceStencilState* VulkanGfxDeviceBase::CreateStencilState(const GfxStencilState& state)
{
    VKStateCaches* caches = StateCaches();
    return caches != nullptr ? caches->CreateStencilState(state) : nullptr;
}

const DeviceRasterState* VulkanGfxDeviceBase::CreateRasterState(const GfxRasterState& state)
{
    VKStateCaches* caches = StateCaches();
    return caches != nullptr ? caches->CreateRasterState(state) : nullptr;
}

void VulkanGfxDeviceBase::SetSRGBWrite(bool enable)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetSRGBWrite(enable);
}

bool VulkanGfxDeviceBase::GetSRGBWrite()
{
    return m_DrawState != nullptr && (m_DrawState->GetFlags() & kDrawStateSRGBWrite) != 0;
}

// The base class is told whether or not a draw state exists, so its own record does not depend on
// one. SetGlobalDepthBias does the same.
void VulkanGfxDeviceBase::SetInvertCulling(bool invert)
{
    NullGfxDevice::SetInvertCulling(invert);
    if (m_DrawState != nullptr)
        m_DrawState->SetInvertCulling(invert);
}

void VulkanGfxDeviceBase::SetForcedCullMode(int32_t mode)
{
    // The range test comes before the narrowing: 0 to 2 are forced as given, and -1 or 3 turns
    // forcing off. Without the test, 256 would wrap to 0 and force a mode.
    if (m_DrawState != nullptr)
        m_DrawState->SetForcedCullMode(mode >= 0 && mode <= 2 ? uint8_t(mode) : kNoForcedCullMode);
}

void VulkanGfxDeviceBase::SetWireframe(bool wireframe)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetWireframe(wireframe);
}

bool VulkanGfxDeviceBase::GetWireframe() const
{
    // Read from the pipeline key, so the answer follows what pipelines are looked up with rather
    // than a separate copy of the last request.
    return m_DrawState != nullptr && (m_DrawState->GetKey().flags & kPipelineKeyWireframe) != 0;
}

void VulkanGfxDeviceBase::SetNegativeScaleWinding(bool negative, uint32_t)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetNegativeScaleWinding(negative);
}

void VulkanGfxDeviceBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    NullGfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (m_DrawState != nullptr)
        m_DrawState->SetGlobalDepthBias(bias, slopeBias);
}

void VulkanGfxDeviceBase::AdjustProjectionMatrixForDevice(Matrix4x4f& matrix, bool apiStyle, bool flipY)
{
    // The flip is inverted on the way to the base class: a caller's true arrives there as false,
    // and the reverse.
    NullGfxDevice::AdjustProjectionMatrixForDevice(matrix, apiStyle, !flipY);
}

void VulkanGfxDeviceBase::SetInvertProjectionMatrix(bool invert)
{
    // The qualified call goes straight to GfxDevice, bypassing any override in NullGfxDevice,
    // unlike the other forwarding setters here.
    GfxDevice::SetInvertProjectionMatrix(invert);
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
    // The reference value keeps its bits in the cast, so -1 is handed on as 0xFFFFFFFF.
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

// Gives the engine's rectangle, not the flipped one in m_Viewport. ExecuteRenderJobs relies on
// this: it reads the rectangle here and the job devices pass it to SetViewport, which would flip
// an already flipped one a second time.
const RectInt& VulkanGfxDeviceBase::GetViewport() const
{
    // Static because a reference is returned: the fallback has to outlive the call.
    static const RectInt kNoViewport = {0, 0, 0, 0};
    return m_DrawState != nullptr ? m_DrawState->GetViewport() : kNoViewport;
}

void VulkanGfxDeviceBase::SetScissorRect(const RectInt& rect)
{
    if (m_DrawState != nullptr)
        m_DrawState->SetScissorRect(rect);
}

// Job devices are reused, so BeginGraphicsJob calls either this or SetScissorRect; otherwise the
// scissor of an earlier job would stay in force.
void VulkanGfxDeviceBase::DisableScissor()
{
    if (m_DrawState != nullptr)
        m_DrawState->DisableScissor();
}

bool VulkanGfxDeviceBase::IsScissorEnabled() const
{
    return m_DrawState != nullptr && (m_DrawState->GetFlags() & kDrawStateScissorEnabled) != 0;
}

// Without a draw state the rectangle is all zeros, so ask IsScissorEnabled whether a scissor
// applies instead of testing for an empty one.
RectInt VulkanGfxDeviceBase::GetScissorRect() const
{
    return m_DrawState != nullptr ? m_DrawState->GetScissorRect() : RectInt{0, 0, 0, 0};
}
