// The installable maker of the archive back end and the stand-in used while none is installed.
#include "Runtime/Files/ArchiveFileSystem.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <atomic>

namespace
{
// Knows no archive: every mount fails and every path is absent.
class EmptyArchiveFileSystem : public ArchiveFileSystem
{
public:
    // Keeps its own copy of the root, which is the prefix that HandlesPath and IsAbsolutePath
    // compare against.
    explicit EmptyArchiveFileSystem(const char* root) : m_Root(root) {}

    // Besides returning false, this records a not-found error in the entry, so a caller can tell
    // the reason.
    bool Open(FileEntry& entry, FileOpenMode, uint32_t) override { entry.lastError = kFileErrorNotFound; return false; }
    // The count is set to 0 even though the read fails, so callers that look at it do not see an
    // uninitialised value. The pointer must not be null.
    bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead) override { *bytesRead = 0; return false; }
    bool Read(FileEntry&, uint64_t, void*, uint64_t* bytesRead) override { *bytesRead = 0; return false; }
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t* bytesWritten) override { *bytesWritten = 0; return false; }
    // Closing succeeds because there is nothing to release.
    bool Close(FileEntry&) override { return true; }
    bool Seek(FileEntry&, int64_t, SeekOrigin) override { return false; }
    uint64_t Tell(FileEntry&) override { return 0; }
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileEntry&) override { return 0; }
    // Claims each path under the root although none exists. With the root "archive:/", the path
    // "archive:/a" is taken here and then reported absent.
    bool HandlesPath(const char* path) override { return BeginsWith(path, m_Root.c_str()); }
    EngineString ToAbsolutePath(const char* path) override { return JoinPath(m_Root, EngineString(path)); }
    bool IsAbsolutePath(const char* path) override { return BeginsWith(path, m_Root.c_str()); }
    // Both roles go to this object, so later operations on the entry come here and fail in a
    // defined way.
    void AttachEntry(FileEntry& entry) override { entry.resolvingBackend = this; entry.ioBackend = this; }
    void ReleaseEntry(FileEntry&) override {}
    bool IsDirectory(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Enumerate(FileEntry&, FileEntryInfoList&, bool, void*, uint32_t) override { return false; }
    bool Exists(FileEntry&) override { return false; }

    bool MountArchive(ArchiveStorageReader*) override { return false; }
    bool UnmountArchive(ArchiveStorageReader*) override { return false; }
    bool MountArchiveFile(FileSystemBackend*, const char*, uint32_t) override { return false; }
    bool UnmountArchiveFile(const char*) override { return false; }
    bool HasMountedArchives() override { return false; }

private:
    EngineString m_Root;
};

ArchiveFileSystem* CreateEmptyArchiveFileSystem(MemLabel label, const char* root)
{
    return KAVRI_NEW(EmptyArchiveFileSystem, label)(root);
}

// Initialised with a constant address, so a factory is in place before any constructor of a static
// object runs.
std::atomic<ArchiveFileSystemFactoryProvider> s_Factory{&CreateEmptyArchiveFileSystem};
}

void SetArchiveFileSystemFactoryProvider(ArchiveFileSystemFactoryProvider factory)
{
    // Null is replaced here, so CreateArchiveFileSystem can call the stored pointer without
    // checking it.
    s_Factory.store(factory != nullptr ? factory : &CreateEmptyArchiveFileSystem);
}

ArchiveFileSystem* CreateArchiveFileSystem(MemLabel label, const char* root)
{
    return s_Factory.load()(label, root);
}

// The file system mounts the player data archive through these hooks: the archive back end
// is whatever the installed factory makes, so the archive reader needs no link to the files.
namespace
{
// Adapts the factory to the hook's signature, which returns the base type.
FileSystemBackend* CreateDataArchiveBackend(MemLabel label, const char* root)
{
    return CreateArchiveFileSystem(label, root);
}

bool MountDataArchive(FileSystemBackend* archive, const char* path)
{
    // Only CreateDataArchiveBackend makes the back ends handed to this hook.
    FileSystem* fileSystem = GetFileSystem();
    // The archive file itself is read through the local back end, not through the archive one.
    // Without a file system null is passed on.
    FileSystemBackend* archiveFileBackend = fileSystem != nullptr ? fileSystem->GetLocalBackend() : nullptr;
    return static_cast<ArchiveFileSystem*>(archive)->MountArchiveFile(archiveFileBackend, path, 0);
}

// Its constructor registers the hooks during static initialisation, so the file needs no explicit
// setup call.
struct DataArchiveFactoryInstaller
{
    DataArchiveFactoryInstaller()
    {
        // Value initialisation leaves the hooks that are not set below null.
        FileSystemBackendFactoryProvider factories = {};
        factories.createArchiveBackend = &CreateDataArchiveBackend;
        factories.mountArchive = &MountDataArchive;
        RegisterFileSystemBackendFactoryProvider(factories);
    }
} s_DataArchiveFactoryInstaller;
}
