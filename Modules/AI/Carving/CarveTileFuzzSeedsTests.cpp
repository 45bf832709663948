// The seed corpus of the carving fuzzer, made from our own tile writer and shapes: every seed
// carves with the status it is meant to have. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the
// test also writes them to FuzzCorpus/CarveTile/ there.
#include "Modules/AI/Carving/CarveTestSupport.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace CarveTest;

namespace
{
    // Pairs obstacle shapes with tile bytes and an expected status, carves each pair directly and
    // compares the result. Bytes then lays the same pair out as the fuzz entry parses it: a count,
    // the raw shape records, the tile. A seed that passes here therefore hands CarveTile the same
    // records and tile bytes when the fuzzer replays it.
    struct Seed
    {
        const char* name;
        std::vector<CarveShape> shapes;
        std::vector<uint8_t> tile;
        int status;

        std::vector<uint8_t> Bytes() const
        {
            // The fuzz entry takes this byte modulo 5, so a seed may hold at most four shapes.
            // grid-four is at that limit; a fifth shape would be read back as a count of 0.
            std::vector<uint8_t> out(1, uint8_t(shapes.size()));
            const uint8_t* s = reinterpret_cast<const uint8_t*>(shapes.data());
            out.insert(out.end(), s, s + shapes.size() * sizeof(CarveShape));
            out.insert(out.end(), tile.begin(), tile.end());
            return out;
        }
    };

    std::vector<Seed> Seeds()
    {
        const auto sloped = [](int x, int) { return x / 4; };
        std::vector<uint8_t> truncated = GridTile();
        truncated.resize(truncated.size() / 2);
        return {
            {"grid-box", {Box(Vector3f(4, 0.5f, 4), Vector3f(0.5f, 0.5f, 0.5f))}, GridTile(), kCarveStatusCarved},
            {"grid-four", {Box(Vector3f(2, 0.5f, 2), Vector3f(0.4f, 0.5f, 0.4f)), Box(Vector3f(6, 0.5f, 2), Vector3f(0.4f, 0.5f, 0.4f)),
                              Capsule(Vector3f(2, 1, 6), 0.4f, 1.0f), Box(Vector3f(8, 0.5f, 6), Vector3f(0.6f, 0.5f, 0.3f))},
                GridTile(), kCarveStatusCarved},
            {"sloped-box", {Box(Vector3f(4, 1.5f, 4), Vector3f(0.5f, 1.0f, 0.5f))}, GridTile(4, 4, 0, 0, sloped), kCarveStatusCarved},
            {"detail-capsule", {Capsule(Vector3f(2.5f, 1, 2.5f), 0.3f, 1.0f)}, DetailedQuadTile(0.2f), kCarveStatusCarved},
            {"far-box", {Box(Vector3f(40, 0.5f, 4), Vector3f(0.5f, 0.5f, 0.5f))}, GridTile(), kCarveStatusRestore},
            {"truncated", {Box(Vector3f(4, 0.5f, 4), Vector3f(0.5f, 0.5f, 0.5f))}, truncated, kCarveStatusFailed},
        };
    }
}

TEST(CarveTileFuzzSeeds, SeedsCarveAsMeant)
{
    for (const Seed& seed : Seeds())
    {
        // CarveTile wants a mutable shape array and the seed is const, so it works on a copy.
        std::vector<CarveShape> shapes = seed.shapes;
        void* data = nullptr;
        int size = 0;
        EXPECT_EQ(seed.status, CarveTile(data, size, seed.tile.data(), int(seed.tile.size()), shapes.data(), int(shapes.size()), 2.0f, 0.5f, 0.5f / 64.0f,
                                   Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)))
            << seed.name;
        KAVRI_FREE(kMemAI, data);
    }
    // A wrong status above is an EXPECT failure, which does not keep the files from being written.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const Seed& seed : Seeds())
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/CarveTile/" + seed.name;
            // fopen creates no folders, so FuzzCorpus/CarveTile must already exist. Binary mode
            // keeps platforms that translate line ends from changing the bytes.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            const std::vector<uint8_t> bytes = seed.Bytes();
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
}
