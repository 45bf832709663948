// Path-level file functions: one question to the back end that serves a path, directory creation
// and listing, unique and temporary names, and the path-level moves.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/DateTime.h"

#include <cstdint>

class FileSystemBackend;
struct FileEntryInfo;

// Texts ordered by their bytes as unsigned values (a prefix before any longer text); inserting a
// text already present changes nothing.
class PathSet
{
public:
    PathSet() : m_Items(kMemString) {}
    void Insert(const EngineString& text);
    bool Contains(const EngineString& text) const;
    size_t size() const { return m_Items.size(); }
    bool empty() const { return m_Items.empty(); }
    const EngineString& operator[](size_t index) const { return m_Items[index]; }
    const EngineString* begin() const { return m_Items.begin(); }
    const EngineString* end() const { return m_Items.end(); }
    void clear() { m_Items.clear_dealloc(); }

private:
    size_t LowerBound(const EngineString& text) const;
    dynamic_array<EngineString> m_Items;
};

// Forms of the listed paths.
enum ListDirectoryForm
{
    kListRelativeToCurrentDirectory = 0,
    kListRelativeToBase = 1,
    kListFullPath = 2,
};

// Path operations through the file system's back ends. Unless said otherwise none logs: a refusal
// of the back end is false (a query: false or 0; a path result: empty).
// False for a path that exists but is no directory; a failed creation also prints its reason to
// the console.
bool CreateDirectory(const EngineString& path);
uint64_t GetFileSize(const EngineString& path);
bool SetFileFlags(const EngineString& path, uint32_t mask, uint32_t value);
bool PathExists(const EngineString& path);
bool IsFlagSetAtPath(const EngineString& path);
bool IsFileLocked(const EngineString& path);
bool CreateEmptyFileInExistingFolder(const EngineString& path);
bool EnsureFileExists(const EngineString& path);
bool DeleteFileAtPath(const EngineString& path, bool recursive);
bool CreateDirectoryAtPath(const EngineString& path, bool recursive);
bool CreateDirectoryRecursive(const EngineString& path);
// The variant over a plain text that asks the back end level by level.
bool CreateDirectoryRecursiveInFileSystem(const char* path);
bool ListDirectory(const EngineString& path, uint32_t flags, PathSet& out, int form, const EngineString& base);
bool ListDirectory(const EngineString& path, PathSet& out, int form, const EngineString& base);
bool ListDirectoryRecursive(const EngineString& path, PathSet& out, int form, const EngineString& base);
DateTime GetModificationTime(const EngineString& path);
bool Touch(const EngineString& path);
bool IsReadOnly(const EngineString& path);
bool IsSymbolicLink(const EngineString& path);
EngineString ResolveSymbolicLink(const EngineString& path);
EngineString MakeUniqueFileName(const EngineString& prefix);
EngineString MakeUniqueFileNameInFolder(const EngineString& folder);
EngineString MakeTempFileName();
bool IsFolderWritable(const EngineString& folder);
// Empty after attempts failures, each warned about (name taken, or creation failed).
EngineString CreateUniqueTemporaryCacheDirectory(const EngineString& base, int attempts);
EngineString MakeRelativeToCurrentDirectory(const EngineString& path);

// Moves with a backup of an existing destination. False and reported ("Path <source> is a
// directory") for a directory source; a backup that cannot be deleted or restored is reported.
bool MoveFile(const EngineString& source, const EngineString& destination);
// False, nothing logged, without the destination's parent folder, onto another existing directory
// or for an empty path; otherwise as MoveFile.
bool MoveFileOrDirectory(const EngineString& source, const EngineString& destination);
// True as well for a path without a parent; never logs.
bool ParentFolderExists(const EngineString& path);

// Roots visited level by level; a null back end stands for the local one.
struct DirectoryRoot
{
    EngineString path;
    FileSystemBackend* backend;
};
typedef dynamic_array<DirectoryRoot> DirectoryRootList;
// Answers whether to descend into a listed directory.
typedef bool (*DirectoryVisitor)(const FileEntryInfo& info, void* userData);
void AddDirectoryRoot(DirectoryRootList& list, const EngineString& path, FileSystemBackend* backend);
void AddDirectoryRoot(DirectoryRootList& list, const char* path, FileSystemBackend* backend);
bool VisitDirectoryTrees(const DirectoryRootList& list, DirectoryVisitor visitor, void* userData, uint32_t flags);
void VisitDirectoryTree(const EngineString& path, DirectoryVisitor visitor, void* userData, uint32_t flags);

// Folder queries of the local back end.
EngineString GetApplicationFolder();
EngineString GetDataFolder();
EngineString GetManagedFolder();
EngineString GetCacheFolder();
EngineString GetUserDataFolder();
EngineString GetUserConfigFolder();
EngineString GetApplicationPath();
