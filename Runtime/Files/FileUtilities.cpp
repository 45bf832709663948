// File queries through the engine's file system: every mounted back end answers alike.
#include "Runtime/Files/FileUtilities.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Utilities/PathNormalization.h"

EngineString MakeAbsolutePath(const EngineString& path)
{
    return FileSystemToAbsolutePath(path.c_str());
}

bool IsAbsolutePath(const EngineString& path)
{
    return FileSystemIsAbsolutePath(path.c_str());
}

bool FileExists(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    if (FileEntryIsDirectory(entry))
        return false;
    return FileEntryExists(entry);
}

bool DirectoryExists(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    // Asked in this order: directory first, then existence.
    return FileEntryIsDirectory(entry) && FileEntryExists(entry);
}

bool IsDirectoryEmpty(const EngineString& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    EngineString absolute = MakeAbsolutePath(path);
    FileEntryInfoList items(kMemFile);
    fileSystem->EnumerateDirectory(absolute.c_str(), items, false, kEnumerateAll);
    return items.empty();
}

bool DeleteFileOrDirectory(const EngineString& path)
{
    // The empty path would resolve to the player's own folder and the root to the whole disk:
    // a recursive delete of either is never what a caller meant.
    if (path.empty())
        return false;
    EngineString absolute = MakeAbsolutePath(path);
    if (absolute.empty() || NormalizePath(absolute, 2).empty())
        return false;
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr && fileSystem->DeletePath(absolute.c_str(), true);
}

bool DeletePathNonRecursive(const EngineString& path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    EngineString absolute = MakeAbsolutePath(path);
    return fileSystem->DeletePath(absolute.c_str(), false);
}
