// The back end that serves the files inside mounted archives, as the file system uses it. The
// archive reader installs the real one through SetArchiveFileSystemFactoryProvider; until then
// (and in a player without archive support) CreateArchiveFileSystem makes one that can mount
// nothing.
#pragma once

#include "Runtime/Files/FileSystemBackend.h"

class ArchiveStorageReader;

class ArchiveFileSystem : public FileSystemBackend
{
public:
    const char* GetName() override { return "Archive"; }

    virtual bool MountArchive(ArchiveStorageReader* archive) = 0;
    virtual bool UnmountArchive(ArchiveStorageReader* archive) = 0;
    // Opens the archive file at path (through the back end that serves it) and makes its files available.
    virtual bool MountArchiveFile(FileSystemBackend* archiveBackend, const char* archivePath, uint32_t flags) = 0;
    virtual bool UnmountArchiveFile(const char* archivePath) = 0;
    virtual bool HasMountedArchives() = 0;
};

typedef ArchiveFileSystem* (*ArchiveFileSystemFactoryProvider)(MemLabel label, const char* root);
// Null restores the stand-in.
void SetArchiveFileSystemFactoryProvider(ArchiveFileSystemFactoryProvider factory);
// Allocated with label; destroy with KAVRI_DELETE and the same label.
ArchiveFileSystem* CreateArchiveFileSystem(MemLabel label, const char* root);
