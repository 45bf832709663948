// Tests of hex text, one-line escaping and the keyed scrambler.
#include "Runtime/Utilities/HexUtility.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HexUtility, BytesToHexStringWritesLowerCaseHighNibbleFirst)
{
    const uint8_t bytes[] = {0x00, 0x7F, 0xAB};
    EngineString hex = BytesToHexString(bytes, 3);
    EXPECT_EQ(EngineString("007fab"), hex);
    EXPECT_EQ(kMemString, hex.GetLabel());
    EXPECT_TRUE(BytesToHexString(bytes, 0).empty());

    char out[7] = {'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    BytesToHex(bytes, 3, out);
    EXPECT_EQ(0, memcmp(out, "007fab", 6));
    EXPECT_EQ('x', out[6]) << "no terminator";
}

TEST(HexUtility, DigestTextsHaveTwoDigitsPerByte)
{
    uint8_t digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<uint8_t>(i * 13);
    EXPECT_EQ(EngineString("000d1a2734414e5b6875828f9ca9b6c3"), MD5ToString(digest));
    EXPECT_EQ(EngineString("000d1a2734414e5b6875828f9ca9b6c3d0ddeaf7"), Digest20ToString(digest));
}

TEST(HexUtility, HexStringToBytesReadsEitherCaseAndExactlyTheRequestedPairs)
{
    struct Case { const char* hex; int count; uint8_t expected[3]; };
    const Case cases[] = {
        {"7FAB", 2, {0x7F, 0xAB, 0xEE}},
        {"7fab", 2, {0x7F, 0xAB, 0xEE}},
        {"00ff10zz", 3, {0x00, 0xFF, 0x10}},
        {"Aa", 1, {0xAA, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
    {
        uint8_t out[3] = {0xEE, 0xEE, 0xEE};
        EXPECT_EQ(c.count, HexStringToBytes(c.hex, c.count, out)) << c.hex;
        EXPECT_EQ(0, memcmp(out, c.expected, 3)) << c.hex;
    }
}

TEST(HexUtility, DigitValuesOfBothCasesAndNothingElse)
{
    struct Case { char c; int value; };
    const Case cases[] = {
        {'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
        {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xC3', -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.value, HexDigitValue(c.c)) << int(c.c);
        EXPECT_EQ(c.value >= 0, IsHexDigit(c.c)) << int(c.c);
        EXPECT_EQ(c.value >= 0 ? c.value : 0, HexDigitValueOrZero(c.c)) << int(c.c);
    }
}

TEST(HexUtility, EscapeAndUnescapeFollowTheTable)
{
    struct Case { EngineString plain; EngineString escaped; };
    const Case cases[] = {
        {EngineString("a\nb\\"), EngineString("a\\nb\\\\")},
        {EngineString("\r\n"), EngineString("\\r\\n")},
        {EngineString("plain text"), EngineString("plain text")},
        {EngineString(""), EngineString("")},
        {EngineString("0123456789abcdef\n0123456789abcdef"), EngineString("0123456789abcdef\\n0123456789abcdef")},
    };
    for (const Case& c : cases)
    {
        EngineString text = c.plain;
        EscapeString(text);
        EXPECT_EQ(c.escaped, text) << c.plain.c_str();
        UnescapeString(text);
        EXPECT_EQ(c.plain, text) << c.escaped.c_str();
    }
}

TEST(HexUtility, EscapeStopsEscapingAtAnEmbeddedNul)
{
    EngineString text("a\n\0\n", 4);
    EscapeString(text);
    EXPECT_EQ(EngineString("a\\n\0\n", 5), text);
}

TEST(HexUtility, EscapeKeepsTheTextsLabel)
{
    EngineString text("line\nbreak", kMemTempAlloc);
    EscapeString(text);
    EXPECT_EQ(kMemTempAlloc, text.GetLabel());
    EXPECT_EQ(EngineString("line\\nbreak"), text);
}

TEST(HexUtility, UnescapeOfUnknownTrailingAndNulEscapes)
{
    struct Case { EngineString input; EngineString expected; };
    const Case cases[] = {
        {EngineString("\\t"), EngineString("t")},
        {EngineString("ab\\"), EngineString("ab\\")},
        {EngineString("\\\\n"), EngineString("\\n")},
        {EngineString("x\\\0y", 4), EngineString("x\\\0y", 4)},
        {EngineString("\\q\\n"), EngineString("q\n")},
    };
    for (const Case& c : cases)
    {
        EngineString text = c.input;
        UnescapeString(text);
        EXPECT_EQ(c.expected, text) << c.input.c_str();
    }
}

TEST(HexUtility, UnescapeKeepsLongOwnedTextsLabel)
{
    EngineString text("first line\\nsecond line is long", kMemTempAlloc);
    UnescapeString(text);
    EXPECT_EQ(EngineString("first line\nsecond line is long"), text);
    EXPECT_EQ(kMemTempAlloc, text.GetLabel());
}

TEST(HexUtility, XorScrambleAddsPositionToKeyByteAndIsItsOwnInverse)
{
    const char key[] = {char(0xFE)};
    const char zeros[3] = {0, 0, 0};
    char scrambled[3];
    XorScramble(key, 1, zeros, 3, scrambled);
    EXPECT_EQ(0xFE, static_cast<uint8_t>(scrambled[0]));
    EXPECT_EQ(0xFF, static_cast<uint8_t>(scrambled[1]));
    EXPECT_EQ(0x00, static_cast<uint8_t>(scrambled[2]));
    char back[3];
    XorScramble(key, 1, scrambled, 3, back);
    EXPECT_EQ(0, memcmp(zeros, back, 3));
}

TEST(HexUtility, XorScrambleCyclesTheKey)
{
    const char key[] = "ab";
    const char in[4] = {0, 0, 0, 0};
    char out[4];
    XorScramble(key, 2, in, 4, out);
    EXPECT_EQ('a' + 0, out[0]);
    EXPECT_EQ('b' + 1, out[1]);
    EXPECT_EQ('a' + 2, out[2]);
    EXPECT_EQ('b' + 3, out[3]);
}

TEST(HexUtility, ScrambleToHexRoundTripsOnStackAndHeapSizes)
{
    const size_t sizes[] = {0, 1, 1999, 2000, 2500};
    EngineString key("secret");
    for (size_t size : sizes)
    {
        EngineString text;
        for (size_t i = 0; i < size; ++i)
            text.push_back(static_cast<char>(i * 7));
        EngineString hex;
        XorScrambleToHex(key, text, &hex);
        ASSERT_EQ(2 * size, hex.size()) << size;
        EngineString back;
        XorUnscrambleFromHex(key, hex, &back);
        EXPECT_EQ(text, back) << size;
    }
}

TEST(HexUtility, UnscrambleIgnoresALastOddCharacter)
{
    EngineString key("k");
    EngineString hex;
    XorScrambleToHex(key, EngineString("hi"), &hex);
    EngineString odd = hex + "f";
    EngineString back("previous");
    XorUnscrambleFromHex(key, odd, &back);
    EXPECT_EQ(EngineString("hi"), back);
    XorUnscrambleFromHex(key, EngineString("a"), &back);
    EXPECT_TRUE(back.empty());
}
