// Path-level file functions over the file system's resolution.
#include "Runtime/Files/FileFunctions.h"

#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PathNormalization.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

size_t PathSet::LowerBound(const EngineString& text) const
{
    size_t low = 0;
    size_t high = m_Items.size();
    while (low < high)
    {
        size_t middle = (low + high) / 2;
        if (m_Items[middle] < text)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void PathSet::Insert(const EngineString& text)
{
    size_t position = LowerBound(text);
    if (position < m_Items.size() && m_Items[position] == text)
        return;
    m_Items.insert(m_Items.begin() + position, text);
}

bool PathSet::Contains(const EngineString& text) const
{
    size_t position = LowerBound(text);
    return position < m_Items.size() && m_Items[position] == text;
}

namespace
{
// A temporary entry for the absolute form of path.
struct AbsoluteEntry
{
    explicit AbsoluteEntry(const EngineString& path) : absolute(FileSystemToAbsolutePath(path)), entry(absolute.c_str()) {}
    EngineString absolute;
    FileEntry entry;
};

EngineString CurrentDirectoryText()
{
    return GetCurrentDirectory();
}
}

bool CreateDirectory(const EngineString& path)
{
    AbsoluteEntry resolved(path);
    FileEntry& entry = resolved.entry;
    if (entry.resolvingBackend == nullptr)
        return false;
    if (entry.resolvingBackend->Exists(entry))
        return entry.resolvingBackend->IsDirectory(entry);
    if (entry.resolvingBackend->CreateDirectory(entry))
        return true;
    FileSystem* fileSystem = GetFileSystem();
    EngineString errorText = fileSystem != nullptr ? fileSystem->GetLastErrorText() : EngineString();
    PrintConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", resolved.absolute.c_str(), errorText.c_str(),
        GetCurrentDirectoryText());
    return false;
}

uint64_t GetFileSize(const EngineString& path)
{
    AbsoluteEntry resolved(path);
    return FileEntryGetSize(resolved.entry);
}

bool SetFileFlags(const EngineString& path, uint32_t mask, uint32_t value)
{
    AbsoluteEntry resolved(path);
    return FileEntrySetFileFlags(resolved.entry, mask, value);
}

bool PathExists(const EngineString& path)
{
    if (path.empty())
        return false;
    AbsoluteEntry resolved(path);
    return FileEntryExists(resolved.entry);
}

bool IsFlagSetAtPath(const EngineString& path)
{
    AbsoluteEntry resolved(path);
    return FileEntryIsFlagSet(resolved.entry);
}

bool IsFileLocked(const EngineString& path)
{
    FileEntry entry(path.c_str());
    return IsFileEntryLocked(entry);
}

bool CreateEmptyFileInExistingFolder(const EngineString& path)
{
    EngineString parent = FileSystemToAbsolutePath(RemoveLastPathComponent(path));
    if (!DirectoryExists(parent))
        return false;
    FileEntry entry(path.c_str());
    return FileEntryCreateEmptyFile(entry);
}

bool EnsureFileExists(const EngineString& path)
{
    EngineString absolute = MakeAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    if (FileEntryExists(entry))
        return !FileEntryIsDirectory(entry);
    return FileEntryCreateEmptyFile(entry);
}

bool DeleteFileAtPath(const EngineString& path, bool recursive)
{
    EngineString absolute = MakeAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    if (!FileEntryExists(entry))
        return false;
    return DeleteFileEntry(entry, recursive);
}

bool CreateDirectoryAtPath(const EngineString& path, bool recursive)
{
    EngineString absolute = MakeAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    if (FileEntryExists(entry))
        return FileEntryIsDirectory(entry);
    if (recursive)
        return CreateDirectoryRecursive(absolute);
    return FileEntryCreateDirectory(entry);
}

bool CreateDirectoryRecursive(const EngineString& path)
{
    if (path.empty())
        return CreateDirectory(path);
    if (DirectoryExists(path))
        return true;
    EngineString parent = RemoveLastPathComponent(path);
    if (DirectoryExists(parent))
    {
        if (FileExists(path))
            return false;
        return CreateDirectory(path);
    }
    if (parent.empty())
        return true;
    // A parent that still does not exist after creating it (no file system, or a back end that
    // answers true without creating) must end here, not recurse into the same path again.
    if (!CreateDirectoryRecursive(parent) || !DirectoryExists(parent))
        return false;
    if (FileExists(path))
        return false;
    return CreateDirectory(path);
}

bool CreateDirectoryRecursiveInFileSystem(const char* path)
{
    if (path == nullptr)
        return true;
    if (FileSystemIsAbsolutePath(path))
    {
        FileEntry whole(path);
        if (FileEntryCreateDirectory(whole))
            return true;
    }
    dynamic_array<EngineString> components = SplitToVector(path, std::strlen(path), '/');
    EngineString built;
    if (FileSystemIsAbsolutePath(path))
        built.Append("/", 1);
    for (size_t i = 0; i < components.size(); ++i)
    {
        if (components[i].empty())
            continue;
        if (!built.empty() && built.back() != '/')
            built.Append("/", 1);
        built.Append(components[i]);
        FileEntry level(built.c_str());
        FileEntryCreateDirectory(level);
    }
    return true;
}

static bool ListInto(const EngineString& path, uint32_t flags, bool recursive, PathSet& out, int form, const EngineString& base)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return true;
    EngineString absolute = FileSystemToAbsolutePath(path);
    FileEntryInfoList items(kMemFile);
    fileSystem->EnumerateDirectory(absolute.c_str(), items, recursive, flags);
    EngineString current = CurrentDirectoryText();
    for (size_t i = 0; i < items.size(); ++i)
    {
        const char* itemPath = items[i].path;
        switch (form)
        {
            case kListRelativeToBase:
                out.Insert(EngineString(SkipPastPathPrefix(itemPath, base.c_str(), static_cast<int>(base.size()), true)));
                break;
            case kListFullPath:
                out.Insert(EngineString(itemPath));
                break;
            case kListRelativeToCurrentDirectory:
                out.Insert(EngineString(SkipPastPathPrefix(itemPath, current.c_str(), static_cast<int>(current.size()), true)));
                break;
            default:
                break;
        }
    }
    return true;
}

