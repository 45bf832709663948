// Mesh vertex channels: the stream layout a mesh keeps, typed channel setters and readers with
// their length checks, and raw per-stream access.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/NormalAndTangentCalculation.h"

#include <cstdio>
#include <cstring>

// Moves vertex data between callers' arrays and the mesh's interleaved streams. The typed setters
// run through WriteTypedChannel, which unshares the shared data, makes the channel present or
// removes it, copies through a strided view and marks the channel modified; SetVertices follows a
// similar path but may also change the vertex count. Readers convert into the caller's memory
// through ReadChannel, with direct paths for byte colours. AddChannel, SetChannelFormat,
// RemoveChannel and ClearVertexRange change the shared data without unsharing it or setting dirty
// flags, so their callers must do both.
const char* GetChannelMessageName(int channel)
{
    static const char* const kChannelMessageNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv", "uv2", "uv3", "uv4", "tangents"};
    return channel >= 0 && channel < kShaderChannelCount ? kChannelMessageNames[channel] : "";
}

namespace
{
// Positions, normals and tangents in stream 0; colour and texture coordinates in stream 1.
const VertexStreamLayout kSkinnedStreamLayout = {{0x83u, 0x7Cu, 0, 0}};

// The channel's script-side name is put into the text, so a normals array of the wrong length
// reports Mesh.normals.
void ReportOutOfBounds(int channel, int32_t instanceID)
{
    char message[200];
    std::snprintf(message, sizeof(message),
        "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", GetChannelMessageName(channel));
    ErrorStringObject(message, instanceID);
}
}

// Skin weights or blend-shape channels force the fixed two-stream split. Otherwise the current
// layout is kept, so that adding a channel does not regroup the others.
VertexStreamLayout Mesh::GetStreamLayout() const
{
    if (!m_SharedData->skin.empty() || !m_Shapes.channels.empty())
        return kSkinnedStreamLayout;
    VertexStreamLayout layout = m_SharedData->vertexData.GetStreamLayout();
    // Stream 0 takes whatever streams 1 to 3 do not claim, including channels the mesh does not
    // have yet, so a channel added later has a stream to go to.
    layout.channelMasks[0] = kShaderChannelAllMask & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

// Gives direct access only if the stored format is exactly the one asked for and there are enough
// components; it never converts. Callers must test data for null before using the view.
Mesh::StridedChannel Mesh::GetChannelView(int channel, uint8_t format, uint8_t minimumDimension) const
{
    const VertexData& vertices = m_SharedData->vertexData;
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (info.format != format || info.dimension < minimumDimension)
        return StridedChannel{nullptr, 0};
    // The channel matches but there is no memory behind it; the pointer is null as in a mismatch,
    // and only the stride differs, 1 instead of 0.
    if (vertices.GetDataPtr() == nullptr)
        return StridedChannel{nullptr, 1};
    return StridedChannel{vertices.GetChannelPointer(channel), vertices.GetChannelStride(channel)};
}

// Changes vertex count and channel set in one step. wantedChannels is the full set to end up with,
// while extraChannels are passed as additions even if already present. Bone weights follow the
// vertex count.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t extraChannels, const VertexStreamLayout& layout,
    const VertexChannelFormats& formats, bool clearNewBytes)
{
    UnshareSharedData();
    VertexData& vertices = m_SharedData->vertexData;
    const uint32_t current = vertices.GetChannelMask();
    // When nothing would change, the function leaves before setting the dirty flag.
    if (vertexCount == vertices.GetVertexCount() && extraChannels == 0 && wantedChannels == current)
        return;
    // The two masks are what to add and what to drop: with current 0x3 and wanted 0x5, 0x4 is
    // added and 0x2 removed.
    vertices.Resize(vertexCount, extraChannels | (wantedChannels & ~current), current & ~wantedChannels, layout, formats,
        clearNewBytes);
    dynamic_array<BoneWeights4, 16>& skin = m_SharedData->skin;
    // A mesh without skin weights stays without them; one that has them must keep one entry per
    // vertex.
    if (!skin.empty())
    {
        const size_t old = skin.size();
        if (skin.capacity() < vertices.GetVertexCount())
            skin.reserve(vertices.GetVertexCount());
        skin.resize_uninitialized(vertices.GetVertexCount());
        // The resize leaves the added entries uninitialized, so they are zeroed here; the existing
        // weights are untouched.
        if (skin.size() > old)
            std::memset(static_cast<void*>(skin.data() + old), 0, (skin.size() - old) * sizeof(BoneWeights4));
    }
    m_DirtyFlags |= kDirtyVertexData;
}

