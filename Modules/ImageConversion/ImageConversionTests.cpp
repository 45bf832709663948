// Image conversion: the placeholder against its picture, loads of PNG and JPEG bytes into
// textures (uncompressed, compressed to DXT5 with and without device support, refused sizes,
// non-readable), the encoders' refusals with their exact messages, and EXR files read back by
// tinyexr's own parser per flag.
#include "Modules/ImageConversion/ImageEncoding.h"
#include "Modules/ImageConversion/ImageLoading.h"

#include "Runtime/Images/ImageDecompression.h"
#include "Runtime/Images/JPEGCodec.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Images/PNGCodec.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include <gtest/gtest.h>
#include <tinyexr.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Adds texture and image helpers to the device fixture, which supplies NewTexture, m_Textures
    // and the m_Device whose caps one test edits.
    class ImageConversionTest : public Texture2DDeviceTest
    {
    protected:
        // A failed InitTexture is recorded as a test failure, but the texture is still returned
        // and the test goes on.
        Texture2D* MakeTexture(int32_t width, int32_t height, TextureFormat format, bool mips = false)
        {
            Texture2D* texture = NewTexture();
            EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, nullptr, 2));
            return texture;
        }

        static ImageBuffer Image(Texture2D& texture)
        {
            ImageBuffer view;
            EXPECT_TRUE(texture.GetImageReference(view, 0, 0));
            return view;
        }
    };

    // RGBA32 pixels, stored bottom row first, encoded with our PNG encoder.
    std::vector<uint8_t> PNGOf(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h)
    {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        // Rows are tightly packed, so the stride is w * 4 bytes: 24 for a width of 6.
        EXPECT_TRUE(EncodePNG(rgba.data(), w, h, int32_t(w * 4), TextureFormat::kRGBA32, &out, AppendBytesToArray));
        return std::vector<uint8_t>(out.begin(), out.end());
    }

    // Byte i is i * 7 + 3 modulo 256, so the first pixel is 3, 10, 17, 24. As 7 and 256 share no
    // factor, values repeat only after 256 bytes; in the 6 x 3 picture (72 bytes) no two are
    // equal, and a swapped channel, row or column shows up.
    std::vector<uint8_t> Pattern(uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        for (size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = uint8_t(i * 7 + 3);
        return rgba;
    }

    // Drops one trailing newline per message so that the expected texts can be written without it.
    std::vector<std::string> Texts(const LogTestCapture& capture)
    {
        std::vector<std::string> texts = capture.ListenedTexts();
        for (std::string& text : texts)
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
        return texts;
    }

    void ExpectPlaceholder(Texture2D& texture)
    {
        EXPECT_EQ(8, texture.GetWidth());
        EXPECT_EQ(8, texture.GetHeight());
        EXPECT_EQ(TextureFormat::kRGB24, texture.GetTextureFormat());
        ImageBuffer view;
        ASSERT_TRUE(texture.GetImageReference(view, 0, 0));
        // Compared row by row through GetRowPtr, so the check does not depend on how far apart the
        // rows lie. A row is 8 pixels of 3 bytes, 24 in all.
        for (int32_t y = 0; y < 8; ++y)
            EXPECT_EQ(0, std::memcmp(view.GetRowPtr(y), kMissingImagePlaceholder + y * 24, 24)) << y;
    }
}

