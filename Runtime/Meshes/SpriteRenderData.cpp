// Sprite render data: the shared sprite vertex layouts and the writes of traced tight meshes.
#include "Runtime/Meshes/SpriteRenderData.h"

#include "Runtime/Graphics/SpriteOutlineMesh.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <cstring>

namespace
{
StaticVertexFormat s_SpriteVertexFormats[4];
// Registers the four handles in the order of the mask table, so a handle's index and its mask's
// index agree.
const bool s_SpriteVertexFormatsRegistered = [] {
    for (int i = 0; i < 4; ++i)
        StaticVertexFormat::Register(s_SpriteVertexFormats[i], kSpriteVertexChannelMasks[i]);
    return true;
}();

inline constexpr uint32_t kSpriteOutlineChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
}

const StaticVertexFormat& GetSpriteVertexFormat(uint32_t renderSettingsFlags)
{
    // Flags of 0x80 give 0 + 2 = 2, which selects mask 141, and 0x82 gives 1 + 2 = 3, which
    // selects 143. Other bits have no effect.
    const uint32_t index = ((renderSettingsFlags >> 1) & 1u) + 2u * ((renderSettingsFlags >> 7) & 1u);
    return s_SpriteVertexFormats[index];
}

bool ResizeSpriteVertexData(SpriteRenderData& renderData, uint32_t vertexCount)
{
    // Just the unwanted channels that are present are removed: a current mask of 15 leaves 6 to
    // drop.
    const uint32_t remove = renderData.m_VertexData.GetChannelMask() & ~kSpriteOutlineChannels;
    return renderData.m_VertexData.Resize(vertexCount, kSpriteOutlineChannels, remove, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats);
}

void ReserveSpriteIndexBytes(SpriteRenderData& renderData, size_t byteCount)
{
    renderData.m_IndexBuffer.reserve(byteCount);
}

void WriteSpriteOutlineMesh(SpriteRenderData& renderData, const SpriteOutlineMesh& mesh)
{
    const uint32_t vertexCount = uint32_t(mesh.positions.size());
    const uint32_t indexCount = uint32_t(mesh.indices.size());
    if (indexCount != 0 && ResizeSpriteVertexData(renderData, vertexCount))
    {
        const VertexData& vertices = renderData.m_VertexData;
        uint8_t* position = vertices.GetChannelPointer(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        // Positions are copied one by one because the stride may span other channels too. Texture
        // coordinates are not written here.
        for (uint32_t v = 0; v < vertexCount && position != nullptr; ++v)
            std::memcpy(position + size_t(v) * stride, &mesh.positions[v], sizeof(Vector3f));
        renderData.m_IndexBuffer.resize_uninitialized(size_t(indexCount) * sizeof(uint16_t));
        // The size is checked first so that the copy runs only when the buffer really has the
        // room. Three indices take 6 bytes.
        if (renderData.m_IndexBuffer.size() == size_t(indexCount) * sizeof(uint16_t))
            std::memcpy(renderData.m_IndexBuffer.data(), mesh.indices.data(), renderData.m_IndexBuffer.size());
    }
    SubMesh& subMesh = renderData.m_SubMeshes.emplace_back();
    // The index bytes replace the whole buffer, so the sub-mesh starts at byte 0.
    subMesh.firstByte = 0;
    subMesh.indexCount = indexCount;
    subMesh.topology = kPrimitiveTriangles;
    subMesh.baseVertex = 0;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = vertexCount;
    // The bounds are a zero-size box at the origin and are not computed from the positions.
    subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
