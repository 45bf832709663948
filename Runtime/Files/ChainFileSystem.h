// The chain back end: several back ends behind one, asked the most recently added first.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Files/FileSystemBackend.h"

// Does not own its members.
class ChainFileSystem : public FileSystemBackend
{
public:
    // The label applies to the storage of the member array, not to the members.
    ChainFileSystem() : m_Members(kMemFile) {}
    // Frees the array only; the back ends it points to are left alone.
    ~ChainFileSystem() override {}

    void AddMember(FileSystemBackend* backend);
    // Replaces whatever was there, so the count is 1 afterwards.
    void SetOnlyMember(FileSystemBackend* backend);
    // Every occurrence; the others keep their order.
    void RemoveMember(FileSystemBackend* backend);
    void ClearMembers();
    // A back end added twice counts twice.
    size_t GetMemberCount() const { return m_Members.size(); }

    // On success the entry's back end pointers name a member and no longer the chain.
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
    // An entry that a member opened goes to that member directly: these answer only for entries never opened.
    bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead) override { *bytesRead = 0; return false; }
    // The count is set to zero even on failure, so a caller that looks only at it sees that
    // nothing was transferred.
    bool Read(FileEntry&, uint64_t, void*, uint64_t* bytesRead) override { *bytesRead = 0; return false; }
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    // True because an entry still attached to the chain has nothing open to release.
    bool Close(FileEntry&) override { return true; }
    bool Seek(FileEntry&, int64_t, SeekOrigin) override { return false; }
    uint64_t Tell(FileEntry&) override { return 0; }
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    // Unlike Tell and Seek this needs no open file: the size is asked of the member that has the
    // path.
    uint64_t GetSize(FileEntry& entry) override;

    bool HandlesPath(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void AttachEntry(FileEntry& entry) override;
    // The chain keeps no data of its own in an entry, so there is nothing to release.
    void ReleaseEntry(FileEntry&) override {}
    const char* GetName() override { return "Chain"; }
    bool GetParentPath(const char* path, EngineString& out) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntry& entry) override;
    bool IsFlagSet(FileEntry& entry) override;
    bool IsSymbolicLink(FileEntry& entry) override;
    DateTime GetModificationTime(FileEntry& entry) override;
    bool IsLocked(FileEntry& entry) override;
    bool QueryStorageInfo(FileEntry& entry, FileInfoRecord& out) override;
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateEmptyFile(FileEntry& entry) override;
    bool CreateDirectory(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    // Members receive this as their Delete with recursive set; their own DeleteTree is not called
    // by the chain.
    bool DeleteTree(FileEntry& entry) override { return Delete(entry, true); }
    bool ResolveRealPath(FileEntry& entry, FileEntry& out) override;
    bool Lock(FileEntry& entry, FileLockMode mode) override;
    bool Copy(FileEntry& source, FileEntry& destination) override;
    bool Move(FileEntry& source, FileEntry& destination) override;
    FileInfoRecord GetInfoRecord(FileEntry& entry) override;
    bool ExistsUnlessSkipped(FileEntry& entry, bool skip) override;
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void* context, uint32_t flags) override;
    // Not offered to the members; the answer is false whatever they could do.
    bool Touch(FileEntry&) override { return false; }
    bool Exists(FileEntry& entry) override;

private:
    // The member that has the entry, first in trial order; null when none.
    FileSystemBackend* FindMemberWith(FileEntry& entry);

    // In order of addition and walked backwards by every search, so the order of this array is the
    // search priority. The pointers must stay valid while they are listed.
    dynamic_array<FileSystemBackend*> m_Members;
};
