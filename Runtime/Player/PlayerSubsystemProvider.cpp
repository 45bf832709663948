// The defaults of the player's service table: what the engine can do today without a window or a
// graphics device.
#include "Runtime/Player/PlayerSubsystemProvider.h"

#include "Runtime/Assets/GlobalGameManagers.h"
#include "Runtime/Assets/LoadSceneOperation.h"
#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerWindowServices.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Utilities/GUID.h"

#include <cstring>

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
// The player's own messages; scripts receive them through their message fallback.
MessageIdentifier kApplicationPauseMessage("OnApplicationPause", MessageIdentifier::kSendToScripts, &kTypeRecordBool);
MessageIdentifier kApplicationFocusMessage("OnApplicationFocus", MessageIdentifier::kSendToScripts, &kTypeRecordBool);
MessageIdentifier kApplicationQuitMessage("OnApplicationQuit", MessageIdentifier::kSendToScripts);

void SendPlayerMessage(const char* message, bool hasArgument, bool argument)
{
    const MessageIdentifier* const messages[] = {&kApplicationPauseMessage, &kApplicationFocusMessage, &kApplicationQuitMessage};
    for (const MessageIdentifier* identifier : messages)
    {
        if (message == nullptr || std::strcmp(identifier->messageName, message) != 0)
            continue;
        // Not numbered: the message tables were never built, so nobody could receive it.
        if (identifier->messageID < 0)
            return;
        MessageData data = {hasArgument ? &kTypeRecordBool : nullptr, argument ? 1 : 0, 0};
        SendMessageToEveryActiveGameObject(*identifier, &data);
        return;
    }
}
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
    SendPlayerMessage,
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
