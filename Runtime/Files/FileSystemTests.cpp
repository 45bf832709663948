// Tests of the file system object: mounting and precedence, resolution into entries, absolute
// paths, the memory back-end references, the player data archive and the current directory.
#include "Runtime/Files/FileSystem.h"

#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Files/LocalFileSystemBackend.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <atomic>
#include <thread>

namespace
{
// Files() dereferences GetFileSystem() without a null check. That holds because the base fixture's
// SetUp creates a file system when none exists, before a test body runs.
class FileSystemObject : public FileSystemTestFixture
{
protected:
    FileSystem& Files() { return *GetFileSystem(); }
};
}

TEST_F(FileSystemObject, LaterMountServesAPathThatBothClaim)
{
    // The file system keeps the addresses of these stack objects, so each test that mounts one has
    // to unmount it before the object goes out of scope.
    RecordingFileSystemBackend first;
    RecordingFileSystemBackend second;
    ASSERT_TRUE(Files().AddBackend(&first));
    ASSERT_TRUE(Files().AddBackend(&second));
    EXPECT_EQ(&second, Files().FindBackend("fake:/x"));
    // The fake records each HandlesPath call, so an empty list proves that the search stopped at
    // the later mount and did not merely prefer its answer.
    EXPECT_TRUE(first.calls.empty()) << "the later mount answered, the earlier was not asked";
    // "/tmp/x" lacks the "fake:/" prefix, so both fakes decline it and the search falls through to
    // the local back end.
    EXPECT_EQ(Files().GetLocalBackend(), Files().FindBackend("/tmp/x"));
    Files().RemoveBackend(&second);
    EXPECT_EQ(&first, Files().FindBackend("fake:/x"));
    Files().RemoveBackend(&first);
}

TEST_F(FileSystemObject, MountingTwiceOrUnmountingAStrangerAnswersFalse)
{
    RecordingFileSystemBackend a;
    RecordingFileSystemBackend b;
    // Counts are compared with this starting value, not with fixed numbers, because the file
    // system already has mounts of its own and may be older than the test.
    size_t before = Files().GetMountedBackendCount();
    EXPECT_FALSE(Files().AddBackend(nullptr));
    EXPECT_TRUE(Files().AddBackend(&a));
    // The refused second mount must not add an entry either: the count stays at before + 1, and a
    // single removal later brings it back to before.
    EXPECT_FALSE(Files().AddBackend(&a));
    EXPECT_EQ(before + 1, Files().GetMountedBackendCount());
    EXPECT_FALSE(Files().RemoveBackend(&b));
    EXPECT_TRUE(Files().RemoveBackend(&a));
    EXPECT_FALSE(Files().RemoveBackend(&a));
    EXPECT_EQ(before, Files().GetMountedBackendCount());
}

TEST_F(FileSystemObject, RemovingKeepsTheOrderOfTheOthers)
{
    RecordingFileSystemBackend a, b, c;
    Files().AddBackend(&a);
    Files().AddBackend(&b);
    Files().AddBackend(&c);
    // With a, b and c mounted in that order, the search runs c, b, a. Taking c away must leave b
    // ahead of a, and taking b away must then expose a.
    Files().RemoveBackend(&c);
    EXPECT_EQ(&b, Files().FindBackend("fake:/p"));
    Files().RemoveBackend(&b);
    EXPECT_EQ(&a, Files().FindBackend("fake:/p"));
    Files().RemoveBackend(&a);
}

TEST_F(FileSystemObject, MemoryBackEndStaysMountedWhileReferenced)
{
    FileSystemBackend* memory = Files().GetMemoryBackend();
    if (memory == nullptr)
        GTEST_SKIP() << "no memory back end in this build";
    // Taken before the first acquire. The test relies on no one else holding a reference at this
    // point, since it ends by expecting a reference count of 0.
    size_t before = Files().GetMountedBackendCount();
    EXPECT_EQ(memory, Files().AcquireMemoryFileSystem());
    // The second acquire only raises the count: two references still make one mount. The first
    // release therefore leaves the back end mounted, and the second unmounts it.
    EXPECT_EQ(memory, Files().AcquireMemoryFileSystem());
    EXPECT_EQ(before + 1, Files().GetMountedBackendCount());
    Files().ReleaseMemoryFileSystem();
    EXPECT_EQ(before + 1, Files().GetMountedBackendCount());
    Files().ReleaseMemoryFileSystem();
    EXPECT_EQ(before, Files().GetMountedBackendCount());
    EXPECT_EQ(0, Files().GetMemoryBackendReferences());
}

