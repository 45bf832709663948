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
    // A region is solid where an odd number of contours cover it: a contour inside another is a hole.
    TESS_WINDING_ODD = 0,
    TESS_WINDING_NONZERO = 1,
};
enum
{
    TESS_POLYGONS = 0,
};
// An unused corner of a polygon element.
inline constexpr int kTessUndefinedIndex = -1;
// The largest polygon element asked for: convex pieces of up to 8 corners (the 2D physics polygon
// limit); elements come out with polySize indices each, padded with kTessUndefinedIndex.
inline constexpr int kTessMaxConvexPolygonSize = 8;

TESStesselator* tessNewTess(TESSalloc* allocator);
void tessDeleteTess(TESStesselator* tessellator);
void tessAddContour(TESStesselator* tessellator, int size, const void* pointer, int stride, int count);
int tessTesselate(TESStesselator* tessellator, int windingRule, int elementType, int polySize, int vertexSize, const float* normal);
int tessGetVertexCount(TESStesselator* tessellator);
int tessGetElementCount(TESStesselator* tessellator);
const int* tessGetElements(TESStesselator* tessellator);
const float* tessGetVertices(TESStesselator* tessellator);
}
