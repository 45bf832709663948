// FileHandle and File over the back-end contract, and the whole-file functions.
#include "Runtime/Files/File.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Turns file calls into calls on the I/O back end named by a file's entry, and builds whole-file
// reads, writes and copies on top. FileHandle forwards to the back end through its own copy of the
// entry; File owns an entry and a handle on the heap, and adds a retrying open and a running
// position. The whole-file functions bypass File and put a FileHandle on the stack, so its
// destructor closes the file on the early returns as well.
void SleepBetweenAttempts(double seconds) { Thread::Sleep(seconds); }
// Shared by every File: OpenEntry pauses through this pointer, so a replacement stays in force
// until the setter is called again.
void (*s_RetrySleep)(double seconds) = SleepBetweenAttempts;
}

void SetFileOpenRetrySleepFunctionForTests(void (*sleep)(double seconds))
{
    s_RetrySleep = sleep != nullptr ? sleep : SleepBetweenAttempts;
}

FileHandle::FileHandle() : m_Open(false) {}

FileHandle::~FileHandle()
{
    // The flag is still set after an explicit Close, so the back end is then asked a second time.
    // The accessor adapter, for one, answers true because it finds the entry's handle already 0.
    if (m_Open && m_Entry.ioBackend != nullptr)
        m_Entry.ioBackend->Close(m_Entry);
    // Must follow the close, which still needs the entry's back end and handle.
    m_Entry.Clear();
}

bool FileHandle::Open(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileEntry entry(path);
    return OpenEntry(entry, mode, flags);
}

bool FileHandle::OpenEntry(const FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // The back end works on this copy, so a handle value it stores while opening does not reach
    // the caller's entry.
    m_Entry = entry;
    // Set before the back end answers: the destructor closes a failed open as well, harmlessly.
    m_Open = true;
    if (m_Entry.ioBackend == nullptr)
        return false;
    return m_Entry.ioBackend->Open(m_Entry, mode, flags);
}

bool FileHandle::Read(uint64_t count, void* buffer, uint64_t* bytesRead)
{
    // Without a back end the count is not written, so callers set it to 0 beforehand, as
    // File::Read does.
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->Read(m_Entry, count, buffer, bytesRead);
}

bool FileHandle::ReadAt(uint64_t position, uint64_t count, void* buffer, uint64_t* bytesRead)
{
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->ReadAt(m_Entry, position, count, buffer, bytesRead);
}

bool FileHandle::Write(uint64_t count, const void* data, uint64_t* bytesWritten)
{
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->Write(m_Entry, count, data, bytesWritten);
}

bool FileHandle::WriteAt(uint64_t position, uint64_t count, const void* data, uint64_t* bytesWritten)
{
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->WriteAt(m_Entry, position, count, data, bytesWritten);
}

bool FileHandle::Seek(int64_t offset, SeekOrigin origin)
{
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->Seek(m_Entry, offset, origin);
}

uint64_t FileHandle::Tell()
{
    // 0 can mean the start of the file as well as a missing back end.
    return m_Entry.ioBackend != nullptr ? m_Entry.ioBackend->Tell(m_Entry) : 0;
}

bool FileHandle::SetLength(uint64_t length)
{
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->SetLength(m_Entry, length);
}

uint64_t FileHandle::GetSize()
{
    return m_Entry.ioBackend != nullptr ? m_Entry.ioBackend->GetSize(m_Entry) : 0;
}

bool FileHandle::Close()
{
    if (!m_Open)
        return true;
    return m_Entry.ioBackend != nullptr && m_Entry.ioBackend->Close(m_Entry);
}

File::File() : m_Entry(nullptr), m_Handle(nullptr), m_Position(0), m_Path(kMemString), m_Spare(0) {}

File::~File()
{
    Close();
    m_Path.Destroy();
}

bool File::Open(const EngineString& path, FileOpenMode mode, uint32_t flags)
{
    // Made absolute here because FileHandle and FileEntry take the path as given.
    EngineString absolute = FileSystemToAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    return OpenEntry(entry, mode, flags);
}

