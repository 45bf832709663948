// Tests of the frame statistics word arrays: positions, KiB units, the class table by persistent
// type id, and the reader's end bound.
#include "Runtime/Profiler/ProfilerFrameStats.h"

#include "Runtime/Objects/TypeRegistry.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
// Three classes of this test in the global registry (created for the test when missing).
class ProfilerFrameStatsTest : public ::testing::Test
{
protected:
    // Runs once for the suite. It makes sure that the three classes are in the global registry,
    // whichever tests ran before, and keeps pointers to their records.
    static void SetUpTestSuite()
    {
        // Remembered so that the teardown destroys only a registry this suite created and leaves
        // one that others use alone.
        s_CreatedRegistry = GetTypeRegistry() == nullptr;
        if (s_CreatedRegistry)
            CreateTypeRegistry();
        // Static because the registry is given the addresses of these records, and the tests use
        // them long after this function has returned.
        static TypeRecord records[3];
        static const int32_t ids[3] = {910001, 910002, 910003};
        static const char* const names[3] = {"StatsA", "StatsB", "StatsC"};
        // With a registry that outlives the suite, a repeated run finds the ids already there and
        // must not register them again.
        if (FindTypeByPersistentID(ids[0]) == nullptr)
        {
            for (int i = 0; i < 3; ++i)
                GetTypeRegistry()->RegisterNonObjectType(ids[i], &records[i], names[i], "");
            // The indexes are handed out after registering, and IndexOf depends on them.
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        for (int i = 0; i < 3; ++i)
            s_Types[i] = FindTypeByPersistentID(ids[i]);
    }
    static void TearDownTestSuite()
    {
        if (s_CreatedRegistry)
            DestroyTypeRegistry();
    }
    // The index depends on what else is registered, so the tests ask for it and do not assume a
    // number.
    static uint32_t IndexOf(int type) { return s_Types[type]->runtimeTypeIndex; }

    static bool s_CreatedRegistry;
    static const TypeRecord* s_Types[3];
};
bool ProfilerFrameStatsTest::s_CreatedRegistry = false;
const TypeRecord* ProfilerFrameStatsTest::s_Types[3] = {};

// Fills every written counter with a distinct value so that misplaced words show.
void FillCounters(ProfilerFrameStats& stats, uint32_t seed)
{
    uint32_t value = seed;
    // The values are multiples of 1024, so the words sent in KiB lose nothing in rounding: seed 1
    // gives 1024, 2048, 3072 and so on across all the runs. A plain 1, 2, 3 would come back as
    // zero from those words.
    auto fill = [&](uint32_t* run, size_t count) {
        for (size_t i = 0; i < count; ++i)
            run[i] = (value++) << 10;
    };
    fill(stats.groupA, 33);
    fill(stats.groupATail, 16);
    fill(stats.groupBHead, 13);
    fill(stats.groupBMiddle, 12);
    fill(stats.groupBPaired, 8);
    fill(stats.groupBTail, 17);
    fill(stats.groupC, 15);
    fill(stats.groupD, 29);
    fill(stats.groupE, 19);
    fill(stats.groupF, 20);
    fill(stats.groupG, 3);
    fill(stats.groupH, 45);
    fill(stats.groupI, 13);
    fill(stats.groupJ, 18);
    fill(stats.groupK, 18);
    fill(stats.groupL, 16);
    stats.groupBFlag = true;
}

// Compares the arrays byte by byte. The class table and the parts that are not sent are left out,
// so a test that cares about them has to check them itself.
bool SameCounters(const ProfilerFrameStats& a, const ProfilerFrameStats& b)
{
// sizeof gives the full size only because these fields are true arrays; the macro would not work
// for the class table.
#define SAME_RUN(field) (memcmp(a.field, b.field, sizeof(a.field)) == 0)
    return SAME_RUN(groupA) && SAME_RUN(groupATail) && SAME_RUN(groupBHead) && SAME_RUN(groupBMiddle) && SAME_RUN(groupBPaired)
        && SAME_RUN(groupBTail) && SAME_RUN(groupC) && SAME_RUN(groupD) && SAME_RUN(groupE) && SAME_RUN(groupF) && SAME_RUN(groupG)
        && SAME_RUN(groupH) && SAME_RUN(groupI) && SAME_RUN(groupJ) && SAME_RUN(groupK) && SAME_RUN(groupL) && a.groupBFlag == b.groupBFlag;
#undef SAME_RUN
}
}

TEST_F(ProfilerFrameStatsTest, AnEmptyRecordWrites298WordsWithTheTerminatorRightAfterN)
{
    ProfilerFrameStats stats(kMemProfiler);
    dynamic_array<uint32_t> words(kMemProfiler);
    WriteFrameStats(stats, words);
    ASSERT_EQ(298u, words.size());
    // The 33 counters fill positions 0 to 32, so the table size stands at 33 and the end mark
    // directly behind it.
    EXPECT_EQ(0u, words[33]);
    EXPECT_EQ(0xFFFFFFFFu, words[34]);
}

