// Tests of the chain back end: trial order, hand-over of opened files, and its own answers.
#include "Runtime/Files/ChainFileSystem.h"
#include "Runtime/Files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Adds close calls to the recorded ones, so a test can tell which member a file was closed
// through.
class ClosingRecorder : public RecordingFileSystemBackend
{
public:
    explicit ClosingRecorder(const char* name) : RecordingFileSystemBackend("/"), m_Name(name) {}
    bool Close(FileEntry& entry) override
    {
        // Recorded before the base class closes the entry, while its path is certainly still in
        // place.
        calls.push_back(std::string("close ") + entry.path);
        return RecordingFileSystemBackend::Close(entry);
    }
    const char* GetName() override { return m_Name.c_str(); }
    std::string m_Name;
};

class ChainTest : public ::testing::Test
{
protected:
    // Both members are declared before the chain and so destroyed after it, which keeps the
    // chain's raw pointers valid for its whole life.
    ClosingRecorder disk{"disk"};
    ClosingRecorder archive{"archive"};
    ChainFileSystem chain;

    void SetUp() override
    {
        // The player's order: the local disk first, the data archive second (asked first).
        chain.AddMember(&disk);
        chain.AddMember(&archive);
    }
    void Name(FileEntry& entry, const char* path)
    {
        strcpy(entry.path, path);
        // Attaching again sends a reused entry back to the chain, so one FileEntry can serve
        // several questions in a test.
        chain.AttachEntry(entry);
    }
};
}

TEST_F(ChainTest, FileInBothMembersOpensFromTheArchiveAndDiskOnlyFromTheDisk)
{
    disk.files["/both"] = "disk copy";
    archive.files["/both"] = "archive copy";
    disk.files["/loose"] = "loose";

    struct Case { const char* path; FileSystemBackend* expected; };
    // The first path exists in both members and shows the priority; the second is refused by the
    // archive and shows the fall-through.
    const Case cases[] = {{"/both", &archive}, {"/loose", &disk}};
    for (const Case& c : cases)
    {
        FileEntry entry;
        Name(entry, c.path);
        ASSERT_TRUE(chain.Open(entry, kFileOpenRead, 0)) << c.path;
        EXPECT_EQ(c.expected, entry.ioBackend) << c.path;
        EXPECT_EQ(c.expected, entry.resolvingBackend) << c.path;
        // Closed through the entry's back end, since the chain's own Close returns true without
        // reaching any member.
        entry.ioBackend->Close(entry);
    }
    FileEntry missing;
    Name(missing, "/missing");
    EXPECT_FALSE(chain.Open(missing, kFileOpenRead, 0));
    // A failed open hands nothing over, so the entry still belongs to the chain.
    EXPECT_EQ(&chain, missing.ioBackend);
}

TEST_F(ChainTest, CloseAfterAnOpenReachesTheMemberThatOpened)
{
    disk.files["/f"] = "data";
    FileEntry entry;
    Name(entry, "/f");
    ASSERT_TRUE(chain.Open(entry, kFileOpenRead, 0));
    char buffer[8] = {};
    uint64_t count = 0;
    // Reads exactly the four bytes of "data". The buffer has eight zeroed bytes, so the text stays
    // terminated for the string comparison.
    EXPECT_TRUE(entry.ioBackend->Read(entry, 4, buffer, &count));
    EXPECT_STREQ("data", buffer);
    EXPECT_TRUE(entry.ioBackend->Close(entry));
    // The archive was asked to open the file first but must see no close, because it never opened
    // it.
    EXPECT_EQ(std::vector<std::string>{"close /f"}, disk.CallsStartingWith({"close"}));
    EXPECT_TRUE(archive.CallsStartingWith({"close"}).empty());
}

TEST_F(ChainTest, ExistenceFromEitherMemberAndDirectoryFromTheFirstThatHasIt)
{
    disk.files["/d"] = "on disk a file";
    // The two members disagree about /d on purpose: a directory in the archive, a file on disk.
    archive.directories.insert("/d");
    disk.files["/only-disk"] = "x";
    FileEntry entry;
    Name(entry, "/only-disk");
    EXPECT_TRUE(chain.Exists(entry));
    Name(entry, "/d");
    EXPECT_TRUE(chain.IsDirectory(entry));
    archive.directories.clear();
    // With the directory gone the archive no longer has /d, so the lookup settles on the disk,
    // where it is a file.
    EXPECT_FALSE(chain.IsDirectory(entry));
    EXPECT_EQ(std::string("isDirectory /d"), disk.CallsStartingWith({"isDirectory"}).back());
    // The text "on disk a file" has 14 characters, so the size too comes from the disk once the
    // archive lacks the entry.
    EXPECT_EQ(14u, chain.GetSize(entry));
}

