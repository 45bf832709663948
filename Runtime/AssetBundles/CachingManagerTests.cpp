// The caching manager's operations over its cache list, with cache doubles over a temporary folder.
#include "Runtime/AssetBundles/CachingManager.h"

#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFiles.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Drives the manager with fake caches that write the requests they receive into one shared
    // list, so a test can check which caches were asked, in what order and where a request
    // stopped. Entry naming, used times and the folder scan are replaced by small functions that
    // SetUp installs and TearDown removes. Entries are real folders below a temporary root, so
    // lookups and moves of older entries act on the disk. Destroyed caches are recorded too, which
    // makes the reference counting visible.
    std::vector<std::string> s_Calls;

    class FakeCache : public Cache
    {
    public:
        FakeCache(int handle, const std::string& folder) : Cache(handle, kMemCachingManager), m_Folder(folder) {}
        // Appears in the list when the last reference goes, so a test can tell a destroyed cache
        // from one that is still held.
        ~FakeCache() override { s_Calls.push_back(Format("destroy %d", GetHandle()).c_str()); }

        bool ClearCache() override { return Record("clear", m_ClearAnswer); }
        bool ClearExpiredEntries(int seconds) override { return Record(Format("expired %d", seconds).c_str(), m_ClearAnswer); }
        bool ClearCachedVersion(const EngineString& name, const Hash128&) override { return Record(std::string("version ") + name.c_str(), m_ClearAnswer); }
        bool ClearCachedVersions(const EngineString& name, const Hash128&, bool keep) override
        {
            return Record(std::string("versions ") + name.c_str() + (keep ? " keep" : ""), m_ClearAnswer);
        }
        bool FindEntry(const EngineString& entryName, EngineString& outPath, dynamic_array<EngineString>& outFiles) override
        {
            // Written even when the entry is missing, so the manager has to go by the result and
            // not by the path.
            outPath = GetEntryPath(entryName, 0);
            Record(std::string("find ") + entryName.c_str(), true);
            // The disk decides what a cache holds: a test makes cache 2 hold "ui_07" just by
            // creating root/c2/ui_07.
            if (!DirectoryExists(outPath))
                return false;
            outFiles.push_back(EngineString("__data"));
            return true;
        }
        EngineString GetEntryPath(const EngineString& entryName, int) override
        {
            // The folder is read on each call, so a test can point a cache elsewhere after
            // creating it.
            return JoinPath(EngineString(m_Folder.c_str()), entryName);
        }
        void TouchEntry(const EngineString& path, int64_t time) override
        {
            m_TouchedPath = path.c_str();
            m_TouchedTime = time;
            Record("touch", true);
        }
        bool ReleaseCachedFile(const EngineString& path) override
        {
            // Recorded before the answer is known, so caches that did not hold the file show up as
            // well.
            Record(std::string("release ") + path.c_str(), true);
            return m_OpenFile == path.c_str();
        }

        bool Record(const std::string& what, bool answer)
        {
            // The handle comes first: a clear request to cache 2 is stored as "2: clear".
            s_Calls.push_back(Format("%d: ", GetHandle()).c_str() + what);
            return answer;
        }

        std::string m_Folder;
        // The answer to all four clearing requests; false makes this the cache at which the
        // manager has to stop.
        bool m_ClearAnswer = true;
        std::string m_OpenFile;
        std::string m_TouchedPath;
        int64_t m_TouchedTime = 0;
    };

    // Counts requests for the older name. Zero shows that a lookup ended before reaching that
    // step.
    int s_LegacyNameCalls = 0;
    std::string s_UsedTimePath;
    int64_t s_UsedTime = 0;
    size_t s_UsedTimeFiles = 0;

    // Ignores the address: bundle "ui" with MakeHash(7) gives "ui_07". The ending reads as an
    // escape too, but decodes to a character that is no separator, so plain bundle names still
    // pass the name check.
    EngineString TestEntryName(const EngineString&, const EngineString& bundleName, const Hash128& hash)
    {
        return Format("%s_%02x", bundleName.c_str(), hash.hashData.bytes[0]);
    }
    EngineString TestLegacyEntryName(const EngineString& url, const Hash128& hash)
    {
        ++s_LegacyNameCalls;
        return Format("legacy%u_%02x", unsigned(url.size()), hash.hashData.bytes[0]);
    }
    void TestUsedTime(const EngineString& path, const dynamic_array<EngineString>& files, int64_t time)
    {
        s_UsedTimePath = path.c_str();
        s_UsedTimeFiles = files.size();
        s_UsedTime = time;
    }
    const CacheEntryProvider kTestEntryFunctions = {TestEntryName, TestLegacyEntryName, TestUsedTime};

    int s_Scans = 0;
    void ScanTwoCaches(const EngineString&, dynamic_array<Cache*>& out)
    {
        ++s_Scans;
        // Handles differ from scan to scan: the first scan makes 102 and 103, the second 104 and
        // 105. They also stay clear of the small handles that AddCaches gives out.
        out.push_back(KAVRI_NEW(FakeCache, kMemCachingManager)(100 + s_Scans * 2, "/nowhere"));
        out.push_back(KAVRI_NEW(FakeCache, kMemCachingManager)(101 + s_Scans * 2, "/nowhere"));
    }

    Hash128 MakeHash(uint8_t first)
    {
        Hash128 hash;
        // Sets the one byte that the test naming functions read.
        hash.hashData.bytes[0] = first;
        return hash;
    }

    class CachingManagerTest : public FileSystemTestFixture
    {
    protected:
        void SetUp() override
        {
            FileSystemTestFixture::SetUp();
            // These variables outlive a test, so what an earlier one left behind would spoil the
            // comparisons.
            s_Calls.clear();
            s_LegacyNameCalls = 0;
            s_UsedTimePath.clear();
            s_Scans = 0;
            SetCacheEntryProvider(&kTestEntryFunctions);
            SetCacheFolderScanProvider(ScanTwoCaches);
            SetUserCacheFolder(Path("root"));
            MakeDirectory("root");
            // Made directly and not through GetCachingManager, so Initialize has not run and the
            // scan count stays 0 until a test causes a scan.
            manager = KAVRI_NEW(CachingManager, kMemCachingManager)(kMemCachingManager);
        }
        void TearDown() override
        {
            // The manager and the scanned caches go while the test functions are still installed;
            // after that the shared settings are reset for the next test.
            KAVRI_DELETE(manager, kMemCachingManager);
            DropCacheFolderList();
            SetCacheFolderScanProvider(nullptr);
            SetCacheEntryProvider(nullptr);
            SetUserCacheFolder(EngineString());
            FileSystemTestFixture::TearDown();
        }
        // Caches over root/c<handle>, added in handle order; the first is the default and the
        // cache for writing unless a test says otherwise.
        std::vector<FakeCache*> AddCaches(int count)
        {
            std::vector<FakeCache*> caches;
            for (int i = 0; i < count; ++i)
            {
                std::string folder = Format("root/c%d", i + 1).c_str();
                MakeDirectory(folder);
                FakeCache* cache = KAVRI_NEW(FakeCache, kMemCachingManager)(i + 1, Full(folder));
                manager->AddCache(cache);
                cache->Release(); // the list holds the only reference
                // A borrowed pointer, valid only while the manager holds the cache: it dangles
                // after RemoveCache or TearDown.
                caches.push_back(cache);
            }
            // Reads the first element, so the count must be at least 1.
            manager->SetDefaultCache(caches[0]);
            manager->SetCurrentCacheForWriting(caches[0]);
            s_Calls.clear();
            return caches;
        }

        CachingManager* manager = nullptr;
    };
}

