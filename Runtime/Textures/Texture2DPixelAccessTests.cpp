// Texture2D pixel access over the recording device: reports once per texture, wrap rules, image
// and mip checks, whole-level byte colours of plain and compressed formats, and the read-back of
// the active colour target with its clipping against the texture and the target.
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Exercises Texture2D against a recording device and a log capture, so a test can compare the
    // exact device calls and the exact messages in order. The fixture adds a log-once history to
    // the base device setup, and Make supplies readable textures. They all share one name, so
    // where two textures give the same message, the instance id tells them apart. The device log
    // is cleared after a texture is made whenever its calls are to be counted.
    class Texture2DPixelAccessTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            // Each test starts with an empty history. Without it, a message already reported in an
            // earlier test could be held back here.
            CreateLogOnceHistory();
        }
        void TearDown() override
        {
            // Teardown mirrors setup: the history goes first, and the base fixture it was added to
            // goes last.
            DestroyLogOnceHistory();
            Texture2DDeviceTest::TearDown();
        }

        Texture2D* Make(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0)
        {
            Texture2D* texture = NewTexture();
            // A failed expectation here marks the test as failed but still returns the texture. A
            // zero dimension counts as success too, which the degenerate case depends on.
            EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, -1, nullptr, 2));
            texture->SetName("Probe");
            return texture;
        }
    };


    // Exact comparison is fine because the fallback colour is made of 1.0f constants and has not
    // been through any conversion.
    bool IsWhite(const ColorRGBAf& c) { return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f; }
}

TEST_F(Texture2DPixelAccessTest, UnreadableTextureIsReportedOnceAndReadsWhite)
{
    Texture2D* texture = Make(4, 4, TextureFormat::kRGBA32);
    // The second argument makes the texture unreadable and drops its CPU block, which is why the
    // reads below find no data.
    texture->Apply(false, true);
    Texture2D* other = Make(4, 4, TextureFormat::kRGBA32);
    other->Apply(false, true);
    LogTestCapture capture;
    EXPECT_TRUE(IsWhite(texture->GetPixel(0, 1, 1)));
    EXPECT_TRUE(IsWhite(texture->GetPixel(0, 2, 2)));
    EXPECT_TRUE(IsWhite(texture->GetPixelBilinear(0, 0.5f, 0.5f)));
    EXPECT_TRUE(IsWhite(other->GetPixel(0, 0, 0)));
    ColorRGBAf out[4];
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 0, out, 0));
    const std::string message = "Texture 'Probe' is not readable, the texture memory can not be accessed from scripts. You can make the "
                                "texture readable in the Texture Import Settings.";
    // Five reads fail but two messages arrive: the four on the first texture collapse into one,
    // and the other texture gets its own. The instance ids below confirm which is which.
    EXPECT_EQ((std::vector<std::string>{message, message}), capture.ListenedTexts());
    EXPECT_EQ(texture->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_EQ(other->GetInstanceID(), capture.listened[1].instanceID);

    // A readable texture without a block, and a degenerate one.
    Texture2D* empty = Make(4, 4, TextureFormat::kRGBA32);
    // Removes the block but leaves the texture readable, which leads to the other wording for a
    // missing block.
    empty->SetSharedTextureData(nullptr);
    Texture2D* degenerate = Make(0, 4, TextureFormat::kRGBA32);
    LogTestCapture second;
    empty->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 1));
    EXPECT_TRUE(IsWhite(degenerate->GetPixel(0, 0, 0)));
    EXPECT_EQ((std::vector<std::string>{"Texture 'Probe' has no data", "Texture 'Probe' is degenerate (dimensions 0x4)"}), second.ListenedTexts());
}

TEST_F(Texture2DPixelAccessTest, SetPixelWrapsOrClampsPerAxis)
{
    struct Row
    {
        int32_t wrapU, wrapV, x, y, writtenX, writtenY;
    };
    // Wrap 0 repeats and 1 clamps. On a 4 x 4 texture (5, 6) repeats to (1, 2) and clamps to (3,
    // 3). The last row mixes the modes: x = 4 repeats to 0 while y = -2 clamps to 0.
    const Row rows[] = {
        {0, 0, -1, 0, 3, 0},
        {1, 0, -1, 0, 0, 0},
        {0, 0, 5, 6, 1, 2},
        {1, 1, 5, 6, 3, 3},
        {0, 1, 4, -2, 0, 0},
    };
    for (const Row& row : rows)
    {
        Texture2D* texture = Make(4, 4, TextureFormat::kRGBA32);
        texture->SetWrapModeU(row.wrapU);
        texture->SetWrapModeV(row.wrapV);
        ColorRGBA32 clear[16] = {};
        // Sets every texel to zero first, so that a red value of 255 can come only from the
        // SetPixel call.
        texture->SetPixels32(0, clear, 16);
        texture->SetPixel(0, row.x, row.y, ColorRGBAf(1, 0, 0, 1));
        ColorRGBA32 pixels[16];
        ASSERT_TRUE(texture->GetPixels32(0, pixels, 16));
        // Checks all 16 texels, not just the target, so a stray write also fails. The index is row
        // times 4 plus column: (1, 2) is texel 9.
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_EQ(i == row.writtenY * 4 + row.writtenX ? 255 : 0, pixels[i].r) << row.x << "," << row.y << " texel " << i;
    }
}

