// The CPU vertex transform of batching: positions, normals and tangents through an object's matrix
// into a packed destination, the other channels copied, and missing channels generated so that
// every object of a batch ends up with the same layout.
#pragma once

#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

enum TransformVertexFlags : uint32_t
{
    kTransformVertexGenerateNormal = 0x1,
    kTransformVertexColor = 0x2,
    kTransformVertexTexCoord = 0x4,
    kTransformVertexGenerateTangent = 0x8,
    // Normals through the inverse transpose (non-uniformly scaled objects).
    kTransformVertexInverseTranspose = 0x10,
    // Generated normals and generated tangent w point the other way.
    kTransformVertexNegativeSign = 0x20,
    kTransformVertexMirrorX = 0x40,
    kTransformVertexMirrorY = 0x80,
    kTransformVertexGenerateAny = 0xF,
};

// Writes count vertices to destination, each packed as: position (3 floats, mirrored as the flags
// say); the normal (3 floats) when normalOffset >= 0, else a generated one under
// kTransformVertexGenerateNormal; the colour word under kTransformVertexColor; extraSize bytes
// copied from extra (stride extraStride) when extra is given; a zero texture coordinate (2 floats)
// under kTransformVertexTexCoord; the tangent (4 floats, w copied) when tangentOffset >= 0, else a
// generated one under kTransformVertexGenerateTangent. The colour, texture coordinate and generated
// parts need one of the generation bits; normals and tangents are never mirrored. positions points
// at the first vertex's position, stride apart; normal and tangent sit at their byte offsets from
// it. Returns the bytes written per vertex.
int32_t TransformVertices(uint8_t* destination, const Matrix4x4f& matrix, int32_t count, const uint8_t* positions,
    int32_t normalOffset, int32_t tangentOffset, int32_t stride, const uint8_t* extra, int32_t extraStride,
    int32_t extraSize, uint32_t flags, uint32_t colorWord);