TEST_F(ChainTest, DeleteTreeFailsWhenNoMemberDeletes)
{
    FileEntry entry;
    Name(entry, "/nothing");
    EXPECT_FALSE(chain.DeleteTree(entry));
    // The recorded name shows that DeleteTree reaches the members as a recursive Delete. Both
    // lists hold one call, since the archive's refusal passes the request on to the disk.
    EXPECT_EQ(std::vector<std::string>{"deleteRecursive /nothing"}, archive.CallsStartingWith({"deleteRecursive"}));
    EXPECT_EQ(std::vector<std::string>{"deleteRecursive /nothing"}, disk.CallsStartingWith({"deleteRecursive"}));
    disk.files["/here"] = "x";
    Name(entry, "/here");
    // One member succeeding is enough for true.
    EXPECT_TRUE(chain.DeleteTree(entry));
}

TEST_F(ChainTest, EnumerateListsADirectoryFromEveryMember)
{
    disk.directories.insert("/d");
    disk.files["/d/a"] = "a";
    archive.directories.insert("/d");
    archive.files["/d/b"] = "b";
    FileEntry entry;
    Name(entry, "/d");
    FileEntryInfoList list;
    // The archive answers true first, and the disk must still be listed.
    EXPECT_TRUE(chain.Enumerate(entry, list, false, nullptr, 0));
    ASSERT_EQ(2u, list.size());
    // The archive's entry comes first although "a" sorts before "b": the order is that of asking,
    // not of names.
    EXPECT_STREQ("/d/b", list[0].path);
    EXPECT_STREQ("/d/a", list[1].path);
}

TEST_F(ChainTest, AbsolutePathComesFromTheFirstMemberThatChangesIt)
{
    // The archive already turns "rel" into a different path, so its answer is taken and the disk
    // is not asked, as the next two checks confirm.
    EXPECT_STREQ("/base/rel", chain.ToAbsolutePath("rel").c_str());
    EXPECT_EQ(std::vector<std::string>{"toAbsolute rel"}, archive.CallsStartingWith({"toAbsolute"}));
    EXPECT_TRUE(disk.CallsStartingWith({"toAbsolute"}).empty());
}

TEST_F(ChainTest, MemberListOperations)
{
    chain.AddMember(&disk);
    // The list was disk, archive, disk; both occurrences go and one member is left.
    chain.RemoveMember(&disk);
    EXPECT_EQ(1u, chain.GetMemberCount());
    disk.files["/x"] = "x";
    FileEntry entry;
    Name(entry, "/x");
    // Only the disk has /x, so false proves that the right member was removed.
    EXPECT_FALSE(chain.Exists(entry));
    // Takes the place of the archive instead of joining it.
    chain.SetOnlyMember(&disk);
    EXPECT_TRUE(chain.Exists(entry));
    chain.ClearMembers();
    EXPECT_EQ(0u, chain.GetMemberCount());
}

