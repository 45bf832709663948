// Tests of the compressed mesh: the packed bit vectors' golden bytes, the consistency check, the
// decoder channel by channel, and records whose data is shorter than their counts.
#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Packs the values at bitSize bits each, least significant bits first.
template<class Vector>
void Pack(Vector& vector, uint8_t bitSize, const std::vector<uint32_t>& values)
{
    // With four 7-bit values the 28 bits round up to 4 bytes. A bit size of 0 leaves no bytes at
    // all but still sets the item count, the shape the zero-bit records in later tests rely on.
    vector.numItems = uint32_t(values.size());
    vector.bitSize = bitSize;
    vector.data.clear();
    // The bytes must start as zeros, because the loop below only ever sets bits with OR and never
    // clears one.
    vector.data.resize_initialized((values.size() * bitSize + 7) / 8, 0);
    // Bit b of item i lands at bit i * bitSize + b of the whole stream, so an item may begin in
    // one byte and end in the next. Value bits above bitSize are dropped.
    for (size_t i = 0; i < values.size(); ++i)
        for (uint32_t b = 0; b < bitSize; ++b)
            if ((values[i] >> b) & 1)
                vector.data[(i * bitSize + b) / 8] |= uint8_t(1u << ((i * bitSize + b) % 8));
}

// Float items of an 8-bit vector over [start, start + range]: q / 255 of the range.
void PackFloats(PackedBitVectorFloat& vector, float start, float range, const std::vector<uint32_t>& q)
{
    // Pack leaves start and range alone, so a test wanting another bit size sets these two itself
    // and calls Pack directly.
    vector.start = start;
    vector.range = range;
    Pack(vector, 8, q);
}

// Decodes every item into a fresh array. The check inside is an EXPECT, since ASSERT cannot be
// used in a function that returns a value; after a failed decode the caller still gets an array of
// numItems entries to compare.
std::vector<uint32_t> Decoded(const PackedBitVectorInt& vector)
{
    std::vector<uint32_t> out(vector.numItems);
    EXPECT_TRUE(PackedBitVector::DecodeIntegers(vector, out.data()));
    return out;
}
}

// Fixes the bit order with bytes written by hand first, so that the later parts, which use Pack,
// do not merely show that Pack and the decoder agree with each other.
TEST(CompressedMesh, PackedBitVectorGoldenBytes)
{
    PackedBitVectorInt vector;
    vector.numItems = 3;
    vector.bitSize = 3;
    // 0x11 has bits 0 and 4 set. Item 0 takes bits 0-2 and reads 1, item 1 takes bits 3-5 and
    // reads 2, item 2 takes bits 6-8 and reads 0. Its last bit lies in the second byte, which is
    // why 9 bits need two.
    vector.data.push_back(0x11);
    vector.data.push_back(0x00);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0}), Decoded(vector));
    // 0xD1 adds bits 6 and 7, the two low bits of item 2, which turns it from 0 into 3 and leaves
    // the other items as they were.
    vector.data[0] = 0xD1;
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), Decoded(vector));
    // Values cross byte boundaries; 32-bit items keep all their bits.
    Pack(vector, 7, {127, 1, 64, 5});
    // 127 fills bits 0-6, 1 sets bit 7, 64 sets bit 20, 5 sets bits 21 and 23.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x00, 0xB0, 0x00}), std::vector<uint8_t>(vector.data.begin(), vector.data.end()));
    EXPECT_EQ((std::vector<uint32_t>{127, 1, 64, 5}), Decoded(vector));
    // At 32 bits a mask built as (1 << bitSize) - 1 would need a shift by the full width of the
    // type, so this size is an edge case of its own.
    Pack(vector, 32, {0xFFFFFFFFu, 0x12345678u});
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0x12345678u}), Decoded(vector));
    // Short data decodes nothing.
    vector.data.pop_back();
    // The sevens show whether anything was written. Seven of the eight bytes remain, enough for
    // the first item, yet the decode must fail before storing even that one.
    std::vector<uint32_t> out(2, 7);
    EXPECT_FALSE(PackedBitVector::DecodeIntegers(vector, out.data()));
    EXPECT_EQ(7u, out[0]);

    PackedBitVectorFloat floats;
    floats.numItems = 4;
    floats.start = 2.5f;
    floats.range = 1.0f;
    float values[4] = {};
    // With no bits every item has code 0 and decodes to the start value, so all four floats become
    // 2.5. The arguments after the output are the items per group, the bytes from one group to the
    // next, the first item and the count, where -1 takes all.
    EXPECT_TRUE(PackedBitVector::DecodeFloats(floats, values, 1, 4, 0, -1)) << "bit size 0 reads no data";
    EXPECT_EQ(2.5f, values[3]);
    // Code 51 is 51 / 255 = 0.2 of the range, so it decodes to -1 + 0.2 * 2 = -0.6. The codes 0
    // and 255 must hit the two ends of the range exactly.
    PackFloats(floats, -1.0f, 2.0f, {0, 255, 51});
    EXPECT_TRUE(PackedBitVector::DecodeFloats(floats, values, 1, 4, 0, -1));
    EXPECT_EQ(-1.0f, values[0]);
    EXPECT_EQ(1.0f, values[1]);
    EXPECT_FLOAT_EQ(-0.6f, values[2]);
    // PackFloats has set the item count to 3, so two items from item 2 on would end at 4, one past
    // the last.
    EXPECT_FALSE(PackedBitVector::DecodeFloats(floats, values, 1, 4, 2, 2)) << "past the items";
}

