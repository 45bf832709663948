// FileIDRemapper: ids handed out for {file index, local id}, the reserved block and its limits.
#include "Runtime/Assets/FileIDRemapper.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

// Checks the table that gives each {file index, local id} pair an even instance id and maps the id
// back to the pair. Pairs get ids in two ways: stored one at a time as they are named, or computed
// from a reserved block that covers a run of one file's local ids. Both ways draw on one
// highest-id counter, so the cases watch that counter as closely as the mappings. Later cases
// compare two remappers driven through the same calls, reserved against grown and bulk against
// single, where ids agree only if each step moved both counters alike.
TEST(FileIDRemapper, HandsOutEvenIncreasingIdsOncePerPair)
{
    FileIDRemapper remapper;
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 10}));
    EXPECT_EQ(4, remapper.GetOrCreateInstanceID({1, 10}));
    EXPECT_EQ(6, remapper.GetOrCreateInstanceID({0, -10}));
    EXPECT_EQ(2, remapper.GetOrCreateInstanceID({0, 10}));
    // File index -1 names no file, so the answer is 0 and no id is used up: the highest id below
    // is still 6.
    EXPECT_EQ(0, remapper.GetOrCreateInstanceID({-1, 10}));
    EXPECT_EQ(6, remapper.GetHighestID());
    LocalSerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.Lookup(6, out));
    EXPECT_EQ(0, out.fileIndex);
    EXPECT_EQ(-10, out.localID);
}

// Removing a pair does not give its id back. Code that still holds the old id therefore finds
// nothing, rather than another object that was named later.
TEST(FileIDRemapper, RemovedPairGetsANewHigherId)
{
    FileIDRemapper remapper;
    const int32_t first = remapper.GetOrCreateInstanceID({3, 1});
    EXPECT_TRUE(remapper.Remove(first));
    // The second removal of the same id reports false, so a caller can tell whether anything was
    // dropped.
    EXPECT_FALSE(remapper.Remove(first));
    LocalSerializedObjectIdentifier out;
    EXPECT_FALSE(remapper.Lookup(first, out));
    // After a failed lookup out reads {-1, 0}, the pair that stands for no object.
    EXPECT_EQ(-1, out.fileIndex);
    EXPECT_EQ(0, out.localID);
    EXPECT_GT(remapper.GetOrCreateInstanceID({3, 1}), first);
}

// Ids of a block are computed from the local id and not stored, which is why they stop mapping
// back as soon as the block is dropped.
TEST(FileIDRemapper, BlockIdsMapBackOnlyWhileTheBlockExists)
{
    FileIDRemapper remapper;
    remapper.SetHighestID(98);
    int32_t first = 0;
    int32_t last = 0;
    // A count of 10 covers local ids 0 to 10, eleven ids in steps of two. From a highest id of 98
    // the block starts at 100 and ends at 100 + 2 * 10 = 120.
    ASSERT_TRUE(remapper.ReserveBlock(10, 7, first, last));
    EXPECT_EQ(100, first);
    EXPECT_EQ(120, last);
    EXPECT_EQ(120, remapper.GetHighestID());
    // Local id 3 lies in the block, so its id is 100 + 2 * 3 = 106. The mapping count stays 0
    // because nothing was entered in the maps.
    EXPECT_EQ(106, remapper.GetOrCreateInstanceID({7, 3}));
    EXPECT_EQ(0, remapper.GetMappingCount());
    LocalSerializedObjectIdentifier out;
    ASSERT_TRUE(remapper.Lookup(106, out));
    EXPECT_EQ(7, out.fileIndex);
    EXPECT_EQ(3, out.localID);
    remapper.DropBlock();
    EXPECT_FALSE(remapper.Lookup(106, out));
    // Dropping the block does not lower the counter. The same pair is now named through the maps
    // and gets the next id after 120.
    EXPECT_EQ(122, remapper.GetOrCreateInstanceID({7, 3}));
}

