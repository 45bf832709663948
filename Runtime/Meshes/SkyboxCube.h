// The unit cube the six-sided skybox is drawn from: 36 vertices of position, colour and first
// texture coordinate, and the static vertex format of that channel set.
#pragma once

#include "Runtime/Meshes/VertexFormat.h"

#include <cstdint>

struct SkyboxVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SkyboxVertex) == 24, "position, colour and texture coordinate");

inline constexpr uint32_t kSkyboxVertexChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
inline constexpr int kSkyboxCubeVertexCount = 36;

// Six faces (+Z, -Z, +X, -X, +Y, -Y) of two triangles, each face as top-left, top-right,
// bottom-right, top-left, bottom-right, bottom-left.
extern const SkyboxVertex kSkyboxCubeVertices[kSkyboxCubeVertexCount];

// Resolved when graphics starts (null before).
const StaticVertexFormat& GetSkyboxVertexFormat();
