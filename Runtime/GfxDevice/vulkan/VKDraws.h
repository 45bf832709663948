// The draw calls of a Vulkan recording device: the preparation every draw runs first (the pending
// render pass, the built-in matrices, the constant buffers, the framebuffer inputs), draws of
// engine buffers and draw ranges, draws without vertex buffers (the vertex stage makes its own
// positions), the indirect draws reading their arguments from a buffer, and the end of the
// frame's job work. The device hands in what it owns through VKDrawsDevice and forwards its
// draw operations here; the recording itself is RecordDrawRanges.
#pragma once

#include "Runtime/GfxDevice/vulkan/VKDrawRanges.h"

#include <cstdint>

class GfxBuffer;
class VKDynamicGeometryBuffer;
struct GfxBuiltinState;
struct VertexDeclaration;
struct VertexStreamSource;

// What the draw calls take of the recording device. Each callback gets `device`.
struct VKDrawsDevice
{
    void* device;
    // The pieces the current command buffer records with; asked after the pending pass began.
    VKDrawRecording (*recording)(void* device);
    // Begins the render pass the render-target state holds pending (and, with the submission
    // thread, takes the command buffer's recording kind); true when one began. Null: none is ever
    // pending.
    bool (*beginPendingPass)(void* device);
    // Binds the current subpass's framebuffer inputs for the acquired back-buffer image; null when
    // the device has none to bind.
    void (*bindFramebufferInputs)(void* device);
    // The fence value of the submission being recorded (stamps the constant-buffer storage).
    uint64_t (*nextFenceValue)(void* device);
    // The GfxDevice base's transforms and its changed-matrices word (kGfxViewMatrixChanged,
    // kGfxProjectionMatrixChanged).
    GfxBuiltinState* builtins;
    uint32_t* changedMatrices;
};

class VKDraws
{
public:
    explicit VKDraws(const VKDrawsDevice& device) : m_Device(device) {}

    // Runs before every draw; answers the pieces the draw records with.
    VKDrawRecording PrepareDraw();

    // Ranges of streams already resolved to handles (the dynamic geometry's chunks): the winding
    // flip and the preparation as for every draw, then the recording.
    void DrawStreamRanges(const VKDrawStream* streams, uint32_t streamCount, const VertexDeclaration* declaration,
        const VKDrawStream& indices, uint32_t indexSize, const DrawBuffersRange* ranges, int32_t rangeCount);
    // indexBuffer null: every range is drawn unindexed. Null streams bind a null handle.
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexSize, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask);
    // One draw whose counts are read by the GPU at byteOffset of the argument buffer; nothing is
    // recorded without an argument buffer holding memory, or (reported once) when the arguments at
    // the offset lie outside it or the offset is not a multiple of 4.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        VertexDeclaration* declaration, int32_t topology, GfxBuffer* arguments, uint32_t byteOffset);
    // Draws without vertex buffers; negative counts draw nothing.
    void DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount);
    void DrawNullGeometryIndexed(int32_t topology, GfxBuffer* indexBuffer, int32_t indexCount, int32_t instanceCount,
        int32_t firstIndex);
    void DrawNullGeometryIndirect(int32_t topology, GfxBuffer* arguments, uint32_t byteOffset)
    {
        DrawBuffersIndirect(nullptr, nullptr, 0, nullptr, topology, arguments, byteOffset);
    }
    void DrawNullGeometryIndexedIndirect(int32_t topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t byteOffset)
    {
        DrawBuffersIndirect(indexBuffer, nullptr, 0, nullptr, topology, arguments, byteOffset);
    }

private:
    // Draws flip their winding with the projection; then the preparation.
    VKDrawRecording BeginDraw();
    void WriteBuiltinMatrices(VKDrawState& draw);

    VKDrawsDevice m_Device;
};

// The index size a buffer's description gives (4 for 32-bit indices, else 2).
uint32_t VKIndexSizeOf(const GfxBuffer& indexBuffer);

// What the end of the frame's job work takes of the core device.
struct VKEndFrameJobsDevice
{
    void* device;
    void (*ensureBackBufferAcquired)(void* device);
    // The GfxDevice base's wait for the frame's job fences.
    void (*waitForFrameJobs)(void* device);
    uint64_t (*currentFenceValue)(void* device);
    int32_t threadingMode;
    // Null: no dynamic geometry buffer yet.
    VKDynamicGeometryBuffer* dynamicGeometry;
};

// The back buffer is acquired, the jobs are waited for; in threading mode 4 the dynamic geometry
// buffer starts its next frame here (in the other modes that happens at present).
void VKEndFrameJobs(const VKEndFrameJobsDevice& device);
