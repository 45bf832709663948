// File operations on the folders of cached asset bundles: creating, moving and replacing cache
// files and folders, the time stamps of cache use, and the checks that keep cache paths inside
// the cache root.
#pragma once

#include <cstdint>

class EngineString;

// A copy of the path when the directory exists or could be made (with its parents); empty when not.
EngineString EnsureDirectoryExists(const EngineString& path);
// Refuses (and reports) when something exists at the destination.
bool MoveCacheFile(const EngineString& source, const EngineString& destination);
// Deletes a directory at the destination first; refuses a destination with a ".." component.
bool ReplaceCacheFolder(const EngineString& source, const EngineString& destination);
// Seconds since 1970-01-01 from the system clock.
int64_t CurrentUnixTime();

// True when the name, as it stands and after decoding its "_XX" and "%XX" escapes, is one path
// component: not empty, no '/' or '\\', no NUL, not "." or "..". Cache entry names made from
// bundle names or addresses must pass before any path is built from them.
bool IsSafeCacheFolderName(const EngineString& name);
// True when the path, once "." components are dropped, lies strictly below the folder and
// holds no ".." component.
bool IsPathBelowFolder(const EngineString& path, const EngineString& folder);
