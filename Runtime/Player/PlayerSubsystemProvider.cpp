// The defaults of the player's service table: what the engine can do today without a window or a
// graphics device.
#include "Runtime/Player/PlayerSubsystemProvider.h"

#include "Runtime/Assets/GlobalGameManagers.h"
#include "Runtime/Assets/LoadSceneOperation.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerWindowServices.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Utilities/GUID.h"

namespace
{
// The scene manager keeps no state that a first load must reset yet.
void PrepareFirstSceneLoad() {}

// The player's first scene goes by the legacy names of the first build scene.
AsyncOperation* LoadFirstBuildScene(const EngineString& scenePath, bool async)
{
    SceneManager* manager = GetSceneManager();
    if (manager == nullptr)
        return nullptr;
    const EngineString sceneFile("level0");
    const EngineString sharedAssetsFile("sharedassets0.assets");
    if (async)
        return manager->LoadSceneAsync(scenePath, sceneFile, sharedAssetsFile, GUID(), 0, SceneManager::kLoadFirstScene, false, nullptr);
    manager->LoadSceneImmediate(scenePath, sceneFile, sharedAssetsFile, GUID(), 0, SceneManager::kLoadFirstScene);
    return nullptr;
}

void UnloadEveryScene()
{
    if (SceneManager* manager = GetSceneManager())
        manager->UnloadAllScenes();
}
void SendNoMessage(const char*, bool, bool) {}
// Whether a graphics context can be made for the renderer at the requested GL level.
bool CreateGraphicsContextForRequestedLevel(int32_t renderer)
{
    return CreateGraphicsContextForRenderer(renderer, GetGfxDeviceRequests().requestedGLLevel, nullptr);
}

constexpr PlayerSubsystemProvider kDefaultPlayerSubsystemProvider = {
    InitializePlayerPersistentStore,
    LoadGlobalGameManagersForPlayer,
    LoadGlobalGameManagerAssetsForPlayer,
    PrepareFirstSceneLoad,
    LoadFirstBuildScene,
    UnloadEveryScene,
    SendNoMessage,
    InitializePlayerScreenManager,
    CreateGraphicsContextForRequestedLevel,
    PlayerScreenHasFocus,
    SetPlayerResolutionImmediate,
    PlayerLoop,
    IsSplashScreenWanted,
    DrawSplashScreen,
    IsSplashScreenLogoPhaseOver,
    IsSplashScreenFinished,
    RestartSplashScreenFadeOut,
    StartPlayerPlatformLayer,
    ShutdownPlayerPlatformLayer,
};

PlayerSubsystemProvider s_PlayerSubsystemProvider = kDefaultPlayerSubsystemProvider;
}

PlayerSubsystemProvider& GetPlayerSubsystemProvider()
{
    return s_PlayerSubsystemProvider;
}

void ResetPlayerSubsystemProvider()
{
    s_PlayerSubsystemProvider = kDefaultPlayerSubsystemProvider;
}
