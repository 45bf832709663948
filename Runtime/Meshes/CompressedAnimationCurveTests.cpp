// Tests of compressed rotation curves: the time, rotation and slope layouts, round trips within
// each bit count's error, and records whose arrays disagree in length.
#include "Runtime/Meshes/CompressedAnimationCurve.h"

#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Testing/TransferBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    typedef CompressedAnimationCurve::QuaternionKey Key;

    // Copies the keys into a curve through a pointer range, so an empty vector gives an empty
    // range and a curve without keys, which the last key-time case needs. The wrap modes keep the
    // curve's defaults unless a test sets them afterwards.
    AnimationCurveQuaternionf MakeCurve(const std::vector<Key>& keys)
    {
        AnimationCurveQuaternionf curve;
        curve.Assign(keys.data(), keys.data() + keys.size());
        return curve;
    }

    // Uses one slope for both sides of the key. A record keeps out-slopes apart only when a slope
    // is not a number, so keys built here need just one set of four slope items each.
    Key KeyAt(float time, const Quaternionf& value = Quaternionf(0, 0, 0, 1), const Quaternionf& slope = Quaternionf(0, 0, 0, 0))
    {
        return Key(time, value, slope, slope);
    }

    // Puts rotation k's four bytes together lowest first, whatever the machine's byte order, so
    // the tests can pick fields out by shift and mask. The caller keeps k below numItems, as
    // nothing is checked here.
    uint32_t Word(const PackedBitVectorQuat& vector, uint32_t k)
    {
        const uint8_t* p = vector.data.data() + k * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // A linear congruential step on the caller's state: the same seed gives the same sequence, so
    // a failure can be repeated. The low eight bits are dropped because they repeat with short
    // periods, which leaves a value below 2^24.
    uint32_t NextRandom(uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // A 24-bit value divided by 2^23 lies in [0, 2), so the result lies in [-1, 1): 0 gives -1 and
    // 2^24 - 1 gives 1 - 2^-23. Each step is exact in a float.
    float RandomSigned(uint32_t& state) { return float(NextRandom(state)) / float(1u << 23) - 1.0f; }
}

// Times are cut to whole hundredths, so 0.123 comes back as 0.12. A curve that starts below zero
// is moved up by its lowest time and the shift is not stored: -1 and 0 come back as 0 and 1.
TEST(CompressedAnimationCurve, KeyTimesAreHundredthsDeltaCodedAndShiftedAboveZero)
{
    // Each item is the difference from the key before, the first one from zero. Times 0, 0.5 and 1
    // are 0, 50 and 100 hundredths, hence items 0, 50, 50. The bit size is that of the largest
    // item: 50 is below 64 and takes 6 bits, 12 takes 4 and 100 takes 7.
    const struct
    {
        std::vector<float> times;
        std::vector<uint32_t> items;
        uint32_t bitSize;
        std::vector<float> decoded;
    } cases[] = {
        {{0.0f, 0.5f, 1.0f}, {0, 50, 50}, 6, {0.0f, 0.5f, 1.0f}},
        {{0.123f}, {12}, 4, {0.12f}},
        {{-1.0f, 0.0f}, {0, 100}, 7, {0.0f, 1.0f}},
        {{}, {}, 0, {}},
    };
    for (const auto& c : cases)
    {
        std::vector<Key> keys;
        for (float t : c.times)
            keys.push_back(KeyAt(t));
        PackedBitVectorInt vector;
        CompressedAnimationCurve::EncodeKeyTimes(vector, MakeCurve(keys));
        ASSERT_EQ(vector.numItems, c.items.size());
        EXPECT_EQ(vector.bitSize, c.bitSize);
        std::vector<uint32_t> items(c.items.size());
        // With no items there is no buffer to decode into, so the empty case goes straight to the
        // comparison of two empty lists.
        if (!items.empty())
            ASSERT_TRUE(PackedBitVector::DecodeIntegers(vector, items.data()));
        EXPECT_EQ(items, c.items);

        CompressedAnimationCurve::QuaternionKeys decoded;
        EXPECT_TRUE(CompressedAnimationCurve::DecodeKeyTimes(vector, decoded));
        ASSERT_EQ(decoded.size(), c.decoded.size());
        // The comparison is exact: 12 hundredths must come back as the very float that 0.12f is.
        for (size_t k = 0; k < decoded.size(); ++k)
            EXPECT_EQ(decoded[k].time, c.decoded[k]);
    }
}

TEST(CompressedAnimationCurve, KeyTimesWiderThan32BitsHoldNoKeys)
{
    // A stored bit size no 32-bit item can have: nothing is read and the decode fails.
    for (uint32_t bitSize : {33u, 57u, 64u, 255u})
    {
        // The 64 bytes hold 512 bits, enough for three items of 33, 57 or 64 bits (99, 171 and 192
        // bits). A check of the length alone would accept those sizes, so the width has to be
        // refused for itself. Three items of 255 bits would not fit either way.
        PackedBitVectorInt vector;
        vector.numItems = 3;
        vector.bitSize = uint8_t(bitSize);
        vector.data.resize_initialized(64, 0xFF);
        CompressedAnimationCurve::QuaternionKeys decoded;
        EXPECT_FALSE(CompressedAnimationCurve::DecodeKeyTimes(vector, decoded)) << bitSize;
        EXPECT_TRUE(decoded.empty()) << bitSize;
    }
}

// Reads the fields of each word by hand. Bits 0 and 1 hold the index of the dropped component, bit
// 2 its sign, and the other 29 bits the three kept components in x, y, z, w order.
TEST(CompressedAnimationCurve, RotationsDropTheLargestComponentIntoThreeHeaderBits)
{
    // Chosen for the header: an identity, a tie of all four, a tie of x and y in a rotation that
    // is not of unit length, and a largest component that is negative.
    const Quaternionf rotations[] = {Quaternionf(0, 0, 0, 1), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Quaternionf(1, 1, 0, -0.5f),
        Quaternionf(0.1f, -0.9f, 0.3f, 0.2f)};
    PackedBitVectorQuat vector;
    PackedBitVector::EncodeQuaternions(vector, rotations, 4);
    ASSERT_EQ(vector.numItems, 4u);
    ASSERT_EQ(vector.data.size(), 16u);

    // The identity: w dropped; x (the component after w) in 9 bits, y and z in 10.
    const uint32_t identity = Word(vector, 0);
    // Index 3 is w, and bit 2 is clear because w is positive.
    EXPECT_EQ(identity & 7u, 3u);
    // A component goes from [-1, 1] to [0, 1] and is then scaled and truncated: 0 becomes 0.5, and
    // 0.5 x 511 = 255.5 is stored as 255. In ten bits 0.5 x 1023 = 511.5 is stored as 511.
    EXPECT_EQ((identity >> 3) & 511u, 255u);
    EXPECT_EQ((identity >> 12) & 1023u, 511u);
    EXPECT_EQ((identity >> 22) & 1023u, 511u);
    // Ties go to the earlier component; a negative dropped component sets bit 2.
    EXPECT_EQ(Word(vector, 1) & 7u, 0u);
    EXPECT_EQ(Word(vector, 2) & 7u, 0u);
    // The magnitude 0.9 of y is the largest, so the index is 1, and the minus sign adds 4.
    EXPECT_EQ(Word(vector, 3) & 7u, 1u | 4u);
    // In the third rotation x is dropped, so y = +1 is the 9-bit component: 511.
    EXPECT_EQ((Word(vector, 2) >> 3) & 511u, 511u);

    Quaternionf decoded[4];
    EXPECT_EQ(PackedBitVector::DecodeQuaternions(vector, decoded, 4), 4u);
    // No code stands for exactly zero, as the middle of an odd maximum falls between two codes:
    // 255 / 255.5 - 1 = -0.00196 and 511 / 511.5 - 1 = -0.00098. The dropped w is the root of what
    // the three squares leave of 1, a little under 1.
    EXPECT_NEAR(decoded[0].x, -0.00196, 0.00001);
    EXPECT_NEAR(decoded[0].y, -0.00098, 0.00001);
    EXPECT_NEAR(decoded[0].z, -0.00098, 0.00001);
    EXPECT_NEAR(decoded[0].w, 0.999997, 0.000002);
    // The root alone would be positive; the minus comes from bit 2 of the header.
    EXPECT_LT(decoded[3].y, 0.0f);
}

// A w of 2 is the largest magnitude, so the components at +1 and -1 are kept and reach both ends
// of their ten-bit fields. Their squares already add up to more than 1, so the w that is worked
// out on decoding is not a number, and only y and z are compared.
TEST(CompressedAnimationCurve, TenBitExtremesDecodeExactly)
{
    // w dropped: x takes 9 bits, y and z 10 bits.
    const Quaternionf rotation(0.0f, 1.0f, -1.0f, 2.0f);
    PackedBitVectorQuat vector;
    PackedBitVector::EncodeQuaternions(vector, &rotation, 1);
    EXPECT_EQ((Word(vector, 0) >> 12) & 1023u, 1023u);
    EXPECT_EQ((Word(vector, 0) >> 22) & 1023u, 0u);
    Quaternionf decoded;
    PackedBitVector::DecodeQuaternions(vector, &decoded, 1);
    EXPECT_EQ(decoded.y, 1.0f);
    EXPECT_EQ(decoded.z, -1.0f);
}

TEST(CompressedAnimationCurve, CurvesRoundTripWithinEachBitCountsError)
{
    uint32_t state = 99;
    std::vector<Key> keys;
    float time = 0.0f;
    for (int k = 0; k < 200; ++k)
    {
        // The order in which a compiler evaluates these arguments is not fixed, so a given draw
        // may land in another component elsewhere. The checks below hold for any assignment.
        Quaternionf q(RandomSigned(state), RandomSigned(state), RandomSigned(state), RandomSigned(state));
        // The encoder does not normalise and the decoder works out the dropped component from a
        // length of 1, so the rotation has to be of unit length to come back close to itself.
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        q = q / length;
        const Quaternionf slope(RandomSigned(state) * 3, RandomSigned(state) * 3, RandomSigned(state) * 3, RandomSigned(state) * 3);
        // In-slope and out-slope are the same on purpose: without a not-a-number slope only the
        // in-slopes are stored, and other out-slopes would be lost.
        keys.push_back(Key(time, q, slope, slope));
        // Steps run from 0.01 to 1.009 seconds, so times rise by at least about one hundredth from
        // key to key.
        time += 0.01f + float(NextRandom(state) % 1000) * 0.001f;
    }
    AnimationCurveQuaternionf curve = MakeCurve(keys);
    curve.m_PreInfinity = WrapRepeat;
    curve.m_PostInfinity = WrapPingPong;
    CompressedAnimationCurve record;
    EngineString path("Root/Arm");
    CompressedAnimationCurve::EncodeRotationCurve(record, curve, path);
    // One set of four items a key. Twice as many would mean that the out-slopes had been stored as
    // well.
    EXPECT_EQ(record.slopes.numItems, 4u * 200u);
    EXPECT_EQ(record.slopes.bitSize, 6u);

    AnimationCurveQuaternionf decoded;
    EngineString decodedPath;
    {
        // The inner scope limits the capture to this decode: a complete record must be read
        // without a warning.
        LogTestCapture capture;
        CompressedAnimationCurve::DecodeRotationCurve(record, decoded, decodedPath);
        EXPECT_TRUE(ReportedTexts(capture).empty());
    }
    ASSERT_EQ(decoded.GetKeyCount(), 200);
    EXPECT_STREQ(decodedPath.c_str(), "Root/Arm");
    EXPECT_EQ(decoded.m_PreInfinity, WrapRepeat);
    EXPECT_EQ(decoded.m_PostInfinity, WrapPingPong);
    // Six bits give codes 0 to 63, so the range is split into 63 steps. Slopes are rounded to the
    // nearest code, unlike the truncated rotations, and so may be off by half a step.
    const float slopeStep = record.slopes.range / 63.0f;
    for (int k = 0; k < 200; ++k)
    {
        const Key& in = keys[size_t(k)];
        const Key& out = decoded.GetKey(k);
        // Times are truncated to hundredths.
        EXPECT_LE(out.time, in.time + 1e-4f);
        EXPECT_GT(out.time, in.time - 0.01f - 1e-4f);
        // Truncation to 9 or 10 bits loses less than one step of 2 / (2^bits - 1); the dropped
        // component (at least 0.5 in size) follows from the other three.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out.value[c], in.value[c], 2.0f / 511.0f * 3.2f) << k << " " << c;
        // The dot product is 1 for equal unit rotations. It also guards the sign bit: the dropped
        // component is at least 0.5 in size, so a wrong sign would take off at least 2 x 0.25 =
        // 0.5.
        float dot = 0;
        for (int c = 0; c < 4; ++c)
            dot += out.value[c] * in.value[c];
        EXPECT_GT(dot, 0.9998f);
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(out.inSlope[c], in.inSlope[c], slopeStep * 0.5f + 1e-5f);
            // Exact, since the decoder gives both sides of the key the one stored slope.
            EXPECT_EQ(out.outSlope[c], out.inSlope[c]);
        }
    }
}

