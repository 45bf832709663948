// Tests of the memory back end: case-insensitive keys, open states, copy-on-write, delete, move, listing.
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Files/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Runs the memory back end through its public calls on short paths, and once through File objects
// with the tree mounted in the engine's file system. The fixture's helpers wrap the open, transfer
// and close sequence, so most tests compare plain strings: WriteFile closes what it opened,
// because a path still open for writing refuses other opens, and ReadFile and List turn results
// into values that can be compared. googletest builds a new fixture object for each test, so each
// one starts with an empty tree.
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystem fs{"mem:/"};

    void Name(FileEntry& entry, const char* path)
    {
        strcpy(entry.path, path);
    }
    bool Open(FileEntry& entry, const char* path, FileOpenMode mode)
    {
        Name(entry, path);
        return fs.Open(entry, mode, 0);
    }
    // The ASSERT macros return from this helper only, so after a failure here the calling test
    // goes on and its later checks may fail too.
    void WriteFile(const char* path, const std::string& contents, FileOpenMode mode = kFileOpenWrite)
    {
        FileEntry entry;
        ASSERT_TRUE(Open(entry, path, mode)) << path;
        uint64_t written = 0;
        ASSERT_TRUE(fs.Write(entry, contents.size(), contents.data(), &written));
        ASSERT_EQ(contents.size(), written);
        ASSERT_TRUE(fs.Close(entry));
    }
    // A failed open yields a marker text instead of an empty string, so tests can tell a missing
    // file from an empty one. The result is cut to the count Read reports, so a short read shows
    // up as a shorter string and not as trailing question marks.
    std::string ReadFile(const char* path)
    {
        FileEntry entry;
        if (!Open(entry, path, kFileOpenRead))
            return "<cannot open>";
        std::string out(size_t(fs.GetSize(entry)), '?');
        uint64_t count = 0;
        fs.Read(entry, out.size(), out.data(), &count);
        out.resize(size_t(count));
        fs.Close(entry);
        return out;
    }
    bool Exists(const char* path)
    {
        FileEntry entry;
        Name(entry, path);
        return fs.Exists(entry);
    }
    // Directories get a trailing slash, so one string comparison checks both the path and the kind
    // of each entry. The order is the one Enumerate produced; tests that list several entries sort
    // them first.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        FileEntry entry;
        Name(entry, path);
        FileEntryInfoList list;
        fs.Enumerate(entry, list, recursive, nullptr, flags);
        std::vector<std::string> out;
        for (size_t i = 0; i < list.size(); ++i)
            out.push_back(std::string(list[i].path) + (list[i].isDirectory ? "/" : ""));
        return out;
    }
};
}

