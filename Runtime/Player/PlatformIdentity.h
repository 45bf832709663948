// The fixed answers that tell scripts and the cloud services which platform this player is and
// which device features it has.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

inline constexpr int32_t kRuntimePlatformThisPlayer = 13;

int32_t GetRuntimePlatform();
EngineString GetRuntimePlatformString();
bool IsStandalonePlatform(int32_t platform);
EngineString RuntimePlatformToString(int32_t platform);
int32_t GetOperatingSystemFamily();
int32_t GetBatteryStatus();
bool SupportsAccelerometer();
bool SupportsLocationService();
bool SupportsVibration();
// True when the audio module is present and its manager lists at least one output driver.
bool SupportsAudio();

// Installed by the audio module next to its interface object: the audio manager's number of
// output drivers. Null removes it.
typedef int (*AudioOutputDriverCountProvider)();
void SetAudioOutputDriverCountProvider(AudioOutputDriverCountProvider function);