// A single not-a-number slope anywhere in the curve makes the record hold the in-slopes of every
// key followed by the out-slopes of every key.
TEST(CompressedAnimationCurve, SlopesWithNotANumberKeepSeparateOutSlopes)
{
    const float nan = std::nanf("");
    std::vector<Key> keys = {Key(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(nan, 0, 0, 0), Quaternionf(1, 1, 1, 1)),
        Key(1.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(-1, -1, -1, -1))};
    CompressedAnimationCurve record;
    CompressedAnimationCurve::EncodeRotationCurve(record, MakeCurve(keys), EngineString());
    // Two keys x four components x two sets. The not-a-number item does not widen the range, as
    // comparisons with it are false, and it takes the lowest code.
    EXPECT_EQ(record.slopes.numItems, 16u);
    AnimationCurveQuaternionf decoded;
    EngineString path;
    CompressedAnimationCurve::DecodeRotationCurve(record, decoded, path);
    ASSERT_EQ(decoded.GetKeyCount(), 2);
    // 1 and -1 are the ends of the common range, so they take codes 63 and 0 and come back exact.
    // A slope of 0 lies halfway between codes 31 and 32, is rounded up to 32 and decodes to 32 x 2
    // / 63 - 1 = 1/63.
    EXPECT_EQ(decoded.GetKey(0).outSlope.x, 1.0f);
    EXPECT_EQ(decoded.GetKey(1).outSlope.w, -1.0f);
    // One 6-bit step over the range [-1, 1].
    EXPECT_NEAR(decoded.GetKey(1).inSlope.x, 0.0f, 1.0f / 63.0f);
}

