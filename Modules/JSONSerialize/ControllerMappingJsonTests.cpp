// Tests of configuration JSON read into a controller mapping.
#include "Modules/JSONSerialize/ControllerMappingJson.h"

#include "Modules/JSONSerialize/JsonReader.h"
#include "Runtime/Input/ControllerMapping.h"
#include "Runtime/Input/InputDeviceDescriptor.h"

#include <string>

#include <gtest/gtest.h>

// Builds a one-member object for each case and checks the text it yields, then asks the same
// reader for a name that is absent.
TEST(ControllerMappingJson, MembersBecomeTextsByKind)
{
    struct Case
    {
        const char* value;
        const char* text;
    };
    // The integers sit on the edges between kinds: 4294967295 is 2^32 - 1, and
    // 18446744073709551615 is 2^64 - 1. -9007199254740993 is -(2^53 + 1), which a double cannot
    // hold, so it shows that integers never pass through floating point.
    const Case cases[] = {
        {"\"b0\"", "b0"},
        {"0", "0"},
        {"-7", "-7"},
        {"4294967295", "4294967295"},
        {"-9007199254740993", "-9007199254740993"},
        {"18446744073709551615", "18446744073709551615"},
        {"1.5", "1.500000"},
        {"true", "true"},
        {"false", "false"},
        {"null", "kept"},
        {"{}", "kept"},
        {"[1]", "kept"},
    };
    for (const Case& c : cases)
    {
        std::string json = std::string("{\"a\":") + c.value + "}";
        JsonReader reader(json.c_str(), 0);
        ASSERT_EQ(0, reader.GetErrorCode()) << json;
        // The preset text tells an output left alone from one that was set to empty.
        EngineString out("kept");
        ReadJsonMemberAsText(reader, out, "a");
        EXPECT_STREQ(c.text, out.c_str()) << json;
        EngineString missing("kept");
        ReadJsonMemberAsText(reader, missing, "b");
        EXPECT_STREQ("kept", missing.c_str());
    }
}

TEST(ControllerMappingJson, AConfigurationObjectGivesTheMappingAndAnythingElseNothing)
{
    ControllerMapping mapping;
    // The number 0 arrives as the text "0", the unknown member "other" is ignored, and the null
    // "dpup" reads like a missing one. The composed text lists all 21 elements, bound or not.
    ReadControllerMappingFromJson(EngineString("{\"guid\":\"0300abcd\",\"name\":\"Pad\",\"a\":0,\"b\":\"b1\",\"other\":\"x\",\"dpup\":null}"), mapping);
    EXPECT_STREQ("0300abcd,Pad,leftx:,lefty:,lefttrigger:,rightx:,righty:,righttrigger:,dpdown:,dpup:,dpleft:,dpright:,a:0,b:b1,x:,y:,"
                 "leftshoulder:,rightshoulder:,back:,guide:,start:,leftstick:,rightstick:,",
        ComposeControllerMapping(mapping).c_str());

    // The first two parse but are not objects; the last two are parse errors. Both ways must leave
    // the mapping empty.
    const char* const notObjects[] = {"[1,2]", "\"text\"", "{", ""};
    for (const char* text : notObjects)
    {
        ControllerMapping empty;
        ReadControllerMappingFromJson(EngineString(text), empty);
        EXPECT_TRUE(empty.guid.empty()) << text;
        EXPECT_TRUE(empty.name.empty()) << text;
    }
}

TEST(InputDeviceDescriptorJson, CompactObjectsWithEveryMemberInOrder)
{
    // Comparing whole strings fixes the member order and the absence of white space, and shows
    // that the three mouse members do not appear for a keyboard.
    EXPECT_STREQ("{\"interface\":\"SDL\",\"type\":\"Mouse\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\","
                 "\"numButtons\":255,\"hasVerticalScrollWheel\":true,\"hasHorizontalScrollWheel\":true}",
        WriteInputDeviceDescriptorJson(MakeMouseDescriptor()).c_str());
    EXPECT_STREQ("{\"interface\":\"SDL\",\"type\":\"Keyboard\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}",
        WriteInputDeviceDescriptorJson(MakeKeyboardDescriptor()).c_str());

    InputDeviceDescriptor pad;
    pad.kind = kInputDeviceGamepad;
    pad.interfaceName = "SDL";
    pad.type = "Gamepad";
    // Names from the system's database are text, never JSON.
    pad.product = "Pad \"Pro\"\\";
    // A raw line break is not allowed inside a JSON string, so it must come out as a backslash and
    // an n.
    pad.manufacturer = "Maker\n";
    pad.version = "-1";
    // Zero and a negative id must be written like any other, not dropped as unset.
    const int32_t ids[] = {0, -1, 7};
    const char* const endings[] = {"\"sdlJoystickID\":0}", "\"sdlJoystickID\":-1}", "\"sdlJoystickID\":7}"};
    for (int i = 0; i < 3; ++i)
    {
        pad.sdlJoystickId = ids[i];
        const std::string text = WriteInputDeviceDescriptorJson(pad).c_str();
        EXPECT_EQ(std::string("{\"interface\":\"SDL\",\"type\":\"Gamepad\",\"product\":\"Pad \\\"Pro\\\"\\\\\",\"manufacturer\":\"Maker\\n\","
                              "\"serial\":\"\",\"version\":\"-1\",") + endings[i],
            text);
        // Parsing the output again proves that the escaping gives valid JSON.
        JsonReader reader(text.c_str(), 0);
        EXPECT_EQ(0, reader.GetErrorCode());
    }
}
