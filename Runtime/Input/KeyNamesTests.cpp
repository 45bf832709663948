#include "Runtime/Input/KeyNames.h"

#include "Runtime/Input/InputAxis.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(KeyNames, NamesToCodes)
{
    struct Case
    {
        const char* name;
        int32_t code;
    };
    const Case cases[] = {
        {"space", 32}, {"Space", 0}, {"", 0}, {"backspace", 8}, {"escape", 27}, {"\"", 34}, {"%", 0}, {"@", 64}, {"\\", 92},
        {"a", 97}, {"A", 0}, {"z", 122}, {"delete", 127}, {"world 0", 160}, {"world 95", 255}, {"world 96", 0}, {"[0]", 256},
        {"[9]", 265}, {"[.]", 266}, {"enter", 271}, {"equals", 272}, {"up", 273}, {"page down", 281}, {"f1", 282}, {"f15", 296},
        {"f16", 0}, {"numlock", 300}, {"left shift", 304}, {"alt gr", 313}, {"undo", 322}, {"mouse 0", 323}, {"mouse 6", 329},
        {"mouse 7", 0}, {"joystick button 0", 330}, {"joystick button 19", 349}, {"joystick 1 button 0", 350},
        {"joystick 16 button 19", 669}, {"joystick 17 button 0", 0}, {"joystick 1 button 20", 0}, {"left  shift", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyNameToKeyCodeIfAny(EngineString(c.name)), c.code) << c.name;
    }
    // A name with a zero byte inside is no key name, whatever precedes the zero.
    EXPECT_EQ(KeyNameToKeyCode(EngineString("a\0b", 3)), 0);
}

TEST(KeyNames, EveryNamedCodeRoundTripsAndNamesAreDistinct)
{
    std::set<std::string> names;
    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const EngineString name = KeyCodeToKeyName(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_TRUE(names.insert(name.c_str()).second) << name.c_str();
        EXPECT_EQ(KeyNameToKeyCode(name), code) << name.c_str();
    }
    // Every listed code and range has its name: 578, the empty name aside.
    EXPECT_EQ(named, 578);
    for (int32_t code : {0, 7, 10, 37, 65, 90, 123, 128, 159, 297, 299, -1, 670})
    {
        EXPECT_TRUE(KeyCodeToKeyName(code).empty()) << code;
    }
    EXPECT_STREQ(KeyCodeToKeyName(323).c_str(), "mouse 0");
}

TEST(KeyNames, DisplayNamesAndJoystickButtons)
{
    EXPECT_STREQ(KeyCodeDisplayName(323).c_str(), "Left Mouse");
    EXPECT_STREQ(KeyCodeDisplayName(324).c_str(), "Right Mouse");
    EXPECT_STREQ(KeyCodeDisplayName(325).c_str(), "Middle Mouse");
    EXPECT_STREQ(KeyCodeDisplayName(326).c_str(), "mouse 3");
    EXPECT_STREQ(KeyCodeDisplayName(276).c_str(), "left");
    EXPECT_EQ(GetJoystickButtonKeyCode(0, 3), 333);
    EXPECT_EQ(GetJoystickButtonKeyCode(2, 0), 370);
    EXPECT_EQ(GetJoystickButtonKeyCode(1, 20), 0);
    EXPECT_EQ(GetJoystickButtonKeyCode(17, 0), 0);
    EXPECT_STREQ(GetJoystickButtonName(3, 4).c_str(), "joystick 3 button 4");
    EXPECT_STREQ(JoystickAxisName(2, 6).c_str(), "joystick 2 axis 6");
}

TEST(KeyNames, AxisDisplayNames)
{
    struct Case
    {
        const char* name;
        const char* descriptive;
        const char* descriptiveNegative;
        int32_t negativeButton;
        const char* positiveText;
        const char* negativeText;
    };
    const Case cases[] = {
        {"Horizontal", "", "", 276, "Horizontal (+)", "Horizontal (-)"},
        {"Jump", "", "", 0, "Jump", "Jump (-)"},
        {"Steer", "Right", "", 276, "Right (+)", "Right (-)"},
        {"Steer", "Right", "Left", 276, "Right", "Left"},
        {"Fire", "Shoot", "", 0, "Shoot", "Shoot (-)"},
        {"Fire", "", "Hold", 0, "Fire", "Hold"},
    };
    for (const Case& c : cases)
    {
        InputAxis axis(c.name);
        axis.descriptiveName = c.descriptive;
        axis.descriptiveNegativeName = c.descriptiveNegative;
        axis.negativeButton = c.negativeButton;
        EXPECT_STREQ(GetAxisDisplayName(axis, false).c_str(), c.positiveText) << c.name << "/" << c.descriptive;
        EXPECT_STREQ(GetAxisDisplayName(axis, true).c_str(), c.negativeText) << c.name << "/" << c.descriptive;
    }
}
