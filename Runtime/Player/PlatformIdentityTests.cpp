// Tests of the player's platform identity: platform names, the standalone set, the
// operating-system family and the audio support rule.
#include "Runtime/Player/PlatformIdentity.h"

#include "Runtime/Objects/ModuleInterfaces.h"

#include <gtest/gtest.h>

// Compares the platform answers with literal tables, so a changed number or name in the code shows
// up here. The name cases include gaps, such as 3 and 12, and values beyond both ends of the
// table. The audio test swaps the global module and driver count provider and puts back the saved
// module at its end.
TEST(PlatformIdentity, PlatformNamesByNumber)
{
    struct Case { int32_t platform; const char* name; };
    const Case cases[] = {
        {0, "OSXEditor"}, {1, "OSXPlayer"}, {2, "WindowsPlayer"}, {3, "Unknown"}, {6, "Unknown"},
        {7, "WindowsEditor"}, {8, "iPhonePlayer"}, {9, "Unknown"}, {11, "AndroidPlayer"}, {12, "Unknown"},
        {13, "DaridAdizod"}, {14, "Unknown"}, {16, "LinuxEditor"}, {17, "WebGL"}, {18, "MetroPlayerX86"},
        {19, "MetroPlayerX64"}, {20, "MetroPlayerARM"}, {21, "Unknown"}, {23, "TizenPlayer"}, {29, "Unknown"},
        {30, "WiiUPlayer"}, {31, "tvOSPlayer"}, {32, "SwitchPlayer"}, {33, "Unknown"}, {-1, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, RuntimePlatformToString(c.platform)) << c.platform;
}

TEST(PlatformIdentity, ThisPlayerIsStandalonePlatform13)
{
    EXPECT_EQ(13, GetRuntimePlatform());
    EXPECT_EQ(EngineString("DaridAdizod"), GetRuntimePlatformString());
    // The sweep covers the numbers around the table as well, so an extra number accepted by
    // mistake would fail.
    for (int32_t platform = -1; platform <= 40; ++platform)
        EXPECT_EQ(platform == 1 || platform == 2 || platform == 13, IsStandalonePlatform(platform)) << platform;
}

TEST(PlatformIdentity, DeviceAnswersAreFixed)
{
    EXPECT_EQ(3, GetOperatingSystemFamily());
    // The second call reads the value the first one stored, and both must agree.
    EXPECT_EQ(3, GetOperatingSystemFamily());
    EXPECT_EQ(0, GetBatteryStatus());
    EXPECT_FALSE(SupportsAccelerometer());
    EXPECT_FALSE(SupportsLocationService());
    EXPECT_FALSE(SupportsVibration());
}

namespace
{
// Read by DriverCount at call time, since the provider is a plain function pointer and cannot
// carry a value.
int s_DriverCount = 0;
int DriverCount() { return s_DriverCount; }
}

TEST(PlatformIdentity, AudioNeedsTheModuleAndAnOutputDriver)
{
    AudioModuleInterface* saved = GetAudioModule();
    // SupportsAudio only compares the module with null, so any valid address will do; it must not
    // be used as a module.
    static char moduleStandIn;
    AudioModuleInterface* module = reinterpret_cast<AudioModuleInterface*>(&moduleStandIn);
    struct Case { bool module; bool counter; int drivers; bool expected; };
    // The first three cases each lack one condition; one driver is the smallest count that passes.
    const Case cases[] = {
        {false, true, 2, false},
        {true, false, 2, false},
        {true, true, 0, false},
        {true, true, 1, true},
        {true, true, 3, true},
    };
    for (const Case& c : cases)
    {
        SetAudioModule(c.module ? module : nullptr);
        SetAudioOutputDriverCountProvider(c.counter ? DriverCount : nullptr);
        s_DriverCount = c.drivers;
        EXPECT_EQ(c.expected, SupportsAudio()) << c.module << c.counter << c.drivers;
    }
    SetAudioOutputDriverCountProvider(nullptr);
    SetAudioModule(saved);
}
