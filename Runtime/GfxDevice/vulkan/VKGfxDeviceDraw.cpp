// Programs and draws of every recording device: the current program's draw description in the
// draw state (its parameter stream applied, resources bound from the texture manager), dynamic
// geometry and range draws recorded, after the draw preparation, through the apply step with the
// program's own pipelines.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDrawRanges.h"
#include "Runtime/GfxDevice/vulkan/VKDraws.h"
#include "Runtime/GfxDevice/vulkan/VKDeviceConstantBuffers.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineStateRecord.h"
#include "Runtime/GfxDevice/vulkan/VKProgramBinding.h"
#include "Runtime/GfxDevice/vulkan/VKProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetState.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <optional>

namespace
{
// Turns program setup and geometry into recorded draws for core and job devices alike.
// CreateDrawUnits must run first, as it makes the state that the other calls share.
// SetShadersThreadable then makes a program current in m_DrawState and describes it in
// m_BoundProgram, which SetShaderPropertiesCopied reads to lay further values over it.
// InvalidateAppliedState drops remembered binds when recording starts afresh. Dynamic geometry
// comes back through the callback here into DrawRanges, which prepares the pass before it records.
void DrawDynamicRanges(void* context, const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices,
    uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t)
{
    static_cast<VulkanGfxDeviceBase*>(context)->DrawRanges(streams, streamCount, indices, indexSize, ranges, rangeCount, declaration);
}
}

// Reads m_IsJobDevice, m_Context and m_RenderPassCache, so these must be set before the call.
void VulkanGfxDeviceBase::CreateDrawUnits()
{
    // Makes the call repeatable: units left from an earlier creation are freed instead of leaked.
    DestroyDrawUnits();
    m_AppliedState = KAVRI_NEW(VKPipelineStateRecord, kMemGfxDevice)();
    m_AppliedState->Reset();
    m_BoundProgram = KAVRI_NEW(VKBoundProgram, kMemGfxDevice)();
    // One cache for the device: job devices ask the core device's, so a layout gets one
    // declaration whichever thread draws it first.
    if (!m_IsJobDevice)
        m_VertexLayouts = KAVRI_NEW(VKVertexLayoutCache, kMemGfxDevice)();
    m_PipelineDevice = KAVRI_NEW(VKPipelineDeviceState, kMemGfxDevice)();
    const GraphicsCapsVulkan& caps = GetGraphicsCaps().vulkanCaps;
    *m_PipelineDevice = {};
    // The handles and capabilities are copied once, so a later change to the context or the caps
    // does not reach pipelines until the units are created again.
    m_PipelineDevice->device = m_Context->device;
    m_PipelineDevice->pipelineCache = U64ToHandle<VkPipelineCache>(GetProgramPipelineCache());
    m_PipelineDevice->renderPasses = m_RenderPassCache;
    m_PipelineDevice->maxVertexInputBindingStride = GetVulkanPhysicalDeviceLimits().maxVertexInputBindingStride;
    m_PipelineDevice->hasIndependentBlend = caps.hasIndependentBlend;
    m_PipelineDevice->hasLogicOp = caps.hasLogicOp;
    m_PipelineLookup = KAVRI_NEW(VKPipelineLookup, kMemGfxDevice)();
    // The lookup keeps a pointer to m_PipelineDevice and no copy, so the two must be created and
    // destroyed together.
    m_PipelineLookup->device = m_PipelineDevice;
    CreateDrawCalls();
}

void VulkanGfxDeviceBase::DestroyDrawUnits()
{
    // The draw calls were created last, on top of the units below, so they are taken down first.
    DestroyDrawCalls();
    if (m_AppliedState != nullptr)
        KAVRI_DELETE(m_AppliedState, kMemGfxDevice);
    if (m_BoundProgram != nullptr)
        KAVRI_DELETE(m_BoundProgram, kMemGfxDevice);
    // Null on a job device, which borrows the core device's cache and so must not free it.
    if (m_VertexLayouts != nullptr)
        KAVRI_DELETE(m_VertexLayouts, kMemGfxDevice);
    if (m_PipelineDevice != nullptr)
        KAVRI_DELETE(m_PipelineDevice, kMemGfxDevice);
    if (m_PipelineLookup != nullptr)
        KAVRI_DELETE(m_PipelineLookup, kMemGfxDevice);
    // Cleared because the other methods test these pointers to learn whether the units exist, and
    // because a second destroy must find nothing to delete.
    m_AppliedState = nullptr;
    m_BoundProgram = nullptr;
    m_VertexLayouts = nullptr;
    m_PipelineDevice = nullptr;
    m_PipelineLookup = nullptr;
}

