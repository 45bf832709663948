// The start-up configuration dialog's loading and callbacks.
#include "Runtime/Player/ConfigurationDialog.h"

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Player/ConfigurationDialogInterface.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/InputBindingOverrides.h"
#include "Runtime/Player/Displays.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/ScreenManagerLinux.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{
// Decides whether the start-up dialog is wanted, loads its shared library, hands that library a
// set of callbacks and opens the window. The callbacks read and write the player preferences, so
// the choices are passed on through saved values and not through a return value. They take no
// context argument and therefore share one static data object, which holds the options, the
// resolution lists and the name lists. The options must be set before the library gets the
// callbacks, and the resolution lists built before the window opens.
const char* const kGraphicsQualityPreferenceKey = "KavriGraphicsQuality";

// The dialog's data lives until the process ends: the library may keep the references.
struct DialogData
{
    // Borrowed from the caller of ShowConfigurationDialogWith; several callbacks dereference it
    // without a test, so it must be set while the window is open.
    const ConfigurationDialogOptions* options = nullptr;
    dynamic_array<dynamic_array<KavriDialogResolution>> resolutionLists{kMemDefault};
    // One pointer and count per display, pointing into resolutionLists; a change to those lists
    // leaves the views stale until they are rebuilt.
    dynamic_array<KavriDialogResolutionList> resolutionListViews{kMemDefault};
    dynamic_array<Resolution> standardResolutions{kMemDynamicArray};
    dynamic_array<char*> qualityNames{kMemDefault};
    dynamic_array<char*> displayNames{kMemDefault};
    KavriDialogStringList qualityNameList = {nullptr, 0};
    KavriDialogStringList displayNameList = {nullptr, 0};
    KavriDialogResolutionList emptyList = {nullptr, 0};
};
DialogData& GetDialogData()
{
    static DialogData s_Data;
    return s_Data;
}

// The names come from strdup, so they are released with free. The view is reset too, because it
// points into the array being emptied.
void FreeNames(dynamic_array<char*>& names, KavriDialogStringList& view)
{
    for (char* name : names)
        std::free(name);
    names.clear();
    view = KavriDialogStringList{nullptr, 0};
}

int32_t RebindInputItemCallback(int32_t item, int32_t alternative)
{
    return RebindInputItem(item, alternative != 0) ? 1 : 0;
}

// A display number outside the lists gets an empty list and not null, so the library can read a
// count in either case.
const KavriDialogResolutionList* ZovoziVavodireGetDisplayResolutions(int32_t display)
{
    DialogData& data = GetDialogData();
    if (display < 0 || size_t(display) >= data.resolutionListViews.size())
        return &data.emptyList;
    return &data.resolutionListViews[display];
}

// The preference stores full screen while the dialog asks for windowed, so the value is inverted:
// a saved 1 gives windowed 0. Sizes that were never saved come from the options.
void ZovoziVavodireGetResolution(int32_t* width, int32_t* height, int32_t* windowed)
{
    const DialogData& data = GetDialogData();
    const ConfigurationDialogOptions& options = *data.options;
    *width = PlayerPrefs::GetInt(EngineString(kScreenWidthPreferenceKey), options.defaultScreenWidth);
    *height = PlayerPrefs::GetInt(EngineString(kScreenHeightPreferenceKey), options.defaultScreenHeight);
    *windowed = PlayerPrefs::GetInt(EngineString(kScreenFullScreenPreferenceKey), options.defaultIsFullScreen ? 1 : 0) != 0 ? 0 : 1;
    // Moves the size to the closest standard resolution, so that it matches an entry the dialog
    // can list. A negative index means no match, and the saved size stands.
    const int nearest = FindNearestResolution(data.standardResolutions, *width, *height);
    if (nearest >= 0)
    {
        *width = data.standardResolutions[nearest].width;
        *height = data.standardResolutions[nearest].height;
    }
}