TEST_F(FileSystemObject, ResolutionAsksWithTheCallersTextAndStoresForwardSlashes)
{
    RecordingFileSystemBackend fake;
    Files().AddBackend(&fake);
    // The constructor resolves the path at once. In the literal each double backslash is one
    // character, so the text is fake:/a\b\c.
    FileEntry entry("fake:/a\\b\\c");
    // Unmounting here does not undo the resolution: the entry still points at the fake, which
    // therefore has to outlive the entry's Clear below.
    Files().RemoveBackend(&fake);
    EXPECT_STREQ("fake:/a/b/c", entry.path);
    EXPECT_EQ(&fake, entry.resolvingBackend);
    // Exactly one query, with the backslashes still in it, shows that the back end is asked before
    // the separators are converted for storage.
    EXPECT_EQ(std::vector<std::string>{"handles fake:/a\\b\\c"}, fake.CallsStartingWith({"handles"}));
    EXPECT_EQ(1, fake.attachCount);
    // Clear must hand the entry back to the back end that attached it, so that one attach is
    // balanced by one release.
    entry.Clear();
    EXPECT_EQ(1, fake.releaseCount);
}

TEST_F(FileSystemObject, ALongPathIsCutAtTheRecordsLengthAndMarked)
{
    // The slash and 1100 letters make 1101 characters, which is over the limit. The stored text
    // must be the first kFileEntryMaxPathLength of them.
    std::string longPath = "/" + std::string(1100, 'a');
    FileEntry entry(longPath.c_str());
    EXPECT_EQ(kFileEntryMaxPathLength, std::strlen(entry.path));
    EXPECT_EQ(0, std::strncmp(entry.path, longPath.c_str(), kFileEntryMaxPathLength));
    EXPECT_TRUE(entry.pathWasCut);
    // Boundary case: a text of exactly the maximum length fits whole, so it must not be marked as
    // cut.
    FileEntry exact(std::string(kFileEntryMaxPathLength, 'b').c_str());
    EXPECT_FALSE(exact.pathWasCut);
}

TEST_F(FileSystemObject, MutatingOperationsRefuseACutPathThatNamesAnAncestor)
{
    MakeDirectory("keep");
    MakeFile("keep/inside");
    // Slashes pad the text so that the record, once cut, names the folder itself.
    std::string folder = Full("keep");
    // Slashes are added until the text reaches the limit, so "victim-name" lies wholly beyond it.
    // After the cut only the folder and its trailing slashes remain, and an operation meant for
    // the victim would hit "keep" instead.
    std::string padded = folder;
    while (padded.size() < kFileEntryMaxPathLength)
        padded += "/";
    padded += "victim-name";
    FileEntry entry(padded.c_str());
    // Both preconditions are fatal assertions: if the record were not cut, or did not name the
    // folder, the refusals below would prove nothing.
    ASSERT_TRUE(entry.pathWasCut);
    ASSERT_TRUE(FileEntryIsDirectory(entry)) << "the cut record names the folder";
    // A recursive delete that ignored the mark would take "keep" and its contents along. The check
    // of "keep/inside" at the end would catch that even if the call answered false.
    EXPECT_FALSE(DeleteFileEntry(entry, true));
    EXPECT_FALSE(FileEntryTouch(entry));
    // The same refusal has to hold when the caller passes the text instead of an entry made from
    // it.
    EXPECT_FALSE(GetFileSystem()->DeletePath(padded.c_str(), true));
    FileEntry elsewhere(Full("moved").c_str());
    EXPECT_FALSE(FileEntry::Move(entry, elsewhere, 0));
    FileHandle handle;
    EXPECT_FALSE(handle.OpenEntry(entry, kFileOpenWrite, 0));
    EXPECT_TRUE(ExistsOnDisk("keep/inside"));
    EXPECT_FALSE(ExistsOnDisk("moved"));
}

