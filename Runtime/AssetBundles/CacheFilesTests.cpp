// Cache file operations on a temporary folder: directory creation, moves that refuse an existing
// destination, folder replacement, and the name and path checks that keep deletes inside a cache.
#include "Runtime/AssetBundles/CacheFiles.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Files/FileTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
    // Runs the cache file functions against real files and folders made through the fixture, then
    // reads the disk back to see what was moved, deleted or left alone. Tests that check a message
    // open a LogTestCapture before the call and compare the reported text in full. The name and
    // path checks touch no disk and run from tables, one row per case.
    class CacheFilesTest : public FileSystemTestFixture
    {
    };
}

TEST_F(CacheFilesTest, EnsureDirectoryExistsCreatesMissingParents)
{
    EngineString path = Path("a/b/c");
    EngineString result = EnsureDirectoryExists(path);
    EXPECT_STREQ(path.c_str(), result.c_str());
    EXPECT_TRUE(ExistsOnDisk("a/b/c"));
    // The directory exists by now; that counts as success and gives the path again, not an empty
    // string.
    EXPECT_STREQ(path.c_str(), EnsureDirectoryExists(path).c_str());
}

TEST_F(CacheFilesTest, EnsureDirectoryExistsGivesEmptyWhenItCannotCreate)
{
    // A plain file stands where the parent directory would have to be, so the child cannot be
    // created.
    MakeFile("plain");
    EngineString result = EnsureDirectoryExists(Path("plain/sub"));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(kMemString, result.GetLabel());
}

TEST_F(CacheFilesTest, MoveCacheFileMovesToAFreeDestination)
{
    MakeFile("source", "data");
    EXPECT_TRUE(MoveCacheFile(Path("source"), Path("destination")));
    EXPECT_FALSE(ExistsOnDisk("source"));
    EXPECT_EQ("data", ReadOnDisk("destination"));
}

TEST_F(CacheFilesTest, MoveCacheFileOntoAnExistingFileFailsAndLeavesBoth)
{
    MakeFile("source", "new");
    MakeFile("destination", "old");
    // Opened before the call, because the exact text, its closing newline and the error mode are
    // all checked.
    LogTestCapture capture;
    EXPECT_FALSE(MoveCacheFile(Path("source"), Path("destination")));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Unable to move cache file '" + Full("source") + "' to '" + Full("destination") + "': destination exists\n", capture.listened[0].text);
    EXPECT_EQ(unsigned(kLogModeError), capture.listened[0].mode);
    EXPECT_EQ("new", ReadOnDisk("source"));
    EXPECT_EQ("old", ReadOnDisk("destination"));
}

TEST_F(CacheFilesTest, MoveCacheFileReportsTheErrorCodeOfAFailedMove)
{
    LogTestCapture capture;
    // Nothing exists at the destination, so the existence check passes and the failure comes from
    // the move itself. That is why this message ends in a code and not in a reason.
    EXPECT_FALSE(MoveCacheFile(Path("missing"), Path("destination")));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Unable to move cache file '" + Full("missing") + "' to '" + Full("destination") + "': error code - 1\n", capture.listened[0].text);
}

TEST_F(CacheFilesTest, ReplaceCacheFolderDeletesTheExistingFolderFirst)
{
    MakeDirectory("new");
    MakeFile("new/__data", "fresh");
    MakeDirectory("cache");
    MakeDirectory("cache/entry");
    MakeFile("cache/entry/__data", "stale");
    // The new folder has no file of this name. If the two folders were merged instead of the old
    // one being deleted first, this file would survive.
    MakeFile("cache/entry/extra", "stale");
    EXPECT_TRUE(ReplaceCacheFolder(Path("new"), Path("cache/entry")));
    EXPECT_EQ("fresh", ReadOnDisk("cache/entry/__data"));
    EXPECT_FALSE(ExistsOnDisk("cache/entry/extra"));
    EXPECT_FALSE(ExistsOnDisk("new"));
}

TEST_F(CacheFilesTest, ReplaceCacheFolderCreatesTheMissingParent)
{
    MakeDirectory("new");
    MakeFile("new/__data", "fresh");
    // Neither "cache" nor "cache/bundle" exists yet, and a move alone does not create parents.
    EXPECT_TRUE(ReplaceCacheFolder(Path("new"), Path("cache/bundle/entry")));
    EXPECT_EQ("fresh", ReadOnDisk("cache/bundle/entry/__data"));
}

TEST_F(CacheFilesTest, ReplaceCacheFolderNeverDeletesThroughAParentComponent)
{
    MakeDirectory("new");
    MakeDirectory("cache");
    MakeDirectory("precious");
    MakeFile("precious/file", "keep");
    LogTestCapture capture;
    // With ".." resolved, the destination is the existing "precious" folder, which a delete-first
    // replacement would destroy. The refusal therefore has to come before the delete.
    EXPECT_FALSE(ReplaceCacheFolder(Path("new"), Path("cache/../precious")));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Unable to replace cache folder '" + Full("cache/../precious") + "': not a path below a cache folder\n", capture.listened[0].text);
    EXPECT_EQ("keep", ReadOnDisk("precious/file"));
    EXPECT_TRUE(ExistsOnDisk("new"));
    EXPECT_FALSE(ReplaceCacheFolder(Path("new"), EngineString("/")));
}

TEST(CacheFiles, CurrentUnixTimeIsTheSystemClockInSeconds)
{
    // Reading the clock on both sides brackets the result, so the test holds even when a second
    // passes between the calls.
    int64_t before = static_cast<int64_t>(time(nullptr));
    int64_t now = CurrentUnixTime();
    int64_t after = static_cast<int64_t>(time(nullptr));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(CacheFiles, SafeCacheFolderNames)
{
    struct Case { const char* name; bool safe; };
    // Only the whole names "." and ".." are special, so "..x" passes. An escape takes exactly two
    // hex digits of either case: "a%5cb" reads as 'a', '\\', 'b'.
    const Case cases[] = {
        {"level1", true},
        {"a5f0c2d1e3b4a59687f0e1d2c3b4a596", true},
        {"bundle.data", true},
        {"..x", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"_2E_2E", false},   // ".." once the "_XX" escapes are decoded
        {"x_2Fy", false},    // "x/y"
        {"%2e%2e", false},
        {"a%2Fb", false},
        {"a%5cb", false},
        {"_252E_252E", false}, // "%2E%2E" after one decoding, ".." after both
        {"_5F", true},       // "_"
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.safe, IsSafeCacheFolderName(EngineString(c.name))) << c.name;
}

TEST(CacheFiles, PathsBelowAFolder)
{
    struct Case { const char* path; const char* folder; bool below; };
    // "/cache-old/a" starts with the text "/cache" but is another folder, so whole components must
    // be compared. An empty folder stands for the start of relative paths: "a" is below it, "../a"
    // is not.
    const Case cases[] = {
        {"/cache/a", "/cache", true},
        {"/cache/a/b", "/cache/", true},
        {"/cache//a/./b", "/cache", true},
        {"/cache", "/cache", false},
        {"/cache/", "/cache", false},
        {"/cache/.", "/cache", false},
        {"/cache-old/a", "/cache", false},
        {"/cache/../etc", "/cache", false},
        {"/cache/a/../../etc", "/cache", false},
        {"/cache/a/..", "/cache", false},
        {"cache/a", "/cache", false},
        {"/other", "/cache", false},
        {"a", "", true},
        {"../a", "", false},
        {"/a", "/", true},
        {"/", "/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.below, IsPathBelowFolder(EngineString(c.path), EngineString(c.folder))) << c.path << " in " << c.folder;
}
