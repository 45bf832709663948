// Tests of the controller mapping parser and composer.
#include "Runtime/Input/ControllerMapping.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An unknown element gives a marker text, so a misspelled name in a test cannot pass for an empty
// binding.
std::string Binding(const ControllerMapping& mapping, const char* element)
{
    int index = ControllerMapping::FindElement(element, std::char_traits<char>::length(element));
    return index >= 0 ? mapping.bindings[index].c_str() : "<no element>";
}

// The comparison yields 0 or 1, so a line counts once however often it holds the text.
size_t ErrorsContaining(const LogTestCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const std::string& line : log.ListenedTexts())
        count += line.find(text) != std::string::npos;
    return count;
}
}

TEST(ControllerMapping, ComposedTextHasEveryElementInTheFixedOrder)
{
    ControllerMapping* mapping = ParseControllerMapping("G,Pad,a:b0,b:b1");
    ASSERT_NE(nullptr, mapping);
    // Only a and b were bound, yet all the other elements appear with nothing after the colon.
    EXPECT_STREQ("G,Pad,leftx:,lefty:,lefttrigger:,rightx:,righty:,righttrigger:,dpdown:,dpup:,dpleft:,dpright:,a:b0,b:b1,x:,y:,"
                 "leftshoulder:,rightshoulder:,back:,guide:,start:,leftstick:,rightstick:,",
        ComposeControllerMapping(*mapping).c_str());
    // Parsing the composed text again gives the same mapping.
    ControllerMapping* again = ParseControllerMapping(ComposeControllerMapping(*mapping).c_str());
    // The unbound "x:" pieces are skipped on the way back, which leaves those bindings empty as
    // before.
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(mapping->guid, again->guid);
    EXPECT_EQ(mapping->name, again->name);
    for (int i = 0; i < kControllerMappingElementCount; ++i)
        EXPECT_EQ(mapping->bindings[i], again->bindings[i]) << kControllerMappingElements[i];
    KAVRI_DELETE(again, kMemInput);
    KAVRI_DELETE(mapping, kMemInput);
}

TEST(ControllerMapping, PiecesAndBindingsFollowTheSplitRules)
{
    struct Case
    {
        const char* text;
        const char* element;
        const char* binding;
    };
    // In order: the last duplicate wins, empty pieces vanish, only the first colon splits, a piece
    // lacking either side is ignored, case matters, and an unknown name does not disturb its
    // neighbours.
    const Case cases[] = {
        {"G,Pad,a:b0,a:b3", "a", "b3"},
        {"G,Pad,,,a:b0,,", "a", "b0"},
        {"G,Pad,a:b0:x", "a", "b0:x"},
        {"G,Pad,a:", "a", ""},
        {"G,Pad,:b0", "a", ""},
        {"G,Pad,A:b0", "a", ""},
        {"G,Pad,platform:Linux,leftx:a0,dpup:h0.1", "leftx", "a0"},
        {"G,Pad,platform:Linux,leftx:a0,dpup:h0.1", "dpup", "h0.1"},
        {"G,Pad,rightstick:b10", "rightstick", "b10"},
    };
    for (const Case& c : cases)
    {
        ControllerMapping* mapping = ParseControllerMapping(c.text);
        // Ends the test on null before the mapping is dereferenced.
        ASSERT_NE(nullptr, mapping) << c.text;
        EXPECT_EQ(c.binding, Binding(*mapping, c.element)) << c.text;
        EXPECT_STREQ("G", mapping->guid.c_str());
        KAVRI_DELETE(mapping, kMemInput);
    }
}

TEST(ControllerMapping, FewerThanThreePiecesAreAnError)
{
    // "G,,Pad," has three commas but only two non-empty pieces, so it fails like "G,Pad".
    const char* const texts[] = {"G,Pad", "G,,Pad,", "", ",,,"};
    for (const char* text : texts)
    {
        // A new capture for each text keeps the count of one from including earlier errors.
        LogTestCapture log;
        EXPECT_EQ(nullptr, ParseControllerMapping(text)) << text;
        // The search includes both quotes, so the message must repeat the input unchanged, even
        // when it is empty.
        EXPECT_EQ(1u, ErrorsContaining(log, std::string("Error parsing SDL gamepad configuration string '") + text + "'")) << text;
    }
    LogTestCapture log;
    // Null must be refused like empty text, without being read.
    EXPECT_EQ(nullptr, ParseControllerMapping(nullptr));
}
