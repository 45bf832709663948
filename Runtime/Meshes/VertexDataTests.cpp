// Tests of vertex storage: the stream layout rule, layout changes that keep contents, the
// channel-wise operations, and the serialized form (bytes, type tree, legacy forms, bad data).
#include "Runtime/Meshes/VertexData.h"

#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// These are single-bit masks built from channel numbers. The same numbers index GetChannel and
// GetChannelPointer, so tests use a mask to choose a set and the plain constant to reach one
// channel.
const uint32_t kPosition = 1u << kShaderChannelVertex;
const uint32_t kNormal = 1u << kShaderChannelNormal;
const uint32_t kColor = 1u << kShaderChannelColor;
const uint32_t kUV0 = 1u << kShaderChannelTexCoord0;

// Each argument is the channel mask of one stream. An argument left out is 0, which means an empty
// stream, so Streams(kPosition, 0, kUV0) leaves a hole at stream 1.
VertexStreamLayout Streams(uint32_t s0, uint32_t s1 = 0, uint32_t s2 = 0, uint32_t s3 = 0)
{
    return VertexStreamLayout{{s0, s1, s2, s3}};
}

// Works for any stream layout because it steps by the stride of the channel's own stream. The
// channel must be present, the data must have a buffer, and the format must be 32-bit float:
// GetChannelPointer returns null for an absent channel, and the cast checks nothing.
float* FloatChannel(const VertexData& data, int channel, uint32_t vertex)
{
    // The widening to size_t comes before the multiplication, so the byte offset is not computed
    // in 32 bits.
    return reinterpret_cast<float*>(data.GetChannelPointer(channel) + size_t(vertex) * data.GetChannelStride(channel));
}

// Positions (v, v+0.25, v+0.5) and, when present, normals (-v, 0, 1).
void FillPositionsAndNormals(VertexData& data)
{
    // Every position component depends on the vertex index, so a vertex or component that lands in
    // the wrong place changes a compared value. Vertex 2, for example, gets (2, 2.25, 2.5). Both
    // channels must be stored as at least three floats, since three are written whatever the
    // format says.
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        float* p = FloatChannel(data, kShaderChannelVertex, v);
        p[0] = float(v);
        p[1] = float(v) + 0.25f;
        p[2] = float(v) + 0.5f;
        if (data.HasChannel(kShaderChannelNormal))
        {
            float* n = FloatChannel(data, kShaderChannelNormal, v);
            n[0] = -float(v);
            n[1] = 0;
            n[2] = 1;
        }
    }
}

// Writer selects the byte order of the result: the default gives the little-endian form that
// StoredForm builds, and StreamWriteTransferSwapped gives the big-endian one.
template<class Writer = StreamWriteTransfer>
std::vector<uint8_t> Write(VertexData& data) { return WriteThroughTransfer<Writer>(data); }

template<class Reader = StreamReadTransfer>
void Read(VertexData& data, const std::vector<uint8_t>& source) { ReadThroughTransfer<Reader>(data, source); }

// The field name given here has to match the one ReadWithTree passes to BeginField, or the lookup
// finds no stored field.
void BuildTree(TypeTree& tree, VertexData& data)
{
    TypeTreeBuildTransfer builder(tree, 0, &data, int32_t(sizeof(data)));
    builder.Transfer(data, "m_VertexData");
}

// Reads by matching fields against the tree instead of relying on a fixed order. The flags
// describe the source bytes, for example kSwapEndianOption when they were written in the other
// byte order.
void ReadWithTree(VertexData& data, const TypeTree& tree, const std::vector<uint8_t>& source, uint32_t flags = 0)
{
    // The cache reader is given a pointer to this array, so the array and the cache must both
    // outlive the reader, which is ended before they go out of scope.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(source.data(), source.data() + source.size());
    MemoryCacheReader cache(&bytes);
    TypeTreeReadTransfer transfer;
    CachedStreamReader& reader = transfer.SetupReadTransfer(tree.Root(), 0, int64_t(bytes.size()), flags, kMemTempAlloc);
    reader.Init(cache, 0, uint32_t(bytes.size()));
    // When the tree has no such field, data keeps its previous state and EndField is skipped,
    // because no field was entered.
    if (transfer.BeginField("m_VertexData", "VertexData", nullptr, true) != TypeTreeReadTransfer::kFieldNotStored)
    {
        data.Transfer(transfer);
        transfer.EndField();
    }
    reader.End();
}