bool ListDirectory(const EngineString& path, uint32_t flags, PathSet& out, int form, const EngineString& base)
{
    return ListInto(path, flags, false, out, form, base);
}

bool ListDirectory(const EngineString& path, PathSet& out, int form, const EngineString& base)
{
    return ListInto(path, 0, false, out, form, base);
}

bool ListDirectoryRecursive(const EngineString& path, PathSet& out, int form, const EngineString& base)
{
    return ListInto(path, 0, true, out, form, base);
}

DateTime GetModificationTime(const EngineString& path)
{
    FileEntry entry(path.c_str());
    return FileEntryGetModificationTime(entry);
}

bool Touch(const EngineString& path)
{
    FileEntry entry(path.c_str());
    return FileEntryTouch(entry);
}

bool IsReadOnly(const EngineString& path)
{
    if (path.empty())
        return false;
    FileEntry entry(path.c_str());
    // The question is whether the folder accepts changes, so a file defers to its folder.
    if (!FileEntryIsDirectory(entry))
        entry.Resolve(RemoveLastPathComponentAnySeparator(path).c_str());
    return FileEntryIsReadOnly(entry);
}

bool IsSymbolicLink(const EngineString& path)
{
    FileEntry entry(path.c_str());
    return FileEntryIsSymbolicLink(entry);
}

EngineString ResolveSymbolicLink(const EngineString& path)
{
    if (path.empty())
        return path;
    if (!IsSymbolicLink(path))
        return path;
    FileEntry entry(path.c_str());
    FileEntry out;
    if (FileEntryResolveRealPath(entry, out))
        return EngineString(out.path);
    return path;
}

EngineString MakeUniqueFileName(const EngineString& prefix)
{
    for (;;)
    {
        GUID guid;
        GenerateGUID(&guid);
        EngineString name(prefix);
        name.Append(GUIDToString(guid));
        if (!FileExists(name))
            return name;
    }
}

EngineString MakeUniqueFileNameInFolder(const EngineString& folder)
{
    for (;;)
    {
        GUID guid;
        GenerateGUID(&guid);
        EngineString name = JoinPath(folder, GUIDToString(guid));
        if (!FileExists(name))
            return name;
    }
}