// Pins the byte layout of the serialized record, then reads the bytes back into a second record.
// Fields added, dropped or reordered in Transfer would move the offsets checked here.
TEST(CompressedMesh, StreamFormFieldOrder)
{
    CompressedMesh record;
    // A single 5-bit item needs one byte, so this is the one vector with data. Its padding to four
    // bytes shows the alignment step, which an empty vector would not.
    Pack(record.weights, 5, {31});
    record.uvInfo = 0x65;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(&bytes);
    StreamWriteTransfer writer(0);
    writer.GetCachedWriter().Init(cache);
    record.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    // Four float vectors of 20 empty bytes, then the weights: count 1, one byte, aligned, bit size;
    // then two integer vectors, the colours (float), two integer vectors and the uv layout.
    ASSERT_EQ(4u * 20 + 16 + 12 * 2 + 20 + 12 * 2 + 4, bytes.size());
    // The weights start at 4 * 20 = 80 with their count. The data byte follows at 88 and is padded
    // to 92, where the bit size stands. The uv layout is the last four bytes, lowest byte first.
    EXPECT_EQ(1u, bytes[80]);
    EXPECT_EQ(31u, bytes[88]);
    EXPECT_EQ(5u, bytes[92]);
    EXPECT_EQ(0x65u, bytes[bytes.size() - 4]);

    // The copy is read into a record that starts out empty, so the values checked below can only
    // have come from the bytes.
    CompressedMesh back;
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes.begin(), bytes.end());
    MemoryCacheReader reader(&copy);
    StreamReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().Init(reader, 0, uint32_t(copy.size()));
    back.Transfer(transfer);
    transfer.GetCachedReader().End();
    EXPECT_EQ(0x65u, back.uvInfo);
    EXPECT_EQ(5u, back.weights.bitSize);
}

// Each step breaks one count rule and then repairs it: three position items a vertex, two normal
// items and one normal sign a vertex, four colour items a vertex.
TEST(CompressedMesh, ConsistencyCheck)
{
    CompressedMesh record;
    record.vertices.numItems = 7;
    EXPECT_FALSE(record.IsConsistent());
    // Six items make two vertices, and the counts below are judged against that: four normal items
    // need two signs, and eight colour items would be needed where seven are given.
    record.vertices.numItems = 6;
    EXPECT_TRUE(record.IsConsistent());
    record.normals.numItems = 4;
    record.normalSigns.numItems = 1;
    EXPECT_FALSE(record.IsConsistent());
    record.normalSigns.numItems = 2;
    EXPECT_TRUE(record.IsConsistent());
    record.floatColors.numItems = 7;
    EXPECT_FALSE(record.IsConsistent());

    // The record still has its seven colour items here. Decode must refuse it by itself, report
    // exactly one message and leave the mesh without vertices.
    Mesh mesh(kMemBaseObject);
    LogTestCapture capture;
    EXPECT_FALSE(record.Decode(mesh));
    EXPECT_EQ(std::vector<std::string>{"Corrupt compressed mesh"}, ReportedTexts(capture));
    EXPECT_EQ(0u, mesh.GetVertexCount());
}

