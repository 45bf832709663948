// The few calls of the polygon tessellator library (libtess2-tulip-5.4, installed without headers)
// that outline triangulation uses. The library's coordinate type is float and its index type int
// on both builds (checked against its exported code).
#pragma once

extern "C"
{
struct TESStesselator;
struct TESSalloc;

enum
{
    TESS_WINDING_NONZERO = 1,
};
enum
{
    TESS_POLYGONS = 0,
};
// An unused corner of a polygon element.
inline constexpr int kTessUndefinedIndex = -1;

TESStesselator* tessNewTess(TESSalloc* allocator);
void tessDeleteTess(TESStesselator* tessellator);
void tessAddContour(TESStesselator* tessellator, int size, const void* pointer, int stride, int count);
int tessTesselate(TESStesselator* tessellator, int windingRule, int elementType, int polySize, int vertexSize, const float* normal);
int tessGetVertexCount(TESStesselator* tessellator);
int tessGetElementCount(TESStesselator* tessellator);
const int* tessGetElements(TESStesselator* tessellator);
const float* tessGetVertices(TESStesselator* tessellator);
}
