// Tests of UTF16String: filling from UTF-8, copies, adoption, managed strings (through a recording
// double of the scripting runtime's string calls) and the labels buffers are freed with.
#include "Runtime/Mono/UTF16String.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds strings from UTF-8, managed strings or raw buffers and checks text pointer, length,
// ownership and label. Ownership and length are separate states, as a string can own a buffer and
// still have length zero. Tests on this fixture go through m_Strings, whose conversionCalls and
// newStringTexts show which runtime string calls were made; the plain TEST cases run without that
// double.
class UTF16StringScripting : public ::testing::Test
{
protected:
    ScriptingStringPtr Make(std::vector<uint16_t> units, std::string utf8) { return m_Strings.Make(std::move(units), std::move(utf8)); }
    FakeScriptingStrings m_Strings;
};

// Copies the text by length, so no terminator is needed, and a null text with length 0 gives an
// empty vector.
std::vector<uint16_t> Units(const UTF16String& s)
{
    return std::vector<uint16_t>(s.GetText(), s.GetText() + s.GetLength());
}
}

TEST(UTF16String, FromUTF8OwnsWorstCaseBufferWithItsLabel)
{
    UTF16String s("a\xC3\xA9", kMemTempAlloc);
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(2, s.GetLength());
    // Three bytes become two units: 0xC3 0xA9 decodes to (0x03 << 6) | 0x29 = 0xE9.
    EXPECT_EQ((std::vector<uint16_t>{0x0061, 0x00E9}), Units(s));
    EXPECT_EQ(kMemTempAlloc, s.GetLabel());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.GetText()) % 16);
}

TEST(UTF16String, EmptyTextHasNoBuffer)
{
    UTF16String s("", kMemTempAlloc);
    EXPECT_EQ(nullptr, s.GetText());
    EXPECT_EQ(0, s.GetLength());
    EXPECT_FALSE(s.IsOwned());
    EXPECT_EQ(nullptr, UTF16StringToScriptingString(s));
}

TEST(UTF16String, IllFormedTextGivesLengthZeroWithBufferStillOwned)
{
    // 0xC0 0x80 is an overlong encoding of zero, which UTF-8 forbids. The valid 'a' before it is
    // not kept either.
    UTF16String s("a\xC0\x80", kMemTempAlloc);
    EXPECT_EQ(0, s.GetLength());
    EXPECT_TRUE(s.IsOwned());
    EXPECT_NE(nullptr, s.GetText());
}

TEST(UTF16String, CharactersAboveBMPBecomeReplacement)
{
    // The four bytes encode U+1F600, which does not fit one unit; it becomes a single 0xFFFD
    // rather than a surrogate pair, and decoding goes on with the '!'.
    UTF16String s("\xF0\x9F\x98\x80!", kMemTempAlloc);
    EXPECT_EQ((std::vector<uint16_t>{0xFFFD, 0x21}), Units(s));
}

TEST(UTF16String, CopyOfEmptyOwnsNothingWhateverTheSourceOwned)
{
    // This source has length zero but owns a buffer, so it shows that copying goes by length and
    // not by ownership.
    UTF16String illFormed("\xC0\x80", kMemTempAlloc);
    ASSERT_TRUE(illFormed.IsOwned());
    UTF16String copy(illFormed, kMemDefault);
    EXPECT_FALSE(copy.IsOwned());
    EXPECT_EQ(nullptr, copy.GetText());

    UTF16String target("xyz", kMemDefault);
    target = illFormed;
    EXPECT_FALSE(target.IsOwned());
    EXPECT_EQ(0, target.GetLength());
}

TEST(UTF16String, CopyUsesGivenLabelAndAssignmentKeepsOwn)
{
    UTF16String source("hello", kMemTempAlloc);
    UTF16String copy(source, kMemDefault);
    EXPECT_EQ(kMemDefault, copy.GetLabel());
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_NE(source.GetText(), copy.GetText());
    EXPECT_EQ(Units(source), Units(copy));

    UTF16String target("old", kMemString);
    target = source;
    EXPECT_EQ(kMemString, target.GetLabel());
    EXPECT_EQ(Units(source), Units(target));
    target = "new text";
    EXPECT_EQ(8, target.GetLength());
    EXPECT_EQ(kMemString, target.GetLabel());
    // Self-assignment must not free the text before reading it.
    target = target;
    EXPECT_EQ(8, target.GetLength());
}

TEST(UTF16String, TakeOwnershipAdoptsBuffer)
{
    UTF16String s("replaced", kMemTempAlloc);
    // Allocated with the label s already has, as s keeps that label for the adopted buffer.
    uint16_t* buffer = static_cast<uint16_t*>(AllocateUTF16Buffer(4, kMemTempAlloc));
    buffer[0] = 'o';
    buffer[1] = 'k';
    s.TakeOwnership(buffer, 2);
    EXPECT_EQ(buffer, s.GetText());
    EXPECT_EQ(2, s.GetLength());
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ(kMemTempAlloc, s.GetLabel());
}