// Only the pointers are stored, and DestroyDrawUnits does not delete them, so the managers must
// outlive their use here. Call this before CreateDynamicGeometryBuffer, which hands the vertex
// ring on to the new buffer.
void VulkanGfxDeviceBase::ShareManagers(VKBufferManager* buffers, VKTextureManager* textures, VKUploadRing* vertexRing)
{
    m_BufferManager = buffers;
    m_TextureManager = textures;
    m_VertexUploadRing = vertexRing;
}

void VulkanGfxDeviceBase::InvalidateAppliedState()
{
    // A new command buffer or pass has none of the earlier binds.
    if (m_AppliedState != nullptr)
        m_AppliedState->Invalidate();
    if (m_DrawState == nullptr)
        return;
    // Descriptor sets are bound per command buffer, so each one has to count as changed or the
    // next draw would rely on binds that are gone.
    m_DrawState->GetDescriptors().MarkAllSetsDirty();
    // Pipelines are made for the pass and subpass being recorded; the render-target state builds
    // the pass's key when it begins.
    if (m_RenderTargetState != nullptr && m_RenderTargetState->IsPassOpen())
    {
        VKPipelineKey& key = m_DrawState->GetPipelineState().key;
        key.renderPass = m_RenderTargetState->GetKey();
        // Replaces only the subpass bits and keeps the other flags. If the mask were 0x0F, flags
        // 0xA1 and subpass 2 would give 0xA0 | 0x02 = 0xA2. Masking the subpass as well stops a
        // large number from spilling into the other flags.
        key.flags = uint8_t((key.flags & ~kPipelineKeySubpassMask) | (m_RenderTargetState->GetSubpass() & kPipelineKeySubpassMask));
    }
}

// The three untyped arguments are parallel arrays with one entry per shader stage; the records and
// values may be null as a whole or per entry. The index of the chosen program selects its record
// and its value stream.
void VulkanGfxDeviceBase::SetShadersThreadable(const void* programSetup, const void* parameterBuffers, const void* parameters)
{
    if (m_DrawState == nullptr || m_BoundProgram == nullptr)
        return;
    GpuProgram* const* programs = static_cast<GpuProgram* const*>(programSetup);
    const GpuProgramParameters* const* records = static_cast<const GpuProgramParameters* const*>(parameterBuffers);
    const uint8_t* const* values = static_cast<const uint8_t* const*>(parameters);
    int32_t entry = -1;
    // The first Vulkan program wins, since the loop stops once entry is set: with entries null,
    // Vulkan, Vulkan the result is 1. A null array leaves entry at -1.
    for (int32_t i = 0; programs != nullptr && i < kShaderStageEntryCount && entry < 0; ++i)
        if (programs[i] != nullptr && programs[i]->GetImplementation() == kGpuProgramKindVulkan)
            entry = i;
    // Placeholders and programs that cannot draw leave no program current: their draws are skipped.
    if (entry < 0 || !BindDrawProgram(*static_cast<GpuProgramVK*>(programs[entry]), *m_BoundProgram))
    {
        // Passing no program replaces the previous one, so later draws cannot go out with the
        // shaders of an earlier pass.
        m_DrawState->SetupProgram(0, nullptr, nullptr, nullptr, m_NextFenceValue);
        return;
    }
    const GpuProgramParameters* params = records != nullptr ? records[entry] : nullptr;
    const uint8_t* stream = values != nullptr ? values[entry] : nullptr;
    // The bindings serve this setup only: kept on the stack rather than allocated every draw.
    std::optional<VKDrawResourceBindings> bindings;
    // Without a texture manager no bindings object is made, and m_BoundProgram->bindings is set to
    // null below.
    if (m_TextureManager != nullptr)
        bindings.emplace(*m_DrawState, *m_TextureManager, m_CurrentCommandBuffer);
    // These fields are filled before SetupProgram, which receives the draw description held inside
    // the same m_BoundProgram. The parameter record stays set afterwards, because
    // SetShaderPropertiesCopied needs it.
    m_BoundProgram->parameters = params;
    m_BoundProgram->drawState = m_DrawState;
    m_BoundProgram->bindings = bindings.has_value() ? &*bindings : nullptr;
    // A missing record or a prepared size of zero or less becomes 0, so a negative size never
    // turns into a huge size_t.
    m_BoundProgram->streamSize = params != nullptr && params->GetPreparedSize() > 0 ? size_t(params->GetPreparedSize()) : 0;
    m_BoundProgram->fenceValue = m_NextFenceValue;
    m_DrawState->SetupProgram(0, &m_BoundProgram->draw, params, stream, m_NextFenceValue);
    // The bindings live on this function's stack, so the pointer is cleared before they go out of
    // scope.
    m_BoundProgram->bindings = nullptr;
}

