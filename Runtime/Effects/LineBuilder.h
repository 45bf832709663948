// The ribbon geometry of a polyline: one vertex pair per point in triangle-strip order, with
// optional rounded corners and end caps, a width from the width curve, a colour from the gradient
// and u along / v across the line. Line and trail geometry jobs call BuildLineVertices; the point
// preparation and the two vertex writers are shared with the particle trails.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

class Gradient;
class LineParameters;

enum LineAlignment : int32_t
{
    kLineAlignmentFaceCamera = 0,
    kLineAlignmentFaceTransformZ = 1,
};

enum LineTextureMode : int32_t
{
    kLineTextureStretchByLength = 0,
    kLineTextureTileByLength = 1,
    kLineTextureStretchByIndex = 2,
    kLineTextureTileByIndex = 3,
};

struct LineVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(LineVertex) == 24, "the unlit ribbon vertex stream stride");

struct LitLineVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(LitLineVertex) == 52, "the lit ribbon vertex stream stride");

// The work record of one build; its arrays live in the same block, after it.
struct LineBuildData
{
    Vector4f* positions;
    float* segmentLengths;
    float* lengthToWidthRatios;
    Vector2f* sideDirections;
    // Miter offset of slot k at element k - 1, in half widths.
    Vector2f* miterOffsets;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    uint32_t pointCount;
    int32_t alignment;
    bool loop;
};

// Vertices one build writes for count ribbon points (with loop, count is the positions plus one).
size_t GetLineVertexCount(uint32_t count, int32_t numCornerVertices, int32_t numCapVertices, bool loop);
// Bytes of one vertex for the parameters' lighting choice.
size_t GetLineVertexStride(const LineParameters& parameters);

// Fills the slots' positions, lengths, side directions and miter offsets; returns the total
// length (at least 1e-6).
float PrepareLinePoints(LineBuildData& data, const Matrix4x4f& toBuildSpace, const Vector3f* positions, float widthMultiplier);
void WriteLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutputSpace, const Vector3f& position, const uint8_t color[4], float u, float v);
void WriteLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutputSpace, const Vector3f& position, const uint8_t color[4], float u, float v, const Vector2f& side);
// The gradient's colour at t in 0..1 as four bytes R, G, B, A (NaN channels become 0).
void EvaluateLineColor(const Gradient& gradient, float t, uint8_t out[4]);

// Writes exactly GetLineVertexCount vertices at cursor and advances it. count below 2 writes
// nothing.
void BuildLineVertices(uint8_t*& cursor, const LineParameters& parameters, const Matrix4x4f& toBuildSpace, const Matrix4x4f& toOutputSpace, const Vector3f* positions, uint32_t count, bool loop);
