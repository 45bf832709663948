// The reverb preset table shared by reverb zones and the reverb filter: 27 environments, from
// "off" (record 0) to "psychotic" (record 26), and the user record built from a zone's fields.
#pragma once

#include "Modules/Audio/Kit/AudioKitTypes.h"

#include <cstdint>

inline constexpr int32_t kReverbPresetCount = 27;
// Any other preset value (27 normally) selects the user record; it never indexes the table.
inline constexpr int32_t kReverbPresetUser = 27;

bool IsBuiltinReverbPreset(int32_t preset);
// Record preset (0..26); null for any other value.
const FMOD_REVERB_PROPERTIES* GetReverbPreset(int32_t preset);
