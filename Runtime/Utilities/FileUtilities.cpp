// File queries over the file-system layer.
#include "Runtime/Utilities/FileUtilities.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/FileQueryLayer.h"
#include "Runtime/Utilities/PathNormalization.h"

EngineString MakeAbsolutePath(const EngineString& path)
{
    return GetFileQueryLayer().makeAbsolute(path.c_str());
}

bool IsAbsolutePath(const EngineString& path)
{
    return GetFileQueryLayer().isAbsolute(path.c_str());
}

bool FileExists(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    const FileQueryLayer& layer = GetFileQueryLayer();
    if (layer.isDirectory(absolute.c_str()))
        return false;
    return layer.exists(absolute.c_str());
}

bool DirectoryExists(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    const FileQueryLayer& layer = GetFileQueryLayer();
    // Asked in this order: directory first, then existence.
    return layer.isDirectory(absolute.c_str()) && layer.exists(absolute.c_str());
}

bool IsDirectoryEmpty(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    return GetFileQueryLayer().countDirectoryEntries(absolute.c_str()) == 0;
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
    return GetFileQueryLayer().deletePath(absolute.c_str(), true);
}

bool DeletePathNonRecursive(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    return GetFileQueryLayer().deletePath(absolute.c_str(), false);
}
