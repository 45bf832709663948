// FileEntry: resolution through the file system, the copy and release rules, and the forwarders
// that ask an entry's back end one question.
#include "Runtime/Files/FileEntryData.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

// Overwrites the fields without releasing anything, so an attached entry must go through
// ReleaseEntry first. The path and its cut flag are left to the caller.
static void ClearEntryFields(FileEntry& entry)
{
    entry.resolvingBackend = nullptr;
    entry.ioBackend = nullptr;
    entry.backendData = 0;
    entry.handle = 0;
    entry.lastError = kFileErrorNone;
}

// Null back ends mark the entry as unresolved; the destructor then has nothing to release.
FileEntry::FileEntry()
{
    path[0] = 0;
    pathWasCut = false;
    ClearEntryFields(*this);
}

// Delegating first is necessary: resolution looks at resolvingBackend to release an earlier
// attachment, and would otherwise read an uninitialized pointer.
FileEntry::FileEntry(const char* text) : FileEntry()
{
    Resolve(text);
}

// A copy names the same path but does not share the open handle or the back end's data. Both
// entries are released on their own, so a shared handle would be handed to ReleaseEntry twice.
FileEntry::FileEntry(const FileEntry& other)
{
    std::memcpy(path, other.path, sizeof(path));
    resolvingBackend = other.resolvingBackend;
    ioBackend = other.ioBackend;
    backendData = 0;
    handle = 0;
    lastError = kFileErrorNone;
    pathWasCut = other.pathWasCut;
    // Attaching comes last, when the back end can see a completely filled entry. The destructor,
    // an assignment, a new resolution or Clear later makes the matching ReleaseEntry call.
    if (resolvingBackend != nullptr)
        resolvingBackend->AttachEntry(*this);
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    // Assigning an entry to itself would otherwise release it and set its handle to zero.
    if (&other == this)
        return *this;
    // The old back end must see the entry with its old path and handle, so this precedes the
    // overwriting.
    if (resolvingBackend != nullptr)
        resolvingBackend->ReleaseEntry(*this);
    std::memcpy(path, other.path, sizeof(path));
    resolvingBackend = other.resolvingBackend;
    ioBackend = other.ioBackend;
    backendData = 0;
    handle = 0;
    // The error is not carried over: a copied entry starts without one, so code that needs it must
    // copy lastError separately, as CopyAndDelete does.
    lastError = kFileErrorNone;
    pathWasCut = other.pathWasCut;
    if (resolvingBackend != nullptr)
        resolvingBackend->AttachEntry(*this);
    return *this;
}

FileEntry::~FileEntry()
{
    if (resolvingBackend != nullptr)
        resolvingBackend->ReleaseEntry(*this);
}

// Null is treated as an empty path. Backslashes are converted in the stored text only; the
// caller's text is not changed.
static void CopyPathText(FileEntry& entry, const char* text)
{
    if (text == nullptr)
        text = "";
    size_t length = std::strlen(text);
    // A text of 1039 characters just fits beside its terminator. One of 1040 is stored as its
    // first 1039 and flagged as cut.
    entry.pathWasCut = length > kFileEntryMaxPathLength;
    if (entry.pathWasCut)
        length = kFileEntryMaxPathLength;
    std::memcpy(entry.path, text, length);
    entry.path[length] = 0;
    ConvertBackslashesToSlashes(entry.path);
}

void FileEntry::Resolve(const char* text)
{
    FileSystem* fileSystem = GetFileSystem();
    // Without a file system the path is still stored, and the null back end leaves the entry
    // unresolved.
    ResolveNormalized(text, fileSystem != nullptr ? fileSystem->FindBackend(text) : nullptr);
}

void FileEntry::ResolveNormalized(const char* text, FileSystemBackend* backend)
{
    // Has to come before the path is replaced, since the back end is given the entry as it was
    // attached.
    if (resolvingBackend != nullptr)
        resolvingBackend->ReleaseEntry(*this);
    // The caller's text may live inside this entry (re-resolving its own path).
    char copy[kFileEntryPathCapacity];
    bool cut = false;
    if (text == path)
    {
        std::memcpy(copy, path, sizeof(copy));
        // A path cut earlier now has exactly 1039 characters and would pass as complete when
        // measured again. The old flag is kept and merged in after the copy, so re-resolving
        // cannot lose it.
        cut = pathWasCut;
        text = copy;
    }
    CopyPathText(*this, text);
    pathWasCut = pathWasCut || cut;
    // Runs before AttachEntry because it would wipe what the back end stores in these fields. With
    // a null back end they stay empty.
    ClearEntryFields(*this);
    if (backend != nullptr)
        backend->AttachEntry(*this);
}

// Leaves resolvingBackend null, so a second Clear or the destructor does not release the entry
// again.
void FileEntry::Clear()
{
    if (resolvingBackend != nullptr)
        resolvingBackend->ReleaseEntry(*this);
    path[0] = 0;
    pathWasCut = false;
    ClearEntryFields(*this);
}

