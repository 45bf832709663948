// Test helpers of the UI batching: elements from rectangles, meshes from quads, and a device
// that maps plain CPU memory for the buffer-write jobs (optionally holding the writer back until
// the job is ended, to expose the fence order).
#pragma once

#include "Modules/UI/UIBatchTypes.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <cstring>
#include <vector>

inline UIRenderElement MakeUIElement(int32_t index, float xMin, float yMin, float xMax, float yMax, int32_t material, int32_t texture)
{
    UIRenderElement e;
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    e.subMesh = SubMesh();
    e.index = index;
    e.materialID = material;
    e.textureID = texture;
    e.transform.SetIdentity();
    e.rectMin[0] = xMin;
    e.rectMin[1] = yMin;
    e.rectMin[2] = -xMax;
    e.rectMin[3] = -yMax;
    e.rectMax[0] = xMax;
    e.rectMax[1] = yMax;
    e.rectMax[2] = -xMin;
    e.rectMax[3] = -yMin;
    e.bounds = UIBounds{{xMin, yMin, 0.0f}, {xMax, yMax, 0.0f}};
    e.color[0] = e.color[1] = e.color[2] = e.color[3] = 1.0f;
    e.groupAlpha = 1.0f;
    e.isCoplanar = 1;
    e.isValid = 1;
    return e;
}

inline UIRenderElement MakeUIBarrier(int32_t index, bool nestedCanvas)
{
    UIRenderElement e = MakeUIElement(index, 0.0f, 0.0f, 100.0f, 100.0f, nestedCanvas ? 0 : 5, 0);
    e.isNestedCanvas = nestedCanvas ? 1 : 0;
    e.isCoplanar = nestedCanvas ? 1 : 0;
    return e;
}

// A mesh's shared data with the given channels (the default formats unless the colour is given as
// floats), count vertices filled by the caller through the returned channel pointers, indices and
// one submesh over everything. One reference, the caller's.
struct UITestMesh
{
    SharedMeshData* data;
    float* Position(uint32_t v) const { return Channel<float>(kShaderChannelVertex, v); }
    float* Normal(uint32_t v) const { return Channel<float>(kShaderChannelNormal, v); }
    uint8_t* Color(uint32_t v) const { return Channel<uint8_t>(kShaderChannelColor, v); }
    float* ColorFloats(uint32_t v) const { return Channel<float>(kShaderChannelColor, v); }
    float* TexCoord(int set, uint32_t v) const { return Channel<float>(kShaderChannelTexCoord0 + set, v); }
    float* Tangent(uint32_t v) const { return Channel<float>(kShaderChannelTangent, v); }

    template<typename T>
    T* Channel(int channel, uint32_t v) const
    {
        uint8_t* base = data->vertexData.GetChannelPointer(channel);
        return base != nullptr ? reinterpret_cast<T*>(base + size_t(v) * data->vertexData.GetChannelStride(channel)) : nullptr;
    }
};

inline UITestMesh MakeUITestMesh(uint32_t vertexCount, uint32_t channels, const std::vector<uint32_t>& indices, bool floatColors = false,
    bool wideIndices = false)
{
    SharedMeshData* data = KAVRI_NEW(SharedMeshData, kMemGeometry)(kMemGeometry);
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    if (floatColors)
        formats.channels[kShaderChannelColor] = ChannelFormat{kVertexFormatFloat, 4};
    data->vertexData.Resize(vertexCount, channels, 0, kDefaultVertexStreamLayout, formats);
    data->indexFormat = wideIndices ? kMeshIndexFormat32 : kMeshIndexFormat16;
    const size_t indexSize = wideIndices ? 4 : 2;
    data->indexBuffer.resize_initialized(indices.size() * indexSize);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (wideIndices)
            std::memcpy(data->indexBuffer.data() + i * 4, &indices[i], 4);
        else
        {
            const uint16_t narrow = uint16_t(indices[i]);
            std::memcpy(data->indexBuffer.data() + i * 2, &narrow, 2);
        }
    }
    SubMesh subMesh;
    subMesh.firstByte = 0;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertexCount;
    data->subMeshes.push_back(subMesh);
    return UITestMesh{data};
}
