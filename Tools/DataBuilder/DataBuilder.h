// Writes a complete data folder for the player from a game description, with the engine's own
// classes, transfers and our serialized-file writer: "globalgamemanagers" (one object per manager
// slot whose class the engine can make), "globalgamemanagers.assets", "level<n>" per scene and
// "boot.config"; with scripting, also the managed folder and the runtime folders
// (Tools/DataBuilder/ManagedRuntimeLayout.h).
#pragma once

#include "Tools/DataBuilder/GameDescription.h"

#include <string>

struct DataBuildSummary
{
    int managerCount = 0;
    int sceneObjectCount = 0;
    std::vector<std::string> filesWritten;
};

// Registers the engine's classes when the process has not yet (the builder runs without the
// player's start-up).
void EnsureEngineClassesForBuilding();

// The engine must be started (memory, runtime initialisers). Creates folder if
// needed; false with error set when a file cannot be written or the description names a tag or
// layer that does not exist.
bool BuildDataFolder(const GameDescription& description, const std::string& folder, std::string& error,
    DataBuildSummary* summary = nullptr);