void ReleaseFileEntry(FileEntry& entry)
{
    entry.Clear();
}

// In this and the following forwarders the null test short-circuits, so an unresolved entry gives
// the same false as a back end that answers no.
bool FileEntryExists(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->Exists(entry); }
bool IsFileEntryLocked(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->IsLocked(entry); }
bool DeleteFileEntry(FileEntry& entry, bool recursive) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->Delete(entry, recursive); }
bool FileEntryIsDirectory(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->IsDirectory(entry); }
bool FileEntryIsFlagSet(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->IsFlagSet(entry); }
bool FileEntryIsSymbolicLink(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->IsSymbolicLink(entry); }
bool FileEntryIsReadOnly(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->IsReadOnly(entry); }
bool FileEntrySetReadOnly(FileEntry& entry, bool readOnly) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->SetReadOnly(entry, readOnly); }
bool FileEntrySetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->SetFileFlags(entry, mask, value); }
DateTime FileEntryGetModificationTime(FileEntry& entry) { return entry.resolvingBackend != nullptr ? entry.resolvingBackend->GetModificationTime(entry) : DateTime(); }
bool FileEntryTouch(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->Touch(entry); }
bool FileEntryCreateEmptyFile(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->CreateEmptyFile(entry); }
bool FileEntryCreateDirectory(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->CreateDirectory(entry); }
bool FileEntryDeleteTree(FileEntry& entry) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->DeleteTree(entry); }
bool FileEntryResolveRealPath(FileEntry& entry, FileEntry& out) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->ResolveRealPath(entry, out); }
FileInfoRecord FileEntryGetInfoRecord(FileEntry& entry)
{
    if (entry.resolvingBackend != nullptr)
        return entry.resolvingBackend->GetInfoRecord(entry);
    // Zero-initialized, so IsEmpty answers true for it.
    FileInfoRecord record = {};
    return record;
}
bool FileEntryExistsUnlessSkipped(FileEntry& entry, bool skip) { return entry.resolvingBackend != nullptr && entry.resolvingBackend->ExistsUnlessSkipped(entry, skip); }
uint64_t FileEntryGetSize(FileEntry& entry) { return entry.ioBackend != nullptr ? entry.ioBackend->GetSize(entry) : 0; }

bool FileEntryExistsOnLocalDisk(FileEntry& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || entry.resolvingBackend == nullptr)
        return false;
    return fileSystem->GetLocalBackend()->Exists(entry);
}

bool FileEntryQueryStorageInfo(FileEntry& entry, FileInfoRecord& out)
{
    // Filled before the checks, so the early return leaves an empty record rather than the
    // caller's old data.
    std::memset(&out, 0, sizeof(out));
    if (entry.resolvingBackend == nullptr || FileEntryExistsOnLocalDisk(entry))
        return false;
    return entry.resolvingBackend->QueryStorageInfo(entry, out);
}

// The result points into the given text and lives no longer than it. A slash wins over a
// backslash: "a/b\c" gives "b\c", and "dir/" gives an empty text.
const char* GetFileNameOfPathText(const char* text)
{
    const char* slash = std::strrchr(text, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* backslash = std::strrchr(text, '\\');
    return backslash != nullptr ? backslash + 1 : text;
}

bool FileEntry::IsExistingDirectory(FileEntry& entry)
{
    return FileEntryIsDirectory(entry) && FileEntryExists(entry);
}

// Two unresolved entries count as different back ends, so the null pointers they share are not
// followed. CopyAndDelete reads the error left in source to decide whether it may go on.
bool FileEntry::MoveWithinBackend(FileEntry& source, FileEntry& destination)
{
    if (source.resolvingBackend != nullptr && source.resolvingBackend == destination.resolvingBackend
        && source.ioBackend == destination.ioBackend)
        return source.resolvingBackend->Move(source, destination);
    source.lastError = kFileErrorCrossDevice;
    return false;
}

bool FileEntry::ToParent(FileEntry& entry)
{
    if (entry.resolvingBackend == nullptr)
        return false;
    // The parent is built in a separate string because it is derived from the path that Resolve
    // then overwrites. Resolving may give the entry another back end and drops its handle.
    EngineString parent;
    if (!entry.resolvingBackend->GetParentPath(entry.path, parent))
        return false;
    entry.Resolve(parent.c_str());
    return true;
}

// With a null handle argument the lock stays with the entry itself.
bool FileEntry::LockInto(FileEntry& entry, FileLockMode mode, FileHandle* handle)
{
    if (entry.resolvingBackend == nullptr || !entry.resolvingBackend->Lock(entry, mode))
        return false;
    if (handle != nullptr)
    {
        // The handle takes over the open lock file; this entry no longer refers to it.
        handle->m_Entry = entry;
        // The assignment above sets the handle to zero in the target, so it has to be passed on
        // explicitly.
        handle->m_Entry.handle = entry.handle;
        // Leaves one owner: otherwise the release of this entry would be given the same handle as
        // that of the FileHandle's entry.
        entry.handle = 0;
    }
    return true;
}
