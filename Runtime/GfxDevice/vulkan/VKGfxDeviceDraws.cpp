// The draw calls of every recording device through VKDraws: each draw first runs the preparation
// (the pending pass, the built-in matrices, the constant buffers committed to the descriptor
// sets, the framebuffer inputs of the current subpass), then records engine-buffer, vertex-less and
// indirect draws with the program's pipelines.
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"

#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKDraws.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
VulkanGfxDeviceBase& DeviceOf(void* device)
{
    // The cast from void* adjusts nothing, so the pointer must have been stored as a
    // VulkanGfxDeviceBase*, as CreateDrawCalls does with this.
    return *static_cast<VulkanGfxDeviceBase*>(device);
}

VKDrawRecording DrawRecordingOf(void* device)
{
    return DeviceOf(device).CurrentDrawRecording();
}

bool BeginPendingPass(void* device)
{
    // Entering the pass already cleared what was applied and marked the sets dirty.
    DeviceOf(device).EnterPassForNextDraw();
    return false;
}

void BindFramebufferInputsOf(void* device)
{
    DeviceOf(device).BindFramebufferInputs();
}

uint64_t NextFenceValueOf(void* device)
{
    return DeviceOf(device).GetNextFenceValue();
}

// The callback CurrentDrawRecording puts into the pipeline source, with m_PipelineLookup as its
// context. A null program yields a null pipeline without hashing the key; otherwise the lookup's
// own hash helper supplies the hash.
VkPipeline ProgramPipeline(void* context, GpuProgramVK* program, const VKPipelineKey& key)
{
    VKPipelineLookup& lookup = *static_cast<VKPipelineLookup*>(context);
    return program != nullptr ? GetProgramPipeline(*program, key, lookup.keyHashes.HashOf(key), *lookup.device) : VK_NULL_HANDLE;
}
}

// Connects VKDraws to this device through plain callbacks, so the same draw code serves core and
// job devices. It also receives the addresses of two members, so it sees later matrix changes
// without being told and must not outlive the device.
void VulkanGfxDeviceBase::CreateDrawCalls()
{
    DestroyDrawCalls();
    VKDrawsDevice device = {};
    device.device = this;
    device.recording = DrawRecordingOf;
    device.beginPendingPass = BeginPendingPass;
    device.bindFramebufferInputs = BindFramebufferInputsOf;
    device.nextFenceValue = NextFenceValueOf;
    device.builtins = &m_Builtins;
    device.changedMatrices = &m_ChangedMatrices;
    m_Draws = KAVRI_NEW(VKDraws, kMemGfxDevice)(device);
}

void VulkanGfxDeviceBase::DestroyDrawCalls()
{
    if (m_Draws != nullptr)
        KAVRI_DELETE(m_Draws, kMemGfxDevice);
    m_Draws = nullptr;
}

// Gathers what a draw records into at the moment of the call. It is built anew each time because
// the command buffer, the program and the render pass can change between draws; a copy kept across
// a submission could name the wrong command buffer.
VKDrawRecording VulkanGfxDeviceBase::CurrentDrawRecording()
{
    VKDrawRecording recording = {};
    recording.commandBuffer = m_CurrentCommandBuffer != nullptr ? m_CurrentCommandBuffer->GetCommandBuffer() : VK_NULL_HANDLE;
    recording.recorder = m_CurrentCommandBuffer;
    recording.draw = m_DrawState;
    recording.applied = m_AppliedState;
    recording.pipelines = VKPipelineSource{ProgramPipeline, m_PipelineLookup};
    const VKDrawProgram* program = m_DrawState != nullptr ? m_DrawState->GetProgram() : nullptr;
    // Stays null while no program is set, as the command buffer handle does while nothing is being
    // recorded.
    recording.providers = program != nullptr && program->program != nullptr ? program->program->layout.providers : nullptr;
    recording.randomWriteWords = nullptr;
    recording.stats = &GetFrameStats();
    recording.keepsBoundStreams = m_KeepsBoundStreams;
    return recording;
}

void VulkanGfxDeviceBase::EnsureDrawCommandBuffer()
{
    // Only the core device acquires the back buffer. A job device was given the acquired image
    // index in BeginGraphicsJob.
    if (VulkanGfxDevice* core = GetVulkanGfxDevice(); core != nullptr && !m_IsJobDevice)
        core->EnsureBackBufferAcquired();
    // Asked for only when there is no command buffer. One already recording is left alone, since
    // leaving its render pass here would break up the pass the draw belongs to.
    if (m_CurrentCommandBuffer == nullptr)
        EnsureOutsideRenderPass();
}

// Enters the pass without counting a draw, so ExecuteRenderJobs can also use it to begin a pending
// pass for its jobs. The counting is in EnterPassForNextDraw.
void VulkanGfxDeviceBase::EnterDrawPass()
{
    EnsureDrawCommandBuffer();
    EnterRecordingState(kVKRecordingInsidePass);
}

