// SpookyHash 2 against the published known-answer table; incremental hashing in random splits.
#include "Runtime/Utilities/SpookyHash.h"
#include "KavriBuildPaths.h"
#include "Runtime/Utilities/Hash128.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // One row of the table: an input length and the low 32 bits expected in the first hash word.
    struct SpookyRow
    {
        size_t length;
        uint32_t hash32;
    };

    // A missing file gives an empty list rather than an error, so callers must check the row count
    // before looping.
    std::vector<SpookyRow> LoadSpookyRows()
    {
        std::vector<SpookyRow> rows;
        std::ifstream file(KAVRI_UTILITIES_TESTDATA_DIR "/spookyhash/vectors-v2.txt");
        std::string line;
        while (std::getline(file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream in(line);
            SpookyRow row;
            in >> std::dec >> row.length >> std::hex >> row.hash32;
            // A line that does not parse as a decimal length followed by a hexadecimal hash is
            // dropped, which also shows up in the row count.
            if (in)
                rows.push_back(row);
        }
        return rows;
    }

    // The bytes count upwards from 128 and wrap: index 127 gives 255 and index 128 gives 0.
    std::vector<uint8_t> SpookyInput(size_t size)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i + 128) % 256);
        return bytes;
    }

    std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
    {
        // The standard fixes the output of mt19937, so a given seed yields the same bytes on every
        // platform.
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        return bytes;
    }
}

TEST(SpookyHash, EveryPublishedRowMatches)
{
    std::vector<SpookyRow> rows = LoadSpookyRows();
    // Without this stop, an empty table would let the loop pass without checking anything.
    ASSERT_EQ(512u, rows.size()) << "known-answer table missing or unreadable";
    std::vector<uint8_t> input = SpookyInput(512);
    for (const SpookyRow& row : rows)
    {
        // The expected values belong to zero seeds, and the call overwrites both variables, so
        // they are set afresh for each row.
        uint64_t hash1 = 0, hash2 = 0;
        SpookyHash128(input.data(), row.length, &hash1, &hash2);
        EXPECT_EQ(row.hash32, static_cast<uint32_t>(hash1)) << "length " << row.length;
    }
}

TEST(SpookyHash, EveryPublishedRowMatchesAtEachUnalignedAddress)
{
    std::vector<SpookyRow> rows = LoadSpookyRows();
    ASSERT_EQ(512u, rows.size());
    std::vector<uint8_t> input = SpookyInput(512);
    std::vector<uint8_t> copy(512 + 16);
    // Rounds up to a multiple of 8: an address ending in remainder 3 moves by 5, an aligned one by
    // 0. Rounding and shift take at most 7 bytes each, within the 16 spare ones.
    uint8_t* base = copy.data() + (8 - reinterpret_cast<uintptr_t>(copy.data()) % 8) % 8;
    for (size_t shift = 1; shift < 8; ++shift)
    {
        memcpy(base + shift, input.data(), 512);
        for (const SpookyRow& row : rows)
        {
            uint64_t hash1 = 0, hash2 = 0;
            SpookyHash128(base + shift, row.length, &hash1, &hash2);
            EXPECT_EQ(row.hash32, static_cast<uint32_t>(hash1)) << "length " << row.length << " shift " << shift;
        }
    }
}

