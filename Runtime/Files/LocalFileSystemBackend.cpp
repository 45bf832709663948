// The POSIX local back end and the Linux back end with case correction and per-user folders.
#include "Runtime/Files/LocalFileSystemBackend.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

namespace
{

// Carries out file operations on the local disk through POSIX calls. Stream calls use the
// descriptor that Open stores in a small heap block behind entry.handle; a handle of 0 or a failed
// open reads as -1. Queries and whole-file commands work from entry.path and need no open handle.
// Commands that would change the disk first refuse a path that was cut. The Linux class adds case
// correction when an entry is attached, and keeps per-user folders in static buffers for the life
// of the process.
int DescriptorOf(const FileEntry& entry)
{
    return entry.handle != 0 ? *reinterpret_cast<const int*>(entry.handle) : -1;
}

// A record that was cut names a shorter path (perhaps a parent folder): never change that one.
bool RefuseCutPath(FileEntry& entry)
{
    if (!entry.pathWasCut)
        return false;
    entry.lastError = kFileErrorOther;
    return true;
}

// Directories being walked, as device and inode, so that a link back into one is not followed.
struct AncestorDirectory
{
    // Both numbers are needed, since inode numbers repeat between mounted file systems.
    dev_t device;
    ino_t inode;
    // Points into the stack frame of the enclosing call, so a chain is valid only while that call
    // runs. Null marks the outermost folder.
    const AncestorDirectory* parent;
};

bool IsAncestor(const AncestorDirectory* chain, const struct stat64& status)
{
    for (; chain != nullptr; chain = chain->parent)
        if (chain->device == status.st_dev && chain->inode == status.st_ino)
            return true;
    return false;
}

bool IsLeftOut(const char* name, bool isDirectory, uint32_t flags)
{
    if (flags == 0)
        return false;
    bool hidden = name[0] == '.';
    // Exactly one kind bit applies to an entry: a folder named ".git" is tested against
    // kEnumerateSkipHiddenDirectories, and kEnumerateSkipDirectories alone does not leave it out.
    uint32_t kindBit = isDirectory ? (hidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories)
                                   : (hidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles);
    if ((flags & kindBit) != 0)
        return true;
    if ((flags & kEnumerateSkipHiddenAndBackup) != 0)
    {
        size_t length = std::strlen(name);
        // Leaves out names such as ".x", "CVS" and "notes~". The length test keeps the index from
        // going below zero.
        if (hidden || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
            return true;
    }
    if ((flags & kEnumerateSkipTemporaryFiles) != 0 && !isDirectory && EndsWithCaseInsensitive(name, ".tmp"))
        return true;
    return false;
}

// Appends to out without clearing it, each folder before its contents. If a nested folder cannot
// be opened the whole walk returns false, but the entries gathered so far stay in out.
bool EnumerateLocal(const char* path, FileEntryInfoList& out, bool recursive, uint32_t flags, const AncestorDirectory* chain)
{
    DIR* directory = opendir(path);
    if (directory == nullptr)
        return false;
    AncestorDirectory self = {0, 0, chain};
    struct stat64 selfStatus;
    if (stat64(path, &selfStatus) == 0)
    {
        self.device = selfStatus.st_dev;
        self.inode = selfStatus.st_ino;
    }
    EngineString base(path);
    // Gives one separator between folder and name: "/a" becomes "/a/", while "/" stays as it is.
    if (base.empty() || base.back() != '/')
        base.Append("/", 1);
    while (struct dirent64* item = readdir64(directory))
    {
        const char* name = item->d_name;
        // These two name the folder itself and its parent, and a recursive delete working from
        // this list would climb out of its tree.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        EngineString full(base);
        full.Append(name);
        struct stat64 status;
        // Follows links, so a link to a folder counts as a directory. A link whose target is gone
        // has no status and is listed as neither directory nor link.
        bool haveStatus = stat64(full.c_str(), &status) == 0;
        bool isDirectory = haveStatus && S_ISDIR(status.st_mode);
        struct stat64 linkStatus;
        bool isLink = lstat64(full.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
        if (!haveStatus)
            isLink = false;
        // Comes before the descent, so a folder that is left out hides everything below it as
        // well.
        if (IsLeftOut(name, isDirectory, flags))
            continue;
        FileEntryInfo* info = out.Append();
        if (info == nullptr)
            break;
        snprintf(info->path, sizeof(info->path), "%s", full.c_str());
        info->isDirectory = isDirectory;
        info->isSymbolicLink = isLink;
        info->isHidden = name[0] == '.';
        if (haveStatus)
            DateTime::FromUnixTime(static_cast<int32_t>(status.st_mtime), info->modificationTime);
        // With /a/loop linking to /a, the entry loop is listed but not entered, because the device
        // and inode of /a are already on the chain. Without this test the walk would go round
        // until the path grew too long.
        if (recursive && isDirectory && !IsAncestor(&self, status))
        {
            if (!EnumerateLocal(full.c_str(), out, recursive, flags, &self))
            {
                // Every level holds its own directory stream open during the descent, so it must
                // be closed on this early way out too.
                closedir(directory);
                return false;
            }
        }
    }
    closedir(directory);
    return true;
}

// The lock query walks a directory tree through the path functions; the chain of directories
// already on the walk lives per thread so that a link back into one ends the walk there.
thread_local const AncestorDirectory* t_LockQueryChain = nullptr;
}

LocalFileSystemBackend::LocalFileSystemBackend() : m_HomeFolder(kMemString) {}

LocalFileSystemBackend::~LocalFileSystemBackend()
{
    m_HomeFolder.Destroy();
}

// Replaces whatever the entry had open. Unless memory runs out, a handle is stored even when the
// open fails, so the caller must still call Close after a false result.
bool LocalFileSystemBackend::Open(FileEntry& entry, FileOpenMode mode, uint32_t)
{
    int descriptor = -1;
    int error = 0;
    // A cut path may still be read; for the writing modes the error is set as though the system
    // had reported it, and nothing is opened.
    if (mode != kFileOpenRead && entry.pathWasCut)
        error = ENAMETOOLONG;
    else
    {
        int systemFlags = O_RDONLY;
        switch (mode)
        {
            case kFileOpenWrite: systemFlags = O_WRONLY | O_CREAT | O_TRUNC; break;
            case kFileOpenReadWrite: systemFlags = O_RDWR; break;
            case kFileOpenAppend: systemFlags = O_WRONLY | O_CREAT | O_APPEND; break;
            default: systemFlags = O_RDONLY; break;
        }
        do
            descriptor = open64(entry.path, systemFlags, 0666);
        while (descriptor < 0 && errno == EINTR);
        // The first attempt has no O_CREAT or O_TRUNC, so an existing file keeps its bytes. The
        // second creates the file that was missing.
        if (descriptor < 0 && mode == kFileOpenReadWrite)
        {
            do
                descriptor = open64(entry.path, O_RDWR | O_CREAT | O_TRUNC, 0666);
            while (descriptor < 0 && errno == EINTR);
        }
        // errno is saved at once, because closing the old handle and allocating below can
        // overwrite it. The seek for append makes Tell report the end before the first write,
        // since O_APPEND by itself leaves the position at 0.
        if (descriptor < 0)
            error = errno;
        else if (mode == kFileOpenAppend)
            lseek64(descriptor, 0, SEEK_END);
    }
    // Close frees the old block and may set lastError, so it has to run before the new handle and
    // the new error are stored.
    if (entry.handle != 0)
        Close(entry);
    int* word = static_cast<int*>(KAVRI_MALLOC(kMemFile, sizeof(int)));
    if (word == nullptr)
    {
        // Out of memory (already reported): the descriptor has nowhere to live.
        if (descriptor >= 0)
            close(descriptor);
        entry.lastError = kFileErrorOther;
        return false;
    }
    *word = descriptor;
    entry.handle = reinterpret_cast<uintptr_t>(word);
    entry.resolvingBackend = this;
    entry.ioBackend = this;
    // Success passes 0 through the translation, so 0 must map to kFileErrorNone for Open to return
    // true.
    entry.lastError = TranslateSystemFileError(error);
    return entry.lastError == kFileErrorNone;
}

// One system call moves at most this much (the kernel's own limit per call); a larger request
// becomes a short transfer, which callers already handle, instead of being cut to its low 32 bits.
static size_t SystemCallSize(uint64_t size)
{
    const uint64_t kMaxSystemCallSize = 0x7FFFF000u;
    // A request of 0x100000001 bytes becomes 0x7FFFF000 here; its low 32 bits alone would ask for
    // 1 byte.
    return static_cast<size_t>(size < kMaxSystemCallSize ? size : kMaxSystemCallSize);
}

// End of file returns false just as a failure does, with 0 bytes, but leaves lastError as it was.
// A short read returns true, so the caller must look at bytesRead.
bool LocalFileSystemBackend::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    int descriptor = DescriptorOf(entry);
    if (descriptor < 0)
        return false;
    ssize_t result;
    do
        result = read(descriptor, buffer, SystemCallSize(size));
    while (result < 0 && errno == EINTR);
    if (result < 0)
    {
        entry.lastError = TranslateSystemFileError(errno);
        return false;
    }
    *bytesRead = static_cast<uint64_t>(result);
    return result > 0;
}

// Returns true for a partial write as well; the caller compares bytesWritten with size and sends
// the rest.
bool LocalFileSystemBackend::Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    int descriptor = DescriptorOf(entry);
    if (descriptor < 0)
        return false;
    ssize_t result;
    do
        result = write(descriptor, data, SystemCallSize(size));
    while (result < 0 && errno == EINTR);
    if (result < 0)
    {
        entry.lastError = TranslateSystemFileError(errno);
        return false;
    }
    *bytesWritten = static_cast<uint64_t>(result);
    return true;
}

