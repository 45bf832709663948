// Tests of Format, number text in both directions, positional templates and byte counts.
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// These tests compare the formatting and parsing functions with fixed expected results, mostly
// through tables of cases whose failure message names the input. They share no state and can run
// in any order. Besides the text, some check the memory label of the result, which depends on the
// function and, for byte counts, on the branch taken.
TEST(Format, FormatsLikePrintfIntoStringLabel)
{
    EngineString s = Format("%s=%d (%.2f)", "answer", 42, 0.5);
    EXPECT_STREQ("answer=42 (0.50)", s.c_str());
    EXPECT_EQ(kMemString, s.GetLabel());
    EXPECT_TRUE(Format("%s", "").empty());
}

TEST(Format, OutputIsCutAt10239Characters)
{
    // An exact fit, one character too many, and far too many: all three must end at 10239.
    const size_t lengths[] = {10239, 10240, 20000};
    for (size_t length : lengths)
    {
        char* text = new char[length + 1];
        memset(text, 'y', length);
        text[length] = 0;
        // A first character that differs from the rest lets memcmp notice output that starts at
        // the wrong place.
        text[0] = 'a';
        EngineString s = Format("%s", text);
        EXPECT_EQ(10239u, s.size()) << length;
        EXPECT_EQ(0, memcmp(text, s.c_str(), 10239));
        delete[] text;
    }
}

TEST(Format, NulInOutputEndsTheText)
{
    // %c with 0 writes a NUL after "ab", so the "de" behind it is lost.
    EngineString s = Format("ab%cde", 0);
    EXPECT_EQ(2u, s.size());
    EXPECT_STREQ("ab", s.c_str());
}

TEST(Format, FormatToTempStringUsesTempAllocLabel)
{
    EngineString s = FormatToTempString("%d apples and %d pears in the basket", 3, 4);
    EXPECT_STREQ("3 apples and 4 pears in the basket", s.c_str());
    EXPECT_EQ(kMemTempAlloc, s.GetLabel());
}

// FormattedLength takes a va_list, which only a variadic function can make, so the tests go
// through this one.
static int MeasuredLength(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int length = FormattedLength(format, arguments);
    va_end(arguments);
    return length;
}

TEST(Format, FormattedLengthCountsWithoutWriting)
{
    // "abcde-00007" is 5 + 1 + 5 characters.
    EXPECT_EQ(11, MeasuredLength("%s-%05d", "abcde", 7));
    EXPECT_EQ(0, MeasuredLength("%s", ""));
}

TEST(Format, SnPrintfReturnsLibraryResultAndCutsToSize)
{
    char buffer[8];
    // The result is the full length of "hello world", although the 8-byte buffer holds only 7
    // characters and the NUL.
    EXPECT_EQ(11, SnPrintf(buffer, sizeof(buffer), "hello %s", "world"));
    EXPECT_STREQ("hello w", buffer);
}

TEST(Format, IntegersToText)
{
    EXPECT_STREQ("-2147483648", IntToString(std::numeric_limits<int>::min()).c_str());
    EXPECT_STREQ("4294967295", UnsignedIntToString(4294967295u).c_str());
    EXPECT_STREQ("-9223372036854775808", Int64ToString(std::numeric_limits<int64_t>::min()).c_str());
    EXPECT_STREQ("18446744073709551615", UInt64ToString(std::numeric_limits<uint64_t>::max()).c_str());
}

TEST(Format, DoubleToTextUsesFixedNotation)
{
    struct Case { double value; const char* text; };
    // Negative zero keeps its sign in the text.
    const Case cases[] = {{0.1, "0.100000"}, {1.5, "1.500000"}, {-0.0, "-0.000000"}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, DoubleToString(c.value).c_str());
}

TEST(Format, DoubleTextLongerThan254CharactersIsCut)
{
    EngineString s = DoubleToString(1e300);
    // 1e300 has 301 digits before the point, more than the 254 characters that the 255-byte buffer
    // can hold.
    EXPECT_EQ(254u, s.size());
    EXPECT_EQ('1', s[0]);
}

TEST(Format, FloatToTextNamesSpecialValues)
{
    struct Case { float value; const char* text; };
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {2.5f, "2.50"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, FloatToString(c.value, "%.2f").c_str());
    // The largest finite values lie right on the limits of the infinity checks and must still be
    // formatted as numbers.
    EXPECT_STREQ("3.40282e+38", FloatToString(FLT_MAX, "%g").c_str());
    EXPECT_STREQ("-3.40282e+38", FloatToString(-FLT_MAX, "%g").c_str());
}

TEST(Format, TextToIntegersFollowsTheLibrary)
{
    EXPECT_EQ(42, StringToInt(" 42abc"));
    EXPECT_EQ(0, StringToInt("abc"));
    EXPECT_EQ(-17, StringToInt("-17"));
    EXPECT_EQ(std::numeric_limits<int>::max(), StringToInt("99999999999"));
    // Saturated at the 32-bit range on every build, never cut to the low bits.
    EXPECT_EQ(std::numeric_limits<int>::min(), StringToInt("-99999999999"));
    // 4294967296 is 2^32, whose low 32 bits are all zero. Cutting it would give 0, so this tells
    // saturation from truncation.
    EXPECT_EQ(std::numeric_limits<int>::max(), StringToInt("4294967296"));
    EXPECT_EQ(4294967295u, StringToUInt32("-1"));
    EXPECT_EQ(4294967295u, StringToUInt32("4294967296"));
    EXPECT_EQ(4294967295u, StringToUInt32(" 99999999999"));
    // Negating 4294967295 within 32 bits leaves 1. The value is in range, so it wraps rather than
    // saturates.
    EXPECT_EQ(1u, StringToUInt32("-4294967295"));
    EXPECT_EQ(0u, StringToUInt32("--1"));
    EXPECT_EQ(7u, StringToUInt32("+7"));
    EXPECT_EQ(std::numeric_limits<int64_t>::min(), StringToInt64("-9223372036854775808"));
    EXPECT_EQ(18446744073709551615ull, StringToUInt64("18446744073709551615"));
}

