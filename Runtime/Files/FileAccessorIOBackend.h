// The adapter that lets a FileAccessor act as a file entry's I/O back end, so that a memory
// buffer or a managed stream can be read through the ordinary file calls.
#pragma once

#include "Runtime/Files/FileSystemBackend.h"

#include <atomic>

class FileAccessor;

// Counts the entries attached to it; the last one released destroys the adapter (and the
// accessor when owned).
class FileAccessorIOBackend : public FileSystemBackend
{
public:
    FileAccessorIOBackend(MemLabel label, FileAccessor* accessor, bool ownsAccessor);
    ~FileAccessorIOBackend() override;

    // Succeeds while the accessor is open: the entry's handle then refers to it.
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

    bool HandlesPath(const char*) override { return false; }
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char*) override { return true; }
    void AttachEntry(FileEntry& entry) override;
    void ReleaseEntry(FileEntry& entry) override;
    const char* GetName() override { return "Accessor"; }
    bool IsDirectory(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Enumerate(FileEntry&, FileEntryInfoList&, bool, void*, uint32_t) override { return false; }
    bool Exists(FileEntry&) override;

    FileAccessor* GetAccessor() { return m_Accessor; }

private:
    static FileAccessor* AccessorOf(FileEntry& entry) { return reinterpret_cast<FileAccessor*>(entry.handle); }

    MemLabel m_Label;
    FileAccessor* m_Accessor;
    bool m_OwnsAccessor;
    std::atomic<int> m_Entries;
};
