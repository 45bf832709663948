// Defaults of the back-end contract, the system error translation and the enumeration list.
#include "Runtime/Files/FileSystemBackend.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cerrno>
#include <cstring>
#include <new>

// Supplies the behaviour a back end gets when it does not override an optional operation, along
// with the mapping from errno values to file errors and the growing list that enumeration fills.
// Most unsupported operations fail through one helper that marks the entry, while a few fail
// silently. The platform class adds the slash-based path rules for local back ends and takes its
// base for relative paths from the process-wide current directory. The list hands out elements
// from fixed-size blocks, so growth never moves an element already returned.
FileError TranslateSystemFileError(int systemError)
{
    switch (systemError)
    {
        case 0: return kFileErrorNone;
        case EPERM: return kFileErrorAccessDenied;
        case ENOENT: return kFileErrorNotFound;
        // EPERM and EACCES both become access denied, so callers cannot tell them apart
        // afterwards. An unlisted code such as EEXIST ends up as kFileErrorOther.
        case EACCES: return kFileErrorAccessDenied;
        case EXDEV: return kFileErrorCrossDevice;
        default: return kFileErrorOther;
    }
}

// Gives the one-line defaults a single way to fail: the error is left on the entry and the result
// is false.
static bool NotSupported(FileEntry& entry)
{
    entry.lastError = kFileErrorNotSupported;
    return false;
}