// Mended: a record whose arrays are shorter than its key times never writes past the keys.
TEST(CompressedAnimationCurve, RecordsWithShortArraysAreClampedToTheirContent)
{
    std::vector<Key> keys;
    // Keys one second apart give deltas of 100 hundredths, and the x slopes 0 to 7 give the slope
    // range a span, so that slopes are stored with bits.
    for (int k = 0; k < 8; ++k)
        keys.push_back(KeyAt(float(k), Quaternionf(0, 0, 0, 1), Quaternionf(float(k), 0, 0, 0)));
    CompressedAnimationCurve full;
    CompressedAnimationCurve::EncodeRotationCurve(full, MakeCurve(keys), EngineString("Bone"));
    // Eight 7-bit time items in 7 bytes, eight rotations in 32 bytes, 32 slopes of 6 bits in 24.
    ASSERT_EQ(full.times.data.size(), 7u);
    ASSERT_EQ(full.slopes.data.size(), 24u);

    // The key count is the smaller of what times and values can supply: 12 value bytes are 3
    // rotations, 20 bytes are 5 whatever the stored count of 100 says, and 4 time bytes are 32
    // bits, or 4 whole items of 7 bits. Slopes do not limit it: with 3 bytes, enough for one key's
    // four slopes, all 8 keys remain.
    const struct
    {
        const char* name;
        uint32_t valueBytes;
        uint32_t valueItems;
        uint32_t slopeItems;
        uint32_t slopeBytes;
        uint32_t timeBytes;
        int expectedKeys;
    } cases[] = {
        {"fewer values", 12, 3, 32, 24, 7, 3},
        {"values count larger than data", 20, 100, 32, 24, 7, 5},
        {"slopes missing", 32, 8, 6, 3, 7, 8},
        {"times data short", 32, 8, 32, 24, 4, 4},
    };
    for (const auto& c : cases)
    {
        CompressedAnimationCurve record;
        record.times = full.times;
        record.values = full.values;
        record.slopes = full.slopes;
        record.path = full.path;
        // The cases keep or shrink each array, never enlarge it, so the uninitialised resize
        // leaves only encoded bytes. The counts are set apart from the sizes to make the two
        // disagree.
        record.values.data.resize_uninitialized(c.valueBytes);
        record.values.numItems = c.valueItems;
        record.slopes.numItems = c.slopeItems;
        record.slopes.data.resize_uninitialized(c.slopeBytes);
        record.times.data.resize_uninitialized(c.timeBytes);

        AnimationCurveQuaternionf decoded;
        EngineString path;
        // In place before the decode so that its warning is caught. Each case must report once,
        // not once for each key or array.
        LogTestCapture capture;
        CompressedAnimationCurve::DecodeRotationCurve(record, decoded, path);
        EXPECT_EQ(decoded.GetKeyCount(), c.expectedKeys) << c.name;
        const std::vector<std::string> texts = ReportedTexts(capture);
        ASSERT_EQ(texts.size(), 1u) << c.name;
        // A find result of 0 means that the message starts with this text; the name in it comes
        // from the path copied into the record.
        EXPECT_EQ(texts[0].find("Compressed rotation curve \"Bone\" is incomplete"), 0u) << c.name;
        // Keys are cut off at the end, so the running sums of the remaining deltas are unchanged.
        for (int k = 0; k < decoded.GetKeyCount(); ++k)
            EXPECT_EQ(decoded.GetKey(k).time, float(k)) << c.name;
    }
}