// Uses small records whose results can be worked out by hand. Where start is 0 and range is 255, a
// code decodes to its own value, so the expected positions and texture coordinates are simply the
// codes.
TEST(CompressedMesh, DecodesEveryChannel)
{
    // Two vertices.
    CompressedMesh record;
    PackFloats(record.vertices, 0.0f, 255.0f, {1, 2, 3, 4, 5, 6});
    // Set 0 with 2 components, set 1 with 3: set 1 starts at item 4.
    record.uvInfo = 0x65;
    // The layout value holds four bits a set, the lowest for set 0. 0x5 is 0101 in binary and
    // gives two components, 0x6 is 0110 and gives three. Set 0 takes 2 vertices * 2 = 4 items, so
    // set 1 reads the codes 20 to 25.
    PackFloats(record.uv, 0.0f, 255.0f, {10, 11, 12, 13, 20, 21, 22, 23, 24, 25});
    // Normal x = y = 0.8 (length above 1) and x = 0, y = 0.
    PackFloats(record.normals, 0.0f, 1.0f, {204, 204, 0, 0});
    // One sign a vertex: 0 makes the z of the first normal negative, 1 makes that of the second
    // positive.
    Pack(record.normalSigns, 1, {0, 1});
    PackFloats(record.tangents, 0.0f, 1.0f, {255, 0, 0, 255});
    // Tangents have two signs a vertex, first for z and then for w. The pair 1, 0 therefore gives
    // the first tangent a w of -1, and 0, 1 gives the second a w of 1.
    Pack(record.tangentSigns, 1, {1, 0, 0, 1});
    PackFloats(record.floatColors, 0.0f, 1.0f, {255, 0, 128, 255, 0, 0, 0, 0});
    // Vertex 0: one weight of 31; vertex 1: 10, 10, 5 and the implied 6.
    Pack(record.weights, 5, {31, 10, 10, 5});
    // A vertex's weights end once they sum to 31, so vertex 0 uses one weight and one bone. Vertex
    // 1 has 10 + 10 + 5 = 25 after three weights; its fourth is 31 - 25 = 6 and is not stored, but
    // its bone is. That makes four weights and five bones.
    Pack(record.boneIndices, 4, {3, 1, 2, 4, 5});
    Pack(record.triangles, 16, {0, 1, 1});

    Mesh mesh(kMemBaseObject);
    ASSERT_TRUE(record.Decode(mesh));
    ASSERT_EQ(2u, mesh.GetVertexCount());
    std::vector<Vector3f> positions(2);
    mesh.GetVertices(positions.data());
    EXPECT_EQ(4.0f, positions[1].x);
    std::vector<float> uv1(2 * 3);
    mesh.GetUVs(1, uv1.data(), 3);
    EXPECT_EQ((std::vector<float>{20, 21, 22, 23, 24, 25}), uv1);
    EXPECT_EQ(3, mesh.GetSharedData().vertexData.GetChannel(kShaderChannelTexCoord1).dimension);
    std::vector<Vector3f> normals(2);
    mesh.GetNormals(normals.data());
    // The code 204 is 0.8, and 0.64 + 0.64 is above 1, so no real z exists. The pair is scaled to
    // length 1 instead, 0.8 / 1.1314 = 0.7071, and z becomes 0.
    EXPECT_NEAR(0.7071f, normals[0].x, 1e-4f);
    EXPECT_EQ(0.0f, normals[0].z);
    // The comparison above cannot see the sign, since 0 and -0 compare equal.
    EXPECT_TRUE(std::signbit(normals[0].z)) << "a zero sign gives -0";
    EXPECT_EQ(1.0f, normals[1].z);
    std::vector<Vector4f> tangents(2);
    mesh.GetTangents(tangents.data());
    EXPECT_EQ(1.0f, tangents[0].x);
    EXPECT_EQ(-1.0f, tangents[0].w);
    EXPECT_EQ(1.0f, tangents[1].w);
    // All colours lie between 0 and 1, so the channel is stored as bytes. Code 128 of 255 must
    // come back as exactly 128.
    EXPECT_EQ(kVertexFormatColor, mesh.GetSharedData().vertexData.GetChannel(kShaderChannelColor).format);
    std::vector<ColorRGBA32> colors(2);
    mesh.GetColors32(colors.data());
    EXPECT_EQ(255, colors[0].r);
    EXPECT_EQ(128, colors[0].b);
    const BoneWeights4* skin = mesh.GetSharedData().skin.data();
    ASSERT_EQ(2u, mesh.GetSharedData().skin.size());
    EXPECT_EQ(1.0f, skin[0].weight[0]);
    EXPECT_EQ(3, skin[0].boneIndex[0]);
    EXPECT_EQ(0.0f, skin[0].weight[1]);
    EXPECT_FLOAT_EQ(6.0f / 31.0f, skin[1].weight[3]);
    EXPECT_EQ(5, skin[1].boneIndex[3]) << "the implied weight consumes the fourth bone index";
    dynamic_array<int32_t> indices(kMemTempAlloc);
    // The test gives the submesh its index count itself, before GetIndices is asked for the
    // indices of submesh 0.
    mesh.GetWritableSharedData().subMeshes[0].indexCount = 3;
    mesh.GetIndices(indices, 0, false);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1}), std::vector<int32_t>(indices.begin(), indices.end()));
}

