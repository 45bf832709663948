// The global game managers: filling the manager table's global slots from "globalgamemanagers"
// and its assets from "globalgamemanagers.assets", registering and checking the managers, and the
// class-checked lookup of a slot's manager.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class GameManager;
struct TypeRecord;

// The class that belongs in a slot (resolved by name when the table was not initialised yet);
// null outside 0..27 or for a class this player does not know.
const TypeRecord* GetManagerSlotType(int slot);
// The slot's manager when it is of the slot's class (or derived), else null.
GameManager* GetManagerOfSlotClass(int slot);

// Loads the six managers needed before the graphics device exists (player, input, build,
// graphics and quality settings, the runtime-initialise-on-load list): local id n + 1 of the file
// is the manager of slot n. Empty on success, else the message naming the first slot that failed.
EngineString LoadCriticalGlobalManagers(const EngineString& path);
// Loads every global slot whose bit is set in slotMask from managersPath, then the assets that
// the PreloadData (local id 1) of assetsPath lists, then the rest of assetsPath. Empty on success.
EngineString LoadGlobalManagers(const EngineString& managersPath, const EngineString& assetsPath, uint32_t slotMask);

// The two loads in the form the player's start-up calls them (error filled on failure; the assets
// load asks for every slot).
void LoadGlobalGameManagersForPlayer(EngineString& error, const char* fileName);
void LoadGlobalGameManagerAssetsForPlayer(EngineString& error, const char* managersFileName, const char* assetsFileName);

// Gives every empty global slot a new manager of its class (when the class can be produced).
void CreateMissingGlobalManagers();
// Puts a global manager into the first global slot of exactly its class.
void RegisterGlobalGameManager(GameManager* manager);
// Appends the ids of the per-scene managers in the table; with filter, only those that ask to be
// collected.
void CollectLevelManagerIDs(dynamic_array<int32_t>& out, bool filter);
// Logs one error unless every global slot's class has exactly one live object.
void ValidateGlobalManagers();
