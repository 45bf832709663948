// The player's entry sequence from the command line to the end of the main loop.
#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/Manager/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Player/ConfigurationDialog.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/FrameReadBack.h"
#include "Runtime/Player/GLContext.h"
#include "Runtime/Player/MainLoop.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/PlayerSubsystemProvider.h"
#include "Runtime/Player/ProcessServices.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/CloseSignals.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/ElapsedRealtime.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdlib>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

const char* const kScreenWidthPreferenceKey = "Screenmanager Resolution Width";
const char* const kScreenHeightPreferenceKey = "Screenmanager Resolution Height";
const char* const kScreenFullScreenPreferenceKey = "Screenmanager Is Fullscreen mode";
const char* const kSelectMonitorPreferenceKey = "KavriSelectMonitor";
const char* const kTestQuitAfterFramesSwitch = "test-quit-after-frames";
const char* const kTestCaptureFramerateSwitch = "test-capture-framerate";

PlayerStartupOptions MakeDefaultStartupOptions()
{
    PlayerStartupOptions options = {};
    options.fullScreenOverride = -1;
    options.widthOverride = -1;
    options.heightOverride = -1;
    options.qualityOverride = -1;
    options.monitorOverride = -1;
    options.forcedRenderer = -1;
    options.glContextLevel = 0;
    return options;
}

int32_t ParseScreenQualityOverride(const char* text)
{
    static const char* const kQualityNames[] = { "fastest", "fast", "simple", "good", "beautiful", "fantastic" };
    for (int32_t level = 0; level < 6; ++level)
    {
        if (strcasecmp(text, kQualityNames[level]) == 0)
            return level;
    }
    const int32_t value = StringToInt(text);
    return value >= 0 ? value : -1;
}

namespace
{
void ReadGraphicsSwitches(PlayerStartupOptions& options)
{
    // The device layer reads the graphics switches into its process-wide requests; the start-up
    // keeps the renderer and the GL level it needs before the device exists.
    ParseGfxDeviceCommandLine();
    options.forcedRenderer = GetGfxDeviceRequests().forcedRenderer;
    options.glContextLevel = GetGfxDeviceRequests().requestedGLLevel;
}
}

void ReadStartupSwitches(PlayerStartupOptions& options)
{
    options.batchMode = IsBatchmode();
    const EngineString fullScreen = GetCommandLineOptionValue("screen-fullscreen");
    if (!fullScreen.empty())
    {
        options.fullScreenOverride = StringToInt(fullScreen.c_str());
        PlayerPrefs::SetInt(EngineString(kScreenFullScreenPreferenceKey), options.fullScreenOverride);
    }
    const EngineString width = GetCommandLineOptionValue("screen-width");
    if (!width.empty() && StringToInt(width.c_str()) > 299)
        options.widthOverride = StringToInt(width.c_str());
    const EngineString height = GetCommandLineOptionValue("screen-height");
    if (!height.empty() && StringToInt(height.c_str()) > 199)
        options.heightOverride = StringToInt(height.c_str());
    const EngineString quality = GetCommandLineOptionValue("screen-quality");
    if (!quality.empty())
        options.qualityOverride = ParseScreenQualityOverride(quality.c_str());
    const EngineString monitor = GetCommandLineOptionValue("monitor");
    if (!monitor.empty())
        options.monitorOverride = StringToInt(monitor.c_str()) - 1;
    if (HasCommandLineFlag("nographics"))
    {
        options.noGraphics = true;
        options.batchMode = true;
    }
    ReadGraphicsSwitches(options);
    options.singleInstance = HasCommandLineFlag("single-instance");
    options.noLog = HasCommandLineFlag("nolog");
    options.hasLogFile = HasCommandLineFlag("logfile");
    options.popupWindow = HasCommandLineFlag("popupwindow");
}