TEST_F(FileSystemObject, AbsolutePathWalkAsksMountedBackEndsFirst)
{
    RecordingFileSystemBackend fake;
    // Makes the fake answer for relative paths too, so "rel" becomes "/base/rel" through its
    // ToAbsolutePath instead of being joined to the current directory.
    fake.resolvesRelative = true;
    Files().AddBackend(&fake);
    // The fake's own ToAbsolutePath would turn this into "/base/fake:/x". Getting the path back
    // unchanged shows that one already absolute is not converted again.
    EXPECT_EQ(EngineString("fake:/x"), Files().ToAbsolutePath("fake:/x"));
    EXPECT_EQ(EngineString("/base/rel"), Files().ToAbsolutePath("rel"));
    EXPECT_TRUE(Files().IsAbsolutePath("fake:/x"));
    EXPECT_TRUE(Files().IsAbsolutePath("/local"));
    EXPECT_FALSE(Files().IsAbsolutePath("rel"));
    Files().RemoveBackend(&fake);

    // With the fake unmounted, relative paths depend on the current directory: "/current" and
    // "rel" give "/current/rel". The fixture's TearDown puts the former directory back.
    SetCurrentDirectory(EngineString("/current"));
    EXPECT_EQ(EngineString("/current/rel"), FileSystemToAbsolutePath("rel"));
    EXPECT_EQ(EngineString("/abs"), FileSystemToAbsolutePath("/abs"));
}

TEST_F(FileSystemObject, SetCurrentDirectoryAnswersThePreviousText)
{
    SetCurrentDirectory(EngineString("/first"));
    EXPECT_EQ(EngineString("/first"), SetCurrentDirectory(EngineString("/second")));
    EXPECT_EQ(EngineString("/second"), GetCurrentDirectory());
    // 1200 characters exceed the limit, and the directory is stored cut to kFileEntryMaxPathLength
    // instead of being refused.
    std::string longText(1200, 'd');
    SetCurrentDirectory(EngineString(longText.c_str()));
    EXPECT_EQ(kFileEntryMaxPathLength, GetCurrentDirectory().size());
}

// A plain TEST, because the fixture would create a file system itself while this test has to
// control its whole life.
TEST(FileSystemLifetime, DestructionClearsThePointerAndTheCurrentDirectory)
{
    // An existing file system belongs to someone else, and destroying it here would pull it away
    // from them.
    if (HasFileSystem())
        GTEST_SKIP() << "a file system already exists in this process";
    CreateFileSystem();
    EXPECT_TRUE(HasFileSystem());
    EXPECT_NE(nullptr, GetFileSystem()->GetLocalBackend());
    // The cast to the base type lets the two pointers be compared as the same type.
    EXPECT_EQ(static_cast<FileSystemBackend*>(GetFileSystem()->GetLocalBackend()), GetFileSystem()->GetDefaultBackend());
    SetCurrentDirectory(EngineString("/somewhere"));
    DestroyFileSystem();
    EXPECT_FALSE(HasFileSystem());
    EXPECT_EQ(nullptr, GetFileSystem());
    EXPECT_TRUE(GetCurrentDirectory().empty());
}

namespace
{
// Stands in for the chain: existence is the local disk's, as with the real chain's first member.
struct FakeChain : RecordingFileSystemBackend
{
    // Holds the local back end without owning it. Exists forwards to it and, unlike the recording
    // version, leaves no entry in calls.
    explicit FakeChain(FileSystemBackend* local) : RecordingFileSystemBackend("chain-fake:/"), m_Local(local) {}
    bool Exists(FileEntry& entry) override { return m_Local->Exists(entry); }
    FileSystemBackend* m_Local;
};

// The provider takes plain function pointers, which carry no object, so everything these functions
// record has to be static. Reset clears the counters and the mount list between tests.
struct FakeArchiveFactories
{
    static inline int archivesCreated = 0;
    static inline int chainsCreated = 0;
    static inline bool mountAnswer = true;
    static inline std::vector<std::string> mounted;
    static inline std::string archiveRoot;
    static inline FileSystemBackend* chainFirst = nullptr;
    static inline FileSystemBackend* chainSecond = nullptr;