TEST_F(MemoryFileSystemTest, KeysIgnoreRootSlashesAndLetterCase)
{
    struct Case { const char* path; const char* key; };
    const Case cases[] = {
        {"mem:/Dir/a.txt", "dir/a.txt"},
        {"mem:dir/A.TXT", "dir/a.txt"},
        {"dir/a.txt/", "dir/a.txt"},
        {"mem://x/", "x"},
        {"other/mem:/Y", "y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.key, fs.GetKey(c.path).c_str()) << c.path;
}

TEST_F(MemoryFileSystemTest, FileWrittenInOneCaseIsReadInAnother)
{
    WriteFile("mem:/Dir/File.txt", "contents");
    EXPECT_EQ("contents", ReadFile("mem:/dir/file.txt"));
    // Lookup ignores case, but the listing gives back the spelling used at creation. The file is
    // the sole entry: writing it made no entry for its parent "Dir".
    EXPECT_EQ(std::vector<std::string>{"mem:/Dir/File.txt"}, List("mem:/", true));
}

TEST_F(MemoryFileSystemTest, DirectoryOpensForReadingAsAnEmptyFileAndAMissingPathDoesNot)
{
    FileEntry directory;
    Name(directory, "mem:/d");
    ASSERT_TRUE(fs.CreateDirectory(directory));
    // The empty string proves that the open succeeded, since a refused open would have returned
    // the marker text.
    EXPECT_EQ("", ReadFile("mem:/d"));
    FileEntry missing;
    EXPECT_FALSE(Open(missing, "mem:/nothing", kFileOpenRead));
    FileEntry write;
    EXPECT_FALSE(Open(write, "mem:/d", kFileOpenWrite));
}

TEST_F(MemoryFileSystemTest, WriterExcludesEveryOtherOpenUntilClosed)
{
    FileEntry writer;
    ASSERT_TRUE(Open(writer, "mem:/f", kFileOpenWrite));
    FileEntry second;
    EXPECT_FALSE(Open(second, "mem:/f", kFileOpenRead));
    EXPECT_FALSE(Open(second, "mem:/f", kFileOpenReadWrite));
    // The lock state belongs to the path's node and not to the open handle, so it is still queried
    // through the same entry after the close below.
    EXPECT_TRUE(fs.IsLocked(writer));
    fs.Close(writer);
    EXPECT_FALSE(fs.IsLocked(writer));

    FileEntry readerA, readerB;
    ASSERT_TRUE(Open(readerA, "mem:/f", kFileOpenRead));
    // Two read opens may coexist, and once both are closed the path accepts a writer again.
    ASSERT_TRUE(Open(readerB, "mem:/f", kFileOpenRead));
    FileEntry blocked;
    ASSERT_TRUE(fs.Close(readerA));
    ASSERT_TRUE(fs.Close(readerB));
    EXPECT_TRUE(Open(blocked, "mem:/f", kFileOpenWrite));
    fs.Close(blocked);
}

TEST_F(MemoryFileSystemTest, CreateEmptyFileReadsAsEmptyAndRefusesAnExistingPath)
{
    FileEntry entry;
    Name(entry, "mem:/empty");
    EXPECT_TRUE(fs.CreateEmptyFile(entry));
    EXPECT_FALSE(fs.CreateEmptyFile(entry));
    EXPECT_FALSE(fs.IsDirectory(entry));
    EXPECT_EQ("", ReadFile("mem:/empty"));
}

TEST_F(MemoryFileSystemTest, WriteModeEmptiesAndAppendWritesAfterTheEnd)
{
    WriteFile("mem:/f", "first");
    // The second text is shorter on purpose: if the write mode kept the old bytes, "new" over
    // "first" would read back as "newst".
    WriteFile("mem:/f", "new");
    EXPECT_EQ("new", ReadFile("mem:/f"));
    WriteFile("mem:/f", "+more", kFileOpenAppend);
    EXPECT_EQ("new+more", ReadFile("mem:/f"));
}

TEST_F(MemoryFileSystemTest, CopiesAreWrittenIndependently)
{
    WriteFile("mem:/a", "original");
    FileEntry a, b;
    Name(a, "mem:/a");
    Name(b, "mem:/b");
    ASSERT_TRUE(fs.Copy(a, b));
    // The copy shares one block of bytes between both nodes, hence the count of 2. The writes that
    // follow go to each side in turn, so a write that skipped the private copy would show up in
    // the other file.
    EXPECT_EQ(2, fs.GetFileDataRefCount("mem:/a"));
    WriteFile("mem:/b", "changed b");
    EXPECT_EQ("original", ReadFile("mem:/a"));
    WriteFile("mem:/a", "changed a");
    EXPECT_EQ("changed b", ReadFile("mem:/b"));
    EXPECT_EQ("changed a", ReadFile("mem:/a"));
}

TEST_F(MemoryFileSystemTest, NonRecursiveDeleteOfADirectoryWithContentsFails)
{
    FileEntry directory;
    Name(directory, "mem:/abc");
    fs.CreateDirectory(directory);
    WriteFile("mem:/abc/inner.txt", "x");
    // A refused delete must leave the contents in place, which the next check confirms before the
    // recursive delete removes the directory and the file together.
    EXPECT_FALSE(fs.Delete(directory, false));
    EXPECT_TRUE(Exists("mem:/abc/inner.txt"));
    EXPECT_TRUE(fs.Delete(directory, true));
    EXPECT_FALSE(Exists("mem:/abc/inner.txt"));
    EXPECT_FALSE(Exists("mem:/abc"));
}

TEST_F(MemoryFileSystemTest, SiblingThatExtendsTheNameDoesNotBlockOrJoinADelete)
{
    FileEntry directory;
    Name(directory, "mem:/abc");
    fs.CreateDirectory(directory);
    // In byte order '.' (0x2E) comes just before '/' (0x2F), so the key "abc.txt" sorts between
    // "abc" and anything under "abc/". A search for children that tested the bare prefix "abc"
    // would take this file for one of them.
    WriteFile("mem:/abc.txt", "sibling");
    EXPECT_TRUE(fs.Delete(directory, false));
    EXPECT_EQ("sibling", ReadFile("mem:/abc.txt"));
    FileEntry root;
    Name(root, "mem:/");
    // The root is refused even with the recursive flag.
    EXPECT_FALSE(fs.Delete(root, true));
}

TEST_F(MemoryFileSystemTest, MoveOfADirectoryMovesEverythingBelowIt)
{
    FileEntry directory;
    Name(directory, "mem:/from");
    fs.CreateDirectory(directory);
    WriteFile("mem:/from/One.txt", "1");
    // No entry exists for "sub", so the move has to carry this file by its key prefix and not by
    // walking from directory to directory.
    WriteFile("mem:/from/sub/two.txt", "2");
    FileEntry destination;
    Name(destination, "mem:/to");
    ASSERT_TRUE(fs.Move(directory, destination));
    EXPECT_FALSE(Exists("mem:/from"));
    EXPECT_FALSE(Exists("mem:/from/one.txt"));
    EXPECT_EQ("1", ReadFile("mem:/to/one.txt"));
    EXPECT_EQ("2", ReadFile("mem:/to/sub/two.txt"));
    FileEntry moved;
    Name(moved, "mem:/to");
    EXPECT_TRUE(fs.IsDirectory(moved));
    std::vector<std::string> listed = List("mem:/to", true);
    // The new path joins the destination to the original spelling "One.txt", so letter case
    // survives the move.
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), "mem:/to/One.txt"));
}