// Colours outside 0 to 1 do not fit a byte channel, so they must be kept as floats. The same
// records leave uvInfo unset, which selects the older texture coordinate layout.
TEST(CompressedMesh, ColourRangeChoosesTheChannelFormatAndOldUVLayout)
{
    // The range is 1, so the first start gives colours from -0.5 to 0.5, below 0, and the second
    // gives 0.25 to 1.25, above 1. Either end alone must be enough to choose floats.
    for (float start : {-0.5f, 0.25f})
    {
        CompressedMesh record;
        PackFloats(record.vertices, 0, 1, {0, 0, 0, 1, 1, 1});
        PackFloats(record.floatColors, start, 1.0f, {0, 0, 0, 0, 255, 255, 255, 255});
        // Eight items over two vertices are four a vertex, read as two sets of two components.
        PackFloats(record.uv, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8});
        Mesh mesh(kMemBaseObject);
        ASSERT_TRUE(record.Decode(mesh));
        EXPECT_EQ(kVertexFormatFloat, mesh.GetSharedData().vertexData.GetChannel(kShaderChannelColor).format) << start;
        EXPECT_TRUE(mesh.GetSharedData().vertexData.HasChannel(kShaderChannelTexCoord1)) << "4n items: two sets";
    }
}

// Damages one small record in a different way each time and expects the same outcome: a single
// message and a mesh with no vertices, indices or skin, so nothing may be written before the whole
// record has been checked.
TEST(CompressedMesh, ShortOrOversizedDataIsCorruptAndChangesNothing)
{
    // The cases with a bit size of 0 need no bytes, so a check of data against item count cannot
    // refuse them; the count itself has to be tested. 0xFFFFFFF0 is a multiple of 3 and so passes
    // the position rule as well.
    const struct
    {
        void (*breakIt)(CompressedMesh&);
        const char* what;
    } cases[] = {
        {[](CompressedMesh& r) { r.vertices.data.pop_back(); }, "vertex bytes short"},
        {[](CompressedMesh& r) { r.uv.numItems = 3; r.uv.data.resize_uninitialized(1); }, "uv items short"},
        {[](CompressedMesh& r) { r.triangles.numItems = 0xFFFFFFFFu; r.triangles.bitSize = 0; }, "index count overflows"},
        {[](CompressedMesh& r) { r.boneIndices.numItems = 0; r.boneIndices.data.clear(); }, "bone indices missing"},
        {[](CompressedMesh& r) { r.weights.bitSize = 40; }, "bit size above 32"},
        {[](CompressedMesh& r) { r.vertices.numItems = 0xFFFFFFF0u; r.vertices.bitSize = 0; r.vertices.data.clear(); }, "vertex count too large"},
        {[](CompressedMesh& r) {
             // The smallest count beyond the limit: 64 MB / 12 bytes is 5592405 vertices, rounded
             // down, and one more takes 67108872 bytes, 8 over.
             r.vertices.numItems = 3 * ((64u << 20) / 12 + 1);
             r.vertices.bitSize = 0;
             r.vertices.data.clear();
             // The texture coordinates and weights are emptied because their counts belong to two
             // vertices; left in place, they could cause the refusal instead of the size.
             r.uv = PackedBitVectorFloat();
             r.weights = PackedBitVectorInt();
         },
            "vertices in no bits beyond 64 MB"},
    };
    for (const auto& c : cases)
    {
        // The record is built anew for each case, so one kind of damage cannot carry over into the
        // next.
        CompressedMesh record;
        PackFloats(record.vertices, 0.0f, 255.0f, {1, 2, 3, 4, 5, 6});
        PackFloats(record.uv, 0.0f, 1.0f, {1, 2, 3, 4});
        Pack(record.weights, 5, {31, 31});
        Pack(record.boneIndices, 4, {1, 2});
        Pack(record.triangles, 16, {0, 1, 1});
        c.breakIt(record);
        Mesh mesh(kMemBaseObject);
        LogTestCapture capture;
        EXPECT_FALSE(record.Decode(mesh)) << c.what;
        EXPECT_EQ(std::vector<std::string>{"Corrupt compressed mesh"}, ReportedTexts(capture)) << c.what;
        EXPECT_EQ(0u, mesh.GetVertexCount());
        EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty());
        EXPECT_TRUE(mesh.GetSharedData().skin.empty());
    }
}

