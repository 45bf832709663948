// The preloading of the native plugins that the build settings name, run once "globalgamemanagers"
// has loaded.
#pragma once

// Loads one plugin given by its plain file name from the data folder's plugin folder; true on success.
typedef bool (*PluginLibraryLoader)(const char* plainName);
// Replaces the plugin loader (LoadPluginLibrary); null puts it back.
void SetPluginLibraryLoader(PluginLibraryLoader loader);

// Every entry of BuildSettings.preloadedPlugins in list order, when a BuildSettings exists. A name
// that is not a plain file name is refused with an error; after each load the graphics-device event
// list hears the initialise event of the (still null) device.
void LoadPreloadedPlugins();
