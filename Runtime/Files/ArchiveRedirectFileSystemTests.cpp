// Tests of the archive-redirect back end: mounting with the archive file system, the redirect
// table, hand-over of entries and the cap on redirect cycles.
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Archives are counted; a mount fails while failMounts is set. Entries attached here are recorded.
class FakeArchiveFileSystem : public ArchiveFileSystem
{
public:
    // These are static because the factory creates the fake inside the code under test, so a test
    // reaches it through the class. SetUp resets failMounts and created for each test, while last
    // is cleared by the destructor.
    static inline bool failMounts = false;
    static inline int created = 0;
    static inline FakeArchiveFileSystem* last = nullptr;

    FakeArchiveFileSystem() { ++created; last = this; }
    // Clears the pointer only when it still names this instance, so destroying an older fake does
    // not hide a newer one.
    ~FakeArchiveFileSystem() override { if (last == this) last = nullptr; }

    bool Open(FileEntry&, FileOpenMode, uint32_t) override { return false; }
    bool ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntry&) override { return true; }
    bool Seek(FileEntry&, int64_t, SeekOrigin) override { return false; }
    uint64_t Tell(FileEntry&) override { return 0; }
    bool SetLength(FileEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileEntry&) override { return 0; }
    bool HandlesPath(const char*) override { return false; }
    EngineString ToAbsolutePath(const char* path) override { return EngineString(path); }
    bool IsAbsolutePath(const char*) override { return true; }
    // Claims the entry for both resolving and I/O, as a real final back end would. A test can then
    // tell from the two pointers that the redirect back end no longer holds the entry.
    void AttachEntry(FileEntry& entry) override
    {
        ++attached;
        entry.resolvingBackend = this;
        entry.ioBackend = this;
    }
    void ReleaseEntry(FileEntry&) override {}
    bool IsDirectory(FileEntry&) override { return false; }
    bool CreateDirectory(FileEntry&) override { return false; }
    bool Delete(FileEntry&, bool) override { return false; }
    bool Enumerate(FileEntry&, FileEntryInfoList&, bool, void*, uint32_t) override { return false; }
    bool Exists(FileEntry&) override { return false; }

    // Ignores the archive pointer and only counts, so mounting the same archive twice needs two
    // unmounts before HasMountedArchives turns false.
    bool MountArchive(ArchiveStorageReader*) override
    {
        if (failMounts)
            return false;
        ++archives;
        return true;
    }
    bool UnmountArchive(ArchiveStorageReader*) override
    {
        if (archives == 0)
            return false;
        --archives;
        return true;
    }
    // Archives mounted by path share the one count with those mounted by reader, and failMounts
    // applies to both.
    bool MountArchiveFile(FileSystemBackend*, const char* path, uint32_t) override { return MountArchive(nullptr); }
    bool UnmountArchiveFile(const char*) override { return UnmountArchive(nullptr); }
    bool HasMountedArchives() override { return archives != 0; }

    int archives = 0;
    int attached = 0;
};

// Has the signature the factory provider expects. The label passed in is used for the allocation,
// and the root argument is not needed.
ArchiveFileSystem* MakeFakeArchiveFileSystem(MemLabel label, const char*)
{
    return KAVRI_NEW(FakeArchiveFileSystem, label)();
}

// A made-up address that must not be dereferenced. It works here because the fake never looks at
// the reader it is given.
ArchiveStorageReader* const kSomeArchive = reinterpret_cast<ArchiveStorageReader*>(0x1000);

class ArchiveRedirectTest : public FileSystemTestFixture
{
protected:
    void SetUp() override
    {
        FileSystemTestFixture::SetUp();
        FakeArchiveFileSystem::failMounts = false;
        FakeArchiveFileSystem::created = 0;
        // Installed before any test can mount an archive, so the archive file system the redirect
        // back end asks for is the fake one.
        SetArchiveFileSystemFactoryProvider(&MakeFakeArchiveFileSystem);
        redirect = KAVRI_NEW(ArchiveRedirectFileSystem, kMemFile)(kMemFile, "archive:/");
    }
    void TearDown() override
    {
        // A mounted back end is still registered with the file system, so it has to be removed
        // before it is deleted, or path lookups would reach freed memory.
        if (redirect->IsMounted())
            GetFileSystem()->RemoveBackend(redirect);
        KAVRI_DELETE(redirect, kMemFile);
        // The provider is global, so it is put back to null to keep the fake out of later tests.
        SetArchiveFileSystemFactoryProvider(nullptr);
        FileSystemTestFixture::TearDown();
    }
    // Asks the file system rather than the back end's own flag, so the tests check the
    // registration as well as IsMounted.
    bool ServesArchivePaths() { return GetFileSystem()->FindBackend("archive:/CAB-1/file") == redirect; }