// Fixes the stored form byte by byte: a change of field order, padding or rounding fails here even
// if a round trip would still work.
TEST(CompressedAnimationCurve, StoredBytesOfOneKey)
{
    AnimationCurveQuaternionf curve = MakeCurve({KeyAt(0.5f)});
    curve.m_PreInfinity = WrapClamp;
    curve.m_PostInfinity = WrapRepeat;
    CompressedAnimationCurve record;
    CompressedAnimationCurve::EncodeRotationCurve(record, curve, EngineString("A"));
    const std::vector<uint8_t> bytes = WriteThroughTransfer<StreamWriteTransfer>(record);
    // The path, the times and the values each have a four-byte length before their bytes, and
    // short runs are padded to four bytes. The identity's word is 3 + (255 << 3) + (511 << 12) +
    // (511 << 22) = 0x7FDFF7FB, lowest byte first. The four slopes are all zero, so the range is
    // empty, the bit size is 0 and no slope bytes follow.
    const std::vector<uint8_t> expected = {
        1, 0, 0, 0, 'A', 0, 0, 0,                              // "m_Path"
        1, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 6, 0, 0, 0,       // "m_Times": 50 hundredths in 6 bits
        1, 0, 0, 0, 4, 0, 0, 0, 0xFB, 0xF7, 0xDF, 0x7F,        // "m_Values": the identity
        4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // "m_Slopes": all equal, no bits
        2, 0, 0, 0, 1, 0, 0, 0,                                // "m_PreInfinity", "m_PostInfinity"
    };
    EXPECT_EQ(bytes, expected);

    CompressedAnimationCurve read;
    ReadThroughTransfer<StreamReadTransfer>(read, bytes);
    AnimationCurveQuaternionf decoded;
    EngineString path;
    CompressedAnimationCurve::DecodeRotationCurve(read, decoded, path);
    ASSERT_EQ(decoded.GetKeyCount(), 1);
    EXPECT_EQ(decoded.GetKey(0).time, 0.5f);
    EXPECT_EQ(decoded.m_PreInfinity, WrapClamp);
    EXPECT_STREQ(path.c_str(), "A");
}

