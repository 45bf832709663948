// The local disk through POSIX: every back-end operation, plus the Linux class that corrects the
// letter case of paths and takes the per-user folders from the desktop conventions.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystemBackend.h"

class LocalFileSystemBackend : public PlatformFileSystemBackend
{
public:
    LocalFileSystemBackend();
    ~LocalFileSystemBackend() override;

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) override;
    uint64_t Tell(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t GetSize(FileEntry& entry) override;

    // "~" expands to the home folder with no separator inserted.
    EngineString ToAbsolutePath(const char* path) override;
    bool GetParentPath(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagSet(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    bool IsReadOnly(FileEntry& entry) override;
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateEmptyFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteTree(FileEntry& entry) override;
    bool ResolveRealPath(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool SetReadOnly(FileEntry& entry, bool readOnly) override;
    bool Copy(FileEntry& source, FileEntry& destination) override;
    bool Move(FileEntry& source, FileEntry& destination) override;
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;

    EngineString GetApplicationPath() override;
    EngineString GetApplicationFolder() override;
    EngineString GetManagedFolder() override;
    EngineString GetDataFolder() override;
    EngineString GetExecutablePath() override;
    EngineString GetCacheFolder() override;
    EngineString GetUserDataFolder() override;
    EngineString GetUserConfigFolder() override;
    EngineString GetLastErrorText() override;
    bool IsPlatformFlagSet() override;
    bool GetFreeDiskSpace(const char* path, uint64_t* bytes) override;

    // "HOME", else the password database; looked up again while empty.
    const EngineString& GetHomeFolder();

protected:
    EngineString m_HomeFolder;
};

class LinuxFileSystemBackend : public LocalFileSystemBackend
{
public:
    // Sets both back-end pointers, then writes the case-corrected path back into the entry.
    void AttachEntry(FileEntry& entry) override;
    // Deliberately deletes nothing on this platform.
    bool DeleteTree(FileEntry& entry) override;

    EngineString GetDataFolder() override;
    EngineString GetCacheFolder() override;
    EngineString GetUserDataFolder() override;
    EngineString GetUserConfigFolder() override;
};

// The variable's folder joined with "kavri3d", else the default folder below "HOME" (joined with
// "kavri3d" when asked). The kept configuration and cache folders are GetUserConfigFolder and
// GetCacheFolder.
EngineString GetUserFolder(const char* variableName, const char* defaultFolder, bool appendProductFolder);

// Rebuilds a path that does not exist with the letter case of the entries found on disk.
EngineString CorrectPathCase(const char* path);

// The player's data folder as the player shell finds it (empty until set).
void SetPlayerDataFolder(const EngineString& path);
