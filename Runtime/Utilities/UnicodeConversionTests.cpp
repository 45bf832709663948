// Tests of the UTF-8 / UTF-16 / UTF-32 converters: well-formedness rules, truncation, surrogates,
// out-of-range values and the convenience forms.
#include "Runtime/Utilities/UnicodeConversion.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using enum ConversionResult;

namespace
{
// One input with the outcome expected from both UTF-8 readers. The two cursor tests and the
// convenience test walk the same table, so a new row is checked against the UTF-16, UTF-32 and
// array forms at once. Keep rows to 16 bytes or fewer: the loops use 16-element buffers, and the
// readers write up to one unit per input byte without checking room.
struct UTF8Case
{
    const char* name;
    std::vector<uint8_t> bytes;
    ConversionResult result;
    size_t consumed;               // input bytes the cursor moved past
    std::vector<uint16_t> utf16;   // units written
    std::vector<uint32_t> utf32;   // values written
};

// On Illegal the cursor rests on the lead byte of the bad sequence and earlier output stays: 61 C3
// A9 80 62 converts 'a' and e-acute, stops at 80 with 3 bytes consumed, and never reaches 62. A
// cut sequence is judged by the length its lead byte announces, so F8 with two continuation bytes
// is SourceTruncated, while the same lead with all four is Illegal. A four-byte character gives a
// single 0xFFFD in UTF-16, not a surrogate pair.
const UTF8Case kUTF8Cases[] = {
    {"ascii", {0x61, 0x00, 0x7F}, Complete, 3, {0x61, 0x00, 0x7F}, {0x61, 0x00, 0x7F}},
    {"two-byte e-acute", {0xC3, 0xA9}, Complete, 2, {0x00E9}, {0x00E9}},
    {"three-byte euro", {0xE2, 0x82, 0xAC}, Complete, 3, {0x20AC}, {0x20AC}},
    {"four-byte becomes replacement in UTF-16", {0xF0, 0x9F, 0x98, 0x80}, Complete, 4, {0xFFFD}, {0x1F600}},
    {"largest scalar", {0xF4, 0x8F, 0xBF, 0xBF}, Complete, 4, {0xFFFD}, {0x10FFFF}},
    {"smallest three-byte after E0", {0xE0, 0xA0, 0x80}, Complete, 3, {0x0800}, {0x0800}},
    {"last before surrogates", {0xED, 0x9F, 0xBF}, Complete, 3, {0xD7FF}, {0xD7FF}},
    {"U+FFFF", {0xEF, 0xBF, 0xBF}, Complete, 3, {0xFFFF}, {0xFFFF}},
    {"overlong C0 80", {0xC0, 0x80}, Illegal, 0, {}, {}},
    {"overlong C1 BF", {0xC1, 0xBF}, Illegal, 0, {}, {}},
    {"overlong E0 80 80", {0xE0, 0x80, 0x80}, Illegal, 0, {}, {}},
    {"overlong F0 8F BF BF", {0xF0, 0x8F, 0xBF, 0xBF}, Illegal, 0, {}, {}},
    {"encoded surrogate", {0xED, 0xA0, 0x80}, Illegal, 0, {}, {}},
    {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, Illegal, 0, {}, {}},
    {"lead F5", {0xF5, 0x80, 0x80, 0x80}, Illegal, 0, {}, {}},
    {"lone continuation", {0x80}, Illegal, 0, {}, {}},
    {"bad continuation", {0xC3, 0x41}, Illegal, 0, {}, {}},
    {"illegal after good keeps what was written", {0x61, 0xC3, 0xA9, 0x80, 0x62}, Illegal, 3, {0x61, 0xE9}, {0x61, 0xE9}},
    {"cut inside a sequence", {0x61, 0xE2, 0x82}, SourceTruncated, 1, {0x61}, {0x61}},
    {"cut two-byte lead at end", {0xC3}, SourceTruncated, 0, {}, {}},
    {"five-byte lead cut short", {0xF8, 0x80, 0x80}, SourceTruncated, 0, {}, {}},
    {"five-byte lead complete is ill-formed", {0xF8, 0x80, 0x80, 0x80, 0x80}, Illegal, 0, {}, {}},
    {"six-byte lead complete is ill-formed", {0xFC, 0x80, 0x80, 0x80, 0x80, 0x80}, Illegal, 0, {}, {}},
    {"empty", {}, Complete, 0, {}, {}},
};
}

