// The player's data folder beside the executable, found once per process, and the folder of the
// managed runtime below it.
#pragma once

class EngineString;

// A copy of the cached answer; empty when no candidate holds the identifying files. The first call
// also hands the answer to the file system, whose data-folder query then returns it.
EngineString GetPlayerDataFolder();
// The folder holds "globalgamemanagers" or "data.kavri3d".
bool IsPlayerDataFolder(const EngineString& folder);
EngineString GetManagedRuntimeFolder();

// Test seam: forgets the cached answer so that the next call looks again.
void ResetPlayerDataFolderForTests();