// Inverts the flag the other way round: windowed 1 is saved as full screen 0. The size is saved as
// given, without snapping.
void ZovoziVavodireSetResolution(int32_t width, int32_t height, int32_t windowed)
{
    PlayerPrefs::SetInt(EngineString(kScreenWidthPreferenceKey), width);
    PlayerPrefs::SetInt(EngineString(kScreenHeightPreferenceKey), height);
    PlayerPrefs::SetInt(EngineString(kScreenFullScreenPreferenceKey), windowed != 0 ? 0 : 1);
}

// Rebuilds the list at each call and frees the previous names, so pointers from an earlier call
// are no longer valid.
const KavriDialogStringList* GetQualityNamesCallback()
{
    DialogData& data = GetDialogData();
    FreeNames(data.qualityNames, data.qualityNameList);
    for (const EngineString& name : data.options->qualityNames)
        data.qualityNames.push_back(strdup(name.c_str()));
    data.qualityNameList = KavriDialogStringList{data.qualityNames.data(), int32_t(data.qualityNames.size())};
    return &data.qualityNameList;
}

int32_t ZovoziVavodireGetQuality()
{
    return PlayerPrefs::GetInt(EngineString(kGraphicsQualityPreferenceKey), GetDialogData().options->currentQualityLevel);
}

// Saving a choice also releases the quality names, so the library must not use the list it was
// given after this call; asking for the names again rebuilds it.
void ZovoziVavodireSetQuality(int32_t quality)
{
    DialogData& data = GetDialogData();
    PlayerPrefs::SetInt(EngineString(kGraphicsQualityPreferenceKey), quality);
    FreeNames(data.qualityNames, data.qualityNameList);
}

const KavriDialogStringList* GetDisplayNamesCallback()
{
    DialogData& data = GetDialogData();
    FreeNames(data.displayNames, data.displayNameList);
    for (int32_t i = 0; i < GetDisplayCount(); ++i)
        data.displayNames.push_back(strdup(GetDisplayRecord(i)->name));
    data.displayNameList = KavriDialogStringList{data.displayNames.data(), int32_t(data.displayNames.size())};
    return &data.displayNameList;
}

int32_t ZovoziVavodireGetMonitor()
{
    return PlayerPrefs::GetInt(EngineString(kSelectMonitorPreferenceKey), 0);
}

// Ends the life of the display names in the same way as ZovoziVavodireSetQuality does for the
// quality names.
void ZovoziVavodireSetMonitor(int32_t monitor)
{
    DialogData& data = GetDialogData();
    PlayerPrefs::SetInt(EngineString(kSelectMonitorPreferenceKey), monitor);
    FreeNames(data.displayNames, data.displayNameList);
}

void BuildResolutionLists()
{
    DialogData& data = GetDialogData();
    data.resolutionLists.clear();
    data.resolutionListViews.clear();
    // The list of the display enumerated last; none when no display is listed (a list kept from an
    // earlier dialog would snap the saved size to another machine's modes).
    data.standardResolutions.clear();
    const DisplayQueryFunctions& queries = GetDisplayQueryFunctions();
    const int count = queries.count();
    for (int display = 0; display < count; ++display)
    {
        int width = 0;
        int height = 0;
        int refreshRate = 0;
        queries.desktopMode(display, width, height, refreshRate);
        data.standardResolutions.clear();
        BuildStandardResolutions(data.standardResolutions, width, height);
        dynamic_array<KavriDialogResolution> list(kMemDefault);
        for (const Resolution& entry : data.standardResolutions)
        {
            // Drops entries larger than the desktop in either direction: on a 1920 by 1080
            // desktop, 1920 by 1080 stays and 2560 by 1440 goes. The unfiltered list remains in
            // standardResolutions for snapping the saved size.
            if (entry.width <= width && entry.height <= height)
                list.push_back(KavriDialogResolution{entry.width, entry.height});
        }
        data.resolutionLists.push_back(list);
    }
    // Done in a second pass because the views hold raw pointers, and adding further lists during
    // the first loop could move the storage they point to.
    for (const dynamic_array<KavriDialogResolution>& list : data.resolutionLists)
        data.resolutionListViews.push_back(KavriDialogResolutionList{list.data(), int32_t(list.size())});
}
}

