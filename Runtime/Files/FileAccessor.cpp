// Memory and archive file accessors and the stand-alone entries built over an accessor.
#include "Runtime/Files/FileAccessor.h"

#include "Runtime/Files/ArchiveStorage.h"
#include "Runtime/Files/FileAccessorIOBackend.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

// Gives memory stores and archive ranges one file-like interface with a position, and wraps such
// an accessor in a stand-alone entry. Reads and writes without a position pass the current one to
// ReadAt or WriteAt, which move it on, so positioned and sequential calls share one position. An
// accessor holds a counted reference to its data from construction until Close, which the
// destructor also calls. The entry builders chain store, accessor and adapter, each step handing
// ownership to the next.
bool ComputeAccessorSeekTarget(int64_t offset, SeekOrigin origin, uint64_t position, uint64_t size, uint64_t* target)
{
    uint64_t value;
    // With size 13, an offset of 4 gives 4 from the start, 9 from the end, and 7 from position 3.
    // From position 3 an offset of -5 wraps far above 13 and is refused.
    if (origin == kSeekCurrent)
        value = position + uint64_t(offset);
    else if (origin == kSeekEnd)
        value = size - uint64_t(offset);
    else
        value = uint64_t(offset);
    // A target before the start wraps to a huge value and is refused like one beyond the end.
    if (value > size)
        return false;
    *target = value;
    // The end itself is a valid target: value may equal size.
    return true;
}

// ---------------------------------------------------------------------------------------------
// MemoryFileAccessor

MemoryFileAccessor::MemoryFileAccessor(MemLabel label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    // A store made here already carries the reference that Close gives back; a store passed in
    // needs one more, since its owner keeps its own.
    if (m_Data == nullptr)
        m_Data = KAVRI_NEW(ChunkedMemoryData, kMemFile)(kMemFile, ChunkedMemoryData::kDefaultChunkSize);
    else
        m_Data->Retain();
}

MemoryFileAccessor::~MemoryFileAccessor()
{
    Close();
}

bool MemoryFileAccessor::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        // Cleared so that a second Close, such as the destructor's, does not release the reference
        // twice.
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (m_Data == nullptr || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite))
        return false;
    uint64_t count = m_Data->Read(position, size, buffer);
    *bytesRead = count;
    if (count != 0)
    {
        m_Position = position + count;
        return true;
    }
    // Reading nothing at or before the end is a success with count 0, which is how the end of the
    // data shows. Beyond the end it is a failure. The position stays in both cases.
    return position <= m_Data->GetSize();
}

bool MemoryFileAccessor::WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    uint64_t count = m_Data->Write(position, size, buffer);
    *bytesWritten = count;
    m_Position = position + count;
    return true;
}

bool MemoryFileAccessor::Seek(int64_t offset, SeekOrigin origin)
{
    uint64_t target;
    if (!ComputeAccessorSeekTarget(offset, origin, m_Position, GetSize(), &target))
        return false;
    m_Position = target;
    return true;
}

bool MemoryFileAccessor::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFileAccessor::GetSize()
{
    return m_Data != nullptr ? m_Data->GetSize() : 0;
}

// ---------------------------------------------------------------------------------------------
// ArchiveFileAccessor

ArchiveFileAccessor::ArchiveFileAccessor(ArchiveStorage* storage, const ArchiveNode& node)
    : m_Storage(storage), m_Node(node), m_Position(0)
{
    if (m_Storage != nullptr)
    {
        // The reference keeps the storage object alive; the use is counted apart from it, and the
        // storage is told of its first and last use.
        m_Storage->Retain();
        m_Storage->AddUse();
    }
}

ArchiveFileAccessor::~ArchiveFileAccessor()
{
    Close();
}

bool ArchiveFileAccessor::Close()
{
    if (m_Storage != nullptr)
    {
        ArchiveStorage* storage = m_Storage;
        // Cleared first, so a repeated Close finds nothing to release.
        m_Storage = nullptr;
        // The use goes before the reference, because Release may destroy the storage.
        storage->ReleaseUse();
        storage->Release();
    }
    return true;
}

bool ArchiveFileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (m_Storage == nullptr || position > m_Node.size)
        return false;
    // Keeps the read inside this file's range, away from its neighbours in the archive. The check
    // above keeps the subtraction from wrapping: at position 10 of 13, a request for 100 becomes
    // 3.
    if (size > m_Node.size - position)
        size = m_Node.size - position;
    // Positions count from the start of the node, so its offset is added to reach the storage
    // position.
    bool ok = m_Storage->Read(m_Node.offset + position, size, buffer, bytesRead);
    if (ok)
        m_Position = position + *bytesRead;
    return ok;
}

bool ArchiveFileAccessor::Seek(int64_t offset, SeekOrigin origin)
{
    uint64_t target;
    if (!ComputeAccessorSeekTarget(offset, origin, m_Position, m_Node.size, &target))
        return false;
    m_Position = target;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stand-alone entries

bool MakeAccessorFileEntry(FileEntry& out, MemLabel label, FileAccessor* accessor, bool ownsAccessor)
{
    FileAccessorIOBackend* adapter = KAVRI_NEW(FileAccessorIOBackend, label)(label, accessor, ownsAccessor);
    if (adapter == nullptr)
    {
        if (ownsAccessor)
            KAVRI_DELETE(accessor, label);
        return false;
    }
    // The adapter starts with no entries; attaching makes out the first one, and releasing the
    // last one deletes the adapter.
    adapter->AttachEntry(out);
    out.handle = reinterpret_cast<uintptr_t>(accessor);
    out.lastError = kFileErrorNone;
    return true;
}

bool MakeMemoryBufferFileEntry(FileEntry& out, MemLabel label, void* buffer, uint64_t size, bool takeOwnership)
{
    ContiguousMemoryData* data = KAVRI_NEW(ContiguousMemoryData, label)(label, buffer, size, takeOwnership);
    if (data == nullptr)
        return false;
    bool made = MakeMemoryDataFileEntry(out, label, data);
    // Drops the creator's reference. On success the accessor's own reference keeps the store
    // alive; on failure this destroys it.
    data->Release();
    return made;
}

bool MakeMemoryDataFileEntry(FileEntry& out, MemLabel label, MemoryFileData* data)
{
    // Opened for reading only, so writes and length changes through the entry are refused.
    MemoryFileAccessor* accessor = KAVRI_NEW(MemoryFileAccessor, label)(label, data, kFileOpenRead);
    if (accessor == nullptr)
        return false;
    // The entry owns the accessor through the adapter, which also deletes it if the adapter cannot
    // be made.
    return MakeAccessorFileEntry(out, label, accessor, true);
}