EngineString MakeTempFileName()
{
    return MakeUniqueFileName(EngineString("Temp/KavriTempFile-"));
}

bool IsFolderWritable(const EngineString& folder)
{
    EngineString name = MakeUniqueFileName(JoinPath(folder, EngineString("KavriTempFile-")));
    FileEntry entry(name.c_str());
    bool created = FileEntryCreateEmptyFile(entry);
    DeleteFileEntry(entry, false);
    return created;
}

EngineString CreateUniqueTemporaryCacheDirectory(const EngineString& base, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        GUID guid;
        GenerateGUID(&guid);
        EngineString name(base);
        name.Append(GUIDToString(guid));
        FileEntry entry(name.c_str());
        if (FileEntryExists(entry))
        {
            WarningString(Format("Temporary cache directory '%s' exists", name.c_str()).c_str());
            continue;
        }
        if (FileEntryCreateDirectory(entry))
            return name;
        WarningString(Format("Failed to create temporary cache directory '%s'", name.c_str()).c_str());
    }
    return EngineString();
}

EngineString MakeRelativeToCurrentDirectory(const EngineString& path)
{
    EngineString lowerPath = ToLower(path);
    EngineString lowerCurrent = ToLower(GetCurrentDirectory());
    lowerCurrent.Append("/", 1);
    size_t found = lowerPath.find(lowerCurrent.c_str());
    EngineString result = found != EngineString::npos ? path.substr(found + lowerCurrent.size()) : path;
    return RemoveLeadingSlash(result);
}

void AddDirectoryRoot(DirectoryRootList& list, const EngineString& path, FileSystemBackend* backend)
{
    if (backend == nullptr && GetFileSystem() != nullptr)
        backend = GetFileSystem()->GetLocalBackend();
    DirectoryRoot root = {path, backend};
    list.push_back(root);
}

void AddDirectoryRoot(DirectoryRootList& list, const char* path, FileSystemBackend* backend)
{
    AddDirectoryRoot(list, EngineString(path), backend);
}

bool VisitDirectoryTrees(const DirectoryRootList& list, DirectoryVisitor visitor, void* userData, uint32_t flags)
{
    for (size_t i = 0; i < list.size(); ++i)
        VisitDirectoryTree(list[i].path, visitor, userData, flags);
    return true;
}

void VisitDirectoryTree(const EngineString& path, DirectoryVisitor visitor, void* userData, uint32_t flags)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return;
    FileEntryInfoList items(kMemFile);
    if (!fileSystem->EnumerateDirectory(path.c_str(), items, false, flags))
        return;
    dynamic_array<bool> descend(kMemFile);
    descend.resize_initialized(items.size(), false);
    for (size_t i = 0; i < items.size(); ++i)
        descend[i] = visitor(items[i], userData) && items[i].isDirectory;
    for (size_t i = 0; i < items.size(); ++i)
        if (descend[i])
            VisitDirectoryTree(EngineString(items[i].path), visitor, userData, flags);
}

static PlatformFileSystemBackend* LocalBackend()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->GetLocalBackend() : nullptr;
}

EngineString GetApplicationPath() { return LocalBackend() != nullptr ? LocalBackend()->GetApplicationPath() : EngineString(GetApplicationPathText()); }
EngineString GetApplicationFolder() { return LocalBackend() != nullptr ? LocalBackend()->GetApplicationFolder() : EngineString(); }
EngineString GetDataFolder() { return LocalBackend() != nullptr ? LocalBackend()->GetDataFolder() : EngineString(); }
EngineString GetManagedFolder() { return LocalBackend() != nullptr ? LocalBackend()->GetManagedFolder() : EngineString(); }
EngineString GetCacheFolder() { return LocalBackend() != nullptr ? LocalBackend()->GetCacheFolder() : EngineString(); }
EngineString GetUserDataFolder() { return LocalBackend() != nullptr ? LocalBackend()->GetUserDataFolder() : EngineString(); }
EngineString GetUserConfigFolder() { return LocalBackend() != nullptr ? LocalBackend()->GetUserConfigFolder() : EngineString(); }
