// The process-wide file system object: mounted back ends, path resolution, the current directory
// and application path, the shared memory back end and the packed player data archive.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

class EngineString;
class FileSystemBackend;
class PlatformFileSystemBackend;
class LinuxFileSystemBackend;
class FileEntryInfoList;

// The back ends that live beside the local one are made through these hooks, which their own
// source files install (the file system object must not depend on them at link time). A missing
// hook means that back end is not available.
struct FileSystemBackendFactoryProvider
{
    // The shared memory back end serving paths below root ("mem:/").
    FileSystemBackend* (*createMemoryBackend)(MemLabel label, const char* root);
    // A chain asking its members the last added first: here second, then first.
    FileSystemBackend* (*createChainBackend)(MemLabel label, FileSystemBackend* first, FileSystemBackend* second);
    // The archive file system with root folder.
    FileSystemBackend* (*createArchiveBackend)(MemLabel label, const char* root);
    // Mounts the archive file at path into an archive back end.
    bool (*mountArchive)(FileSystemBackend* archive, const char* path);
    // Destroys and frees a back end made by one of the hooks above.
    void (*destroyBackend)(FileSystemBackend* backend, MemLabel label);
};
// Each non-null member replaces the installed one.
void RegisterFileSystemBackendFactoryProvider(const FileSystemBackendFactoryProvider& factories);
// Replaces the whole table (tests install fakes and restore the saved table).
void SetFileSystemBackendFactoryProviderForTests(const FileSystemBackendFactoryProvider& factories);
const FileSystemBackendFactoryProvider& GetFileSystemBackendFactoryProvider();

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // False, nothing logged, for null or a back end already mounted.
    bool AddBackend(FileSystemBackend* backend);
    // False, nothing logged, for a back end that is not mounted.
    bool RemoveBackend(FileSystemBackend* backend);
    // The last mounted back end that handles the path, else the default back end.
    FileSystemBackend* FindBackend(const char* path);

    bool IsAbsolutePath(const char* path);
    EngineString ToAbsolutePath(const char* path);

    FileSystemBackend* AcquireMemoryFileSystem();
    void ReleaseMemoryFileSystem();

    // False, nothing logged, when the archive file is missing; false with "Failed to install
    // Player data archive: <path>!" on the console when it cannot be mounted.
    bool InstallPlayerDataArchive(const EngineString& dataFolder, const EngineString& archivePath);

    // False when no back end serves the path, else the back end's answer; nothing logged here.
    bool DeletePath(const char* path, bool recursive);
    bool DeleteTreeAtPath(const char* path);
    bool EnumerateDirectory(const char* path, FileEntryInfoList& out, bool recursive, uint32_t flags);

    EngineString GetApplicationPath();
    EngineString GetApplicationFolder();
    EngineString GetManagedFolder();
    EngineString GetDataFolder();
    EngineString GetExecutablePath();
    EngineString GetCacheFolder();
    EngineString GetUserDataFolder();
    EngineString GetUserConfigFolder();
    EngineString GetLastErrorText();
    bool IsPlatformFlagSet();
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes);

    PlatformFileSystemBackend* GetLocalBackend();
    FileSystemBackend* GetDefaultBackend();
    FileSystemBackend* GetArchiveBackend() { return m_ArchiveBackend; }
    FileSystemBackend* GetMemoryBackend() { return m_MemoryBackend; }
    int GetMemoryBackendReferences() const { return m_MemoryBackendReferences; }
    size_t GetMountedBackendCount();

private:
    FileSystemBackend* m_DefaultBackend;
    LinuxFileSystemBackend* m_LocalBackend;
    FileSystemBackend* m_ArchiveBackend;
    FileSystemBackend* m_MemoryBackend;
    dynamic_array<FileSystemBackend*> m_Mounted;
    ReadWriteLock m_Lock;
    Mutex m_MemoryBackendMutex;
    int32_t m_MemoryBackendReferences;
    // The chain made when the archive was installed (the default back end from then on).
    FileSystemBackend* m_ChainBackend;
};

void CreateFileSystem();
FileSystem* GetFileSystem();
bool HasFileSystem();
void DestroyFileSystem();

bool FileSystemIsAbsolutePath(const char* path);
EngineString FileSystemToAbsolutePath(const char* path);
EngineString FileSystemToAbsolutePath(const EngineString& path);

// The engine's own current directory (the process's working directory is never changed) and the
// application path; 1039 characters at most.
EngineString GetCurrentDirectory();
// Answers the previous current directory.
EngineString SetCurrentDirectory(const EngineString& path);
const char* GetCurrentDirectoryText();
void SetApplicationPath(const EngineString& path);
const char* GetApplicationPathText();
