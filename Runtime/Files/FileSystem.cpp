// The file system object: mounting, resolution to back ends, absolute paths, the memory back-end
// references, the player data archive and the process-wide current directory.
#include "Runtime/Files/FileSystem.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
// Routes file paths to the back end that should serve them. Mounted back ends are searched newest
// first; a path that none claims goes to the default back end, which starts as the local one and
// becomes a chain over the local and archive back ends once a player data archive is installed.
// The optional back ends come from a hook table, so hooks must be registered before the step that
// uses them. The free functions at the end reach a single process-wide object and fall back to
// plain slash rules and the stored current directory while it does not exist.
FileSystemBackendFactoryProvider s_Factories = {};
FileSystem* s_FileSystem = nullptr;
char s_CurrentDirectory[kFileEntryPathCapacity] = {};
char s_ApplicationPath[kFileEntryPathCapacity] = {};

// The destination must hold kFileEntryMaxPathLength characters plus the terminator. Null text
// stores an empty string. The move tolerates overlap, so text may point into the destination
// itself.
void StoreCutText(char* destination, const char* text)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > kFileEntryMaxPathLength)
        length = kFileEntryMaxPathLength;
    if (length != 0)
        std::memmove(destination, text, length);
    destination[length] = 0;
}

// The hook is looked up at destruction time, so the table in force then must suit the back ends
// made earlier. Without a hook, the object is deleted under kMemFile, the label the create hooks
// were given.
void DestroyFactoryBackend(FileSystemBackend* backend)
{
    if (backend == nullptr)
        return;
    if (s_Factories.destroyBackend != nullptr)
        s_Factories.destroyBackend(backend, kMemFile);
    else
        KAVRI_DELETE(backend, kMemFile);
}
}

// Merging member by member lets several callers each install their own hooks without clearing the
// others.
void RegisterFileSystemBackendFactoryProvider(const FileSystemBackendFactoryProvider& factories)
{
    if (factories.createMemoryBackend != nullptr)
        s_Factories.createMemoryBackend = factories.createMemoryBackend;
    if (factories.createChainBackend != nullptr)
        s_Factories.createChainBackend = factories.createChainBackend;
    if (factories.createArchiveBackend != nullptr)
        s_Factories.createArchiveBackend = factories.createArchiveBackend;
    if (factories.mountArchive != nullptr)
        s_Factories.mountArchive = factories.mountArchive;
    if (factories.destroyBackend != nullptr)
        s_Factories.destroyBackend = factories.destroyBackend;
}

void SetFileSystemBackendFactoryProviderForTests(const FileSystemBackendFactoryProvider& factories)
{
    // Null members are copied too, so this can remove a hook, which registration cannot.
    s_Factories = factories;
}

const FileSystemBackendFactoryProvider& GetFileSystemBackendFactoryProvider()
{
    return s_Factories;
}

FileSystem::FileSystem()
    : m_DefaultBackend(nullptr)
    , m_LocalBackend(nullptr)
    , m_ArchiveBackend(nullptr)
    , m_MemoryBackend(nullptr)
    , m_Mounted(kMemFile)
    , m_MemoryBackendReferences(0)
    , m_ChainBackend(nullptr)
{
    // The local back end is never put in the mounted list by this class; lookups reach it as the
    // fallback.
    m_LocalBackend = KAVRI_NEW(LinuxFileSystemBackend, kMemFile)();
    m_DefaultBackend = m_LocalBackend;
    // This is the only place the memory back end is made, so its hook must be installed before
    // construction. A hook registered later leaves m_MemoryBackend null for the life of this
    // object.
    if (s_Factories.createMemoryBackend != nullptr)
        m_MemoryBackend = s_Factories.createMemoryBackend(kMemFile, "mem:/");
}

FileSystem::~FileSystem()
{
    DestroyFactoryBackend(m_MemoryBackend);
    DestroyFactoryBackend(m_ArchiveBackend);
    DestroyFactoryBackend(m_ChainBackend);
    KAVRI_DELETE(m_LocalBackend, kMemFile);
    // The default is an alias of the local or chain back end, so it is cleared and not destroyed
    // separately.
    m_MemoryBackend = m_ArchiveBackend = m_ChainBackend = m_DefaultBackend = nullptr;
    m_LocalBackend = nullptr;
    // Frees only the list's storage. Back ends mounted through AddBackend remain the property of
    // whoever mounted them.
    m_Mounted.clear_dealloc();
}