// Writes the lowest byte first whatever the host order: 0x12345678 becomes 78 56 34 12.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
}

// The stored form written by hand: channels, count, descriptors, byte count, bytes, padding.
std::vector<uint8_t> StoredForm(uint32_t channels, uint32_t vertexCount, const std::vector<ChannelInfo>& descriptors,
    const std::vector<uint8_t>& data)
{
    // The header takes 12 bytes, each descriptor 4 and the byte count 4, so with eight descriptors
    // the byte count sits at offset 44 and the vertex bytes start at 48. Nothing checks that the
    // arguments agree with each other, which lets tests build contradictory input.
    std::vector<uint8_t> bytes;
    AppendWord(bytes, channels);
    AppendWord(bytes, vertexCount);
    AppendWord(bytes, uint32_t(descriptors.size()));
    for (const ChannelInfo& d : descriptors)
        bytes.insert(bytes.end(), {d.stream, d.offset, d.format, d.dimension});
    // The count is taken before padding, so a reader has to skip the filler bytes itself.
    AppendWord(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}
}

// A stream starts at the end of the previous one rounded up to 16, and the total is not rounded.
// With 3 vertices, positions end at 36, texture coordinates start at 48 and the data ends at 48 +
// 3 * 8 = 72. An empty stream keeps offset 0 and stride 0, and with no vertices the strides remain
// while the size is 0.
TEST(VertexData, StreamLayoutRule)
{
    const struct
    {
        uint32_t vertexCount;
        VertexStreamLayout streams;
        uint32_t offsets[4];
        uint32_t strides[4];
        uint32_t dataSize;
        uint32_t channels;
    } cases[] = {
        {20, Streams(kPosition, kUV0), {0, 240, 0, 0}, {12, 8, 0, 0}, 400, kPosition | kUV0},
        {3, Streams(kPosition, kUV0), {0, 48, 0, 0}, {12, 8, 0, 0}, 72, kPosition | kUV0},
        {3, Streams(kPosition, 0, kUV0), {0, 0, 48, 0}, {12, 0, 8, 0}, 72, kPosition | kUV0},
        {3, Streams(kPosition | kUV0), {0, 0, 0, 0}, {20, 0, 0, 0}, 60, kPosition | kUV0},
        // The texture coordinate is in no stream mask: it is dropped.
        {3, Streams(kPosition), {0, 0, 0, 0}, {12, 0, 0, 0}, 36, kPosition},
        {0, Streams(kPosition, kUV0), {0, 0, 0, 0}, {12, 8, 0, 0}, 0, kPosition | kUV0},
    };
    for (const auto& c : cases)
    {
        VertexData data;
        // Both channels are requested in every case, so a missing channel in the result comes from
        // the stream masks alone.
        ASSERT_TRUE(data.ComputeLayout(c.vertexCount, kPosition | kUV0, 0, c.streams, kDefaultVertexChannelFormats));
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ(c.offsets[s], data.GetStream(s).offset) << c.vertexCount << " stream " << s;
            EXPECT_EQ(c.strides[s], data.GetStream(s).stride);
            EXPECT_EQ(0, data.GetStream(s).reserved);
        }
        EXPECT_EQ(c.dataSize, data.GetDataSize());
        EXPECT_EQ(c.channels, data.GetChannelMask());
        // The vertex size is the plain sum of the strides; the gaps between streams belong to the
        // buffer and not to a vertex.
        EXPECT_EQ(c.strides[0] + c.strides[1] + c.strides[2] + c.strides[3], data.GetVertexSize());
        // A dropped channel must also lose its descriptor, because HasChannel looks at the
        // dimension and not at the mask.
        if ((c.channels & kUV0) == 0)
        {
            EXPECT_EQ(ChannelInfo{}, data.GetChannel(kShaderChannelTexCoord0));
        }
    }
}