TEST_F(MemoryFileSystemTest, MoveOntoAnExistingDirectoryOrAnOpenWriterFails)
{
    WriteFile("mem:/file", "f");
    FileEntry directory, file;
    Name(directory, "mem:/dir");
    fs.CreateDirectory(directory);
    Name(file, "mem:/file");
    EXPECT_FALSE(fs.Move(file, directory));
    FileEntry writer;
    ASSERT_TRUE(Open(writer, "mem:/busy", kFileOpenWrite));
    FileEntry busy;
    Name(busy, "mem:/busy");
    EXPECT_FALSE(fs.Move(file, busy));
    EXPECT_FALSE(fs.Move(busy, directory));
    fs.Close(writer);
    EXPECT_EQ("f", ReadFile("mem:/file"));
}

TEST_F(MemoryFileSystemTest, EnumerateListsOneLevelOrAllAndAppliesTheFilters)
{
    FileEntry directory;
    Name(directory, "mem:/d");
    fs.CreateDirectory(directory);
    Name(directory, "mem:/d/Sub");
    fs.CreateDirectory(directory);
    WriteFile("mem:/d/a.txt", "a");
    WriteFile("mem:/d/Sub/b.txt", "b");
    WriteFile("mem:/d/.hidden", "h");
    WriteFile("mem:/d/x.TMP", "t");
    WriteFile("mem:/d/notes~", "n");
    WriteFile("mem:/d.txt", "sibling");

    std::vector<std::string> top = List("mem:/d", false);
    std::sort(top.begin(), top.end());
    // The expected lists are in byte order to match std::sort: '.' comes before capitals, and
    // capitals before small letters. "mem:/d.txt" must be absent, as it only shares the prefix.
    EXPECT_EQ((std::vector<std::string>{"mem:/d/.hidden", "mem:/d/Sub/", "mem:/d/a.txt", "mem:/d/notes~", "mem:/d/x.TMP"}), top);

    std::vector<std::string> all = List("mem:/d", true);
    // The five entries of the top level plus "Sub/b.txt".
    EXPECT_EQ(6u, all.size());
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), "mem:/d/Sub/b.txt"));

    struct Case { uint32_t flags; std::vector<std::string> expected; };
    const Case cases[] = {
        {kEnumerateSkipFiles, {"mem:/d/Sub/"}},
        {kEnumerateSkipDirectories | kEnumerateSkipHiddenAndBackup | kEnumerateSkipTemporaryFiles, {"mem:/d/a.txt"}},
        {kEnumerateSkipHiddenAndBackup, {"mem:/d/Sub/", "mem:/d/a.txt", "mem:/d/x.TMP"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> listed = List("mem:/d", false, c.flags);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(c.expected, listed) << c.flags;
    }

    // A path given without the root lists without it.
    std::vector<std::string> relative = List("d/Sub", false);
    EXPECT_EQ(std::vector<std::string>{"d/Sub/b.txt"}, relative);
}

TEST_F(MemoryFileSystemTest, ClosingAFileDeletedWhileOpenIsHarmless)
{
    FileEntry writer;
    ASSERT_TRUE(Open(writer, "mem:/gone", kFileOpenWrite));
    uint64_t written = 0;
    fs.Write(writer, 3, "abc", &written);
    FileEntry victim;
    Name(victim, "mem:/gone");
    // An open writer does not stop a delete, although it does stop a move. The later Close finds
    // no node for the path, yet must still succeed and clear the handle.
    EXPECT_TRUE(fs.Delete(victim, false));
    EXPECT_TRUE(fs.Close(writer));
    EXPECT_EQ(0u, writer.handle);
    EXPECT_FALSE(Exists("mem:/gone"));
}

TEST_F(MemoryFileSystemTest, FileFromMemoryWrapsTheCallersBuffer)
{
    static char bytes[] = "buffered";
    // Ownership stays with the caller because the array is static and must not be freed. The size
    // of 8 leaves out the terminating zero.
    EXPECT_TRUE(fs.AddFileFromMemory("mem:/Bundle/data", bytes, 8, false));
    EXPECT_EQ("buffered", ReadFile("mem:/bundle/data"));
    void* view = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(fs.LockFileData("mem:/bundle/data", &view, &size));
    // The same address coming back proves that the bytes were wrapped and not copied.
    EXPECT_EQ(static_cast<void*>(bytes), view);
    EXPECT_EQ(8u, size);
    fs.UnlockFileData("mem:/bundle/data", view);
    EXPECT_FALSE(fs.IsEmpty());
}

TEST_F(MemoryFileSystemTest, FlagsParentsAndNames)
{
    WriteFile("mem:/d/f", "x");
    FileEntry entry;
    Name(entry, "mem:/d/f");
    // Mask 0x6 with value 0x4 sets bit 0x4 and clears bit 0x2; bits outside the mask are left
    // alone.
    EXPECT_TRUE(fs.SetFileFlags(entry, 0x6, 0x4));
    EXPECT_TRUE(fs.IsFlagSet(entry));
    EXPECT_TRUE(fs.SetFileFlags(entry, 0x4, 0));
    EXPECT_FALSE(fs.IsFlagSet(entry));
    EngineString parent;
    // The parent text is filled in even when the result is false. The result tells whether the
    // parent has an entry, so it turns true once the directory is created.
    EXPECT_FALSE(fs.GetParentPath("mem:/d/f", parent));
    EXPECT_STREQ("mem:/d", parent.c_str());
    FileEntry directory;
    Name(directory, "mem:/d");
    fs.CreateDirectory(directory);
    EXPECT_TRUE(fs.GetParentPath("mem:/d/f", parent));
    EXPECT_STREQ("f", fs.GetFileName("mem:/d/f"));
    EXPECT_STREQ("g", fs.GetFileName("a\\g"));
    // A path is handled when the root appears anywhere in it, but it counts as absolute only when
    // it starts with the root.
    EXPECT_TRUE(fs.HandlesPath("x/mem:/y"));
    EXPECT_FALSE(fs.IsAbsolutePath("x/mem:/y"));
    EXPECT_STREQ("mem:/x", fs.ToAbsolutePath("x").c_str());
}

class MemoryFilesThroughTheFileSystem : public FileSystemTestFixture
{
};

TEST_F(MemoryFilesThroughTheFileSystem, FileObjectWritesAndReadsMemoryPaths)
{
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(nullptr, fileSystem);
    // A tree of its own, mounted like the shared one, so no other test's files are seen.
    MemoryFileSystem memory("mem:/");
    ASSERT_TRUE(fileSystem->AddBackend(&memory));
    {
        File file;
        ASSERT_TRUE(file.Open(EngineString("mem:/Saved/Game.dat"), kFileOpenWrite, 0));
        EXPECT_TRUE(file.Write("payload", 7));
        file.Close();
    }
    File reader;
    ASSERT_TRUE(reader.Open(EngineString("mem:/saved/game.dat"), kFileOpenRead, 0));
    char buffer[16] = {};
    // Asking for 16 bytes returns the 7 that exist. The zeroed buffer supplies the terminator for
    // the string comparison below.
    EXPECT_EQ(7u, reader.ReadAt(0, buffer, sizeof(buffer)));
    EXPECT_STREQ("payload", buffer);
    reader.Close();
    EXPECT_EQ(&memory, FileEntry("mem:/saved/game.dat").resolvingBackend);
    // The back end is a local object, so it must be unmounted before it goes out of scope.
    fileSystem->RemoveBackend(&memory);
}