bool File::OpenEntry(const FileEntry& entry, FileOpenMode mode, uint32_t flags)
{
    // A File can be opened again while open: the old entry and handle are dropped first, and the
    // position restarts at 0.
    if (m_Entry != nullptr)
    {
        KAVRI_DELETE(m_Entry, kMemResource);
        m_Entry = nullptr;
    }
    if (m_Handle != nullptr)
    {
        m_Handle->Close();
        KAVRI_DELETE(m_Handle, kMemResource);
        m_Handle = nullptr;
    }
    m_Position = 0;

    m_Entry = KAVRI_NEW(FileEntry, kMemResource)(entry);
    m_Handle = KAVRI_NEW(FileHandle, kMemResource)();
    // Out of memory (already reported): the file cannot be opened.
    if (m_Entry == nullptr || m_Handle == nullptr)
    {
        // Close copes with a half-made pair: it deletes an entry that has no handle, and a handle
        // that was never opened closes without a report.
        Close();
        return false;
    }
    // With the retry flag a file that stays unavailable costs five attempts and four pauses, 4 x
    // 0.2 = 0.8 seconds at the default sleep; without it there is one attempt and no pause.
    int attempts = (flags & kRetryOpenFlag) != 0 ? 5 : 1;
    for (int attempt = 1;; ++attempt)
    {
        // The retry flag is used up here; the back end receives 0 for its flags.
        if (m_Handle->OpenEntry(*m_Entry, mode, 0))
            return true;
        // Tested before the pause, so the last failure returns at once.
        if (attempt == attempts)
            break;
        s_RetrySleep(0.2);
    }
    Close();
    return false;
}

uint64_t File::Read(void* buffer, uint32_t count)
{
    uint64_t bytesRead = 0;
    // A failed read counts as 0 bytes even if the back end had stored a partial count, so the
    // position stays put.
    if (m_Handle == nullptr || !m_Handle->Read(count, buffer, &bytesRead))
        bytesRead = 0;
    m_Position += bytesRead;
    return bytesRead;
}

uint64_t File::ReadAt(uint64_t position, void* buffer, uint32_t count)
{
    uint64_t bytesRead = 0;
    if (m_Handle == nullptr || !m_Handle->ReadAt(position, count, buffer, &bytesRead))
        bytesRead = 0;
    // Positioned calls move the running position too: reading 10 bytes at 100 leaves it at 110,
    // and a failed read leaves it at 100.
    m_Position = position + bytesRead;
    return bytesRead;
}

bool File::Write(const void* data, uint32_t count)
{
    uint64_t written = 0;
    bool ok = m_Handle != nullptr && m_Handle->Write(count, data, &written);
    // Added before success is judged, so a partial write still moves the position; when closed,
    // written is still 0.
    m_Position += written;
    return ok && written == count;
}

bool File::WriteAt(uint64_t position, const void* data, uint32_t count)
{
    uint64_t written = 0;
    bool ok = m_Handle != nullptr && m_Handle->WriteAt(position, count, data, &written);
    m_Position = position + written;
    return ok && written == count;
}

uint64_t File::GetSize()
{
    // Asked of the entry, not of the open handle.
    return m_Entry != nullptr ? FileEntryGetSize(*m_Entry) : 0;
}

bool File::SetLength(uint64_t length)
{
    return m_Handle != nullptr && m_Handle->SetLength(length);
}

bool File::Lock(FileLockMode mode)
{
    return m_Entry != nullptr && FileEntry::LockInto(*m_Entry, mode, nullptr);
}

bool File::Close()
{
    if (m_Handle == nullptr)
    {
        if (m_Entry != nullptr)
        {
            KAVRI_DELETE(m_Entry, kMemResource);
            m_Entry = nullptr;
        }
        return true;
    }
    // The answer is kept in a local because the handle is deleted before it is returned.
    bool closed = m_Handle->Close();
    if (!closed)
    {
        EngineString message("Closing file ");
        // The path comes from the handle's entry, so the message has to be built before the
        // deletes below.
        message.Append(m_Handle->GetEntry().path);
        ErrorString(message.c_str());
    }
    if (m_Entry != nullptr)
        KAVRI_DELETE(m_Entry, kMemResource);
    KAVRI_DELETE(m_Handle, kMemResource);
    m_Entry = nullptr;
    m_Handle = nullptr;
    m_Spare = 0;
    return closed;
}

namespace
{
// Opens the absolute form of path for reading; size is taken before the open, as the read relies on it.
bool OpenForWholeRead(FileHandle& handle, const EngineString& path, uint64_t& size)
{
    EngineString absolute = FileSystemToAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    size = FileEntryGetSize(entry);
    return handle.OpenEntry(entry, kFileOpenRead, 0);
}
}

