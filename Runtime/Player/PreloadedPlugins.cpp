// Preloading of the build's native plugins: name validation, the installed loader and the
// graphics-device announcement after each load.
#include "Runtime/Player/PreloadedPlugins.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/DynamicLibrary.h"
#include "Runtime/Utilities/Format.h"

// The device event a plugin hears when the device it should attach to comes up.
static constexpr int32_t kGfxDeviceEventInitialize = 0;

static PluginLibraryLoader s_PluginLibraryLoader = nullptr;

void SetPluginLibraryLoader(PluginLibraryLoader loader)
{
    s_PluginLibraryLoader = loader;
}

void LoadPreloadedPlugins()
{
    BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings == nullptr)
        return;
    for (const EngineString& name : settings->preloadedPlugins)
    {
        // The names come from a data file: a path could reach any library on the system.
        if (!IsPlainPluginName(name.c_str()))
        {
            ErrorString(Format("Preloaded plugin '%s' is not a plain file name; it is not loaded.", name.c_str()).c_str());
            continue;
        }
        const bool loaded = s_PluginLibraryLoader != nullptr ? s_PluginLibraryLoader(name.c_str()) : LoadPluginLibrary(name.c_str()) != nullptr;
        if (!loaded)
            continue;
        GetEngineEventCallbacks().graphicsDeviceEvent.Invoke(kGfxDeviceEventInitialize);
    }
}

// The build settings run the preloading through their provider.
static const bool s_PluginPreloadProviderInstalled = (SetPluginPreloadProvider(LoadPreloadedPlugins), true);
