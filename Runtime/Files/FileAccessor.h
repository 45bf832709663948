// The per-open-file object of back ends that keep no system handle (memory files, files inside
// archives, managed streams), the memory and archive accessors, and stand-alone entries over one.
#pragma once

#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class MemoryFileData;
class ArchiveStorage;

// No accessor reports a failure itself: each answers false (or 0), with the out-counts zeroed,
// and the entry over it records the error.
class FileAccessor
{
public:
    virtual ~FileAccessor() {}

    virtual bool IsOpen() = 0;
    // Drops the accessor's hold on its data; closing a closed accessor succeeds.
    virtual bool Close() = 0;
    // False when closed, when the mode forbids it or (reads) the position lies beyond the end.
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) = 0;
    // False (position unchanged) when the target lies beyond the end.
    virtual bool Seek(int64_t offset, SeekOrigin origin) = 0;
    virtual uint64_t Tell() = 0;
    // False when closed or read-only.
    virtual bool SetLength(uint64_t length) = 0;
    // 0 when closed.
    virtual uint64_t GetSize() = 0;
    // Whether the bytes can be had without blocking on a producer; nothing asks yet.
    virtual bool IsDirectlyReadable() = 0;
};

class MemoryFileAccessor : public FileAccessor
{
public:
    // With null data a new empty chunked store is made and taken; otherwise one reference is taken.
    MemoryFileAccessor(MemLabel label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFileAccessor() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override;
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) override { return WriteAt(m_Position, size, buffer, bytesWritten); }
    bool Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t Tell() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t GetSize() override;
    bool IsDirectlyReadable() override { return true; }

    MemoryFileData* GetData() { return m_Data; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    MemLabel m_Label;
    uint64_t m_Position;
};

// One file inside an archive: a byte range of the archive's storage.
struct ArchiveNode
{
    uint64_t offset;
    uint64_t size;
};

class ArchiveFileAccessor : public FileAccessor
{
public:
    // Takes one reference to the storage and one use of it.
    ArchiveFileAccessor(ArchiveStorage* storage, const ArchiveNode& node);
    ~ArchiveFileAccessor() override;

    bool IsOpen() override { return m_Storage != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Write(uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Seek(int64_t offset, SeekOrigin origin) override;
    uint64_t Tell() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t GetSize() override { return m_Node.size; }
    bool IsDirectlyReadable() override { return true; }

private:
    ArchiveStorage* m_Storage;
    ArchiveNode m_Node;
    uint64_t m_Position;
};

// The target of Seek: offset from the start (any origin but Current and End), from the position,
// or counted back from the end. False when the target lies beyond size.
bool ComputeAccessorSeekTarget(int64_t offset, SeekOrigin origin, uint64_t position, uint64_t size, uint64_t* target);

// A stand-alone entry whose I/O goes to the accessor (opened already: its handle holds the
// accessor). With ownsAccessor the accessor is destroyed with label when the entry goes away.
// The entry must be empty on entry; false (entry left empty, an owned accessor destroyed) when
// the adapter cannot be made (out of memory).
bool MakeAccessorFileEntry(FileEntry& out, MemLabel label, FileAccessor* accessor, bool ownsAccessor);
// Over a new contiguous store that wraps buffer (freed with the store when takeOwnership); false
// (entry left empty) when the store or the accessor cannot be made.
bool MakeMemoryBufferFileEntry(FileEntry& out, MemLabel label, void* buffer, uint64_t size, bool takeOwnership);
// Over a given store (one more reference is taken); false (entry left empty, no reference kept)
// when the accessor cannot be made.
bool MakeMemoryDataFileEntry(FileEntry& out, MemLabel label, MemoryFileData* data);