namespace
{
// Opens the file, refuses 4 GiB or more (one buffer cannot hold it), asks `resize` for a buffer of
// the file's size and fills it; `discard` undoes the buffer when the read comes up short.
template<typename Resize, typename Discard>
bool ReadWholeFileInto(const EngineString& path, Resize resize, Discard discard)
{
    FileHandle handle;
    uint64_t fullSize = 0;
    if (!OpenForWholeRead(handle, path, fullSize))
        return false;
    // The largest size accepted is 0xFFFFFFFE. Returning here leaves the closing to the handle's
    // destructor and has not yet touched the caller's buffer.
    if (fullSize >= 0xFFFFFFFFull)
        return false;
    uint32_t size = static_cast<uint32_t>(fullSize);
    // Called for an empty file too, so that old contents of the output do not survive a successful
    // read.
    void* buffer = resize(size);
    if (size == 0)
    {
        handle.Close();
        return true;
    }
    uint64_t bytesRead = 0;
    bool ok = handle.Read(size, buffer, &bytesRead);
    handle.Close();
    // A file that shrank after its size was taken ends here: with 100 bytes expected and 60 read,
    // the buffer is discarded instead of being returned partly filled.
    if (!ok || bytesRead < size)
    {
        discard();
        return false;
    }
    return true;
}
}

bool ReadWholeFile(EngineString& out, const EngineString& path)
{
    return ReadWholeFileInto(path,
        [&out](uint32_t size) -> void* { out.resize(size); return out.GetMutableData(); },
        [&out]() { out.Destroy(); });
}

bool ReadWholeFileToArray(dynamic_array<uint8_t, 0>& out, const EngineString& path)
{
    return ReadWholeFileInto(path,
        [&out](uint32_t size) -> void* {
            // An array that only refers to outside memory lets go of it first, so the file's bytes
            // go into storage of its own.
            if (!out.owns_data())
                out.clear_dealloc();
            // The new bytes need no clearing, since the read either fills them all or the array is
            // discarded.
            out.resize_uninitialized(size);
            return out.data();
        },
        [&out]() { out.clear_dealloc(); });
}

bool WriteWholeFile(const void* data, uint32_t size, const EngineString& path)
{
    EngineString absolute = FileSystemToAbsolutePath(path);
    FileHandle handle;
    FileEntry entry(absolute.c_str());
    if (!handle.OpenEntry(entry, kFileOpenWrite, 0))
        return false;
    uint64_t written = 0;
    bool ok = handle.Write(size, data, &written);
    handle.Close();
    return ok;
}

bool ReadFileRange(const EngineString& path, void* buffer, uint64_t position, uint32_t size)
{
    FileHandle handle;
    if (!handle.Open(path.c_str(), kFileOpenRead, 0))
        return false;
    uint64_t bytesRead = 0;
    bool ok = handle.ReadAt(position, size, buffer, &bytesRead);
    handle.Close();
    return ok;
}

bool CopyFileContents(FileHandle& input, FileHandle& output)
{
    const uint64_t kCopyBufferLimit = 65536;
    uint64_t size = input.GetSize();
    if (size == 0)
    {
        output.Close();
        input.Close();
        return true;
    }
    // A small file gets a buffer of just its size. A file of 150000 bytes uses 65536 and is copied
    // in pieces of up to 65536, 65536 and 18928.
    size_t bufferSize = static_cast<size_t>(size < kCopyBufferLimit ? size : kCopyBufferLimit);
    void* buffer = KAVRI_MALLOC(kMemTempAlloc, bufferSize);
    uint64_t total = 0;
    // Out of memory (already reported): nothing is copied.
    bool ok = buffer != nullptr;
    for (;;)
    {
        uint64_t bytesRead = 0;
        // A failed read leaves the loop without clearing ok; the comparison of total with size
        // below then turns the result false.
        if (!input.Read(bufferSize, buffer, &bytesRead))
            break;
        uint64_t written = 0;
        if (!output.Write(bytesRead, buffer, &written))
        {
            ok = false;
            break;
        }
        total += written;
        // The total is compared with the whole input size, so the input has to stand at its start
        // when passed in.
        if (total == size)
            break;
    }
    // The output is closed before success is decided, because a failing close also makes the copy
    // fail.
    if (ok)
        ok = output.Close() && total == size;
    KAVRI_FREE(kMemTempAlloc, buffer);
    // After a failed write this is the output's first close; after a full copy it only asks the
    // back end again.
    output.Close();
    input.Close();
    return ok;
}