TEST_F(CachingManagerTest, CacheRootPathIsTheUserCacheFolderJoinedWithTheSubPath)
{
    EXPECT_EQ(Full("root"), GetCacheRootPath(EngineString()).c_str());
    EXPECT_EQ(Full("root/Temp"), GetCacheRootPath(EngineString("Temp")).c_str());
}

TEST_F(CachingManagerTest, InitializeCleansTheTempFolderAndScansTheRoot)
{
    MakeDirectory("root/Temp");
    MakeFile("root/Temp/partial");
    MakeDirectory("root/kept");
    manager->Initialize();
    EXPECT_FALSE(ExistsOnDisk("root/Temp"));
    EXPECT_TRUE(ExistsOnDisk("root/kept"));
    // Checked before the test itself asks for the list, so the one scan must come from Initialize.
    // The size of 2 below is the pair of caches that scan made.
    EXPECT_EQ(1, s_Scans);
    EXPECT_EQ(2u, GetCacheFolderList().size());
}

TEST_F(CachingManagerTest, ClearAllCachesStopsAtTheFirstRefusalAndKeepsTheFolderList)
{
    std::vector<FakeCache*> caches = AddCaches(3);
    caches[1]->m_ClearAnswer = false;
    // Builds the folder list first; otherwise there would be nothing for the failed clear to keep.
    GetCacheFolderList();
    EXPECT_FALSE(manager->ClearAllCaches());
    EXPECT_EQ((std::vector<std::string>{"1: clear", "2: clear"}), s_Calls);
    EXPECT_TRUE(HasCacheFolderList());
    EXPECT_EQ(1, s_Scans);
}