// Returns true on every path, whether the dialog was shown, not wanted or could not be loaded, so
// a missing library does not stop the start-up.
bool ShowConfigurationDialogWith(const ConfigurationDialogOptions& options)
{
    const EngineString title = options.productName + EngineString(" Configuration");
    if (options.displayResolutionDialog == 0)
        return true;
    // Mode 0 never shows the dialog, mode 1 always goes on to load it, and mode 2 does so when the
    // command line has the flag. Other values count as no dialog.
    if (options.displayResolutionDialog == 2 && !HasCommandLineFlag("show-screen-selector"))
        return true;
    if (options.displayResolutionDialog != 1 && options.displayResolutionDialog != 2)
        return true;
    LoadInputBindingOverrides();
    const EngineString pluginsFolder = JoinPath(options.dataFolder, EngineString("Plugins/x86"));
    const EngineString customBanner = JoinPath(options.dataFolder, EngineString("ZovoziVavodire.png"));
    const EngineString defaultBanner = JoinPath(options.dataFolder, EngineString("Resources/KavriPlayer.png"));
    const EngineString libraryPath = JoinPath(pluginsFolder, EngineString("ZovoziVavodire.so"));
    // RTLD_NOW resolves the library's symbols at load time, so an unresolved one is reported here
    // and not in the middle of the dialog.
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW);
    if (library == nullptr)
    {
        PrintConsole("Error loading %s: %s\n", libraryPath.c_str(), dlerror());
        return true;
    }
    const char* const setupName = "SetupKavriCallbacks";
    KavriSetupCallbacksFunction setup = reinterpret_cast<KavriSetupCallbacksFunction>(dlsym(library, setupName));
    if (setup == nullptr)
    {
        PrintConsole("Error looking up %s: %s\n", setupName, dlerror());
        return true;
    }
    DialogData& data = GetDialogData();
    // Set before the setup call, since from then on the library holds callbacks that read the
    // options.
    data.options = &options;
    setup(ZovoziVavodireGetBindingRow, RebindInputItemCallback, ZovoziVavodireGetDisplayResolutions, ZovoziVavodireGetResolution, ZovoziVavodireSetResolution,
        GetQualityNamesCallback, ZovoziVavodireGetQuality, ZovoziVavodireSetQuality, GetDisplayNamesCallback, ZovoziVavodireGetMonitor, ZovoziVavodireSetMonitor);
    const char* const windowName = "LoadZovoziVavodireWindow";
    KavriLoadDialogWindowFunction loadWindow = reinterpret_cast<KavriLoadDialogWindowFunction>(dlsym(library, windowName));
    if (loadWindow == nullptr)
    {
        PrintConsole("Error looking up %s: %s\n", windowName, dlerror());
        return true;
    }
    BuildResolutionLists();
    loadWindow(library, title.c_str(), defaultBanner.c_str(), customBanner.c_str());
    // The callbacks are not called once the window has closed; the options go with the caller.
    data.options = nullptr;
    return true;
}

// Gathers the options from the player and quality settings. Without player settings no dialog is
// shown and start-up goes on.
bool ShowConfigurationDialog()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    if (settings == nullptr)
        return true;
    // The dialog lists displays by name from their records, so the displays are set up first if
    // that has not happened yet.
    if (GetDisplayCount() == 0)
        InitDisplays(false);
    ConfigurationDialogOptions options;
    options.dataFolder = GetPlayerDataFolder();
    options.productName = settings->productName;
    options.displayResolutionDialog = settings->displayResolutionDialog;
    options.defaultScreenWidth = settings->defaultScreenWidth;
    options.defaultScreenHeight = settings->defaultScreenHeight;
    options.defaultIsFullScreen = settings->defaultIsFullScreen;
    options.currentQualityLevel = 0;
    // Quality settings are optional: without them the level stays 0 and the dialog gets an empty
    // list of names.
    if (QualitySettings* quality = GetQualitySettingsIfPresent())
    {
        options.currentQualityLevel = quality->m_CurrentQuality;
        for (int32_t level = 0; level < quality->GetLevelCount(); ++level)
            options.qualityNames.push_back(quality->GetLevel(level).name);
    }
    return ShowConfigurationDialogWith(options);
}