bool FileSystem::AddBackend(FileSystemBackend* backend)
{
    if (backend == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
        if (m_Mounted[i] == backend)
            return false;
    // Appending gives the new back end the highest priority, because lookups walk the list from
    // its end.
    m_Mounted.push_back(backend);
    return true;
}

bool FileSystem::RemoveBackend(FileSystemBackend* backend)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == backend)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

size_t FileSystem::GetMountedBackendCount()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_Mounted.size();
}

FileSystemBackend* FileSystem::FindBackend(const char* path)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // The decrement inside the test keeps the unsigned index from wrapping into the body: two
    // entries visit 1, then 0, and an empty list visits nothing.
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->HandlesPath(path))
            return m_Mounted[i];
    return m_DefaultBackend;
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolutePath(path))
                return true;
    }
    // The fallback is the local back end, not the default one. Its pointer is set once in the
    // constructor, so it is read outside the lock.
    return m_LocalBackend->IsAbsolutePath(path);
}

// Each back end gets both tests before an older one is asked. A newer back end that resolves
// relative paths therefore wins over an older one that would have called the same text absolute.
EngineString FileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return EngineString(path);
            if (m_Mounted[i]->ResolvesRelativePaths(path))
                return m_Mounted[i]->ToAbsolutePath(path);
        }
    }
    return m_LocalBackend->ToAbsolutePath(path);
}

FileSystemBackend* FileSystem::AcquireMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryBackendMutex);
    // The first acquire sees 0, mounts and leaves 1; a second sees 1 and only raises the count to
    // 2. The mutex is held while AddBackend takes m_Lock, so code holding m_Lock must not call in
    // here. If no memory back end was made, AddBackend refuses the null and null is returned.
    if (m_MemoryBackendReferences++ <= 0)
        AddBackend(m_MemoryBackend);
    return m_MemoryBackend;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    Mutex::AutoLock lock(m_MemoryBackendMutex);
    // Going from 2 to 1 keeps the mount; going from 1 to 0 removes it. The back end itself lives
    // until the destructor. Pair each release with an earlier acquire, since the count drops even
    // when it is already 0.
    if (m_MemoryBackendReferences-- == 1)
        RemoveBackend(m_MemoryBackend);
}

bool FileSystem::InstallPlayerDataArchive(const EngineString& dataFolder, const EngineString& archivePath)
{
    FileEntry archive(archivePath.c_str());
    if (archive.resolvingBackend == nullptr || !archive.resolvingBackend->Exists(archive))
        return false;
    PrintConsole("Loading player data from %s\n", archivePath.c_str());
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        // The archive back end is created once. A later call mounts its file into the existing
        // one, and its dataFolder then has no effect. Both hooks are required, because the archive
        // is reached by default only through the chain.
        if (m_ArchiveBackend == nullptr && s_Factories.createArchiveBackend != nullptr && s_Factories.createChainBackend != nullptr)
        {
            // The archive's contents appear below the data folder.
            m_ArchiveBackend = s_Factories.createArchiveBackend(kMemFile, dataFolder.c_str());
            if (m_ArchiveBackend != nullptr)
            {
                // The chain asks its second member first, so a file in the archive hides a local
                // file at the same path.
                m_ChainBackend = s_Factories.createChainBackend(kMemFile, m_LocalBackend, m_ArchiveBackend);
                if (m_ChainBackend != nullptr)
                    m_DefaultBackend = m_ChainBackend;
            }
        }
    }
    bool mounted = m_ArchiveBackend != nullptr && s_Factories.mountArchive != nullptr
        && s_Factories.mountArchive(m_ArchiveBackend, archivePath.c_str());
    if (!mounted)
        PrintConsole("Failed to install Player data archive: %s!\n", archivePath.c_str());
    return mounted;
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileEntry entry(path);
    return entry.resolvingBackend != nullptr && entry.resolvingBackend->Delete(entry, recursive);
}

bool FileSystem::DeleteTreeAtPath(const char* path)
{
    FileEntry entry(path);
    return entry.resolvingBackend != nullptr && entry.resolvingBackend->DeleteTree(entry);
}

