// The file-accessor adapter: entry I/O forwarded to the accessor kept in the entry's handle.
#include "Runtime/Files/FileAccessorIOBackend.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Memory/Allocation.h"

// Lets a file entry do its I/O on a FileAccessor, by keeping the accessor's pointer in the entry's
// handle. Open fills the handle, reads, writes and seeks cast it back and forward the call, and
// Close sets it to 0. Attached entries are counted, and releasing the last one deletes the
// adapter, together with the accessor if it is owned. Entries attached to one adapter share its
// accessor, and with it the position and the open state.
FileAccessorIOBackend::FileAccessorIOBackend(MemLabel label, FileAccessor* accessor, bool ownsAccessor)
    : m_Label(label), m_Accessor(accessor), m_OwnsAccessor(ownsAccessor), m_Entries(0)
{
}

FileAccessorIOBackend::~FileAccessorIOBackend()
{
    // Deleted with the adapter's own label, so an owned accessor must have been allocated with
    // that label.
    if (m_OwnsAccessor && m_Accessor != nullptr)
        KAVRI_DELETE(m_Accessor, m_Label);
}

bool FileAccessorIOBackend::Open(FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // Open does not reopen anything: once the accessor has been closed, later opens through this
    // adapter fail. Mode and flags are not consulted, so what may be written depends on the
    // accessor.
    if (m_Accessor == nullptr || !m_Accessor->IsOpen())
    {
        entry.lastError = kFileErrorOther;
        return false;
    }
    entry.handle = reinterpret_cast<uintptr_t>(m_Accessor);
    entry.lastError = kFileErrorNone;
    return true;
}

bool FileAccessorIOBackend::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileAccessor* accessor = AccessorOf(entry);
    // Handle 0 means the entry is not open. The count is zeroed here because no accessor is there
    // to do it.
    if (accessor == nullptr)
    {
        *bytesRead = 0;
        return false;
    }
    return accessor->ReadAt(position, size, buffer, bytesRead);
}

bool FileAccessorIOBackend::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FileAccessor* accessor = AccessorOf(entry);
    if (accessor == nullptr)
    {
        *bytesRead = 0;
        return false;
    }
    return accessor->Read(size, buffer, bytesRead);
}

bool FileAccessorIOBackend::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    FileAccessor* accessor = AccessorOf(entry);
    if (accessor == nullptr)
    {
        *bytesWritten = 0;
        return false;
    }
    return accessor->WriteAt(position, size, data, bytesWritten);
}

bool FileAccessorIOBackend::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    FileAccessor* accessor = AccessorOf(entry);
    if (accessor == nullptr)
    {
        *bytesWritten = 0;
        return false;
    }
    return accessor->Write(size, data, bytesWritten);
}

bool FileAccessorIOBackend::Close(FileEntry& entry)
{
    FileAccessor* accessor = AccessorOf(entry);
    // Closing an entry that is not open succeeds, which lets FileHandle's destructor close again
    // after an explicit Close.
    if (accessor == nullptr)
        return true;
    entry.handle = 0;
    // This closes the shared accessor, so another entry that still holds its pointer finds it
    // closed too. The object itself remains until the adapter goes.
    return accessor->Close();
}

bool FileAccessorIOBackend::Seek(FileEntry& entry, int64_t offset, SeekOrigin origin)
{
    FileAccessor* accessor = AccessorOf(entry);
    return accessor != nullptr && accessor->Seek(offset, origin);
}

uint64_t FileAccessorIOBackend::Tell(FileEntry& entry)
{
    FileAccessor* accessor = AccessorOf(entry);
    return accessor != nullptr ? accessor->Tell() : 0;
}

bool FileAccessorIOBackend::SetLength(FileEntry& entry, uint64_t length)
{
    FileAccessor* accessor = AccessorOf(entry);
    return accessor != nullptr && accessor->SetLength(length);
}

uint64_t FileAccessorIOBackend::GetSize(FileEntry& entry)
{
    // The size is known without an open handle: the adapter serves one accessor only.
    FileAccessor* accessor = AccessorOf(entry);
    if (accessor == nullptr)
        accessor = m_Accessor;
    return accessor != nullptr ? accessor->GetSize() : 0;
}

EngineString FileAccessorIOBackend::ToAbsolutePath(const char* path)
{
    return EngineString(path);
}

void FileAccessorIOBackend::AttachEntry(FileEntry& entry)
{
    // Relaxed order is enough for adding, as nothing is read on the strength of the new count.
    m_Entries.fetch_add(1, std::memory_order_relaxed);
    entry.resolvingBackend = this;
    entry.ioBackend = this;
}

void FileAccessorIOBackend::ReleaseEntry(FileEntry& entry)
{
    // The entry must not keep a pointer to an accessor that may be destroyed just below.
    if (entry.handle == reinterpret_cast<uintptr_t>(m_Accessor))
        entry.handle = 0;
    // fetch_sub returns the count before the subtraction, so 1 marks the last entry.
    // Acquire-release order makes the other threads' earlier work on the adapter visible before it
    // is deleted. Nothing may touch a member after this.
    if (m_Entries.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KAVRI_DELETE(this, m_Label);
}

bool FileAccessorIOBackend::Exists(FileEntry&)
{
    return m_Accessor != nullptr && m_Accessor->IsOpen();
}