TEST(VertexData, LayoutThatOverflowsThirtyTwoBitsIsRefused)
{
    VertexData data;
    LogTestCapture capture;
    // Positions alone need 0x20000000 * 12 = 0x180000000 bytes, which is past the 32-bit range
    // before any other channel is counted.
    EXPECT_FALSE(data.Resize(0x20000000u, kShaderChannelAllMask, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    // The refused call must leave the object in its earlier state, which here is the empty one.
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(0u, data.GetVertexCount());
    EXPECT_EQ(std::vector<std::string>{"Vertex data layout is too large"}, ReportedTexts(capture));
}

// Covers three paths of Resize: growing with one stream, growing when a later stream has to move,
// and shrinking to nothing. Passing 0 for both channel masks together with the current layout and
// formats changes only the vertex count.
TEST(VertexData, ResizeKeepsContentsAndZeroFills)
{
    // Single stream: grown in place, old vertices kept, new ones and the padding zero.
    VertexData single;
    ASSERT_TRUE(single.Resize(3, kPosition | kNormal, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    FillPositionsAndNormals(single);
    std::vector<uint8_t> before(single.GetDataPtr(), single.GetDataPtr() + single.GetDataSize());
    ASSERT_TRUE(single.Resize(5, 0, 0, single.GetStreamLayout(), single.GetChannelFormats()));
    // Comparing the old bytes as one block works only because a single stream with an unchanged
    // stride keeps every vertex at its offset.
    EXPECT_EQ(0, std::memcmp(before.data(), single.GetDataPtr(), before.size()));
    // A vertex is 24 bytes, so the old data ends at 72 and the new data at 120; the loop also
    // covers the padding, up to byte 135.
    for (uint32_t i = uint32_t(before.size()); i < single.GetDataSize() + kVertexDataPadding; ++i)
        EXPECT_EQ(0, single.GetDataPtr()[i]) << i;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(single.GetDataPtr()) % kVertexDataAlignment);

    // Two streams: the second stream moves to its new 16-aligned start and keeps its vertices.
    VertexData two;
    ASSERT_TRUE(two.Resize(3, kPosition | kNormal, 0, Streams(kPosition, kNormal), kDefaultVertexChannelFormats));
    FillPositionsAndNormals(two);
    // Three positions take 36 bytes, rounded up to 48. After growing to seven they take 84,
    // rounded up to 96, so the normals cannot stay where they were.
    EXPECT_EQ(48u, two.GetStream(1).offset);
    ASSERT_TRUE(two.Resize(7, 0, 0, two.GetStreamLayout(), two.GetChannelFormats()));
    EXPECT_EQ(96u, two.GetStream(1).offset);
    for (uint32_t v = 0; v < 7; ++v)
    {
        const float* n = FloatChannel(two, kShaderChannelNormal, v);
        // Vertex 0 holds -0.0f, which compares equal to 0.0f, so its sign is not tested here.
        EXPECT_EQ(v < 3 ? -float(v) : 0.0f, n[0]);
        EXPECT_EQ(v < 3 ? 1.0f : 0.0f, n[2]);
        EXPECT_EQ(v < 3 ? float(v) + 0.5f : 0.0f, FloatChannel(two, kShaderChannelVertex, v)[2]);
    }

    // Down to no vertices: the buffer goes, the description stays.
    ASSERT_TRUE(two.Resize(0, 0, 0, two.GetStreamLayout(), two.GetChannelFormats()));
    // Mask and descriptors survive without a buffer, so a later Resize can pass GetStreamLayout
    // and GetChannelFormats again and get the same layout.
    EXPECT_EQ(nullptr, two.GetDataPtr());
    EXPECT_EQ(kPosition | kNormal, two.GetChannelMask());
    EXPECT_EQ(3, two.GetChannel(kShaderChannelNormal).dimension);
}

// A format change goes through a per-component conversion and not a byte copy. The vertex shrinks
// from 24 bytes to 16, two channels of four halves each, so old and new elements do not share
// offsets either.
TEST(VertexData, ChangingAFormatConvertsTheOldValues)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(2, kPosition | kNormal, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    FillPositionsAndNormals(data);
    VertexChannelFormats half = kDefaultVertexChannelFormats;
    half.channels[kShaderChannelVertex] = {kVertexFormatFloat16, 4};
    half.channels[kShaderChannelNormal] = {kVertexFormatFloat16, 4};
    ASSERT_TRUE(data.Resize(2, kPosition | kNormal, 0, kDefaultVertexStreamLayout, half));
    EXPECT_EQ(16u, data.GetVertexSize());
    for (uint32_t v = 0; v < 2; ++v)
    {
        // The halves are copied out with memcpy, which avoids reading the byte buffer through a
        // uint16_t pointer.
        uint16_t p[4], n[4];
        std::memcpy(p, data.GetChannelPointer(0) + v * 16, 8);
        std::memcpy(n, data.GetChannelPointer(1) + v * 16, 8);
        EXPECT_EQ(FloatToHalf(float(v) + 0.25f), p[1]);
        // 0x3C00 is 1.0 as a half float. The old position had three components, so the fourth has
        // no source value and takes this default.
        EXPECT_EQ(0x3C00, p[3]) << "a widened position gets w = 1";
        // This compares bits, so for vertex 0 the sign of negative zero has to survive the
        // conversion.
        EXPECT_EQ(FloatToHalf(-float(v)), n[0]);
        EXPECT_EQ(0, n[3]) << "other channels get 0";
    }
    // The half-float position alone is enough to clear the flag, as the second case of the
    // BatchableFlag test shows.
    EXPECT_FALSE(data.IsBatchable());
}

// Each case changes one channel's format and leaves the others at their defaults. The same Float16
// type passes with two components in the first texture coordinate and fails with one in the
// second, so the component count matters as well as the type.
TEST(VertexData, BatchableFlag)
{
    const struct
    {
        int channel;
        ChannelFormat format;
        bool batchable;
    } cases[] = {{kShaderChannelVertex, {kVertexFormatFloat, 3}, true}, {kShaderChannelVertex, {kVertexFormatFloat16, 4}, false},
        {kShaderChannelTangent, {kVertexFormatSNorm8, 4}, false}, {kShaderChannelColor, {kVertexFormatFloat16, 3}, true},
        {kShaderChannelTexCoord0, {kVertexFormatFloat16, 2}, true}, {kShaderChannelTexCoord1, {kVertexFormatFloat16, 1}, false},
        {kShaderChannelTexCoord2, {kVertexFormatUNorm8, 2}, false}};
    for (const auto& c : cases)
    {
        VertexChannelFormats formats = kDefaultVertexChannelFormats;
        formats.channels[c.channel] = c.format;
        VertexData data;
        // The position is always present, so any false result outside the position cases comes
        // from the changed channel. Where the changed channel is the position, the two bits are
        // the same.
        ASSERT_TRUE(data.Resize(4, kPosition | (1u << c.channel), 0, kDefaultVertexStreamLayout, formats));
        EXPECT_EQ(c.batchable, data.IsBatchable()) << c.channel;
    }
    // Data without any channels counts as batchable.
    EXPECT_TRUE(VertexData().IsBatchable());
}

// The first copy keeps the layout of its source, so whole buffers can be compared. The second has
// different streams and is checked value by value.
TEST(VertexData, CopyingConstructorsCopyWholeOrChannelByChannel)
{
    VertexData source;
    ASSERT_TRUE(source.Resize(4, kPosition | kNormal, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    FillPositionsAndNormals(source);

    VertexData whole(source, kPosition | kNormal, kMemTempAlloc);
    // The copy belongs to the label passed in and does not take over the label of its source.
    EXPECT_EQ(kMemTempAlloc.identifier, whole.GetOwnerLabel().identifier);
    ASSERT_EQ(source.GetDataSize(), whole.GetDataSize());
    EXPECT_EQ(0, std::memcmp(source.GetDataPtr(), whole.GetDataPtr(), source.GetDataSize()));

    // Normals only, in a second stream, plus a colour the source lacks: it comes out zero.
    VertexData split(source, kPosition | kNormal | kColor, Streams(kPosition, kNormal | kColor), kDefaultVertexChannelFormats, kMemTempAlloc);
    EXPECT_EQ(2, split.GetActiveStreamCount());
    EXPECT_EQ(1, split.GetStreamIndex(kShaderChannelNormal));
    // A channel that no stream carries gives -1, so the result must be tested before it is used as
    // an index.
    EXPECT_EQ(-1, split.GetStreamIndex(kShaderChannelTangent));
    for (uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(-float(v), FloatChannel(split, kShaderChannelNormal, v)[0]);
        EXPECT_EQ(float(v) + 0.25f, FloatChannel(split, kShaderChannelVertex, v)[1]);
        uint32_t color;
        // Normal and colour share stream 1, so the step between colours is 12 + 4 = 16 bytes and
        // not the size of a colour.
        std::memcpy(&color, split.GetChannelPointer(kShaderChannelColor) + v * split.GetChannelStride(kShaderChannelColor), 4);
        // A channel missing from the source is left at zero here, whereas ClearVertexChannels
        // fills colours with 0xFF.
        EXPECT_EQ(0u, color);
    }
}

// Shows how outside arrays enter a mesh: the view describes the caller's memory, and
// CopyVertexDataChannels converts from its format into the format of the destination. The array
// must live as long as the view is used.
TEST(VertexData, AttachedChannelIsConvertedInAndNeverFreed)
{
    float values[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    VertexData view;
    view.AttachSingleChannel(values, 3, kShaderChannelNormal, ChannelFormat{kVertexFormatFloat, 3});
    EXPECT_EQ(36u, view.GetDataSize());
    EXPECT_EQ(kNormal, view.GetChannelMask());
    VertexData mesh;
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    formats.channels[kShaderChannelNormal] = {kVertexFormatSNorm8, 4};
    ASSERT_TRUE(mesh.Resize(3, kPosition | kNormal, 0, kDefaultVertexStreamLayout, formats));
    CopyVertexDataChannels(3, kNormal, view, mesh);
    // The mesh vertex is 12 bytes of position plus 4 of normal, so 16 * 2 reaches vertex 2. Its
    // source x is 7, beyond what SNorm8 can hold, and is clamped to 1.0, stored as 127.
    EXPECT_EQ(127, int8_t(mesh.GetChannelPointer(kShaderChannelNormal)[16 * 2]));
    view.FreeData(); // the caller's array stays
    EXPECT_EQ(9.0f, values[2][2]);
}

// The steps build on each other: the remap works on the order the reorder left behind, so its
// expected values are not those of the original fill.
TEST(VertexData, ClearRemapAndReorder)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, kPosition | kColor, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    FillPositionsAndNormals(data);
    // The range is a first vertex and a count, so this touches vertices 1 and 2. Vertex 0 keeps
    // the zero that Resize gave it.
    ClearVertexChannels(1, 2, kColor, data);
    const uint8_t* color = data.GetChannelPointer(kShaderChannelColor);
    EXPECT_EQ(0u, color[0]);
    EXPECT_EQ((std::vector<uint8_t>{255, 255, 255, 255}), std::vector<uint8_t>(color + 16, color + 20));

    // The entry is the new place of the old vertex: 0 goes to 2, 1 to 0 and 2 to 1, which leaves
    // the x values 1, 2, 0.
    const uint32_t perm[3] = {2, 0, 1};
    data.ReorderVertices(perm);
    EXPECT_EQ(0.0f, FloatChannel(data, 0, 2)[0]);
    EXPECT_EQ(1.0f, FloatChannel(data, 0, 0)[0]);
    EXPECT_EQ(2.0f, FloatChannel(data, 0, 1)[0]);

    LogTestCapture capture;
    // These indices run the other way and name the source of each new vertex. With three vertices,
    // 3 and uint32_t(-1) are both out of range, while entries 1 and 0 pick the x values 2 and 1.
    const uint32_t indices[4] = {1, 3, uint32_t(-1), 0};
    RemapVertexDataChannels(indices, 4, data);
    EXPECT_EQ(4u, data.GetVertexCount());
    EXPECT_EQ(2.0f, FloatChannel(data, 0, 0)[0]);
    // The y component is checked because every filled vertex has at least 0.25 there, so 0 can
    // only mean a zeroed vertex; x would also be 0 for old vertex 0.
    EXPECT_EQ(0.0f, FloatChannel(data, 0, 1)[1]);
    EXPECT_EQ(0.0f, FloatChannel(data, 0, 2)[1]);
    EXPECT_EQ(1.0f, FloatChannel(data, 0, 3)[0]);
    // Once per offending index and channel: two indices, two channels.
    EXPECT_EQ(std::vector<std::string>(4, "Index out of range in RemapVertexDataChannels()"), ReportedTexts(capture));
}

// Position, colour and two halves make a 20-byte vertex. The swap works per component size: four
// bytes for floats, two for halves, none for byte colours.
TEST(VertexData, SwapEndiannessReversesFloatAndHalfComponentsOnly)
{
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    formats.channels[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexData data;
    ASSERT_TRUE(data.Resize(2, kPosition | kColor | kUV0, 0, kDefaultVertexStreamLayout, formats));
    uint8_t* bytes = data.GetDataPtr();
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        bytes[i] = uint8_t(i);
    data.SwapEndianness();
    // Vertex 1 starts at 20: position bytes 20..31 reversed per 4, colour 32..35 kept, halves 36..39 per 2.
    const std::vector<uint8_t> expected = {23, 22, 21, 20, 27, 26, 25, 24, 31, 30, 29, 28, 32, 33, 34, 35, 37, 36, 39, 38};
    // Checking the second vertex also proves that the swap advances by the stride.
    EXPECT_EQ(expected, std::vector<uint8_t>(bytes + 20, bytes + 40));
}

// Pins the stored form against bytes assembled by hand, so a change in field order, width or
// padding fails here even if writing and reading still agree with each other.
TEST(VertexData, SerializedBytesMatchTheStoredLayoutBothByteOrders)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(2, kPosition | kColor, 0, kDefaultVertexStreamLayout, kDefaultVertexChannelFormats));
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(0xA0 + i);
    // All eight descriptors are written, and an absent channel is four zero bytes.
    std::vector<ChannelInfo> descriptors(8);
    descriptors[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    descriptors[2] = ChannelInfo{0, 12, kVertexFormatColor, 4};
    const std::vector<uint8_t> payload(data.GetDataPtr(), data.GetDataPtr() + 32);
    const std::vector<uint8_t> expected = StoredForm(kPosition | kColor, 2, descriptors, payload);
    // 12 bytes of header, 32 of descriptors, 4 of byte count and 32 of vertex data.
    ASSERT_EQ(80u, expected.size());
    EXPECT_EQ(expected, Write(data));

    VertexData back;
    Read(back, expected);
    EXPECT_EQ(kPosition | kColor, back.GetChannelMask());
    EXPECT_EQ(2u, back.GetVertexCount());
    // The stride is not stored; it comes from recomputing the layout out of the descriptors.
    EXPECT_EQ(16u, back.GetStream(0).stride);
    ASSERT_EQ(32u, back.GetDataSize());
    EXPECT_EQ(payload, std::vector<uint8_t>(back.GetDataPtr(), back.GetDataPtr() + 32));

    // Big-endian: the header words reversed, the descriptor and vertex bytes as they are.
    std::vector<uint8_t> swapped = expected;
    // The offsets are those of the channel mask, the vertex count, the descriptor count and the
    // byte count. Descriptors need no swap because their fields are single bytes.
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(44)})
        std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]);
    EXPECT_EQ(swapped, Write<StreamWriteTransferSwapped>(data));
    VertexData swappedBack;
    Read<StreamReadTransferSwapped>(swappedBack, swapped);
    EXPECT_EQ(2u, swappedBack.GetVertexCount());
    // The transfer moves vertex bytes exactly as stored, even when it swaps the header. Reversing
    // the components is the separate job of SwapEndianness.
    EXPECT_EQ(payload, std::vector<uint8_t>(swappedBack.GetDataPtr(), swappedBack.GetDataPtr() + 32));

    // An odd byte count is padded to 4.
    VertexChannelFormats formats = kDefaultVertexChannelFormats;
    formats.channels[kShaderChannelColor] = {kVertexFormatColor, 3};
    VertexData odd;
    ASSERT_TRUE(odd.Resize(1, kColor, 0, kDefaultVertexStreamLayout, formats));
    const std::vector<uint8_t> oddBytes = Write(odd);
    ASSERT_EQ(52u, oddBytes.size());
    // The stored count is the real 3 bytes; the data ends at 48 + 3 = 51, and byte 51 is the
    // filler that brings the total to 52.
    EXPECT_EQ(3u, oddBytes[44]);
    EXPECT_EQ(0u, oddBytes[51]);
}

TEST(VertexData, TypeTreeAndReadingThroughIt)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(2, kPosition | kUV0, 0, Streams(kPosition, kUV0), kDefaultVertexChannelFormats));
    FillPositionsAndNormals(data);
    TypeTree tree(kMemTypeTree);
    BuildTree(tree, data);
    EngineString text(kMemTempAlloc);
    DumpTypeTreeText(tree.Root(), 0, text);
    // Names, order and types follow the calls in VertexData::Transfer, so any change there shows
    // up in this text. The mask appears as int because it passes through an int32_t copy, while
    // the vertex count is transferred as unsigned. Nodes that contain an array have ByteSize -1,
    // since their length varies.
    const char kExpected[] =
        "m_VertexData Type:VertexData ByteSize:-1 MetaFlag:32768 (node index: 0)\n"
        "\tm_CurrentChannels Type:int ByteSize:4 MetaFlag:1 (node index: 1)\n"
        "\tm_VertexCount Type:unsigned int ByteSize:4 MetaFlag:1 (node index: 2)\n"
        "\tm_Channels Type:vector ByteSize:-1 MetaFlag:32769 (node index: 3)\n"
        "\t\tArray Type:Array ByteSize:-1 MetaFlag:16385 IsArray (node index: 4)\n"
        "\t\t\tsize Type:int ByteSize:4 MetaFlag:1 (node index: 5)\n"
        "\t\t\tdata Type:ChannelInfo ByteSize:4 MetaFlag:1 (node index: 6)\n"
        "\t\t\t\tstream Type:UInt8 ByteSize:1 MetaFlag:1 (node index: 7)\n"
        "\t\t\t\toffset Type:UInt8 ByteSize:1 MetaFlag:1 (node index: 8)\n"
        "\t\t\t\tformat Type:UInt8 ByteSize:1 MetaFlag:1 (node index: 9)\n"
        "\t\t\t\tdimension Type:UInt8 ByteSize:1 MetaFlag:1 (node index: 10)\n"
        "\tm_DataSize Type:TypelessData ByteSize:-1 MetaFlag:16384 IsArray (node index: 11)\n"
        "\t\tsize Type:int ByteSize:4 MetaFlag:0 (node index: 12)\n"
        "\t\tdata Type:UInt8 ByteSize:1 MetaFlag:1 (node index: 13)\n";
    EXPECT_EQ(std::string(kExpected), std::string(text.c_str()));

    const std::vector<uint8_t> bytes = Write(data);
    VertexData back;
    ReadWithTree(back, tree, bytes);
    EXPECT_EQ(2u, back.GetVertexCount());
    // Two positions end at 24, so the second stream starts at 32, recomputed on reading.
    EXPECT_EQ(32u, back.GetStream(1).offset);
    ASSERT_EQ(data.GetDataSize(), back.GetDataSize());
    EXPECT_EQ(0, std::memcmp(data.GetDataPtr(), back.GetDataPtr(), data.GetDataSize()));

    VertexData swapped;
    // The tree is the same for both byte orders; only the flag tells the reader to swap the header
    // words.
    ReadWithTree(swapped, tree, Write<StreamWriteTransferSwapped>(data), kSwapEndianOption);
    EXPECT_EQ(2u, swapped.GetVertexCount());
    EXPECT_EQ(kPosition | kUV0, swapped.GetChannelMask());
}