bool FileSystem::EnumerateDirectory(const char* path, FileEntryInfoList& out, bool recursive, uint32_t flags)
{
    FileSystemBackend* backend = FindBackend(path);
    if (backend == nullptr)
        return false;
    // The caller's text as given: no separator conversion here.
    FileEntry entry;
    // A null path becomes an empty one. Longer text is cut to the limit and marked through
    // pathWasCut, so the back end can tell that the path is incomplete.
    size_t length = path != nullptr ? std::strlen(path) : 0;
    entry.pathWasCut = length > kFileEntryMaxPathLength;
    if (entry.pathWasCut)
        length = kFileEntryMaxPathLength;
    if (length != 0)
        std::memcpy(entry.path, path, length);
    entry.path[length] = 0;
    // The entry was filled by hand, so the back end must attach itself before Enumerate uses the
    // entry.
    backend->AttachEntry(entry);
    // One context value on this stack frame serves the whole recursion, so a back end must not
    // keep its address after Enumerate returns.
    uint32_t context = 0;
    return backend->Enumerate(entry, out, recursive, &context, flags);
}

PlatformFileSystemBackend* FileSystem::GetLocalBackend() { return m_LocalBackend; }

// Takes the lock because installing an archive can replace the default, unlike the local back end.
FileSystemBackend* FileSystem::GetDefaultBackend()
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return m_DefaultBackend;
}

// These queries go straight to the local back end, so mounts and the archive chain do not change
// their answers.
EngineString FileSystem::GetApplicationPath() { return m_LocalBackend->GetApplicationPath(); }
EngineString FileSystem::GetApplicationFolder() { return m_LocalBackend->GetApplicationFolder(); }
EngineString FileSystem::GetManagedFolder() { return m_LocalBackend->GetManagedFolder(); }
EngineString FileSystem::GetDataFolder() { return m_LocalBackend->GetDataFolder(); }
EngineString FileSystem::GetExecutablePath() { return m_LocalBackend->GetExecutablePath(); }
EngineString FileSystem::GetCacheFolder() { return m_LocalBackend->GetCacheFolder(); }
EngineString FileSystem::GetUserDataFolder() { return m_LocalBackend->GetUserDataFolder(); }
EngineString FileSystem::GetUserConfigFolder() { return m_LocalBackend->GetUserConfigFolder(); }
EngineString FileSystem::GetLastErrorText() { return m_LocalBackend->GetLastErrorText(); }
bool FileSystem::IsPlatformFlagSet() { return m_LocalBackend->IsPlatformFlagSet(); }
bool FileSystem::GetFreeDiskSpace(const char* path, uint64_t* bytes) { return m_LocalBackend->GetFreeDiskSpace(path, bytes); }

void CreateFileSystem()
{
    // A repeated call keeps the existing object. The check is not locked, so callers must not race
    // here.
    if (s_FileSystem == nullptr)
        s_FileSystem = KAVRI_NEW(FileSystem, kMemFile)();
}

FileSystem* GetFileSystem() { return s_FileSystem; }
bool HasFileSystem() { return s_FileSystem != nullptr; }

void DestroyFileSystem()
{
    FileSystem* fileSystem = s_FileSystem;
    // Cleared before the delete, so code running during destruction sees no file system and the
    // free functions take their fallback path.
    s_FileSystem = nullptr;
    KAVRI_DELETE(fileSystem, kMemFile);
    // The current directory is reset with the object; the application path is kept.
    s_CurrentDirectory[0] = 0;
}

bool FileSystemIsAbsolutePath(const char* path)
{
    if (s_FileSystem != nullptr)
        return s_FileSystem->IsAbsolutePath(path);
    return path != nullptr && path[0] == '/';
}

EngineString FileSystemToAbsolutePath(const char* path)
{
    if (s_FileSystem != nullptr)
        return s_FileSystem->ToAbsolutePath(path);
    if (path != nullptr && path[0] == '/')
        return EngineString(path);
    return JoinPath(EngineString::MakeReference(s_CurrentDirectory), EngineString::MakeReference(path != nullptr ? path : ""));
}

EngineString FileSystemToAbsolutePath(const EngineString& path)
{
    return FileSystemToAbsolutePath(path.c_str());
}

EngineString GetCurrentDirectory()
{
    return EngineString(s_CurrentDirectory);
}

EngineString SetCurrentDirectory(const EngineString& path)
{
    // Must be read before the store below overwrites the buffer. The new text is kept as given,
    // neither made absolute nor checked for existence.
    EngineString previous(s_CurrentDirectory);
    StoreCutText(s_CurrentDirectory, path.c_str());
    return previous;
}

// Points at the static buffer, so the text changes with the next SetCurrentDirectory or
// DestroyFileSystem.
const char* GetCurrentDirectoryText() { return s_CurrentDirectory; }

void SetApplicationPath(const EngineString& path)
{
    StoreCutText(s_ApplicationPath, path.c_str());
}

const char* GetApplicationPathText() { return s_ApplicationPath; }
