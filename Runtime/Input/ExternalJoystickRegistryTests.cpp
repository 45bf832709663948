// Tests of the external joystick registry: numbering after the platform's joysticks, the refresh
// rule and the listed names.
#include "Runtime/Input/ExternalJoystickRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The fake platform and clock: a test sets the joystick count and the time, and reads back how
// often the names were fetched.
int s_PlatformJoystickCount = 0;
int s_PlatformFetches = 0;
double s_Now = 0.0;

// Appends without clearing and relies on the registry to clear the list before each fetch.
void TestPlatformNames(dynamic_array<EngineString>& names)
{
    ++s_PlatformFetches;
    for (int i = 0; i < s_PlatformJoystickCount; ++i)
        names.push_back(EngineString(("Pad " + std::to_string(i)).c_str()));
}

double TestTime()
{
    return s_Now;
}

class ExternalJoysticks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_PlatformJoystickCount = 2;
        s_PlatformFetches = 0;
        s_Now = 0.0;
        SetPlatformJoystickNamesFunction(TestPlatformNames);
        m_Registry.SetTimeFunctionForTests(TestTime);
    }
    // The names function is global and outlives the fixture, so it is taken out again after each
    // test.
    void TearDown() override { SetPlatformJoystickNamesFunction(nullptr); }

    std::vector<std::string> Listed()
    {
        dynamic_array<EngineString> names(kMemInput);
        // This direct call also raises s_PlatformFetches, so the tests check the fetch count
        // before they call Listed.
        TestPlatformNames(names);
        m_Registry.AppendExternalJoystickNames(names);
        std::vector<std::string> out;
        for (const EngineString& name : names)
            out.push_back(name.c_str());
        return out;
    }

    // A new registry for each test, separate from the global one, so entries do not carry over.
    ExternalJoystickRegistry m_Registry;
};
}

TEST_F(ExternalJoysticks, NumberedAfterThePlatformJoysticksAndListedInPlace)
{
    EXPECT_EQ(-1, m_Registry.RegisterExternalJoystick(nullptr));
    EXPECT_EQ(-1, m_Registry.FindExternalJoystick(nullptr));
    // The very first call refreshes (the last refresh starts at -2 s).
    EXPECT_EQ(-1, m_Registry.FindExternalJoystick("Left Hand"));
    // The miss above returned before the refresh step, so nothing has been fetched yet.
    EXPECT_EQ(0, s_PlatformFetches);
    // Position 0 plus the two platform names fetched by this call.
    EXPECT_EQ(2, m_Registry.RegisterExternalJoystick("Left Hand"));
    EXPECT_EQ(1, s_PlatformFetches);
    EXPECT_EQ(3, m_Registry.RegisterExternalJoystick("Right Hand"));
    // Registering a known name again gives its old index and adds no entry.
    EXPECT_EQ(2, m_Registry.RegisterExternalJoystick("Left Hand"));
    EXPECT_EQ(3, m_Registry.FindExternalJoystick("Right Hand"));
    EXPECT_EQ(-1, m_Registry.FindExternalJoystick("Head"));
    EXPECT_EQ(1, s_PlatformFetches);

    EXPECT_EQ((std::vector<std::string>{"Pad 0", "Pad 1", "Left Hand", "Right Hand"}), Listed());
    m_Registry.SetExternalJoystickConnected("Left Hand", false);
    m_Registry.SetExternalJoystickConnected("Nobody", false);
    EXPECT_EQ((std::vector<std::string>{"Pad 0", "Pad 1", "", "Right Hand"}), Listed());
    // A disconnected entry is still found by its name, at the same index.
    EXPECT_EQ(2, m_Registry.FindExternalJoystick("Left Hand"));
    m_Registry.SetExternalJoystickConnected("Left Hand", true);
    EXPECT_EQ((std::vector<std::string>{"Pad 0", "Pad 1", "Left Hand", "Right Hand"}), Listed());
}

TEST_F(ExternalJoysticks, PlatformNamesAreRefreshedAtMostOnceASecond)
{
    EXPECT_EQ(2, m_Registry.RegisterExternalJoystick("Hand"));
    s_PlatformJoystickCount = 3;
    // Exactly one second after the fetch at 0.0 is not more than a second, so the third pad is not
    // seen yet.
    s_Now = 1.0;
    EXPECT_EQ(2, m_Registry.FindExternalJoystick("Hand"));
    s_Now = 1.001;
    EXPECT_EQ(3, m_Registry.FindExternalJoystick("Hand"));
    EXPECT_EQ(2, s_PlatformFetches);
    s_PlatformJoystickCount = 0;
    // Only 0.499 s after the fetch at 1.001, so the cached count of three still applies.
    s_Now = 1.5;
    EXPECT_EQ(3, m_Registry.FindExternalJoystick("Hand"));
    // 1.499 s after the last fetch: the names are refreshed to none, and the entry's index falls
    // to its bare position 0.
    s_Now = 2.5;
    EXPECT_EQ(0, m_Registry.FindExternalJoystick("Hand"));
    // The fetches happened at 0.0, 1.001 and 2.5.
    EXPECT_EQ(3u, static_cast<unsigned>(s_PlatformFetches));
    EXPECT_EQ(0u, m_Registry.GetPlatformNameCount());
}