TEST_F(Texture2DPixelAccessTest, BilinearSampleAtTheCentreOfAClampedTwoByTwoIsTheLastTexel)
{
    Texture2D* texture = Make(2, 2, TextureFormat::kRGBA32);
    texture->SetWrapMode(1);
    const ColorRGBA32 pixels[4] = {{0, 0, 0, 255}, {100, 0, 0, 255}, {0, 100, 0, 255}, {200, 40, 60, 255}};
    texture->SetPixels32(0, pixels, 4);
    // The sample position is 0.5 * 2 = 1.0 on each axis, with no half-texel shift, so it falls
    // exactly on texel (1, 1), the fourth entry. Sampling between texel centres would average all
    // four and give a red of 75 instead of 200.
    const ColorRGBAf c = texture->GetPixelBilinear(0, 0.5f, 0.5f);
    EXPECT_NEAR(200.0f / 255.0f, c.r, 1e-5f);
    EXPECT_NEAR(40.0f / 255.0f, c.g, 1e-5f);
    EXPECT_NEAR(60.0f / 255.0f, c.b, 1e-5f);
}

TEST_F(Texture2DPixelAccessTest, ImageMipAndFormatChecksReportTheirMessages)
{
    Texture2D* compressed = Make(8, 8, TextureFormat::kDXT1);
    Texture2D* plain = Make(256, 256, TextureFormat::kRGBA32, kTexture2DMipMaps);
    // 256 halves eight times down to 1, which makes 9 levels, so level 9 used below is the first
    // invalid one.
    ASSERT_EQ(9, plain->GetMipmapCount());
    LogTestCapture capture;
    compressed->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    ColorRGBAf colors[4] = {};
    plain->SetPixels(0, 0, 1, 1, 1, colors, 9, 0);
    plain->SetPixel(1, 0, 0, colors[0]);
    EXPECT_TRUE(IsWhite(plain->GetPixel(-1, 0, 0)));
    EXPECT_FALSE(plain->GetPixels(0, 0, 1, 1, 0, colors, 2));
    // Uses the same bad image as the line above but with zero width, so it succeeds and adds no
    // message. That is why six calls give five messages.
    EXPECT_TRUE(plain->GetPixels(0, 0, 0, 1, 0, colors, 2));
    EXPECT_EQ((std::vector<std::string>{"Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats",
                  "Invalid mip level", "SetPixel called on an undefined image (valid values are 0 - 0",
                  "GetPixel called on an undefined image (valid values are 0 - 0",
                  "GetPixels called on an undefined image (valid values are 0 - 0"}),
        capture.ListenedTexts());
}

