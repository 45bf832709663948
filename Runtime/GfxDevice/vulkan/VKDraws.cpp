// The draw calls of a Vulkan recording device.
#include "Runtime/GfxDevice/vulkan/VKDraws.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKApplyDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKDrawState.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicGeometry.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/GfxDevice/vulkan/VKVertexDeclaration.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshTopology.h"
#include "Runtime/Settings/LogOnce.h"

namespace
{
// Committed constant buffers go to the draw state's descriptor sets.
class DescriptorConstantBuffers : public ConstantBufferBindings
{
public:
    explicit DescriptorConstantBuffers(VKDescriptorState& descriptors) : m_Descriptors(descriptors) {}
    void SetUniformBuffer(int32_t bindingWord, const VkDescriptorBufferInfo& info, const void* data) override
    {
        m_Descriptors.SetUniformBuffer(uint32_t(bindingWord), info, data);
    }

private:
    // Held by reference, so this object must not outlive the draw state. PrepareDraw makes one on
    // its stack for a single commit.
    VKDescriptorState& m_Descriptors;
};

constexpr uint32_t kMatrixBytes = sizeof(Matrix4x4f);
// Four 32-bit words, 16 bytes; the indexed record below has five words, 20 bytes.
// DrawBuffersIndirect checks its offset against these sizes.
constexpr uint64_t kArgumentBytes = sizeof(VkDrawIndirectCommand);
constexpr uint64_t kIndexedArgumentBytes = sizeof(VkDrawIndexedIndirectCommand);

// A null buffer gives handle 0, which a stream passes on as a null binding and which stands for
// "no index buffer" in the draws below.
uint64_t DrawHandleOf(GfxBuffer* buffer, VKCommandRecorder* recorder)
{
    return buffer != nullptr ? static_cast<VKBuffer*>(buffer)->UseForDraw(recorder) : 0;
}

// The engine's streams as handles for drawing, as many as a pipeline takes; answers their count.
uint32_t ResolveStreams(const VertexStreamSource* streams, int32_t streamCount, VKCommandRecorder* recorder,
    VKDrawStream (&drawStreams)[kMaxPipelineVertexStreams])
{
    if (streams == nullptr || streamCount <= 0)
        return 0;
    // Streams beyond the array's size are dropped. Entries from count on are not written here, so
    // callers must pass the returned count along with the array.
    const uint32_t count = uint32_t(streamCount) > kMaxPipelineVertexStreams ? kMaxPipelineVertexStreams : uint32_t(streamCount);
    for (uint32_t i = 0; i < count; ++i)
        drawStreams[i] = {DrawHandleOf(streams[i].buffer, recorder), 0, streams[i].stride};
    return count;
}
}

uint32_t VKIndexSizeOf(const GfxBuffer& indexBuffer)
{
    // A stride other than 4, zero included, counts as 16-bit indices.
    return indexBuffer.GetDesc().stride == 4 ? 4u : 2u;
}

VKDrawRecording VKDraws::PrepareDraw()
{
    // The pass has to begin before the recording is asked for, because beginning it can change
    // what the command buffer records with.
    const bool passBegan = m_Device.beginPendingPass != nullptr && m_Device.beginPendingPass(m_Device.device);
    VKDrawRecording recording = m_Device.recording(m_Device.device);
    VKDrawState& draw = *recording.draw;
    // What was recorded before the new pass no longer counts as applied, so the coming draw
    // records its pipeline and dynamic state again.
    if (passBegan)
        ClearAppliedState(*recording.applied, draw);

    GfxBuiltinState& builtins = *m_Device.builtins;
    // The product is kept between draws and recomputed when the dirty flag is up. With a view
    // translation of (1, 2, 3) and a world translation of (10, 20, 30), the result translates by
    // (11, 22, 33).
    if (builtins.worldMatrixDirty)
    {
        MultiplyMatrices4x4Scalar(builtins.params.matrices[kShaderMatMatrixV], builtins.worldMatrix, builtins.worldViewMatrix);
        builtins.worldMatrixDirty = 0;
    }
    // This must come before the commit below: the matrices are written into the constant buffers
    // which that commit hands to the descriptor sets.
    WriteBuiltinMatrices(draw);

    DescriptorConstantBuffers bindings(draw.GetDescriptors());
    draw.GetConstantBuffers().CommitConstantBuffers(bindings);
    if (m_Device.bindFramebufferInputs != nullptr)
        m_Device.bindFramebufferInputs(m_Device.device);
    return recording;
}

