// The primitive types of draws and sub-meshes. Kept below the device layer so that meshes can
// name them without including the device.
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
