// Tests of compressed mesh encoding: the level bit budgets, the quantisation of float and integer
// vectors, the weight stream, and encode-decode round trips within each level's error bounds.
#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<uint32_t> Items(const PackedBitVectorInt& vector)
{
    std::vector<uint32_t> out(vector.numItems);
    EXPECT_TRUE(PackedBitVector::DecodeIntegers(vector, out.data()));
    return out;
}

// The floats decoded from the items `expected` holds, perChunk at a time a stride apart from item
// `first`, bit for bit the reference formula's, with nothing written between or past the chunks.
void ExpectFloatChunks(const PackedBitVectorFloat& floats, const std::vector<uint32_t>& expected, uint32_t first, uint32_t perChunk, uint32_t stride)
{
    const uint32_t bitSize = floats.bitSize;
    const uint32_t chunks = (uint32_t(expected.size()) - first) / perChunk;
    std::vector<uint8_t> out(size_t(chunks) * stride + stride, 0xEE);
    ASSERT_TRUE(PackedBitVector::DecodeFloats(floats, reinterpret_cast<float*>(out.data()), perChunk, stride, first, chunks));
    const double scale = bitSize != 0 ? double(floats.range) / double((uint64_t(1) << bitSize) - 1) : double(floats.range);
    for (uint32_t c = 0; c < chunks; ++c)
    {
        for (uint32_t k = 0; k < perChunk; ++k)
        {
            const float value = float(double(floats.start) + double(expected[first + c * perChunk + k]) * scale);
            float actual;
            std::memcpy(&actual, out.data() + size_t(c) * stride + k * 4, 4);
            ASSERT_EQ(std::memcmp(&actual, &value, 4), 0) << "first " << first << ", chunk " << c << " of " << perChunk;
        }
        for (uint32_t b = perChunk * 4; b < stride; ++b)
            ASSERT_EQ(0xEE, out[size_t(c) * stride + b]) << "wrote between chunks";
    }
    for (size_t b = size_t(chunks) * stride; b < out.size(); ++b)
        ASSERT_EQ(out[b], 0xEE) << "wrote past the chunks asked for";
}

// A mesh of n vertices on a twisted ribbon with unit normals, tangents, two UV sets and colours.
void MakeRibbon(Mesh& mesh, uint32_t n)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<Vector2f> uv0;
    std::vector<float> uv1;
    std::vector<ColorRGBAf> colors;
    for (uint32_t v = 0; v < n; ++v)
    {
        const float t = float(v) / float(n);
        positions.push_back(Vector3f(10.0f * t - 3.0f, std::sin(7.0f * t), 2.0f * std::cos(5.0f * t)));
        const float a = 6.0f * t, b = 2.0f * t - 1.0f;
        normals.push_back(Vector3f(std::cos(a) * std::sqrt(1 - b * b), std::sin(a) * std::sqrt(1 - b * b), b));
        tangents.push_back(Vector4f(std::sin(a), -std::cos(a), 0.0f, v % 2 ? 1.0f : -1.0f));
        uv0.push_back(Vector2f(4.0f * t, 1.0f - t));
        uv1.insert(uv1.end(), {t, 2 * t, 0.5f});
        colors.push_back(ColorRGBAf(t, 1 - t, 0.5f, 1));
    }
    mesh.SetVertices(positions.data(), n);
    mesh.SetNormals(normals.data(), n);
    mesh.SetTangents(tangents.data(), n);
    mesh.SetUV2D(0, uv0.data(), n);
    mesh.SetUVs(1, uv1.data(), 3, n);
    mesh.SetColors(colors.data(), n);
    std::vector<uint16_t> indices;
    for (uint32_t v = 0; v + 2 < n; ++v)
        indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
}

// A random item, one in picks a negative or a positive zero or (in odd rounds) not a number; the
// rounds from 4 have no negative values, so that a zero is the minimum.
float RandomItem(std::mt19937& random, std::uniform_real_distribution<float>& value, int round, uint32_t picks)
{
    const uint32_t pick = uint32_t(random() % picks);
    float v = round >= 4 ? std::fabs(value(random)) : value(random);
    if (pick == 0)
        v = -0.0f;
    else if (pick == 1)
        v = 0.0f;
    else if (pick == 2 && round % 2 == 1)
        v = std::nanf("");
    return v;
}