TEST(UTF16String, SetFromUTF8RecordsTheLabelItAllocatedWith)
{
    UTF16String target("before", kMemTempAlloc);
    SetUTF16StringFromUTF8("after", &target);
    EXPECT_EQ(5, target.GetLength());
    EXPECT_TRUE(target.IsOwned());
    // The buffer came from label UTF16String and must be freed with it.
    EXPECT_EQ(kMemUTF16String, target.GetLabel());

    // Unlike construction from empty text, this leaves the string marked as owned with a null
    // pointer, so IsOwned does not imply that there is text.
    SetUTF16StringFromUTF8("", &target);
    EXPECT_EQ(nullptr, target.GetText());
    EXPECT_EQ(0, target.GetLength());
    EXPECT_TRUE(target.IsOwned());
}

TEST_F(UTF16StringScripting, NullManagedStringGivesEmptyString)
{
    UTF16String s(static_cast<ScriptingStringPtr>(nullptr), kMemTempAlloc);
    EXPECT_EQ(nullptr, s.GetText());
    EXPECT_FALSE(s.IsOwned());
    EXPECT_EQ(0, m_Strings.conversionCalls);
    EXPECT_EQ(nullptr, UTF16StringToScriptingString(s));
    EXPECT_TRUE(m_Strings.newStringTexts.empty());
}

TEST_F(UTF16StringScripting, ManagedStringIsCopiedThroughUTF8)
{
    ScriptingStringPtr managed = Make({0x61, 0xE9}, "a\xC3\xA9");
    UTF16String s(managed, kMemTempAlloc);
    EXPECT_EQ(1, m_Strings.conversionCalls);
    EXPECT_TRUE(s.IsOwned());
    EXPECT_EQ((std::vector<uint16_t>{0x61, 0xE9}), Units(s));

    ScriptingStringPtr empty = Make({}, "");
    UTF16String e(empty, kMemTempAlloc);
    EXPECT_TRUE(e.IsOwned()) << "owned even for an empty managed string";
    EXPECT_EQ(0, e.GetLength());
}

TEST_F(UTF16StringScripting, ReferenceUsesManagedCharactersWithoutCopying)
{
    ScriptingStringPtr managed = Make({0x48, 0x69}, "Hi");
    // Starts out owning a buffer, so the switch to a reference also has to give up ownership.
    UTF16String s("owned first", kMemTempAlloc);
    s.ReferenceScriptingString(managed);
    EXPECT_FALSE(s.IsOwned());
    // The same pointer, not just equal text: s is valid only while the managed string's characters
    // stay where they are.
    EXPECT_EQ(GetManagedStringChars(managed), s.GetText());
    EXPECT_EQ(2, s.GetLength());
    EXPECT_EQ(0, m_Strings.conversionCalls);

    s.ReferenceScriptingString(Make({}, ""));
    EXPECT_EQ(nullptr, s.GetText());
    EXPECT_EQ(0, s.GetLength());
    EXPECT_FALSE(s.IsOwned());
}

TEST_F(UTF16StringScripting, ToScriptingStringPassesTerminatedUTF8)
{
    UTF16String s;
    uint16_t* buffer = static_cast<uint16_t*>(AllocateUTF16Buffer(8, s.GetLabel()));
    // 0xD83D 0xDE00 is the pair for U+1F600: 0x10000 + (0x3D << 10) + 0x200. The units are adopted
    // directly because filling from UTF-8 would turn that character into 0xFFFD.
    const uint16_t units[] = {0x61, 0xD83D, 0xDE00, 0xDC00};
    memcpy(buffer, units, sizeof(units));
    s.TakeOwnership(buffer, 4);
    ScriptingStringPtr managed = UTF16StringToScriptingString(s);
    ASSERT_NE(nullptr, managed);
    ASSERT_EQ(1u, m_Strings.newStringTexts.size());
    // Pairs combined, a lone surrogate encoded by itself.
    EXPECT_EQ(std::string("a\xF0\x9F\x98\x80\xED\xB0\x80"), m_Strings.newStringTexts[0]);
}

TEST(UTF16String, WithoutScriptingRuntimeManagedCallsAreInert)
{
    UTF16String s("text", kMemTempAlloc);
    EXPECT_EQ(nullptr, UTF16StringToScriptingString(s));
    // A null reference still clears the earlier text.
    s.ReferenceScriptingString(nullptr);
    EXPECT_EQ(0, s.GetLength());
}