// Zero-bit weight and bone vectors "cover" any count with no bytes: a tiny record claiming two
// billion of each decodes the few its vertices can use (every weight 0, so each vertex ends on
// its implied fourth weight of 1) instead of allocating and filling gigabytes.
TEST(CompressedMesh, ZeroBitSkinVectorsWithHugeCountsDecodeOnlyWhatTheVerticesUse)
{
    CompressedMesh record;
    PackFloats(record.vertices, 0.0f, 255.0f, {1, 2, 3, 4, 5, 6});
    // Two vertices can use at most three stored weights and four bones each, that is 6 and 8 items
    // out of the two billion claimed.
    record.weights.numItems = 0x7FFFFFFFu;
    record.weights.bitSize = 0;
    record.boneIndices.numItems = 0x7FFFFFFFu;
    record.boneIndices.bitSize = 0;

    Mesh mesh(kMemBaseObject);
    ASSERT_TRUE(record.Decode(mesh));
    ASSERT_EQ(2u, mesh.GetSharedData().skin.size());
    for (const BoneWeights4& skin : mesh.GetSharedData().skin)
    {
        EXPECT_EQ(0.0f, skin.weight[0]);
        EXPECT_EQ(0.0f, skin.weight[2]);
        // Three weights of 0 leave 31 - 0 = 31 for the implied fourth, which is 31 / 31 = 1.
        EXPECT_EQ(1.0f, skin.weight[3]);
        EXPECT_EQ(0, skin.boneIndex[3]);
    }
}

// Only a vector holding items of every vertex, with bits, bounds the vertex count by its bytes:
// the index, weight and bone vectors hold no fixed number of items a vertex, and sign vectors
// are only checked beside their values.
TEST(CompressedMesh, VertexCountRestsOnBitsOnlyOfAVectorWithItemsOfEveryVertex)
{
    // give changes a record that holds only zero-bit positions for four vertices, and rests is the
    // answer then expected from VertexCountRestsOnBits.
    struct Case
    {
        void (*give)(CompressedMesh&);
        bool rests;
        const char* what;
    };
    // The counts fit the four vertices: 12 position items, 8 for normals, tangents or a
    // two-component set, 16 for colours, 4 normal signs and 8 tangent signs. The layouts 0x5 and
    // 0x1 differ only in bit 2, which marks a set as present.
    const Case kCases[] = {
        {[](CompressedMesh&) {}, false, "zero-bit positions alone"},
        {[](CompressedMesh& r) { PackFloats(r.vertices, 0, 1, std::vector<uint32_t>(12, 1)); }, true, "positions with bits"},
        {[](CompressedMesh& r) { r.vertices.numItems = 0; PackFloats(r.normals, 0, 1, std::vector<uint32_t>(8, 1)); }, false, "no vertices"},
        {[](CompressedMesh& r) { PackFloats(r.uv, 0, 1, std::vector<uint32_t>(8, 1)); }, true, "texture coordinates of the older layout"},
        {[](CompressedMesh& r) { PackFloats(r.uv, 0, 1, std::vector<uint32_t>(8, 1)); r.uvInfo = 0x5; }, true, "set 0 of two components"},
        {[](CompressedMesh& r) { PackFloats(r.uv, 0, 1, std::vector<uint32_t>(8, 1)); r.uvInfo = 0x1; }, false, "no set present"},
        {[](CompressedMesh& r) { PackFloats(r.normals, 0, 1, std::vector<uint32_t>(8, 1)); }, true, "normals with bits"},
        {[](CompressedMesh& r) { r.normals.numItems = 8; Pack(r.normalSigns, 1, {1, 0, 1, 0}); }, true, "normal signs beside zero-bit normals"},
        {[](CompressedMesh& r) { Pack(r.normalSigns, 1, {1, 0, 1, 0}); }, false, "normal signs without normals"},
        {[](CompressedMesh& r) { PackFloats(r.tangents, 0, 1, std::vector<uint32_t>(8, 1)); }, true, "tangents with bits"},
        {[](CompressedMesh& r) { r.tangents.numItems = 8; Pack(r.tangentSigns, 1, {1, 0, 1, 0, 1, 0, 1, 0}); }, true, "tangent signs beside zero-bit tangents"},
        {[](CompressedMesh& r) { Pack(r.tangentSigns, 1, {1, 0, 1, 0, 1, 0, 1, 0}); }, false, "tangent signs without tangents"},
        {[](CompressedMesh& r) { PackFloats(r.floatColors, 0, 1, std::vector<uint32_t>(16, 1)); }, true, "colours with bits"},
        {[](CompressedMesh& r) { r.normals.numItems = 8; r.normalSigns.numItems = 4; r.floatColors.numItems = 16; r.uv.numItems = 8; }, false, "every channel in zero bits"},
        {[](CompressedMesh& r) { Pack(r.triangles, 2, {0, 1, 2}); Pack(r.weights, 5, {31, 31, 31, 31}); Pack(r.boneIndices, 2, {0, 1, 2, 3}); }, false, "indices and skin with bits"},
    };
    for (const Case& c : kCases)
    {
        CompressedMesh record;
        record.vertices.numItems = 12; // four vertices, every one at the start value
        c.give(record);
        EXPECT_EQ(c.rests, record.VertexCountRestsOnBits()) << c.what;
    }
}