void VulkanGfxDeviceBase::EnterPassForNextDraw()
{
    EnsureDrawCommandBuffer();
    // Splits long passes into several submissions when m_DrawsPerSubmission is not 0. The count is
    // raised before the comparison: from 0 with a limit of 100, draws 1 to 100 go through and the
    // 101st first submits those before it. Outside a pass the count still rises, and the split
    // waits for a draw that finds the pass open.
    if (m_DrawsPerSubmission != 0 && ++m_DrawsSinceSubmission > m_DrawsBeforeNextSubmission && m_RecordingState == kVKRecordingInsidePass)
        SubmitDrawsAndContinuePass();
    EnterRecordingState(kVKRecordingInsidePass);
    // Counted after the possible split, so the draw counts toward the command buffer it will be
    // recorded into.
    if (m_DrawsBeforePassEndSubmission != 0)
        ++m_DrawsInCommandBuffer;
}

// Binds the attachments that the program reads as inputs, and does nothing for a program without
// any. The leading :: on the last call picks the free function; without it the name would find
// this member, which takes no arguments.
void VulkanGfxDeviceBase::BindFramebufferInputs()
{
    const VKDrawProgram* program = m_DrawState != nullptr ? m_DrawState->GetProgram() : nullptr;
    if (program == nullptr || program->program == nullptr || program->program->framebufferInputs.empty() ||
        m_RenderTargetState == nullptr)
        return;
    const dynamic_array<FramebufferInput>& inputs = program->program->framebufferInputs;
    // Read at each draw because the subpass can advance within a pass, and the acquired image can
    // differ from frame to frame.
    const VKFramebufferInputTarget target = {&m_RenderTargetState->GetDescription(), m_RenderTargetState->GetSurfaces(),
        m_RenderTargetState->GetSubpass(), GetAcquiredImageIndex()};
    ::BindFramebufferInputs(*m_DrawState, inputs.data(), uint32_t(inputs.size()), target, m_CurrentCommandBuffer);
}

// Tested before anything is begun, so a draw without a usable program opens no pass and acquires
// no back buffer.
bool VulkanGfxDeviceBase::CanDraw() const
{
    return m_Draws != nullptr && m_DrawState != nullptr && m_DrawState->GetProgram() != nullptr &&
           m_DrawState->GetProgram()->program != nullptr;
}

bool VulkanGfxDeviceBase::BeginDrawInPass()
{
    if (!CanDraw())
        return false;
    EnterDrawPass();
    // Checked again after entering, because the draw may be recorded only if a command buffer is
    // there and the pass is really open. Otherwise the caller drops the draw silently.
    return m_CurrentCommandBuffer != nullptr && m_RecordingState == kVKRecordingInsidePass;
}

// Unlike BeginDrawInPass, true here does not promise an open pass, only a command buffer. VKDraws
// enters the pass later through BeginPendingPass.
bool VulkanGfxDeviceBase::BeginIndirectDraw()
{
    if (!CanDraw())
        return false;
    // The argument buffer's barrier goes ahead of a pass the draw begins: only a command buffer
    // is made sure of here.
    EnsureDrawCommandBuffer();
    return m_CurrentCommandBuffer != nullptr;
}

void VulkanGfxDeviceBase::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    // The count is tested first, so an empty call leaves a pending pass pending. DrawProcedural
    // and DrawProceduralIndexed do the same with their counts.
    if (rangeCount > 0 && BeginDrawInPass())
        m_Draws->DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration, channelMask);
}

void VulkanGfxDeviceBase::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
    VertexDeclaration* declaration, uint32_t, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    // The draw counts lie in the argument buffer, so there is nothing to test here for an empty
    // draw. The unnamed parameter, the channel mask in DrawBuffers, is not used.
    if (BeginIndirectDraw())
        m_Draws->DrawBuffersIndirect(indexBuffer, streams, streamCount, declaration, int32_t(topology), arguments, byteOffset);
}

void VulkanGfxDeviceBase::DrawProcedural(GfxPrimitiveType topology, int32_t vertexCount, int32_t instanceCount)
{
    // Only the vertex count is tested; the instance count is passed on as given.
    if (vertexCount > 0 && BeginDrawInPass())
        m_Draws->DrawNullGeometry(int32_t(topology), vertexCount, instanceCount);
}

void VulkanGfxDeviceBase::DrawProceduralIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (BeginIndirectDraw())
        m_Draws->DrawNullGeometryIndirect(int32_t(topology), arguments, byteOffset);
}

void VulkanGfxDeviceBase::DrawProceduralIndexed(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int32_t indexCount,
    int32_t instanceCount, int32_t firstIndex)
{
    if (indexCount > 0 && BeginDrawInPass())
        m_Draws->DrawNullGeometryIndexed(int32_t(topology), indexBuffer, indexCount, instanceCount, firstIndex);
}

void VulkanGfxDeviceBase::DrawProceduralIndexedIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments,
    uint32_t byteOffset)
{
    if (BeginIndirectDraw())
        m_Draws->DrawNullGeometryIndexedIndirect(int32_t(topology), indexBuffer, arguments, byteOffset);
}