WindowSettings ComputeWindowSettings(const PlayerStartupOptions& options)
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const EngineString widthKey(kScreenWidthPreferenceKey);
    const EngineString heightKey(kScreenHeightPreferenceKey);
    const EngineString fullScreenKey(kScreenFullScreenPreferenceKey);
    const EngineString monitorKey(kSelectMonitorPreferenceKey);
    const bool defaultFullScreen = settings != nullptr && settings->defaultIsFullScreen;
    WindowSettings window = {};
    window.fullScreen = PlayerPrefs::GetInt(fullScreenKey, defaultFullScreen ? 1 : 0) != 0;
    const bool native = window.fullScreen && settings != nullptr && settings->defaultIsNativeResolution;
    window.width = PlayerPrefs::GetInt(widthKey, settings != nullptr ? settings->defaultScreenWidth : 1024);
    window.height = PlayerPrefs::GetInt(heightKey, settings != nullptr ? settings->defaultScreenHeight : 768);
    window.monitor = PlayerPrefs::GetInt(monitorKey, -1);
    if (options.fullScreenOverride >= 0)
        window.fullScreen = options.fullScreenOverride != 0;
    if (options.widthOverride > 0)
        window.width = options.widthOverride;
    if (options.heightOverride > 0)
        window.height = options.heightOverride;
    if (options.monitorOverride >= 0)
        window.monitor = options.monitorOverride;
    if (native && (!PlayerPrefs::HasKey(widthKey) || !PlayerPrefs::HasKey(heightKey)) && options.widthOverride <= 0 && options.heightOverride <= 0)
    {
        // The display's own size.
        window.width = -1;
        window.height = -1;
        window.fullScreen = true;
    }
    PlayerPrefs::SetInt(widthKey, window.width);
    PlayerPrefs::SetInt(heightKey, window.height);
    PlayerPrefs::SetInt(fullScreenKey, window.fullScreen ? 1 : 0);
    PlayerPrefs::SetInt(monitorKey, window.monitor);
    return window;
}

EngineString SettleExecutablePath(const char* firstArgument)
{
    EngineString path(firstArgument != nullptr ? firstArgument : "");
    if (!path.empty() && IsSymbolicLink(path))
        path = ResolveSymbolicLink(path);
    if (path.empty())
        return path;
    if (IsAbsolutePath(path))
    {
        SetCurrentDirectory(RemoveLastPathComponent(path));
        return path;
    }
    char buffer[1024];
    if (getcwd(buffer, sizeof(buffer)) != nullptr)
    {
        SetCurrentDirectory(EngineString(buffer));
        PrintConsole("Set current directory to %s\n", buffer);
    }
    if (path.size() > 2 && path[0] == '.' && path[1] == '/')
        path = EngineString(path.c_str() + 2);
    return MakeAbsolutePath(path);
}

namespace
{
// What start-up made and the exit clean-up releases.
struct StartupResources
{
    SingleInstanceLock* lock;
    bool engineStarted;
};

void ReleaseStartupResources(StartupResources& resources, bool quitAccepted)
{
    if (resources.engineStarted && !quitAccepted)
    {
        // A failure after the engine began to start: its threads must stop before the runtime
        // cleanups free what they use.
        DestroyPreloadQueue();
        CleanupAsyncReadManager();
        DestroyPersistentStore();
        ShutdownPlatformInput();
    }
    UnloadAllPlugins();
    if (resources.lock != nullptr)
    {
        KAVRI_DELETE(resources.lock, kMemManager);
        resources.lock = nullptr;
    }
    PlayerRuntimeCleanup();
}

int ExitPlayer(StartupResources& resources, int exitCode, bool quitAccepted = false)
{
    ReleaseStartupResources(resources, quitAccepted);
    return exitCode;
}

bool CreateGraphicsDevice(const PlayerStartupOptions& options)
{
    PlayerSubsystemProvider& services = GetPlayerSubsystemProvider();
    if (options.forcedRenderer != -1)
    {
        if (!services.initializeGfxDeviceForRenderer(options.forcedRenderer))
        {
            ErrorString(Format("Forced renderer %d is not supported, exiting", options.forcedRenderer).c_str());
            exit(1);
        }
        return true;
    }
    const BuildSettings* buildSettings = GetBuildSettingsIfPresent();
    if (buildSettings == nullptr)
        return true;
    for (int32_t renderer : buildSettings->m_GraphicsAPIs)
    {
        if (services.initializeGfxDeviceForRenderer(renderer))
            return true;
    }
    ErrorString("No supported renderers found, exiting");
    exit(1);
}
}

