// The file-system calls that the file queries make, as a replaceable table. It stands in for the
// engine's file system until that subsystem serves these calls; the built-in table answers from
// the local disk (POSIX), tests install a recording double.
#pragma once

#include <cstddef>

class EngineString;

struct FileQueryLayer
{
    // The absolute form of path (unchanged when it already is absolute).
    EngineString (*makeAbsolute)(const char* path);
    bool (*isAbsolute)(const char* path);
    // The resolved entry's answers: is the path a directory, does it exist.
    bool (*isDirectory)(const char* path);
    bool (*exists)(const char* path);
    // Number of entries in the directory without recursion (0 for a missing one).
    int (*countDirectoryEntries)(const char* path);
    // Deletes a file or directory (its contents first with recursive set).
    bool (*deletePath)(const char* path, bool recursive);
};

const FileQueryLayer& GetFileQueryLayer();
// null restores the local-disk table.
void SetFileQueryLayer(const FileQueryLayer* layer);
const FileQueryLayer& GetLocalDiskFileQueryLayer();