TEST_F(CachingManagerTest, ClearAllCachesDropsTheFolderListSoTheNextUseScansAgain)
{
    AddCaches(2);
    GetCacheFolderList();
    EXPECT_TRUE(manager->ClearAllCaches());
    // The scanned caches 102 and 103 are not in the manager's list, so they get no clear request.
    // They are destroyed when the folder list that held them is dropped.
    EXPECT_EQ((std::vector<std::string>{"1: clear", "2: clear", "destroy 102", "destroy 103"}), s_Calls);
    EXPECT_FALSE(HasCacheFolderList());
    GetCacheFolderList();
    EXPECT_EQ(2, s_Scans);
}

TEST_F(CachingManagerTest, PerCacheRequestsStopAtTheFirstFalseAnswer)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        bool (*run)(CachingManager&);
        const char* firstCall;
        const char* secondCall;
    };
    const Case cases[] = {
        {"expired", [](CachingManager& m) { return m.ClearExpiredEntries(3600); }, "1: expired 3600", "2: expired 3600"},
        {"version", [](CachingManager& m) { return m.ClearCachedVersion(EngineString("ui"), MakeHash(7)); }, "1: version ui", "2: version ui"},
        {"versions", [](CachingManager& m) { return m.ClearCachedVersions(EngineString("ui"), MakeHash(7), true); }, "1: versions ui keep", "2: versions ui keep"},
    };
    std::vector<FakeCache*> caches = AddCaches(3);
    for (const Case& c : cases)
    {
        // The row before left the second cache answering false, so the answers are reset for each
        // row.
        for (FakeCache* cache : caches)
            cache->m_ClearAnswer = true;
        s_Calls.clear();
        EXPECT_TRUE(c.run(*manager)) << c.name;
        EXPECT_EQ(3u, s_Calls.size()) << c.name;

        caches[1]->m_ClearAnswer = false;
        s_Calls.clear();
        EXPECT_FALSE(c.run(*manager)) << c.name;
        // The third cache must be missing here: the second answered false and ended the request.
        EXPECT_EQ((std::vector<std::string>{c.firstCall, c.secondCall}), s_Calls) << c.name;
    }
}

TEST_F(CachingManagerTest, VersionHeldByTwoCachesIsReportedFromTheEarlierOne)
{
    std::vector<FakeCache*> caches = AddCaches(3);
    // The first cache lacks the entry and the other two have it, so the search must pass cache 1
    // and stop at cache 2.
    MakeDirectory("root/c2/ui_07");
    MakeDirectory("root/c3/ui_07");
    Cache* found = nullptr;
    EngineString path;
    dynamic_array<EngineString> files;
    EXPECT_TRUE(manager->FindCachedVersion(EngineString("http://host/ui"), EngineString("ui"), MakeHash(7), found, path, files));
    EXPECT_EQ(caches[1], found);
    EXPECT_EQ(Full("root/c2/ui_07"), path.c_str());
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(0, s_LegacyNameCalls);
}

TEST_F(CachingManagerTest, EmptyUrlIsNotCachedWithoutLookingAtTheOlderName)
{
    AddCaches(2);
    // This is the name the test naming would give for an empty address. The folder is there to be
    // found, so only the early return can make the lookup fail.
    MakeDirectory("root/c1/legacy0_07");
    EXPECT_FALSE(manager->IsVersionCached(EngineString(), EngineString("ui"), MakeHash(7)));
    EXPECT_EQ(0, s_LegacyNameCalls);
    EXPECT_EQ((std::vector<std::string>{"1: find ui_07", "2: find ui_07"}), s_Calls);
}

