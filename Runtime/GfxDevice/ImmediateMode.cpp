/*
 * Collects vertices into chunks of the device's dynamic geometry buffer and draws them. Begin
 * requests a chunk, Vertex copies the current vertex into it, and End or a full chunk leads to
 * DrawBatch, which releases the chunk and then draws it. Whether a batch is open is held by
 * m_Write alone: while it is null, Vertex and End do nothing, which is also how a refused chunk is
 * handled. Initialize has to run first, since it sets the device and builds the vertex format.
 */
#include "Runtime/GfxDevice/ImmediateMode.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Meshes/VertexFormat.h"

#include <cstring>

namespace
{
VertexChannelLayout ImmediateVertexLayout()
{
    VertexChannelLayout layout = {};
    // Position, normal, colour and four texture coordinates on stream 0, all 32-bit floats.
    static const uint8_t kOffsets[7] = {0, 12, 24, 40, 52, 64, 76};
    static const uint8_t kDimensions[7] = {3, 3, 4, 3, 3, 3, 3};
    for (int i = 0; i < 7; ++i)
        layout.channels[i] = ChannelInfo{0, kOffsets[i], kVertexFormatFloat, kDimensions[i]};
    return layout;
}
}

// The integer division drops incomplete primitives: 7 quad vertices give 7 / 4 = 1. A strip of 5
// vertices gives 3 triangles, but 1 vertex gives 1 - 2 = 0xFFFFFFFF, which DrawBatch has to filter
// out.
uint32_t ImmediatePrimitiveCount(int32_t primitiveKind, uint32_t n)
{
    switch (primitiveKind)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n - 2;
    case kPrimitiveQuads: return n / 4;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n - 1;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

ImmediateMode::ImmediateMode()
    : m_Device(nullptr), m_ChannelMask(kImmediateAllChannels), m_VertexFormat(nullptr), m_Write(nullptr),
      m_Chunk{nullptr, nullptr, -1, 0}, m_Kind(kPrimitiveTriangles), m_VertexCount(0), m_SkipShaderCheck(false)
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    std::memset(&m_Saved, 0, sizeof(m_Saved));
}

ImmediateMode::~ImmediateMode()
{
    Release();
}

void ImmediateMode::Initialize(GfxDevice& device)
{
    m_Device = &device;
    ResetChunk();
    m_Write = nullptr;
    ResetCurrentVertex();
    m_Saved.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (m_VertexFormat == nullptr)
        m_VertexFormat = KAVRI_NEW(VertexFormat, kMemGfxDevice)(ImmediateVertexLayout());
}

void ImmediateMode::Release()
{
    KAVRI_DELETE(m_VertexFormat, kMemGfxDevice);
    m_VertexFormat = nullptr;
}

void ImmediateMode::ResetCurrentVertex()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    m_Current.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ImmediateMode::ResetChunk()
{
    m_Chunk.vertices = nullptr;
    m_Chunk.indices = nullptr;
    m_Chunk.id = -1;
    // Clears the stamp except for its render-side bit, which carries over from chunk to chunk.
    m_Chunk.stamp &= kDynamicChunkRenderSideBit;
}

bool ImmediateMode::RequestChunk()
{
    ResetChunk();
    m_Write = nullptr;
    DynamicGeometryBuffer* buffer = m_Device != nullptr ? m_Device->GetDynamicGeometryBuffer() : nullptr;
    if (buffer == nullptr)
        return false;
    if (!buffer->GetChunk(sizeof(ImmediateVertex), kImmediateMaxVertices, 0, 0, m_Kind, m_Chunk) || m_Chunk.vertices == nullptr)
        return false;
    m_Write = static_cast<uint8_t*>(m_Chunk.vertices);
    return true;
}

