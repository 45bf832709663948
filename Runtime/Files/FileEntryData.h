// The resolved-path record that every back end works on, the file error codes, open and seek
// modes, and the enumeration result list.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DateTime.h"

#include <cstddef>
#include <cstdint>

class FileSystemBackend;
class FileIOBackend;
class FileHandle;
class EngineString;

inline constexpr size_t kFileEntryPathCapacity = 1040;
inline constexpr size_t kFileEntryMaxPathLength = kFileEntryPathCapacity - 1;

enum FileError : int32_t
{
    kFileErrorNone = 0,
    kFileErrorNotFound = 1,
    kFileErrorAccessDenied = 9,
    kFileErrorCrossDevice = 10,
    kFileErrorOther = 14,
    kFileErrorNotSupported = 15,
};

// System error number -> FileError; numbers it does not know become kFileErrorOther.
FileError TranslateSystemFileError(int systemError);

enum FileOpenMode : int32_t
{
    kFileOpenRead = 0,
    kFileOpenWrite = 1,
    kFileOpenReadWrite = 2,
    kFileOpenAppend = 3,
};

enum SeekOrigin : int32_t
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3,
};

// The values of the POSIX advisory lock.
enum FileLockMode : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8,
};

enum EnumerateFlags : uint32_t
{
    kEnumerateAll = 0,
    kEnumerateSkipHiddenFiles = 0x02,
    kEnumerateSkipHiddenDirectories = 0x04,
    kEnumerateSkipFiles = 0x08,
    kEnumerateSkipDirectories = 0x10,
    kEnumerateSkipHiddenAndBackup = 0x20,
    kEnumerateSkipTemporaryFiles = 0x40,
};

// Copy and move flags.
enum FileCopyFlags : uint32_t
{
    kFileCopyDeleteDestinationFirst = 0x1,
    kFileCopyKeepBackup = 0x2,
    kFileCopyOnlyWhenMissing = 0x4,
};

// Four words that no local back end fills; all zero means "no record".
struct FileInfoRecord
{
    uint32_t words[4];
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};

struct FileEntry
{
    char path[kFileEntryPathCapacity];
    FileSystemBackend* resolvingBackend;
    FileIOBackend* ioBackend;
    uint32_t backendData;
    uintptr_t handle;
    FileError lastError;
    // Set when the text given to resolution was longer than the record holds: the record then
    // names a different (shorter) path, which mutating operations must refuse.
    bool pathWasCut;

    FileEntry();
    explicit FileEntry(const char* text);
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Resolution through the file system (FindBackend is asked with the caller's text). Never
    // fails: without a file system or a back end the entry is left unresolved (null back ends).
    void Resolve(const char* text);
    // Resolution through the given back end; null leaves the entry unresolved.
    void ResolveNormalized(const char* text, FileSystemBackend* backend);
    void CopyFrom(const FileEntry& other) { *this = other; }
    void Assign(const FileEntry& other) { *this = other; }
    // Releases and empties the entry.
    void Clear();

    const char* GetPath() const { return path; }

    // False when the entry is unresolved, not a directory or missing; reports nothing.
    static bool IsExistingDirectory(FileEntry& entry);
    // False with kFileErrorCrossDevice in source when the two entries have different back ends,
    // else the back end's answer; reports nothing itself.
    static bool MoveWithinBackend(FileEntry& source, FileEntry& destination);
    // False (entry unchanged) when unresolved or the path has no parent; reports nothing.
    static bool ToParent(FileEntry& entry);
    // False when unresolved or the back end cannot lock (handle untouched); reports nothing itself.
    static bool LockInto(FileEntry& entry, FileLockMode mode, FileHandle* handle);

    // False on failure, lastError set by the back end; reports nothing itself.
    static bool Copy(FileEntry& source, FileEntry& destination, uint32_t flags);
    // False with kFileErrorOther for a cut path; a partial copy is deleted, and a failed clean-up
    // or rollback is reported as an error.
    static bool CopyAndDelete(FileEntry& source, FileEntry& destination, uint32_t flags);
    // False with kFileErrorOther for a cut path; falls back to copy and delete across back ends,
    // reporting a backup that cannot be deleted or restored.
    static bool Move(FileEntry& source, FileEntry& destination, uint32_t flags);
};

// Clear under its older name; cannot fail.
void ReleaseFileEntry(FileEntry& entry);

// Forwarders to the resolving back end; false / zero / empty without one, else the back end's
// answer (the forwarders report nothing themselves).
bool FileEntryExists(FileEntry& entry);
bool IsFileEntryLocked(FileEntry& entry);
bool DeleteFileEntry(FileEntry& entry, bool recursive);
bool FileEntryIsDirectory(FileEntry& entry);
bool FileEntryIsFlagSet(FileEntry& entry);
bool FileEntryIsSymbolicLink(FileEntry& entry);
bool FileEntryIsReadOnly(FileEntry& entry);
bool FileEntrySetReadOnly(FileEntry& entry, bool readOnly);
bool FileEntrySetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value);
DateTime FileEntryGetModificationTime(FileEntry& entry);
bool FileEntryTouch(FileEntry& entry);
bool FileEntryCreateEmptyFile(FileEntry& entry);
bool FileEntryCreateDirectory(FileEntry& entry);
bool FileEntryDeleteTree(FileEntry& entry);
bool FileEntryResolveRealPath(FileEntry& entry, FileEntry& out);
FileInfoRecord FileEntryGetInfoRecord(FileEntry& entry);
bool FileEntryExistsUnlessSkipped(FileEntry& entry, bool skip);
// Asked of the I/O back end; 0 when the entry has none.
uint64_t FileEntryGetSize(FileEntry& entry);
// The local back end's Exists, whoever resolved the entry; false when unresolved or without a
// file system.
bool FileEntryExistsOnLocalDisk(FileEntry& entry);
// Zero-fills out and answers false without asking the back end when the entry is unresolved or
// the path exists on disk; reports nothing.
bool FileEntryQueryStorageInfo(FileEntry& entry, FileInfoRecord& out);

// The text after the last '/', else after the last '\', else the whole text; cannot fail.
const char* GetFileNameOfPathText(const char* text);

struct FileEntryInfo
{
    char path[kFileEntryPathCapacity];
    DateTime modificationTime;
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden;
};

// Elements live in blocks of 32 that never move, so a recursive enumeration may append while
// earlier elements are still referenced.
class FileEntryInfoList
{
public:
    static constexpr size_t kBlockSize = 32;

    explicit FileEntryInfoList(MemLabel label = kMemFile);
    ~FileEntryInfoList();
    FileEntryInfoList(const FileEntryInfoList&) = delete;
    FileEntryInfoList& operator=(const FileEntryInfoList&) = delete;

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    FileEntryInfo& operator[](size_t index) { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    const FileEntryInfo& operator[](size_t index) const { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    // A zeroed element at the end; null when no block could be had.
    FileEntryInfo* Append();
    void Clear();

private:
    FileEntryInfo** m_Blocks;
    size_t m_BlockCount;
    size_t m_BlockCapacity;
    size_t m_Count;
    MemLabel m_Label;
};