TEST(VertexData, LegacyChannelForms)
{
    // Six descriptors: vertex, normal, color, uv0, uv1, tangent; a Color of dimension 1 becomes 4.
    std::vector<ChannelInfo> six = {{0, 0, kVertexFormatFloat, 3}, {}, {0, 12, kVertexFormatColor, 1}, {}, {},
        {0, 16, kVertexFormatFloat, 4}};
    VertexData data;
    // 0x25 has bits 0, 2 and 5 set, and bit 5 is the tangent in the old numbering. The layout
    // needs 12 + 4 + 16 = 32 bytes, exactly what is supplied.
    Read(data, StoredForm(0x25, 1, six, std::vector<uint8_t>(32, 7)));
    EXPECT_EQ(kPosition | kColor | (1u << kShaderChannelTangent), data.GetChannelMask());
    EXPECT_EQ((ChannelInfo{0, 12, kVertexFormatColor, 4}), data.GetChannel(kShaderChannelColor));
    EXPECT_EQ((ChannelInfo{0, 16, kVertexFormatFloat, 4}), data.GetChannel(kShaderChannelTangent));
    EXPECT_EQ(32u, data.GetVertexSize());

    // No descriptors: the mask in six-channel numbering with the default formats.
    VertexData oldest;
    // 0x21 is position and tangent, 12 + 16 = 28 bytes per vertex, so two vertices fill the 56
    // bytes.
    Read(oldest, StoredForm(0x21, 2, {}, std::vector<uint8_t>(56, 1)));
    EXPECT_EQ(kPosition | (1u << kShaderChannelTangent), oldest.GetChannelMask());
    EXPECT_EQ(28u, oldest.GetVertexSize());
    EXPECT_EQ(56u, oldest.GetDataSize());

    LogTestCapture capture;
    VertexData seven;
    // Only 8, 6 or 0 descriptors are understood. Any other count is reported and leaves no
    // channels, even though the stored mask names one.
    Read(seven, StoredForm(1, 0, std::vector<ChannelInfo>(7), {}));
    EXPECT_EQ(std::vector<std::string>{"Unknown shader channel count"}, ReportedTexts(capture));
    EXPECT_EQ(0u, seven.GetChannelMask());
}

