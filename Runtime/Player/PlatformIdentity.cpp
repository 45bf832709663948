// Platform number and names, operating-system family and device features of the Linux player.
#include "Runtime/Player/PlatformIdentity.h"

#include "Runtime/Objects/ModuleInterfaces.h"

#include <atomic>

// Answers questions about the platform and its features, mostly with constants. Only audio support
// depends on outside state: SupportsAudio needs an audio module and a driver count provider that
// reports at least one driver. The provider may be set or removed at run time through an atomic
// pointer.
static std::atomic<AudioOutputDriverCountProvider> s_AudioOutputDriverCount{nullptr};
static int32_t s_OperatingSystemFamily = -1;

int32_t GetRuntimePlatform()
{
    return kRuntimePlatformThisPlayer;
}

EngineString GetRuntimePlatformString()
{
    return RuntimePlatformToString(kRuntimePlatformThisPlayer);
}

// Accepts 1, 2 and this player's own 13; editor numbers such as 0 and 7 are refused.
bool IsStandalonePlatform(int32_t platform)
{
    return platform == 1 || platform == 2 || platform == kRuntimePlatformThisPlayer;
}

EngineString RuntimePlatformToString(int32_t platform)
{
    struct PlatformName { int32_t platform; const char* name; };
    static const PlatformName kNames[] = {
        {0, "OSXEditor"}, {1, "OSXPlayer"}, {2, "WindowsPlayer"}, {7, "WindowsEditor"},
        {8, "iPhonePlayer"}, {11, "AndroidPlayer"}, {13, "DaridAdizod"}, {16, "LinuxEditor"},
        {17, "WebGL"}, {18, "MetroPlayerX86"}, {19, "MetroPlayerX64"}, {20, "MetroPlayerARM"},
        {23, "TizenPlayer"}, {30, "WiiUPlayer"}, {31, "tvOSPlayer"}, {32, "SwitchPlayer"},
    };
    for (const PlatformName& entry : kNames)
    {
        if (entry.platform == platform)
            return EngineString(entry.name);
    }
    // Numbers in the table's gaps, such as 3, and negative ones end up here.
    return EngineString("Unknown");
}

int32_t GetOperatingSystemFamily()
{
    // -1 marks the value as not yet set; the first call stores 3.
    if (s_OperatingSystemFamily == -1)
        s_OperatingSystemFamily = 3;
    return s_OperatingSystemFamily;
}

int32_t GetBatteryStatus()
{
    return 0;
}

bool SupportsAccelerometer()
{
    return false;
}

bool SupportsLocationService()
{
    return false;
}

bool SupportsVibration()
{
    return false;
}

void SetAudioOutputDriverCountProvider(AudioOutputDriverCountProvider function)
{
    s_AudioOutputDriverCount.store(function, std::memory_order_release);
}

bool SupportsAudio()
{
    if (GetAudioModule() == nullptr)
        return false;
    // Loaded once, so the null test and the call use the same pointer even if the provider is
    // replaced in between.
    AudioOutputDriverCountProvider count = s_AudioOutputDriverCount.load(std::memory_order_acquire);
    return count != nullptr && count() >= 1;
}
