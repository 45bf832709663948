// A mesh's blend shapes: named channels of frames, each frame a sparse run of per-vertex
// position, normal and tangent deltas, with its serialized form ("m_Shapes" of a mesh).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/SharedString.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex", kCompactValueFlag);
        transfer.Transfer(normal, "normal", kCompactValueFlag);
        transfer.Transfer(tangent, "tangent", kCompactValueFlag);
        transfer.Transfer(index, "index");
    }
};
static_assert(sizeof(BlendShapeVertex) == 40, "three deltas and an index");

// One frame.
struct MeshBlendShape
{
    uint32_t firstVertex;
    uint32_t vertexCount;
    bool hasNormals;
    bool hasTangents;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

// One named blend shape: its frames are shapes[frameIndex, frameIndex + frameCount).
struct MeshBlendShapeChannel
{
    SharedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        EngineString text(kMemTempAlloc);
        if (!transfer.IsReading())
            text.Assign(name.c_str());
        transfer.Transfer(text, "name");
        if (transfer.IsReading())
            name.AssignWithLabel(text.c_str(), kMemString);
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

class BlendShapeData
{
public:
    explicit BlendShapeData(MemLabel label = kMemDynamicArray)
        : vertices(label), shapes(label), channels(label), fullWeights(label)
    {
    }

    static const char* GetTypeString() { return "BlendShapeData"; }

    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    void Clear();
    // Queries and flags of the scripting side (BlendShapeEditing.cpp): the first shape whose name
    // equals name byte for byte, or whose hash matches, else -1; the name, "" out of range.
    int32_t GetShapeIndex(const char* name) const;
    int32_t GetShapeIndexByHash(uint32_t nameHash) const;
    const char* GetShapeName(int32_t index) const;
    // hasNormals and hasTangents from the frame's stored deltas.
    void RecomputeFrameFlags(MeshBlendShape& frame) const;
    // Copies every array of the source, capacities grown to exactly the needed counts.
    void CopyFrom(const BlendShapeData& source);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// Checks what later code writes through: channel frame ranges inside the frames, frames and full
// weights of one length, frame vertex runs inside the deltas, delta indices below vertexCount.
// Null when valid, else the reason.
const char* FindBlendShapeDataError(const BlendShapeData& data, uint32_t vertexCount);
// After loading: drops every shape, with a message naming the reason, when they are not valid.
bool ValidateBlendShapeDataAfterLoad(BlendShapeData& data, uint32_t vertexCount, int32_t instanceID);
