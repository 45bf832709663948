// The primitive types of draws and sub-meshes, and the device's draw range record. Kept below the
// device layer so that meshes and the dynamic geometry buffer can name them without including it.
#pragma once

#include <cstdint>

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// One draw of DrawBuffers: index range in bytes, base and first vertex, vertex and instance counts.
struct DrawBuffersRange
{
    int32_t topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
    uint32_t reserved;
};
static_assert(sizeof(DrawBuffersRange) == 32, "draw ranges are 32 bytes");
