// The main loop's turns, the player state and focus, the first-scene load and the quit sequence.
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/Manager/RootDomain.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Player/MainLoop.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Assets/PreloadManager.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Input/InputQuitState.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/ManagedHandle.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/PlatformInput.h"
#include "Runtime/Player/PlayerSubsystemProvider.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Threads/CloseSignals.h"
#include "Runtime/Utilities/CommandLine.h"

#include <ctime>
#include <pthread.h>

const char* const kOnApplicationPauseMessage = "OnApplicationPause";
const char* const kOnApplicationFocusMessage = "OnApplicationFocus";
const char* const kOnApplicationQuitMessage = "OnApplicationQuit";

namespace
{
int32_t s_PlayerState = kPlayerRunning;
bool s_PlayerFocus = false;
MainLoopState s_MainLoopState = {};
DirectorPauseProvider s_DirectorPauseProvider = nullptr;

// Ctrl+C and termination requests, blocked in the main loop's thread (and in every engine thread
// from birth) so that they wait as pending signals; each turn takes them synchronously, which
// needs no signal handler at all.
bool TakePendingCloseSignal()
{
    const sigset_t closeSignals = CloseSignalSet();
    const timespec noWait = {0, 0};
    return sigtimedwait(&closeSignals, nullptr, &noWait) > 0;
}

bool PollBatchModeSource(void*, PlayerEvent& event)
{
    // Batch mode has no window: an interrupt or termination signal is its window-close request,
    // and the test seam asks for a quit after the chosen number of turns.
    if (TakePendingCloseSignal())
    {
        event.type = kPlayerEventWindowClose;
        return true;
    }
    const MainLoopState& state = s_MainLoopState;
    if (state.quitAfterTurns > 0 && state.turnCount >= state.quitAfterTurns && !GetInputQuitState().shouldQuit)
    {
        event.type = kPlayerEventWindowClose;
        return true;
    }
    return false;
}

PlayerEventProvider s_EventSource = { PollBatchModeSource, nullptr, nullptr };

void SendToEveryActiveGameObject(const char* message, bool hasArgument, bool argument)
{
    GetPlayerSubsystemProvider().sendMessageToEveryActiveGameObject(message, hasArgument, argument);
}
}

int32_t GetPlayerState()
{
    return s_PlayerState;
}

void SetPlayerState(int32_t state)
{
    s_PlayerState = state;
}

void SetDirectorPauseProvider(DirectorPauseProvider provider)
{
    s_DirectorPauseProvider = provider;
}

void SetPlayerPause(int32_t newState, bool notify)
{
    // No XR device exists in this player, so nothing can veto the change.
    const int32_t current = s_PlayerState;
    if (newState == current || (current == kPlayerPaused && newState == kPlayerPausing))
        return;
    if (GetBuildSettingsIfPresent() == nullptr)
        return;
    const bool paused = newState != kPlayerRunning;
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->SetApplicationPaused(paused);
    if (s_DirectorPauseProvider != nullptr)
        s_DirectorPauseProvider(paused);
    if (TimeManager* timeManager = GetTimeManagerIfPresent())
        timeManager->SetPaused();
    if (newState == kPlayerRunning)
        ResetInputAxes();
    SetPlayerState(newState);
    if (newState == kPlayerRunning || newState == kPlayerPaused)
    {
        const bool isPaused = newState == kPlayerPaused;
        if (notify)
        {
            GetEngineEventCallbacks().playerPauseChanged.Invoke(isPaused);
            SendToEveryActiveGameObject(kOnApplicationPauseMessage, true, isPaused);
        }
    }
}

void SetPlayerFocus(bool focused)
{
    if (GetBuildSettingsIfPresent() == nullptr)
        return;
    s_PlayerFocus = focused;
    if (!focused)
        ResetInputAxes();
    SendToEveryActiveGameObject(kOnApplicationFocusMessage, true, focused);
}

bool GetPlayerFocus()
{
    return s_PlayerFocus;
}

void HandleFocusLost()
{
    SetPlayerFocus(false);
    if (!GetRunInBackground())
        SetPlayerPause(kPlayerPausing, true);
}

void HandleFocusGained()
{
    SetPlayerFocus(true);
    SetPlayerPause(kPlayerRunning, true);
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    return settings != nullptr && settings->runInBackground;
}

