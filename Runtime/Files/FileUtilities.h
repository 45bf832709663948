// Short questions and commands about a path (absolute form, existence, emptiness, deletion),
// answered through the file-system layer so that every mounted backend answers alike.
#pragma once

class EngineString;

// None of these reports a failure itself; each answers false (or an empty result) and leaves
// any report to the back end that answered.
// Without a file system a relative path is joined to the current directory.
EngineString MakeAbsolutePath(const EngineString& path);
bool IsAbsolutePath(const EngineString& path);
// False for a directory, a missing path or a path no back end serves.
bool FileExists(const EngineString& path);
bool DirectoryExists(const EngineString& path);
// True as well without a file system or when the folder cannot be listed.
bool IsDirectoryEmpty(const EngineString& path);
// Recursive. Refuses the empty path (the player's own folder) and the root.
bool DeleteFileOrDirectory(const EngineString& path);
// False without a file system or when the back end cannot delete.
bool DeletePathNonRecursive(const EngineString& path);
