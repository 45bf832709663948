// The mount point of "archive:/" paths: hands each entry on to a redirect target's back end or
// to the archive file system that knows the files inside loaded archives.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Threads/Mutex.h"

class ArchiveFileSystem;
class ArchiveStorageReader;

struct ArchiveRedirectKeyHash
{
    uint32_t operator()(const EngineString& key) const;
};

class ArchiveRedirectFileSystem : public FileSystemBackend
{
public:
    static constexpr uint32_t kKeyHashSeed = 0x8F37154B;
    // Redirects followed for one entry at most: a table whose targets lead back into it must not
    // make resolution loop for ever.
    static constexpr int kMaxRedirectHops = 16;

    ArchiveRedirectFileSystem(MemLabel label, const char* root);
    ~ArchiveRedirectFileSystem() override;

    bool MountArchive(ArchiveStorageReader* archive);
    bool UnmountArchive(ArchiveStorageReader* archive);
    bool MountArchiveFile(const char* path);
    bool UnmountArchiveFile(const char* path);
    void AddRedirect(const char* path, const char* targetPath);
    void RemoveRedirect(const char* path);
    void EnsureMounted();
    void UnmountIfUnused();
    // The key of a path: the text after the root and the slashes that follow it; else the path.
    EngineString StripRoot(const char* path) const;

    bool IsMounted();
    ArchiveFileSystem* GetArchiveFileSystem() { return m_ArchiveFileSystem; }
    int GetRedirectCount();

    bool Open(FileEntry&, FileOpenMode, uint32_t) override { return false; }
    bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead) override { *bytesRead = 0; return false; }
    bool Read(FileEntry&, uint64_t, void*, uint64_t* bytesRead) override { *bytesRead = 0; return false; }
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Close(FileEntry&) override { return false; }
    bool Seek(FileEntry&, int64_t, SeekOrigin) override { return false; }
    uint64_t Tell(FileEntry&) override { return 0; }
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileEntry&) override { return 0; }

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    // Hands the entry over: it never stays attached here.
    void AttachEntry(FileEntry& entry) override;
    void ReleaseEntry(FileEntry&) override {}
    const char* GetName() override { return "ArchiveRedirect"; }
    bool IsDirectory(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Enumerate(FileEntry&, FileEntryInfoList&, bool, void*, uint32_t) override { return false; }
    bool Exists(FileEntry&) override { return false; }

private:
    void MountLocked();
    void UnmountCheckLocked();
    bool CreateArchiveFileSystemLocked();

    HashMap<EngineString, EngineString, ArchiveRedirectKeyHash> m_Redirects;
    ArchiveFileSystem* m_ArchiveFileSystem;
    EngineString m_Root;
    bool m_Mounted;
    MemLabel m_Label;
    // Guards the table, the archive file system pointer and the mounted flag.
    Mutex m_Mutex;
};

// Made on first use from any thread (root "archive:/"); destroyed by a runtime cleanup.
ArchiveRedirectFileSystem* GetArchiveRedirectFileSystem();
// The runtime cleanup's work: destroys the instance (when made) and clears the global pointer.
void DestroyArchiveRedirectFileSystem();