namespace
{
// The decoder's normal formula one vertex at a time: the reference for its four-at-a-time path.
Vector3f ReferenceNormal(float x, float y, bool positive)
{
    float z = 0;
    const float d = 1.0f - x * x - y * y;
    // A NaN makes this comparison false, so it takes the else branch: x and y become NaN and z
    // stays 0. Writing the test as d < 0 with the branches swapped would send NaN through the
    // square root instead.
    if (d >= 0)
        z = std::sqrt(d);
    else
    {
        const float length = std::sqrt(x * x + y * y);
        x /= length;
        y /= length;
    }
    // Negating a z of 0 gives -0, and the bitwise comparison in the tests expects the decoder to
    // do the same.
    return Vector3f(x, y, positive ? z : -z);
}

// Compares the bytes because == would be wrong in both directions here: it takes 0 and -0 as
// equal, and a NaN as different from itself.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}
}

TEST(CompressedMesh, NormalsMatchTheOneVertexFormulaOnRandomCodes)
{
    struct Case
    {
        const char* name;
        float start;
        float range;
        uint32_t vertexCount;
    };
    // Mostly outside the unit circle, mostly inside, every code a NaN, and counts that leave
    // one to three vertices after the groups of four.
    const Case cases[] = {
        {"whole square", -1.0f, 2.0f, 1003},
        {"inner square", -0.6f, 1.2f, 1001},
        {"zero start", 0.0f, 1.0f, 6},
        {"NaN range", -1.0f, std::numeric_limits<float>::quiet_NaN(), 9},
        {"one vertex", -1.0f, 2.0f, 1},
    };
    // The seed is fixed, so a failure repeats with the same data. The state runs on from case to
    // case, giving each one different codes.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, and the lowest one merely alternates.
        // Without the shift, the signs drawn with & 1 further down would follow a pattern.
        return seed >> 8;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedMesh record;
        std::vector<uint32_t> positions(size_t(c.vertexCount) * 3), xy(size_t(c.vertexCount) * 2), signs(c.vertexCount);
        for (uint32_t& p : positions)
            p = next() & 0xFF;
        // Both halves of a pair share i / 2, so x and y get the same special code: pair 0 gets 0,
        // pair 11 gets 255, pair 22 gets 128, and pair 33 starts over with 0.
        for (size_t i = 0; i < xy.size(); ++i)
            // Every eleventh pair has a code at an end of the range or the middle.
            xy[i] = (i / 2) % 11 == 0 ? (i / 2 / 11 % 3 == 0 ? 0u : (i / 2 / 11 % 3 == 1 ? 255u : 128u)) : next() & 0xFF;
        for (uint32_t& s : signs)
            s = next() & 1;
        PackFloats(record.vertices, 0.0f, 255.0f, positions);
        PackFloats(record.normals, c.start, c.range, xy);
        Pack(record.normalSigns, 1, signs);

        // The formula is fed with floats from the same DecodeFloats, two a vertex and 8 bytes
        // apart. A mismatch below therefore points to the normal calculation or the signs, not to
        // the unpacking of x and y.
        std::vector<float> pairs(xy.size());
        ASSERT_TRUE(PackedBitVector::DecodeFloats(record.normals, pairs.data(), 2, 8, 0, -1));
        Mesh mesh(kMemBaseObject);
        ASSERT_TRUE(record.Decode(mesh));
        std::vector<Vector3f> normals(c.vertexCount);
        mesh.GetNormals(normals.data());
        for (uint32_t v = 0; v < c.vertexCount; ++v)
        {
            const Vector3f expected = ReferenceNormal(pairs[v * 2], pairs[v * 2 + 1], signs[v] != 0);
            ASSERT_TRUE(SameBits(expected.x, normals[v].x) && SameBits(expected.y, normals[v].y) && SameBits(expected.z, normals[v].z))
                << "vertex " << v << ": " << normals[v].x << " " << normals[v].y << " " << normals[v].z << " instead of " << expected.x
                << " " << expected.y << " " << expected.z;
        }
        mesh.CleanupBeforeDestroy();
    }
}