TEST(ImageConversion, PlaceholderIsTheRedQuestionMarkOnWhite)
{
    // The picture reads from the top while the bytes are stored from the bottom: picture row 0,
    // column 2 is stored pixel 7 * 8 + 2 = 58, at byte 174.
    const char* const picture[8] = {
        "WWRRRRWW", "WRRWWRRW", "WRRWWRRW", "WWWWRRWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWRRWWW",
    };
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x)
        {
            // Row 1 of the picture is the last stored row.
            const uint8_t* pixel = kMissingImagePlaceholder + ((7 - row) * 8 + x) * 3;
            const bool red = picture[row][x] == 'R';
            // Red is 255, 0, 0 and white 255, 255, 255, so the first channel is full in both and
            // only the other two tell them apart.
            EXPECT_EQ(255, pixel[0]) << row << "," << x;
            EXPECT_EQ(red ? 0 : 255, pixel[1]) << row << "," << x;
            EXPECT_EQ(red ? 0 : 255, pixel[2]) << row << "," << x;
        }
    // 8 * 8 pixels of 3 bytes make 192.
    EXPECT_EQ(192u, sizeof(kMissingImagePlaceholder));
}

// A failed decode does not show in the return value: the call still gives true and the texture
// becomes the placeholder. Callers cannot use the result to find out whether the bytes were an
// image.
TEST_F(ImageConversionTest, BytesThatAreNoImageGiveThePlaceholderAndTrue)
{
    const uint8_t png = 0x89;
    const uint8_t jpeg[4] = {0xFF, 0xD8, 0x00, 0x00};
    const uint8_t other[4] = {1, 2, 3, 4};
    struct Case
    {
        const uint8_t* data;
        uint32_t size;
    };
    // The cases cover a PNG's first byte alone, null data, a valid pointer with size 0, a JPEG
    // start with nothing usable behind it, and bytes that match neither format.
    const Case cases[] = {{&png, 1}, {nullptr, 0}, {&png, 0}, {jpeg, 4}, {other, 4}};
    for (const Case& c : cases)
    {
        // A fresh 4 x 4 RGBA32 texture differs from the placeholder in size and format, so a load
        // that changed nothing would fail the check.
        Texture2D* texture = MakeTexture(4, 4, TextureFormat::kRGBA32);
        EXPECT_TRUE(LoadImageIntoTexture(*texture, c.data, c.size, kImageLoadUncompressed, false));
        ExpectPlaceholder(*texture);
    }
}

TEST_F(ImageConversionTest, PNGAndJPEGLoadUncompressedAtTheFilesSize)
{
    const uint32_t w = 6, h = 3;
    const std::vector<uint8_t> rgba = Pattern(w, h);
    const std::vector<uint8_t> png = PNGOf(rgba, w, h);
    // Begins as 2 x 2 RGB24, so both the size and the format checked below must come from the
    // load.
    Texture2D* texture = MakeTexture(2, 2, TextureFormat::kRGB24);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), uint32_t(png.size()), kImageLoadUncompressed, false));
    EXPECT_EQ(TextureFormat::kARGB32, texture->GetTextureFormat());
    EXPECT_EQ(int32_t(w), texture->GetWidth());
    EXPECT_EQ(int32_t(h), texture->GetHeight());
    const ImageBuffer view = Image(*texture);
    // Both the encoder and the loader keep the engine's bottom-first rows.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint8_t* source = &rgba[(y * w + x) * 4];
            const uint8_t* argb = view.GetRowPtr(int32_t(y)) + x * 4;
            // The source is R, G, B, A and the texture holds A, R, G, B: the first pixel 3, 10,
            // 17, 24 is expected as 24, 3, 10, 17.
            const uint8_t expected[4] = {source[3], source[0], source[1], source[2]};
            ASSERT_EQ(0, std::memcmp(argb, expected, 4)) << x << "," << y;
        }
    EXPECT_TRUE(texture->IsReadable());

    std::vector<uint8_t> rgb(size_t(16) * 16 * 3, 128);
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    // Encodes 16 x 8 pixels with a stride of 16 * 3 = 48 bytes, so only the first 8 rows of the
    // buffer are read. Unequal sides would reveal a swapped width and height.
    ASSERT_TRUE(EncodeJPEG(rgb.data(), 16, 8, 48, 90, &jpeg, AppendBytesToArray));
    // The same texture is loaded again, now with the last argument true: it must take the JPEG's
    // size and a format without alpha, and its pixels are no longer readable afterwards.
    ASSERT_TRUE(LoadImageIntoTexture(*texture, jpeg.data(), uint32_t(jpeg.size()), kImageLoadUncompressed, true));
    EXPECT_EQ(TextureFormat::kRGB24, texture->GetTextureFormat());
    EXPECT_EQ(16, texture->GetWidth());
    EXPECT_EQ(8, texture->GetHeight());
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_TRUE(texture->IsUnreloadable());
}

