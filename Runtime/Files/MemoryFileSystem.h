// The memory back end: a case-insensitive tree of files and directories held in memory under a
// root path ("mem:/" for the one the file system mounts).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Threads/Mutex.h"

class MemoryFileData;

struct MemoryFileNode
{
    enum State : int32_t
    {
        kOpenForReading = 1,
        kOpenForWriting = 2,
        kClosed = 8,
    };

    // Null for a directory.
    MemoryFileData* data;
    DateTime modificationTime;
    int32_t state;
    uint32_t flags;
    // The data is shared with another node and is copied before this node is written.
    bool shared;
    // The path as created, kept only when it differs from the key.
    EngineString displayPath;
};

class MemoryFileSystem : public FileSystemBackend
{
public:
    explicit MemoryFileSystem(const char* root);
    ~MemoryFileSystem() override;

    // The file at path takes the buffer as its bytes (freed with them when takeOwnership).
    bool AddFileFromMemory(const char* path, void* buffer, uint64_t size, bool takeOwnership);
    bool IsEmpty();
    // The file's bytes stay in place, and the file system locked, until UnlockFileData on the
    // same thread.
    bool LockFileData(const char* path, void** data, uint64_t* size);
    void UnlockFileData(const char* path, void* data);
    int GetFileDataRefCount(const char* path);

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

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    void ReleaseEntry(FileEntry& entry) override {}
    const char* GetName() override { return "Memory"; }
    bool GetParentPath(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagSet(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry&) override { return false; }
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool QueryStorageInfo(FileEntry&, FileInfoRecord&) override { return false; }
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateEmptyFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool DeleteTree(FileEntry&) override { return false; }
    bool ResolveRealPath(FileEntry&, FileEntry&) override { return false; }
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool Copy(FileEntry& source, FileEntry& destination) override;
    bool Move(FileEntry& source, FileEntry& destination) override;
    FileInfoRecord GetInfoRecord(FileEntry& entry) override;
    bool ExistsUnlessSkipped(FileEntry&, bool) override { return false; }
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags) override;
    bool Touch(FileEntry& entry) override;
    bool Exists(FileEntry& entry) override;
    bool ResolvesRelativePaths(const char*) override { return false; }

    // The tree key of a path: below the root, without leading slashes or one trailing slash, lower case.
    EngineString GetKey(const char* path) const;
    const EngineString& GetRoot() const { return m_Root; }

private:
    struct Record
    {
        EngineString key;
        MemoryFileNode* node;
    };

    // Index of the first key not below key (byte order).
    size_t LowerBound(const EngineString& key) const;
    MemoryFileNode* FindNode(const EngineString& key) const;
    MemoryFileNode* FindNodeForPath(const char* path) const { return FindNode(GetKey(path)); }
    MemoryFileNode* FindOrCreateNode(const char* path, bool asDirectory);
    void FreeNode(MemoryFileNode* node);
    void RemoveAt(size_t index);
    bool EnumerateLocked(const char* path, FileEntryInfoList& out, bool recursive, uint32_t flags);

    Mutex m_Mutex;
    EngineString m_Root;
    dynamic_array<Record> m_Records;
    size_t m_EntryCount;
};
