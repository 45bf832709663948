// ImmediateMode: begin, vertex and end drawing. Vertices are built one at a time from a current
// vertex and written straight into a chunk of the device's dynamic geometry buffer, which is drawn
// at End or whenever the chunk is full (a triangle strip continues across the flush).
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Meshes/DynamicGeometryBuffer.h"

#include <cstdint>

class GfxDevice;
class VertexFormat;

// The vertex handed to the GPU: 88 bytes.
struct ImmediateVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector4f color;
    Vector3f texCoords[4];
};
static_assert(sizeof(ImmediateVertex) == 88, "immediate vertices are 88 bytes");

inline constexpr int kImmediateMaxVertices = 768;
inline constexpr uint32_t kImmediateAllChannels = 127;

class ImmediateMode
{
public:
    ImmediateMode();
    ~ImmediateMode();
    ImmediateMode(const ImmediateMode&) = delete;
    ImmediateMode& operator=(const ImmediateMode&) = delete;

    void Initialize(GfxDevice& device);
    void Release();

    // Channel mask -1 means all seven channels. Does nothing while a batch is open.
    void Begin(int32_t primitiveKind, int32_t channelMask, bool skipShaderCheck);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void Color(float r, float g, float b, float a) { m_Current.color = Vector4f(r, g, b, a); }
    void TexCoordAll(float x, float y, float z);
    // Units above 3 are ignored.
    void TexCoord(int32_t unit, float x, float y, float z);
    void End();
    void ResetCurrentVertex();

    bool IsOpen() const { return m_Write != nullptr; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    const ImmediateVertex& GetCurrentVertex() const { return m_Current; }
    const VertexFormat* GetVertexFormat() const { return m_VertexFormat; }

private:
    void ResetChunk();
    bool RequestChunk();
    void DrawBatch();

    GfxDevice* m_Device;
    uint32_t m_ChannelMask;
    VertexFormat* m_VertexFormat;
    uint8_t* m_Write;
    DynamicGeometryChunk m_Chunk;
    ImmediateVertex m_Current;
    ImmediateVertex m_Saved;
    int32_t m_Kind;
    int32_t m_VertexCount;
    bool m_SkipShaderCheck;
};

// Primitives that n immediate vertices of the kind draw (unsigned arithmetic).
uint32_t ImmediatePrimitiveCount(int32_t primitiveKind, uint32_t vertexCount);