// Keeps the vertex count and removes nothing, asking for the channel in its default format.
void Mesh::AddChannel(int channel)
{
    VertexData& vertices = m_SharedData->vertexData;
    vertices.Resize(vertices.GetVertexCount(), 1u << channel, 0, GetStreamLayout(), kDefaultVertexChannelFormats);
}

// Like AddChannel, but the one entry for this channel replaces the default format, which is how
// colours come to be stored as floats.
void Mesh::SetChannelFormat(int channel, uint8_t format, uint8_t dimension)
{
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    formats.channels[channel] = ChannelFormat{format, dimension};
    VertexData& vertices = m_SharedData->vertexData;
    vertices.Resize(vertices.GetVertexCount(), 1u << channel, 0, GetStreamLayout(), formats);
}

void Mesh::RemoveChannel(int channel)
{
    VertexData& vertices = m_SharedData->vertexData;
    vertices.Resize(vertices.GetVertexCount(), 0, 1u << channel, GetStreamLayout(), kDefaultVertexChannelFormats);
}

// The caller must keep firstVertex + count within the vertices; no range check is made here.
void Mesh::ClearVertexRange(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    ClearVertexChannels(firstVertex, count, channelMask, m_SharedData->vertexData);
}

namespace
{
// Writes count elements of elementBytes each through the channel view.
void WriteChannel(const Mesh::StridedChannel& view, const void* source, uint32_t count, size_t elementBytes)
{
    // A null view means a format mismatch or no memory, and the write is then skipped without a
    // message.
    if (view.data == nullptr)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    // Source elements are tightly packed, while the destination steps by the stream's stride,
    // which also spans the stream's other channels; hence one copy per vertex.
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(view.data + size_t(v) * view.stride, in + size_t(v) * elementBytes, elementBytes);
}
}

// Sets the positions and, with them, the vertex count of the whole mesh. A null array still
// resizes but writes no positions.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    const uint32_t oldCount = GetVertexCount();
    // Only shrinking can strand an index, so only then are the indices checked. With a triangle
    // using vertex 5, going from 6 vertices to 4 is refused and the mesh stays as it was.
    if (count < oldCount && !IndicesFitVertexCount(count))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
            GetInstanceID());
        return;
    }
    UnshareSharedData();
    if (count != oldCount)
    {
        const uint32_t current = m_SharedData->vertexData.GetChannelMask();
        ResizeVertices(count, current | (1u << kShaderChannelVertex), 0, GetStreamLayout(), kDefaultVertexChannelFormats);
        const uint32_t others = current & ~(1u << kShaderChannelVertex);
        // Growing from 4 to 6 vertices clears entries 4 and 5 in the other channels. Positions are
        // left out of the mask because they are written below.
        if (oldCount != 0 && count > oldCount && others != 0)
            ClearVertexChannels(oldCount, count - oldCount, others, m_SharedData->vertexData);
    }
    // With an unchanged count the resize above is skipped, so this is what ensures that a position
    // channel exists.
    AddChannel(kShaderChannelVertex);
    const uint32_t copied = count < GetVertexCount() ? count : GetVertexCount();
    if (positions != nullptr)
        WriteChannel(GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3), positions, copied, sizeof(Vector3f));
    MarkChannelsModified(1u << kShaderChannelVertex);
    // Bounds are recomputed here only when the count changes; moving the same number of vertices
    // does not trigger it.
    if (count != oldCount)
        RecalculateBounds();
}

namespace
{
// One setter call in plain data. Format and dimension describe the caller's array and must also
// match the stored channel, since the copy is a plain byte copy.
struct TypedWrite
{
    int channel;
    const void* array;
    uint32_t count;
    size_t elementBytes;
    uint8_t format;
    uint8_t dimension;
    bool setFormat; // SetChannelFormat instead of AddChannel
};
}