// Seeks and then reads in two steps, so the entry's position moves and a later Read goes on from
// the end of this one. Two threads sharing an entry would disturb each other.
bool LocalFileSystemBackend::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    *bytesRead = 0;
    if (!Seek(entry, static_cast<int64_t>(position), kSeekBegin))
        return false;
    return Read(entry, size, buffer, bytesRead);
}

// Moves the shared position just as ReadAt does. A position beyond the end is accepted, and the
// gap then reads as zeros.
bool LocalFileSystemBackend::WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    *bytesWritten = 0;
    if (!Seek(entry, static_cast<int64_t>(position), kSeekBegin))
        return false;
    return Write(entry, size, data, bytesWritten);
}

bool LocalFileSystemBackend::Close(FileEntry& entry)
{
    if (entry.handle == 0)
        return true;
    // Must be read before the block that holds it is freed.
    int descriptor = DescriptorOf(entry);
    KAVRI_FREE(kMemFile, reinterpret_cast<int*>(entry.handle));
    entry.handle = 0;
    // This is the handle left by a failed Open. Returning here keeps the lastError that explains
    // the failure.
    if (descriptor == -1)
        return true;
    entry.lastError = kFileErrorNone;
    // A close interrupted by a signal has released the descriptor on Linux: never repeat it.
    if (close(descriptor) != 0 && errno != EINTR)
        entry.lastError = TranslateSystemFileError(errno);
    return entry.lastError == kFileErrorNone;
}

