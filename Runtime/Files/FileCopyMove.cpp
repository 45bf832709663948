// Copying and moving between any two resolved entries, also across back ends, with a backup of
// a replaced destination and rollback of what a failed step left behind.
#include "Runtime/Files/FileEntryData.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdio>

namespace
{
// Directories being copied, by their real path, so that a link back into one is not copied again.
struct CopyAncestor
{
    // Result of RealPathOf for the directory, so two different spellings of one place compare
    // equal.
    EngineString realPath;
    // The enclosing directory's record, null at the top of a copy. Each record lives on the stack
    // of its CopyEntry call and stays valid while the calls for its children run.
    const CopyAncestor* parent;
};

// When the real path cannot be resolved, the entry's own path stands in, so the ancestor check
// still has a text to compare.
EngineString RealPathOf(FileEntry& entry)
{
    FileEntry real;
    if (FileEntryResolveRealPath(entry, real))
        return EngineString(real.path);
    return EngineString(entry.path);
}

bool IsCopyAncestor(const CopyAncestor* chain, const EngineString& realPath)
{
    for (; chain != nullptr; chain = chain->parent)
        if (chain->realPath == realPath)
            return true;
    return false;
}

bool StreamCopy(FileEntry& source, FileEntry& destination)
{
    // The source is opened first: if it cannot be read, the destination has not yet been opened
    // for writing.
    FileHandle input;
    FileHandle output;
    if (!input.OpenEntry(source, kFileOpenRead, 0))
        return false;
    if (!output.OpenEntry(destination, kFileOpenWrite, 0))
        return false;
    return CopyFileContents(input, output);
}

bool CopyEntry(FileEntry& source, FileEntry& destination, uint32_t flags, const CopyAncestor* chain)
{
    if (source.resolvingBackend == nullptr || destination.resolvingBackend == nullptr)
        return false;
    // A cut destination names another, shorter path, and writing there would hit the wrong file.
    // Children built further down are caught here too when the joined path exceeds 1039
    // characters.
    if (destination.pathWasCut)
    {
        destination.lastError = kFileErrorOther;
        return false;
    }
    // This has to precede the creation of the directory or the copying of the file. The answer is
    // not used, so a destination that does not exist yet does not stop the copy.
    if ((flags & kFileCopyDeleteDestinationFirst) != 0)
        destination.resolvingBackend->Delete(destination, true);

    if (source.resolvingBackend->IsDirectory(source))
    {
        // With /a/link pointing back to /a, copying /a records "/a" here. The child /a/link then
        // has the real path "/a", is found in the chain and is skipped, where following it would
        // recurse without end.
        CopyAncestor self = {RealPathOf(source), chain};
        FileEntryInfoList items(kMemFile);
        uint32_t context = 0;
        source.resolvingBackend->Enumerate(source, items, false, &context, 0);
        destination.resolvingBackend->CreateDirectory(destination);
        for (size_t i = 0; i < items.size(); ++i)
        {
            FileEntry child(items[i].path);
            if (items[i].isDirectory && IsCopyAncestor(&self, RealPathOf(child)))
                continue;
            // The item "/x/tree/top" copied into "fake:/tree" gives "fake:/tree/top". The joined
            // text is resolved afresh, so the child gets its back end from its own path.
            EngineString childDestination(destination.path);
            childDestination.Append("/", 1);
            childDestination.Append(GetFileNameOfPathText(items[i].path));
            FileEntry childEntry(childDestination.c_str());
            // The first failing child ends the whole copy. Siblings already copied stay where they
            // are, and CopyAndDelete relies on its own clean-up to remove them.
            if (!CopyEntry(child, childEntry, flags, &self))
                return false;
        }
        return true;
    }

    // Standing after the directory branch, this test works file by file: an existing directory is
    // merged, its present files are kept and absent ones are filled in. The rollback in
    // CopyAndDelete depends on that.
    if ((flags & kFileCopyOnlyWhenMissing) != 0 && destination.resolvingBackend->Exists(destination))
        return true;
    // Both back ends must match before one of them can be asked to copy by itself; otherwise the
    // bytes go through two file handles.
    if (source.resolvingBackend == destination.resolvingBackend && source.ioBackend == destination.ioBackend)
        return source.resolvingBackend->Copy(source, destination);
    return StreamCopy(source, destination);
}

void ReportCleanupFailure(const FileEntry& source, const FileEntry& destination)
{
    EngineString message = Format("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
        source.path, destination.path);
    ErrorString(message.c_str());
}

void ReportRollbackFailure(const FileEntry& source, const FileEntry& destination, const char* backup)
{
    EngineString message = Format("Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
        source.path, destination.path, backup);
    ErrorString(message.c_str());
}

bool DeleteRecursively(FileEntry& entry)
{
    return entry.resolvingBackend != nullptr && entry.resolvingBackend->Delete(entry, true);
}
}

bool FileEntry::Copy(FileEntry& source, FileEntry& destination, uint32_t flags)
{
    return CopyEntry(source, destination, flags, nullptr);
}