// A null or empty array removes the channel; otherwise the count must equal the vertex count.
// Setting and removing both mark the channel modified, while a rejected array returns before that.
static void WriteTypedChannel(Mesh& mesh, const TypedWrite& w)
{
    // Must come first, as the channel functions below write straight into the shared data.
    mesh.UnshareSharedData();
    if (w.array != nullptr && w.count != 0)
    {
        if (w.count != mesh.GetVertexCount())
        {
            ReportOutOfBounds(w.channel, mesh.GetInstanceID());
            return;
        }
        if (w.setFormat)
            mesh.SetChannelFormat(w.channel, w.format, w.dimension);
        else
            mesh.AddChannel(w.channel);
        WriteChannel(mesh.GetChannelView(w.channel, w.format, w.dimension), w.array, w.count, w.elementBytes);
    }
    else
        mesh.RemoveChannel(w.channel);
    mesh.MarkChannelsModified(1u << w.channel);
}

void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    WriteTypedChannel(*this, TypedWrite{kShaderChannelNormal, normals, count, sizeof(Vector3f), kVertexFormatFloat, 3, false});
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    WriteTypedChannel(*this, TypedWrite{kShaderChannelTangent, tangents, count, sizeof(Vector4f), kVertexFormatFloat, 4, false});
}

// Stored as four bytes per vertex in the channel's default format.
void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    WriteTypedChannel(*this, TypedWrite{kShaderChannelColor, colors, count, 4, kVertexFormatColor, 4, false});
}

// Switches the channel to four floats, 16 bytes per vertex, so the values are stored without
// rounding to bytes.
void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    WriteTypedChannel(*this, TypedWrite{kShaderChannelColor, colors, count, 16, kVertexFormatFloat, 4, true});
}