// A block is fresh when none of its ids can have been handed out before. Moving the highest id
// down breaks that until enough new ids have been named to reach the old highest again.
TEST(FileIDRemapper, BlockIsFreshOnlyAboveEveryIdHandedOut)
{
    struct Case
    {
        const char* name;
        // A negative value leaves the highest id where the twenty names put it.
        int32_t lowerTo;
        // Ids named after the highest id was moved down, before the block.
        int namedAfter;
        bool fresh;
    };
    // Twenty ids are handed out (2 .. 40) before the highest id may be moved down.
    const Case kCases[] = {
        {"never lowered", -1, 0, true},
        {"set to itself", 40, 0, true},
        {"lowered below ids in use", 30, 0, false},
        {"lowered, then named up to the old highest", 30, 5, true},
        {"lowered, named short of the old highest", 10, 5, false},
        {"lowered to zero", 0, 0, false},
    };
    for (const Case& c : kCases)
    {
        FileIDRemapper remapper;
        for (int64_t localID = 1; localID <= 20; ++localID)
            remapper.GetOrCreateInstanceID({1, localID});
        if (c.lowerTo >= 0)
            remapper.SetHighestID(c.lowerTo);
        for (int i = 0; i < c.namedAfter; ++i)
            remapper.GetOrCreateInstanceID({3, i});
        // Asked before the reservation, because the answer is about the block that ReserveBlock is
        // going to make next.
        EXPECT_EQ(c.fresh, remapper.IsNextBlockFresh()) << c.name;
        int32_t first = 0;
        int32_t last = 0;
        ASSERT_TRUE(remapper.ReserveBlock(4, 2, first, last)) << c.name;
        // A block over ids that may be in use still answers as a block; only a fresh one answers
        // as fresh.
        LocalSerializedObjectIdentifier out;
        // Two above first is local id 1 of file 2, as ids in a block are two apart.
        EXPECT_TRUE(remapper.Lookup(first + 2, out)) << c.name;
        EXPECT_EQ(c.fresh, remapper.LookupInFreshBlock(first + 2, out)) << c.name;
        if (c.fresh)
        {
            EXPECT_EQ(2, out.fileIndex) << c.name;
            EXPECT_EQ(1, out.localID) << c.name;
        }
        // An odd offset falls between two block ids, and last + 2 is the first even id past the
        // end. Neither belongs to the block, fresh or not.
        EXPECT_FALSE(remapper.LookupInFreshBlock(first + 1, out)) << c.name;
        EXPECT_FALSE(remapper.LookupInFreshBlock(last + 2, out)) << c.name;
        remapper.DropBlock();
        EXPECT_FALSE(remapper.LookupInFreshBlock(first + 2, out)) << c.name;
    }
}

// FindBlockIDOfReference only asks and never names a pair: it gives the block's id or reports
// false and leaves the output as it was.
TEST(FileIDRemapper, BlockIdOfAReferenceIsTheBlockIdOrNone)
{
    FileIDRemapper remapper;
    int32_t id = 0;
    EXPECT_FALSE(remapper.FindBlockIDOfReference(-1, 1, id));
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(remapper.ReserveBlock(6, 2, first, last));
    struct Case
    {
        int32_t fileIndex;
        int64_t localID;
        bool inBlock;
    };
    // The block holds count 6, so local ids 1 and 6 are its edges as a reference. Local id 0 is
    // refused here although GetOrCreateInstanceID gives it the block's first id. The 64-bit
    // extremes would overflow if they were doubled before being compared with the range.
    const Case kCases[] = {
        {2, 1, true}, {2, 6, true}, {2, 3, true}, {2, 0, false}, {2, 7, false}, {2, -1, false},
        {2, INT64_MIN, false}, {2, INT64_MAX, false}, {3, 1, false}, {-1, 1, false},
    };
    for (const Case& c : kCases)
    {
        // A value that no block id can have, so that the check after a refusal shows the output
        // was not written.
        id = -5;
        EXPECT_EQ(c.inBlock, remapper.FindBlockIDOfReference(c.fileIndex, c.localID, id)) << c.fileIndex << " " << c.localID;
        if (c.inBlock)
        {
            EXPECT_EQ(remapper.GetOrCreateInstanceID({c.fileIndex, c.localID}), id) << c.localID;
        }
        else
        {
            EXPECT_EQ(-5, id) << c.fileIndex << " " << c.localID;
        }
    }
    remapper.DropBlock();
    EXPECT_FALSE(remapper.FindBlockIDOfReference(2, 1, id));
}

// Only local ids 0 to 4 of file 2 are computed here. Other local ids of the same file are stored
// in the maps with ids above the block, and they map back while the block exists.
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
    // 5 and -1 sit just outside the two ends. The low 32 bits of 1 << 40 and of INT64_MIN are all
    // zero, so a range check on a narrowed value would take both for local id 0 and answer with
    // first.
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

