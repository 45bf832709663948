// Tests of the vertex layout vocabulary: packing, the layout key order, the type codes and the
// validation of per-stream layouts.
#include "Runtime/Meshes/VertexChannels.h"

#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

// Walks all thirteen formats, so a value added to the enum needs a row here as well. Float16 and
// the 16-bit integers take 2 bytes a component, Color and the 8-bit formats 1, the rest 4.
TEST(VertexChannels, FormatTablesAndChannelNames)
{
    const struct
    {
        uint32_t format;
        uint32_t size;
        const char* name;
    } cases[] = {{kVertexFormatFloat, 4, "Float"}, {kVertexFormatFloat16, 2, "Float16"}, {kVertexFormatColor, 1, "Color"},
        {kVertexFormatUNorm8, 1, "UNorm8"}, {kVertexFormatSNorm8, 1, "SNorm8"}, {kVertexFormatUNorm16, 2, "UNorm16"},
        {kVertexFormatSNorm16, 2, "SNorm16"}, {kVertexFormatUInt8, 1, "UInt8"}, {kVertexFormatSInt8, 1, "SInt8"},
        {kVertexFormatUInt16, 2, "UInt16"}, {kVertexFormatSInt16, 2, "SInt16"}, {kVertexFormatUInt32, 4, "UInt32"},
        {kVertexFormatSInt32, 4, "SInt32"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.size, GetVertexComponentByteSize(c.format)) << c.name;
        EXPECT_STREQ(c.name, GetVertexChannelFormatName(c.format));
    }
    const char* names[] = {"vertex", "normal", "color", "texcoord", "texcoord1", "texcoord2", "texcoord3", "tangent"};
    for (int i = 0; i < kShaderChannelCount; ++i)
        EXPECT_STREQ(names[i], GetShaderChannelName(i));
}

TEST(VertexChannels, PackedLayoutPlacesChannelsInOrderWithoutGaps)
{
    VertexChannelLayout layout = {};
    // An empty mask gives stride 0 and writes no descriptor, so the zeroed layout must come back
    // unchanged.
    EXPECT_EQ(0u, BuildPackedVertexLayout(0, kDefaultVertexChannelFormats, layout));
    EXPECT_EQ(VertexChannelLayout{}, layout);

    // With the default formats the position fills bytes 0 to 11, the color 12 to 15 and texcoord
    // 16 to 23, which gives the stride of 24. The normal is outside the mask, so it takes no room
    // and its descriptor stays zero.
    const uint32_t mask = 1u << kShaderChannelVertex | 1u << kShaderChannelColor | 1u << kShaderChannelTexCoord0;
    EXPECT_EQ(24u, BuildPackedVertexLayout(mask, kDefaultVertexChannelFormats, layout));
    EXPECT_EQ((ChannelInfo{0, 0, kVertexFormatFloat, 3}), layout.channels[0]);
    EXPECT_EQ((ChannelInfo{0, 12, kVertexFormatColor, 4}), layout.channels[2]);
    EXPECT_EQ((ChannelInfo{0, 16, kVertexFormatFloat, 2}), layout.channels[3]);
    EXPECT_EQ(ChannelInfo{}, layout.channels[1]);

    uint32_t offsets[8] = {};
    EXPECT_EQ(24u, ComputePackedChannelOffsets(mask, kDefaultVertexChannelFormats, offsets));
    EXPECT_EQ(12u, offsets[2]);
    EXPECT_EQ(16u, offsets[3]);
    // All eight channels: 12 + 12 + 4 + 4 * 8 + 16 = 76. The null pointer checks that the stride
    // can be asked for without the offsets.
    EXPECT_EQ(76u, ComputePackedChannelOffsets(kShaderChannelAllMask, kDefaultVertexChannelFormats, nullptr));
}