// Accepts sets 0 to 3 with 1 to 4 components and ignores anything else without a message. uvs is
// tightly packed: three components mean 12 bytes per vertex.
void Mesh::SetUVs(uint32_t uvIndex, const float* uvs, uint32_t dimension, uint32_t count)
{
    if (uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    WriteTypedChannel(*this, TypedWrite{int(kShaderChannelTexCoord0 + uvIndex), uvs, count, dimension * sizeof(float),
        kVertexFormatFloat, uint8_t(dimension), true});
}

// Two-component form of SetUVs, which sets the stored dimension to 2 even if the set had more
// before.
void Mesh::SetUV2D(uint32_t uvIndex, const Vector2f* uvs, uint32_t count)
{
    if (uvIndex > 3)
        return;
    WriteTypedChannel(*this, TypedWrite{int(kShaderChannelTexCoord0 + uvIndex), uvs, count, sizeof(Vector2f), kVertexFormatFloat, 2, true});
}

namespace
{
// The caller's array as a one-channel vertex data, filled by conversion from the mesh's channel.
void ReadChannel(const VertexData& vertices, int channel, void* out, ChannelFormat format)
{
    VertexData view;
    // The view lies directly over the caller's memory, so the copy below writes into out. The
    // array must hold one element of the given format per vertex.
    view.AttachSingleChannel(out, vertices.GetVertexCount(), channel, format);
    // Without vertex memory out is left untouched, unlike a missing channel, which reads as zeros.
    if (vertices.GetDataPtr() == nullptr)
        return;
    if (!vertices.HasChannel(channel))
    {
        std::memset(out, 0, view.GetDataSize());
        return;
    }
    CopyVertexDataChannels(vertices.GetVertexCount(), 1u << channel, vertices, view);
}
}

void Mesh::GetVertices(Vector3f* out) const
{
    ReadChannel(m_SharedData->vertexData, kShaderChannelVertex, out, ChannelFormat{kVertexFormatFloat, 3});
}

void Mesh::GetNormals(Vector3f* out) const
{
    ReadChannel(m_SharedData->vertexData, kShaderChannelNormal, out, ChannelFormat{kVertexFormatFloat, 3});
}

void Mesh::GetTangents(Vector4f* out) const
{
    ReadChannel(m_SharedData->vertexData, kShaderChannelTangent, out, ChannelFormat{kVertexFormatFloat, 4});
}

// An invalid set or dimension returns with out untouched.
void Mesh::GetUVs(uint32_t uvIndex, float* out, uint32_t dimension) const
{
    if (uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    ReadChannel(m_SharedData->vertexData, int(kShaderChannelTexCoord0 + uvIndex), out, ChannelFormat{kVertexFormatFloat, uint8_t(dimension)});
}

void Mesh::GetColors32(ColorRGBA32* out) const
{
    const VertexData& vertices = m_SharedData->vertexData;
    const StridedChannel view = GetChannelView(kShaderChannelColor, kVertexFormatColor, 4);
    // Colours already stored as four bytes need no conversion and are copied as they are; other
    // storage goes through ReadChannel.
    if (view.data != nullptr)
    {
        for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
            std::memcpy(reinterpret_cast<uint8_t*>(out) + size_t(v) * 4, view.data + size_t(v) * view.stride, 4);
        return;
    }
    ReadChannel(vertices, kShaderChannelColor, out, ChannelFormat{kVertexFormatColor, 4});
}

// Byte colours are scaled here to the range 0 to 1, so 255 gives 1 and 51 gives 0.2; other storage
// goes through ReadChannel.
void Mesh::GetColors(ColorRGBAf* out) const
{
    const VertexData& vertices = m_SharedData->vertexData;
    const ChannelInfo& info = vertices.GetChannel(kShaderChannelColor);
    if (info.format == kVertexFormatColor && info.dimension != 0 && vertices.GetDataPtr() != nullptr)
    {
        const uint8_t* in = vertices.GetChannelPointer(kShaderChannelColor);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelColor);
        for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
        {
            float rgba[4] = {0, 0, 0, 0};
            // Components the channel does not store stay 0, alpha included.
            for (int k = 0; k < 4 && k < info.dimension; ++k)
                rgba[k] = float(in[size_t(v) * stride + k]) / 255.0f;
            std::memcpy(reinterpret_cast<uint8_t*>(out) + size_t(v) * 16, rgba, 16);
        }
        return;
    }
    ReadChannel(vertices, kShaderChannelColor, out, ChannelFormat{kVertexFormatFloat, 4});
}

// Picks the reader by channel and format. Four-component colours take the dedicated colour paths;
// the rest convert through ReadChannel. An invalid channel or dimension leaves out untouched, and
// out must have room for every vertex.
void Mesh::ExtractChannel(int channel, uint8_t format, uint8_t dimension, void* out) const
{
    if (channel < 0 || channel >= kShaderChannelCount || dimension < 1 || dimension > 4)
        return;
    if (channel == kShaderChannelColor && dimension == 4 && format == kVertexFormatColor)
        GetColors32(static_cast<ColorRGBA32*>(out));
    else if (channel == kShaderChannelColor && dimension == 4 && format == kVertexFormatFloat)
        GetColors(static_cast<ColorRGBAf*>(out));
    else
        ReadChannel(m_SharedData->vertexData, channel, out, ChannelFormat{format, dimension});
}

// Finds the nearest texture coordinate set at or below the one asked for: a request for uv3 on a
// mesh with only uv gives uv. Requests above the last set start from it, and -1 means none was
// found.
int Mesh::GetBestTexCoordChannel(int channel) const
{
    if (channel < kShaderChannelTexCoord0)
        return -1;
    if (channel > kShaderChannelTexCoord3)
        channel = kShaderChannelTexCoord3;
    for (int c = channel; c >= kShaderChannelTexCoord0; --c)
        if (m_SharedData->vertexData.HasChannel(c))
            return c;
    return -1;
}

// Overwrites a run of whole vertices in one stream with raw bytes. elementSize must equal the
// stream's stride, so the source has to be laid out just like the stream; nothing is converted or
// resized.
bool Mesh::SetVertexData(const void* source, size_t elementSize, uint32_t count, uint32_t destOffset, uint32_t stream)
{
    if (stream >= uint32_t(kMaxVertexStreams))
    {
        ErrorStringObject("Invalid stream index in SetVertexData", GetInstanceID());
        return false;
    }
    const VertexData& vertices = m_SharedData->vertexData;
    const StreamInfo& info = vertices.GetStream(int(stream));
    if (elementSize != info.stride)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize,
            int(info.stride));
        ErrorString(message);
        return false;
    }
    if (destOffset > vertices.GetVertexCount())
    {
        ErrorStringObject("Invalid destOffset in SetVertexDataRange()", GetInstanceID());
        return false;
    }
    // The offset was checked first, so this unsigned subtraction cannot wrap: with 10 vertices and
    // offset 8, at most 2 elements fit. Comparing destOffset + count instead could overflow.
    if (count > vertices.GetVertexCount() - destOffset)
    {
        ErrorStringObject("Invalid count in SetVertexDataRange()", GetInstanceID());
        return false;
    }
    UnshareSharedData();
    // Taken after the unshare, so that the write goes to the data the mesh holds from then on.
    const VertexData& writable = m_SharedData->vertexData;
    if (writable.GetDataPtr() != nullptr && count != 0)
        std::memcpy(writable.GetDataPtr() + info.offset + size_t(destOffset) * info.stride, source, size_t(count) * info.stride);
    MarkChannelsModified(info.channelMask);
    return true;
}

