// Test helpers of the UI batching: elements from rectangles, meshes from quads, and expected
// vertex bytes.
#pragma once

#include "Modules/UI/UIBatchTypes.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexChannels.h"

#include <cstring>
#include <vector>

// Builds inputs and expected results for tests of UI batching. The element makers fill records
// whose rectangles use the negated-edge form that UIRectsOverlap compares, and they leave the mesh
// pointer null. The mesh makers allocate shared mesh data, fill it through the per-channel
// accessors of UITestMesh and hand its one reference to the caller. Bytes then gathers the vertex
// bytes a test expects, in the order its calls are chained.
inline UIRenderElement MakeUIElement(int32_t index, float xMin, float yMin, float xMax, float yMax, int32_t material, int32_t texture)
{
    UIRenderElement e;
    // Clears what is not set below, such as the mesh, the clip rectangle and the alpha texture. It
    // must come before the SubMesh assignment, which it would otherwise wipe.
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    e.subMesh = SubMesh();
    e.index = index;
    e.materialID = material;
    e.textureID = texture;
    e.transform.SetIdentity();
    // A box from (0, 0) to (10, 20) gives rectMin (0, 0, -10, -20) and rectMax (10, 20, 0, 0). A
    // neighbour starting at x = 10 fails 10 < 10, so touching edges do not overlap.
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
    // A nested canvas gets material 0 and stays coplanar; the other barrier is an ordinary element
    // with material 5 that is not coplanar.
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
    // Adding the set number relies on the texture coordinate channels being numbered
    // consecutively.
    float* TexCoord(int set, uint32_t v) const { return Channel<float>(kShaderChannelTexCoord0 + set, v); }
    float* Tangent(uint32_t v) const { return Channel<float>(kShaderChannelTangent, v); }

    template<typename T>
    T* Channel(int channel, uint32_t v) const
    {
        // An absent channel gives null, which MakeQuad uses to skip optional channels. Otherwise
        // vertex v lies v strides after the channel's first value, so interleaved streams work
        // too.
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
    // The colour format has to be changed before this call, which lays out the vertices from it.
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
            // Keeps the low 16 bits: 65536 would become 0, so larger indices need wideIndices.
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

constexpr uint32_t kPositionColorUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// A 10 x 20 quad with colour (255, 128, 0, 255) and texture coordinates at the corners.
inline UITestMesh MakeQuad(uint32_t channels)
{
    // Two triangles, 0-1-2 and 2-3-0, share the diagonal between corners 0 and 2.
    UITestMesh quad = MakeUITestMesh(4, channels, {0, 1, 2, 2, 3, 0});
    const float positions[4][3] = {{0, 0, 0}, {10, 0, 0}, {10, 20, 0}, {0, 20, 0}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        // Positions are written without a null check, so channels must include
        // kShaderChannelVertex.
        std::memcpy(quad.Position(v), positions[v], 12);
        if (uint8_t* c = quad.Color(v))
        {
            c[0] = 255;
            c[1] = 128;
            c[2] = 0;
            c[3] = 255;
        }
        if (float* uv = quad.TexCoord(0, v))
            std::memcpy(uv, uvs[v], 8);
        if (float* uv = quad.TexCoord(1, v))
        {
            // The second set holds (3, v), values unlike the corner coordinates of the first, so
            // mixed-up sets show in a comparison.
            uv[0] = 3.0f;
            uv[1] = float(v);
        }
        if (float* n = quad.Normal(v))
        {
            n[0] = 0;
            n[1] = 0;
            n[2] = 1;
        }
    }
    return quad;
}

// Expected bytes, written field by field.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& F(float v)
    {
        // Copies the float's bits in the machine's own byte order, as they lie in vertex memory.
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        data.insert(data.end(), b, b + 4);
        return *this;
    }
    Bytes& B(uint8_t r, uint8_t g, uint8_t bl, uint8_t a)
    {
        data.insert(data.end(), {r, g, bl, a});
        return *this;
    }
};

