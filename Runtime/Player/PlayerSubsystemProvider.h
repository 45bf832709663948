// The services the player shell calls in subsystems that are not wired yet (global managers, scene loading, messages to game objects, graphics device): one table of
// function pointers with defaults that do what the engine can do today.
#pragma once

#include <cstdint>

class AsyncOperation;
class EngineString;

struct PlayerSubsystemProvider
{
    // Creates and publishes the persistent store for the player's data folder.
    void (*createPersistentStore)(const EngineString& dataFolder);
    // Fills error with a non-empty text on failure.
    void (*loadGlobalGameManagers)(EngineString& error, const char* fileName);
    void (*loadGlobalGameManagerAssets)(EngineString& error, const char* managersFileName, const char* assetsFileName);
    // Scene manager: prepares the first load, loads the first build scene under "level0" and
    // "sharedassets0.assets" (the operation when async, else null), unloads every scene.
    void (*prepareFirstSceneLoad)();
    AsyncOperation* (*loadFirstScene)(const EngineString& scenePath, bool async);
    void (*unloadAllScenes)();
    // Sends the message to every active game object; hasArgument false for messages without one.
    void (*sendMessageToEveryActiveGameObject)(const char* message, bool hasArgument, bool argument);
    // The Linux screen manager's start with the window settings; false ends the player with -1.
    bool (*initializeScreenManager)(bool batchMode, int width, int height, bool fullScreen, int qualityOverride, int monitor, bool popupWindow);
    // Whether a graphics context can be made for a renderer id (CreateGraphicsContextForRenderer
    // at the requested GL level); only the null renderer (4) can today.
    bool (*initializeGfxDeviceForRenderer)(int32_t renderer);
    // The screen manager's answer to "has the window focus".
    bool (*screenHasFocus)();
    // The screen manager's window size; false when the resolution cannot be applied.
    bool (*setResolutionImmediate)(int width, int height, bool fullScreen, int refreshRate);
    // One frame of the player loop.
    void (*runPlayerLoop)();
    // The splash screen: whether one is wanted, one frame of it, its phases and its fade-out.
    bool (*isSplashScreenRequested)();
    void (*drawSplashScreen)(bool clearFirst);
    bool (*isSplashScreenLogoPhaseOver)();
    bool (*isSplashScreenFinished)();
    void (*restartSplashScreenFadeOut)();
    // The platform layer (SDL) start and shutdown.
    void (*startPlatformLayer)();
    void (*shutdownPlatformLayer)();
};

// The installed table (never null).
PlayerSubsystemProvider& GetPlayerSubsystemProvider();
// Puts every default back.
void ResetPlayerSubsystemProvider();