void ImmediateMode::Begin(int32_t primitiveKind, int32_t channelMask, bool skipShaderCheck)
{
    if (m_Write != nullptr)
        return;
    m_ChannelMask = channelMask == -1 ? kImmediateAllChannels : uint32_t(channelMask);
    m_Kind = primitiveKind;
    m_SkipShaderCheck = skipShaderCheck;
    // Needs m_Kind, so it follows the assignments above. m_VertexCount is not reset here, as End
    // and each flush leave it at 0.
    RequestChunk();
    ResetCurrentVertex();
}

void ImmediateMode::TexCoordAll(float x, float y, float z)
{
    for (Vector3f& texCoord : m_Current.texCoords)
        texCoord = Vector3f(x, y, z);
}

void ImmediateMode::TexCoord(int32_t unit, float x, float y, float z)
{
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit] = Vector3f(x, y, z);
}

void ImmediateMode::Vertex(float x, float y, float z)
{
    if (m_Write == nullptr)
        return;
    m_Current.vertex = Vector3f(x, y, z);
    std::memcpy(m_Write, &m_Current, sizeof(ImmediateVertex));
    m_Write += sizeof(ImmediateVertex);
    ++m_VertexCount;
    // The 767th vertex is kept because m_Current holds only the 768th at the flush.
    if (m_Kind == kPrimitiveTriangleStrip && m_VertexCount == kImmediateMaxVertices - 1)
        m_Saved = m_Current;
    // 768 divides by 2, 3 and 4, so a flush never splits a separate line, triangle or quad.
    if (m_VertexCount < kImmediateMaxVertices)
        return;

    // The chunk is full: draw it and go on in a new one.
    DrawBatch();
    m_VertexCount = 0;
    // On refusal m_Write stays null and the remaining vertices up to the next Begin are dropped.
    if (!RequestChunk())
        return;
    if (m_Kind == kPrimitiveTriangleStrip)
    {
        // The strip continues: its last two vertices open the new chunk.
        std::memcpy(m_Write, &m_Saved, sizeof(ImmediateVertex));
        // A full strip chunk draws 766 triangles, an even number, so the first triangle of the new
        // chunk keeps the winding it would have had in one long strip.
        std::memcpy(m_Write + sizeof(ImmediateVertex), &m_Current, sizeof(ImmediateVertex));
        m_Write += 2 * sizeof(ImmediateVertex);
        m_VertexCount = 2;
    }
}

// Runs only while m_Write is set, so a chunk has been granted. Each path releases that chunk, even
// when nothing is drawn.
void ImmediateMode::DrawBatch()
{
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    const uint32_t n = uint32_t(m_VertexCount);
    const uint32_t primitives = ImmediatePrimitiveCount(m_Kind, n);
    const bool active = m_SkipShaderCheck || m_Device->IsShaderActive(kShaderFragment);
    if (m_VertexFormat == nullptr)
        buffer->ReleaseChunk(m_Chunk, n, 0); // released with the device's objects: nothing to draw with
    else if (active)
    {
        const VertexChannelLayout layout = m_VertexFormat->GetLayoutForChannels(m_ChannelMask);
        VertexDeclaration* declaration = m_Device->GetVertexDeclaration(&layout);
        buffer->ReleaseChunk(m_Chunk, n, 0);
        // A count of 0 or less than one primitive draws nothing; the unsigned strip count of
        // fewer than 2 vertices wraps and must not draw either.
        if (primitives > 0 && primitives <= n)
            buffer->DrawChunk(m_Chunk, m_ChannelMask, m_VertexFormat->GetAvailableChannels(), declaration, nullptr, 0);
    }
    else
    {
        ErrorString("GL.End requires material.SetPass before!");
        buffer->ReleaseChunk(m_Chunk, n, 0);
    }
}

void ImmediateMode::End()
{
    if (m_Write == nullptr)
        return;
    // Comes before ResetChunk, which wipes the chunk DrawBatch needs. After exactly 768 vertices
    // this releases a fresh chunk with 0 vertices and draws nothing.
    DrawBatch();
    ResetChunk();
    m_Write = nullptr;
    m_VertexCount = 0;
}
