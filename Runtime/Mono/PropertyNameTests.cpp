// Property-name identifiers from C strings and managed strings.
#include "Runtime/Mono/PropertyName.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(PropertyName, CStringIdentifierIsTheCRC32OfItsBytes)
{
    struct Case
    {
        const char* text;
        // Kept unsigned so that the checksums can be written in their usual hexadecimal form; the
        // comparison casts them to the signed type the function returns.
        uint32_t identifier;
    };
    static const Case kCases[] = {
        {"", 0u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(static_cast<int32_t>(c.identifier), PropertyNameFromCString(c.text)) << c.text;
    EXPECT_EQ(0, PropertyNameFromCString(nullptr));
}

TEST(PropertyName, ManagedAndCStringsGiveTheSameIdentifier)
{
    FakeScriptingStrings runtime;
    struct Case
    {
        std::vector<uint16_t> units;
        const char* utf8;
        // Tells whether the text has to be converted to UTF-8. It is false for ASCII and for the
        // empty string, which are hashed without a conversion.
        bool converted;
    };
    // The third case has one unit, 0x00C4, that becomes the two bytes C3 84, and in the last case
    // each unit becomes three bytes. Hashing the low bytes of the units would give another
    // identifier there.
    const Case cases[] = {
        {{'_', 'M', 'a', 'i', 'n', 'T', 'e', 'x'}, "_MainTex", false},
        {{}, "", false},
        {{'_', 0x00C4, 'r', 'g', 'e', 'r'}, "_\xC3\x84rger", true},
        {{0x65E5, 0x672C}, "\xE6\x97\xA5\xE6\x9C\xAC", true},
    };
    for (const Case& c : cases)
    {
        FakeManagedString managed{c.units, c.utf8};
        ScriptingStringPtr variable = AsManaged(managed);
        // The counter belongs to the runtime object shared by all cases, so it starts again at
        // zero for each of them.
        runtime.conversionCalls = 0;
        EXPECT_EQ(PropertyNameFromCString(c.utf8), PropertyNameFromManagedString(&variable)) << c.utf8;
        EXPECT_EQ(c.converted ? 1 : 0, runtime.conversionCalls) << c.utf8;
    }
}

TEST(PropertyName, NullManagedStringGivesZero)
{
    FakeScriptingStrings runtime;
    // The address passed below is valid and only the variable behind it is null, which is the
    // second half of the function's null test.
    ScriptingStringPtr variable = nullptr;
    EXPECT_EQ(0, PropertyNameFromManagedString(&variable));
    EXPECT_EQ(0, runtime.conversionCalls);
}

TEST(PropertyName, IdentifierPrintsAsUnknownPlaceholder)
{
    struct Case
    {
        int32_t identifier;
        const char* text;
    };
    static const Case kCases[] = {{17, "UNKNOWN:17"}, {0, "UNKNOWN:0"}, {-5, "UNKNOWN:-5"}};
    for (const Case& c : kCases)
        EXPECT_STREQ(c.text, PropertyNameToString(&c.identifier).c_str());
}