TEST(ChainFileSystem, EmptyChainAnswersNothingAndClosesTrue)
{
    ChainFileSystem chain;
    FileEntry entry;
    strcpy(entry.path, "/p");
    // Starts at a value other than 0, so the later check proves that Read itself cleared it.
    uint64_t count = 5;
    char buffer[4];
    EXPECT_FALSE(chain.Open(entry, kFileOpenRead, 0));
    EXPECT_FALSE(chain.Exists(entry));
    EXPECT_FALSE(chain.IsDirectory(entry));
    EXPECT_FALSE(chain.HandlesPath("/p"));
    EXPECT_FALSE(chain.Read(entry, 4, buffer, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, chain.GetSize(entry));
    EXPECT_EQ(0, chain.GetModificationTime(entry).ticks);
    // With nobody to change it, the path comes back as given.
    EXPECT_STREQ("/p", chain.ToAbsolutePath("/p").c_str());
    EXPECT_EQ(nullptr, chain.GetFileName("/p"));
    EXPECT_TRUE(chain.GetInfoRecord(entry).IsEmpty());
    FileEntryInfoList list;
    EXPECT_FALSE(chain.Enumerate(entry, list, true, nullptr, 0));
    // Closing is the one operation here that reports success without a member.
    EXPECT_TRUE(chain.Close(entry));
    EXPECT_FALSE(chain.Touch(entry));
    EXPECT_STREQ("Chain", chain.GetName());
}

// The player data archive: once installed, its files are found before the loose files on disk.
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// An archive whose files are those of a memory tree below the data folder.
class TreeArchive : public ArchiveFileSystem
{
public:
    // Static because the file system creates the archive through a factory during installation:
    // the test fills contents beforehand and has no instance to give them to.
    static inline std::vector<std::pair<std::string, std::string>> contents;
    static inline std::string mountedPath;

    explicit TreeArchive(const char* root) : m_Tree(root) {}

    // Anything but a plain read, or a path the tree lacks, is refused, which lets the chain go on
    // to the disk.
    bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override { return mode == kFileOpenRead && m_Tree.Exists(entry) && m_Tree.Open(entry, mode, flags); }
    bool ReadAt(FileEntry& e, uint64_t p, uint64_t s, void* b, uint64_t* r) override { return m_Tree.ReadAt(e, p, s, b, r); }
    bool Read(FileEntry& e, uint64_t s, void* b, uint64_t* r) override { return m_Tree.Read(e, s, b, r); }
    // Writing is refused, as are changing the length, creating directories and deleting: the
    // archive is read-only.
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntry& e) override { return m_Tree.Close(e); }
    bool Seek(FileEntry& e, int64_t o, SeekOrigin s) override { return m_Tree.Seek(e, o, s); }
    uint64_t Tell(FileEntry& e) override { return m_Tree.Tell(e); }
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileEntry& e) override { return m_Tree.GetSize(e); }
    bool HandlesPath(const char* path) override { return m_Tree.IsAbsolutePath(path); }
    // Returns the path unchanged, which the chain takes as no answer, so the disk makes the path
    // absolute.
    EngineString ToAbsolutePath(const char* path) override { return EngineString(path); }
    bool IsAbsolutePath(const char* path) override { return m_Tree.IsAbsolutePath(path); }
    // I/O is routed to this wrapper, which forwards it to the tree. The path is not touched, so no
    // case correction takes place here.
    void AttachEntry(FileEntry& entry) override { entry.resolvingBackend = this; entry.ioBackend = this; }
    void ReleaseEntry(FileEntry&) override {}
    bool IsDirectory(FileEntry& e) override { return m_Tree.IsDirectory(e); }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Enumerate(FileEntry& e, FileEntryInfoList& l, bool r, void* c, uint32_t f) override { return m_Tree.Enumerate(e, l, r, c, f); }
    bool Exists(FileEntry& e) override { return m_Tree.Exists(e); }

    bool MountArchive(ArchiveStorageReader*) override { return false; }
    bool UnmountArchive(ArchiveStorageReader*) override { return false; }
    // Remembers the path for the test to check and fills the tree from contents; the bytes of the
    // archive file on disk are never read.
    bool MountArchiveFile(FileSystemBackend*, const char* path, uint32_t) override
    {
        mountedPath = path;
        for (const auto& file : contents)
            m_Tree.AddFileFromMemory(file.first.c_str(), const_cast<char*>(file.second.data()), file.second.size(), false);
        return true;
    }
    bool UnmountArchiveFile(const char*) override { return false; }
    bool HasMountedArchives() override { return true; }

private:
    MemoryFileSystem m_Tree;
};

// Handed to the file system as the archive factory; the root becomes the root of the memory tree.
ArchiveFileSystem* MakeTreeArchive(MemLabel label, const char* root)
{
    return KAVRI_NEW(TreeArchive, label)(root);
}

std::string ReadThroughFile(const std::string& path)
{
    File file;
    // The marker text stands for a failed open, so a missing file cannot be mistaken for an empty
    // one.
    if (!file.Open(EngineString(path.c_str()), kFileOpenRead, 0))
        return "<cannot open>";
    char buffer[64] = {};
    // At most 63 bytes are read, enough for the short texts used here. The result is built from
    // the count, not from a terminator.
    uint64_t count = file.ReadAt(0, buffer, sizeof(buffer) - 1);
    file.Close();
    return std::string(buffer, size_t(count));
}

class PlayerDataArchiveTest : public FileSystemTestFixture
{
};
}