void VulkanGfxDeviceBase::SetShaderPropertiesCopied(const PropertySheet& properties)
{
    // What a caller sets after applying the pass (a blit's source texture and its scale and
    // offset) goes over the current program's values, read through its parameter record.
    if (m_DrawState == nullptr || m_BoundProgram == nullptr || m_TextureManager == nullptr || properties.GetEntryCount() == 0)
        return;
    const VKDrawProgram* current = m_DrawState->GetProgram();
    // The parameter record in m_BoundProgram describes one program only. If the draw state's
    // current program is another, or none, the values would be written by the wrong layout, so
    // nothing is applied.
    if (current == nullptr || current->program == nullptr || current->program != m_BoundProgram->program ||
        m_BoundProgram->parameters == nullptr)
        return;
    // The sheet's values are first laid out as a stream in the record's format, the form
    // ApplyProgramParameters reads. The stream is temporary and must last until that call returns.
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    m_BoundProgram->parameters->PrepareValuesFromSheet(&properties, stream);
    VKDrawResourceBindings bindings(*m_DrawState, *m_TextureManager, m_CurrentCommandBuffer);
    const ConstantBufferWriter writer = {&m_DrawState->GetConstantBuffers(), m_NextFenceValue, -1};
    // The variant stays the one the pass chose.
    uint64_t variantMask = 0;
    // Writes straight into the current constant buffers and bindings without a new SetupProgram,
    // so values that the sheet does not override can stay as the pass set them.
    ApplyProgramParameters(*m_BoundProgram->program, *m_BoundProgram->parameters, writer, bindings, stream.data(), stream.size(),
        variantMask);
}

GpuProgram* VulkanGfxDeviceBase::CreateGpuProgram(int32_t programType, const dynamic_array<uint8_t>& code, GpuProgramCreationData& data)
{
    return GfxDevice::CreateGpuProgram(programType, code, data);
}