// Random 32-bit words (every left-out component and sign) decode to exactly what the per-key
// division gives: each stored component code / ((2^bits - 1) / 2) - 1 in double, the left-out
// one the root of what remains.
TEST(CompressedAnimationCurve, TableDecodingMatchesThePerKeyDivision)
{
    uint32_t state = 99;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> words;
    for (int k = 0; k < 20000; ++k)
    {
        // One draw has only 24 bits. The second, moved up by 16, fills the top byte and mixes into
        // the one below, so all 32 bits of the word vary.
        const uint32_t word = NextRandom(state) ^ (NextRandom(state) << 16);
        words.push_back(word);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(word >> (8 * b)));
    }
    PackedBitVectorQuat vector;
    vector.numItems = uint32_t(words.size());
    vector.data.assign(bytes.data(), bytes.data() + bytes.size());
    std::vector<Quaternionf> decoded(words.size());
    // The buffer, the stored count and the data all hold the same number of rotations, so none may
    // be left out.
    ASSERT_EQ(PackedBitVector::DecodeQuaternions(vector, decoded.data(), uint32_t(words.size())), uint32_t(words.size()));
    for (size_t k = 0; k < words.size(); ++k)
    {
        const uint32_t word = words[k], dropped = word & 3u;
        float expected[4] = {0, 0, 0, 0}, sum = 0.0f;
        uint32_t shift = 3;
        for (uint32_t c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            // The nine-bit field belongs to the component after the dropped one, counting round
            // from w to x, but the fields lie in component order, so its place moves. With y
            // dropped, x has 10 bits from bit 3, z has 9 from bit 13 and w has 10 from bit 22.
            const uint32_t bits = c == ((dropped + 1) & 3) ? 9u : 10u;
            const uint32_t code = (word >> shift) & ((1u << bits) - 1);
            shift += bits;
            // The divisor is 255.5 or 511.5, so code 0 gives -1 and the highest code gives 1. The
            // division is done in double and rounded once to float, which the exact comparison
            // below depends on.
            expected[c] = float(double(code) / (double((1u << bits) - 1) * 0.5) - 1.0);
            sum += expected[c] * expected[c];
        }
        // Random words often hold three components whose squares add up to more than 1. The root
        // is then not a number, and the decoder has to give the same.
        const float left = std::sqrt(1.0f - sum);
        expected[dropped] = (word & 4u) ? -left : left;
        for (int c = 0; c < 4; ++c)
        {
            const float actual = decoded[k][c];
            // Not-a-number compares unequal even to itself, so it needs a check of its own.
            if (std::isnan(expected[c]))
                ASSERT_TRUE(std::isnan(actual)) << "word " << std::hex << word;
            else
                ASSERT_EQ(actual, expected[c]) << "word " << std::hex << word << " component " << c;
        }
    }
}

