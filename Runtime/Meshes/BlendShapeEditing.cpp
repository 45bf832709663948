// Blend shape look-ups, frame queries and frame appending for scripts, and the four-vertex blend
// of particle emission on skinned meshes.
#include "Runtime/Meshes/BlendShapeEditing.h"

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
// The comparison is strict, so a delta whose length is exactly the epsilon counts as still. A NaN
// length also compares false and counts as still.
bool Moves(const Vector3f& delta)
{
    return Magnitude(delta) > kBlendShapeDeltaEpsilon;
}

// A given array must hold exactly one element per vertex.
bool FitsVertexCount(const BlendShapeDeltaArray& array, uint32_t vertexCount, bool required)
{
    // A missing array passes when it is optional, or when the mesh has no vertices and there is
    // nothing to give.
    if (array.data == nullptr)
        return !required || vertexCount == 0;
    return array.count == vertexCount;
}

bool FitsVertexCount(const BlendShapeDeltaOutput& array, uint32_t vertexCount, bool required)
{
    if (array.data == nullptr)
        return !required || vertexCount == 0;
    return array.count == vertexCount;
}

// The frame's stored deltas, or null when its run lies outside the delta array.
const BlendShapeVertex* FrameVertices(const BlendShapeData& data, const MeshBlendShape& frame)
{
    // Both values are widened before the addition, so where size_t has 64 bits the sum of two
    // 32-bit numbers cannot wrap and slip past the check. An empty run that starts exactly at the
    // end of the array is accepted.
    if (size_t(frame.firstVertex) + size_t(frame.vertexCount) > data.vertices.size())
        return nullptr;
    return data.vertices.data() + frame.firstVertex;
}

// The first stored delta of the frame for the vertex (deltas are sorted by vertex index), or null.
const BlendShapeVertex* FindFrameVertex(const BlendShapeVertex* deltas, uint32_t count, uint32_t vertex)
{
    // Binary search for the first entry not below the vertex. With stored indices 2, 5, 9 and
    // vertex 5, the range [0, 3) tests entry 1 and shrinks to [0, 1), then tests entry 0 and ends
    // with low = 1, which holds 5.
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (deltas[middle].index < vertex)
            low = middle + 1;
        else
            high = middle;
    }
    // When every stored index is smaller, low ends at count, so the bound must be tested before
    // the entry is read.
    return low < count && deltas[low].index == vertex ? deltas + low : nullptr;
}

// Adds the frame's deltas, scaled by factor, to the values already in the arrays, so several
// frames and shapes can add up over repeated calls.
void ApplyFrameToFourVertices(const BlendShapeData& data, const MeshBlendShape& frame, float factor, bool skinNormals,
    const int32_t vertexIndices[4], float positions[12], float normals[12])
{
    // Written as a negated greater-than so that a NaN factor returns here too.
    if (!(factor > kBlendShapeWeightEpsilon))
        return;
    if (factor > 1.0f)
        factor = 1.0f;
    const BlendShapeVertex* deltas = FrameVertices(data, frame);
    if (deltas == nullptr)
        return;
    const bool withNormals = skinNormals && frame.hasNormals && normals != nullptr;
    for (int v = 0; v < 4; ++v)
    {
        // A negative index marks an unused slot. It must be skipped before the cast below, which
        // would turn -1 into 4294967295.
        if (vertexIndices[v] < 0)
            continue;
        // Frames store only vertices that move, so a vertex that is not found simply keeps its
        // values.
        const BlendShapeVertex* delta = FindFrameVertex(deltas, frame.vertexCount, uint32_t(vertexIndices[v]));
        if (delta == nullptr)
            continue;
        // Slot v has its x at v, its y at 4 + v and its z at 8 + v; slot 1 uses elements 1, 5 and
        // 9.
        positions[v] += factor * delta->vertex.x;
        positions[4 + v] += factor * delta->vertex.y;
        positions[8 + v] += factor * delta->vertex.z;
        if (!withNormals)
            continue;
        normals[v] += factor * delta->normal.x;
        normals[4 + v] += factor * delta->normal.y;
        normals[8 + v] += factor * delta->normal.z;
    }
}
}

// Compares whole names, case included, and gives the first match or -1. AddBlendShapeFrame uses
// the result to tell a new shape from one that gains a frame.
int32_t BlendShapeData::GetShapeIndex(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const char* text = channels[i].name.c_str();
        if (text != nullptr && std::strcmp(text, name) == 0)
            return int32_t(i);
    }
    return -1;
}

// Only hashes are compared, so if two names share a hash the first channel is returned.
int32_t BlendShapeData::GetShapeIndexByHash(uint32_t nameHash) const
{
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].nameHash == nameHash)
            return int32_t(i);
    return -1;
}

// Never returns null: a bad index or a name without text gives an empty string.
const char* BlendShapeData::GetShapeName(int32_t index) const
{
    if (index < 0 || size_t(index) >= channels.size() || channels[size_t(index)].name.c_str() == nullptr)
        return "";
    return channels[size_t(index)].name.c_str();
}

