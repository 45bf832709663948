// Access to the player settings manager for the core: null until the settings object exists.
#pragma once

class PlayerSettings;

PlayerSettings* GetPlayerSettingsIfPresent();
// Must only be called once GetPlayerSettingsIfPresent returned non-null.
PlayerSettings& GetPlayerSettings();
// Set by the settings manager when it is created and cleared when it is destroyed.
void SetPlayerSettingsInstance(PlayerSettings* settings);