// References to the program are dropped before the base class frees it; the order matters because
// m_BoundProgram and the draw state hold plain pointers.
void VulkanGfxDeviceBase::DestroyGpuProgram(GpuProgram* program)
{
    if (m_BoundProgram != nullptr && m_BoundProgram->program == program)
    {
        // The draw state must not keep a freed program current.
        if (m_DrawState != nullptr)
            m_DrawState->SetupProgram(0, nullptr, nullptr, nullptr, m_NextFenceValue);
        // Also keeps a new program that happens to be allocated at the same address from being
        // taken for the bound one.
        m_BoundProgram->program = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

// Stages other than vertex and fragment report false without the draw state being asked.
bool VulkanGfxDeviceBase::IsShaderActive(ShaderStage stage) const
{
    // The draw state counts shader types from 1 (vertex, fragment, ...).
    if (stage != kShaderVertex && stage != kShaderFragment)
        return false;
    return m_DrawState != nullptr && m_DrawState->HasStage(int32_t(stage) + 1);
}

void VulkanGfxDeviceBase::UpdateConstantBuffer(int32_t bufferID, int32_t size, const void* data, int32_t dataSize)
{
    // A dataSize of 0 is let through, but a negative one is refused: cast to uint32_t, -1 would
    // become 4294967295 bytes.
    if (m_DrawState != nullptr && size > 0 && dataSize >= 0)
        VKUpdateConstantBuffer(m_DrawState->GetConstantBuffers(), m_NextFenceValue, bufferID, size, data, uint32_t(dataSize));
}

void VulkanGfxDeviceBase::RemapConstantBuffers(const int32_t* oldBindings, const int32_t* newBindings, int32_t count, int32_t)
{
    // Callers pass flat integer arrays that are read below as name and size pairs, so a count of 3
    // covers six integers in each array. The assertion stops the build if the struct's size no
    // longer matches that layout.
    static_assert(sizeof(ConstantBufferName) == 2 * sizeof(int32_t), "a name id and a size");
    if (m_DrawState == nullptr || oldBindings == nullptr || newBindings == nullptr || count <= 0)
        return;
    VKReplaceConstantBufferList(m_DrawState->GetConstantBuffers(), m_NextFenceValue,
        reinterpret_cast<const ConstantBufferName*>(oldBindings), reinterpret_cast<const ConstantBufferName*>(newBindings), count);
}

void VulkanGfxDeviceBase::SetStageTextures(ShaderStage, int32_t count, const SamplerTextureBinding* bindings)
{
    if (m_DrawState == nullptr || m_TextureManager == nullptr || bindings == nullptr || count <= 0)
        return;
    // Made for this call only, and tied to the command buffer current at this moment, so it must
    // not be kept for a later one.
    VKDrawResourceBindings resources(*m_DrawState, *m_TextureManager, m_CurrentCommandBuffer);
    resources.SetTextures(uint32_t(count), bindings);
}

void VulkanGfxDeviceBase::SetTextures(ShaderStage stage, int32_t count, const GfxTextureBinding* textures)
{
    if (textures == nullptr || count <= 0)
        return;
    dynamic_array<SamplerTextureBinding> bindings(kMemTempAlloc);
    // Each entry starts from the default binding, so fields that the loop does not set still have
    // defined values.
    bindings.resize_initialized(size_t(count), SamplerTextureBinding{});
    for (int32_t i = 0; i < count; ++i)
    {
        bindings[size_t(i)].textureUnit = uint32_t(textures[i].bindPoint);
        bindings[size_t(i)].samplerIndex = uint32_t(textures[i].samplerBindPoint);
        bindings[size_t(i)].textureID = int32_t(textures[i].textureID);
    }
    // The temporary array is freed on return, so the bindings have to be consumed within this
    // call.
    SetStageTextures(stage, count, bindings.data());
}

// Returns null when there is no layout, no cache or no core device, so callers must be ready for a
// missing declaration.
VertexDeclaration* VulkanGfxDeviceBase::GetVertexDeclaration(const void* channelLayout)
{
    if (m_IsJobDevice)
    {
        VulkanGfxDevice* core = GetVulkanGfxDevice();
        // The comparison with this prevents endless recursion should a device flagged as a job
        // device also be the registered core device.
        return core != nullptr && core != this ? core->GetVertexDeclaration(channelLayout) : nullptr;
    }
    return m_VertexLayouts != nullptr && channelLayout != nullptr ? m_VertexLayouts->GetVertexDeclaration(channelLayout) : nullptr;
}

void VulkanGfxDeviceBase::SyncGraphicsJobs()
{
    // Called where no job device draws: the declarations made since the last merge join the
    // lock-free map.
    if (m_VertexLayouts != nullptr)
        m_VertexLayouts->MergeNewDeclarations();
}

DynamicGeometryBuffer* VulkanGfxDeviceBase::CreateDynamicGeometryBuffer()
{
    // The buffer gets this device as the callback's context, so its draws are recorded by the
    // device that created it. DrawDynamicRanges casts the context back to VulkanGfxDeviceBase, the
    // type passed here. The device must outlive the buffer.
    const VKDynamicGeometryDevice device = {DrawDynamicRanges, nullptr, this, 0, nullptr};
    return KAVRI_NEW(VKDynamicGeometryBuffer, m_MemLabel)(m_VertexUploadRing, m_NextFenceValue, device);
}

void VulkanGfxDeviceBase::DrawRanges(const VKDrawStream* streams, uint32_t streamCount, const VKDrawStream& indices, uint32_t indexSize,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration)
{
    // The count is tested first so that an empty draw does not run the pass preparation. When the
    // preparation fails, nothing is recorded and the draw is dropped.
    if (rangeCount <= 0 || !BeginDrawInPass())
        return;
    m_Draws->DrawStreamRanges(streams, streamCount, declaration, indices, indexSize, ranges, rangeCount);
}