TEST_F(CachingManagerTest, OlderNameInTheDefaultCacheIsMovedIntoTheCacheForWriting)
{
    std::vector<FakeCache*> caches = AddCaches(2);
    // The default cache and the cache for writing now differ, so the entry has to move from one
    // cache folder to the other.
    manager->SetCurrentCacheForWriting(caches[1]);
    const EngineString url("http://host/ui");
    MakeDirectory("root/c1/legacy14_07");
    MakeFile("root/c1/legacy14_07/__data", "bundle");

    Cache* found = nullptr;
    EngineString path;
    dynamic_array<EngineString> files;
    EXPECT_TRUE(manager->FindCachedVersion(url, EngineString("ui"), MakeHash(7), found, path, files));
    EXPECT_EQ(caches[1], found);
    EXPECT_EQ(Full("root/c2/ui_07"), path.c_str());
    EXPECT_EQ("bundle", ReadOnDisk("root/c2/ui_07/__data"));
    EXPECT_FALSE(ExistsOnDisk("root/c1/legacy14_07"));
    EXPECT_EQ(1, s_LegacyNameCalls);

    // Asking again finds the new name at once.
    s_Calls.clear();
    EXPECT_TRUE(manager->IsVersionCached(url, EngineString("ui"), MakeHash(7)));
    // Cache 1 is still asked first and misses; cache 2 now has the entry under its current name,
    // and the count of older names stays at 1.
    EXPECT_EQ((std::vector<std::string>{"1: find ui_07", "2: find ui_07"}), s_Calls);
    EXPECT_EQ(1, s_LegacyNameCalls);
}

TEST_F(CachingManagerTest, OlderNameMissingFromTheDefaultCacheIsNotFound)
{
    AddCaches(2);
    MakeDirectory("root/c2/legacy14_07"); // not the default cache
    EXPECT_FALSE(manager->IsVersionCached(EngineString("http://host/ui"), EngineString("ui"), MakeHash(7)));
    // Only the default cache is asked for the older name. Cache 2 does hold such a folder, but no
    // request for it is made there.
    EXPECT_EQ((std::vector<std::string>{"1: find ui_07", "2: find ui_07", "1: find legacy14_07"}), s_Calls);
}

TEST_F(CachingManagerTest, FailedMoveOfTheOlderEntryIsNotFound)
{
    std::vector<FakeCache*> caches = AddCaches(2);
    manager->SetCurrentCacheForWriting(caches[1]);
    MakeDirectory("root/c1/legacy14_07");
    // A file where the new folder's parent should be makes the move fail.
    caches[1]->m_Folder = Full("root/blocker");
    MakeFile("root/blocker");
    LogTestCapture capture;
    EXPECT_FALSE(manager->IsVersionCached(EngineString("http://host/ui"), EngineString("ui"), MakeHash(7)));
    ASSERT_EQ(1u, capture.listened.size());
    // A position of 0 means the message begins with this text; the error code after it is left
    // open.
    EXPECT_EQ(0u, capture.listened[0].text.find("Unable to move cache file '" + Full("root/c1/legacy14_07") + "' to '" + Full("root/blocker/ui_07") + "': error code - "));
    // The old entry must survive a failed move, so that a later lookup can still find it.
    EXPECT_TRUE(ExistsOnDisk("root/c1/legacy14_07"));
}

