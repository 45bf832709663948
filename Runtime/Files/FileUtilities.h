// Short questions and commands about a path (absolute form, existence, emptiness, deletion),
// answered through the file-system layer so that every mounted backend answers alike.
#pragma once

class EngineString;

EngineString MakeAbsolutePath(const EngineString& path);
bool IsAbsolutePath(const EngineString& path);
// False for a directory.
bool FileExists(const EngineString& path);
bool DirectoryExists(const EngineString& path);
bool IsDirectoryEmpty(const EngineString& path);
// Recursive. Refuses the empty path (the player's own folder) and the root.
bool DeleteFileOrDirectory(const EngineString& path);
bool DeletePathNonRecursive(const EngineString& path);