// Derives both flags from the stored deltas alone. They are cleared first, so a frame whose run
// lies outside the delta array ends with both false.
void BlendShapeData::RecomputeFrameFlags(MeshBlendShape& frame) const
{
    frame.hasNormals = false;
    frame.hasTangents = false;
    const BlendShapeVertex* deltas = FrameVertices(*this, frame);
    if (deltas == nullptr)
        return;
    for (uint32_t i = 0; i < frame.vertexCount; ++i)
    {
        frame.hasNormals = frame.hasNormals || Moves(deltas[i].normal);
        frame.hasTangents = frame.hasTangents || Moves(deltas[i].tangent);
    }
}

const char* CheckBlendShapeIndex(const BlendShapeData& data, int32_t shapeIndex)
{
    if (shapeIndex < 0 || size_t(shapeIndex) >= data.channels.size())
        return kBlendShapeIndexOutOfRangeMessage;
    return nullptr;
}

const char* CheckBlendShapeFrameIndex(const BlendShapeData& data, int32_t shapeIndex, int32_t frameIndex)
{
    if (const char* error = CheckBlendShapeIndex(data, shapeIndex))
        return error;
    const MeshBlendShapeChannel& channel = data.channels[size_t(shapeIndex)];
    if (frameIndex < 0 || frameIndex >= channel.frameCount)
        return kBlendShapeFrameIndexOutOfRangeMessage;
    // The sum is made in 64 bits because a damaged channel.frameIndex near the 32-bit limit would
    // overflow.
    const int64_t frame = int64_t(channel.frameIndex) + frameIndex;
    if (frame < 0 || size_t(frame) >= data.shapes.size() || size_t(frame) >= data.fullWeights.size())
        return kBlendShapeFrameIndexOutOfRangeMessage;
    return nullptr;
}

const char* GetBlendShapeFrameWeight(const BlendShapeData& data, int32_t shapeIndex, int32_t frameIndex, float& weight)
{
    // Set before the check so that a refused call still leaves a defined value.
    weight = 0.0f;
    if (const char* error = CheckBlendShapeFrameIndex(data, shapeIndex, frameIndex))
        return error;
    weight = data.fullWeights[size_t(data.channels[size_t(shapeIndex)].frameIndex + frameIndex)];
    return nullptr;
}

// Frames can be added only at the end, to a new shape or to the last one, because each shape owns
// one unbroken run of frames. Every refusal happens before the first write to m_Shapes.
const char* Mesh::AddBlendShapeFrame(const char* name, float frameWeight, const BlendShapeDeltaArray& deltaVertices,
    const BlendShapeDeltaArray& deltaNormals, const BlendShapeDeltaArray& deltaTangents)
{
    const uint32_t vertexCount = GetVertexCount();
    if (!FitsVertexCount(deltaVertices, vertexCount, true) || !FitsVertexCount(deltaNormals, vertexCount, false)
        || !FitsVertexCount(deltaTangents, vertexCount, false))
        return kAddBlendShapeArraySizeMessage;
    if (name == nullptr)
        name = "";

    BlendShapeData& data = m_Shapes;
    int32_t shape = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 1;
    const int32_t existing = data.GetShapeIndex(name);
    if (data.channels.empty())
    {
        shape = 0;
    }
    else if (existing < 0)
    {
        // A new shape's frames begin right after the last shape's: if that one starts at 1 and has
        // 2 frames, the new one starts at 3.
        const MeshBlendShapeChannel& last = data.channels.back();
        shape = int32_t(data.channels.size());
        frameIndex = last.frameIndex + last.frameCount;
    }
    else if (size_t(existing) + 1 != data.channels.size())
    {
        // Growing an earlier shape would run into the frames of the shape after it.
        return kBlendShapeNameExistsMessage;
    }
    else
    {
        const MeshBlendShapeChannel& last = data.channels.back();
        shape = existing;
        frameIndex = last.frameIndex;
        frameCount = last.frameCount + 1;
        // Weights must rise strictly within a shape. The negated comparison below also refuses a
        // NaN weight, while a shape's first frame may have any weight.
        const int32_t previous = last.frameIndex + last.frameCount - 1;
        // A shape left without frames by bad data has no previous weight to exceed.
        if (last.frameCount > 0 && previous >= 0 && size_t(previous) < data.fullWeights.size()
            && !(frameWeight > data.fullWeights[size_t(previous)]))
            return kBlendShapeFrameWeightMessage;
    }
    // Index of the new frame in shapes and fullWeights. A last shape starting at 1 with 2 frames
    // gets frameCount 3, so c = 1 + 3 - 1 = 3.
    const int32_t c = frameIndex + frameCount - 1;
    if (c < 0)
        return kBlendShapeFrameIndexOutOfRangeMessage;

    // Both arrays are sized from c rather than pushed to, which keeps them equal in length even if
    // they differed before.
    data.shapes.resize_initialized(size_t(c) + 1, MeshBlendShape{0, 0, false, false});
    data.fullWeights.resize_initialized(size_t(c) + 1, 0.0f);
    MeshBlendShape& frame = data.shapes[size_t(c)];
    // The new run starts at the current end of the delta array shared by all frames.
    frame.firstVertex = uint32_t(data.vertices.size());
    // Going through the vertices in rising order keeps the run sorted, which the binary search in
    // FindFrameVertex needs.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        BlendShapeVertex record;
        record.vertex = deltaVertices.data[i];
        record.normal = deltaNormals.data != nullptr ? deltaNormals.data[i] : Vector3f::zero;
        record.tangent = deltaTangents.data != nullptr ? deltaTangents.data[i] : Vector3f::zero;
        record.index = i;
        // One moving part is enough to store the whole record, including parts that are below the
        // threshold.
        if (Moves(record.vertex) || Moves(record.normal) || Moves(record.tangent))
            data.vertices.push_back(record);
    }
    frame.vertexCount = uint32_t(data.vertices.size()) - frame.firstVertex;
    // Needs firstVertex and vertexCount already set, since it reads the run they describe.
    data.RecomputeFrameFlags(frame);
    data.fullWeights[size_t(c)] = frameWeight;

    if (size_t(shape) == data.channels.size())
        data.channels.push_back(MeshBlendShapeChannel());
    // Taken after the push_back above, which may move the channels in memory.
    MeshBlendShapeChannel& channel = data.channels[size_t(shape)];
    channel.name.AssignWithLabel(name, kMemGeometry);
    channel.nameHash = ComputeCRC32(name, std::strlen(name));
    channel.frameIndex = frameIndex;
    channel.frameCount = frameCount;
    return nullptr;
}

