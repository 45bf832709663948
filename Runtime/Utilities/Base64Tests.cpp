// Base64 encoding with line wrapping and lenient decoding.
#include "Runtime/Utilities/Base64.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    std::string Encode(const std::string& bytes, int lineLength, const char* lineBreak = "\n")
    {
        EngineString out;
        Base64EncodeWrapped(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out, lineLength, EngineString(lineBreak));
        return std::string(out.c_str(), out.size());
    }

    std::string Decode(const std::string& text, size_t capacity, int* result = nullptr)
    {
        // Four guard bytes behind the capacity reveal a write past the end. They also keep the
        // buffer non-empty when the capacity is 0.
        std::vector<uint8_t> out(capacity + 4, 0xEE);
        int written = Base64Decode(text.data(), static_cast<int>(text.size()), out.data(), capacity);
        if (result != nullptr)
            *result = written;
        for (size_t i = capacity; i < out.size(); ++i)
            EXPECT_EQ(0xEE, out[i]) << "byte beyond the capacity written";
        return std::string(reinterpret_cast<const char*>(out.data()), written < 0 ? 0 : written);
    }
}

TEST(Base64, EncodesGroupsWithPadding)
{
    struct Case
    {
        const char* bytes;
        size_t size;
        const char* text;
    };
    // Sizes are given explicitly because some inputs contain zero bytes, at which a plain C string
    // would end.
    static const Case kCases[] = {
        {"", 0, ""}, {"M", 1, "TQ=="}, {"Ma", 2, "TWE="}, {"Man", 3, "TWFu"}, {"Many", 4, "TWFueQ=="},
        {"\xff\xfe\xfd", 3, "//79"}, {"\x00\x10\x83", 3, "ABCD"}, {"\x00", 1, "AA=="},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.text, Encode(std::string(c.bytes, c.size), 0)) << c.text;
}

TEST(Base64, WrapsFullLinesOfWholeGroups)
{
    struct Case
    {
        size_t size;
        int lineLength;
        const char* lineBreak;
        // Expected characters on each line, without the breaks. An empty list means empty output.
        std::vector<size_t> lineLengths;
    };
    // 57 bytes make 19 groups, exactly 76 characters, so there is one line and no break after it.
    // The 58th byte starts a twentieth group, which moves to a second line of 4.
    const Case cases[] = {
        {57, 76, "\n", {76}},
        {58, 76, "\n", {76, 4}},
        {114, 76, "\n", {76, 76}},
        {115, 76, "\r\n", {76, 76, 4}},
        {9, 6, "\n", {4, 4, 4}}, // 6 rounds down to one group per line
        {9, 4, "|", {4, 4, 4}},
        {0, 76, "\n", {}},
        {6, 2, "\n", {4, 4}}, // lines shorter than a group hold one group each
    };
    for (const Case& c : cases)
    {
        std::string bytes(c.size, 'x');
        std::string text = Encode(bytes, c.lineLength, c.lineBreak);
        std::string expected;
        for (size_t i = 0; i < c.lineLengths.size(); ++i)
        {
            if (i != 0)
                expected += c.lineBreak;
            // The expected text is cut from the unwrapped encoding. Line i starts at i times the
            // full line width, for example at 76 for the second line, or at 4 when a length of 6
            // rounds down to one group.
            expected += Encode(bytes, 0).substr(i * 4 * (c.lineLength < 4 ? 1 : c.lineLength / 4), c.lineLengths[i]);
        }
        EXPECT_EQ(expected, text) << c.size << " bytes, line " << c.lineLength;
    }
}

TEST(Base64, EncodingReplacesPreviousContentAndReservesOnce)
{
    EngineString out("some old text that lives on the heap");
    std::string bytes(300, 'q');
    Base64EncodeWrapped(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &out, 76, EngineString("\r\n"));
    // 300 bytes become 400 characters. At 76 per line that is six lines, hence five breaks of two
    // characters and 410 in all.
    EXPECT_EQ(400u + 5u * 2u, out.size());
    EXPECT_GE(out.capacity(), out.size());
    // Three 'q' bytes encode to "cXFx", so the old text is gone from the front.
    EXPECT_EQ(0, strncmp(out.c_str(), "cXFx", 4));
}

TEST(Base64, DecodesWithIgnoredCharactersAndPartialGroups)
{
    struct Case
    {
        const char* text;
        size_t capacity;
        const char* bytes;
        int result;
    };
    // A small capacity cuts inside a group: with 5 bytes of room the second "TWFu" still yields
    // "Ma". A lone "T" carries only six bits and yields nothing. Bytes outside ASCII, such as
    // 0x80, are skipped like blanks.
    static const Case kCases[] = {
        {"TWFu", 16, "Man", 3},
        {"TW\nFu", 16, "Man", 3},
        {" T W\r\nF u\x80", 16, "Man", 3},
        {"TWE=", 16, "Ma", 2},
        {"TQ==", 16, "M", 1},
        {"TQ", 16, "M", 1},
        {"TWE", 16, "Ma", 2},
        {"T", 16, "", 0},
        {"", 16, "", 0},
        {"TWFu", 2, "Ma", 2},
        {"TWFu", 1, "M", 1},
        {"TWFu", 0, "", 0},
        {"TWFuTWFu", 3, "Man", 3},
        {"TWFuTWFu", 5, "ManMa", 5},
        {"=TWFu", 16, "Man", 3},           // '=' before two values is skipped
        {"T=WFu", 16, "Man", 3},
        {"TW=Fu", 16, "M", 1},             // '=' after two values ends the text
        {"TWE=TWFu", 16, "Ma", 2},         // nothing after the partial group is read
        {"TWFuTQ==", 16, "ManM", 4},
    };
    for (const Case& c : kCases)
    {
        // Preset to a value the decoder does not return, so a result of 0 has to come from the
        // call.
        int result = -1;
        std::string bytes = Decode(c.text, c.capacity, &result);
        EXPECT_EQ(c.result, result) << c.text << " capacity " << c.capacity;
        EXPECT_EQ(std::string(c.bytes), bytes) << c.text << " capacity " << c.capacity;
    }
}

TEST(Base64, RoundTripsEveryByteValueThroughWrappedText)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    // Steps of 17 pass through all remainders modulo 3 (0, 17 and 34 leave 0, 2 and 1), so endings
    // with no, one and two padding characters all occur.
    for (size_t size = 0; size <= bytes.size(); size += 17)
    {
        std::string part = bytes.substr(0, size);
        std::string text = Encode(part, 76, "\r\n");
        // The spare 8 bytes keep the capacity from cutting the result, so surplus decoded bytes
        // would show up as a difference.
        EXPECT_EQ(part, Decode(text, part.size() + 8)) << size;
    }
}
