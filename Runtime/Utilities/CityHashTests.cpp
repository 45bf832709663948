// CityHash 1.1 against the published known-answer table, at aligned and unaligned addresses.
#include "Runtime/Utilities/CityHash.h"
#include "KavriBuildPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    // Both constants must keep the values the table was made with. kK0 repeats the k0 of the hash
    // source, which is local to that file, and serves as multiplier of the input generator and as
    // second seed.
    constexpr uint64_t kK0 = 0xc3a5c85c97cb3127ULL;
    constexpr uint64_t kSeed = 1234567;

    // One line of the table: a slice of the generated input and the expected result of each hash
    // function on it.
    struct CityRow
    {
        size_t offset;
        size_t length;
        uint64_t city64, city64Seed, city64Seeds, city128Low, city128High, city128SeedLow, city128SeedHigh;
        uint32_t city32;
    };

    // The table's input: 1 MiB from the generator its notes describe.
    const std::vector<uint8_t>& CityInput()
    {
        // Built once, on first use, and shared by the tests. The steps must stay exact, including
        // that b takes the new a before a is mixed, because the expected hashes depend on each
        // byte.
        static std::vector<uint8_t> data = [] {
            std::vector<uint8_t> bytes(1 << 20);
            uint64_t a = 9, b = 777;
            for (size_t i = 0; i < bytes.size(); ++i)
            {
                a += b;
                b += a;
                a = (a ^ (a >> 41)) * kK0;
                b = (b ^ (b >> 41)) * kK0 + i;
                bytes[i] = static_cast<uint8_t>(b >> 37);
            }
            return bytes;
        }();
        return data;
    }

    std::vector<CityRow> LoadCityRows()
    {
        std::vector<CityRow> rows;
        std::ifstream file(KAVRI_UTILITIES_TESTDATA_DIR "/cityhash/vectors-1.1.txt");
        std::string line;
        while (std::getline(file, line))
        {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream in(line);
            // The leading row number is read only to get past it. The numbers up to the length are
            // decimal, the hashes hexadecimal.
            unsigned long long index;
            CityRow row;
            in >> std::dec >> index >> row.offset >> row.length >> std::hex >> row.city64 >> row.city64Seed >> row.city64Seeds
               >> row.city128Low >> row.city128High >> row.city128SeedLow >> row.city128SeedHigh >> row.city32;
            // A line that does not parse is left out, so a damaged or missing table shows up as a
            // wrong row count in the tests.
            if (in)
                rows.push_back(row);
        }
        return rows;
    }

    void ExpectRow(const CityRow& row, const uint8_t* s, const char* where)
    {
        SCOPED_TRACE(testing::Message() << where << " offset " << row.offset << " length " << row.length);
        EXPECT_EQ(row.city64, CityHash64(s, row.length));
        EXPECT_EQ(row.city64Seed, CityHash64WithSeed(s, row.length, kSeed));
        // The seed order counts: kSeed comes first and kK0 second, as with the low and high halves
        // of the 128-bit seed below.
        EXPECT_EQ(row.city64Seeds, CityHash64WithSeeds(s, row.length, kSeed, kK0));
        CityHashUInt128 plain = CityHash128(s, row.length);
        EXPECT_EQ(row.city128Low, plain.low);
        EXPECT_EQ(row.city128High, plain.high);
        CityHashUInt128 seeded = CityHash128WithSeed(s, row.length, {kSeed, kK0});
        EXPECT_EQ(row.city128SeedLow, seeded.low);
        EXPECT_EQ(row.city128SeedHigh, seeded.high);
        EXPECT_EQ(row.city32, CityHash32(s, row.length));
    }
}

TEST(CityHash, EveryPublishedRowMatches)
{
    std::vector<CityRow> rows = LoadCityRows();
    // Without this stop an unreadable table would give no rows, and the loop would pass without
    // checking anything.
    ASSERT_EQ(300u, rows.size()) << "known-answer table missing or unreadable";
    for (const CityRow& row : rows)
        ExpectRow(row, CityInput().data() + row.offset, "in place");
}

TEST(CityHash, EveryPublishedRowMatchesAtEachUnalignedAddress)
{
    std::vector<CityRow> rows = LoadCityRows();
    ASSERT_EQ(300u, rows.size());
    std::vector<uint8_t> copy;
    for (const CityRow& row : rows)
    {
        if (row.length > 4096)
            continue; // the whole-buffer row is covered in place
        for (size_t shift = 1; shift < 8; ++shift)
        {
            // Fresh heap block per shift, so the start really lies at 8k + shift.
            copy.assign(row.length + 16, 0);
            // Rounds the start up to a multiple of 8: an address with remainder 3 moves on by 5,
            // one with remainder 0 stays. Rounding and shift take at most 7 bytes each, so the 16
            // spare bytes suffice.
            uint8_t* base = copy.data() + (8 - reinterpret_cast<uintptr_t>(copy.data()) % 8) % 8;
            memcpy(base + shift, CityInput().data() + row.offset, row.length);
            ExpectRow(row, base + shift, "unaligned");
        }
    }
}

TEST(CityHash, EmptyInputGivesK2)
{
    // Null is allowed with length 0 because that path returns its constant without reading.
    EXPECT_EQ(0x9AE16A3B2F90404FULL, CityHash64(nullptr, 0));
    EXPECT_EQ(0x9AE16A3B2F90404FULL, CityHash64("x", 0));
}

TEST(CityHash, BytesBeyondTheLengthAreNotRead)
{
    // Each path boundary: the same prefix followed by different bytes hashes alike.
    static const size_t kLengths[] = {1, 3, 4, 7, 8, 16, 17, 32, 33, 64, 65, 127, 128, 129, 200};
    for (size_t length : kLengths)
    {
        // Both buffers share the first length bytes and differ in each of the 8 after them. Eight
        // is the widest single read, so one running past the length takes in differing bytes while
        // staying inside the vector.
        std::vector<uint8_t> a(CityInput().begin(), CityInput().begin() + length + 8);
        std::vector<uint8_t> b = a;
        for (size_t i = length; i < b.size(); ++i)
            b[i] ^= 0xFF;
        SCOPED_TRACE(length);
        EXPECT_EQ(CityHash64(a.data(), length), CityHash64(b.data(), length));
        EXPECT_EQ(CityHash32(a.data(), length), CityHash32(b.data(), length));
        EXPECT_EQ(CityHash128(a.data(), length).high, CityHash128(b.data(), length).high);
    }
}
