// The seed corpus of the sprite-shape fuzzer, written through the fuzzer's own byte form: an open
// stretch, closed squares with a fill, corners and bevels, curved points, a refused call, and
// hostile values (NaN, infinity, out-of-range indices). With KAVRI_WRITE_FUZZ_SEEDS set to this
// folder, the test also writes them to FuzzCorpus/SpriteShapeGenerate/ there.
#include "Modules/SpriteShape/SpriteShapeFuzzInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Name becomes the file name in the corpus folder, and bytes are written to that file unchanged.
struct NamedSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// flags, detail, points, [metadata], ranges, sprites, corners, fill pixels per unit, five floats.
SpriteShapeFuzzWriter Header(uint8_t flags, uint8_t detail, uint8_t points, uint8_t ranges, uint8_t sprites, uint8_t corners,
    float cutoff = 0, float bevelSize = 0, int metaData = -1)
{
    // The order of the writes has to match the order of reads in ReadSpriteShapeFuzzCall, because
    // the form has no field markers. One missing byte here would shift every value behind it.
    SpriteShapeFuzzWriter w;
    w.Byte(flags).Byte(detail).Byte(points);
    // Flag 32 gives the metadata its own count byte. Without it the reader reuses the point count,
    // so the byte must be left out.
    if ((flags & 32) != 0)
        w.Byte(uint8_t(metaData));
    w.Byte(ranges).Byte(sprites).Byte(corners).Byte(100);
    // These are read as corner threshold, fill offset, bevel cutoff, bevel size and the
    // transform's x translation.
    w.Float(10).Float(0.2f).Float(cutoff).Float(bevelSize).Float(0);
    return w;
}

// Fits only headers without flag 64. With that flag the reader takes four tangent floats between
// the position and the mode byte.
void Points(SpriteShapeFuzzWriter& w, const std::vector<std::pair<float, float>>& positions, uint8_t mode = 0)
{
    for (const auto& p : positions)
        w.Float(p.first).Float(p.second).Byte(mode);
}

// One byte for each record, which holds only while flag 128 is clear. 0x80 marks a corner and
// leaves sprite index 0 in the low seven bits.
void Meta(SpriteShapeFuzzWriter& w, size_t count, bool corner)
{
    for (size_t i = 0; i < count; ++i)
        w.Byte(corner ? 0x80 : 0);
}

// The read-back test picks seeds 0 and 4 by position, so new seeds belong at the end.
std::vector<NamedSeed> MakeSeeds()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, float>> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::vector<NamedSeed> seeds;
    {
        SpriteShapeFuzzWriter w = Header(8, 8, 2, 1, 1, 0);
        Points(w, {{0, 0}, {3, 0}});
        Meta(w, 2, false);
        // A range is its start, its end, an index count and then that many indices: here the full
        // circle with the single index 0.
        w.Float(-180).Float(180).Byte(1).Byte(0);
        w.Byte(1);
        seeds.push_back({"open-stretch", w.bytes});
    }
    {
        SpriteShapeFuzzWriter w = Header(1 | 16, 8, 4, 2, 2, 8);
        Points(w, square);
        Meta(w, 4, true);
        // The two ranges share the end at 45 and together span a whole turn, from -45 to 315.
        w.Float(-45).Float(45).Byte(1).Byte(0);
        w.Float(45).Float(315).Byte(1).Byte(1);
        w.Byte(0).Byte(1);
        for (int i = 0; i < 8; ++i)
            w.Byte(uint8_t(i % 4));
        seeds.push_back({"closed-fill-corners", w.bytes});
    }
    {
        // The cutoff of 100 lies above the square's 90 degree corners.
        SpriteShapeFuzzWriter w = Header(1 | 8 | 16, 16, 4, 1, 1, 0, 100, 0.3f);
        Points(w, square);
        Meta(w, 4, false);
        w.Float(-180).Float(180).Byte(1).Byte(0);
        w.Byte(1);
        seeds.push_back({"closed-bevelled", w.bytes});
    }
    {
        SpriteShapeFuzzWriter w = Header(1 | 4 | 64 | 128, 12, 3, 1, 1, 0);
        for (const auto& p : std::vector<std::pair<float, float>>{{0, 0}, {4, 1}, {2, 4}})
            w.Float(p.first).Float(p.second).Float(-0.5f).Float(0).Float(0.5f).Float(0).Byte(1);
        // Flag 128 puts a height float ahead of each packed byte.
        for (float h : {1.0f, 2.0f, 0.5f})
            w.Float(h).Byte(0);
        w.Float(-180).Float(180).Byte(1).Byte(0);
        w.Byte(3);
        seeds.push_back({"curved-heights", w.bytes});
    }
    {
        // Breaks three rules at once: two metadata records for three points, detail 3 and nine
        // corners. Nothing follows the header, so the points read as zeros.
        SpriteShapeFuzzWriter w = Header(1 | 32, 3, 3, 0, 0, 9, 0, 0, 2);
        seeds.push_back({"refused", w.bytes});
    }
    {
        SpriteShapeFuzzWriter w = Header(1 | 16, 200, 5, 2, 3, 8, nan, inf);
        Points(w, {{0, 0}, {nan, 1}, {inf, 2}, {1e30f, -1e30f}, {0, 0}});
        Meta(w, 5, true);
        // Four indices for three sprites: 0 and 2 are in the list, while 100 and the byte for -3,
        // read back through int8_t, are outside it.
        w.Float(nan).Float(120).Byte(4).Byte(0).Byte(uint8_t(-3)).Byte(100).Byte(2);
        w.Float(0).Float(0).Byte(1).Byte(1);
        w.Byte(0).Byte(200).Byte(2);
        // The slots run 0, 40, 80 up to 240, and the last one wraps from 280 to 24. Only slot 0 is
        // in the pool of four.
        for (int i = 0; i < 8; ++i)
            w.Byte(uint8_t(i * 40));
        seeds.push_back({"hostile", w.bytes});
    }
    return seeds;
}
}

TEST(SpriteShapeFuzzSeeds, ReadBackAsWritten)
{
    const std::vector<NamedSeed> seeds = MakeSeeds();
    const SpriteShapeFuzzCall open = ReadSpriteShapeFuzzCall(seeds[0].bytes.data(), seeds[0].bytes.size());
    EXPECT_EQ(open.points.size(), 2u);
    EXPECT_EQ(open.metaData.size(), 2u);
    ASSERT_EQ(open.ranges.size(), 1u);
    EXPECT_EQ(open.ranges[0].spriteIndexCount, 1u);
    EXPECT_TRUE(open.params.endCaps);
    EXPECT_FLOAT_EQ(open.points[1].position.x, 3.0f);
    const SpriteShapeFuzzCall refused = ReadSpriteShapeFuzzCall(seeds[4].bytes.data(), seeds[4].bytes.size());
    // Two records beside three points show that the separate count byte was used.
    EXPECT_EQ(refused.metaData.size(), 2u);
    EXPECT_EQ(refused.params.splineDetail, 3);
    // A short input reads as zeros past its end.
    const uint8_t one = 1;
    // The single byte sets only the closed-loop flag, and the point count behind it reads as zero.
    EXPECT_TRUE(ReadSpriteShapeFuzzCall(&one, 1).points.empty());

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/SpriteShapeGenerate/" + seed.name;
            // Binary mode keeps bytes that look like line ends unchanged. The folder must already
            // exist, since fopen creates only the file.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