bool FileSystemBackend::GetParentPath(const char*, EngineString&) { return false; }
const char* FileSystemBackend::GetFileName(const char*) { return nullptr; }
bool FileSystemBackend::IsFlagSet(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemBackend::IsSymbolicLink(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemBackend::IsReadOnly(FileEntry& entry) { return NotSupported(entry); }
DateTime FileSystemBackend::GetModificationTime(FileEntry& entry)
{
    // An empty DateTime alone does not say that the query failed; the caller has to look at
    // lastError.
    entry.lastError = kFileErrorNotSupported;
    return DateTime();
}
bool FileSystemBackend::IsLocked(FileEntry& entry) { return NotSupported(entry); }
// This default and the next two leave lastError untouched, so after a false answer it may still
// hold the result of an earlier operation.
bool FileSystemBackend::QueryStorageInfo(FileEntry&, FileInfoRecord&) { return false; }
bool FileSystemBackend::SetFileFlags(FileEntry&, uint32_t, uint32_t) { return false; }
bool FileSystemBackend::CreateEmptyFile(FileEntry&) { return false; }
bool FileSystemBackend::DeleteTree(FileEntry& entry)
{
    // Dispatches to the derived class's Delete. Since its answer is dropped, a failure can show
    // only in what that call leaves on the entry.
    Delete(entry, true);
    return true;
}
bool FileSystemBackend::ResolveRealPath(FileEntry& entry, FileEntry&) { return NotSupported(entry); }
bool FileSystemBackend::Lock(FileEntry& entry, FileLockMode) { return NotSupported(entry); }
bool FileSystemBackend::SetReadOnly(FileEntry& entry, bool) { return NotSupported(entry); }
// Copy and Move report on the source entry; the destination is not touched.
bool FileSystemBackend::Copy(FileEntry& source, FileEntry&) { return NotSupported(source); }
bool FileSystemBackend::Move(FileEntry& source, FileEntry&) { return NotSupported(source); }
FileInfoRecord FileSystemBackend::GetInfoRecord(FileEntry&)
{
    // All fields are zero and no error is set, so callers cannot tell this from a real record of
    // zeros.
    FileInfoRecord record = {};
    return record;
}
// Fails even when skip is true, and sets the error in both cases; the platform override below
// treats skip differently.
bool FileSystemBackend::ExistsUnlessSkipped(FileEntry& entry, bool) { return NotSupported(entry); }
bool FileSystemBackend::Touch(FileEntry& entry) { return NotSupported(entry); }
bool FileSystemBackend::UnsupportedQuery(FileEntry& entry) { return NotSupported(entry); }
// With false, FileSystem::ToAbsolutePath passes over this back end for a path it does not consider
// absolute.
bool FileSystemBackend::ResolvesRelativePaths(const char*) { return false; }

EngineString PlatformFileSystemBackend::GetManagedFolder() { return EngineString(); }
EngineString PlatformFileSystemBackend::GetDataFolder() { return EngineString(); }
// Virtual call, so a back end that overrides only GetApplicationPath gets a matching executable
// path.
EngineString PlatformFileSystemBackend::GetExecutablePath() { return GetApplicationPath(); }
EngineString PlatformFileSystemBackend::GetCacheFolder() { return EngineString(); }
EngineString PlatformFileSystemBackend::GetUserDataFolder() { return EngineString(); }
EngineString PlatformFileSystemBackend::GetUserConfigFolder() { return EngineString(); }
EngineString PlatformFileSystemBackend::GetLastErrorText() { return EngineString(); }
bool PlatformFileSystemBackend::IsPlatformFlagSet() { return false; }
bool PlatformFileSystemBackend::GetFreeDiskSpace(const char*, uint64_t*) { return false; }

// Claims every path, so once mounted it would end FindBackend's backward search before any older
// back end is asked.
bool PlatformFileSystemBackend::HandlesPath(const char*) { return true; }
bool PlatformFileSystemBackend::IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }
EngineString PlatformFileSystemBackend::ToAbsolutePath(const char* path)
{
    if (IsAbsolutePath(path))
        return EngineString(path);
    // A null path is joined as an empty one. FileSystemToAbsolutePath applies the same rule when
    // no file system object exists, so keep the two in step.
    return JoinPath(EngineString::MakeReference(GetCurrentDirectoryText()), EngineString::MakeReference(path != nullptr ? path : ""));
}
void PlatformFileSystemBackend::AttachEntry(FileEntry& entry)
{
    // One object serves both roles: path operations and the reading and writing of the open file.
    entry.resolvingBackend = this;
    entry.ioBackend = this;
}
// Attaching stores only two pointers to this object, so there is nothing to undo.
void PlatformFileSystemBackend::ReleaseEntry(FileEntry&) {}
bool PlatformFileSystemBackend::ExistsUnlessSkipped(FileEntry& entry, bool skip)
{
    // With skip set, the answer is false without calling Exists, and lastError stays as it was.
    return skip ? false : Exists(entry);
}
bool PlatformFileSystemBackend::ResolvesRelativePaths(const char*) { return true; }

FileEntryInfoList::FileEntryInfoList(MemLabel label)
    : m_Blocks(nullptr), m_BlockCount(0), m_BlockCapacity(0), m_Count(0), m_Label(label)
{
}

FileEntryInfoList::~FileEntryInfoList()
{
    Clear();
}

// Returns null when memory runs out, with the element count unchanged. A returned pointer stays
// valid until Clear, because only the table of block pointers is ever reallocated.
FileEntryInfo* FileEntryInfoList::Append()
{
    size_t block = m_Count / kBlockSize;
    // Elements are added one at a time, so this holds exactly when every block is full, including
    // the empty list, where both sides are 0.
    if (block == m_BlockCount)
    {
        if (m_BlockCount == m_BlockCapacity)
        {
            // The table grows 4, 8, 16 and so on, which keeps pointer copies rare.
            size_t capacity = m_BlockCapacity == 0 ? 4 : m_BlockCapacity * 2;
            FileEntryInfo** blocks = static_cast<FileEntryInfo**>(KavriMalloc(capacity * sizeof(FileEntryInfo*),
                kDefaultMemoryAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (blocks == nullptr)
                return nullptr;
            if (m_Blocks != nullptr)
            {
                std::memcpy(blocks, m_Blocks, m_BlockCount * sizeof(FileEntryInfo*));
                KavriFree(m_Blocks, m_Label);
            }
            m_Blocks = blocks;
            m_BlockCapacity = capacity;
        }
        FileEntryInfo* elements = static_cast<FileEntryInfo*>(KavriMalloc(kBlockSize * sizeof(FileEntryInfo),
            kDefaultMemoryAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        // A table enlarged just above is kept and remains consistent, so a later Append can simply
        // try again.
        if (elements == nullptr)
            return nullptr;
        m_Blocks[m_BlockCount++] = elements;
    }
    FileEntryInfo* element = &m_Blocks[block][m_Count % kBlockSize];
    // The block is raw memory, so each element is constructed only when it is handed out.
    new (element) FileEntryInfo();
    ++m_Count;
    return element;
}

// Frees the blocks without running element destructors, so FileEntryInfo must not own anything
// that needs one. Pointers from Append become invalid.
void FileEntryInfoList::Clear()
{
    for (size_t i = 0; i < m_BlockCount; ++i)
        KavriFree(m_Blocks[i], m_Label);
    if (m_Blocks != nullptr)
        KavriFree(m_Blocks, m_Label);
    // Resetting everything makes the list reusable and lets the destructor call Clear again
    // without freeing twice.
    m_Blocks = nullptr;
    m_BlockCount = 0;
    m_BlockCapacity = 0;
    m_Count = 0;
}