float Step(const PackedBitVectorFloat& vector)
{
    return vector.bitSize == 0 ? 0.0f : vector.range / float((1u << vector.bitSize) - 1);
}
}

TEST(CompressedMeshEncoding, LevelBitBudgets)
{
    const int32_t rows[4][4] = {{-1, -1, -1, -1}, {20, 10, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    for (int level = 0; level < 4; ++level)
    {
        const MeshCompressionBits bits = GetMeshCompressionBits(level);
        EXPECT_EQ(rows[level][0], bits.positionBits);
        EXPECT_EQ(rows[level][1], bits.normalBits);
        EXPECT_EQ(rows[level][2], bits.uvBits);
        EXPECT_EQ(rows[level][3], bits.colorBits);
    }
}

TEST(CompressedMeshEncoding, QuantisationOfVectors)
{
    PackedBitVectorInt integers;
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    PackedBitVector::EncodeIntegers(integers, indices, 6);
    EXPECT_EQ(3, integers.bitSize);
    EXPECT_EQ(3u, integers.data.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), Items(integers));
    PackedBitVector::EncodeIntegers(integers, indices, 0);
    EXPECT_EQ(0u, integers.numItems);

    const struct
    {
        float span;
        int bitSize;
    } uvCases[] = {{4.0f, 18}, {1.0f, 16}, {0.5f, 15}};
    for (const auto& c : uvCases)
    {
        const float values[3] = {0.0f, c.span * 0.25f, c.span};
        PackedBitVectorFloat floats;
        PackedBitVector::EncodeFloats(floats, values, 3, 0, 1, 16, true);
        EXPECT_EQ(c.bitSize, floats.bitSize) << c.span;
    }
    const float same[3] = {2, 2, 2};
    PackedBitVectorFloat flat;
    PackedBitVector::EncodeFloats(flat, same, 3, 0, 1, 20, false);
    EXPECT_EQ(0, flat.bitSize);
    EXPECT_EQ(0.0f, flat.range);
    EXPECT_TRUE(flat.data.empty());
    float decoded[3];
    EXPECT_TRUE(PackedBitVector::DecodeFloats(flat, decoded, 1, 4, 0, -1));
    EXPECT_EQ(2.0f, decoded[2]);
    // A tiny span with adjustment keeps only the start value.
    const float tiny[2] = {0.0f, 1e-12f};
    PackedBitVector::EncodeFloats(flat, tiny, 2, 0, 1, 8, true);
    EXPECT_EQ(0, flat.bitSize);
}

// An item that is not a number is stored as the range's start on every build, alone and inside a
// chunk of four numbers.
TEST(CompressedMeshEncoding, ItemsThatAreNotANumberTakeTheRangesStart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[8] = {-1.0f, nan, 3.0f, 0.5f, 2.0f, 1.0f, nan, -nan};
    for (const uint32_t perChunk : {1u, 4u})
    {
        PackedBitVectorFloat floats;
        PackedBitVector::EncodeFloats(floats, values, perChunk, perChunk * 4, 8 / perChunk, 12, false);
        float decoded[8];
        ASSERT_TRUE(PackedBitVector::DecodeFloats(floats, decoded, perChunk, perChunk * 4, 0, -1));
        for (const int i : {1, 6, 7})
            EXPECT_EQ(-1.0f, decoded[i]) << perChunk << " " << i;
        EXPECT_EQ(3.0f, decoded[2]) << perChunk;
    }
}

TEST(CompressedMeshEncoding, WeightStream)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions(3, Vector3f(0, 0, 0));
    mesh.SetVertices(positions.data(), 3);
    const BoneWeights4 weights[3] = {
        {{1.0f, 0, 0, 0}, {7, 0, 0, 0}},
        {{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {3, 4, 5, 6}},
    };
    mesh.SetBoneWeights(weights, 3);
    CompressedMesh record;
    ASSERT_TRUE(record.Encode(mesh, GetMeshCompressionBits(2)));
    EXPECT_EQ((std::vector<uint32_t>{31, 15, 16, 12, 9, 6}), Items(record.weights));
    EXPECT_EQ((std::vector<uint32_t>{7, 1, 2, 3, 4, 5, 6}), Items(record.boneIndices));
    Mesh back(kMemBaseObject);
    ASSERT_TRUE(record.Decode(back));
    const BoneWeights4* skin = back.GetSharedData().skin.data();
    EXPECT_FLOAT_EQ(16.0f / 31.0f, skin[1].weight[1]);
    EXPECT_FLOAT_EQ(4.0f / 31.0f, skin[2].weight[3]);
    EXPECT_EQ(6, skin[2].boneIndex[3]);
}

TEST(CompressedMeshEncoding, RoundTripsStayWithinEachLevelsErrorBounds)
{
    const uint32_t n = 200;
    Mesh mesh(kMemBaseObject);
    MakeRibbon(mesh, n);
    std::vector<Vector3f> positions(n), normals(n);
    std::vector<Vector4f> tangents(n);
    std::vector<float> uv0(n * 2), uv1(n * 3);
    std::vector<ColorRGBAf> colors(n);
    mesh.GetVertices(positions.data());
    mesh.GetNormals(normals.data());
    mesh.GetTangents(tangents.data());
    mesh.GetUVs(0, uv0.data(), 2);
    mesh.GetUVs(1, uv1.data(), 3);
    mesh.GetColors(colors.data());
    for (int level = 1; level <= 3; ++level)
    {
        CompressedMesh record;
        ASSERT_TRUE(record.Encode(mesh, GetMeshCompressionBits(level)));
        EXPECT_EQ(0x65u, record.uvInfo) << "set 0 with 2 components, set 1 with 3";
        Mesh back(kMemBaseObject);
        ASSERT_TRUE(record.Decode(back)) << level;
        ASSERT_EQ(n, back.GetVertexCount());
        // Half a quantisation step, plus the single-precision rounding of the start and the step.
        const float positionBound = Step(record.vertices) * 0.5f + 1e-5f;
        const float normalBound = Step(record.normals) * 0.5f + 1e-5f;
        const float uvBound = Step(record.uv) * 0.5f + 1e-5f;
        const float colorBound = Step(record.floatColors) * 0.5f + 1.0f / 255.0f;
        std::vector<Vector3f> p(n), nn(n);
        std::vector<Vector4f> t(n);
        std::vector<float> u0(n * 2), u1(n * 3);
        std::vector<ColorRGBAf> c(n);
        back.GetVertices(p.data());
        back.GetNormals(nn.data());
        back.GetTangents(t.data());
        back.GetUVs(0, u0.data(), 2);
        back.GetUVs(1, u1.data(), 3);
        back.GetColors(c.data());
        for (uint32_t v = 0; v < n; ++v)
        {
            EXPECT_NEAR(positions[v].x, p[v].x, positionBound) << level;
            EXPECT_NEAR(positions[v].z, p[v].z, positionBound) << level;
            EXPECT_NEAR(normals[v].x, nn[v].x, normalBound) << level;
            EXPECT_NEAR(normals[v].y, nn[v].y, normalBound) << level;
            // z is rebuilt from x and y: where z squared is within the error of x squared plus y
            // squared (about 4 steps) the rebuilt value may be 0 either way.
            if (normals[v].z * normals[v].z > 4 * Step(record.normals))
            {
                EXPECT_EQ(normals[v].z > 0, nn[v].z > 0) << level;
            }
            // These tangents lie in the xy plane: quantised x and y longer than 1 are renormalised,
            // which moves them by up to another step.
            EXPECT_NEAR(tangents[v].x, t[v].x, 3 * normalBound) << level;
            EXPECT_EQ(tangents[v].w, t[v].w);
            EXPECT_NEAR(uv0[v * 2], u0[v * 2], uvBound) << level;
            EXPECT_NEAR(uv1[v * 3 + 1], u1[v * 3 + 1], uvBound) << level;
            EXPECT_NEAR(colors[v].r, c[v].r, colorBound) << level;
        }
        dynamic_array<int32_t> before(kMemTempAlloc), after(kMemTempAlloc);
        mesh.GetIndices(before, 0, false);
        back.GetWritableSharedData().subMeshes[0].indexCount = uint32_t(before.size());
        back.GetIndices(after, 0, false);
        EXPECT_EQ(std::vector<int32_t>(before.begin(), before.end()), std::vector<int32_t>(after.begin(), after.end()));
    }
}

TEST(CompressedMeshEncoding, ThirtyTwoBitIndicesStayRaw)
{
    Mesh mesh(kMemBaseObject);
    std::vector<Vector3f> positions(3, Vector3f(1, 2, 3));
    mesh.SetVertices(positions.data(), 3);
    mesh.SetIndexFormat(kMeshIndexFormat32);
    CompressedMesh record;
    LogTestCapture capture;
    EXPECT_FALSE(record.Encode(mesh, GetMeshCompressionBits(1)));
    EXPECT_EQ(std::vector<std::string>{"A mesh with 32-bit indices cannot be compressed; it is written uncompressed"}, ReportedTexts(capture));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ(LogTypeFromMode(kLogModeWarning), LogTypeFromMode(capture.listened[0].mode));
    EXPECT_EQ(0u, record.vertices.numItems);
}

// The word-at-a-time reader and the buffered writer against bit-by-bit packing and the per-item
// reader, for every bit size, on random values, item counts around the 8-byte tail and random
// starting items.
TEST(CompressedMeshEncoding, BulkBitPackingMatchesBitByBitPacking)
{
    std::mt19937 random(23);
    const uint32_t kCounts[] = {1, 2, 7, 8, 9, 63, 64, 65, 1001};
    for (uint32_t bitSize = 1; bitSize <= 32; ++bitSize)
        for (uint32_t count : kCounts)
        {
            const uint64_t top = bitSize == 32 ? 0xFFFFFFFFu : (uint64_t(1) << bitSize) - 1;
            std::vector<uint32_t> values(count);
            for (uint32_t& v : values)
                v = uint32_t(random() & top);
            values[random() % count] = uint32_t(top); // the largest value fixes the bit size
            std::vector<uint8_t> expected(size_t((uint64_t(count) * bitSize + 7) / 8), 0);
            for (uint32_t i = 0; i < count; ++i)
                for (uint32_t b = 0; b < bitSize; ++b)
                    if ((values[i] >> b) & 1u)
                    {
                        const uint64_t bit = uint64_t(i) * bitSize + b;
                        expected[size_t(bit / 8)] |= uint8_t(1u << (bit % 8));
                    }
            PackedBitVectorInt vector;
            PackedBitVector::EncodeIntegers(vector, values.data(), count);
            ASSERT_EQ(vector.bitSize, bitSize);
            ASSERT_EQ(std::vector<uint8_t>(vector.data.begin(), vector.data.end()), expected) << bitSize << " bits, " << count << " items";
            EXPECT_EQ(Items(vector), values) << bitSize << " bits, " << count << " items";
            const uint32_t first = uint32_t(random() % count);
            PackedBitVector::PackedBitReader reader(vector.data.data(), vector.data.size(), bitSize, first);
            for (uint32_t i = first; i < count; ++i)
                ASSERT_EQ(reader.Next(), PackedBitVector::ReadItem(vector.data.data(), bitSize, i)) << bitSize << " bits, item " << i;
        }
}

// Floats quantised at every bit size and decoded into a strided destination from an offset: each
// value is start + code x range / (2^bits - 1) in double, rounded once to float.
TEST(CompressedMeshEncoding, BulkFloatDecodingMatchesThePerItemFormula)
{
    std::mt19937 random(29);
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    for (int32_t bits = 1; bits <= 24; ++bits)
    {
        const uint32_t chunks = 301, perChunk = 3, stride = 20; // more than one batch of 256 items
        std::vector<float> source(chunks * perChunk);
        for (float& f : source)
            f = value(random);
        PackedBitVectorFloat vector;
        PackedBitVector::EncodeFloats(vector, source.data(), perChunk, perChunk * 4, chunks, bits, false);
        const uint32_t firstItem = 6;
        std::vector<uint8_t> out(size_t(chunks) * stride, 0xEE);
        ASSERT_TRUE(PackedBitVector::DecodeFloats(vector, reinterpret_cast<float*>(out.data()), perChunk, stride, firstItem, chunks - 2));
        const double scale = double(vector.range) / double((uint64_t(1) << vector.bitSize) - 1);
        for (uint32_t c = 0; c < chunks - 2; ++c)
            for (uint32_t k = 0; k < perChunk; ++k)
            {
                const float expected = float(double(vector.start) + double(PackedBitVector::ReadItem(vector.data.data(), vector.bitSize, firstItem + c * perChunk + k)) * scale);
                float actual;
                std::memcpy(&actual, out.data() + size_t(c) * stride + k * 4, 4);
                ASSERT_EQ(actual, expected) << bits << " bits, chunk " << c;
            }
        EXPECT_EQ(out[size_t(chunks - 2) * stride], 0xEE) << "wrote past the chunks asked for";
    }
}

// Random bytes read at every stored bit size (up to 32, as a file may hold), from random first
// items and for random counts, with the bytes ending exactly where the items do or a little
// later: the bulk decoders give what the one-item reader gives, as integers of both widths and as
// floats, and write nothing past the items asked for.
TEST(CompressedMeshEncoding, BulkDecodingOfRandomBytesMatchesTheItemReader)
{
    std::mt19937 random(31);
    for (uint32_t bitSize = 0; bitSize <= 32; ++bitSize)
        for (int round = 0; round < 12; ++round)
        {
            const uint32_t count = 1 + uint32_t(random() % 700);
            const uint32_t slack = uint32_t(random() % 3) == 0 ? uint32_t(random() % 9) : 0;
            PackedBitVectorInt ints;
            ints.numItems = count;
            ints.bitSize = uint8_t(bitSize);
            ints.data.resize_initialized(size_t((uint64_t(count) * bitSize + 7) / 8) + slack, 0);
            for (uint8_t& b : ints.data)
                b = uint8_t(random());
            std::vector<uint32_t> expected(count);
            for (uint32_t i = 0; i < count; ++i)
                expected[i] = PackedBitVector::ReadItem(ints.data.data(), bitSize, i);
            std::vector<uint32_t> wide(count + 1, 0xABABABABu);
            ASSERT_TRUE(PackedBitVector::DecodeIntegers(ints, wide.data()));
            EXPECT_EQ(wide.back(), 0xABABABABu) << bitSize << " bits";
            wide.pop_back();
            ASSERT_EQ(wide, expected) << bitSize << " bits, " << count << " items";
            std::vector<uint16_t> narrow(count);
            ASSERT_TRUE(PackedBitVector::DecodeIntegers(ints, narrow.data()));
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(narrow[i], uint16_t(expected[i])) << bitSize << " bits, item " << i;

            PackedBitVectorFloat floats;
            floats.numItems = count;
            floats.bitSize = uint8_t(bitSize);
            floats.start = float(int(random() % 2001) - 1000) * 0.37f;
            floats.range = float(random() % 5000) * 0.013f;
            floats.data.assign(ints.data.begin(), ints.data.end());
            const uint32_t perChunk = 1 + uint32_t(random() % 5);
            const uint32_t first = uint32_t(random() % count);
            const uint32_t stride = perChunk * 4 + uint32_t(random() % 3) * 4;
            SCOPED_TRACE(testing::Message() << bitSize << " bits");
            ExpectFloatChunks(floats, expected, first, perChunk, stride);
        }
}

// Random chunks (strided, packed and wider than a batch), with signed zeros (some rounds with
// them as the minimum), repeated extremes and the odd not-a-number, packed at random bit counts: the start, range, bit size and bytes are
// those of the per-item steps (minimum and maximum in item order, then each item's place in the
// range scaled, rounded and clamped, packed in order).
TEST(CompressedMeshEncoding, BatchedFloatPackingMatchesThePerItemSteps)
{
    std::mt19937 random(37);
    std::uniform_real_distribution<float> value(-20.0f, 20.0f);
    const struct
    {
        uint32_t perChunk, stride, chunks;
    } layouts[] = {{4, 52, 301}, {3, 12, 700}, {2, 20, 129}, {1, 4, 1000}, {5, 28, 90}, {600, 2400, 2}, {900, 0, 1},
        // Runs of single items that end in one to three items after the last four, or hold fewer
        // than four; chunks of four fewer than a batch.
        {1, 4, 1003}, {3, 12, 333}, {1, 4, 6}, {1, 4, 3}, {4, 20, 3}};
    for (const auto& layout : layouts)
        for (int round = 0; round < 6; ++round)
        {
            const uint32_t stride = layout.stride != 0 ? layout.stride : layout.perChunk * 4;
            std::vector<uint8_t> bytes(size_t(layout.chunks) * stride + 64, 0);
            std::vector<float> items;
            for (uint32_t c = 0; c < layout.chunks; ++c)
                for (uint32_t k = 0; k < layout.perChunk; ++k)
                {
                    const float v = RandomItem(random, value, round, 50);
                    items.push_back(v);
                    std::memcpy(bytes.data() + size_t(c) * stride + k * 4, &v, 4);
                }
            const int32_t bits = int32_t(random() % 26) - 1;
            PackedBitVectorFloat vector;
            PackedBitVector::EncodeFloats(vector, reinterpret_cast<const float*>(bytes.data()), layout.perChunk, stride, layout.chunks, bits, false);

            float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
            for (float v : items)
            {
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            const float range = hi - lo;
            ASSERT_EQ(vector.numItems, items.size());
            ASSERT_EQ(std::memcmp(&vector.start, &lo, 4), 0) << "the first of equal minima is the start";
            ASSERT_EQ(std::memcmp(&vector.range, &range, 4), 0);
            const uint32_t bitSize = lo == hi ? 0u : uint32_t(bits < 0 ? 0 : (bits > 24 ? 24 : bits));
            ASSERT_EQ(vector.bitSize, bitSize);
            std::vector<uint8_t> expected(size_t((uint64_t(items.size()) * bitSize + 7) / 8), 0);
            if (bitSize != 0)
            {
                const float r = range > 0 ? 1.0f / range : 0.0f;
                const uint32_t maximum = (1u << bitSize) - 1;
                for (size_t i = 0; i < items.size(); ++i)
                {
                    float unit = (items[i] - lo) * r;
                    unit = !(unit >= 0) ? 0 : (unit > 1 ? 1 : unit);
                    uint32_t q = uint32_t(unit * float(maximum) + 0.5f);
                    q = q > maximum ? maximum : q;
                    for (uint32_t b = 0; b < bitSize; ++b)
                        if ((q >> b) & 1u)
                            expected[(i * bitSize + b) / 8] |= uint8_t(1u << ((i * bitSize + b) % 8));
                }
            }
            ASSERT_EQ(vector.data.size(), expected.size());
            for (size_t b = 0; b < expected.size(); ++b)
                ASSERT_EQ(vector.data[b], expected[b]) << layout.perChunk << " items a chunk, " << bits << " bits, round " << round << ", byte " << b
                    << " of item " << b * 8 / (bitSize != 0 ? bitSize : 1) << " = " << items[b * 8 / (bitSize != 0 ? bitSize : 1)];
        }
}

// Items folded into a range in random parts (chunks of four with bytes between them, runs of
// single items, chunks of three), with signed zeros that are the minimum in some rounds and the
// odd not-a-number: the range is the whole run's in item order, and encoding over it gives
// EncodeFloats' record.
TEST(CompressedMeshEncoding, FloatRangeTakenInPartsIsTheWholeRunsRange)
{
    std::mt19937 random(41);
    std::uniform_real_distribution<float> value(-20.0f, 20.0f);
    const struct
    {
        uint32_t perChunk, stride;
    } layouts[] = {{4, 52}, {1, 4}, {3, 20}, {4, 16}};
    for (const auto& layout : layouts)
        for (int round = 0; round < 8; ++round)
        {
            const uint32_t chunks = 1 + uint32_t(random() % 700);
            std::vector<uint8_t> bytes(size_t(chunks) * layout.stride, 0);
            float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
            bool notANumber = false;
            for (uint32_t c = 0; c < chunks; ++c)
                for (uint32_t k = 0; k < layout.perChunk; ++k)
                {
                    const float v = RandomItem(random, value, round, 30);
                    lo = v < lo ? v : lo;
                    hi = v > hi ? v : hi;
                    notANumber = notANumber || std::isnan(v);
                    std::memcpy(bytes.data() + size_t(c) * layout.stride + k * 4, &v, 4);
                }
            PackedBitVector::FloatRange range;
            for (uint32_t c = 0; c < chunks;)
            {
                const uint32_t part = std::min(chunks - c, 1 + uint32_t(random() % 40));
                PackedBitVector::ExtendFloatRange(range, reinterpret_cast<const float*>(bytes.data() + size_t(c) * layout.stride), layout.perChunk,
                    layout.stride, part);
                c += part;
            }
            SCOPED_TRACE(testing::Message() << layout.perChunk << " items a chunk, round " << round);
            ASSERT_EQ(std::memcmp(&range.lo, &lo, 4), 0) << range.lo << " " << lo;
            ASSERT_EQ(std::memcmp(&range.hi, &hi, 4), 0) << range.hi << " " << hi;
            ASSERT_EQ(range.notANumber, notANumber);

            const float* values = reinterpret_cast<const float*>(bytes.data());
            PackedBitVectorFloat inRange, whole;
            PackedBitVector::EncodeFloatsInRange(inRange, values, layout.perChunk, layout.stride, chunks, 6, false, range);
            PackedBitVector::EncodeFloats(whole, values, layout.perChunk, layout.stride, chunks, 6, false);
            ASSERT_EQ(inRange.numItems, whole.numItems);
            ASSERT_EQ(inRange.bitSize, whole.bitSize);
            ASSERT_EQ(std::memcmp(&inRange.start, &whole.start, 4), 0);
            ASSERT_EQ(std::memcmp(&inRange.range, &whole.range, 4), 0);
            ASSERT_EQ(std::vector<uint8_t>(inRange.data.begin(), inRange.data.end()), std::vector<uint8_t>(whole.data.begin(), whole.data.end()));
        }
}

// Chunks of one to five items, packed or with bytes between them, at every bit size: the floats
// scaled straight into their strided places match the per-item formula, and no byte outside the
// chunks (between them or after the last) is written.
TEST(CompressedMeshEncoding, StridedFloatChunksMatchThePerItemFormulaAndLeaveOtherBytes)
{
    std::mt19937 random(37);
    for (uint32_t perChunk = 1; perChunk <= 5; ++perChunk)
        for (uint32_t padding : {0u, 4u, 12u})
            for (uint32_t bitSize = 0; bitSize <= 32; ++bitSize)
            {
                const uint32_t stride = perChunk * 4 + padding;
                const uint32_t chunks = 1 + random() % 300;
                const uint32_t firstItem = random() % 9;
                PackedBitVectorFloat vector;
                vector.numItems = firstItem + chunks * perChunk + random() % 3;
                vector.bitSize = uint8_t(bitSize);
                vector.start = -3.5f;
                vector.range = 17.25f;
                vector.data.resize_uninitialized((uint64_t(vector.numItems) * bitSize + 7) / 8);
                for (uint8_t& b : vector.data)
                    b = uint8_t(random());
                std::vector<uint8_t> out(size_t(chunks) * stride + 16, 0xEE);
                ASSERT_TRUE(PackedBitVector::DecodeFloats(vector, reinterpret_cast<float*>(out.data()), perChunk, stride, firstItem, chunks));
                const double scale = bitSize != 0 ? double(vector.range) / double((uint64_t(1) << bitSize) - 1) : double(vector.range);
                for (uint32_t c = 0; c < chunks; ++c)
                {
                    for (uint32_t k = 0; k < perChunk; ++k)
                    {
                        const uint32_t code = bitSize != 0 ? PackedBitVector::ReadItem(vector.data.data(), bitSize, firstItem + c * perChunk + k) : 0;
                        const float expected = float(double(vector.start) + double(code) * scale);
                        float actual;
                        std::memcpy(&actual, out.data() + size_t(c) * stride + k * 4, 4);
                        ASSERT_EQ(actual, expected) << perChunk << " items, " << bitSize << " bits, chunk " << c;
                    }
                    for (uint32_t b = perChunk * 4; b < stride; ++b)
                        ASSERT_EQ(0xEE, out[size_t(c) * stride + b]) << perChunk << " items, " << bitSize << " bits, chunk " << c;
                }
                for (size_t b = size_t(chunks) * stride; b < out.size(); ++b)
                    ASSERT_EQ(0xEE, out[b]) << "wrote past the chunks asked for";
            }
}

// Long runs at random bit sizes (0 to 32; up to 12 bits enough items to be read through a table of
// every code's float), random first items, chunk sizes and gaps, over random bytes that end where
// the items do or a little later: integers of both widths and floats match the one-item reader.
TEST(CompressedMeshEncoding, LongRandomRunsMatchTheItemReaderAtEveryBitSize)
{
    std::mt19937 random(43);
    for (int round = 0; round < 160; ++round)
    {
        const uint32_t bitSize = round < 33 ? uint32_t(round) : uint32_t(random() % 33);
        const uint32_t count = 2 * (1u << (bitSize <= 12 ? bitSize : 8)) + uint32_t(random() % 9000);
        const uint32_t slack = random() % 2 == 0 ? 0 : uint32_t(random() % 9);
        PackedBitVectorFloat floats;
        floats.numItems = count;
        floats.bitSize = uint8_t(bitSize);
        floats.start = float(int(random() % 2001) - 1000) * 0.37f;
        floats.range = float(random() % 5000) * 0.013f;
        floats.data.resize_initialized(size_t((uint64_t(count) * bitSize + 7) / 8) + slack, 0);
        for (uint8_t& b : floats.data)
            b = uint8_t(random());
        std::vector<uint32_t> expected(count);
        for (uint32_t i = 0; i < count; ++i)
            expected[i] = PackedBitVector::ReadItem(floats.data.data(), bitSize, i);
        SCOPED_TRACE(testing::Message() << bitSize << " bits, " << count << " items, round " << round);

        PackedBitVectorInt ints;
        ints.numItems = count;
        ints.bitSize = uint8_t(bitSize);
        ints.data.assign(floats.data.begin(), floats.data.end());
        std::vector<uint32_t> wide(count);
        std::vector<uint16_t> narrow(count + 1, 0xABAB);
        ASSERT_TRUE(PackedBitVector::DecodeIntegers(ints, wide.data()));
        ASSERT_TRUE(PackedBitVector::DecodeIntegers(ints, narrow.data()));
        ASSERT_EQ(narrow.back(), 0xABAB) << "wrote past the items";
        for (uint32_t i = 0; i < count; ++i)
        {
            ASSERT_EQ(wide[i], expected[i]) << "item " << i;
            ASSERT_EQ(narrow[i], uint16_t(expected[i])) << "item " << i;
        }
        const uint32_t first = uint32_t(random() % 40);
        std::vector<uint32_t> some(count - first);
        PackedBitVector::ReadItems(ints.data.data(), ints.data.size(), bitSize, first, count - first, some.data());
        ASSERT_TRUE(std::equal(some.begin(), some.end(), expected.begin() + first));

        const uint32_t perChunk = 1 + uint32_t(random() % 5);
        const uint32_t stride = perChunk * 4 + (random() % 2 == 0 ? 0 : uint32_t(random() % 3) * 4);
        ExpectFloatChunks(floats, expected, first, perChunk, stride);
    }
}
