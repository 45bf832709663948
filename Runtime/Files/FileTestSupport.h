// Test helpers for the file system: a temporary folder on disk, a file system created for the
// test, and a recording fake back end that keeps files in memory and fails on request.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Files below prefix ("fake:/" by default); every call that names a path is recorded.
class RecordingFileSystemBackend : public FileSystemBackend
{
public:
    // The prefix decides which paths HandlesPath and IsAbsolutePath claim. A second fake with
    // another prefix can be mounted without competing for the same paths.
    explicit RecordingFileSystemBackend(const char* prefix = "fake:/") : m_Prefix(prefix) {}

    // One text per call, the operation followed by a space and the path, in call order. Tests
    // compare these texts, so changing the wording of a record breaks them.
    std::vector<std::string> calls;
    // Contents keyed by the full path text as the entry carries it, prefix included. A file can
    // exist here without its folder being in directories, since nothing adds parents.
    std::map<std::string, std::string> files;
    std::set<std::string> directories;
    // The three fail sets match the whole path exactly, so naming a folder does not make
    // operations on files below it fail.
    std::set<std::string> failDeleteOf;
    std::set<std::string> failMoveOf;
    std::set<std::string> failWriteTo;
    // Anything but kFileErrorNone makes every move fail with that error, whatever the path.
    FileError moveError = kFileErrorNone;
    bool failClose = false;
    // Bytes a write accepts at most (short writes); 0 for no limit.
    uint64_t writeLimit = 0;
    // Raised by AttachEntry and matched by releaseCount, so a test can check that entries are
    // handed back.
    int attachCount = 0;
    int releaseCount = 0;
    bool claimEverything = false;
    bool absoluteEverything = false;
    bool resolvesRelative = false;

    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t) override
    {
        // Recorded before the outcome is known, so failed opens count too. Tests of retrying rely
        // on this to count the attempts.
        calls.push_back(std::string("open ") + entry.path);
        std::string path = entry.path;
        if (mode == kFileOpenRead && files.count(path) == 0)
        {
            entry.lastError = kFileErrorNotFound;
            return false;
        }
        // Write mode empties an existing file. The other modes keep the contents and only create a
        // file that is absent, while reading a missing one was refused above.
        if (mode == kFileOpenWrite)
            files[path].clear();
        else if (files.count(path) == 0)
            files[path];
        // The handle owns this heap object until Close deletes it. Append starts at the end, so a
        // file of 5 bytes opens at position 5; other modes start at 0.
        entry.handle = reinterpret_cast<uintptr_t>(new OpenFile{path, mode == kFileOpenAppend ? files[path].size() : 0});
        entry.lastError = kFileErrorNone;
        return true;
    }
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        // The seek is lasting: after ReadAt or WriteAt the position stands behind the bytes
        // transferred and is not put back.
        if (!Seek(entry, static_cast<int64_t>(position), kSeekBegin))
            return false;
        return Read(entry, size, buffer, bytesRead);
    }
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        *bytesRead = 0;
        OpenFile* file = Handle(entry);
        if (file == nullptr)
            return false;
        const std::string& data = files[file->path];
        // The comparison guards the unsigned subtraction: a position beyond the end gives 0
        // available bytes instead of a huge number.
        uint64_t available = file->position < data.size() ? data.size() - file->position : 0;
        uint64_t count = size < available ? size : available;
        std::memcpy(buffer, data.data() + file->position, static_cast<size_t>(count));
        file->position += count;
        *bytesRead = count;
        // A short read is a success, but reading nothing is not. At position 8 of 10 bytes, asking
        // for 4 gives 2 and true, and the next read gives 0 and false.
        return count > 0;
    }
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        if (!Seek(entry, static_cast<int64_t>(position), kSeekBegin))
            return false;
        return Write(entry, size, data, bytesWritten);
    }
    bool Write(FileEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        *bytesWritten = 0;
        OpenFile* file = Handle(entry);
        if (file == nullptr)
            return false;
        calls.push_back(std::string("write ") + file->path);
        // The attempt is already recorded at this point, but the contents and the position stay as
        // they were.
        if (failWriteTo.count(file->path) != 0)
        {
            entry.lastError = kFileErrorOther;
            return false;
        }
        // A limited write still answers true: with a limit of 3 and 6 bytes offered, 3 are taken.
        // The caller has to compare bytesWritten with the size to notice.
        uint64_t count = writeLimit != 0 && size > writeLimit ? writeLimit : size;
        std::string& contents = files[file->path];
        // Writing past the end grows the file and fills the gap with zero bytes: 2 bytes at
        // position 10 of a 3-byte file make it 12 long.
        if (contents.size() < file->position + count)
            contents.resize(static_cast<size_t>(file->position + count));
        std::memcpy(&contents[static_cast<size_t>(file->position)], data, static_cast<size_t>(count));
        file->position += count;
        *bytesWritten = count;
        return true;
    }
    bool Close(FileEntry& entry) override
    {
        OpenFile* file = Handle(entry);
        // Closing an entry without an open handle succeeds, which makes a repeated close harmless.
        if (file == nullptr)
            return true;
        delete file;
        entry.handle = 0;
        // With failClose set the handle has already been freed and cleared, so the failure is
        // reported once and a second Close answers true.
        return !failClose;
    }
    // The origin is ignored and the offset counts from the beginning. Negative offsets are
    // refused, and positions past the end are accepted.
    bool Seek(FileEntry& entry, int64_t offset, SeekOrigin) override
    {
        OpenFile* file = Handle(entry);
        if (file == nullptr || offset < 0)
            return false;
        file->position = static_cast<uint64_t>(offset);
        return true;
    }
    uint64_t Tell(FileEntry& entry) override { return Handle(entry) != nullptr ? Handle(entry)->position : 0; }
    bool SetLength(FileEntry& entry, uint64_t length) override
    {
        // Works by path, without an open handle, and creates the file if it is missing. Added
        // bytes are zero.
        files[entry.path].resize(static_cast<size_t>(length));
        return true;
    }
    uint64_t GetSize(FileEntry& entry) override
    {
        // Uses find because indexing the map would create the file merely by asking for its size.
        auto found = files.find(entry.path);
        return found != files.end() ? found->second.size() : 0;
    }

    bool HandlesPath(const char* path) override
    {
        // Every query is recorded, including those answered with false, so a test can tell whether
        // this back end was asked at all.
        calls.push_back(std::string("handles ") + path);
        return claimEverything || std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
    }
    EngineString ToAbsolutePath(const char* path) override
    {
        calls.push_back(std::string("toAbsolute ") + path);
        return EngineString(path[0] == '/' ? path : (std::string("/base/") + path).c_str());
    }
    bool IsAbsolutePath(const char* path) override
    {
        calls.push_back(std::string("isAbsolute ") + path);
        return absoluteEverything || std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
    }
    bool ResolvesRelativePaths(const char*) override { return resolvesRelative; }
    void AttachEntry(FileEntry& entry) override
    {
        ++attachCount;
        // The entry is bound to this object for both resolving and input/output, so the fake must
        // outlive the entries it attached.
        entry.resolvingBackend = this;
        entry.ioBackend = this;
    }
    void ReleaseEntry(FileEntry&) override { ++releaseCount; }
    const char* GetName() override { return "Recording"; }
    bool IsDirectory(FileEntry& entry) override
    {
        calls.push_back(std::string("isDirectory ") + entry.path);
        return directories.count(entry.path) != 0;
    }
    bool CreateDirectory(FileEntry& entry) override
    {
        calls.push_back(std::string("createDirectory ") + entry.path);
        // Answers false when the directory is already listed. Parents are neither required nor
        // created.
        return directories.insert(entry.path).second;
    }
    bool Delete(FileEntry& entry, bool recursive) override
    {
        std::string path = entry.path;
        // The recursive flag changes only the recorded word; deleting a listed directory drops
        // everything below it either way.
        calls.push_back(std::string(recursive ? "deleteRecursive " : "delete ") + path);
        if (failDeleteOf.count(path) != 0)
        {
            entry.lastError = kFileErrorAccessDenied;
            return false;
        }
        bool found = files.erase(path) != 0;
        if (directories.erase(path) != 0)
        {
            found = true;
            // The closing slash keeps siblings apart: deleting "fake:/a" removes "fake:/a/x" but
            // leaves "fake:/ab".
            std::string below = path + "/";
            // erase returns the iterator after the removed element, so the loop advances only when
            // nothing was erased.
            for (auto it = files.begin(); it != files.end();)
                it = it->first.compare(0, below.size(), below) == 0 ? files.erase(it) : std::next(it);
            for (auto it = directories.begin(); it != directories.end();)
                it = it->compare(0, below.size(), below) == 0 ? directories.erase(it) : std::next(it);
        }
        return found;
    }
    bool Move(FileEntry& source, FileEntry& destination) override
    {
        calls.push_back(std::string("move ") + source.path + " " + destination.path);
        if (moveError != kFileErrorNone || failMoveOf.count(source.path) != 0)
        {
            // When both apply, moveError wins over failMoveOf, which by itself reports
            // kFileErrorOther.
            source.lastError = moveError != kFileErrorNone ? moveError : kFileErrorOther;
            return false;
        }
        // Only files can be moved. A path listed just in directories ends as not found, and an
        // existing destination file is overwritten.
        auto found = files.find(source.path);
        if (found == files.end())
        {
            source.lastError = kFileErrorNotFound;
            return false;
        }
        files[destination.path] = found->second;
        files.erase(source.path);
        source.lastError = kFileErrorNone;
        return true;
    }
    bool SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t value) override
    {
        // Mask and value are written as decimal numbers. The flags themselves are not kept.
        calls.push_back(std::string("setFlags ") + entry.path + " " + std::to_string(mask) + " " + std::to_string(value));
        return true;
    }
    bool Enumerate(FileEntry& entry, FileEntryInfoList& out, bool, void*, uint32_t) override
    {
        calls.push_back(std::string("enumerate ") + entry.path);
        std::string below = std::string(entry.path) + "/";
        auto listChild = [&](const std::string& path, bool isDirectory) {
            // Lists direct children only: for "fake:/d" it takes "fake:/d/a" and skips
            // "fake:/d/s/b", whose rest contains another slash. The request for recursion is
            // ignored.
            if (path.compare(0, below.size(), below) != 0 || path.find('/', below.size()) != std::string::npos)
                return;
            FileEntryInfo* info = out.Append();
            std::strncpy(info->path, path.c_str(), sizeof(info->path) - 1);
            info->isDirectory = isDirectory;
        };
        for (const auto& file : files)
            listChild(file.first, false);
        for (const std::string& directory : directories)
            listChild(directory, true);
        // The answer depends on the folder being listed in directories, even if files below it
        // were appended to the list.
        return directories.count(entry.path) != 0;
    }
    bool Exists(FileEntry& entry) override
    {
        calls.push_back(std::string("exists ") + entry.path);
        return files.count(entry.path) != 0 || directories.count(entry.path) != 0;
    }

    // Calls that begin with one of the given words, in order.
    std::vector<std::string> CallsStartingWith(std::initializer_list<const char*> words) const
    {
        std::vector<std::string> selected;
        // The outer loop runs over the calls, so the result keeps call order. A word must be
        // followed by a space, which keeps "delete" from also selecting "deleteRecursive".
        for (const std::string& call : calls)
            for (const char* word : words)
                if (call.compare(0, std::strlen(word), word) == 0 && call.size() > std::strlen(word) && call[std::strlen(word)] == ' ')
                    selected.push_back(call);
        return selected;
    }