TEST(Format, SimpleStringToFloatReadsSignDigitsAndFraction)
{
    struct Case { const char* text; float value; int consumed; };
    const Case cases[] = {
        {"-12.5e3", -12.5f, 5},
        {"7.", 7.0f, 2},
        {"", 0.0f, 0},
        {"abc", 0.0f, 0},
        {"+3.25x", 3.25f, 5},
        {" 1", 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        // Starts at a value that no case expects, so a count that was never written can't pass for
        // the 0 of "abc".
        int consumed = -1;
        // Exact comparison works although 0.1 has no exact binary form: the sum is kept in double,
        // and rounding to float removes the tiny error.
        EXPECT_EQ(c.value, SimpleStringToFloat(c.text, &consumed)) << c.text;
        EXPECT_EQ(c.consumed, consumed) << c.text;
    }
    EXPECT_EQ(0.5f, SimpleStringToFloat("0.5", nullptr));
}

TEST(Format, IsNumericAcceptsSignDigitsAndOneSeparator)
{
    struct Case { const char* text; bool numeric; };
    // The separator may be a point or a comma, but there can be only one of either, so "1.2,3"
    // fails. It may stand first or last as long as there is a digit.
    const Case cases[] = {
        {"-1,5", true}, {".5", true}, {"1.", true}, {"123", true}, {"+0", true},
        {"+", false}, {"1.2.3", false}, {"1.2,3", false}, {"1-2", false}, {" 1", false}, {"", false}, {"1e5", false}, {".", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.numeric, IsNumeric(c.text)) << c.text;
        EXPECT_EQ(c.numeric, IsNumeric(EngineString(c.text))) << c.text;
    }
}

TEST(Format, FormatPositionalExpandsPlaceholders)
{
    // A null b ends the argument list itself, so those cases pass one argument and never get to
    // the nullptr at the end of the call.
    struct Case { const char* templateText; const char* a; const char* b; const char* expected; };
    // In "{0:x} and }" the placeholder ends at the first closing brace, and the single brace at
    // the end is copied as it is. "end {7" gains a closing brace because an unknown index is
    // always written out closed.
    const Case cases[] = {
        {"Sprite {0} matches {1}", "a", "b", "Sprite a matches b"},
        {"{{{0}}}", "x", nullptr, "{x}"},
        {"{5}", "x", nullptr, "{5}"},
        {"a{b}c", "x", nullptr, "ac"},
        {"a{b", "x", nullptr, "a"},
        {"{12}", "x", "y", "y"},
        {"{0:x} and }", "v", nullptr, "v and }"},
        {"end {7", "x", nullptr, "end {7}"},
        {"{1}{0}{1}", "a", "b", "bab"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, FormatPositional(c.templateText, c.a, c.b, nullptr).c_str()) << c.templateText;
}

TEST(Format, FormatPositionalWithoutArgumentsReturnsTemplateVerbatim)
{
    EXPECT_STREQ("{0} {{x}}", FormatPositional("{0} {{x}}", nullptr).c_str());
}

TEST(Format, FormatPositionalReadsAtMostTenArguments)
{
    // Reading stops after the tenth argument, "9", so neither the eleventh nor the null pointer is
    // looked at.
    EngineString s = FormatPositional("{9}{0}", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "never read", nullptr);
    EXPECT_STREQ("90", s.c_str());
}

TEST(Format, FormatPositionalHandlesOutputAboveStackBuffer)
{
    EngineString argument;
    // 3000 characters plus the two brackets and the NUL need 3003 bytes, above the 2000 of the
    // stack buffer, which forces the heap path.
    argument.Append(3000, 'z');
    EngineString s = FormatPositional("<{0}>", argument.c_str(), nullptr);
    ASSERT_EQ(3002u, s.size());
    EXPECT_EQ('<', s[0]);
    EXPECT_EQ('z', s[1500]);
    EXPECT_EQ('>', s[3001]);
    // The working buffer comes from TempAlloc, but the returned string must not carry that label.
    EXPECT_EQ(kMemString, s.GetLabel());
}

TEST(Format, FormatBytesSwitchesUnitsAt512)
{
    struct Case { int64_t bytes; const char* text; };
    // The values sit on both sides of each switch. 524287 bytes are 511.999 KB and round to "512.0
    // KB", while one byte more gives "0.5 MB". There is no unit above GB, so 5 * 2^40 bytes print
    // as 5120 GB.
    const Case cases[] = {
        {-1, "Unknown"}, {0, "0 B"}, {511, "511 B"}, {512, "0.5 KB"}, {1536, "1.5 KB"}, {524287, "512.0 KB"},
        {524288, "0.5 MB"}, {536870911, "512.0 MB"}, {536870912, "0.50 GB"}, {1610612736, "1.50 GB"},
        {int64_t(5) << 40, "5120.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, FormatBytes(c.bytes).c_str()) << c.bytes;
    EXPECT_EQ(kMemString, FormatBytes(-1).GetLabel());
    EXPECT_EQ(kMemTempAlloc, FormatBytes(1536).GetLabel());
}
