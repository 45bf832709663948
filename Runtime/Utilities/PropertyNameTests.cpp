// Property-name identifiers from C strings and managed strings.
#include "Runtime/Utilities/PropertyName.h"

#include "Runtime/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // A managed string double: UTF-16 units plus the UTF-8 text the runtime would convert them to.
    struct FakeManagedString
    {
        // The units and the UTF-8 text are filled separately, so a test must keep them describing
        // the same string.
        std::vector<uint16_t> units;
        std::string utf8;
    };

    // Counts calls of the conversion function, which shows whether an identifier was computed
    // without converting.
    int s_ConversionCalls = 0;

    // The handle is just the address of the double, so the double must outlive it, and only the
    // fake functions may look inside.
    ScriptingStringPtr AsManaged(FakeManagedString& s) { return reinterpret_cast<ScriptingStringPtr>(&s); }
    FakeManagedString& FromManaged(ScriptingStringPtr p) { return *reinterpret_cast<FakeManagedString*>(p); }

    // Entries follow the order of the function table: managed to engine string, C string to
    // managed, UTF-16 units, and length in units. The second is a stub that returns null.
    const ScriptingStringFunctions kFakeFunctions = {
        [](ScriptingStringPtr s) {
            ++s_ConversionCalls;
            return EngineString(FromManaged(s).utf8.c_str());
        },
        [](const char*) -> ScriptingStringPtr { return nullptr; },
        [](ScriptingStringPtr s) -> const uint16_t* { return FromManaged(s).units.data(); },
        [](ScriptingStringPtr s) { return static_cast<int>(FromManaged(s).units.size()); },
    };

    // Installs the fake functions for one test and removes them on scope exit, so later tests do
    // not call into them.
    struct FakeRuntimeScope
    {
        FakeRuntimeScope()
        {
            s_ConversionCalls = 0;
            SetScriptingStringFunctions(&kFakeFunctions);
        }
        ~FakeRuntimeScope() { SetScriptingStringFunctions(nullptr); }
    };
}

TEST(PropertyName, CStringIdentifierIsTheCRC32OfItsBytes)
{
    struct Case
    {
        const char* text;
        uint32_t identifier;
    };
    static const Case kCases[] = {
        {"", 0u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    // The table holds unsigned CRC values but identifiers are signed: 0xCBF43926 is expected as
    // -873187034.
    for (const Case& c : kCases)
        EXPECT_EQ(static_cast<int32_t>(c.identifier), PropertyNameFromCString(c.text)) << c.text;
    // Null gives the same identifier as the empty string.
    EXPECT_EQ(0, PropertyNameFromCString(nullptr));
}

TEST(PropertyName, ManagedAndCStringsGiveTheSameIdentifier)
{
    FakeRuntimeScope runtime;
    struct Case
    {
        std::vector<uint16_t> units;
        const char* utf8;
        // False where all units are ASCII, so the identifier must come without a conversion. A
        // unit such as 0x00C4 takes two bytes in UTF-8 and forces one.
        bool converted;
    };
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
        // Reset for each row, so the expected count is exactly 0 or 1.
        s_ConversionCalls = 0;
        EXPECT_EQ(PropertyNameFromCString(c.utf8), PropertyNameFromManagedString(&variable)) << c.utf8;
        EXPECT_EQ(c.converted ? 1 : 0, s_ConversionCalls) << c.utf8;
    }
}

TEST(PropertyName, NullManagedStringGivesZero)
{
    FakeRuntimeScope runtime;
    ScriptingStringPtr variable = nullptr;
    EXPECT_EQ(0, PropertyNameFromManagedString(&variable));
    // A null string must be answered before any conversion is tried.
    EXPECT_EQ(0, s_ConversionCalls);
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
