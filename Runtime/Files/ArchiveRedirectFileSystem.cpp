// The archive-redirect back end: redirect table, lazy archive file system and mount bookkeeping.
#include "Runtime/Files/ArchiveRedirectFileSystem.h"

#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash32.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringUtility.h"

#include <atomic>
#include <cstring>

// Serves paths under a root by following redirects or by handing them to an archive file system
// made on first need. The public calls that touch the table or the mount state take m_Mutex and
// then use the Locked helpers, which expect it to be held. Mounting and adding a redirect register
// the back end with the FileSystem first; failed mounts and removals end in UnmountCheckLocked,
// which may take it out again. AttachEntry rewrites an entry's path hop by hop until another back
// end can take it. One global instance is created on demand and destroyed at runtime cleanup.
uint32_t ArchiveRedirectKeyHash::operator()(const EngineString& key) const
{
    static_assert(ArchiveRedirectFileSystem::kKeyHashSeed == kEngineHash32Seed, "redirect keys use the engine's 32-bit hash");
    return ComputeHash32(key.c_str(), key.size());
}

ArchiveRedirectFileSystem::ArchiveRedirectFileSystem(MemLabel label, const char* root)
    : m_Redirects(label), m_ArchiveFileSystem(nullptr), m_Root(root, kMemString), m_Mounted(false), m_Label(label)
{
}

ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    // Made with m_Label, so it must be deleted with the same label.
    KAVRI_DELETE(m_ArchiveFileSystem, m_Label);
    m_Redirects.clear();
}

// Adding, removing and looking up a redirect all build their key here, so the same path gives the
// same key in each.
EngineString ArchiveRedirectFileSystem::StripRoot(const char* path) const
{
    return EngineString(SkipPastPathPrefix(path, m_Root.c_str(), int(m_Root.size()), true), kMemString);
}

bool ArchiveRedirectFileSystem::HandlesPath(const char* path)
{
    return path != nullptr && BeginsWith(path, m_Root.c_str());
}

EngineString ArchiveRedirectFileSystem::ToAbsolutePath(const char* path)
{
    // A path already under the root is returned as it is, so the root is not put in front twice.
    if (HandlesPath(path))
        return EngineString(path);
    return JoinPath(m_Root, EngineString(path));
}

// Does nothing when already mounted, so callers can run it before every operation without
// registering the back end twice.
void ArchiveRedirectFileSystem::MountLocked()
{
    if (m_Mounted)
        return;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr)
        fileSystem->AddBackend(this);
    m_Mounted = true;
}

// Unregisters only when no redirect is left and the archive file system reports no mounted
// archive. Either one alone keeps the back end in place.
void ArchiveRedirectFileSystem::UnmountCheckLocked()
{
    // Without an archive file system the back end stays mounted.
    if (!m_Mounted || !m_Redirects.empty() || m_ArchiveFileSystem == nullptr || m_ArchiveFileSystem->HasMountedArchives())
        return;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem != nullptr)
        fileSystem->RemoveBackend(this);
    m_Mounted = false;
}

bool ArchiveRedirectFileSystem::CreateArchiveFileSystemLocked()
{
    // Made once and kept, even when the back end is later unmounted, so a new mount uses the same
    // object.
    if (m_ArchiveFileSystem == nullptr)
        m_ArchiveFileSystem = CreateArchiveFileSystem(m_Label, m_Root.c_str());
    return m_ArchiveFileSystem != nullptr;
}

bool ArchiveRedirectFileSystem::MountArchive(ArchiveStorageReader* archive)
{
    Mutex::AutoLock lock(m_Mutex);
    MountLocked();
    bool mounted = CreateArchiveFileSystemLocked() && m_ArchiveFileSystem->MountArchive(archive);
    // Undoes the registration made above if nothing else needs it; other redirects or archives
    // keep it.
    if (!mounted)
        UnmountCheckLocked();
    return mounted;
}

bool ArchiveRedirectFileSystem::UnmountArchive(ArchiveStorageReader* archive)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_ArchiveFileSystem == nullptr)
        return false;
    bool unmounted = m_ArchiveFileSystem->UnmountArchive(archive);
    UnmountCheckLocked();
    return unmounted;
}

bool ArchiveRedirectFileSystem::MountArchiveFile(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    MountLocked();
    bool mounted = false;
    if (CreateArchiveFileSystemLocked())
    {
        FileSystem* fileSystem = GetFileSystem();
        // The archive file may lie in any back end, so its path decides which one reads it.
        FileSystemBackend* archiveBackend = fileSystem != nullptr ? fileSystem->FindBackend(path) : nullptr;
        mounted = m_ArchiveFileSystem->MountArchiveFile(archiveBackend, path, 0);
    }
    if (!mounted)
        UnmountCheckLocked();
    return mounted;
}

bool ArchiveRedirectFileSystem::UnmountArchiveFile(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_ArchiveFileSystem == nullptr)
        return false;
    bool unmounted = m_ArchiveFileSystem->UnmountArchiveFile(path);
    UnmountCheckLocked();
    return unmounted;
}