TEST_F(ImageConversionTest, ADXTTextureLoadsAsDXT5OnlyWhereTheDeviceHasIt)
{
    const std::vector<uint8_t> png = PNGOf(Pattern(8, 8), 8, 8);
    Texture2D* texture = MakeTexture(4, 4, TextureFormat::kDXT1, true);
    // The compression setting is derived from the texture's current DXT1 format; the load then
    // produces DXT5, not the original format.
    ASSERT_EQ(kImageLoadCompressHighQuality, GetImageLoadCompression(*texture));
    ASSERT_TRUE(LoadImageIntoTexture(*texture, png.data(), uint32_t(png.size()), GetImageLoadCompression(*texture), false));
    EXPECT_EQ(TextureFormat::kDXT5, texture->GetTextureFormat());
    EXPECT_EQ(8, texture->GetWidth());
    EXPECT_EQ(8, texture->GetHeight());
    // The texture was made with mips, so the load builds the full chain for 8 x 8: 8, 4, 2 and 1,
    // four levels.
    EXPECT_EQ(4, texture->GetMipmapCount());

    // A solid picture survives compression on every level.
    std::vector<uint8_t> solid(size_t(8) * 8 * 4);
    for (size_t i = 0; i < solid.size(); i += 4)
    {
        solid[i] = 8;
        solid[i + 1] = 200;
        solid[i + 2] = 33;
        solid[i + 3] = 255;
    }
    const std::vector<uint8_t> solidPNG = PNGOf(solid, 8, 8);
    ASSERT_TRUE(LoadImageIntoTexture(*texture, solidPNG.data(), uint32_t(solidPNG.size()), kImageLoadCompressHighQuality, false));
    const uint8_t* blocks = texture->GetSharedTextureData()->GetData();
    for (int32_t level = 0; level < 4; ++level)
    {
        // A DXT5 block covers 4 x 4 pixels, so even the 2 x 2 and 1 x 1 levels decode into a full
        // block. Only the first block of each level is looked at.
        uint8_t decoded[4 * 4 * 4];
        const int32_t size = std::max(1, 8 >> level);
        // The size of a chain of level mips is the offset of that level. With 16 bytes per block
        // the offsets are 0, 64, 80 and 96, as the 8 x 8 level takes four blocks and the others
        // one each.
        ASSERT_TRUE(DecodeCompressedImage(TextureFormat::kDXT5, TextureFormat::kRGBA32, 4, 4,
            blocks + ComputeMipChainByteSize(8, 8, TextureFormat::kDXT5, level), 4, 4, decoded));
        // Checks the first decoded row, and only the pixels that belong to the level: 4, 4, 2 and
        // 1 of them.
        for (int32_t i = 0; i < std::min(size, 4); ++i)
        {
            // Block colours are stored with 5 or 6 bits per channel, so they come back only
            // approximately; the full alpha must be exact.
            EXPECT_NEAR(8, decoded[i * 4], 6) << level;
            EXPECT_NEAR(200, decoded[i * 4 + 1], 6) << level;
            EXPECT_NEAR(33, decoded[i * 4 + 2], 6) << level;
            EXPECT_EQ(255, decoded[i * 4 + 3]) << level;
        }
    }

    // Switched off only after the compressed loads above have passed. The same PNG and the same
    // DXT1 starting format must now fall back to uncompressed ARGB32, and the load still succeeds.
    m_Device.EditCaps().supportsTextureFormat[int32_t(TextureFormat::kDXT5)] = false;
    Texture2D* other = MakeTexture(4, 4, TextureFormat::kDXT1);
    ASSERT_TRUE(LoadImageIntoTexture(*other, png.data(), uint32_t(png.size()), GetImageLoadCompression(*other), false));
    EXPECT_EQ(TextureFormat::kARGB32, other->GetTextureFormat());
}