void VKDraws::WriteBuiltinMatrices(VKDrawState& draw)
{
    const uint32_t changed = *m_Device.changedMatrices;
    *m_Device.changedMatrices = 0;
    if (draw.GetProgram() == nullptr)
        return;
    const GfxBuiltinState& builtins = *m_Device.builtins;
    // A slot left null is skipped by the loop at the end, so the constant buffer keeps what it
    // already holds for that matrix.
    const Matrix4x4f* values[VKDrawState::kBuiltinMatrixCount] = {};
    Matrix4x4f worldToObject;
    values[kBuiltinMatrixSlotObjectToWorld] = &builtins.worldMatrix;
    // The inverse is computed just for programs that read it. It lives in a local declared outside
    // this block because values points at it until the loop below has copied it.
    if (draw.GetBuiltinMatrix(kBuiltinMatrixSlotWorldToObject).used)
    {
        Matrix4x4f::InvertAffine(builtins.worldMatrix, worldToObject);
        values[kBuiltinMatrixSlotWorldToObject] = &worldToObject;
    }
    if ((changed & kGfxViewMatrixChanged) != 0)
    {
        values[kBuiltinMatrixSlotMatrixV] = &builtins.params.matrices[kShaderMatMatrixV];
        values[kBuiltinMatrixSlotMatrixInvV] = &builtins.params.matrices[kShaderMatMatrixInvV];
    }
    if ((changed & kGfxProjectionMatrixChanged) != 0)
        values[kBuiltinMatrixSlotProjection] = &builtins.params.matrices[kShaderMatGlMatrixProjection];
    // The view-projection product depends on both matrices, so a change of either one rewrites it.
    if (changed != 0)
        values[kBuiltinMatrixSlotMatrixVP] = &builtins.params.matrices[kShaderMatMatrixVP];

    const uint64_t fence = m_Device.nextFenceValue(m_Device.device);
    VKConstantBufferState& constants = draw.GetConstantBuffers();
    for (int slot = 0; slot < VKDrawState::kBuiltinMatrixCount; ++slot)
    {
        const VKBuiltinMatrix& matrix = draw.GetBuiltinMatrix(slot);
        if (!matrix.used || values[slot] == nullptr)
            continue;
        for (const VKBuiltinMatrixLocation& location : matrix.locations)
        {
            // A negative offset ends the list of locations, whereas a negative constant buffer
            // index below skips that one location and goes on to the next.
            if (location.offset < 0)
                break;
            if (location.constantBuffer >= 0)
                constants.WriteConstantBuffer(fence, location.constantBuffer, values[slot]->m_Data, kMatrixBytes,
                    uint32_t(location.offset), false);
        }
    }
}

VKDrawRecording VKDraws::BeginDraw()
{
    // The flip is the low bit of invertProjectionMatrix. It is set before the draw is recorded,
    // since it is part of the key the pipeline is looked up with.
    VKDrawRecording recording = m_Device.recording(m_Device.device);
    recording.draw->SetDrawWindingFlip((m_Device.builtins->invertProjectionMatrix & 1) != 0);
    // The caller gets the recording PrepareDraw asked for after the pending pass, not the one
    // fetched above.
    return PrepareDraw();
}

void VKDraws::DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask)
{
    (void)channelMask; // the declaration carries the channels the pipeline reads
    const VKDrawRecording recording = BeginDraw();
    VKDrawStream drawStreams[kMaxPipelineVertexStreams];
    const uint32_t count = ResolveStreams(streams, streamCount, recording.recorder, drawStreams);
    // Handles are resolved with the recorder that BeginDraw returned, so the use is noted on the
    // recorder the draw goes into.
    const VKDrawStream indices = {DrawHandleOf(indexBuffer, recording.recorder), 0, 0};
    RecordDrawRanges(recording, drawStreams, count, static_cast<const VKVertexDeclaration*>(declaration), indices,
        indexBuffer != nullptr && indexSize == 4 ? 4u : 2u, ranges, rangeCount);
}

void VKDraws::DrawStreamRanges(const VKDrawStream* streams, uint32_t streamCount, const VertexDeclaration* declaration,
    const VKDrawStream& indices, uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount)
{
    const VKDrawRecording recording = BeginDraw();
    RecordDrawRanges(recording, streams, streamCount, static_cast<const VKVertexDeclaration*>(declaration), indices, indexSize, ranges,
        rangeCount);
}