TEST_F(PlayerDataArchiveTest, ArchiveIsSearchedBeforeTheLooseFilesOnDisk)
{
    // Installing an archive changes the default back end of the file system, which must not happen
    // to one shared with other tests.
    if (!m_CreatedFileSystem)
        GTEST_SKIP() << "needs a file system of its own";
    MakeFile("data.kavri3d", "archive bytes");
    // The same name is given other text in the archive, so the content read later tells which copy
    // was found.
    MakeFile("both.txt", "from disk");
    MakeFile("loose.txt", "loose on disk");
    static std::string both = "from archive";
    static std::string packed = "packed only";
    TreeArchive::contents = {{"both.txt", both}, {"packed.txt", packed}};
    SetArchiveFileSystemFactoryProvider(&MakeTreeArchive);
    bool installed = GetFileSystem()->InstallPlayerDataArchive(Path(""), Path("data.kavri3d"));
    // Withdrawn before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep the factory in place for later tests.
    SetArchiveFileSystemFactoryProvider(nullptr);
    ASSERT_TRUE(installed);
    // The relative archive name must have been resolved to its full path before mounting.
    EXPECT_EQ(Full("data.kavri3d"), TreeArchive::mountedPath);
    ASSERT_NE(nullptr, GetFileSystem()->GetDefaultBackend());
    EXPECT_STREQ("Chain", GetFileSystem()->GetDefaultBackend()->GetName());

    // These three reads cover a file in both places, one only in the archive and one only on disk.
    EXPECT_EQ("from archive", ReadThroughFile(Full("both.txt")));
    EXPECT_EQ("packed only", ReadThroughFile(Full("packed.txt")));
    EXPECT_EQ("loose on disk", ReadThroughFile(Full("loose.txt")));
}

TEST_F(PlayerDataArchiveTest, PathFallingThroughToTheDiskGetsTheDiskCaseCorrection)
{
    if (!m_CreatedFileSystem)
        GTEST_SKIP() << "needs a file system of its own";
    MakeFile("data.kavri3d", "archive bytes");
    MakeFile("only.txt", "lower case on disk");
    MakeDirectory("folder");
    MakeFile("folder/inner.txt", "inner");
    // The archive holds none of the paths asked about, so each of them has to fall through to the
    // disk.
    static std::string packed = "packed only";
    TreeArchive::contents = {{"packed.txt", packed}};

    // What the local back end alone answers for paths written in another case than on disk.
    struct Answers
    {
        std::string text;
        bool exists;
        uint64_t size;
        bool isDirectory;
    };
    // A file, a file below a folder and a folder itself, each spelled in another case than it was
    // created with.
    const char* const kPaths[] = {"ONLY.TXT", "Folder/Inner.TXT", "FOLDER"};
    // Collects the answers by several routes, since opening, existence, size and directory checks
    // take different paths through the chain.
    auto ask = [&](const char* relative) {
        FileEntry entry(Full(relative).c_str());
        Answers answers = {ReadThroughFile(Full(relative)), FileEntryExists(entry), FileEntryGetSize(entry), FileEntryIsDirectory(entry)};
        return answers;
    };
    // Taken before the archive is installed: afterwards the chain answers, and there would be no
    // plain disk result to compare with.
    std::vector<Answers> alone;
    for (const char* path : kPaths)
        alone.push_back(ask(path));
    // Makes sure the disk alone finds the misspelled name. Otherwise both rounds could fail alike,
    // and the comparison below would pass without proving anything.
    ASSERT_EQ("lower case on disk", alone[0].text);

    SetArchiveFileSystemFactoryProvider(&MakeTreeArchive);
    bool installed = GetFileSystem()->InstallPlayerDataArchive(Path(""), Path("data.kavri3d"));
    SetArchiveFileSystemFactoryProvider(nullptr);
    ASSERT_TRUE(installed);
    ASSERT_STREQ("Chain", GetFileSystem()->GetDefaultBackend()->GetName());

    // The chain must give the disk's own answers, whatever they were, including for the folder
    // that is opened as a file.
    for (size_t i = 0; i < alone.size(); ++i)
    {
        Answers chained = ask(kPaths[i]);
        EXPECT_EQ(alone[i].text, chained.text) << kPaths[i];
        EXPECT_EQ(alone[i].exists, chained.exists) << kPaths[i];
        EXPECT_EQ(alone[i].size, chained.size) << kPaths[i];
        EXPECT_EQ(alone[i].isDirectory, chained.isDirectory) << kPaths[i];
    }
    // Shows that the archive really was searched during the comparison and that the disk did not
    // answer alone.
    EXPECT_EQ("packed only", ReadThroughFile(Full("packed.txt")));
}