TEST(UnicodeConversion, UTF8SequenceToUTF16FollowsWellFormednessTable)
{
    for (const UTF8Case& c : kUTF8Cases)
    {
        // The empty row may give a null pointer here. Adding zero to it and subtracting it from
        // itself are both defined, so the row needs no special case.
        const char* begin = reinterpret_cast<const char*>(c.bytes.data());
        const char* cursor = begin;
        uint16_t buffer[16] = {};
        uint16_t* out = buffer;
        EXPECT_EQ(c.result, ConvertUTF8SequenceToUTF16(&cursor, begin + c.bytes.size(), &out)) << c.name;
        EXPECT_EQ(c.consumed, size_t(cursor - begin)) << c.name;
        // Building the vector from buffer up to out checks the number of units written as well as
        // their values.
        EXPECT_EQ(c.utf16, std::vector<uint16_t>(buffer, out)) << c.name;
    }
}

TEST(UnicodeConversion, UTF8SequenceToUTF32FollowsWellFormednessTable)
{
    for (const UTF8Case& c : kUTF8Cases)
    {
        const char* begin = reinterpret_cast<const char*>(c.bytes.data());
        const char* cursor = begin;
        // Sixteen values are enough because the longest row has six bytes and no byte yields more
        // than one value.
        uint32_t buffer[16] = {};
        uint32_t* out = buffer;
        EXPECT_EQ(c.result, ConvertUTF8SequenceToUTF32(&cursor, begin + c.bytes.size(), &out)) << c.name;
        EXPECT_EQ(c.consumed, size_t(cursor - begin)) << c.name;
        EXPECT_EQ(c.utf32, std::vector<uint32_t>(buffer, out)) << c.name;
    }
}

TEST(UnicodeConversion, ConvenienceFormsFailOnlyForIllegalAndDropCutSequence)
{
    for (const UTF8Case& c : kUTF8Cases)
    {
        const char* text = reinterpret_cast<const char*>(c.bytes.data());
        int length = int(c.bytes.size());
        // SourceTruncated counts as success here: 61 E2 82 must return true with a count of 1, the
        // cut euro sign simply being left out.
        bool expectOk = c.result != Illegal;

        uint16_t units[16];
        // Starting at -1 exposes a converter that returns without setting the count, even in rows
        // that expect 0.
        int count = -1;
        EXPECT_EQ(expectOk, ConvertUTF8ToUTF16(text, length, units, &count)) << c.name;
        // A failed conversion reports 0 even if good text came first: 61 C3 A9 80 62 yields two
        // units through the cursor form but a count of 0 here.
        EXPECT_EQ(expectOk ? int(c.utf16.size()) : 0, count) << c.name;

        uint32_t values[16];
        count = -1;
        EXPECT_EQ(expectOk, ConvertUTF8ToUTF32(text, length, values, &count)) << c.name;
        EXPECT_EQ(expectOk ? int(c.utf32.size()) : 0, count) << c.name;

        dynamic_array<uint16_t> array;
        EXPECT_EQ(expectOk, ConvertUTF8ToUTF16Array(text, length, &array)) << c.name;
        EXPECT_EQ(expectOk ? c.utf16 : std::vector<uint16_t>(), std::vector<uint16_t>(array.begin(), array.end())) << c.name;
        // The array needs room for one unit per input byte before converting, since the reader
        // does not check. This holds for failed rows too, where the size is 0 but the capacity
        // remains.
        EXPECT_GE(array.capacity(), c.bytes.size()) << c.name;

        dynamic_array<uint32_t> array32;
        // The length is passed explicitly because the ascii row contains a zero byte, which would
        // end a plain C string early.
        EXPECT_EQ(expectOk, ConvertUTF8ToUTF32Array(EngineString(text, c.bytes.size()), &array32)) << c.name;
        EXPECT_EQ(expectOk ? c.utf32 : std::vector<uint32_t>(), std::vector<uint32_t>(array32.begin(), array32.end())) << c.name;
    }
}

