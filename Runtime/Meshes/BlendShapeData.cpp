/*
 * Copies, empties and validates blend shape records. The validator walks from the outside in,
 * channels to frames to deltas to mesh vertices, and stops at the first broken range. The load
 * step turns that reason into a logged error and empties the whole record, so a mesh keeps all its
 * shapes or none.
 */
#include "Runtime/Meshes/BlendShapeData.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

void BlendShapeData::CopyFrom(const BlendShapeData& source)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&source == this)
        return;
    Clear();
    vertices.reserve(source.vertices.size());
    vertices.assign(source.vertices.begin(), source.vertices.end());
    shapes.reserve(source.shapes.size());
    shapes.assign(source.shapes.begin(), source.shapes.end());
    channels.reserve(source.channels.size());
    channels.assign(source.channels.begin(), source.channels.end());
    fullWeights.reserve(source.fullWeights.size());
    fullWeights.assign(source.fullWeights.begin(), source.fullWeights.end());
}

const char* FindBlendShapeDataError(const BlendShapeData& data, uint32_t vertexCount)
{
    if (data.shapes.size() != data.fullWeights.size())
        return "the frame and full weight counts differ";
    uint64_t nextFrame = 0;
    for (const MeshBlendShapeChannel& channel : data.channels)
    {
        // Channels must tile the frames in order from 0: (0, 1) then (1, 2) moves nextFrame
        // through 1 to 3. Frames left after the last channel are accepted.
        if (channel.frameIndex < 0 || channel.frameCount < 0 || uint64_t(channel.frameIndex) != nextFrame ||
            uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > data.shapes.size())
            return "a channel's frame range is outside the frames";
        nextFrame = uint64_t(channel.frameIndex) + uint64_t(channel.frameCount);
    }
    for (const MeshBlendShape& shape : data.shapes)
    {
        // Summed in 64 bits, because 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
        if (uint64_t(shape.firstVertex) + uint64_t(shape.vertexCount) > data.vertices.size())
            return "a frame's vertex range is outside the deltas";
    }
    for (const BlendShapeVertex& vertex : data.vertices)
    {
        if (vertex.index >= vertexCount)
            return "a delta's vertex index is outside the mesh";
    }
    return nullptr;
}

bool ValidateBlendShapeDataAfterLoad(BlendShapeData& data, uint32_t vertexCount, int32_t instanceID)
{
    const char* error = FindBlendShapeDataError(data, vertexCount);
    if (error == nullptr)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message), "Mesh blend shapes are invalid (%s) and were removed", error);
    ErrorStringObject(message, instanceID);
    data.Clear();
    return false;
}
