// The contract every file back end implements: per-file I/O, path operations, and the platform
// folder queries of the local back ends.
#pragma once

#include "Runtime/Files/FileEntryData.h"

#include <cstdint>

class EngineString;

class FileIOBackend
{
public:
    virtual ~FileIOBackend() {}

    virtual bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) = 0;
    virtual bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    // True when at least one byte was read; end of file answers false with 0 bytes.
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    // True when nothing was open.
    virtual bool Close(FileEntry& entry) = 0;
    virtual bool Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t Tell(FileEntry& entry) = 0;
    virtual bool SetLength(FileEntry& entry, uint64_t length) = 0;
    // 0 when the size cannot be found.
    virtual uint64_t GetSize(FileEntry& entry) = 0;
};

class FileSystemBackend : public FileIOBackend
{
public:
    virtual bool HandlesPath(const char* path) = 0;
    virtual EngineString ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Sets the entry's ioBackend; called for every entry this back end resolved or that was copied.
    virtual void AttachEntry(FileEntry& entry) = 0;
    virtual void ReleaseEntry(FileEntry& entry) = 0;
    virtual const char* GetName() { return ""; }
    virtual bool GetParentPath(const char* path, EngineString& out);
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileEntry& entry) = 0;
    // Whether the file flag of value 4 is set.
    virtual bool IsFlagSet(FileEntry& entry);
    virtual bool IsSymbolicLink(FileEntry& entry);
    virtual bool IsReadOnly(FileEntry& entry);
    virtual DateTime GetModificationTime(FileEntry& entry);
    virtual bool IsLocked(FileEntry& entry);
    virtual bool QueryStorageInfo(FileEntry& entry, FileInfoRecord& out);
    virtual bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value);
    virtual bool CreateEmptyFile(FileEntry& entry);
    // One directory level.
    virtual bool CreateDirectory(FileEntry& entry) = 0;
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    // Deletes recursively and answers true whatever the delete answered.
    virtual bool DeleteTree(FileEntry& entry);
    virtual bool ResolveRealPath(FileEntry& entry, FileEntry& out);
    virtual bool Lock(FileEntry& entry, FileLockMode mode);
    virtual bool SetReadOnly(FileEntry& entry, bool readOnly);
    virtual bool Copy(FileEntry& source, FileEntry& destination);
    // On failure sets the source's lastError.
    virtual bool Move(FileEntry& source, FileEntry& destination);
    virtual FileInfoRecord GetInfoRecord(FileEntry& entry);
    virtual bool ExistsUnlessSkipped(FileEntry& entry, bool skip);
    // Appends the directory's entries; context is passed unchanged to nested calls.
    virtual bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags) = 0;
    virtual bool Touch(FileEntry& entry);
    virtual bool Exists(FileEntry& entry) = 0;
    virtual bool UnsupportedQuery(FileEntry& entry);
    virtual bool ResolvesRelativePaths(const char* path);
};

class PlatformFileSystemBackend : public FileSystemBackend
{
public:
    virtual EngineString GetApplicationPath() = 0;
    virtual EngineString GetApplicationFolder() = 0;
    virtual EngineString GetManagedFolder();
    virtual EngineString GetDataFolder();
    virtual EngineString GetExecutablePath();
    virtual EngineString GetCacheFolder();
    virtual EngineString GetUserDataFolder();
    virtual EngineString GetUserConfigFolder();
    virtual EngineString GetLastErrorText();
    virtual bool IsPlatformFlagSet();
    virtual bool GetFreeDiskSpace(const char* path, uint64_t* bytes);

    bool HandlesPath(const char* path) override;
    // A leading '/'.
    bool IsAbsolutePath(const char* path) override;
    // Unchanged when absolute, otherwise joined to the file system's current directory.
    EngineString ToAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void ReleaseEntry(FileEntry& entry) override;
    const char* GetName() override { return "Local"; }
    bool ExistsUnlessSkipped(FileEntry& entry, bool skip) override;
    bool ResolvesRelativePaths(const char* path) override;
};