namespace
{
// One UTF-16 input and the mode to convert it in. The lenient flag decides what happens to a
// surrogate without its partner: encoded as three bytes of its own when true, Illegal when false.
// The consumed field counts 16-bit units, not bytes.
struct UTF16Case
{
    const char* name;
    std::vector<uint16_t> units;
    bool lenient;
    ConversionResult result;
    size_t consumed;
    std::vector<uint8_t> bytes;
};

// A pair combines as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): D83D DE00 gives 0x10000 +
// 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80. A high surrogate that is the last unit is
// encoded alone and reported Complete in both modes, so text handed over in pieces must not be
// divided inside a pair.
const UTF16Case kUTF16Cases[] = {
    {"ascii and two-byte", {0x41, 0xE9}, false, Complete, 2, {0x41, 0xC3, 0xA9}},
    {"three-byte", {0x20AC}, false, Complete, 1, {0xE2, 0x82, 0xAC}},
    {"surrogate pair combined", {0xD83D, 0xDE00}, false, Complete, 2, {0xF0, 0x9F, 0x98, 0x80}},
    {"largest pair", {0xDBFF, 0xDFFF}, true, Complete, 2, {0xF4, 0x8F, 0xBF, 0xBF}},
    {"lone low surrogate lenient", {0xDC00}, true, Complete, 1, {0xED, 0xB0, 0x80}},
    {"lone low surrogate strict", {0x41, 0xDC00}, false, Illegal, 1, {0x41}},
    {"high then other lenient", {0xD800, 0x41}, true, Complete, 2, {0xED, 0xA0, 0x80, 0x41}},
    {"high then other strict", {0xD800, 0x41}, false, Illegal, 0, {}},
    {"high then high strict", {0xD800, 0xD800}, false, Illegal, 0, {}},
    {"high as last unit strict", {0xD83D}, false, Complete, 1, {0xED, 0xA0, 0xBD}},
    {"high as last unit lenient", {0xD83D}, true, Complete, 1, {0xED, 0xA0, 0xBD}},
    {"NUL is converted", {0x00, 0x41}, false, Complete, 2, {0x00, 0x41}},
};
}

TEST(UnicodeConversion, UTF16SequenceToUTF8CombinesPairsAndHandlesLoneSurrogatesByMode)
{
    for (const UTF16Case& c : kUTF16Cases)
    {
        const uint16_t* cursor = c.units.data();
        char buffer[32];
        char* out = buffer;
        EXPECT_EQ(c.result, ConvertUTF16SequenceToUTF8(&cursor, c.units.data() + c.units.size(), &out, buffer + sizeof(buffer), c.lenient)) << c.name;
        EXPECT_EQ(c.consumed, size_t(cursor - c.units.data())) << c.name;
        // Converting each char to uint8_t makes the comparison independent of whether char is
        // signed on the platform.
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(buffer, out)) << c.name;
    }
}

TEST(UnicodeConversion, UTF16ToUTF8StopsWithTargetFullOnTheWholeCharacter)
{
    const uint16_t units[] = {0x41, 0xD83D, 0xDE00};
    const uint16_t* cursor = units;
    char buffer[4];
    char* out = buffer;
    // The pair needs four bytes; only three remain after 'A'.
    EXPECT_EQ(TargetFull, ConvertUTF16SequenceToUTF8(&cursor, units + 3, &out, buffer + 4, false));
    // The cursor stays on the high surrogate, not between the halves, so a caller can go on from
    // it with a fresh buffer.
    EXPECT_EQ(units + 1, cursor);
    // Three free bytes would hold a lone surrogate's encoding, so this also shows that the pair
    // was not split to fill the space.
    EXPECT_EQ(buffer + 1, out);
    EXPECT_EQ('A', buffer[0]);
}