// Random curves (some with not-a-number in-slopes, some records cut short) against the staged
// per-key form: every value word quantised component by component, the slopes gathered into one
// array (in-slopes, then out-slopes where they are kept apart) and packed as floats; and decoding
// against the same arrays decoded on their own and copied into keys.
TEST(CompressedAnimationCurve, InPlaceEncodingAndDecodingMatchTheStagedArrays)
{
    uint32_t state = 1234;
    for (int round = 0; round < 40; ++round)
    {
        // Between 1 and 300 keys, so the counts include ones that are not multiples of four or
        // eight.
        const uint32_t n = 1 + NextRandom(state) % 300;
        // Every fifth round, starting with round 4, has one such slope and thereby takes the path
        // with separate out-slopes.
        const bool withNaN = round % 5 == 4;
        std::vector<Key> keys;
        for (uint32_t k = 0; k < n; ++k)
        {
            Quaternionf q(RandomSigned(state), RandomSigned(state), RandomSigned(state), RandomSigned(state));
            // In-slopes and out-slopes are drawn with different spans, so storing the wrong set,
            // or taking the range over the wrong one, shows up in the bytes.
            Quaternionf in(RandomSigned(state) * 8, RandomSigned(state) * 8, RandomSigned(state), RandomSigned(state));
            const Quaternionf out(RandomSigned(state) * 3, RandomSigned(state), RandomSigned(state), RandomSigned(state));
            if (withNaN && k == n / 2)
                in.z = std::nanf("");
            keys.push_back(Key(float(k) * 0.04f, q, in, out));
        }
        const AnimationCurveQuaternionf curve = MakeCurve(keys);
        CompressedAnimationCurve record;
        CompressedAnimationCurve::EncodeRotationCurve(record, curve, EngineString("Bone"));

        ASSERT_EQ(record.values.numItems, n);
        ASSERT_EQ(record.values.data.size(), size_t(n) * 4);
        for (uint32_t k = 0; k < n; ++k)
        {
            const Quaternionf& q = keys[k].value;
            const float a[4] = {std::fabs(q.x), std::fabs(q.y), std::fabs(q.z), std::fabs(q.w)};
            uint32_t dropped = 0;
            // The strict comparison keeps the earlier component when two magnitudes are equal.
            for (uint32_t c = 1; c < 4; ++c)
                dropped = a[c] > a[dropped] ? c : dropped;
            uint32_t word = dropped | (q[int(dropped)] < 0.0f ? 4u : 0u), shift = 3;
            for (uint32_t c = 0; c < 4; ++c)
            {
                if (c == dropped)
                    continue;
                const uint32_t bits = c == ((dropped + 1) & 3) ? 9u : 10u;
                float unit = (q[int(c)] + 1.0f) * 0.5f;
                // Values outside [-1, 1] are held to the ends. Both tests are false for a
                // not-a-number, which therefore becomes 0.
                unit = unit > 0.0f ? (unit < 1.0f ? unit : 1.0f) : 0.0f;
                word |= uint32_t(float((1u << bits) - 1) * unit) << shift;
                shift += bits;
            }
            ASSERT_EQ(Word(record.values, k), word) << "round " << round << ", key " << k;
        }

        std::vector<float> staged;
        // The order matters: all in-slopes come first and the out-slopes follow as a second block,
        // not side by side within each key.
        for (const Key& key : keys)
            staged.insert(staged.end(), {key.inSlope.x, key.inSlope.y, key.inSlope.z, key.inSlope.w});
        if (withNaN)
            for (const Key& key : keys)
                staged.insert(staged.end(), {key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w});
        PackedBitVectorFloat slopes;
        PackedBitVector::EncodeFloats(slopes, staged.data(), 4, 16, uint32_t(staged.size() / 4), 6, false);
        ASSERT_EQ(record.slopes.numItems, slopes.numItems);
        ASSERT_EQ(record.slopes.bitSize, slopes.bitSize);
        // Start and range are compared as bits, so a zero with the other sign counts as a
        // difference.
        ASSERT_EQ(std::memcmp(&record.slopes.start, &slopes.start, 4), 0);
        ASSERT_EQ(std::memcmp(&record.slopes.range, &slopes.range, 4), 0);
        ASSERT_EQ(std::vector<uint8_t>(record.slopes.data.begin(), record.slopes.data.end()),
            std::vector<uint8_t>(slopes.data.begin(), slopes.data.end())) << "round " << round;

        // Some records lose their last slope bytes: the keys whose slopes are missing get zeros.
        if (round % 3 == 2 && record.slopes.data.size() > 3)
            record.slopes.data.resize_uninitialized(record.slopes.data.size() - 3);
        // Counts the slopes that the remaining bytes hold in full. Four slopes of 6 bits are 3
        // bytes, so the cut removes just the last key's set: 10 keys have 40 items in 30 bytes,
        // and the 27 left hold 36 items, or 9 keys. A bit size of 0 needs no bytes and must not be
        // divided by.
        const uint32_t slopeItems = record.slopes.bitSize == 0 ? record.slopes.numItems
            : uint32_t(std::min<uint64_t>(record.slopes.numItems, uint64_t(record.slopes.data.size()) * 8 / record.slopes.bitSize));
        std::vector<Quaternionf> values(n);
        ASSERT_EQ(PackedBitVector::DecodeQuaternions(record.values, values.data(), n), n);
        // Filled with zeros beforehand, so slopes that the shortened data no longer holds are
        // already what the decoder must give.
        std::vector<float> decodedSlopes(withNaN ? size_t(n) * 8 : size_t(n) * 4, 0.0f);
        if (slopeItems / 4 != 0)
        {
            // The chunk count is passed explicitly: taking it from the stored item count would ask
            // for more than the shortened data covers, and the decode would fail.
            ASSERT_TRUE(PackedBitVector::DecodeFloats(record.slopes, decodedSlopes.data(), 4, 16, 0, slopeItems / 4));
        }
        AnimationCurveQuaternionf decoded;
        EngineString path;
        CompressedAnimationCurve::DecodeRotationCurve(record, decoded, path);
        ASSERT_EQ(decoded.GetKeyCount(), int(n));
        for (uint32_t k = 0; k < n; ++k)
        {
            const Key& key = decoded.GetKey(int(k));
            const float* in = &decodedSlopes[size_t(k) * 4];
            // The out-slope block begins after n x 4 in-slope floats. Without it both sides of the
            // key read the same floats.
            const float* out = withNaN ? &decodedSlopes[size_t(n) * 4 + size_t(k) * 4] : in;
            const float expected[12] = {values[k].x, values[k].y, values[k].z, values[k].w, in[0], in[1], in[2], in[3], out[0], out[1], out[2], out[3]};
            const float actual[12] = {key.value.x, key.value.y, key.value.z, key.value.w, key.inSlope.x, key.inSlope.y, key.inSlope.z,
                key.inSlope.w, key.outSlope.x, key.outSlope.y, key.outSlope.z, key.outSlope.w};
            // These rotations are not of unit length, so a decoded component may be not-a-number.
            // Comparing bytes handles that and also tells the two zeros apart.
            ASSERT_EQ(std::memcmp(expected, actual, sizeof(actual)), 0) << "round " << round << ", key " << k;
        }
    }
}