    ArchiveRedirectFileSystem* redirect = nullptr;
};
}

TEST_F(ArchiveRedirectTest, ArchivePathsGoToTheDefaultBackEndUntilAnArchiveIsMounted)
{
    EXPECT_EQ(GetFileSystem()->GetDefaultBackend(), GetFileSystem()->FindBackend("archive:/CAB-1/file"));
    EXPECT_FALSE(redirect->IsMounted());
}

TEST_F(ArchiveRedirectTest, MountingAnArchiveMountsTheBackEndAndUnmountingItUnmounts)
{
    ASSERT_TRUE(redirect->MountArchive(kSomeArchive));
    EXPECT_TRUE(ServesArchivePaths());
    EXPECT_EQ(1, FakeArchiveFileSystem::created);
    // The second mount raises the fake's count to 2 but reuses the archive file system, so created
    // stays at 1.
    ASSERT_TRUE(redirect->MountArchive(kSomeArchive));
    EXPECT_EQ(1, FakeArchiveFileSystem::created);
    // Drops the count from 2 to 1. One archive is still mounted, so the back end has to keep
    // serving archive paths until the next unmount brings it to 0.
    EXPECT_TRUE(redirect->UnmountArchive(kSomeArchive));
    EXPECT_TRUE(ServesArchivePaths());
    EXPECT_TRUE(redirect->UnmountArchive(kSomeArchive));
    EXPECT_FALSE(ServesArchivePaths());
    EXPECT_FALSE(redirect->IsMounted());
}

TEST_F(ArchiveRedirectTest, FailedMountWithNothingElseLeavesTheBackEndUnmounted)
{
    FakeArchiveFileSystem::failMounts = true;
    EXPECT_FALSE(redirect->MountArchive(kSomeArchive));
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_FALSE(ServesArchivePaths());
    // The route by file path has to clean up after a failed mount in the same way as the route by
    // reader.
    EXPECT_FALSE(redirect->MountArchiveFile("/some/archive.bundle"));
    EXPECT_FALSE(redirect->IsMounted());
}

TEST_F(ArchiveRedirectTest, UnredirectedEntriesAreHandedToTheArchiveFileSystem)
{
    ASSERT_TRUE(redirect->MountArchive(kSomeArchive));
    // Constructing the entry resolves its path, so the hand-over has already happened when the
    // checks below run.
    FileEntry entry("archive:/CAB-1/file");
    ASSERT_NE(nullptr, FakeArchiveFileSystem::last);
    EXPECT_EQ(FakeArchiveFileSystem::last, entry.resolvingBackend);
    EXPECT_EQ(FakeArchiveFileSystem::last, entry.ioBackend);
    EXPECT_EQ(1, FakeArchiveFileSystem::last->attached);
}

TEST_F(ArchiveRedirectTest, RedirectOpensTheTargetOnTheBackEndThatServesIt)
{
    FileSystem* fileSystem = GetFileSystem();
    // Lives on the stack, so it must be removed from the file system before the test returns, and
    // the entry that points to it is confined to an inner block.
    MemoryFileSystem memoryTree("mem:/");
    MemoryFileSystem* memory = &memoryTree;
    ASSERT_TRUE(fileSystem->AddBackend(memory));
    static char bytes[] = "redirected bytes";
    // The size 16 is the text without its terminating zero.
    memory->AddFileFromMemory("mem:/target.bin", bytes, 16, false);

    redirect->AddRedirect("archive:/CAB-1/file", "mem:/target.bin");
    // A redirect alone is enough to mount the back end; no archive has been mounted yet.
    EXPECT_TRUE(redirect->IsMounted());
    EXPECT_EQ(1, redirect->GetRedirectCount());
    {
        FileEntry entry("archive:/CAB-1/file");
        // The entry's path is rewritten to the target, so later operations on it no longer mention
        // the archive path.
        EXPECT_STREQ("mem:/target.bin", entry.path);
        EXPECT_EQ(memory, entry.resolvingBackend);
        File file;
        ASSERT_TRUE(file.OpenEntry(entry, kFileOpenRead, 0));
        char buffer[32] = {};
        // Asks for 32 bytes and gets the 16 that exist. The zeroed rest of the buffer ends the
        // string for the comparison below.
        EXPECT_EQ(16u, file.ReadAt(0, buffer, sizeof(buffer)));
        EXPECT_STREQ("redirected bytes", buffer);
        file.Close();
    }
    // Without an archive file system the back end stays mounted after the last redirect goes.
    redirect->RemoveRedirect("CAB-1/file");
    EXPECT_EQ(0, redirect->GetRedirectCount());
    EXPECT_TRUE(redirect->IsMounted());
    // Mounting creates the archive file system. The unmount then finds neither archives nor
    // redirects left, and that takes the back end down.
    ASSERT_TRUE(redirect->MountArchive(kSomeArchive));
    ASSERT_TRUE(redirect->UnmountArchive(kSomeArchive));
    EXPECT_FALSE(redirect->IsMounted());
    fileSystem->RemoveBackend(memory);
}