private:
    struct OpenFile
    {
        std::string path;
        uint64_t position;
    };
    // An entry that is not open has handle 0, which becomes a null pointer here, and the callers
    // test for that.
    static OpenFile* Handle(FileEntry& entry) { return reinterpret_cast<OpenFile*>(entry.handle); }
    std::string m_Prefix;
};

// Creates the file system for the test when none exists yet (and destroys what it created),
// and keeps a fresh temporary folder; the engine's current directory is restored afterwards.
class FileSystemTestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedFactories = GetFileSystemBackendFactoryProvider();
        // Remembers whether the file system is this fixture's own, so that TearDown leaves alone
        // one that existed before.
        m_CreatedFileSystem = !HasFileSystem();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_SavedCurrentDirectory = GetCurrentDirectory().c_str();
        // If this fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(m_Folder.Create("kavri-files-"));
        m_Root = m_Folder.Path();
    }
    void TearDown() override
    {
        // A test may have taken away permissions on the folder. Without write and search
        // permission its contents could not be removed.
        chmod(m_Root.c_str(), 0755);
        EXPECT_TRUE(m_Folder.Remove());
        // Matters for a file system that outlives the test; one created here loses its current
        // directory when it is destroyed next.
        SetCurrentDirectory(EngineString(m_SavedCurrentDirectory.c_str()));
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        // Comes last, so the factories in force during the test stay in place while its file
        // system is destroyed.
        SetFileSystemBackendFactoryProviderForTests(m_SavedFactories);
    }
    // An empty name gives the root itself, without a trailing slash.
    std::string Full(const std::string& relative) const { return relative.empty() ? m_Root : m_Root + "/" + relative; }
    EngineString Path(const std::string& relative) const { return EngineString(Full(relative).c_str()); }
    // Writes with system calls, so preparing a test does not depend on the code under test. A
    // failed assertion leaves only this helper, not the calling test.
    void MakeFile(const std::string& relative, const std::string& contents = "hello")
    {
        int fd = open(Full(relative).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << relative;
        ASSERT_EQ(static_cast<ssize_t>(contents.size()), write(fd, contents.data(), contents.size()));
        close(fd);
    }
    // Creates one level only, so parents have to be made first.
    void MakeDirectory(const std::string& relative) { ASSERT_EQ(0, mkdir(Full(relative).c_str(), 0755)) << relative; }
    bool ExistsOnDisk(const std::string& relative) const
    {
        struct stat status;
        // lstat does not follow links, so a symbolic link counts as existing even when its target
        // is gone.
        return lstat(Full(relative).c_str(), &status) == 0;
    }
    std::string ReadOnDisk(const std::string& relative) const
    {
        std::string contents;
        int fd = open(Full(relative).c_str(), O_RDONLY);
        // A marker text keeps a missing file distinct from an empty one, which gives an empty
        // string.
        if (fd < 0)
            return "<missing>";
        char buffer[256];
        ssize_t count;
        while ((count = read(fd, buffer, sizeof(buffer))) > 0)
            contents.append(buffer, static_cast<size_t>(count));
        close(fd);
        return contents;
    }

    TemporaryFolder m_Folder;
    std::string m_Root;
    std::string m_SavedCurrentDirectory;
    bool m_CreatedFileSystem = false;
    FileSystemBackendFactoryProvider m_SavedFactories = {};
};

// The file system fixture plus the asynchronous read manager that readers open files through
// (made for the test when none runs, and cleaned up again).
class FileSystemWithReadManagerFixture : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        // The file system is set up before the read manager, and TearDown goes the other way
        // round, so the manager never outlives a file system made here.
        FileSystemTestFixture::SetUp();
        m_CreatedReadManager = GetAsyncReadManager() == nullptr;
        if (m_CreatedReadManager)
            InitializeAsyncReadManager();
    }
    void TearDown() override
    {
        if (m_CreatedReadManager)
            CleanupAsyncReadManager();
        FileSystemTestFixture::TearDown();
    }

private:
    bool m_CreatedReadManager = false;
};