namespace
{
    // One rotation's word the plain way: the largest magnitude left out (ties to the earlier
    // component, as ?: picks them), its sign in bit 2, each other component's code in turn.
    uint32_t ReferenceWord(const float q[4])
    {
        const float ax = std::fabs(q[0]), ay = std::fabs(q[1]), az = std::fabs(q[2]), aw = std::fabs(q[3]);
        // With a not-a-number each comparison is false, so the order of the operands decides the
        // choice. If ax is one, xy takes ay, and index 1 is chosen unless z or w is greater.
        const float xy = ax > ay ? ax : ay;
        const float xyz = xy > az ? xy : az;
        const uint32_t dropped = aw > xyz ? 3u : (az > xy ? 2u : (ax >= ay ? 0u : 1u));
        // A negative zero is not below zero, so it leaves the sign bit clear.
        uint32_t word = dropped | (q[dropped] < 0.0f ? 4u : 0u), shift = 3;
        for (uint32_t c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const uint32_t bits = c == ((dropped + 1) & 3) ? 9u : 10u;
            float unit = (q[c] + 1.0f) * 0.5f;
            // 1.5 maps to 1.25 and is held to 1, the highest code; -2 maps to -0.5 and is held to
            // 0.
            unit = unit > 0.0f ? (unit < 1.0f ? unit : 1.0f) : 0.0f;
            word |= uint32_t(float((1u << bits) - 1) * unit) << shift;
            shift += bits;
        }
        return word;
    }
}