TEST_F(Texture2DPixelAccessTest, WholeLevelsOfByteColoursCheckTheirCountsAndDecodeWholeBlocks)
{
    Texture2D* texture = Make(4, 4, TextureFormat::kRGBA32);
    ColorRGBA32 pixels[16];
    // Each texel carries its own index in red, so a value read back also shows where it came from.
    for (int32_t i = 0; i < 16; ++i)
        pixels[i] = ColorRGBA32(uint8_t(i), 0, 0, 255);
    texture->SetPixels32(0, pixels, 16);
    {
        LogTestCapture capture;
        ColorRGBA32 wrong[15] = {};
        texture->SetPixels32(0, wrong, 15);
        EXPECT_EQ((std::vector<std::string>{"SetPixels32 called with invalid number of pixels in the array"}), capture.ListenedTexts());
    }
    ColorRGBA32 read[16];
    ASSERT_TRUE(texture->GetPixels32(0, read, 16));
    // Also shows that the refused call wrote nothing, since its array was all zeros.
    EXPECT_EQ(7, read[7].r);
    const ColorRGBA32 patch[2] = {{9, 9, 9, 9}, {8, 8, 8, 8}};
    // Two texels at column 2 of row 3 land at 3 * 4 + 2 = 14 and at 15.
    texture->SetPixels32Rect(2, 3, 2, 1, 0, patch);
    ASSERT_TRUE(texture->GetPixels32(0, read, 16));
    EXPECT_EQ(9, read[14].r);
    EXPECT_EQ(8, read[15].g);
    {
        LogTestCapture capture;
        // Starts one column further right, so 3 + 2 = 5 passes the width of 4 and the whole patch
        // is refused, not clipped.
        texture->SetPixels32Rect(3, 3, 2, 1, 0, patch);
        EXPECT_FALSE(texture->GetPixels32(0, read, 15));
        EXPECT_EQ((std::vector<std::string>{"SetPixels32 called with invalid number of pixels in the array",
                      "GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"}),
            capture.ListenedTexts());
    }

    // Level 4 of a 32 x 32 DXT1 texture is 2 x 2 but is read as its one whole 4 x 4 block.
    Texture2D* compressed = Make(32, 32, TextureFormat::kDXT1, kTexture2DMipMaps);
    SharedTextureData* block = compressed->AcquireSharedTextureData();
    // Sums the levels before it at 8 bytes per 4 x 4 block: 512 + 128 + 32 + 8 = 680.
    const int64_t level4 = ComputeMipChainByteSize64(32, 32, TextureFormat::kDXT1, 4);
    // Colour 0 pure red (0xF800), every texel index 0.
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
    // Writes straight into the CPU block, since the pixel setters work on uncompressed formats.
    // The reference taken above is given back once the bytes are in place.
    std::memcpy(block->GetData() + level4, red, 8);
    ReleaseSharedTextureData(block);
    {
        LogTestCapture capture;
        ColorRGBA32 small[15];
        // The level itself has 4 texels, yet 15 is too few, because the required size is that of
        // the whole block.
        EXPECT_FALSE(compressed->GetPixels32(4, small, 15));
        EXPECT_EQ((std::vector<std::string>{"GetPixels32 failed: insufficent pixel buffer size (15), must be at least 4 x 4"}), capture.ListenedTexts());
    }
    ColorRGBA32 decoded[16];
    ASSERT_TRUE(compressed->GetPixels32(4, decoded, 16));
    for (const ColorRGBA32& c : decoded)
    {
        EXPECT_EQ(255, c.r);
        EXPECT_EQ(0, c.g);
    }
}

TEST_F(Texture2DPixelAccessTest, ReadPixelsClipsAgainstTheTextureAndTheTarget)
{
    // Being inside a frame keeps the warning about the system frame buffer out of the log, which
    // is expected to stay empty below.
    m_Device.BeginFrame();
    RenderSurfaceBase* back = m_Device.GetBackBufferColorSurface().object;
    // The target is wider than the 256 x 256 texture but much lower, so the rows can reach the
    // texture's limit on one axis and the target's on the other.
    back->width = 300;
    back->height = 40;
    struct Row
    {
        int32_t x, y, width, height, destX, destY;
        const char* read;
    };
    // The first row loses width to the texture, 300 to 256. The second loses the 10 columns left
    // of the target. The last starts beyond column 300, so nothing remains and no device call is
    // expected.
    const Row rows[] = {
        {0, 0, 300, 4, 0, 0, "ReadPixels(0, 0, 256, 4)"},
        {-10, 0, 20, 4, 0, 0, "ReadPixels(0, 0, 10, 4)"},
        // The target is 300 x 40: a rectangle from x 290 reads 10 columns, one from row 38 two rows.
        {290, 38, 64, 64, 0, 0, "ReadPixels(290, 38, 10, 2)"},
        {310, 0, 8, 8, 0, 0, nullptr},
    };
    for (const Row& row : rows)
    {
        Texture2D* texture = Make(256, 256, TextureFormat::kRGBA32);
        m_Device.ClearLog();
        LogTestCapture capture;
        texture->ReadPixels(0, row.x, row.y, row.width, row.height, row.destX, row.destY, false, false);
        const std::vector<std::string> reads = m_Device.CallsStartingWith("ReadPixels(");
        EXPECT_EQ(row.read != nullptr ? std::vector<std::string>{row.read} : std::vector<std::string>{}, reads) << row.x;
        // Clipping is silent, even when it leaves nothing to read.
        EXPECT_TRUE(capture.listened.empty());
    }
    m_Device.EndFrame();
}

