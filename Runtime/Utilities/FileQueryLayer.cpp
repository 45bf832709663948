// The local-disk table of file-system calls behind the file queries.
#include "Runtime/Utilities/FileQueryLayer.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <atomic>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

static bool LocalIsAbsolute(const char* path)
{
    return path[0] == '/';
}

static EngineString LocalMakeAbsolute(const char* path)
{
    if (LocalIsAbsolute(path))
        return EngineString(path, kMemString);
    char directory[4096];
    if (getcwd(directory, sizeof(directory)) == nullptr)
        return EngineString(path, kMemString);
    return JoinPath(EngineString::MakeReference(directory), EngineString::MakeReference(path));
}

static bool LocalIsDirectory(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

static bool LocalExists(const char* path)
{
    return access(path, F_OK) == 0;
}

static bool IsDotEntry(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

static int LocalCountDirectoryEntries(const char* path)
{
    DIR* directory = opendir(path);
    if (directory == nullptr)
        return 0;
    int count = 0;
    while (dirent* entry = readdir(directory))
    {
        if (!IsDotEntry(entry->d_name))
            ++count;
    }
    closedir(directory);
    return count;
}

static bool DeleteRecursively(const EngineString& path)
{
    // lstat: a link to a directory is removed, never followed.
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.c_str()) == 0;
    DIR* directory = opendir(path.c_str());
    if (directory == nullptr)
        return false;
    bool ok = true;
    while (dirent* entry = readdir(directory))
    {
        if (IsDotEntry(entry->d_name))
            continue;
        EngineString child = JoinPath(path, EngineString::MakeReference(entry->d_name));
        ok = DeleteRecursively(child) && ok;
    }
    closedir(directory);
    return rmdir(path.c_str()) == 0 && ok;
}

static bool LocalDeletePath(const char* path, bool recursive)
{
    if (recursive)
        return DeleteRecursively(EngineString(path, kMemString));
    struct stat status;
    if (lstat(path, &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) ? rmdir(path) == 0 : unlink(path) == 0;
}

static const FileQueryLayer kLocalDiskLayer = {
    LocalMakeAbsolute, LocalIsAbsolute, LocalIsDirectory, LocalExists, LocalCountDirectoryEntries, LocalDeletePath,
};

static std::atomic<const FileQueryLayer*> s_Layer{&kLocalDiskLayer};

const FileQueryLayer& GetFileQueryLayer()
{
    return *s_Layer.load(std::memory_order_acquire);
}

void SetFileQueryLayer(const FileQueryLayer* layer)
{
    s_Layer.store(layer != nullptr ? layer : &kLocalDiskLayer, std::memory_order_release);
}

const FileQueryLayer& GetLocalDiskFileQueryLayer()
{
    return kLocalDiskLayer;
}
