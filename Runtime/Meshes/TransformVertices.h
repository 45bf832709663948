// The CPU vertex transform of dynamic batching: positions, normals and tangents through a matrix
// into an interleaved destination, with an optional block of other channels copied after them.
#pragma once

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

enum TransformVertexFlags : uint32_t
{
    kTransformVertexNormal = 0x2,
    kTransformVertexTangent = 0x80,
    // Normals (and tangents) are renormalised after the transform (scaled transforms).
    kTransformVertexNormalize = 0x1,
};

// Writes count vertices to destination: position (3 floats), then the normal (3 floats) when
// normalOffset >= 0, the tangent (4 floats, w copied) when tangentOffset >= 0, then blockSize bytes
// copied from block (stride blockStride) when block is given. positions points at the first
// vertex's position, stride apart; the normal and tangent sit at their byte offsets from it.
// Returns the bytes written per vertex.
int32_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, int32_t count, const uint8_t* positions,
    int32_t normalOffset, int32_t tangentOffset, int32_t stride, const uint8_t* block, int32_t blockStride,
    int32_t blockSize, uint32_t flags, uint32_t word);
