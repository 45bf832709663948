// A sprite's render data as the sprite mesh helpers use it (its vertices, 16-bit index bytes and
// sub-meshes), the four shared vertex layouts of sprite meshes, and the writes that turn a traced
// tight mesh into render data.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"

#include <cstdint>

struct SpriteOutlineMesh;
struct StaticVertexFormat;

struct SpriteRenderData
{
    SpriteRenderData() : m_IndexBuffer(kMemDefault), m_SubMeshes(kMemDefault) {}

    VertexData m_VertexData;
    dynamic_array<uint8_t, 1> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
};

// Channel masks of the sprite vertex layouts, by bit 1 (normals) + 2 x bit 7 (tangents) of the
// render-settings flags.
inline constexpr uint32_t kSpriteVertexChannelMasks[4] = {13, 15, 141, 143};

// The shared layout record for the flags; its format is resolved when graphics start.
const StaticVertexFormat& GetSpriteVertexFormat(uint32_t renderSettingsFlags);

// Exactly the position and first texture-coordinate channels (mask 9) for vertexCount vertices.
bool ResizeSpriteVertexData(SpriteRenderData& renderData, uint32_t vertexCount);
// Index capacity of at least byteCount bytes; a buffer the array does not own is copied first.
void ReserveSpriteIndexBytes(SpriteRenderData& renderData, size_t byteCount);

// The traced mesh into the render data: with indices, the vertices (positions) and index bytes
// replace the old ones; in every case one sub-mesh of the mesh's counts is appended.
void WriteSpriteOutlineMesh(SpriteRenderData& renderData, const SpriteOutlineMesh& mesh);