TEST_F(ImageConversionTest, AFileTooLargeForATextureGivesThePlaceholder)
{
    // One row wider than any texture: the texture's own size refusal stops the load.
    const uint32_t w = 16385;
    std::vector<uint8_t> rgba(size_t(w) * 4, 200);
    // The file itself is a valid PNG, so this takes another path than the undecodable bytes above,
    // yet ends in the same placeholder and the same true.
    const std::vector<uint8_t> png = PNGOf(rgba, w, 1);
    Texture2D* texture = MakeTexture(4, 4, TextureFormat::kRGBA32);
    // Capturing begins after the texture is made, so only messages from the load are collected.
    LogTestCapture capture;
    EXPECT_TRUE(LoadImageIntoTexture(*texture, png.data(), uint32_t(png.size()), kImageLoadUncompressed, false));
    ExpectPlaceholder(*texture);
    // Comparing the whole list also proves that switching to the placeholder logs nothing more.
    EXPECT_EQ(std::vector<std::string>{"Texture has out of range width / height"}, Texts(capture));
}

TEST_F(ImageConversionTest, LoadIntoNewTextureGivesAnSRGBTextureOrNothingToUpload)
{
    const std::vector<uint8_t> png = PNGOf(Pattern(4, 2), 4, 2);
    Texture2D* texture = LoadImageIntoNewTexture(png.data(), uint32_t(png.size()), false);
    ASSERT_NE(nullptr, texture);
    // This texture was made by the loader and not by NewTexture, so it is added to the fixture's
    // list by hand.
    m_Textures.push_back(texture);
    EXPECT_EQ(1, texture->GetColorSpace());
    EXPECT_EQ(4, texture->GetWidth());
    EXPECT_EQ(TextureFormat::kARGB32, texture->GetTextureFormat());
    // The loader fills in the pixels but leaves the texture not yet uploaded.
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(ImageConversionTest, EncodersRefuseWithTheirMessages)
{
    struct Case
    {
        TextureFormat format;
        int kind;
        const char* message;
        int32_t instance; // 1: the texture's id
    };
    // The compressed format is refused for all three kinds. RGBA32 is uncompressed but not HDR, so
    // EXR refuses it with a message of its own, while the JPG encoder accepts it in the next test.
    const Case cases[] = {
        {TextureFormat::kDXT5, kImageEncodingPNG, "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.", 1},
        {TextureFormat::kDXT5, kImageEncodingJPG, "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.", 1},
        {TextureFormat::kDXT5, kImageEncodingEXR, "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.", 1},
        {TextureFormat::kRGBA32, kImageEncodingEXR, "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.", 1},
    };
    for (const Case& c : cases)
    {
        Texture2D* texture = MakeTexture(4, 4, c.format);
        dynamic_array<uint8_t> out(kMemTempAlloc);
        LogTestCapture capture;
        EXPECT_FALSE(EncodeTextureTo(*texture, out, c.kind, 0));
        // Exactly one message per refusal, carrying the texture's id so that the log entry can be
        // traced to the object.
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(c.message, Texts(capture)[0]);
        EXPECT_EQ(texture->GetInstanceID(), capture.listened[0].instanceID);
        // A refused encode leaves the output empty, so no partial file can be mistaken for a
        // result.
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(ImageConversionTest, PNGEncodingPicksRGBOrRGBAAndReadsBack)
{
    Texture2D* rgb = MakeTexture(3, 2, TextureFormat::kRGB24);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    ASSERT_TRUE(EncodeTextureTo(*rgb, out, kImageEncodingPNG, 0));
    // Byte 25 of a PNG is the colour type: 8 signature bytes, 4 of length, 4 of chunk name, then
    // width, height and bit depth take 9. Here 2 means RGB; the 6 expected further down means
    // RGBA.
    EXPECT_EQ(2, out[25]);

    Texture2D* half = MakeTexture(2, 2, TextureFormat::kRGBAHalf);
    ImageBuffer view;
    ASSERT_TRUE(half->GetWritableImage(view, 0, 0));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            // GetRowPtr gives a byte address, so it is cast before x * 4 is added: the step counts
            // 16-bit channels, four to a pixel.
            uint16_t* p = reinterpret_cast<uint16_t*>(view.GetRowPtr(y)) + x * 4;
            p[0] = FloatToHalf(1.0f);
            // Green differs between the rows, making row 0 red and row 1 yellow, so a flipped
            // image would not compare equal.
            p[1] = FloatToHalf(y == 0 ? 0.0f : 1.0f);
            p[2] = FloatToHalf(0.0f);
            p[3] = FloatToHalf(1.0f);
        }
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeTextureTo(*half, png, kImageEncodingPNG, 0));
    EXPECT_EQ(6, png[25]);
    PNGImageDecoder decoder;
    decoder.OpenMemory(png.data(), uint32_t(png.size()));
    uint8_t back[16];
    // The stride is 2 pixels * 4 bytes = 8, which fills the 16 bytes of back with two rows.
    decoder.Decode(back, 8, true, TextureFormat::kRGBA32);
    ASSERT_FALSE(decoder.HasError());
    // Two red pixels of row 0, then two yellow ones of row 1: the stored row order survives the
    // round trip, and a half of 1.0 becomes 255.
    const uint8_t expected[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255};
    EXPECT_EQ(0, std::memcmp(back, expected, 16));

    // JPEG drops alpha: the RGBA32 image goes through RGB24.
    Texture2D* rgba = MakeTexture(8, 8, TextureFormat::kRGBA32);
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    ASSERT_TRUE(EncodeTextureTo(*rgba, jpeg, kImageEncodingJPG, 50));
    // A JPEG file begins with 0xFF. The picture itself is not decoded here.
    EXPECT_EQ(0xFF, jpeg[0]);
}

// Each flag value is encoded and parsed again: first the header for compression, channel names and
// pixel type, then the pixels for values and row order.
TEST_F(ImageConversionTest, EXRChannelsPixelTypesAndCompressionFollowTheFlags)
{
    Texture2D* texture = MakeTexture(3, 2, TextureFormat::kRGBAHalf);
    ImageBuffer view;
    ASSERT_TRUE(texture->GetWritableImage(view, 0, 0));
    // Stored bottom row first: pixel (x, y) = (x, y, 0.5, 0.25) in R, G, B, A.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            uint16_t* p = reinterpret_cast<uint16_t*>(view.GetRowPtr(y)) + x * 4;
            // Red carries the column and green the row, so a misplaced pixel shows which way it
            // moved. These small whole numbers, 0.5 and 0.25 are exact as halves.
            p[0] = FloatToHalf(float(x));
            p[1] = FloatToHalf(float(y));
            p[2] = FloatToHalf(0.5f);
            p[3] = FloatToHalf(0.25f);
        }
    struct Case
    {
        int flags;
        int compression;
        int pixelType;
    };
    // Bit 0 selects FLOAT pixels, as in 1 and 9 = 8 + 1. When two compression bits are set the
    // lower one wins: 6 = 2 + 4 gives ZIP although 4 alone gives RLE, and 12 = 4 + 8 gives RLE
    // although the 8 in 9 gives PIZ.
    const Case cases[] = {
        {0, TINYEXR_COMPRESSIONTYPE_NONE, TINYEXR_PIXELTYPE_HALF},
        {1, TINYEXR_COMPRESSIONTYPE_NONE, TINYEXR_PIXELTYPE_FLOAT},
        {6, TINYEXR_COMPRESSIONTYPE_ZIP, TINYEXR_PIXELTYPE_HALF},
        {4, TINYEXR_COMPRESSIONTYPE_RLE, TINYEXR_PIXELTYPE_HALF},
        {12, TINYEXR_COMPRESSIONTYPE_RLE, TINYEXR_PIXELTYPE_HALF},
        {9, TINYEXR_COMPRESSIONTYPE_PIZ, TINYEXR_PIXELTYPE_FLOAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        dynamic_array<uint8_t> exr(kMemTempAlloc);
        ASSERT_TRUE(EncodeTextureTo(*texture, exr, kImageEncodingEXR, c.flags));
        EXRVersion version;
        // The header parser takes the version as input, so the version has to be parsed first.
        ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRVersionFromMemory(&version, exr.data(), exr.size()));
        EXRHeader header;
        InitEXRHeader(&header);
        const char* error = nullptr;
        ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRHeaderFromMemory(&header, &version, exr.data(), exr.size(), &error));
        EXPECT_EQ(c.compression, header.compression_type);
        ASSERT_EQ(4, header.num_channels);
        // EXR files list their channels in alphabetical order, so alpha comes first and red last,
        // the reverse of the texture's R, G, B, A.
        const char* const names[4] = {"A", "B", "G", "R"};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_STREQ(names[i], header.channels[i].name);
            EXPECT_EQ(c.pixelType, header.pixel_types[i]);
        }
        // Parsing allocated memory inside the header, which is released before the next case
        // parses its own.
        FreeEXRHeader(&header);

        // tinyexr's loader gives RGBA rows from the top: the last stored row first.
        float* rgba = nullptr;
        int width = 0, height = 0;
        ASSERT_EQ(TINYEXR_SUCCESS, LoadEXRFromMemory(&rgba, &width, &height, exr.data(), exr.size(), &error));
        ASSERT_EQ(3, width);
        ASSERT_EQ(2, height);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
            {
                const float* p = rgba + (y * 3 + x) * 4;
                // Exact comparison works because the inputs are exact halves and NONE, RLE, ZIP
                // and PIZ lose nothing.
                EXPECT_EQ(float(x), p[0]);
                // Loaded row 0 is the top one, which is stored row 1, so green is expected as 1 -
                // 0 = 1 there and as 0 in loaded row 1.
                EXPECT_EQ(float(1 - y), p[1]);
                EXPECT_EQ(0.5f, p[2]);
                EXPECT_EQ(0.25f, p[3]);
            }
        // The loader allocated the pixels, and the caller has to free them.
        free(rgba);
    }

    // Without alpha: three channels B, G, R.
    Texture2D* rgbFloat = MakeTexture(2, 2, TextureFormat::kRGBFloat);
    dynamic_array<uint8_t> exr(kMemTempAlloc);
    // Only the header is examined for this texture, so its pixels are not filled in.
    ASSERT_TRUE(EncodeTextureTo(*rgbFloat, exr, kImageEncodingEXR, 1));
    EXRVersion version;
    ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRVersionFromMemory(&version, exr.data(), exr.size()));
    EXRHeader header;
    InitEXRHeader(&header);
    const char* error = nullptr;
    ASSERT_EQ(TINYEXR_SUCCESS, ParseEXRHeaderFromMemory(&header, &version, exr.data(), exr.size(), &error));
    ASSERT_EQ(3, header.num_channels);
    // With alpha absent, B moves up to index 0 and R to index 2; checking both ends and the count
    // leaves G the middle place.
    EXPECT_STREQ("B", header.channels[0].name);
    EXPECT_STREQ("R", header.channels[2].name);
    FreeEXRHeader(&header);
}
