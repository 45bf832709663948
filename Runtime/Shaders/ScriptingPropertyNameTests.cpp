// Property handles from managed strings: the stack path for short ASCII names, the UTF-8 path for
// long or non-ASCII names, and null.
#include "Runtime/Shaders/ScriptingPropertyName.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Checks that handles made from managed strings equal those made directly from the same text,
    // whichever conversion path is taken. FromText supplies the expected handle, while the fake
    // string runtime counts conversions and so reveals the path used. The last test leaves managed
    // strings aside and enters names from several threads at once.
    FastPropertyName FromText(const std::string& text)
    {
        FastPropertyName name;
        name.InitFromName(text.c_str());
        return name;
    }
}

TEST(ScriptingPropertyName, NullGivesTheUninitialisedHandle)
{
    FakeScriptingStrings runtime;
    EXPECT_EQ(-1, ManagedStringToPropertyName(nullptr).index);
    EXPECT_EQ(0, runtime.conversionCalls);
}

TEST(ScriptingPropertyName, ShortAsciiNamesTakeTheStackPathAndLongOnesTheUtf8Path)
{
    FakeScriptingStrings runtime;
    // The lengths sit on both sides of two limits: 255 for the stack buffer and 256 for the
    // managed string's own conversion.
    struct Case { size_t length; int conversions; };
    // Up to 256 ASCII units the managed string converts without the runtime as well.
    const Case cases[] = {{1, 0}, {9, 0}, {255, 0}, {256, 0}, {257, 1}, {600, 1}};
    for (const Case& c : cases)
    {
        std::string text(c.length, 'a');
        // The first letter depends on the length, so the cases differ from their first character
        // on: length 1 gives 'B', 255 gives 'V' and 600 gives 'C'.
        text[0] = char('A' + c.length % 26);
        FakeManagedString managed = FakeManagedString::Ascii(text);
        // The counter adds up over calls, so it is reset for each case.
        runtime.conversionCalls = 0;
        FastPropertyName handle = ManagedStringToPropertyName(AsManaged(managed));
        EXPECT_EQ(c.conversions, runtime.conversionCalls) << c.length;
        EXPECT_TRUE(handle.IsValid()) << c.length;
        EXPECT_EQ(FromText(text), handle) << c.length;
        EXPECT_EQ(text, handle.GetName()) << c.length;
    }
}

TEST(ScriptingPropertyName, NonAsciiNameGivesTheHandleOfItsUtf8Text)
{
    FakeScriptingStrings runtime;
    FakeManagedString managed;
    // The unit 0x00E4 is outside ASCII and becomes the two bytes C3 A4, so six units correspond to
    // seven bytes of UTF-8.
    managed.units = {'_', 'F', 0x00E4, 'r', 'b', 'e'};
    managed.utf8 = "_F\xC3\xA4rbe";
    FastPropertyName handle = ManagedStringToPropertyName(AsManaged(managed));
    EXPECT_EQ(1, runtime.conversionCalls);
    EXPECT_EQ(FromText("_F\xC3\xA4rbe"), handle);
}

TEST(ScriptingPropertyName, SameTextGivesTheSameHandleAndOtherTextAnother)
{
    FakeScriptingStrings runtime;
    FakeManagedString color = FakeManagedString::Ascii("_Color");
    // A separate string object with equal text, so the match must come from the characters and not
    // from the object's address.
    FakeManagedString colorAgain = FakeManagedString::Ascii("_Color");
    FakeManagedString mainTex = FakeManagedString::Ascii("_MainTex");
    FastPropertyName a = ManagedStringToPropertyName(AsManaged(color));
    EXPECT_EQ(a, ManagedStringToPropertyName(AsManaged(colorAgain)));
    EXPECT_NE(a, ManagedStringToPropertyName(AsManaged(mainTex)));
    FakeManagedString empty = FakeManagedString::Ascii("");
    EXPECT_EQ(FromText(""), ManagedStringToPropertyName(AsManaged(empty)));
}

TEST(FastPropertyName, ThreadsEnteringTheSameNamesAgreeOnTheirIndices)
{
    const int kThreads = 4, kNames = 50;
    // The filler -2 is neither a valid index nor the uninitialised -1, so a slot no thread wrote
    // would fail the comparison below.
    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kNames, -2));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            // Each thread enters the names in its own order.
            for (int i = 0; i < kNames; ++i)
            {
                // 7 and 50 share no factor, so each thread visits all 50 names once; thread 1
                // starts with 13, 20, 27.
                int name = (i * 7 + t * 13) % kNames;
                // Each thread writes only its own row, so the results need no lock.
                seen[t][name] = FromText("_RaceName" + std::to_string(name)).index;
            }
        });
    // All threads must have finished before their rows are read.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int32_t> distinct;
    for (int name = 0; name < kNames; ++name)
    {
        int32_t expected = FromText("_RaceName" + std::to_string(name)).index;
        EXPECT_GE(expected, 0);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(expected, seen[t][name]) << name << " " << t;
        distinct.push_back(expected);
    }
    // Sorting puts equal indices side by side, which is what adjacent_find needs to detect two
    // names sharing one index.
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(distinct.end(), std::adjacent_find(distinct.begin(), distinct.end()));
}