bool GetRunInBackgroundSetting()
{
    return GetRunInBackground();
}

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettingsIfPresent();
    if (settings == nullptr || settings->runInBackground == value)
        return;
    settings->runInBackground = value;
    if (value)
        SetPlayerPause(kPlayerRunning, true);
}

AsyncOperation* StartFirstSceneLoad(bool async)
{
    GetPlayerSubsystemProvider().prepareFirstSceneLoad();
    GetEngineEventCallbacks().firstSceneActivated.Invoke();
    return LoadFirstScene(async);
}

AsyncOperation* LoadFirstScene(bool async)
{
    if (TimeManager* timeManager = GetTimeManagerIfPresent())
        timeManager->ResetTime(true);
    const BuildSettings* settings = GetBuildSettingsIfPresent();
    if (settings == nullptr || settings->scenes.empty())
        return nullptr;
    return GetPlayerSubsystemProvider().loadFirstScene(settings->scenes[0], async);
}

void SendInitialPauseAndFocus()
{
    SendToEveryActiveGameObject(kOnApplicationPauseMessage, true, GetPlayerState() == kPlayerPaused);
    if (GetBuildSettingsIfPresent() == nullptr)
        return;
    const bool focused = GetPlayerSubsystemProvider().screenHasFocus();
    s_PlayerFocus = focused;
    if (!focused)
        ResetInputAxes();
    SendToEveryActiveGameObject(kOnApplicationFocusMessage, true, focused);
}

bool ApplyStartupResolution()
{
    const PlayerSettings* settings = GetPlayerSettingsIfPresent();
    const int defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    const int defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    const bool defaultFullScreen = settings != nullptr && settings->defaultIsFullScreen;
    const int width = PlayerPrefs::GetInt(EngineString(kScreenWidthPreferenceKey), defaultWidth);
    const int height = PlayerPrefs::GetInt(EngineString(kScreenHeightPreferenceKey), defaultHeight);
    const bool fullScreen = PlayerPrefs::GetInt(EngineString(kScreenFullScreenPreferenceKey), defaultFullScreen ? 1 : 0) != 0;
    // The display's own size stands in for a missing preference in native full screen; the
    // screen manager answers it through the same call with -1.
    int useWidth = width;
    int useHeight = height;
    if (fullScreen && settings != nullptr && settings->defaultIsNativeResolution
        && (!PlayerPrefs::HasKey(EngineString(kScreenWidthPreferenceKey)) || !PlayerPrefs::HasKey(EngineString(kScreenHeightPreferenceKey))))
    {
        useWidth = -1;
        useHeight = -1;
    }
    return GetPlayerSubsystemProvider().setResolutionImmediate(useWidth, useHeight, fullScreen, 0);
}

bool NotifyApplicationQuit(bool force)
{
    if (GetPlayerSettingsIfPresent() == nullptr)
        return true;
    InputQuitState& input = GetInputQuitState();
    input.shouldQuit = true;
    input.quitAccepted = true;
    SendToEveryActiveGameObject(kOnApplicationQuitMessage, false, false);
    if (!force && !input.shouldQuit && !input.quitAccepted)
        return false;
    // Video textures stop before their scenes go; legacy networking and the cursor are released
    // here once those subsystems exist.
    if (AudioModuleInterface* audio = GetAudioModule())
        audio->StopVideoTextures();
    StopPreloadQueue();
    GetPlayerSubsystemProvider().unloadAllScenes();
    return true;
}

bool PlayerQuit(bool force)
{
    SetPlayerState(kPlayerPaused);
    if (!NotifyApplicationQuit(force))
    {
        SetPlayerState(kPlayerRunning);
        return false;
    }
    GetEngineEventCallbacks().playerShutdown.Invoke();
    // The loading thread must be gone before the engine objects are destroyed.
    DestroyPreloadQueue();
    PlayerPrefs::Sync();
    CleanupEngine();
    ShutdownPlatformInput();
    DestroyPersistentStore();
    CleanupAsyncReadManager();
    DestroySerializationHandlerSets();
    CleanupScriptingDomain();
    DestroyJobSystem();
    return true;
}

void HandleLowMemory()
{
    GetEngineEventCallbacks().applicationNotification.Invoke();
    if (GetMonoManagerIfPresent() != nullptr)
        InvokeApplicationCallLowMemory();
}

void SetPlayerEventProvider(const PlayerEventProvider* source)
{
    if (source != nullptr)
        s_EventSource = *source;
    else
        s_EventSource = PlayerEventProvider{ PollBatchModeSource, nullptr, nullptr };
}