TEST(VertexChannels, MergedLayoutTakesFormatsFromTheFirstSetFirst)
{
    // Both entries of the half set differ from the defaults, so a position wrongly taken from it
    // would show up as 8 bytes instead of 12.
    VertexChannelFormats half = kDefaultVertexChannelFormats;
    half.channels[kShaderChannelNormal] = {kVertexFormatFloat16, 4};
    half.channels[kShaderChannelVertex] = {kVertexFormatFloat16, 4};
    VertexChannelLayout layout = {};
    // Normal from the half set, position from the defaults.
    const uint32_t stride = BuildPackedVertexLayoutMerged(1u << kShaderChannelNormal, half, 1u << kShaderChannelVertex,
        kDefaultVertexChannelFormats, layout);
    // Channel order decides the placement, not the order of the two masks: the position comes
    // first with 12 bytes, then the Float16 normal with 4 * 2 = 8.
    EXPECT_EQ(20u, stride);
    EXPECT_EQ((ChannelInfo{0, 0, kVertexFormatFloat, 3}), layout.channels[0]);
    EXPECT_EQ((ChannelInfo{0, 12, kVertexFormatFloat16, 4}), layout.channels[1]);
}

TEST(VertexChannels, LayoutOrderComparesTangentWordFirst)
{
    // The position word of a is larger than that of b, yet a sorts first, because b has the only
    // nonzero tangent word and that word is compared before the others.
    VertexChannelLayout a = {}, b = {};
    a.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 4};
    b.channels[7] = ChannelInfo{0, 0, kVertexFormatFloat, 1};
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // Inside one word the dimension byte is the most significant.
    VertexChannelLayout c = {}, d = {};
    // The words are 0x010CC803 for c and 0x02000000 for d: stream in the lowest byte, then offset,
    // format and dimension. The larger stream, offset and format of c therefore cannot outweigh
    // its smaller dimension.
    c.channels[2] = ChannelInfo{3, 200, kVertexFormatSInt32, 1};
    d.channels[2] = ChannelInfo{0, 0, kVertexFormatFloat, 2};
    EXPECT_TRUE(c < d);
    EXPECT_FALSE(c < c);
    // Color and UNorm8 of the same size are different keys.
    VertexChannelLayout color = {}, unorm = {};
    color.channels[2] = ChannelInfo{0, 0, kVertexFormatColor, 4};
    unorm.channels[2] = ChannelInfo{0, 0, kVertexFormatUNorm8, 4};
    EXPECT_FALSE(color == unorm);
    // Only inequality matters here, so either order is accepted; an ordered container would
    // otherwise merge the two keys.
    EXPECT_TRUE(color < unorm || unorm < color);
}

TEST(VertexChannels, DataTypeCodesBothWays)
{
    // Code 0 takes part too: it has to become a format of dimension 0, which maps back to None.
    for (uint32_t t = 0; t < 8; ++t)
        EXPECT_EQ(t, FormatToVertexDataType(VertexDataTypeToFormat(t))) << t;

    LogTestCapture capture;
    // Dimension 0 means an absent channel and gives None silently. Color gives its code for the
    // dimensions 1 and 3 as well as 4, while a format without a code gives None and a report.
    const struct
    {
        ChannelFormat format;
        uint32_t type;
        bool reports;
    } cases[] = {{{kVertexFormatFloat, 0}, 0, false}, {{kVertexFormatColor, 3}, 7, false}, {{kVertexFormatColor, 1}, 7, false},
        {{kVertexFormatFloat16, 3}, 0, true}, {{kVertexFormatUNorm8, 4}, 0, true}, {{kVertexFormatFloat, 5}, 0, true}};
    for (const auto& c : cases)
    {
        // Emptied for each case, so that the comparison sees only the message of the conversion
        // that follows.
        capture.listened.clear();
        EXPECT_EQ(c.type, FormatToVertexDataType(c.format));
        EXPECT_EQ(c.reports ? std::vector<std::string>{"Format does not match a VertexDataType"} : std::vector<std::string>{},
            ReportedTexts(capture));
    }
    capture.listened.clear();
    // 8 is the first value past the last code; it falls back to an absent Float channel.
    EXPECT_EQ((ChannelFormat{kVertexFormatFloat, 0}), VertexDataTypeToFormat(8));
    EXPECT_EQ(std::vector<std::string>{"Unknown VertexDataType"}, ReportedTexts(capture));
}