int RunPlayer(int argc, char** argv)
{
    SetupCommandLine(argc, argv);
    PlayerRuntimeInitialize();
    // Each game keeps its preferences in the folder of its company and product names.
    PlayerPrefs::SetPreferencesFolderProvider(GetPlayerPrefsFolder);
    StartupResources resources = {};
    GetElapsedRealtime();

    PlayerStartupOptions options = MakeDefaultStartupOptions();
    ReadStartupSwitches(options);
    if (options.hasLogFile)
        SetLogFilePath(GetCommandLineOptionValue("logfile").c_str());
    if (HasCommandLineFlag("cleanedLogFile") && !OpenCleanedLogFile())
        exit(127);
    if (HasCommandLineFlag("force-wayland"))
        setenv("SDL_VIDEODRIVER", "wayland", 1);

    PlayerSubsystemProvider& services = GetPlayerSubsystemProvider();
    services.startPlatformLayer();
    const EngineString executablePath = SettleExecutablePath(argc > 0 ? argv[0] : nullptr);
    if (executablePath.empty())
    {
        PrintConsole("No path found\n");
        return ExitPlayer(resources, 1);
    }
    PrintConsole("Found path: %s\n", executablePath.c_str());
    SetApplicationPath(executablePath);
    const EngineString dataFolder = GetPlayerDataFolder();
    ReadBootConfigOfDataFolder(argv + 1, argc - 1, dataFolder.c_str());
    // The boot key enables the lock as the switch does; the lock is taken before the player
    // settings name the product, so its folder uses the placeholder names.
    options.singleInstance = options.singleInstance
        || (BootConfigHasKey("single-instance") && ParseBootConfigBool(BootConfigGetValue("single-instance"), true));
    if (options.singleInstance)
    {
        resources.lock = KAVRI_NEW(SingleInstanceLock, kMemManager)(GetPlayerPrefsFolder());
        if (resources.lock != nullptr && resources.lock->IsLockedByAnotherInstance())
        {
            ErrorString("Player is already running");
            return ExitPlayer(resources, 0);
        }
    }
    if (options.noGraphics)
    {
        options.forcedRenderer = kRendererNullDevice;
        GetGfxDeviceRequests().forcedRenderer = kRendererNullDevice;
    }
    if (dataFolder.empty())
    {
        PrintConsole("There is no data folder\n");
        return ExitPlayer(resources, 1);
    }

    ReadScriptingRuntimeVersionOption();
    EngineString runtimeLibrary;
    EngineString runtimeFolder;
    GetScriptingRuntimePaths(dataFolder, GetScriptingRuntimeVersion(), runtimeLibrary, runtimeFolder);
    // Every game ships its runtime, scripts or not: a player without one cannot start.
    const EngineString managedFolder = JoinPath(dataFolder, EngineString("Managed"));
    {
        // The runtime starts threads of its own, which inherit this thread's signal mask: with the
        // close signals blocked here a close request waits for the main loop, which takes it as a
        // quit, instead of ending the process on one of the runtime's threads.
        const sigset_t closeSignals = CloseSignalSet();
        pthread_sigmask(SIG_BLOCK, &closeSignals, nullptr);
        dynamic_array<EngineString> assemblyFolders(kMemMono);
        assemblyFolders.push_back(EngineString(managedFolder, kMemMono));
        if (!InitializeScriptingRuntime(assemblyFolders, JoinPath(runtimeFolder, EngineString("etc")), managedFolder, runtimeLibrary, argc, argv,
                nullptr))
        {
            PrintConsole("Failed to load mono\n");
            return ExitPlayer(resources, 1);
        }
    }
    InstallPluginLibraryLoader();
    PreloadPlugins();

    resources.engineStarted = true;
    if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder))
    {
        PrintConsole("Failed to initialize player\n");
        return ExitPlayer(resources, 1);
    }
    PlayerPrefs::Sync();
    if (!options.noLog && !options.hasLogFile)
    {
        const EngineString logPath = JoinPath(GetPlayerPrefsFolder(), EngineString("Player.log"));
        PrintConsole("Logging to %s\n", logPath.c_str());
        SetLogFilePath(logPath.c_str());
    }
    if (!options.batchMode && !options.noGraphics)
        ShowConfigurationDialog();
    const WindowSettings window = ComputeWindowSettings(options);
    if (!options.noGraphics)
    {
        SetGLContextVersion(options.glContextLevel);
        if (!services.initializeScreenManager(options.batchMode, window.width, window.height, window.fullScreen, options.qualityOverride,
                window.monitor, options.popupWindow))
        {
            PrintConsole("Failed to initialize ScreenManager\n");
            return ExitPlayer(resources, -1);
        }
        ApplyAutomationWebAddress();
        CreateGraphicsDevice(options);
    }
    if (!PlayerInitEngineGraphics(options.batchMode))
    {
        PrintConsole("Failed to initialize player\n");
        return ExitPlayer(resources, 1);
    }
    // "screen-quality" chooses the level once the quality settings are loaded and the back
    // buffer it rebuilds exists.
    QualitySettings* quality = GetQualitySettingsIfPresent();
    if (options.qualityOverride >= 0 && quality != nullptr)
        quality->SetQualityLevel(options.qualityOverride, true);
    if (!options.batchMode && !options.noGraphics)
    {
        if (!ApplyStartupResolution())
            services.setResolutionImmediate(1024, 768, false, 0);
    }
    else
    {
        // A virtual screen stands in for the window.
        GetEngineEventCallbacks().screenResolutionSet.Invoke(640, 480, false);
    }
    InitializePlatformInput();

    MainLoopState& state = GetMainLoopState();
    state.batchMode = options.batchMode;
    const EngineString quitAfter = GetCommandLineOptionValue(kTestQuitAfterFramesSwitch);
    if (!quitAfter.empty())
        state.quitAfterTurns = StringToInt(quitAfter.c_str());
    if (!options.batchMode && services.isSplashScreenRequested())
    {
        state.firstSceneOperation = StartFirstSceneLoad(true);
        state.splashActive = state.firstSceneOperation != nullptr;
        if (state.firstSceneOperation != nullptr)
            state.firstSceneOperation->SetAllowSceneActivation(false);
    }
    else
    {
        state.splashActive = false;
        StartFirstSceneLoad(false);
        SendInitialPauseAndFocus();
    }
    // Tests and showcases step game time by whole frames: with the fixed step at 1/N, exactly one
    // fixed step runs per frame, so frame numbers are game times. Set after the first scene
    // load has reset the clocks.
    const EngineString captureFramerate = GetCommandLineOptionValue(kTestCaptureFramerateSwitch);
    TimeManager* timeManager = GetTimeManagerIfPresent();
    if (!captureFramerate.empty() && timeManager != nullptr)
        timeManager->SetCaptureFrameRate(StringToInt(captureFramerate.c_str()));
    state.playerRunning = true;
    RunMainLoop();
    WriteLastFrameReadBackIfAsked();
    // The render thread may still be a few frames behind (a large scene on a software
    // rasteriser): it finishes them before the window system goes, which unloads the GL driver
    // under any thread still drawing through it.
    if (HasGfxDevice())
        GetGfxDevice()->FinishRendering();

    services.shutdownPlatformLayer();
    PlayerPrefs::Sync();
    return ExitPlayer(resources, 0, state.quitAccepted);
}