// Sign codes of one bit are read where they are packed; a record keeping the same signs at another
// bit size (any non-zero code is positive; none at all means every sign negative) goes through
// decoded codes: over random vertex counts, across the decoder's runs of vertices, both give the
// one-vertex formula's normals, bit for bit.
TEST(CompressedMesh, NormalsFromPackedSignBitsMatchThoseFromDecodedSignCodes)
{
    uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // 383, 384 and 385 lie just below, on and just above one multiple of four, and the small
    // counts include some that are too short for a group of four or leave a remainder.
    const uint32_t vertexCounts[] = {1, 3, 4, 7, 383, 384, 385, 1000, 2053, 5000};
    // Size 1 is missing because the other record of each pair already uses it. 0 and 32 are the
    // two extremes.
    const uint8_t bitSizes[] = {0, 2, 3, 7, 16, 32};
    for (uint32_t n : vertexCounts)
        for (uint8_t bitSize : bitSizes)
        {
            SCOPED_TRACE(testing::Message() << n << " vertices, signs of " << int(bitSize) << " bits");
            std::vector<uint32_t> positions(size_t(n) * 3), xy(size_t(n) * 2), codes(n), bits(n);
            for (uint32_t& p : positions)
                p = next() & 0xFF;
            for (uint32_t& q : xy)
                q = next() & 0xFF;
            for (uint32_t v = 0; v < n; ++v)
            {
                // Shifting a 32-bit value by 32 is undefined, so the full mask is written out. For
                // 3 bits the mask is 7.
                const uint32_t mask = bitSize >= 32 ? 0xFFFFFFFFu : (1u << bitSize) - 1;
                // About a third of the codes are 0. The OR with 1 keeps the others from becoming 0
                // after the mask, so codes and bits always agree on which signs are positive.
                const uint32_t code = bitSize == 0 || next() % 3 == 0 ? 0 : ((next() & mask) | 1u);
                codes[v] = code;
                bits[v] = code != 0 ? 1 : 0;
            }
            // The two records share positions and normals and differ only in how the signs are
            // packed.
            CompressedMesh packedBits, decodedCodes;
            for (CompressedMesh* record : {&packedBits, &decodedCodes})
            {
                PackFloats(record->vertices, 0.0f, 255.0f, positions);
                PackFloats(record->normals, -1.0f, 2.0f, xy);
            }
            Pack(packedBits.normalSigns, 1, bits);
            Pack(decodedCodes.normalSigns, bitSize, codes);
            std::vector<float> pairs(xy.size());
            ASSERT_TRUE(PackedBitVector::DecodeFloats(packedBits.normals, pairs.data(), 2, 8, 0, -1));
            Mesh fromBits(kMemBaseObject), fromCodes(kMemBaseObject);
            ASSERT_TRUE(packedBits.Decode(fromBits));
            ASSERT_TRUE(decodedCodes.Decode(fromCodes));
            std::vector<Vector3f> a(n), b(n);
            fromBits.GetNormals(a.data());
            fromCodes.GetNormals(b.data());
            for (uint32_t v = 0; v < n; ++v)
            {
                const Vector3f expected = ReferenceNormal(pairs[v * 2], pairs[v * 2 + 1], bits[v] != 0);
                // Both results are held against the formula, not just against each other, so an
                // error common to both paths would still show.
                for (const Vector3f* actual : {&a[v], &b[v]})
                    ASSERT_TRUE(SameBits(expected.x, actual->x) && SameBits(expected.y, actual->y) && SameBits(expected.z, actual->z))
                        << "vertex " << v << (actual == &a[v] ? " from sign bits" : " from sign codes");
            }
            fromBits.CleanupBeforeDestroy();
            fromCodes.CleanupBeforeDestroy();
        }
}

// Records long enough for the fast paths (whole 16-bit indices, four items at a time, tables of
// small codes, signs read where they are packed) are still refused, unchanged, when a vector's
// bytes stop short of its items or its sign count is not the vertex count.
TEST(CompressedMesh, CutShortLongRecordsAreRefused)
{
    // Each case takes away just enough to leave one vector too short, or one sign fewer than the
    // 3000 vertices.
    const struct
    {
        void (*breakIt)(CompressedMesh&);
        const char* what;
    } cases[] = {
        {[](CompressedMesh& r) { r.triangles.data.pop_back(); }, "16-bit index bytes short"},
        {[](CompressedMesh& r) { r.vertices.data.pop_back(); }, "20-bit position bytes short"},
        {[](CompressedMesh& r) { r.normals.data.pop_back(); }, "10-bit normal bytes short"},
        {[](CompressedMesh& r) { r.normalSigns.data.pop_back(); }, "one-bit sign bytes short"},
        {[](CompressedMesh& r) { r.normalSigns.numItems -= 1; }, "one sign too few"},
        {[](CompressedMesh& r) { r.uv.data.resize_uninitialized(r.uv.data.size() / 2); }, "uv bytes half there"},
    };
    // With 3000 vertices the packed vectors end exactly on a byte: 22500 bytes of positions, 7500
    // of normals and 375 of signs. No spare bits are left at the end, so a single missing byte
    // really cuts into the last items.
    const uint32_t n = 3000;
    std::vector<uint32_t> positions(size_t(n) * 3), xy(size_t(n) * 2), signs(n), uvs(size_t(n) * 2), indices(3 * n);
    // Multiplying by a large odd constant spreads the codes over the whole width without a random
    // generator, and the mask keeps them within the 20 bits they are packed in.
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = uint32_t(i * 2654435761u) & 0xFFFFF;
    for (size_t i = 0; i < xy.size(); ++i)
        xy[i] = uint32_t(i * 40503u) & 0x3FF;
    for (size_t i = 0; i < uvs.size(); ++i)
        uvs[i] = uint32_t(i * 977u) & 0xFFFF;
    for (uint32_t v = 0; v < n; ++v)
        signs[v] = v % 3 == 0 ? 1 : 0;
    // The first index is 0x8000 = 32768, the only one with its top bit set. It lies beyond the
    // 3000 vertices, and the unbroken record must decode all the same.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint32_t(i * 7 % n) | (i == 0 ? 0x8000u : 0u);
    for (const auto& c : cases)
    {
        CompressedMesh record;
        record.vertices.start = -1.0f;
        record.vertices.range = 2.0f;
        Pack(record.vertices, 20, positions);
        record.normals.start = -1.0f;
        record.normals.range = 2.0f;
        Pack(record.normals, 10, xy);
        Pack(record.normalSigns, 1, signs);
        record.uv.range = 1.0f;
        Pack(record.uv, 16, uvs);
        Pack(record.triangles, 16, indices);
        // Decoding the record before it is damaged proves that the later refusal comes from the
        // damage and not from a mistake in building it.
        Mesh intact(kMemBaseObject);
        ASSERT_TRUE(record.Decode(intact)) << "the unbroken record decodes";
        intact.CleanupBeforeDestroy();
        c.breakIt(record);
        Mesh mesh(kMemBaseObject);
        LogTestCapture capture;
        EXPECT_FALSE(record.Decode(mesh)) << c.what;
        EXPECT_EQ(std::vector<std::string>{"Corrupt compressed mesh"}, ReportedTexts(capture)) << c.what;
        EXPECT_EQ(0u, mesh.GetVertexCount()) << c.what;
        EXPECT_TRUE(mesh.GetSharedData().indexBuffer.empty()) << c.what;
    }
}