TEST_F(CachingManagerTest, EntryNamesThatCouldLeaveTheCacheAreRefused)
{
    AddCaches(2);
    MakeDirectory("precious");
    // The test naming appends "_07" to the bundle name; each of these still holds a separator.
    struct Case { const char* bundle; };
    const Case cases[] = {{"../precious"}, {"a/b"}, {"%2F"}, {"x_2Fy"}, {"..\\precious"}};
    for (const Case& c : cases)
    {
        s_Calls.clear();
        LogTestCapture capture;
        Cache* found = nullptr;
        EngineString path;
        dynamic_array<EngineString> files;
        // Confirms that the row really builds a refused name; with an accepted one the checks
        // below would prove nothing.
        ASSERT_FALSE(IsSafeCacheFolderName(TestEntryName(EngineString(), EngineString(c.bundle), MakeHash(7)))) << c.bundle;
        EXPECT_FALSE(manager->FindCachedVersion(EngineString("http://x"), EngineString(c.bundle), MakeHash(7), found, path, files)) << c.bundle;
        EXPECT_FALSE(manager->ClearCachedVersions(EngineString(c.bundle), MakeHash(7), false)) << c.bundle;
        // The refusal must come before the first cache is asked, both for finding and for
        // clearing.
        EXPECT_TRUE(s_Calls.empty()) << c.bundle;
        // One message from each of the two calls. The lookup has an address but ends at the
        // current name, so the older name adds no third.
        ASSERT_EQ(2u, capture.listened.size()) << c.bundle;
        EXPECT_EQ(std::string("Cache entry name '") + TestEntryName(EngineString(), EngineString(c.bundle), MakeHash(7)).c_str()
            + "' is not a single folder name and is not used\n", capture.listened[0].text);
    }
    EXPECT_TRUE(ExistsOnDisk("precious"));
}

TEST_F(CachingManagerTest, MarkAsUsedStoresAndRecordsTheSameTime)
{
    std::vector<FakeCache*> caches = AddCaches(2);
    MakeDirectory("root/c2/ui_07");
    // An empty address is enough here, because the entry is found under its current name.
    EXPECT_TRUE(manager->MarkAsUsed(EngineString(), EngineString("ui"), MakeHash(7)));
    EXPECT_EQ(Full("root/c2/ui_07"), s_UsedTimePath);
    EXPECT_EQ(1u, s_UsedTimeFiles);
    EXPECT_EQ(Full("root/c2/ui_07"), caches[1]->m_TouchedPath);
    // The manager must hand one clock reading to both places; two readings could differ by a
    // second.
    EXPECT_EQ(s_UsedTime, caches[1]->m_TouchedTime);
    EXPECT_GT(s_UsedTime, 0);
    EXPECT_FALSE(manager->MarkAsUsed(EngineString(), EngineString("other"), MakeHash(7)));
}

TEST_F(CachingManagerTest, ReleaseCachedFileStopsAtTheCacheThatHeldIt)
{
    std::vector<FakeCache*> caches = AddCaches(3);
    caches[1]->m_OpenFile = "/cached/file";
    manager->ReleaseCachedFile(EngineString("/cached/file"));
    // Cache 2 reports that it held the file, so cache 3 is not asked.
    EXPECT_EQ((std::vector<std::string>{"1: release /cached/file", "2: release /cached/file"}), s_Calls);
}

TEST_F(CachingManagerTest, CachesAreFoundByTheirHandles)
{
    std::vector<FakeCache*> caches = AddCaches(3);
    EXPECT_EQ(caches[2], manager->FindCacheByHandle(3));
    EXPECT_EQ(2, manager->IndexOfCacheByHandle(3));
    EXPECT_EQ(0, manager->IndexOfCacheByHandle(1));
    LogTestCapture capture;
    EXPECT_EQ(nullptr, manager->FindCacheByHandle(42));
    EXPECT_EQ(-1, manager->IndexOfCacheByHandle(42));
    // An unknown handle is an ordinary answer, null or -1, and nothing is logged for it.
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(CachingManagerTest, TheDefaultCacheIsNeverRemoved)
{
    std::vector<FakeCache*> caches = AddCaches(2);
    // Makes the cache that is about to be removed the one for writing, so its removal has to
    // switch writing back to the default cache.
    manager->SetCurrentCacheForWriting(caches[1]);
    EXPECT_FALSE(manager->RemoveCache(caches[0]));
    EXPECT_TRUE(manager->RemoveCache(caches[1]));
    // The manager held the only reference, so removal destroys the cache at once and caches[1]
    // must not be used after this.
    EXPECT_EQ((std::vector<std::string>{"destroy 2"}), s_Calls);
    EXPECT_EQ(caches[0], manager->GetCurrentCacheForWriting());
    EXPECT_EQ(1u, manager->GetCaches().size());
}