const char* Mesh::GetBlendShapeFrameVertices(int32_t shapeIndex, int32_t frameIndex, const BlendShapeDeltaOutput& deltaVertices,
    const BlendShapeDeltaOutput& deltaNormals, const BlendShapeDeltaOutput& deltaTangents) const
{
    const BlendShapeData& data = m_Shapes;
    if (const char* error = CheckBlendShapeFrameIndex(data, shapeIndex, frameIndex))
        return error;
    const uint32_t vertexCount = GetVertexCount();
    if (!FitsVertexCount(deltaVertices, vertexCount, true) || !FitsVertexCount(deltaNormals, vertexCount, false)
        || !FitsVertexCount(deltaTangents, vertexCount, false))
        return kGetBlendShapeFrameVerticesSizeMessage;

    // The frame lists only moving vertices, so every given output is cleared first; otherwise the
    // others would keep the caller's old values.
    for (const BlendShapeDeltaOutput* output : {&deltaVertices, &deltaNormals, &deltaTangents})
        for (uint32_t i = 0; output->data != nullptr && i < vertexCount; ++i)
            output->data[i] = Vector3f::zero;
    const MeshBlendShape& frame = data.shapes[size_t(data.channels[size_t(shapeIndex)].frameIndex + frameIndex)];
    const BlendShapeVertex* deltas = FrameVertices(data, frame);
    // A run outside the delta array leaves the outputs zero, and the call still succeeds.
    for (uint32_t d = 0; deltas != nullptr && d < frame.vertexCount; ++d)
    {
        const BlendShapeVertex& delta = deltas[d];
        // A stored index past the mesh (data kept by a lenient load) has nowhere to go.
        if (delta.index >= vertexCount)
            continue;
        deltaVertices.data[delta.index] = delta.vertex;
        if (deltaNormals.data != nullptr && frame.hasNormals)
            deltaNormals.data[delta.index] = delta.normal;
        if (deltaTangents.data != nullptr && frame.hasTangents)
            deltaTangents.data[delta.index] = delta.tangent;
    }
    return nullptr;
}

void ApplyBlendShapesToFourVertices(const SkinMeshInfo& info, const int32_t vertexIndices[4], float positions[12], float normals[12])
{
    if (info.blendShapeData == nullptr || info.blendShapeWeights == nullptr)
        return;
    const BlendShapeData& data = *info.blendShapeData;
    const int32_t channelCount = int32_t(data.channels.size());
    for (int32_t s = 0; s < info.blendShapeWeightCount && s < channelCount; ++s)
    {
        const float weight = info.blendShapeWeights[s];
        // Zero, negative and NaN weights all stop here.
        if (!(weight > kBlendShapeWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[size_t(s)];
        // Must come before the code below, which uses channel.frameIndex to step into fullWeights
        // and shapes.
        if (!BlendShapeChannelFramesValid(data, channel))
            continue;
        BlendShapeFrameFactor factors[2];
        const int32_t count = ComputeBlendShapeFrameFactors(data.fullWeights.data() + channel.frameIndex, channel.frameCount, weight, factors);
        // The factors number frames within the channel, so channel.frameIndex is added to reach
        // the shared shapes array.
        for (int32_t f = 0; f < count; ++f)
            ApplyFrameToFourVertices(data, data.shapes[size_t(channel.frameIndex + factors[f].frame)], factors[f].factor, info.skinNormals,
                vertexIndices, positions, normals);
    }
}