bool LocalFileSystemBackend::Seek(FileEntry& entry, int64_t offset, SeekOrigin origin)
{
    int descriptor = DescriptorOf(entry);
    if (descriptor < 0)
        return false;
    // Any origin other than current or end counts as the beginning.
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    return lseek64(descriptor, offset, whence) >= 0;
}

// Returns 0 for an unopened entry and for a failed query too, so 0 does not prove that the
// position is at the start.
uint64_t LocalFileSystemBackend::Tell(FileEntry& entry)
{
    int descriptor = DescriptorOf(entry);
    if (descriptor < 0)
        return 0;
    off64_t position = lseek64(descriptor, 0, SEEK_CUR);
    return position < 0 ? 0 : static_cast<uint64_t>(position);
}

// Works on the path, so the entry need not be open, but the file must exist. Growing a file fills
// the new part with zeros.
bool LocalFileSystemBackend::SetLength(FileEntry& entry, uint64_t length)
{
    if (RefuseCutPath(entry))
        return false;
    int result;
    do
        result = truncate64(entry.path, static_cast<off64_t>(length));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// A missing file and an empty one both give 0; use Exists to tell them apart.
uint64_t LocalFileSystemBackend::GetSize(FileEntry& entry)
{
    struct stat64 status;
    if (stat64(entry.path, &status) != 0)
        return 0;
    return static_cast<uint64_t>(status.st_size);
}

const EngineString& LocalFileSystemBackend::GetHomeFolder()
{
    // The folder is looked up once and kept; while the text is empty, each call tries again. The
    // returned reference lives as long as this back end.
    if (m_HomeFolder.empty())
    {
        const char* home = getenv("HOME");
        if (home == nullptr)
        {
            // The record belongs to the C library and a later lookup may overwrite it, so its text
            // is copied below straight away.
            struct passwd* user = getpwuid(getuid());
            if (user != nullptr)
                home = user->pw_dir;
        }
        if (home != nullptr)
            m_HomeFolder.Assign(home);
    }
    return m_HomeFolder;
}

// With a home folder of /home/u, "~/x" becomes "/home/u/x". Other relative text is joined to the
// engine's current directory, and null counts as empty text.
EngineString LocalFileSystemBackend::ToAbsolutePath(const char* path)
{
    if (path != nullptr && path[0] == '/')
        return EngineString(path);
    if (path != nullptr && path[0] == '~')
    {
        EngineString result(GetHomeFolder());
        result.Append(path + 1);
        return result;
    }
    return JoinPath(EngineString::MakeReference(GetCurrentDirectoryText()), EngineString::MakeReference(path != nullptr ? path : ""));
}

// "a\b\" becomes "a/b/", is trimmed to "a/b" and gives "a". For "/a" the slash is at 0, so the
// result is true with an empty parent. A single name such as "a" returns false and leaves out
// unchanged.
bool LocalFileSystemBackend::GetParentPath(const char* path, EngineString& out)
{
    EngineString copy(path != nullptr ? path : "");
    ConvertStringBackslashesToSlashes(copy);
    size_t length = copy.size();
    while (length != 0 && (copy[length - 1] == '/' || copy[length - 1] == '\\'))
        --length;
    if (length == 0)
        return false;
    EngineString trimmed = copy.substr(0, length);
    size_t slash = trimmed.rfind('/');
    if (slash == EngineString::npos)
        return false;
    out = trimmed.substr(0, slash);
    return true;
}

const char* LocalFileSystemBackend::GetFileName(const char* path)
{
    return GetFileNameOfPathText(path);
}

// True for a link to a folder too, so code that must not follow links has to ask IsSymbolicLink as
// well.
bool LocalFileSystemBackend::IsDirectory(FileEntry& entry)
{
    struct stat64 status;
    return stat64(entry.path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool LocalFileSystemBackend::IsFlagSet(FileEntry&) { return false; }

bool LocalFileSystemBackend::IsSymbolicLink(FileEntry& entry)
{
    struct stat64 status;
    return lstat64(entry.path, &status) == 0 && S_ISLNK(status.st_mode);
}

// Tests the owner's write bit, not whether this process may write. A missing file answers false.
bool LocalFileSystemBackend::IsReadOnly(FileEntry& entry)
{
    struct stat64 status;
    return lstat64(entry.path, &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

DateTime LocalFileSystemBackend::GetModificationTime(FileEntry& entry)
{
    DateTime time;
    struct stat64 status;
    if (stat64(entry.path, &status) == 0)
        DateTime::FromUnixTime(static_cast<int32_t>(status.st_mtime), time);
    return time;
}

// A folder is locked when something listed in it is locked; a file is locked when it cannot be
// opened for reading or when an exclusive lock on it is refused. A missing path is not locked.
bool LocalFileSystemBackend::IsLocked(FileEntry& entry)
{
    EngineString path(entry.path);
    if (DirectoryExists(path))
    {
        struct stat64 status;
        // A folder already on the walk answers false here; its contents are being checked further
        // up the chain.
        if (stat64(entry.path, &status) != 0 || IsAncestor(t_LockQueryChain, status))
            return false;
        AncestorDirectory self = {status.st_dev, status.st_ino, t_LockQueryChain};
        // Full paths: a path relative to the engine's current directory would be resolved against
        // the process's working directory, which the engine never changes.
        PathSet items;
        ListDirectory(path, 0, items, kListFullPath, EngineString());
        const AncestorDirectory* saved = t_LockQueryChain;
        // IsFileLocked can come back into this function for a subfolder, which then finds this
        // folder on the chain. The old chain must be restored before returning, because self dies
        // with this frame.
        t_LockQueryChain = &self;
        bool locked = false;
        for (const EngineString& item : items)
        {
            if (IsFileLocked(item))
            {
                locked = true;
                break;
            }
        }
        t_LockQueryChain = saved;
        return locked;
    }
    if (FileExists(path))
    {
        FileEntry file(entry.path);
        if (file.ioBackend == nullptr || !file.ioBackend->Open(file, kFileOpenRead, 0))
        {
            // A failed Open can still leave an allocated handle, which Close frees. A file that
            // cannot be opened is reported as locked.
            if (file.ioBackend != nullptr)
                file.ioBackend->Close(file);
            return true;
        }
        int descriptor = DescriptorOf(file);
        // LOCK_NB makes the query answer at once instead of waiting. The lock is tried on a fresh
        // open of the file, so one held through another handle of this same process is noticed
        // too.
        bool lockFailed = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
        flock(descriptor, LOCK_UN | LOCK_NB);
        file.ioBackend->Close(file);
        return lockFailed;
    }
    return false;
}

bool LocalFileSystemBackend::SetFileFlags(FileEntry&, uint32_t, uint32_t) { return true; }

bool LocalFileSystemBackend::CreateEmptyFile(FileEntry& entry)
{
    // An existing file must be turned away first, because opening it with "w" would empty it.
    if (RefuseCutPath(entry) || Exists(entry))
        return false;
    FILE* file = fopen64(entry.path, "w");
    if (file == nullptr)
        return false;
    fclose(file);
    return true;
}

bool LocalFileSystemBackend::CreateDirectory(FileEntry& entry)
{
    if (RefuseCutPath(entry))
        return false;
    // Makes one level and fails if the path exists or its parent does not. The umask can take bits
    // away from 0755.
    return mkdir(entry.path, 0755) == 0;
}

// Without recursive, a folder goes only if it is empty, since rmdir refuses a full one. Results
// for the children are not collected: anything left behind makes the final rmdir fail and so shows
// in the return value.
bool LocalFileSystemBackend::Delete(FileEntry& entry, bool recursive)
{
    if (RefuseCutPath(entry))
        return false;
    if (IsDirectory(entry))
    {
        // IsDirectory follows links, so this check is what keeps a recursive delete from emptying
        // the folder a link points to. The link itself is removed by unlink at the end.
        bool isLink = IsSymbolicLink(entry);
        if (recursive && !isLink)
        {
            FileEntryInfoList items(kMemFile);
            uint32_t context = 0;
            // Lists one level, because each child deletes its own contents. Flags of 0 include
            // hidden entries, which would otherwise remain and block rmdir.
            Enumerate(entry, items, false, &context, 0);
            for (size_t i = 0; i < items.size(); ++i)
            {
                FileEntry child(items[i].path);
                DeleteFileEntry(child, true);
            }
        }
        if (!isLink)
            return rmdir(entry.path) == 0;
    }
    return unlink(entry.path) == 0;
}

bool LocalFileSystemBackend::DeleteTree(FileEntry& entry)
{
    // The result is not passed on, so a true from this method does not prove that the tree is
    // gone.
    Delete(entry, true);
    return true;
}

// The path must exist for realpath to succeed; on failure out stays as it was.
bool LocalFileSystemBackend::ResolveRealPath(FileEntry& entry, FileEntry& out)
{
    char buffer[4096];
    if (realpath(entry.path, buffer) == nullptr)
        return false;
    out.Resolve(buffer);
    return true;
}

// The lock belongs to the open descriptor, so releasing it also closes the entry. Locking an
// unopened entry opens it for reading and writing, which creates a missing file. No mode waits for
// another holder.
bool LocalFileSystemBackend::Lock(FileEntry& entry, FileLockMode mode)
{
    if (mode == kFileLockUnlock)
    {
        if (entry.handle == 0)
            return false;
        if (flock(DescriptorOf(entry), LOCK_UN) != 0)
            return false;
        return Close(entry);
    }
    if (entry.handle == 0 && !Open(entry, kFileOpenReadWrite, 0))
    {
        Close(entry);
        return false;
    }
    int operation = (mode == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (flock(DescriptorOf(entry), operation) == 0)
        return true;
    // A refused lock closes the entry even if the caller had opened it beforehand.
    Close(entry);
    return false;
}

bool LocalFileSystemBackend::SetReadOnly(FileEntry& entry, bool readOnly)
{
    if (RefuseCutPath(entry))
        return false;
    struct stat64 status;
    if (lstat64(entry.path, &status) != 0)
        return false;
    mode_t permissions = status.st_mode & 07777;
    // Read-only clears all three write bits, while the way back sets the owner's alone: 0666
    // becomes 0444 and then 0644.
    permissions = readOnly ? (permissions & ~0222) : (permissions | 0200);
    return chmod(entry.path, permissions) == 0;
}

bool LocalFileSystemBackend::Copy(FileEntry& source, FileEntry& destination)
{
    if (RefuseCutPath(destination))
        return false;
    FileHandle input;
    FileHandle output;
    // The source is opened first, because opening the destination for writing empties it; a
    // missing source must not cost the caller the old destination.
    if (!input.Open(source.path, kFileOpenRead, 0))
        return false;
    if (!output.Open(destination.path, kFileOpenWrite, 0))
        return false;
    return CopyFileContents(input, output);
}

// rename replaces an existing destination file and fails between different file systems. The error
// is stored in source, even when the destination is the cause.
bool LocalFileSystemBackend::Move(FileEntry& source, FileEntry& destination)
{
    if (source.pathWasCut || destination.pathWasCut)
    {
        source.lastError = kFileErrorOther;
        return false;
    }
    // rename would resolve a relative path against the process's working directory, not the
    // engine's current one.
    EngineString from = ToAbsolutePath(source.path);
    EngineString to = ToAbsolutePath(destination.path);
    int result = rename(from.c_str(), to.c_str());
    source.lastError = result == 0 ? kFileErrorNone : TranslateSystemFileError(errno);
    return result == 0;
}

bool LocalFileSystemBackend::Enumerate(FileEntry& entry, FileEntryInfoList& out, bool recursive, void*, uint32_t flags)
{
    // The null chain starts a new walk.
    return EnumerateLocal(entry.path, out, recursive, flags, nullptr);
}

bool LocalFileSystemBackend::Touch(FileEntry& entry)
{
    if (RefuseCutPath(entry))
        return false;
    // Sets access and modification times to now, and fails for a missing file instead of creating
    // it.
    return utime(entry.path, nullptr) == 0;
}

bool LocalFileSystemBackend::Exists(FileEntry& entry)
{
    // True for folders as well as files. Links are followed, so one whose target is gone does not
    // exist here.
    return access(entry.path, F_OK) == 0;
}

EngineString LocalFileSystemBackend::GetApplicationPath() { return EngineString(GetApplicationPathText()); }
EngineString LocalFileSystemBackend::GetApplicationFolder() { return RemoveLastPathComponent(GetApplicationPath()); }
// The folders build on each other: a program at /opt/g/run gives /opt/g, then /opt/g/Data, then
// /opt/g/Data/Managed.
EngineString LocalFileSystemBackend::GetManagedFolder() { return JoinPath(GetDataFolder(), EngineString("Managed")); }
EngineString LocalFileSystemBackend::GetDataFolder() { return JoinPath(GetApplicationFolder(), EngineString("Data")); }
EngineString LocalFileSystemBackend::GetExecutablePath() { return GetApplicationPath(); }

EngineString LocalFileSystemBackend::GetCacheFolder()
{
    EngineString folder = GetUserDataFolder();
    // Without this, joining to an empty folder would produce a "Caches" path that is not under any
    // user folder.
    if (folder.empty())
        return folder;
    EngineString caches = JoinPath(folder, EngineString("Caches"));
    ::CreateDirectory(caches);
    return caches;
}

EngineString LocalFileSystemBackend::GetUserDataFolder() { return GetUserConfigFolder(); }

EngineString LocalFileSystemBackend::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return EngineString();
    EngineString path = JoinPath(EngineString(home), EngineString(".config/kavri3d"));
    // The folder is made on first use with access for the user alone. The path is returned whether
    // or not mkdir succeeds.
    if (!DirectoryExists(path))
    {
        PrintConsole("Creating user config folder: %s\n", path.c_str());
        mkdir(path.c_str(), 0700);
    }
    return path;
}

EngineString LocalFileSystemBackend::GetLastErrorText() { return EngineString(); }
bool LocalFileSystemBackend::IsPlatformFlagSet() { return false; }

// Multiplies the fragment size by the blocks open to ordinary users. Both are widened first: 4096
// times 2,000,000 is 8,192,000,000, which 32 bits cannot hold. On failure bytes is not written.
bool LocalFileSystemBackend::GetFreeDiskSpace(const char* path, uint64_t* bytes)
{
    struct statvfs64 status;
    if (statvfs64(path, &status) != 0)
    {
        PrintConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    *bytes = static_cast<uint64_t>(status.f_frsize) * static_cast<uint64_t>(status.f_bavail);
    return true;
}

// Rebuilds the path one component at a time, taking the disk's spelling where one differs only in
// case. With /Data/Maps on disk, "/data//maps/new" gives "/Data/Maps/new"; components with no
// match stay as written. Null or empty input gives an empty result.
EngineString CorrectPathCase(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return EngineString();
    struct stat64 status;
    if (stat64(path, &status) == 0)
        return EngineString(path);
    EngineString built;
    const char* cursor = path;
    if (*cursor == '/')
    {
        built.Append("/", 1);
        while (*cursor == '/')
            ++cursor;
    }
    while (*cursor != 0)
    {
        const char* end = cursor;
        while (*end != 0 && *end != '/')
            ++end;
        size_t length = static_cast<size_t>(end - cursor);
        // Marks where the component starts, both to cut out the parent and to replace the name.
        // For "maps" after "/Data" it is 5, then 6 once the slash is added.
        size_t parentLength = built.size();
        if (parentLength != 0 && built.back() != '/')
        {
            built.Append("/", 1);
            ++parentLength;
        }
        built.Append(cursor, length);
        // A name that exists as written wins over another that differs in case.
        if (access(built.c_str(), F_OK) != 0)
        {
            // The first component of a relative path has no parent text yet, so the process's
            // working directory is searched.
            EngineString parent = parentLength == 0 ? EngineString(".") : built.substr(0, parentLength);
            if (DIR* directory = opendir(parent.c_str()))
            {
                while (struct dirent64* item = readdir64(directory))
                {
                    // Equal lengths let the name be swapped without moving anything else. If
                    // several names match, the first one the directory returns is taken.
                    if (std::strlen(item->d_name) == length && StrNICmp(item->d_name, cursor, length) == 0)
                    {
                        built.Replace(parentLength, length, item->d_name, length);
                        break;
                    }
                }
                closedir(directory);
            }
        }
        cursor = end;
        while (*cursor == '/')
            ++cursor;
    }
    return built;
}

void LinuxFileSystemBackend::AttachEntry(FileEntry& entry)
{
    entry.resolvingBackend = this;
    entry.ioBackend = this;
    // Paths that exist as written (the common case) need no rebuilt text.
    struct stat64 status;
    if (entry.path[0] == 0 || stat64(entry.path, &status) == 0)
        return;
    EngineString corrected = CorrectPathCase(entry.path);
    size_t length = corrected.size();
    // The correction keeps component lengths and can drop repeated or trailing slashes, so the
    // text does not grow. The limit still guards the copy and leaves room for the closing zero.
    if (length > kFileEntryMaxPathLength)
        length = kFileEntryMaxPathLength;
    std::memcpy(entry.path, corrected.c_str(), length);
    entry.path[length] = 0;
}

bool LinuxFileSystemBackend::DeleteTree(FileEntry&)
{
    // Deletes nothing and returns false, unlike the base class, which deletes and returns true.
    return false;
}

namespace
{
// An empty first character in these buffers means that no folder has been stored yet.
char s_PlayerDataFolder[kFileEntryPathCapacity] = {};
char s_UserCacheFolder[kFileEntryPathCapacity] = {};
char s_UserDataFolder[kFileEntryPathCapacity] = {};
char s_UserConfigFolder[kFileEntryPathCapacity] = {};

void StoreFolder(char* destination, const EngineString& text)
{
    // Longer text is cut to fit, with the last place kept for the closing zero.
    size_t length = text.size() > kFileEntryMaxPathLength ? kFileEntryMaxPathLength : text.size();
    std::memcpy(destination, text.c_str(), length);
    destination[length] = 0;
}


// Computed once per process; looked up again only while the kept text is empty.
EngineString KeptUserFolder(char* kept, const char* variable, const char* defaultFolder)
{
    // Once a folder is stored, later changes to the environment have no effect. An empty result,
    // as when HOME is missing, is tried again on the next call.
    if (kept[0] == 0)
        StoreFolder(kept, GetUserFolder(variable, defaultFolder, true));
    return EngineString(kept);
}
}

void SetPlayerDataFolder(const EngineString& path)
{
    // An empty path clears the setting, and GetDataFolder goes back to the folder beside the
    // program.
    StoreFolder(s_PlayerDataFolder, path);
}

EngineString LinuxFileSystemBackend::GetDataFolder()
{
    if (s_PlayerDataFolder[0] != 0)
        return EngineString(s_PlayerDataFolder);
    return LocalFileSystemBackend::GetDataFolder();
}

// With XDG_CACHE_HOME unset and HOME at /h, the result lies under /h/.cache. Unlike the base class
// version, this creates no folder.
EngineString LinuxFileSystemBackend::GetCacheFolder() { return KeptUserFolder(s_UserCacheFolder, "XDG_CACHE_HOME", ".cache"); }
EngineString LinuxFileSystemBackend::GetUserDataFolder() { return KeptUserFolder(s_UserDataFolder, "XDG_DATA_HOME", ".local/share"); }
EngineString LinuxFileSystemBackend::GetUserConfigFolder() { return KeptUserFolder(s_UserConfigFolder, "XDG_CONFIG_HOME", ".config"); }

// A set variable wins over HOME, and the product folder is then added whatever appendProductFolder
// says; the flag matters just for the default under HOME. The result is text alone, and nothing is
// made on disk.
EngineString GetUserFolder(const char* variableName, const char* defaultFolder, bool appendProductFolder)
{
    const char* value = getenv(variableName);
    if (value != nullptr)
        return JoinPath(EngineString(value), EngineString("kavri3d"));
    const char* home = getenv("HOME");
    if (home == nullptr)
    {
        ErrorString("Can't get home directory!");
        return EngineString();
    }
    EngineString path = JoinPath(EngineString(home), EngineString(defaultFolder));
    if (appendProductFolder)
        path = JoinPath(path, EngineString("kavri3d"));
    return path;
}
