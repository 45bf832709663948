// Bringing the engine up in its stages (process, engine without graphics, engine with graphics)
// and taking it down in the reverse order at quit.
#pragma once

#include <cstdint>

class EngineString;

// The global settings files of a data folder.
extern const char* const kGlobalGameManagersFileName;
extern const char* const kGlobalGameManagersAssetsFileName;
extern const char* const kPlayerDataArchiveFileName;

// Each runs once per process: main thread, memory manager, file system, runtime initialisers;
// and their release at exit (runtime cleanups in reverse, file system, leak check, log).
void PlayerRuntimeInitialize();
void PlayerRuntimeCleanup();
bool IsPlayerRuntimeInitialized();

// Classes, managers and the global managers of the data folder; false after printing why.
bool PlayerInitEngineNoGraphics(const EngineString& dataFolder, const EngineString& resourcesFolder);
// The graphics side and the global managers' assets; false after printing why.
bool PlayerInitEngineGraphics(bool batchMode);

bool InitializeEngine();
// Idempotent while graphics are initialised.
bool InitializeEngineGraphics(bool batchMode);
bool IsEngineGraphicsInitialized();

// The persistent store's remaps of the built-in resource files below the folder.
void RegisterBuiltinResourcePaths(const EngineString& folder);

void CleanupEngine();
void CleanupAllObjects();
