// The user's cache folder, under which downloaded data (asset bundle caches) is kept.
#pragma once

class EngineString;

// The file system's per-user cache folder, unless a folder was set.
EngineString GetUserCacheFolder();
// Replaces the folder for the rest of the run (tests, or a shell with its own location);
// an empty path returns to the file system's folder.
void SetUserCacheFolder(const EngineString& folder);