TEST_F(Texture2DPixelAccessTest, ReadPixelsRefusesBadDestinationsImagesAndFormats)
{
    Texture2D* texture = Make(8, 8, TextureFormat::kRGBA32);
    Texture2D* dxt5 = Make(8, 8, TextureFormat::kDXT5);
    Texture2D* alpha = Make(8, 8, TextureFormat::kAlpha8);
    LogTestCapture capture;
    m_Device.ClearLog();
    // The destination column 8 is one past the last column of an 8 x 8 texture, so this is the
    // smallest value that is refused.
    texture->ReadPixels(0, 0, 0, 4, 4, 8, 0, false, false);
    texture->ReadPixels(0, 0, 0, -1, 4, 0, 0, false, false);
    texture->ReadPixels(1, 0, 0, 4, 4, 0, 0, false, false);
    dxt5->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    alpha->ReadPixels(0, 0, 0, 4, 4, 0, 0, false, false);
    const std::string frame = "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.";
    const std::string format = "Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf";
    // The first two calls fail before the device is consulted and give one message each. The other
    // three are made outside a frame, so each logs the frame warning and then its own reason.
    EXPECT_EQ((std::vector<std::string>{"Trying to read pixels out of bounds", "Negative read pixels rectangle width|height", frame,
                  "ReadPixels called on undefined image 1 (valid values are 0 - 0", frame, format, frame, format}),
        capture.ListenedTexts());
    EXPECT_TRUE(m_Device.CallsStartingWith("ReadPixels(").empty());

    // Alpha8 reads back on the OpenGL ES devices.
    m_Device.SetRendererKind(kGfxRendererOpenGLES3x);
    // At 8 x 8 the target covers the 4 x 4 rectangle, so the expected call is not shortened by
    // clipping.
    m_Device.GetBackBufferColorSurface().object->width = 8;
    m_Device.GetBackBufferColorSurface().object->height = 8;
    m_Device.BeginFrame();
    // The flip argument is true here, so this call also runs the step that reverses the rows just
    // written.
    alpha->ReadPixels(0, 0, 0, 4, 4, 0, 0, true, false);
    m_Device.EndFrame();
    m_Device.SetRendererKind(kGfxRendererNull);
    EXPECT_EQ(1u, m_Device.CallsStartingWith("ReadPixels(0, 0, 4, 4)").size());
}

TEST_F(Texture2DPixelAccessTest, CompressPicksDXT5ForAlphaAndDXT1OtherwiseAndUploads)
{
    struct Row
    {
        TextureFormat format;
        TextureFormat compressed;
    };
    // The third row is already compressed, so Compress has to return without a change, a message
    // or an upload.
    for (const Row& row : {Row{TextureFormat::kARGB32, TextureFormat::kDXT5}, Row{TextureFormat::kRGB24, TextureFormat::kDXT1},
             Row{TextureFormat::kDXT5, TextureFormat::kDXT5}})
    {
        Texture2D* texture = Make(8, 8, row.format, kTexture2DMipMaps);
        // SetPixel refuses compressed formats with a message, so only the plain rows are painted.
        // It fills level 0, which is the level decoded below.
        if (!IsCompressedTextureFormat(row.format))
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    texture->SetPixel(0, x, y, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
        m_Device.ClearLog();
        LogTestCapture capture;
        texture->Compress(true);
        EXPECT_TRUE(capture.listened.empty());
        EXPECT_EQ(row.compressed, texture->GetTextureFormat());
        EXPECT_EQ(IsCompressedTextureFormat(row.format) ? 0u : 1u, m_Device.CallsStartingWith("UploadTexture2D(").size());
        if (!IsCompressedTextureFormat(row.format))
        {
            ColorRGBA32 decoded[64];
            ASSERT_TRUE(texture->GetPixels32(0, decoded, 64));
            // Texel 37 is column 5 of row 4, in the last of the four 4 x 4 blocks, so a result
            // limited to the first block would fail.
            EXPECT_EQ(255, decoded[37].r);
            EXPECT_EQ(0, decoded[37].g);
            // The mip chain survives compression: 8, 4, 2 and 1 make 4 levels.
            EXPECT_EQ(4, texture->GetMipmapCount());
        }
    }

    Texture2D* unreadable = Make(4, 4, TextureFormat::kRGBA32);
    // Clearing the flag is enough for Compress to refuse, as it tests the flag before it looks at
    // any data. The format check at the end shows the texture was left alone.
    unreadable->SetIsReadable(false);
    LogTestCapture capture;
    unreadable->Compress(false);
    EXPECT_EQ((std::vector<std::string>{"Texture 'Probe' is not readable, Compress will not work. You can make the texture readable in the "
                                        "Texture Import Settings."}),
        capture.ListenedTexts());
    EXPECT_EQ(TextureFormat::kRGBA32, unreadable->GetTextureFormat());
}
