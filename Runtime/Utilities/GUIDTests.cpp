// GUID creation and its nibble-reversed text forms.
#include "Runtime/Utilities/GUID.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(GUID, TextFormsWriteEachWordFromItsLeastSignificantNibble)
{
    struct Case
    {
        GUID guid;
        const char* text;
        const char* dashed;
    };
    const Case cases[] = {
        {GUID(0, 0, 0, 0), "00000000000000000000000000000000", "00000000-0000-0000-0000-000000000000"},
        {GUID(0x12345678u, 0, 0, 0), "87654321000000000000000000000000", "87654321-0000-0000-0000-000000000000"},
        {GUID(0x0000000Fu, 0xA0000000u, 0x01234567u, 0xFEDCBA98u), "f00000000000000a7654321089abcdef",
            "f0000000-0000-000a-7654-321089abcdef"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.text, GUIDToString(c.guid).c_str());
        EXPECT_EQ(kMemString.identifier, GUIDToString(c.guid).GetLabel().identifier);
        EXPECT_STREQ(c.dashed, GUIDToDashedString(c.guid).c_str());
        EXPECT_EQ(c.guid, StringToGUID(c.text, 32));
    }
}

TEST(GUID, BytesAreWrittenInMemoryOrderLowNibbleFirst)
{
    GUID guid;
    const uint8_t bytes[16] = {0x12, 0x34, 0x56, 0x78};
    memcpy(guid.data, bytes, sizeof(bytes));
    EXPECT_EQ(0, strncmp("21436587", GUIDToString(guid).c_str(), 8));
}

TEST(GUID, MalformedTextParsesToZero)
{
    struct Case
    {
        const char* text;
        int length;
    };
    const Case cases[] = {
        {"8765432100000000000000000000000", 31},
        {"876543210000000000000000000000000", 33},
        {"8765432100000000000000000000000g", 32},
        {"87654321-0000-0000-0000-0000000", 32},
        {"\xff" "765432100000000000000000000000", 32},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GUID(), StringToGUID(c.text, c.length)) << c.text;
}

TEST(GUID, UpperCaseDigitsParseLikeLowerCase)
{
    EXPECT_EQ(StringToGUID("abcdef0123456789abcdef0123456789", 32), StringToGUID("ABCDEF0123456789AbCdEf0123456789", 32));
    EXPECT_EQ(GUID(0xFEDCBA00u, 0x98765432u, 0x00FEDCBAu, 0x98765432u), StringToGUID("00abcdef23456789abcdef0023456789", 32));
}

TEST(GUID, CharsWritesExactly32BytesAndNoTerminator)
{
    char buffer[40];
    memset(buffer, '#', sizeof(buffer));
    char* end = GUIDToChars(GUID(0x12345678u, 0, 0, 1), buffer);
    EXPECT_EQ(buffer + 32, end);
    EXPECT_EQ(std::string("87654321000000000000000010000000"), std::string(buffer, 32));
    for (size_t i = 32; i < sizeof(buffer); ++i)
        EXPECT_EQ('#', buffer[i]);
}

TEST(GUID, GeneratedGUIDsCarryVersionFourAndTheRFCVariant)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
    {
        GUID guid;
        NewGUID(&guid);
        EngineString text = GUIDToString(guid);
        ASSERT_EQ(32u, text.size());
        EXPECT_EQ('4', text[13]) << text.c_str();
        EXPECT_TRUE(strchr("89ab", text[17]) != nullptr) << text.c_str();
        seen.insert(text.c_str());
    }
    EXPECT_EQ(200u, seen.size());
}

TEST(GUID, LessByTextComparesTheTextForms)
{
    // Word 0x10 writes "01000000", word 0x01 writes "10000000": by text 0x10 sorts first.
    GUID a(0x10u, 0, 0, 0);
    GUID b(0x01u, 0, 0, 0);
    EXPECT_TRUE(GUIDLessByText(a, b));
    EXPECT_FALSE(GUIDLessByText(b, a));
    EXPECT_FALSE(GUIDLessByText(a, a));
    EXPECT_TRUE(GUIDLessByText(GUID(0, 0, 0, 0), GUID(0, 0, 0, 0x10000000u)));
}