// Rotations four at a time against the one-rotation steps: random components, ties between
// magnitudes, signed zeros, not-a-number and values past ±1, at counts that leave a tail.
TEST(CompressedAnimationCurve, RotationWordsOfRandomComponentsMatchTheOneRotationSteps)
{
    uint32_t state = 4242;
    const float specials[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.5f, -2.0f, 0.70710678f, -0.70710678f,
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e-30f};
    // Covers no rotations at all, fewer than four, exact multiples of four, and remainders of one
    // and three after whole groups.
    for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 8u, 63u, 1001u})
    {
        SCOPED_TRACE(count);
        std::vector<Quaternionf> rotations(count);
        for (Quaternionf& q : rotations)
        {
            // Kind 0 takes special values, kind 1 picks from -0.5, -0.25, 0, 0.25 and 0.5, and the
            // other two kinds take plain random components, so about half of the rotations are
            // ordinary.
            const uint32_t kind = NextRandom(state) % 4;
            for (int c = 0; c < 4; ++c)
            {
                if (kind == 0)
                    q[c] = specials[NextRandom(state) % (sizeof(specials) / sizeof(specials[0]))];
                else if (kind == 1)
                    // Magnitudes from a small set, so that ties are common.
                    q[c] = float(int(NextRandom(state) % 5) - 2) * 0.25f;
                else
                    q[c] = RandomSigned(state);
            }
        }
        PackedBitVectorQuat vector;
        PackedBitVector::EncodeQuaternions(vector, rotations.data(), count);
        ASSERT_EQ(count, vector.numItems);
        for (uint32_t k = 0; k < count; ++k)
        {
            const float q[4] = {rotations[k].x, rotations[k].y, rotations[k].z, rotations[k].w};
            ASSERT_EQ(ReferenceWord(q), Word(vector, k)) << "rotation " << k << ": " << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
        }
    }
}

// Key times four at a time against the one-key steps: random times (rising, falling, negative)
// with not-a-number, infinities, and times whose hundredths lie on both sides of 2^31 and 2^32,
// at counts that leave a tail; the stored deltas are those of the truncated hundredths above the lowest time.
TEST(CompressedAnimationCurve, KeyTimesOfRandomCurvesMatchTheOneKeySteps)
{
    uint32_t state = 777;
    const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), 21474836.0f, 21474838.0f, 42949672.0f, 42949676.0f, 1e30f, 0.005f, 0.01f};
    for (uint32_t count : {1u, 3u, 4u, 7u, 64u, 1003u})
        for (int kind = 0; kind < 4; ++kind)
        {
            SCOPED_TRACE(testing::Message() << count << " keys, kind " << kind);
            std::vector<Key> keys;
            // Kind 1 starts below zero, so that the shift by the lowest time is exercised from the
            // first key.
            float t = kind == 1 ? -5.0f : 0.0f;
            for (uint32_t k = 0; k < count; ++k)
            {
                // A special value stays in t and later steps add to it, so a not-a-number or an
                // infinity lasts over the following keys until another special is drawn.
                if (kind == 2 && NextRandom(state) % 3 == 0)
                    t = specials[NextRandom(state) % (sizeof(specials) / sizeof(specials[0]))];
                else if (kind == 3)
                    // From zero up, hundredths on both sides of 2^31 and 2^32.
                    t = float(NextRandom(state) % 4) * 14316557.0f + float(NextRandom(state) % 100);
                else
                    t += RandomSigned(state) * (kind == 0 ? 2.0f : 50.0f);
                keys.push_back(KeyAt(t));
            }
            // Starts at zero, so a curve whose times are all positive is not moved. A not-a-number
            // time never lowers it. With a time of minus infinity, finite keys lie infinitely far
            // above the base and take the highest value.
            float base = 0.0f;
            for (const Key& key : keys)
                base = key.time < base ? key.time : base;
            std::vector<uint32_t> expected;
            uint32_t previous = 0;
            for (const Key& key : keys)
            {
                const float hundredths = (key.time - base) * 100.0f;
                // The negated comparison sends not-a-number to 0 along with values that are not
                // positive. From 2^32 up the result stays at the highest value, because converting
                // such a float to a 32-bit integer is undefined.
                const uint32_t h = !(hundredths > 0.0f) ? 0u : (hundredths >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(hundredths));
                // Falling times wrap round: 50 followed by 20 gives 2^32 - 30, which needs all 32
                // bits. Adding the deltas up modulo 2^32 leads back to 20.
                expected.push_back(h - previous);
                previous = h;
            }
            PackedBitVectorInt vector;
            CompressedAnimationCurve::EncodeKeyTimes(vector, MakeCurve(keys));
            ASSERT_EQ(count, vector.numItems);
            std::vector<uint32_t> items(count);
            ASSERT_TRUE(PackedBitVector::DecodeIntegers(vector, items.data()));
            for (uint32_t k = 0; k < count; ++k)
                ASSERT_EQ(expected[k], items[k]) << "key " << k << " at " << keys[k].time;

            // The rotation curve's record, whose times are taken in blocks above zero first, holds
            // the same times.
            CompressedAnimationCurve record;
            CompressedAnimationCurve::EncodeRotationCurve(record, MakeCurve(keys), EngineString("Bone"));
            ASSERT_EQ(vector.numItems, record.times.numItems);
            ASSERT_EQ(vector.bitSize, record.times.bitSize);
            ASSERT_EQ(std::vector<uint8_t>(vector.data.begin(), vector.data.end()), std::vector<uint8_t>(record.times.data.begin(), record.times.data.end()));
        }
}