TEST_F(ProfilerFrameStatsTest, ByteCountsTravelInKiBAndFlagsAsWholeWords)
{
    ProfilerFrameStats stats(kMemProfiler);
    // One byte short of a KiB, so the word becomes 0.
    stats.groupA[0] = 1023;       // A1, KiB
    stats.groupA[1] = 1048575;    // A2, KiB
    // The same number as in A2, but a counter: it arrives whole where A2 is cut to 1023.
    stats.groupA[15] = 1048575;   // A16, a counter
    stats.groupA[32] = 5 << 10;   // A33, KiB
    stats.groupBHead[3] = 4096;   // B4, KiB
    stats.groupBFlag = true;      // B14
    stats.groupBPaired[0] = 2048; // B27, KiB
    stats.groupBPaired[4] = 7;    // B28
    stats.groupBPaired[1] = 3072; // B29, KiB
    stats.groupBTail[0] = 8192;   // B35, KiB
    stats.groupBTail[1] = 9;      // B36
    stats.groupL[15] = 42;
    dynamic_array<uint32_t> words(kMemProfiler);
    WriteFrameStats(stats, words);
    ASSERT_EQ(298u, words.size());
    // The 33 counters, the table size and the end mark make 35, and the 16 tail counters follow.
    // This holds only while the class table is empty.
    const uint32_t b = 35 + 16; // B1's position
    struct Case
    {
        size_t position;
        uint32_t word;
    };
    // b + 26 to b + 28 hold B27, B28 and B29, which shows the interleaving: slots 0, 4 and 1 of
    // the paired array come out as 2, 7 and 3. Position 297 is the last word.
    const Case cases[] = {
        {0, 0}, {1, 1023}, {15, 1048575}, {32, 5},
        {b + 3, 4}, {b + 13, 1}, {b + 26, 2}, {b + 27, 7}, {b + 28, 3}, {b + 34, 8}, {b + 35, 9},
        {297, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.word, words[c.position]) << c.position;

    ProfilerFrameStats read(kMemProfiler);
    const uint32_t* position = words.data();
    ASSERT_TRUE(ReadFrameStats(read, &position, words.data() + words.size()));
    // The reader must use up exactly the words that were written, neither fewer nor more.
    EXPECT_EQ(words.data() + words.size(), position);
    EXPECT_EQ(0u, read.groupA[0]);
    // 1023 x 1024: the bytes below a full KiB are gone after the round trip.
    EXPECT_EQ(1047552u, read.groupA[1]);
    EXPECT_EQ(1048575u, read.groupA[15]);
    EXPECT_TRUE(read.groupBFlag);
    EXPECT_EQ(2048u, read.groupBPaired[0]);
    EXPECT_EQ(7u, read.groupBPaired[4]);
    EXPECT_EQ(9u, read.groupBTail[1]);
}

TEST_F(ProfilerFrameStatsTest, EveryCounterComesBackToItsPlace)
{
    ProfilerFrameStats stats(kMemProfiler);
    FillCounters(stats, 1);
    // Values that must not travel are set on purpose, so that their absence on the reading side
    // proves something.
    stats.groupGUnsent[0] = 77;
    stats.unsentText = "kept";
    dynamic_array<uint32_t> words(kMemProfiler);
    WriteFrameStats(stats, words);
    ProfilerFrameStats read(kMemProfiler);
    const uint32_t* position = words.data();
    ASSERT_TRUE(ReadFrameStats(read, &position, words.data() + words.size()));
    EXPECT_TRUE(SameCounters(stats, read));
    EXPECT_EQ(0u, read.groupGUnsent[0]);
    EXPECT_TRUE(read.unsentText.empty());
}

TEST_F(ProfilerFrameStatsTest, TheClassTableTravelsByPersistentIdAndLandsOnTheReadersIndexes)
{
    ProfilerFrameStats stats(kMemProfiler);
    // The table has to reach the largest of the three indexes, whatever order the registry gave
    // them.
    uint32_t largest = std::max({IndexOf(0), IndexOf(1), IndexOf(2)});
    stats.objectCountsByType.resize_initialized(largest + 1, 0);
    stats.objectCountsByType[IndexOf(0)] = 5;
    stats.objectCountsByType[IndexOf(2)] = 9;
    dynamic_array<uint32_t> words(kMemProfiler);
    WriteFrameStats(stats, words);
    // 298 + 2 x 2: two classes have a count, and the one with zero gets no pair.
    ASSERT_EQ(302u, words.size());
    EXPECT_EQ(largest + 1, words[33]);
    // The table size at 33 and the two pairs at 34 to 37 push the end mark to 38.
    EXPECT_EQ(0xFFFFFFFFu, words[38]);

    ProfilerFrameStats read(kMemProfiler);
    const uint32_t* position = words.data();
    ASSERT_TRUE(ReadFrameStats(read, &position, words.data() + words.size()));
    ASSERT_EQ(largest + 1, read.objectCountsByType.size());
    EXPECT_EQ(5u, read.objectCountsByType[IndexOf(0)]);
    // No pair was sent for this class; its zero comes from the way the reader fills the table at
    // first.
    EXPECT_EQ(0u, read.objectCountsByType[IndexOf(1)]);
    EXPECT_EQ(9u, read.objectCountsByType[IndexOf(2)]);
}

TEST_F(ProfilerFrameStatsTest, UnknownClassesAreSkippedAndIndexesBeyondNGrowTheTable)
{
    ProfilerFrameStats empty(kMemProfiler);
    dynamic_array<uint32_t> words(kMemProfiler);
    WriteFrameStats(empty, words);
    // Replace the empty table (N = 0, terminator) by N = 0 and two pairs, the first unknown.
    const uint32_t pairs[] = {0, 12345678, 3, uint32_t(s_Types[1]->persistentTypeID), 4, 0xFFFFFFFF};
    // Takes the 33 counters before the table. The copy goes on at word 35, since the old size and
    // end mark at 33 and 34 are replaced by the pairs.
    std::vector<uint32_t> edited(words.begin(), words.begin() + 33);
    edited.insert(edited.end(), std::begin(pairs), std::end(pairs));
    edited.insert(edited.end(), words.begin() + 35, words.end());
    ProfilerFrameStats read(kMemProfiler);
    const uint32_t* position = edited.data();
    ASSERT_TRUE(ReadFrameStats(read, &position, edited.data() + edited.size()));
    // The size sent was 0, so the length comes from the known class's index alone; the unknown
    // class adds nothing.
    ASSERT_EQ(IndexOf(1) + 1, read.objectCountsByType.size());
    EXPECT_EQ(4u, read.objectCountsByType[IndexOf(1)]);
    // Reaching the end exactly shows that both words of the unknown pair were consumed and the
    // rest stayed aligned.
    EXPECT_EQ(edited.data() + edited.size(), position);
}

TEST_F(ProfilerFrameStatsTest, ReadingStopsAtTheEndOfTheWords)
{
    ProfilerFrameStats stats(kMemProfiler);
    FillCounters(stats, 3);
    dynamic_array<uint32_t> words(kMemProfiler);
    WriteFrameStats(stats, words);
    // Every shorter array is refused without reading past its end.
    for (size_t length : {size_t(0), size_t(20), size_t(34), size_t(35), size_t(100), words.size() - 1})
    {
        // The lengths cut at different places: 20 within group A, 34 right after the table size,
        // 35 right after the end mark, and 100 within group B. The copy holds only the shortened
        // words, so memory-checking tools can notice a read beyond them.
        std::vector<uint32_t> shortened(words.begin(), words.begin() + length);
        ProfilerFrameStats read(kMemProfiler);
        const uint32_t* position = shortened.data();
        EXPECT_FALSE(ReadFrameStats(read, &position, shortened.data() + shortened.size())) << length;
        EXPECT_LE(position, shortened.data() + shortened.size()) << length;
    }
}

TEST_F(ProfilerFrameStatsTest, AClassTableLargerThanAnyReaderKeepsIsRefused)
{
    std::vector<uint32_t> words(33, 0);
    // One above the limit, with otherwise well-formed words up to the end mark.
    words.push_back(kMaxFrameStatsClassCount + 1);
    words.push_back(0xFFFFFFFF);
    ProfilerFrameStats read(kMemProfiler);
    const uint32_t* position = words.data();
    EXPECT_FALSE(ReadFrameStats(read, &position, words.data() + words.size()));
    // The refusal comes before the table is resized.
    EXPECT_TRUE(read.objectCountsByType.empty());
}

TEST(ProfilerFrameStatsWords, StringsTakeLengthOverFourPlusOneWordsWithAZeroAtTheEnd)
{
    struct Case
    {
        const char* text;
        size_t words;
    };
    // Lengths 3, 4, 7 and 8 lie on both sides of a word boundary: "abcd" and "abcdefgh" fill their
    // words completely and need another one for the zero.
    const Case cases[] = {{"", 1}, {"abc", 1}, {"abcd", 2}, {"abcdefg", 2}, {"abcdefgh", 3}};
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> words(kMemProfiler);
        // A word already in the array shows that the text is appended behind it; the byte
        // comparison therefore starts at the second word.
        words.push_back(0xAAAAAAAA);
        AppendStringToWords(words, c.text);
        ASSERT_EQ(c.words + 1, words.size()) << c.text;
        std::string bytes(reinterpret_cast<const char*>(words.data() + 1), 4 * c.words);
        // The text must be followed by zeros up to the end of its last word: "abc" has one of
        // them, "abcd" four.
        EXPECT_EQ(std::string(c.text) + std::string(4 * c.words - strlen(c.text), '\0'), bytes) << c.text;
    }
}
