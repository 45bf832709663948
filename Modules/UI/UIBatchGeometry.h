// From sorted elements to what the device draws: batches (runs of one material), draw calls
// (runs that also share textures and clipping, at most 65535 vertices each) with their property
// sheets, one geometry instruction per element, and the writer that copies every submesh into the
// canvas's interleaved vertex buffer and 16-bit index buffer.
#pragma once

#include "Modules/UI/UIBatchTypes.h"

#include <cstdint>

class CanvasBatchData;

struct BuildBatchesArgs
{
    uint8_t color[4];
    uint8_t isLinear;
    UIBatchBuildContext* context;
    CanvasBatchData* batchData;
};

// Appends batches, reuses or appends draw calls, writes count instructions and sets the bounds.
void BuildBatches(CanvasBatchData& data, const UIRenderElement* sorted, UIGeometryInstruction* instructions, int32_t count,
    const float canvasColor[4], bool isLinear);
void BuildBatchesJob(void* args);

// The writer: run by the device once it has mapped the canvas's buffers (UIGeometryJobData).
void WriteBatchGeometryJob(void* jobData);
// The vertex and index writes of one build into plain memory, for the writer and its tests:
// vertexCapacity and indexCapacity in vertices and indices; nothing beyond them is written.
void WriteUIGeometry(const UIGeometryInstruction* instructions, int32_t count, int32_t channelFlags, int32_t stride, bool isLinear,
    void* vertices, uint32_t vertexCapacity, void* indices, uint32_t indexCapacity);

// Clamped to [0, 1] and quantized with floor(v * 255 + 0.5); NaN gives 0.
inline uint8_t UnitFloatToByteClamped(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(int32_t(value * 255.0f + 0.5f));
}