// Both halves of the hash are compared here, with nonzero seeds.
TEST(SpookyHash, IncrementalInRandomSplitsEqualsOneCall)
{
    std::mt19937 random(1234);
    std::vector<uint8_t> data = RandomBytes(2000, 99);
    // The values sit on and beside the 96-byte block, the 192-byte switch to the long path and the
    // next block end at 288.
    static const size_t kLengths[] = {0, 1, 95, 96, 191, 192, 193, 287, 288, 300, 577, 1000, 2000};
    for (size_t length : kLengths)
    {
        // These must equal the seeds given to Init below, since the one-call form takes them
        // through its result pointers.
        uint64_t expected1 = 0x0123456789abcdefULL, expected2 = 0xfedcba9876543210ULL;
        SpookyHash128(data.data(), length, &expected1, &expected2);
        for (int trial = 0; trial < 40; ++trial)
        {
            SpookyHash state;
            state.Init(0x0123456789abcdefULL, 0xfedcba9876543210ULL);
            size_t done = 0;
            while (done < length)
            {
                // Mostly small fragments, sometimes long ones that cross several blocks.
                size_t piece = (random() % 4 == 0) ? random() % 400 : random() % 40;
                // A piece may be 0, so empty updates are exercised as well. For length 0, Update
                // is not called at all.
                piece = std::min(piece, length - done);
                state.Update(data.data() + done, piece);
                done += piece;
            }
            uint64_t hash1 = 0, hash2 = 0;
            state.Final(&hash1, &hash2);
            ASSERT_EQ(expected1, hash1) << "length " << length << " trial " << trial;
            ASSERT_EQ(expected2, hash2) << "length " << length << " trial " << trial;
        }
    }
}

TEST(SpookyHash, FinalLeavesTheStateSoMoreFragmentsMayFollow)
{
    std::vector<uint8_t> data = RandomBytes(700, 5);
    SpookyHash state;
    state.Init(1, 2);
    // 250 bytes pass the 192 limit: two blocks are mixed and 58 bytes wait, so Final works on a
    // copy of a real mixing state.
    state.Update(data.data(), 250);
    uint64_t a1, a2, b1, b2;
    state.Final(&a1, &a2);
    state.Final(&b1, &b2);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
    // Any change Final made to the state or the buffer would show in this continued hash.
    state.Update(data.data() + 250, 450);
    state.Final(&b1, &b2);
    uint64_t e1 = 1, e2 = 2;
    SpookyHash128(data.data(), 700, &e1, &e2);
    EXPECT_EQ(e1, b1);
    EXPECT_EQ(e2, b2);
}

TEST(SpookyHash, LengthsBelow192TakeTheShortPath)
{
    std::vector<uint8_t> data = RandomBytes(192, 7);
    // These lie around the 16-byte and 32-byte steps of the short path, plus the longest input it
    // receives from SpookyHash128.
    for (size_t length : {0u, 15u, 16u, 31u, 32u, 191u})
    {
        uint64_t s1 = 3, s2 = 4, l1 = 3, l2 = 4;
        SpookyHashShort(data.data(), length, &s1, &s2);
        SpookyHash128(data.data(), length, &l1, &l2);
        EXPECT_EQ(s1, l1) << length;
        EXPECT_EQ(s2, l2) << length;
    }
    // At 192 bytes SpookyHash128 takes the long path, so the two functions must now differ.
    uint64_t s1 = 3, s2 = 4, l1 = 3, l2 = 4;
    SpookyHashShort(data.data(), 192, &s1, &s2);
    SpookyHash128(data.data(), 192, &l1, &l2);
    EXPECT_NE(s1, l1);
}

TEST(SpookyHash, ChainingThroughHash128DiffersFromOneCallOverTheConcatenation)
{
    std::vector<uint8_t> data = RandomBytes(52, 11);
    // The comparison with h1 and h2 at the end relies on a new Hash128 starting as zero.
    Hash128 chained;
    SpookyHash128(data.data(), 24, chained);
    SpookyHash128(data.data() + 24, 28, chained);

    Hash128 whole;
    SpookyHash128(data.data(), 52, whole);
    EXPECT_NE(whole, chained);

    // The chained value is the second call seeded with the first result.
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(data.data(), 24, &h1, &h2);
    // h1 and h2 still hold the first result and act as seeds here.
    SpookyHash128(data.data() + 24, 28, &h1, &h2);
    EXPECT_EQ(h1, chained.hashData.u64[0]);
    EXPECT_EQ(h2, chained.hashData.u64[1]);
}
