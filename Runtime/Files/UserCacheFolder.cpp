// The user's cache folder: the file system's (which computes it once and keeps it) or a set one.
#include "Runtime/Files/UserCacheFolder.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    Mutex s_FolderMutex;
    EngineString s_SetFolder(kMemString);
}

EngineString GetUserCacheFolder()
{
    s_FolderMutex.Lock();
    EngineString folder(s_SetFolder, kMemString);
    s_FolderMutex.Unlock();
    return folder.empty() ? GetCacheFolder() : folder;
}

void SetUserCacheFolder(const EngineString& folder)
{
    s_FolderMutex.Lock();
    s_SetFolder = EngineString(folder.c_str(), folder.size(), kMemString);
    s_FolderMutex.Unlock();
}