void VKDraws::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
    VertexDeclaration* declaration, int32_t topology, GfxBuffer* arguments, uint32_t byteOffset)
{
    if (arguments == nullptr)
        return;
    // The GPU reads four words (five when indexed) there: an offset the buffer does not cover, or
    // one Vulkan cannot take, would be read out of bounds.
    const uint64_t argumentBytes = indexBuffer != nullptr ? kIndexedArgumentBytes : kArgumentBytes;
    // The sum is taken in 64 bits so that an offset near the 32-bit limit cannot wrap. In a
    // 64-byte buffer an unindexed draw at 48 ends exactly at 64 and passes; at 52 it would reach
    // 68 and is refused, as is an indexed draw at 48.
    if ((byteOffset & 3) != 0 || uint64_t(byteOffset) + argumentBytes > arguments->GetBufferSize())
    {
        LogOnce(EngineString("Vulkan: an indirect draw's arguments lie outside their buffer; the draw is skipped"),
            kLogModeScriptingError, 0);
        return;
    }
    // Made ready before the preparation, so that the barrier lands ahead of a pass it begins.
    VKDrawRecording recording = m_Device.recording(m_Device.device);
    VKBufferResource* argumentResource = static_cast<VKBuffer*>(arguments)->AccessBuffer(recording.recorder,
        VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    if (argumentResource == nullptr || argumentResource->GetBuffer() == 0)
        return;
    // The stamp ties the argument memory to the submission that reads it, as it is not among the
    // streams resolved below.
    argumentResource->SetLastUse(recording.recorder->GetFenceValue());

    // The recording is fetched anew because a pass begun here may change the pieces fetched above.
    recording = BeginDraw();
    VKDrawStream drawStreams[kMaxPipelineVertexStreams];
    const uint32_t count = ResolveStreams(streams, streamCount, recording.recorder, drawStreams);
    const VKDrawStream indices = {DrawHandleOf(indexBuffer, recording.recorder), 0, 0};
    // With no range to carry a topology, it has to be set on the draw state before
    // RecordDrawRanges applies that state.
    recording.draw->SetTopology(uint8_t(topology));
    // No ranges: the state is applied, the streams and the index buffer bound, nothing drawn yet.
    if (!RecordDrawRanges(recording, drawStreams, count, static_cast<const VKVertexDeclaration*>(declaration), indices,
            indexBuffer != nullptr ? VKIndexSizeOf(*indexBuffer) : 2u, nullptr, 0))
        return;
    const VkBuffer argumentBuffer = U64ToHandle<VkBuffer>(argumentResource->GetBuffer());
    // Having recorded one draw, the command has no second record to step to, so a stride of 0 is
    // enough.
    if (indices.buffer != 0)
        vk.vkCmdDrawIndexedIndirect(recording.commandBuffer, argumentBuffer, byteOffset, 1, 0);
    else
        vk.vkCmdDrawIndirect(recording.commandBuffer, argumentBuffer, byteOffset, 1, 0);
}

void VKDraws::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    if (vertexCount < 0 || instanceCount < 0)
        return;
    const VKDrawRecording recording = BeginDraw();
    // The index count stays 0 and the vertex count fills the sixth field, so this range draws
    // unindexed.
    const DrawBuffersRange range = {topology, 0, 0, 0, 0, uint32_t(vertexCount), uint32_t(instanceCount), 0};
    RecordDrawRanges(recording, nullptr, 0, nullptr, {0, 0, 0}, 2, &range, 1);
}

void VKDraws::DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
    int32_t firstIndex)
{
    if (indexBuffer == nullptr || indexCount < 0 || instanceCount < 0 || firstIndex < 0)
        return;
    // The start in bytes must fit 32 bits. With 4-byte indices the highest firstIndex that passes
    // is 0x3FFFFFFF, giving 0xFFFFFFFC; with 2-byte indices even the largest int32_t fits.
    const uint32_t indexSize = VKIndexSizeOf(*indexBuffer);
    // The range carries its start in bytes.
    if (uint64_t(firstIndex) * indexSize > UINT32_MAX)
        return;
    const VKDrawRecording recording = BeginDraw();
    const VKDrawStream indices = {DrawHandleOf(indexBuffer, recording.recorder), 0, 0};
    // The index buffer is resolved after the preparation, so a return here leaves the
    // preparation's work done and just records no draw.
    if (indices.buffer == 0)
        return;
    const DrawBuffersRange range = {topology, uint32_t(firstIndex) * indexSize, uint32_t(indexCount), 0, 0, 0, uint32_t(instanceCount), 0};
    RecordDrawRanges(recording, nullptr, 0, nullptr, indices, indexSize, &range, 1);
}

void VKEndFrameJobs(const VKEndFrameJobsDevice& device)
{
    if (device.ensureBackBufferAcquired != nullptr)
        device.ensureBackBufferAcquired(device.device);
    if (device.waitForFrameJobs != nullptr)
        device.waitForFrameJobs(device.device);
    if (device.threadingMode == 4 && device.dynamicGeometry != nullptr)
    {
        // The fence value is set before the new frame starts. The frame counter is advanced in
        // this branch alone, so other modes leave it untouched here.
        device.dynamicGeometry->SetFenceValue(device.currentFenceValue(device.device));
        device.dynamicGeometry->NewFrame(int32_t(AdvanceDynamicGeometryFrame()));
    }
}
