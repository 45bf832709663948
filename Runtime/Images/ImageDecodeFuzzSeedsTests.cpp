// The seed corpus of the image decoder fuzzer: PNG files written by libpng (every fixture kind),
// PNG and JPEG files written by our encoders, and damaged ones (cut, bad CRC), each behind the
// control byte the fuzzer reads. Each seed ends as the table says. With KAVRI_WRITE_FUZZ_SEEDS set
// to this folder, the test also writes them to FuzzCorpus/ImageDecode/ there.
#include "Runtime/Images/JPEGCodec.h"
#include "Runtime/Images/PNGCodec.h"
#include "Runtime/Images/PNGTestFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Control byte bits: 0 JPEG, 1-3 layout (RGBA32, ARGB32, BGRA32, RGB24, BGR24), 4 flip, 5 no CRC.
    enum : uint8_t
    {
        kPNG = 0,
        kJPEG = 1,
        kARGB = 1 << 1,
        kBGRA = 2 << 1,
        kRGB = 3 << 1,
        kBGR = 4 << 1,
        kFlip = 16,
        kIgnoreCRC = 32,
    };

    struct NamedSeed
    {
        std::string name;
        std::vector<uint8_t> bytes; // control byte, then the file
        bool decodes;
    };

    std::vector<uint8_t> Pattern(uint32_t w, uint32_t h, uint32_t channels)
    {
        std::vector<uint8_t> pixels(size_t(w) * h * channels);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + (i / channels) * 3);
        return pixels;
    }

    std::vector<uint8_t> Seed(uint8_t control, const uint8_t* file, size_t size)
    {
        std::vector<uint8_t> bytes(size + 1);
        bytes[0] = control;
        std::memcpy(bytes.data() + 1, file, size);
        return bytes;
    }

    std::vector<NamedSeed> Seeds()
    {
        std::vector<NamedSeed> seeds;
        const uint8_t layouts[] = {kPNG, kPNG | kARGB | kFlip, kPNG | kBGRA, kPNG | kFlip};
        size_t n = 0;
        for (const png_test::Fixture& f : png_test::kFixtures)
        {
            const std::vector<uint8_t> file = png_test::WriteFixture(f, 9, 5);
            seeds.push_back({"png-fixture-" + std::to_string(n), Seed(layouts[n % 4], file.data(), file.size()), true});
            ++n;
        }

        const std::vector<uint8_t> rgba = Pattern(6, 4, 4);
        dynamic_array<uint8_t> png(kMemTempAlloc);
        EXPECT_TRUE(EncodePNG(rgba.data(), 6, 4, 24, TextureFormat::kRGBA32, &png, AppendBytesToArray));
        seeds.push_back({"png-ours", Seed(kPNG, png.data(), png.size()), true});
        seeds.push_back({"png-cut", Seed(kPNG, png.data(), png.size() / 2 + 10), false});
        // The image data chunk's CRC sits in the four bytes before the end chunk (12 bytes).
        std::vector<uint8_t> badCRC(png.begin(), png.end());
        badCRC[badCRC.size() - 13] ^= 0xFF;
        seeds.push_back({"png-bad-crc", Seed(kPNG, badCRC.data(), badCRC.size()), false});
        seeds.push_back({"png-bad-crc-ignored", Seed(kPNG | kIgnoreCRC, badCRC.data(), badCRC.size()), true});
        seeds.push_back({"png-as-rgb24", Seed(kPNG | kRGB, png.data(), png.size()), false});

        const std::vector<uint8_t> rgb = Pattern(48, 32, 3);
        dynamic_array<uint8_t> jpeg(kMemTempAlloc);
        EXPECT_TRUE(EncodeJPEG(rgb.data(), 48, 32, 144, 90, &jpeg, AppendBytesToArray));
        const uint8_t jpegLayouts[] = {kJPEG, kJPEG | kARGB, kJPEG | kBGRA | kFlip, kJPEG | kRGB, kJPEG | kBGR | kFlip};
        for (size_t i = 0; i < sizeof(jpegLayouts); ++i)
            seeds.push_back({"jpeg-layout-" + std::to_string(i), Seed(jpegLayouts[i], jpeg.data(), jpeg.size()), true});
        // A cut file still decodes: the source supplies an end marker where the input stops.
        seeds.push_back({"jpeg-cut", Seed(kJPEG | kRGB, jpeg.data(), jpeg.size() / 2), true});
        seeds.push_back({"jpeg-header-only", Seed(kJPEG, jpeg.data(), 20), false});
        return seeds;
    }

    bool DecodeSeed(const std::vector<uint8_t>& seed)
    {
        static const TextureFormat layouts[] = {TextureFormat::kRGBA32, TextureFormat::kARGB32, TextureFormat::kBGRA32,
            TextureFormat::kRGB24, TextureFormat::kBGR24};
        const uint8_t control = seed[0];
        const TextureFormat format = layouts[(control >> 1) & 7];
        PNGImageDecoder png;
        JPEGImageDecoder jpeg;
        ImageDecoder& decoder = (control & kJPEG) != 0 ? static_cast<ImageDecoder&>(jpeg) : png;
        if ((control & kIgnoreCRC) != 0)
            png.m_VerifyCRC = 0;
        decoder.OpenMemory(seed.data() + 1, uint32_t(seed.size() - 1));
        if (decoder.HasError())
            return false;
        const uint32_t bytesPerPixel = format == TextureFormat::kRGB24 || format == TextureFormat::kBGR24 ? 3 : 4;
        std::vector<uint8_t> pixels(size_t(decoder.GetWidth()) * decoder.GetHeight() * bytesPerPixel);
        decoder.Decode(pixels.data(), int32_t(decoder.GetWidth() * bytesPerPixel), (control & kFlip) != 0, format);
        return !decoder.HasError();
    }
}

TEST(ImageDecodeFuzzSeeds, SeedsEndAsExpected)
{
    const std::vector<NamedSeed> seeds = Seeds();
    for (const NamedSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        EXPECT_EQ(seed.decodes, DecodeSeed(seed.bytes));
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/ImageDecode/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