bool PollCloseRequests(PlayerEvent& event)
{
    return PollBatchModeSource(nullptr, event);
}

void ProcessPlatformEvents()
{
    if (s_EventSource.drain != nullptr)
        s_EventSource.drain(s_EventSource.userData);
    PlayerEvent event = {};
    while (s_EventSource.poll != nullptr && s_EventSource.poll(s_EventSource.userData, event))
    {
        switch (event.type)
        {
        case kPlayerEventFocusLost:
            HandleFocusLost();
            break;
        case kPlayerEventFocusGained:
            HandleFocusGained();
            break;
        case kPlayerEventWindowClose:
            RequestInputQuit();
            break;
        }
    }
}

MainLoopState& GetMainLoopState()
{
    return s_MainLoopState;
}

namespace
{
void RunSplashTurn(MainLoopState& state)
{
    PlayerSubsystemProvider& services = GetPlayerSubsystemProvider();
    if (PreloadQueue* queue = GetCreatedPreloadQueue())
        queue->UpdatePreloading();
    services.drawSplashScreen(!services.isSplashScreenLogoPhaseOver());
    if (services.isSplashScreenLogoPhaseOver() && state.firstSceneOperation != nullptr)
    {
        state.firstSceneOperation->SetAllowSceneActivation(true);
        GetPreloadQueue().WaitForAll();
        AsyncOperation* operation = state.firstSceneOperation;
        state.firstSceneOperation = nullptr;
        operation->Release();
        SendInitialPauseAndFocus();
        services.restartSplashScreenFadeOut();
    }
    if (services.isSplashScreenFinished())
        state.splashActive = false;
}

// The quit flag at the end of a turn: false when the quit was accepted.
bool HandleQuitRequest(MainLoopState& state)
{
    if (!GetInputQuitState().shouldQuit)
        return true;
    state.playerRunning = false;
    if (PlayerQuit(false))
    {
        state.quitAccepted = true;
        return false;
    }
    state.playerRunning = true;
    return true;
}
}

bool MainLoopTurn()
{
    MainLoopState& state = s_MainLoopState;
    // The state is read before the events, so a pause requested by this turn's events takes
    // effect at the next turn and this turn still runs the player loop.
    const int32_t playerState = GetPlayerState();
    ++state.turnCount;
    if (state.splashActive)
    {
        RunSplashTurn(state);
        return true;
    }
    ProcessPlatformEvents();
    if (playerState == kPlayerPaused)
    {
        GetEngineEventCallbacks().pausedMainLoopTurn.Invoke();
        // A window closed while the player is paused must still end the player.
        return HandleQuitRequest(state);
    }
    if (playerState == kPlayerPausing)
        SetPlayerPause(kPlayerPaused, true);
    SetBatchmodeFlag(state.batchMode);
    GetPlayerSubsystemProvider().runPlayerLoop();
    return HandleQuitRequest(state);
}

void HoldCloseSignalsForMainLoop(bool hold)
{
    const sigset_t closeSignals = CloseSignalSet();
    if (hold)
    {
        pthread_sigmask(SIG_BLOCK, &closeSignals, nullptr);
        return;
    }
    // A request that came after the last turn is dropped: the player is quitting anyway.
    while (TakePendingCloseSignal())
    {
    }
    pthread_sigmask(SIG_UNBLOCK, &closeSignals, nullptr);
}

void RunMainLoop()
{
    // A quit requested while the first scene loaded synchronously still goes through the quit
    // sequence (forced: there is no frame in which scripts could cancel it), so the loading
    // thread and the engine are taken down in order.
    MainLoopState& state = s_MainLoopState;
    if (GetInputQuitState().shouldQuit)
    {
        state.playerRunning = false;
        state.quitAccepted = PlayerQuit(true);
        return;
    }
    // From here on, closing the game from outside (Ctrl+C, a session ending) goes through the
    // same quit sequence as closing its window.
    HoldCloseSignalsForMainLoop(true);
    while (MainLoopTurn())
    {
    }
    HoldCloseSignalsForMainLoop(false);
}

void ResetMainLoopForTests()
{
    s_PlayerState = kPlayerRunning;
    s_PlayerFocus = false;
    s_MainLoopState = MainLoopState{};
    GetInputQuitState() = InputQuitState{};
    SetPlayerEventProvider(nullptr);
}