// Succeeds only when the data is at the destination and the source is gone. Files and directories
// part ways after the copy, because deleting a tree can stop halfway and then needs data copied
// back.
bool FileEntry::CopyAndDelete(FileEntry& source, FileEntry& destination, uint32_t flags)
{
    if (source.pathWasCut)
    {
        source.lastError = kFileErrorOther;
        return false;
    }
    if (!Copy(source, destination, flags))
    {
        // Removes whatever stands at the destination, not just what this call wrote. A caller who
        // needs the earlier content must set it aside first, as Move does with its backup.
        if (!DeleteRecursively(destination))
            ReportCleanupFailure(source, destination);
        return false;
    }
    if (!FileEntryIsDirectory(source))
    {
        // If the source file stays, the new copy is removed again, so that the data does not end
        // up in both places.
        if (DeleteFileEntry(source, false))
            return true;
        if (!DeleteFileEntry(destination, false))
            ReportCleanupFailure(source, destination);
        return false;
    }

    // A directory such as "tree" is first renamed to "tree.tmp", so the tree leaves its path
    // before the recursive delete begins.
    EngineString temporaryPath = AppendPathExtension(EngineString(source.path), EngineString("tmp"));
    FileEntry temporary(temporaryPath.c_str());
    if (!MoveWithinBackend(source, temporary))
    {
        // These two errors mean that the rename is not possible here, which still leaves deletion
        // in place. Another error is a real failure, and the copy is undone.
        if (source.lastError != kFileErrorNotSupported && source.lastError != kFileErrorCrossDevice)
        {
            if (!DeleteRecursively(destination))
                ReportCleanupFailure(source, destination);
            return false;
        }
        // The source cannot be set aside: it is deleted where it is.
        temporary = source;
    }
    if (DeleteRecursively(temporary))
        return true;
    // The delete ran on a local entry, so its error must be handed to the one the caller can see.
    source.lastError = temporary.lastError;
    // Only files missing from the source are restored from the destination; those the delete did
    // not reach are kept. The answer is false even when this works, since the move itself did not
    // happen.
    if (Copy(destination, source, kFileCopyOnlyWhenMissing))
        return false;
    // The copy at the destination is what remains to recover from, so its path is reported as the
    // backup.
    ReportRollbackFailure(source, destination, destination.path);
    return false;
}

bool FileEntry::Move(FileEntry& source, FileEntry& destination, uint32_t flags)
{
    if (source.pathWasCut || destination.pathWasCut)
    {
        source.lastError = kFileErrorOther;
        return false;
    }
    // A direct move needs no backup, even when one was requested. Setting the cross-device error
    // in the other case matters: without it the next check would return before the copy.
    if (source.resolvingBackend != nullptr && source.resolvingBackend == destination.resolvingBackend
        && source.ioBackend == destination.ioBackend)
    {
        if (source.resolvingBackend->Move(source, destination))
            return true;
    }
    else
        source.lastError = kFileErrorCrossDevice;

    if (source.lastError != kFileErrorNotSupported && source.lastError != kFileErrorCrossDevice)
        return false;

    // With the delete-first flag no backup is made, because CopyEntry deletes the old destination
    // itself.
    if ((flags & kFileCopyKeepBackup) != 0 && (flags & kFileCopyDeleteDestinationFirst) == 0 && FileEntryExists(destination))
    {
        EngineString backupPath = AppendPathExtension(EngineString(destination.path), EngineString("bak"));
        FileEntry backup(backupPath.c_str());
        if (!MoveWithinBackend(destination, backup))
            return false;
        FileEntrySetFileFlags(backup, 11, 3);
        if (CopyAndDelete(source, destination, flags))
        {
            // The data has arrived and the source is gone by now, so a leftover backup is reported
            // but does not turn the move into a failure.
            if (!DeleteRecursively(backup))
            {
                EngineString message = Format("Unable to delete backup after file move operation from '%s' to '%s'.",
                    source.path, destination.path);
                ErrorString(message.c_str());
            }
            return true;
        }
        // After a failed copy, CopyAndDelete has already tried to clear the destination, which
        // frees the path for the backup to return to.
        if (MoveWithinBackend(backup, destination))
            return false;
        ReportRollbackFailure(source, destination, backup.path);
        return false;
    }
    return CopyAndDelete(source, destination, flags);
}

bool ParentFolderExists(const EngineString& path)
{
    EngineString parent = RemoveLastPathComponentAnySeparator(FileSystemToAbsolutePath(path));
    // An empty parent means no component is left above the path, and counts as existing.
    return parent.empty() || DirectoryExists(parent);
}

bool MoveFile(const EngineString& source, const EngineString& destination)
{
    if (DirectoryExists(source))
    {
        EngineString message = Format("Path %s is a directory", source.c_str());
        ErrorString(message.c_str());
        return false;
    }
    EngineString from = FileSystemToAbsolutePath(source);
    EngineString to = FileSystemToAbsolutePath(destination);
    FileEntry sourceEntry(from.c_str());
    FileEntry destinationEntry(to.c_str());
    return FileEntry::Move(sourceEntry, destinationEntry, kFileCopyKeepBackup);
}

bool MoveFileOrDirectory(const EngineString& source, const EngineString& destination)
{
    if (!ParentFolderExists(destination))
        return false;
    // An existing directory is refused as destination unless the two paths differ at most in
    // letter case, which lets "Folder" be renamed to "folder".
    if (ToLower(source) != ToLower(destination) && DirectoryExists(destination))
        return false;
    if (source.empty() || destination.empty())
        return false;
    EngineString from = MakeAbsolutePath(source);
    EngineString to = MakeAbsolutePath(destination);
    FileEntry sourceEntry(from.c_str());
    FileEntry destinationEntry(to.c_str());
    return FileEntry::Move(sourceEntry, destinationEntry, kFileCopyKeepBackup);
}
