// FileIDRemapper: ids handed out for {file index, local id}, the reserved block and its limits.
#include "Runtime/Assets/FileIDRemapper.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <climits>

TEST(FileIDRemapper, HandsOutEvenIncreasingIdsOncePerPair)
{
    FileIDRemapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 10}));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID({1, 10}));
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID({0, -10}));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 10}));
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({-1, 10}));
    EXPECT_EQ(6, remapper.GetHighestID());
    LocalSerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.Lookup(6, out));
    EXPECT_EQ(0, out.fileIndex);
    EXPECT_EQ(-10, out.localID);
}

TEST(FileIDRemapper, RemovedPairGetsANewHigherId)
{
    FileIDRemapper remapper;
    const int32_t first = remapper.GetOrCreateInstanceID({3, 1});
    EXPECT_TRUE(remapper.Remove(first));
    EXPECT_FALSE(remapper.Remove(first));
    LocalSerializedObjectIdentifier out;
    EXPECT_FALSE(remapper.Lookup(first, out));
    EXPECT_EQ(-1, out.fileIndex);
    EXPECT_EQ(0, out.localID);
    EXPECT_GT(remapper.GetOrCreateInstanceID({3, 1}), first);
}

TEST(FileIDRemapper, BlockIdsMapBackOnlyWhileTheBlockExists)
{
    FileIDRemapper remapper;
    remapper.SetHighestID(98);
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.ReserveBlock(10, 7, first, last));
    EXPECT_EQ(100, first);
    EXPECT_EQ(120, last);
    EXPECT_EQ(120, remapper.GetHighestID());
    EXPECT_EQ(106, remapper.GetOrCreateInstanceID({7, 3}));
    EXPECT_EQ(0, remapper.GetMappingCount());
    LocalSerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.Lookup(106, out));
    EXPECT_EQ(7, out.fileIndex);
    EXPECT_EQ(3, out.localID);
    remapper.DropBlock();
    EXPECT_FALSE(remapper.Lookup(106, out));
    EXPECT_EQ(122, remapper.GetOrCreateInstanceID({7, 3}));
}

TEST(FileIDRemapper, LocalIdsOutsideTheBlockGoThroughTheMaps)
{
    FileIDRemapper remapper;
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.ReserveBlock(4, 2, first, last));
    const int32_t blockIDs[] = {
        remapper.GetOrCreateInstanceID({2, 0}), remapper.GetOrCreateInstanceID({2, 4})};
    EXPECT_EQ(first, blockIDs[0]);
    EXPECT_EQ(last, blockIDs[1]);
    struct Case
    {
        int64_t localID;
    };
    const Case kCases[] = {{5}, {-1}, {int64_t(1) << 40}, {INT64_MIN}};
    for (const Case& c : kCases)
    {
        const int32_t id = remapper.GetOrCreateInstanceID({2, c.localID});
        EXPECT_GT(id, last) << c.localID;
        LocalSerializedObjectIdentifier out;
        ASSERT_TRUE(remapper.Lookup(id, out));
        EXPECT_EQ(c.localID, out.localID);
    }
}

TEST(FileIDRemapper, BlockThatWouldPassTheLargestIdIsRefused)
{
    FileIDRemapper remapper;
    remapper.SetHighestID(INT_MAX - 11);
    int32_t first = 0;
    int32_t last = 0;
    EXPECT_FALSE(remapper.ReserveBlock(100, 1, first, last));
    EXPECT_FALSE(remapper.ReserveBlock(int64_t(1) << 40, 1, first, last));
    EXPECT_FALSE(remapper.HasBlock());
    EXPECT_EQ(INT_MAX - 11, remapper.GetHighestID());
    ASSERT_TRUE(remapper.ReserveBlock(4, 1, first, last));
    EXPECT_EQ(INT_MAX - 1, last);
    // A second block while one exists is refused as well.
    EXPECT_FALSE(remapper.ReserveBlock(0, 2, first, last));
}

TEST(FileIDRemapper, RunningOutOfIdsGivesZeroAndReports)
{
    FileIDRemapper remapper;
    remapper.SetHighestID(INT_MAX - 1);
    LogTestCapture capture;
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({0, 1}));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("No instance id is left for objects loaded from files.\n", capture.listened[0].text);
    EXPECT_EQ(0, remapper.GetMappingCount());
}

TEST(FileIDRemapper, RemoveFileIndexDropsOnlyThatFile)
{
    FileIDRemapper remapper;
    const int32_t kept = remapper.GetOrCreateInstanceID({1, 1});
    remapper.GetOrCreateInstanceID({2, 1});
    remapper.GetOrCreateInstanceID({2, 2});
    remapper.RemoveFileIndex(2);
    EXPECT_EQ(1, remapper.GetMappingCount());
    LocalSerializedObjectIdentifier out;
    EXPECT_TRUE(remapper.Lookup(kept, out));
}