TEST(UnicodeConversion, UTF32ToUTF8EncodesUpTo0x1FFFFFAndReplacesAbove)
{
    struct Case { uint32_t value; std::vector<uint8_t> bytes; };
    // Values on both sides of each length limit. Four bytes carry 3 + 6 + 6 + 6 = 21 payload bits,
    // so 0x1FFFFF is the largest value that fits; 0x200000 needs a 22nd bit and is written as
    // U+FFFD, EF BF BD. Surrogates and values just above U+10FFFF are encoded as they stand.
    const Case cases[] = {
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xD800, {0xED, 0xA0, 0x80}},
        {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
        {0x110000, {0xF4, 0x90, 0x80, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {0xEF, 0xBF, 0xBD}},
        {0xFFFFFFFF, {0xEF, 0xBF, 0xBD}},
    };
    for (const Case& c : cases)
    {
        char buffer[8];
        int written = -1;
        EXPECT_TRUE(ConvertUTF32ToUTF8(&c.value, 1, buffer, &written));
        EXPECT_EQ(c.bytes, std::vector<uint8_t>(buffer, buffer + written)) << std::hex << c.value;
    }
}

TEST(UnicodeConversion, UTF32ToUTF8StopsWithTargetFull)
{
    const uint32_t values[] = {0x41, 0x20AC};
    const uint32_t* cursor = values;
    // 'A' takes one byte and leaves two, one short of what 0x20AC needs.
    char buffer[3];
    char* out = buffer;
    EXPECT_EQ(TargetFull, ConvertUTF32SequenceToUTF8(&cursor, values + 2, &out, buffer + 3));
    EXPECT_EQ(values + 1, cursor);
    EXPECT_EQ(buffer + 1, out);
}

TEST(UnicodeConversion, UTF16ToUTF8StringShrinksToBytesWrittenAndKeepsLabel)
{
    const uint16_t units[] = {0x61, 0xE9, 0xD83D, 0xDE00};
    EngineString out(kMemTempAlloc);
    EXPECT_TRUE(ConvertUTF16ToUTF8String(units, 4, &out));
    // The four units take 1 + 2 + 4 = 7 bytes, fewer than the 16 that four bytes per unit would
    // allow. Spare bytes left in the string would break this equality.
    EXPECT_EQ(EngineString("a\xC3\xA9\xF0\x9F\x98\x80"), out);
    EXPECT_EQ(kMemTempAlloc, out.GetLabel());

    dynamic_array<uint16_t> array;
    array.push_back(0x20AC);
    // The string still holds the previous result, so this also checks that conversion replaces the
    // content instead of appending to it.
    EXPECT_TRUE(ConvertUTF16ToUTF8String(array, &out));
    EXPECT_EQ(EngineString("\xE2\x82\xAC"), out);
}

TEST(UnicodeConversion, UTF32ArrayRoundTripsThroughUTF8String)
{
    // One character of each UTF-8 length, from one byte to four.
    EngineString text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    dynamic_array<uint32_t> values;
    ASSERT_TRUE(ConvertUTF8ToUTF32Array(text, &values));
    // The size must be asserted, not just expected, because values[3] is read next.
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ(0x1F600u, values[3]);
    EngineString back;
    EXPECT_TRUE(ConvertUTF32ToUTF8String(values, &back));
    EXPECT_EQ(text, back);
}

TEST(UnicodeConversion, IsValidUTF8IsStructural)
{
    struct Case { std::vector<uint8_t> bytes; bool valid; };
    // A true answer does not promise that conversion succeeds: ED A0 80 and F4 90 80 80 pass here
    // but are Illegal to the UTF-8 readers. A cut sequence such as E2 82 is invalid here, whereas
    // the converters report it as truncated.
    const Case cases[] = {
        {{}, true},
        {{0x41, 0x7F}, true},
        {{0xC3, 0xA9}, true},
        {{0xED, 0xA0, 0x80}, true},          // surrogate accepted
        {{0xF4, 0x90, 0x80, 0x80}, true},    // above U+10FFFF accepted
        {{0xF7, 0xBF, 0xBF, 0xBF}, true},    // up to 0x1FFFFF
        {{0xC0, 0x80}, false},
        {{0xE0, 0x80, 0x80}, false},
        {{0xF0, 0x80, 0x80, 0x80}, false},
        {{0x80}, false},
        {{0xF0}, false},
        {{0xF8, 0x80, 0x80, 0x80, 0x80}, false},
        {{0xC3, 0x41}, false},
        {{0xE2, 0x82}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.valid, IsValidUTF8(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()))
            << ::testing::PrintToString(c.bytes);
    }
}

TEST(UnicodeConversion, ASCIIHelpersOfUTF16)
{
    const uint16_t ascii[] = {0x0041, 0x007F};
    const uint16_t wide[] = {0x0041, 0x0080};
    EXPECT_TRUE(IsUTF16ASCII(ascii, 2));
    EXPECT_FALSE(IsUTF16ASCII(wide, 2));
    // With a count of zero the pointer must not be read, and empty text counts as ASCII.
    EXPECT_TRUE(IsUTF16ASCII(nullptr, 0));

    const uint16_t hello[] = {0x0048, 0x00E9};
    // The 'x' fillers show which bytes a call left untouched.
    char out[3] = {'x', 'x', 'x'};
    EXPECT_FALSE(ConvertUTF16ToASCII(out, hello, 2));
    EXPECT_EQ('H', out[0]);
    EXPECT_EQ('x', out[1]);
    EXPECT_TRUE(ConvertUTF16ToASCII(out, ascii, 2));
    EXPECT_EQ(0x7F, out[1]);
    EXPECT_EQ('x', out[2]) << "no terminator";

    const uint16_t mixed[] = {0x0141, 0x20AC};
    NarrowUTF16ToBytes(out, mixed, 2);
    // 0x0141 keeps only its low byte, 0x41. The cast matters for 0xAC, which would compare as
    // negative where char is signed.
    EXPECT_EQ(0x41, static_cast<uint8_t>(out[0]));
    EXPECT_EQ(0xAC, static_cast<uint8_t>(out[1]));
}