    // The caller receives a heap object. It is freed through Destroy, which is registered in the
    // same provider.
    static FileSystemBackend* CreateArchive(MemLabel, const char* root)
    {
        ++archivesCreated;
        archiveRoot = root;
        return new RecordingFileSystemBackend("archive-fake:/");
    }
    static FileSystemBackend* CreateChain(MemLabel, FileSystemBackend* first, FileSystemBackend* second)
    {
        ++chainsCreated;
        chainFirst = first;
        chainSecond = second;
        return new FakeChain(first);
    }
    static bool Mount(FileSystemBackend*, const char* path)
    {
        mounted.push_back(path);
        return mountAnswer;
    }
    static void Destroy(FileSystemBackend* backend, MemLabel) { delete backend; }
    static void Reset()
    {
        archivesCreated = chainsCreated = 0;
        mountAnswer = true;
        mounted.clear();
    }
};

class PlayerDataArchive : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        // Static state survives from one test to the next, so counts and mountAnswer are reset
        // before anything can call the factories.
        FakeArchiveFactories::Reset();
        FileSystemBackendFactoryProvider factories = {};
        factories.createArchiveBackend = FakeArchiveFactories::CreateArchive;
        factories.createChainBackend = FakeArchiveFactories::CreateChain;
        factories.mountArchive = FakeArchiveFactories::Mount;
        factories.destroyBackend = FakeArchiveFactories::Destroy;
        // Must come before the base SetUp, which may create the file system that is to use these
        // factories.
        SetFileSystemBackendFactoryProviderForTests(factories);
        // A file system of its own, so that the archive and chain it makes are this test's.
        FileSystemTestFixture::SetUp();
    }
};
}

TEST_F(PlayerDataArchive, MissingArchiveAnswersFalseSilently)
{
    // A file system that was already there could have an archive installed, which would upset the
    // counts and the default back end expected here.
    if (!m_CreatedFileSystem)
        GTEST_SKIP() << "needs a file system made by this test";
    LogTestCapture capture;
    EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(Path(""), Path("data.kavri3d")));
    EXPECT_TRUE(capture.printed.empty());
    EXPECT_EQ(static_cast<FileSystemBackend*>(GetFileSystem()->GetLocalBackend()), GetFileSystem()->GetDefaultBackend());
    // The missing file is noticed before the archive factory is called, so a failed attempt leaves
    // the default back end unchanged.
    EXPECT_EQ(0, FakeArchiveFactories::archivesCreated);
}

TEST_F(PlayerDataArchive, InstallingTwiceMakesTheBackEndsOnceAndMountsAgain)
{
    if (!m_CreatedFileSystem)
        GTEST_SKIP() << "needs a file system made by this test";
    MakeFile("data.kavri3d");
    LogTestCapture capture;
    EXPECT_TRUE(GetFileSystem()->InstallPlayerDataArchive(Path(""), Path("data.kavri3d")));
    EXPECT_TRUE(GetFileSystem()->InstallPlayerDataArchive(Path(""), Path("data.kavri3d")));
    EXPECT_EQ(1, FakeArchiveFactories::archivesCreated);
    EXPECT_EQ(1, FakeArchiveFactories::chainsCreated);
    EXPECT_EQ(m_Root, FakeArchiveFactories::archiveRoot);
    // The order inside the chain matters: the local disk is the first member and the archive the
    // second.
    EXPECT_EQ(static_cast<FileSystemBackend*>(GetFileSystem()->GetLocalBackend()), FakeArchiveFactories::chainFirst);
    EXPECT_EQ(GetFileSystem()->GetArchiveBackend(), FakeArchiveFactories::chainSecond);
    EXPECT_NE(static_cast<FileSystemBackend*>(GetFileSystem()->GetLocalBackend()), GetFileSystem()->GetDefaultBackend());
    // The second call reuses the archive and chain but still mounts, giving two mounts for one
    // creation.
    EXPECT_EQ(2u, FakeArchiveFactories::mounted.size());
    ASSERT_EQ(2u, capture.printed.size());
    // Each is a line of its own.
    EXPECT_EQ("Loading player data from " + Full("data.kavri3d") + "\n", capture.printed[0].text);
}

TEST_F(PlayerDataArchive, AFailedMountIsPrinted)
{
    if (!m_CreatedFileSystem)
        GTEST_SKIP() << "needs a file system made by this test";
    MakeFile("data.kavri3d");
    FakeArchiveFactories::mountAnswer = false;
    LogTestCapture capture;
    EXPECT_FALSE(GetFileSystem()->InstallPlayerDataArchive(Path(""), Path("data.kavri3d")));
    // The loading line is expected even though the mount fails, so both messages are searched for
    // in the joined output.
    std::string all = capture.AllPrinted();
    EXPECT_NE(std::string::npos, all.find("Loading player data from " + Full("data.kavri3d") + "\n"));
    EXPECT_NE(std::string::npos, all.find("Failed to install Player data archive: " + Full("data.kavri3d") + "!\n"));
}