TEST(FileIDRemapper, RemoveFileIndexReturnsTheIdsOfThatFileInLocalIdOrder)
{
    FileIDRemapper remapper;
    const int32_t second = remapper.GetOrCreateInstanceID({3, 40});
    const int32_t kept2 = remapper.GetOrCreateInstanceID({2, 40});
    const int32_t first = remapper.GetOrCreateInstanceID({3, -7});
    const int32_t third = remapper.GetOrCreateInstanceID({3, 0x100000000ll});
    const int32_t kept4 = remapper.GetOrCreateInstanceID({4, 40});

    dynamic_array<int32_t> removed(kMemTempAlloc);
    removed.push_back(999);
    remapper.RemoveFileIndex(3, removed);

    ASSERT_EQ(4u, removed.size());
    EXPECT_EQ(999, removed[0]);
    EXPECT_EQ(first, removed[1]);
    EXPECT_EQ(second, removed[2]);
    EXPECT_EQ(third, removed[3]);
    LocalSerializedObjectIdentifier out;
    EXPECT_FALSE(remapper.Lookup(first, out));
    EXPECT_FALSE(remapper.Lookup(third, out));
    ASSERT_TRUE(remapper.Lookup(kept2, out));
    EXPECT_EQ((LocalSerializedObjectIdentifier{2, 40}), out);
    ASSERT_TRUE(remapper.Lookup(kept4, out));
    EXPECT_EQ((LocalSerializedObjectIdentifier{4, 40}), out);
    EXPECT_EQ(2, remapper.GetMappingCount());
    // The removed pairs are named anew.
    EXPECT_GT(remapper.GetOrCreateInstanceID({3, 40}), kept4);
}

TEST(FileIDRemapper, SetupRemappingBindsEachSideToExactlyOnePartner)
{
    FileIDRemapper remapper;
    EXPECT_EQ(5, remapper.SetupRemapping(5, {2, 100}));
    EXPECT_EQ(6, remapper.SetupRemapping(6, {2, 100}));
    LocalSerializedObjectIdentifier out;
    EXPECT_FALSE(remapper.Lookup(5, out));
    EXPECT_EQ((LocalSerializedObjectIdentifier{-1, 0}), out);
    ASSERT_TRUE(remapper.Lookup(6, out));
    EXPECT_EQ((LocalSerializedObjectIdentifier{2, 100}), out);
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID({2, 100}));

    // Moving id 6 to another pair frees the old pair.
    remapper.SetupRemapping(6, {3, 1});
    ASSERT_TRUE(remapper.Lookup(6, out));
    EXPECT_EQ((LocalSerializedObjectIdentifier{3, 1}), out);
    int32_t mapped = 0;
    EXPECT_FALSE(remapper.FindMappedInstanceID({2, 100}, mapped));
    EXPECT_EQ(1, remapper.GetMappingCount());
}

TEST(FileIDRemapper, SetupRemappingAboveTheHighestIdKeepsLaterIdsDistinct)
{
    FileIDRemapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 1}));
    remapper.SetupRemapping(11, {0, 2});
    const int32_t next = remapper.GetOrCreateInstanceID({0, 3});
    EXPECT_EQ(14, next);
    LocalSerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.Lookup(11, out));
    EXPECT_EQ((LocalSerializedObjectIdentifier{0, 2}), out);
    // An id below the highest leaves the counter alone.
    remapper.SetupRemapping(4, {0, 4});
    EXPECT_EQ(16, remapper.GetOrCreateInstanceID({0, 5}));
}

TEST(FileIDRemapper, ReservedOrNotTheSamePairsGetTheSameIdsAndMapBack)
{
    // Local ids in runs, ids differing only in their low bits, only in their high half, and
    // negative ones: each pair keeps one id of its own whichever way the tables were sized.
    const int64_t kLocalIDs[] = {1, 2, 3, 63, 64, 65, 127, 128, 1000, int64_t(1) << 32, (int64_t(1) << 32) + 1,
        (int64_t(1) << 38) + 5, INT64_MAX, -1, -64, INT64_MIN};
    FileIDRemapper grown;
    FileIDRemapper reserved;
    reserved.Reserve(2 * int(sizeof(kLocalIDs) / sizeof(kLocalIDs[0])) + 3000);
    reserved.Reserve(0);
    reserved.Reserve(-5);
    for (int file = 0; file < 2; ++file)
    {
        for (int64_t localID : kLocalIDs)
            EXPECT_EQ(grown.GetOrCreateInstanceID({file, localID}), reserved.GetOrCreateInstanceID({file, localID}));
        for (int64_t localID = 2000; localID < 3500; ++localID)
            EXPECT_EQ(grown.GetOrCreateInstanceID({file, localID}), reserved.GetOrCreateInstanceID({file, localID}));
    }
    EXPECT_EQ(grown.GetMappingCount(), reserved.GetMappingCount());
    EXPECT_EQ(2 * (int(sizeof(kLocalIDs) / sizeof(kLocalIDs[0])) + 1500), reserved.GetMappingCount());
    for (int file = 0; file < 2; ++file)
    {
        for (int64_t localID : kLocalIDs)
        {
            int32_t id = 0;
            ASSERT_TRUE(reserved.FindMappedInstanceID({file, localID}, id));
            LocalSerializedObjectIdentifier out;
            ASSERT_TRUE(reserved.Lookup(id, out));
            EXPECT_EQ(file, out.fileIndex);
            EXPECT_EQ(localID, out.localID);
        }
    }
}