TEST(VertexChannels, ValidateVertexLayoutTable)
{
    const VertexDataType F3 = kVertexDataTypeFloat3, F2 = kVertexDataTypeFloat2, H4 = kVertexDataTypeHalf4,
                         C = kVertexDataTypeColor, N = kVertexDataTypeNone;
    // Rows and codes left out of an initializer are zero, which is kVertexDataTypeNone. The first
    // mask, 0x8F, is bits 0 to 3 for position, normal, color and texcoord plus bit 7 for the
    // tangent. The stream counts 0 and 5 lie just outside the accepted range of 1 to 4.
    const struct
    {
        VertexDataType types[4][8];
        int streams;
        bool ok;
        const char* message;
        uint32_t masks[4];
    } cases[] = {
        {{{F3, F3, C, F2, N, N, N, H4}}, 1, true, nullptr, {0x8F, 0, 0, 0}},
        {{{F3, N, N, N, N, N, N, N}, {N, F3, C, N, N, N, N, N}}, 2, true, nullptr, {0x01, 0x06, 0, 0}},
        {{{F2, N, N, N, N, N, N, N}}, 1, false, "Vertex layout requires Float3 or Float4 positions", {}},
        {{{H4, N, N, N, N, N, N, N}}, 1, false, "Vertex layout requires Float3 or Float4 positions", {}},
        {{{N, F3, N, N, N, N, N, N}}, 1, false, "Vertex layout requires Float3 or Float4 positions", {}},
        {{{F3, F3, N, N, N, N, N, N}, {N, F3, N, N, N, N, N, N}}, 2, false,
            "Channel was already defined in another vertex stream: normal", {}},
        {{{F3}}, 0, false, "Invalid number of vertex streams", {}},
        {{{F3}}, 5, false, "Invalid number of vertex streams", {}},
    };
    for (const auto& c : cases)
    {
        LogTestCapture capture;
        // Zeroed because the function requires cleared outputs; the loop below also checks that
        // unused streams stay 0.
        uint32_t masks[4] = {};
        VertexChannelFormats formats = {};
        EXPECT_EQ(c.ok, ValidateVertexLayout(c.types, c.streams, masks, formats)) << c.streams;
        if (c.ok)
        {
            EXPECT_TRUE(ReportedTexts(capture).empty());
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(c.masks[s], masks[s]);
        }
        else
            EXPECT_EQ(std::vector<std::string>{c.message}, ReportedTexts(capture));
    }
}

TEST(VertexChannels, LayoutDataTypesDescribeEachStream)
{
    // Stream 1 is left empty on purpose, between the used streams 0 and 2.
    VertexChannelLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    layout.channels[2] = ChannelInfo{2, 0, kVertexFormatColor, 4};
    layout.channels[3] = ChannelInfo{0, 12, kVertexFormatFloat16, 2};
    VertexDataType types[4][8] = {};
    int streams = 0;
    GetVertexLayoutDataTypes(layout, types, streams);
    // The count is the highest used stream plus one, not the number of streams in use, which is
    // two here.
    EXPECT_EQ(3, streams);
    EXPECT_EQ(kVertexDataTypeFloat3, types[0][0]);
    EXPECT_EQ(kVertexDataTypeHalf2, types[0][3]);
    EXPECT_EQ(kVertexDataTypeColor, types[2][2]);
    EXPECT_EQ(kVertexDataTypeNone, types[1][2]);
    // And back: the description validates into the same stream masks.
    uint32_t masks[4] = {};
    VertexChannelFormats formats = {};
    // The empty row of stream 1 does not make validation fail. Position and texcoord give 0x01 |
    // 0x08 = 0x09 for stream 0, and the color gives 0x04 for stream 2.
    EXPECT_TRUE(ValidateVertexLayout(types, streams, masks, formats));
    EXPECT_EQ(0x09u, masks[0]);
    EXPECT_EQ(0x04u, masks[2]);
}