// Copies one whole stream out as raw bytes. Unlike SetVertexData it takes no offset, and count
// must equal the vertex count exactly.
bool Mesh::GetVertexData(void* destination, size_t elementSize, size_t count, uint32_t stream)
{
    if (stream >= uint32_t(kMaxVertexStreams))
    {
        ErrorStringObject("Invalid stream index in GetVertexData", GetInstanceID());
        return false;
    }
    const VertexData& vertices = m_SharedData->vertexData;
    const StreamInfo& info = vertices.GetStream(int(stream));
    char message[160];
    if (elementSize != info.stride)
    {
        std::snprintf(message, sizeof(message), "Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize,
            int(info.stride));
        ErrorStringObject(message, GetInstanceID());
        return false;
    }
    if (count != vertices.GetVertexCount())
    {
        std::snprintf(message, sizeof(message), "Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count,
            size_t(vertices.GetVertexCount()));
        ErrorStringObject(message, GetInstanceID());
        return false;
    }
    if (vertices.GetDataPtr() != nullptr && count != 0)
        std::memcpy(destination, vertices.GetDataPtr() + info.offset, count * info.stride);
    MarkChannelsModified(info.channelMask);
    return true;
}

namespace
{
StridedView ToView(const Mesh::StridedChannel& channel)
{
    return StridedView{channel.data, channel.stride};
}

// Collects the mesh's triangle indices as unsigned numbers for the normal and tangent
// calculations. Both types are 32 bits wide, so the bytes are copied unchanged.
void GatherTriangles(const Mesh& mesh, dynamic_array<uint32_t>& out)
{
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    mesh.GetAllTriangles(triangles);
    out.resize_uninitialized(triangles.size());
    if (out.size() == triangles.size() && !triangles.empty())
        std::memcpy(out.data(), triangles.data(), triangles.size() * sizeof(int32_t));
}
}

void Mesh::RecalculateNormals()
{
    UnshareSharedData();
    VertexData& vertices = m_SharedData->vertexData;
    if (vertices.GetVertexCount() != 0)
    {
        // One resize asks for positions and normals together, before any view is taken, because a
        // resize may move the data the views point to.
        vertices.Resize(vertices.GetVertexCount(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal), 0, GetStreamLayout(),
            kDefaultVertexChannelFormats);
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GatherTriangles(*this, triangles);
        const StridedChannel positions = GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
        const StridedChannel normals = GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
        // The triangle count is a third of the index count. If either view is null, the normals
        // are not calculated.
        if (positions.data != nullptr && normals.data != nullptr)
            CalculateVertexNormals(ToView(positions), triangles.data(), vertices.GetVertexCount(), uint32_t(triangles.size() / 3),
                ToView(normals));
    }
    MarkChannelsModified(1u << kShaderChannelNormal);
}

// Fills the tangent channel, adding it if needed. It uses the normals as they stand and does not
// compute them, so they must be up to date before the call.
void Mesh::RecalculateTangents()
{
    UnshareSharedData();
    VertexData& vertices = m_SharedData->vertexData;
    if (!vertices.HasChannel(kShaderChannelTangent))
        AddChannel(kShaderChannelTangent);
    const uint32_t vertexCount = vertices.GetVertexCount();
    if (vertexCount != 0)
    {
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GatherTriangles(*this, triangles);
        const StridedChannel tangents = GetChannelView(kShaderChannelTangent, kVertexFormatFloat, 4);
        const StridedChannel positions = GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3);
        const StridedChannel normals = GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
        const StridedChannel uvs = GetChannelView(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
        if (tangents.data != nullptr)
        {
            // Tangents need float positions, normals and a first UV set of at least two
            // components, plus one or more triangles. If anything is missing, each vertex gets the
            // constant tangent below.
            if (positions.data != nullptr && normals.data != nullptr && uvs.data != nullptr && !triangles.empty())
                CalculateVertexTangents(ToView(positions), ToView(normals), ToView(uvs), triangles.data(), vertexCount,
                    uint32_t(triangles.size()), ToView(tangents));
            else
            {
                // Points along x with w = 1, so the new channel holds defined values even without
                // usable input.
                const Vector4f unit(1, 0, 0, 1);
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memcpy(tangents.data + size_t(v) * tangents.stride, &unit, sizeof(unit));
            }
        }
    }
    MarkChannelsModified(1u << kShaderChannelTangent);
}