// The size check has to be made without overflow, and a refusal must leave the remapper unchanged:
// no block, and the same highest id.
TEST(FileIDRemapper, BlockThatWouldPassTheLargestIdIsRefused)
{
    FileIDRemapper remapper;
    remapper.SetHighestID(INT_MAX - 11);
    int32_t first = 0;
    int32_t last = 0;
    EXPECT_FALSE(remapper.ReserveBlock(100, 1, first, last));
    // Narrowed to 32 bits this count would be 0 and would seem to fit, so it has to be compared at
    // full width.
    EXPECT_FALSE(remapper.ReserveBlock(int64_t(1) << 40, 1, first, last));
    EXPECT_FALSE(remapper.HasBlock());
    EXPECT_EQ(INT_MAX - 11, remapper.GetHighestID());
    // The block that just fits: it starts at INT_MAX - 9 and ends 2 * 4 higher, at INT_MAX - 1,
    // the largest even id.
    ASSERT_TRUE(remapper.ReserveBlock(4, 1, first, last));
    EXPECT_EQ(INT_MAX - 1, last);
    // A second block while one exists is refused as well.
    EXPECT_FALSE(remapper.ReserveBlock(0, 2, first, last));
}

// The next id would be INT_MAX + 1, which an int32_t cannot hold. The caller gets 0, the same
// answer as for a pair without a file, and the pair is not entered in the maps.
TEST(FileIDRemapper, RunningOutOfIdsGivesZeroAndReports)
{
    FileIDRemapper remapper;
    remapper.SetHighestID(INT_MAX - 1);
    // Has to exist before the failing call, as it collects the messages logged while it is alive.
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

// The order of the result follows the signed 64-bit local id, not the order of naming. Here the
// pairs of file 3 were given ids 2, 6 and 8 for local ids 40, -7 and 0x100000000, and the list
// comes back as 6, 2, 8.
TEST(FileIDRemapper, RemoveFileIndexReturnsTheIdsOfThatFileInLocalIdOrder)
{
    FileIDRemapper remapper;
    const int32_t second = remapper.GetOrCreateInstanceID({3, 40});
    const int32_t kept2 = remapper.GetOrCreateInstanceID({2, 40});
    const int32_t first = remapper.GetOrCreateInstanceID({3, -7});
    const int32_t third = remapper.GetOrCreateInstanceID({3, 0x100000000ll});
    const int32_t kept4 = remapper.GetOrCreateInstanceID({4, 40});

    dynamic_array<int32_t> removed(kMemTempAlloc);
    // An entry already in the list must survive: removed ids are appended and the list is not
    // cleared first.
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

// The mapping is one to one. Binding an id or a pair that already has a partner breaks the old
// link on both sides, so no id and no pair is left pointing at a partner that has moved on.
TEST(FileIDRemapper, SetupRemappingBindsEachSideToExactlyOnePartner)
{
    FileIDRemapper remapper;
    EXPECT_EQ(5, remapper.SetupRemapping(5, {2, 100}));
    // The pair {2, 100} goes over to id 6, and id 5 is left without a pair.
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

// An id bound by hand may be odd or lie above the counter. The counter has to pass it, or a later
// name could receive the same id: after 11 the next one is 14, even again.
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

// Reserve is only a matter of table size and must not show in ids or lookups. Both remappers name
// the same pairs in the same order, so their ids can be compared directly.
TEST(FileIDRemapper, ReservedOrNotTheSamePairsGetTheSameIdsAndMapBack)
{
    // Local ids in runs, ids differing only in their low bits, only in their high half, and
    // negative ones: each pair keeps one id of its own whichever way the tables were sized.
    const int64_t kLocalIDs[] = {1, 2, 3, 63, 64, 65, 127, 128, 1000, int64_t(1) << 32, (int64_t(1) << 32) + 1,
        (int64_t(1) << 38) + 5, INT64_MAX, -1, -64, INT64_MIN};
    FileIDRemapper grown;
    FileIDRemapper reserved;
    // Room for just what is named below: 16 listed local ids and 1500 in a run, for two files,
    // 3032 pairs in all. The calls with 0 and -5 that follow must leave this usable.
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

namespace
{
    // One start state and one list for file 3. The state is built twice, once for each way of
    // naming, and the list is then named in both.
    struct BulkNamingCase
    {
        const char* name;
        // Pairs of the named file (3) and of file 4 named one by one first.
        std::vector<int64_t> namedBefore;
        // A list of file 3 named in bulk before the one compared (empty: none).
        std::vector<int64_t> earlierList;
        std::vector<int64_t> list;
        // -1: no block; else the block's file.
        int32_t blockFile;
        bool lowerHighestID;
    };

    std::vector<int64_t> Ascending(int64_t first, int count, int64_t step)
    {
        std::vector<int64_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(first + i * step);
        return ids;
    }

    // Takes a by value, so the caller's list is not changed by the insert.
    std::vector<int64_t> Joined(std::vector<int64_t> a, const std::vector<int64_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // Names a list of file 3 in one call or pair by pair, and puts the id of list[i] in ids[i]
    // either way.
    void NameList(FileIDRemapper& remapper, bool bulk, const std::vector<int64_t>& list, std::vector<int32_t>& ids)
    {
        // Sized before its data pointer is passed on. The -1 would show up in the comparison if
        // the bulk call left an entry unwritten.
        ids.assign(list.size(), -1);
        if (bulk)
            remapper.GetOrCreateInstanceIDs(3, list.data(), int(list.size()), ids.data());
        else
        {
            for (size_t i = 0; i < list.size(); ++i)
                ids[i] = remapper.GetOrCreateInstanceID({3, list[i]});
        }
    }

    // Returns void because ASSERT_TRUE leaves its function with a plain return.
    void Prepare(FileIDRemapper& remapper, bool bulk, const BulkNamingCase& test)
    {
        for (int64_t localID : test.namedBefore)
        {
            // Files 3 and 4 take turns, so the ids of file 3 are four apart (2, 6, 10) and not an
            // unbroken run.
            remapper.GetOrCreateInstanceID({3, localID});
            remapper.GetOrCreateInstanceID({4, localID});
        }
        std::vector<int32_t> ids;
        if (!test.earlierList.empty())
            NameList(remapper, bulk, test.earlierList, ids);
        // Ten ids back. This comes before the reservation, which starts from whatever the highest
        // id is at that point.
        if (test.lowerHighestID)
            remapper.SetHighestID(remapper.GetHighestID() - 20);
        if (test.blockFile != -1)
        {
            int32_t first = 0;
            int32_t last = 0;
            ASSERT_TRUE(remapper.ReserveBlock(10, test.blockFile, first, last));
        }
    }

    // Sorted so that two remappers compare equal whatever order each collects its ids in.
    std::vector<int32_t> SortedIDsOfFile(const FileIDRemapper& remapper, int32_t file)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        remapper.CollectIDsOfFile(file, ids);
        std::vector<int32_t> sorted(ids.begin(), ids.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
}

// Bulk naming may work differently inside but must not be told apart from single calls: same ids,
// counter and count, and the same behaviour under later removal and rebinding.
TEST(FileIDRemapper, BulkNamingMatchesNamingOneByOne)
{
    // 406 local ids in ascending order, with gaps and both 64-bit extremes: 5, 8, 11 up to 1202
    // between the outliers.
    const std::vector<int64_t> wide = Joined(Joined({INT64_MIN, -70, -1, 0}, Ascending(5, 400, 3)), {int64_t(1) << 33, INT64_MAX});
    std::vector<int64_t> unordered = Ascending(1, 600, 1);
    // Puts 501 where 11 was and 11 far down the list. The second 7 must get the id that the first
    // one got.
    std::swap(unordered[10], unordered[500]);
    unordered.push_back(7);
    const BulkNamingCase kCases[] = {
        {"fresh, ascending over the whole range", {}, {}, wide, -1, false},
        {"some of the file and another file named before", {-70, 8, 11, 500, 1201, 99999}, {}, wide, -1, false},
        {"an earlier bulk list overlapping this one", {2}, Ascending(100, 300, 2), Ascending(1, 900, 1), -1, false},
        {"unordered, with a repeated local id", {3}, {}, unordered, -1, false},
        {"too short for a run", {4}, {}, Ascending(1, 40, 5), -1, false},
        {"the block is this file's", {}, {}, Ascending(0, 500, 1), 3, false},
        {"the block is another file's", {}, {}, Ascending(0, 500, 1), 5, false},
        {"the highest id moved down", {}, Ascending(0, 300, 1), Ascending(1000, 300, 1), -1, true},
    };
    for (const BulkNamingCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        FileIDRemapper single;
        FileIDRemapper bulk;
        Prepare(single, false, test);
        Prepare(bulk, true, test);
        std::vector<int32_t> singleIDs;
        std::vector<int32_t> bulkIDs;
        NameList(single, false, test.list, singleIDs);
        NameList(bulk, true, test.list, bulkIDs);
        // Stops here on a difference, since the steps below use both id lists index by index.
        ASSERT_EQ(singleIDs, bulkIDs);
        EXPECT_EQ(single.GetHighestID(), bulk.GetHighestID());
        EXPECT_EQ(single.GetMappingCount(), bulk.GetMappingCount());
        EXPECT_EQ(SortedIDsOfFile(single, 3), SortedIDsOfFile(bulk, 3));
        if (test.blockFile != -1)
        {
            single.DropBlock();
            bulk.DropBlock();
        }

        // Both ways round, for every pair of the list.
        for (size_t i = 0; i < test.list.size(); ++i)
        {
            LocalSerializedObjectIdentifier singleOut;
            LocalSerializedObjectIdentifier bulkOut;
            ASSERT_EQ(single.Lookup(singleIDs[i], singleOut), bulk.Lookup(bulkIDs[i], bulkOut));
            EXPECT_EQ(singleOut, bulkOut);
            int32_t singleMapped = 0;
            int32_t bulkMapped = 0;
            ASSERT_EQ(single.FindMappedInstanceID({3, test.list[i]}, singleMapped), bulk.FindMappedInstanceID({3, test.list[i]}, bulkMapped));
            EXPECT_EQ(singleMapped, bulkMapped);
            // Comes last because it may itself name a pair. With file 3's block dropped, local ids
            // 0 to 10 have no stored id and get new ones here, in both remappers alike.
            EXPECT_EQ(single.GetOrCreateInstanceID({3, test.list[i]}), bulk.GetOrCreateInstanceID({3, test.list[i]}));
        }

        // Removing, naming again and rebinding change both alike.
        for (size_t i = 0; i < test.list.size(); i += 3)
        {
            EXPECT_EQ(single.Remove(singleIDs[i]), bulk.Remove(bulkIDs[i]));
            // The repeat covers an id that has just been removed.
            EXPECT_EQ(single.Remove(singleIDs[i]), bulk.Remove(bulkIDs[i]));
        }
        // Every second one of the removed pairs is named again. Index 3 is not among them, so its
        // old id can be bound to a new pair below.
        for (size_t i = 0; i < test.list.size(); i += 6)
            EXPECT_EQ(single.GetOrCreateInstanceID({3, test.list[i]}), bulk.GetOrCreateInstanceID({3, test.list[i]}));
        if (test.list.size() > 8)
        {
            EXPECT_EQ(single.SetupRemapping(singleIDs[1], {9, 1}), bulk.SetupRemapping(bulkIDs[1], {9, 1}));
            // list[4] still has an id at this point, so this moves a named pair to an id just
            // above everything handed out.
            EXPECT_EQ(single.SetupRemapping(single.GetHighestID() + 2, {3, test.list[4]}),
                bulk.SetupRemapping(bulk.GetHighestID() + 2, {3, test.list[4]}));
            // An id of a removed pair bound anew.
            EXPECT_EQ(single.SetupRemapping(singleIDs[3], {9, 2}), bulk.SetupRemapping(bulkIDs[3], {9, 2}));
        }
        EXPECT_EQ(single.GetMappingCount(), bulk.GetMappingCount());
        for (size_t i = 0; i < test.list.size(); ++i)
        {
            LocalSerializedObjectIdentifier singleOut;
            LocalSerializedObjectIdentifier bulkOut;
            ASSERT_EQ(single.Lookup(singleIDs[i], singleOut), bulk.Lookup(bulkIDs[i], bulkOut));
            EXPECT_EQ(singleOut, bulkOut);
        }
        EXPECT_EQ(SortedIDsOfFile(single, 3), SortedIDsOfFile(bulk, 3));

        dynamic_array<int32_t> singleRemoved(kMemTempAlloc);
        dynamic_array<int32_t> bulkRemoved(kMemTempAlloc);
        single.RemoveFileIndex(3, singleRemoved);
        bulk.RemoveFileIndex(3, bulkRemoved);
        // Compared unsorted, because RemoveFileIndex promises local id order however the ids were
        // stored.
        EXPECT_EQ(std::vector<int32_t>(singleRemoved.begin(), singleRemoved.end()), std::vector<int32_t>(bulkRemoved.begin(), bulkRemoved.end()));
        EXPECT_EQ(single.GetMappingCount(), bulk.GetMappingCount());
        EXPECT_TRUE(SortedIDsOfFile(bulk, 3).empty());
        EXPECT_EQ(SortedIDsOfFile(single, 4), SortedIDsOfFile(bulk, 4));
        // Shows that the counters are still in step after the whole file was removed.
        EXPECT_EQ(single.GetOrCreateInstanceID({3, test.list[0]}), bulk.GetOrCreateInstanceID({3, test.list[0]}));
    }
}