// The decoder writes every channel of every vertex into an uncleared buffer: the bytes between
// streams (the skinned layout puts them in several, each starting 16-byte aligned) must still
// read as zeros, even where the buffer reuses memory that held other bytes.
TEST(CompressedMesh, BytesBetweenStreamsAreZeroInAReusedBuffer)
{
    CompressedMesh record;
    const uint32_t n = 3;
    PackFloats(record.vertices, 0.0f, 255.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    PackFloats(record.normals, 0.0f, 1.0f, {10, 20, 30, 40, 50, 60});
    Pack(record.normalSigns, 1, {1, 0, 1});
    PackFloats(record.uv, 0.0f, 1.0f, {1, 2, 3, 4, 5, 6});
    Pack(record.weights, 5, {31, 31, 31});
    Pack(record.boneIndices, 4, {1, 2, 3});
    // The first round may get memory that happens to be zero. The later rounds are the real test,
    // as each may receive the buffer the round before filled with 0xCD.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        Mesh mesh(kMemBaseObject);
        ASSERT_TRUE(record.Decode(mesh));
        const VertexData& vertexData = mesh.GetSharedData().vertexData;
        ASSERT_EQ(n, vertexData.GetVertexCount());
        // Marks each byte that belongs to a vertex in some stream; what stays unmarked lies
        // between streams. Three vertices at a stride of 12, for example, would fill 36 bytes, and
        // a next stream aligned to 16 would start at 48, leaving 12.
        std::vector<bool> covered(vertexData.GetDataSize(), false);
        int streams = 0;
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertexData.GetStream(s);
            if (stream.channelMask == 0)
                continue;
            ++streams;
            for (size_t b = 0; b < size_t(n) * stream.stride; ++b)
                covered[stream.offset + b] = true;
        }
        EXPECT_GE(streams, 2) << "the skinned layout should split the channels";
        size_t gapBytes = 0;
        for (size_t b = 0; b < covered.size(); ++b)
            if (!covered[b])
            {
                ++gapBytes;
                EXPECT_EQ(0, vertexData.GetDataPtr()[b]) << "byte " << b;
            }
        // The padding lies past GetDataSize, so the covered array does not include it and it needs
        // a loop of its own.
        for (uint32_t b = 0; b < kVertexDataPadding; ++b)
            EXPECT_EQ(0, vertexData.GetDataPtr()[vertexData.GetDataSize() + b]);
        // Without any gap the zero check above would pass having looked at nothing, so the layout
        // must yield at least one such byte.
        EXPECT_GT(gapBytes, 0u);
        // The next round's buffer is likely this one: leave other bytes in it.
        std::memset(vertexData.GetDataPtr(), 0xCD, vertexData.GetDataSize() + kVertexDataPadding);
        // Cleanup has to follow the overwrite, which writes through the pointer the mesh still
        // holds.
        mesh.CleanupBeforeDestroy();
    }
}