TEST_F(ArchiveRedirectTest, RedirectCycleIsCutAndReported)
{
    redirect->AddRedirect("archive:/a", "archive:/b");
    redirect->AddRedirect("archive:/b", "archive:/a");
    // Starts after the redirects are added, so the single captured message comes from resolving
    // the entry.
    LogTestCapture capture;
    FileEntry entry("archive:/a");
    // With the cycle cut, the entry falls to the default back end instead of staying unattached.
    EXPECT_EQ(GetFileSystem()->GetDefaultBackend(), entry.resolvingBackend);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Archive redirects of archive:/a lead back into each other\n", capture.listened[0].text);
}

TEST_F(ArchiveRedirectTest, ChainedRedirectsAreFollowed)
{
    redirect->AddRedirect("archive:/first", "archive:/second");
    // The final target lies outside "archive:/", so resolution ends after two hops on the default
    // back end.
    redirect->AddRedirect("archive:/second", "/tmp/final");
    FileEntry entry("archive:/first");
    EXPECT_STREQ("/tmp/final", entry.path);
    EXPECT_EQ(GetFileSystem()->GetDefaultBackend(), entry.resolvingBackend);
}

TEST_F(ArchiveRedirectTest, KeysArePathsBelowTheRootAndHashedWithTheEngineSeed)
{
    struct Case { const char* path; const char* key; };
    const Case cases[] = {
        {"archive:/CAB-1/x", "CAB-1/x"},
        {"archive://CAB-1/x", "CAB-1/x"},
        {"CAB-1/x", "CAB-1/x"},
        {"/archive:/x", "/archive:/x"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.key, redirect->StripRoot(c.path).c_str()) << c.path;
    EngineString key("CAB-1/x");
    // Hashes the 7 characters without the terminating zero. The seed is written out here instead
    // of using kKeyHashSeed, so changing the constant makes this test fail.
    EXPECT_EQ(XXH32("CAB-1/x", 7, 0x8F37154B), ArchiveRedirectKeyHash()(key));
    EXPECT_TRUE(redirect->HandlesPath("archive:/x"));
    EXPECT_FALSE(redirect->HandlesPath("/archive:/x"));
    EXPECT_STREQ("archive:/x", redirect->ToAbsolutePath("archive:/x").c_str());
    // A path without the root gets it prefixed, while one that already has it comes back
    // unchanged.
    EXPECT_STREQ("archive:/x", redirect->ToAbsolutePath("x").c_str());
    EXPECT_STREQ("ArchiveRedirect", redirect->GetName());
}

TEST_F(ArchiveRedirectTest, GlobalInstanceIsMadeOnceWhenManyThreadsAskAtOnce)
{
    std::atomic<bool> go{false};
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<ArchiveRedirectFileSystem*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i]() {
            // Holds the threads back until all eight exist, which makes their first calls likely
            // to overlap.
            while (!go.load())
                std::this_thread::yield();
            seen[i] = GetArchiveRedirectFileSystem();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(nullptr, seen[0]);
    for (ArchiveRedirectFileSystem* instance : seen)
        EXPECT_EQ(seen[0], instance);
    DestroyArchiveRedirectFileSystem();
    // After a destroy the next call has to build a new instance rather than return the old
    // pointer. The last destroy leaves none behind for other tests.
    EXPECT_NE(nullptr, GetArchiveRedirectFileSystem());
    DestroyArchiveRedirectFileSystem();
}
