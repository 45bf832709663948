// The player settings accessors of the core: a pointer that the settings manager sets and clears.
#include "Runtime/Settings/PlayerSettings.h"

static PlayerSettings* s_PlayerSettings = nullptr;

PlayerSettings* GetPlayerSettingsIfPresent()
{
    return s_PlayerSettings;
}

PlayerSettings& GetPlayerSettings()
{
    return *s_PlayerSettings;
}

void SetPlayerSettingsInstance(PlayerSettings* settings)
{
    s_PlayerSettings = settings;
}