// Each case breaks one rule and must give exactly one message and a completely empty object, so no
// caller sees a vertex count or mask without data behind it.
TEST(VertexData, StoredDataThatDoesNotFitItsLayoutIsCleared)
{
    std::vector<ChannelInfo> descriptors(8);
    descriptors[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    const struct
    {
        // Three positions need 36 bytes, so 35 is one short. 0x40000000 * 12 is 0x300000000, whose
        // low 32 bits are 0, so a 32-bit product would make 8 bytes look sufficient. The last
        // three cases supply enough bytes, so only the descriptor check can reject them.
        std::vector<ChannelInfo> descriptors;
        uint32_t vertexCount;
        uint32_t byteCount;
        const char* message;
    } cases[] = {
        {descriptors, 3, 35, "Vertex data is smaller than its vertex layout"},
        {descriptors, 0x40000000u, 8, "Vertex data layout is too large"},
        {{{0, 0, 13, 3}, {}, {}, {}, {}, {}, {}, {}}, 1, 12,
            "Vertex data has a channel descriptor outside the format, dimension or stream tables"},
        {{{0, 0, kVertexFormatFloat, 5}, {}, {}, {}, {}, {}, {}, {}}, 1, 20,
            "Vertex data has a channel descriptor outside the format, dimension or stream tables"},
        {{{4, 0, kVertexFormatFloat, 3}, {}, {}, {}, {}, {}, {}, {}}, 1, 12,
            "Vertex data has a channel descriptor outside the format, dimension or stream tables"},
    };
    for (const auto& c : cases)
    {
        LogTestCapture capture;
        VertexData data;
        Read(data, StoredForm(1, c.vertexCount, c.descriptors, std::vector<uint8_t>(c.byteCount, 0x55)));
        EXPECT_EQ(std::vector<std::string>{c.message}, ReportedTexts(capture));
        EXPECT_EQ(nullptr, data.GetDataPtr());
        EXPECT_EQ(0u, data.GetVertexCount());
        EXPECT_EQ(0u, data.GetChannelMask());
    }
    // More bytes than the layout needs are kept.
    VertexData larger;
    Read(larger, StoredForm(1, 1, descriptors, std::vector<uint8_t>(20, 0x55)));
    // The layout needs 12 bytes, but the size stays at the stored 20, so GetDataSize can exceed
    // what the streams cover.
    EXPECT_EQ(20u, larger.GetDataSize());
    EXPECT_EQ(1u, larger.GetVertexCount());
}

// Damaged input may be rejected or accepted. The rule tested is that whenever a buffer remains,
// every used stream ends inside it.
TEST(VertexData, TruncatedAndFlippedDataNeverOverrunsTheBuffer)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(3, kPosition | kNormal | kColor, 0, Streams(kPosition | kColor, kNormal), kDefaultVertexChannelFormats));
    FillPositionsAndNormals(data);
    const std::vector<uint8_t> bytes = Write(data);
    auto check = [](const VertexData& v) {
        // Having no buffer is a valid outcome, because rejected data is cleared.
        if (v.GetDataPtr() == nullptr)
            return;
        for (int s = 0; s < 4; ++s)
        {
            if (v.GetStream(s).channelMask != 0)
            {
                // The sum is done in 64 bits so that a damaged vertex count cannot wrap around and
                // pass.
                ASSERT_LE(uint64_t(v.GetStream(s).offset) + uint64_t(v.GetVertexCount()) * v.GetStream(s).stride, v.GetDataSize());
            }
        }
    };
    LogTestCapture capture;
    // Tries every proper prefix, so the input ends once inside each field and at each byte of the
    // vertex data.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        VertexData back;
        Read(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
        check(back);
    }
    // The first 48 bytes are the header, the eight descriptors and the byte count. Later bytes are
    // vertex contents and do not affect the layout.
    for (size_t at = 0; at < 48; ++at)
    {
        // The three flips give large and small errors. On the byte count of 84, for instance, 0x01
        // gives 85, one more than the data holds, and 0x80 gives 212.
        for (uint8_t flip : {uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)})
        {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= flip;
            VertexData back;
            Read(back, changed);
            check(back);
        }
    }
}
