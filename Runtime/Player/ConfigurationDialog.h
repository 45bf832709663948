// The start-up configuration dialog: before the window exists the player may load the dialog
// library ("Plugins/x86/ZovoziVavodire.so" below the data folder) and hand it callbacks through
// which the user's resolution, mode, quality, monitor and input choices reach the preferences.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

struct ConfigurationDialogOptions
{
    EngineString dataFolder;
    EngineString productName;
    // 0 never, 1 always, 2 only with the switch "show-screen-selector".
    int32_t displayResolutionDialog;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    bool defaultIsFullScreen;
    int32_t currentQualityLevel;
    dynamic_array<EngineString> qualityNames{kMemDefault};
};

// Shows the dialog when the player settings ask for it; always true. A missing library or entry
// point prints its line and the player goes on.
bool ShowConfigurationDialog();
bool ShowConfigurationDialogWith(const ConfigurationDialogOptions& options);