void ArchiveRedirectFileSystem::AddRedirect(const char* path, const char* targetPath)
{
    Mutex::AutoLock lock(m_Mutex);
    MountLocked();
    HashMap<EngineString, EngineString, ArchiveRedirectKeyHash>::Slot* slot = m_Redirects.Insert(StripRoot(path));
    // The target is stored as given, root included; AttachEntry uses it as a complete path.
    if (slot != nullptr)
        slot->value = EngineString(targetPath, m_Label);
}

void ArchiveRedirectFileSystem::RemoveRedirect(const char* path)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Redirects.Erase(StripRoot(path));
    UnmountCheckLocked();
}

void ArchiveRedirectFileSystem::EnsureMounted()
{
    Mutex::AutoLock lock(m_Mutex);
    MountLocked();
}

// The counterpart of EnsureMounted: the back end goes only if it has nothing to serve.
void ArchiveRedirectFileSystem::UnmountIfUnused()
{
    Mutex::AutoLock lock(m_Mutex);
    UnmountCheckLocked();
}

bool ArchiveRedirectFileSystem::IsMounted()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Mounted;
}

int ArchiveRedirectFileSystem::GetRedirectCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Redirects.size();
}

// Suppose "a" leads to "archive:/b" and "b" to a local file. The first pass rewrites the path to
// "archive:/b", finds this back end again and loops; the second rewrites it to the local path and
// attaches the entry to that back end.
void ArchiveRedirectFileSystem::AttachEntry(FileEntry& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    for (int hop = 0;; ++hop)
    {
        FileSystemBackend* target = nullptr;
        {
            Mutex::AutoLock lock(m_Mutex);
            HashMap<EngineString, EngineString, ArchiveRedirectKeyHash>::Slot* slot = m_Redirects.Find(StripRoot(entry.path));
            if (slot == nullptr)
            {
                // No redirect applies, so the archive file system takes the entry. It is null
                // until first needed, and then the default back end is used below.
                target = m_ArchiveFileSystem;
            }
            else if (hop < kMaxRedirectHops)
            {
                size_t length = slot->value.size();
                // Longer targets are cut, so the terminator is written at index
                // kFileEntryMaxPathLength at most.
                if (length > kFileEntryMaxPathLength)
                    length = kFileEntryMaxPathLength;
                memcpy(entry.path, slot->value.c_str(), length);
                entry.path[length] = 0;
            }
            else
            {
                ReportLogEntry(Format("Archive redirects of %s lead back into each other", entry.path).c_str(), 0, __FILE__, __LINE__, kLogModeError);
                target = nullptr;
                // Clearing the slot skips the back end lookup, so a redirect loop ends at the
                // default back end instead of running on.
                slot = nullptr;
            }
            if (slot != nullptr)
            {
                target = fileSystem != nullptr ? fileSystem->FindBackend(entry.path) : nullptr;
                // A target under "archive:/" comes back here: follow it in this loop, not by recursion.
                if (target == this)
                    continue;
            }
        }
        if (target == nullptr && fileSystem != nullptr)
            target = fileSystem->GetDefaultBackend();
        // The lock has been released by now, so the other back end runs without m_Mutex held. The
        // check against this prevents endless recursion.
        if (target != nullptr && target != this)
            target->AttachEntry(entry);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The global instance

namespace
{
std::atomic<ArchiveRedirectFileSystem*> s_Instance{nullptr};
// Constructed before main; guards only the first creation.
Mutex s_CreationMutex;

void CleanupArchiveRedirectFileSystem(void*)
{
    DestroyArchiveRedirectFileSystem();
}

RegisterRuntimeInitializeAndCleanup s_ArchiveRedirectCleanup(nullptr, &CleanupArchiveRedirectFileSystem, 0, nullptr);
}

ArchiveRedirectFileSystem* GetArchiveRedirectFileSystem()
{
    // The usual case takes no lock; acquire pairs with the release store below, so the object is
    // seen fully constructed.
    ArchiveRedirectFileSystem* instance = s_Instance.load(std::memory_order_acquire);
    if (instance != nullptr)
        return instance;
    Mutex::AutoLock lock(s_CreationMutex);
    // Checked again because another thread may have created it while this one waited. The mutex
    // already gives the ordering, so relaxed is enough.
    instance = s_Instance.load(std::memory_order_relaxed);
    if (instance == nullptr)
    {
        instance = KAVRI_NEW(ArchiveRedirectFileSystem, kMemFile)(kMemFile, "archive:/");
        s_Instance.store(instance, std::memory_order_release);
    }
    return instance;
}

void DestroyArchiveRedirectFileSystem()
{
    Mutex::AutoLock lock(s_CreationMutex);
    // The pointer is taken out first, so a second call finds null and returns.
    ArchiveRedirectFileSystem* instance = s_Instance.exchange(nullptr);
    if (instance == nullptr)
        return;
    // The file system must drop its pointer before the object is deleted; the destructor does not
    // unregister it.
    if (instance->IsMounted() && GetFileSystem() != nullptr)
        GetFileSystem()->RemoveBackend(instance);
    KAVRI_DELETE(instance, kMemFile);
}
