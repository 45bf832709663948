// Video textures over the recording device: the buffer with its spare row and opaque black fill,
// the size checks, the device texture and its fixed sampling, the upload rule without a buffer,
// the live list, and both colour conversions (table values, byte placement, flipping, odd sizes and
// frames that do not match the buffer).
#include "Runtime/Textures/BaseVideoTexture.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The smallest concrete video texture: its buffer format is chosen by the test.
class TestVideoTexture : public BaseVideoTexture
{
public:
    TestVideoTexture(int32_t format) : BaseVideoTexture(kMemTexture, kCreateObjectDefault), m_Format(format) {}
    void Update() override {}
    int32_t GetBufferTextureFormat() const override { return m_Format; }
    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(GetImageBuffer()); }
    // Here y counts rows in memory, so y = 0 is the bottom row of the picture.
    std::array<uint8_t, 4> Pixel(int x, int y) const
    {
        std::array<uint8_t, 4> p;
        std::memcpy(p.data(), Bytes() + (size_t(y) * size_t(GetWidth()) + size_t(x)) * 4, 4);
        return p;
    }

private:
    int32_t m_Format;
};

// Owns the textures that its tests make. NewVideo runs the load and buffer steps in the order a
// real texture needs, and TearDown undoes them for each one, so a test can stop at a failed
// assertion without leaving entries in the live list.
class VideoTextureTest : public Texture2DDeviceTest
{
protected:
    void TearDown() override
    {
        for (TestVideoTexture* texture : m_Videos)
        {
            // The cleanup takes the texture out of the live list and deletes its device texture,
            // so it has to precede the delete, and both have to precede the base TearDown. A test
            // may already have cleaned a texture up; the second call finds no list entry.
            texture->CleanupBeforeDestroy();
            KAVRI_DELETE(texture, kMemTexture);
        }
        Texture2DDeviceTest::TearDown();
    }
    TestVideoTexture* NewVideo(int32_t format, int width, int height)
    {
        TestVideoTexture* texture = KAVRI_NEW(TestVideoTexture, kMemTexture)(format);
        // Recorded before the buffer is made, so that a texture whose size is refused is released
        // as well.
        m_Videos.push_back(texture);
        texture->OnLoaded();
        texture->InitVideoMemory(width, height);
        return texture;
    }
    std::vector<TestVideoTexture*> m_Videos;
};

// A planar frame of the given picture size whose samples the test writes.
struct Planes
{
    int width, height;
    std::vector<uint8_t> y, u, v;
    // Chroma sizes are rounded up, so an odd last column or row has its own sample: 5 x 3 luma
    // gives 3 x 2 chroma. v takes its size from u, which works because members are initialised in
    // the order of their declaration, u before v.
    Planes(int w, int h, uint8_t yValue = 128, uint8_t uValue = 128, uint8_t vValue = 128)
        : width(w), height(h), y(size_t(w) * size_t(h), yValue), u(size_t((w + 1) / 2) * size_t((h + 1) / 2), uValue), v(u.size(), vValue)
    {
    }
    // The frame only points into the vectors, so the Planes object has to outlive its use. Offsets
    // stay 0 and uvStep stays 1.
    YCbCr420Frame Frame() const
    {
        YCbCr420Frame f;
        f.y = y.data();
        f.u = u.data();
        f.v = v.data();
        f.width = width;
        f.height = height;
        f.yStride = width;
        f.uvStride = (width + 1) / 2;
        return f;
    }
};
}

TEST_F(VideoTextureTest, ANewBufferHasASpareRowAndIsOpaqueBlackInItsFormat)
{
    struct Case
    {
        int32_t format;
        std::array<uint8_t, 4> black;
    } kCases[] = {{4, {0, 0, 0, 255}}, {5, {255, 0, 0, 0}}};
    for (const Case& c : kCases)
    {
        TestVideoTexture* video = NewVideo(c.format, 320, 240);
        ASSERT_NE(nullptr, video->GetImageBuffer());
        // 241 rows, not 240: the spare row is part of the allocation.
        EXPECT_EQ(size_t(320) * 241 * 4, video->GetAllocatedBytes());
        // The first and the last pixel together show that the fill starts behind the spare row and
        // reaches the end of the buffer.
        EXPECT_EQ(c.black, video->Pixel(0, 0));
        EXPECT_EQ(c.black, video->Pixel(319, 239));
        EXPECT_TRUE(video->GetDidUpdateThisFrame());
        float x = 0, y = 0;
        video->GetTexelSize(x, y);
        EXPECT_FLOAT_EQ(1.0f / 320.0f, x);
        EXPECT_FLOAT_EQ(1.0f / 240.0f, y);
    }
}

TEST_F(VideoTextureTest, WithoutNonPowerOfTwoSupportTheSizeWarnsAndIsMadeAnyway)
{
    // Set before NewVideo, because InitVideoMemory reads the capability while it makes the buffer.
    m_Device.EditCaps().npotSupport = 0;
    LogTestCapture log;
    TestVideoTexture* video = NewVideo(4, 320, 240);
    EXPECT_EQ(size_t(320) * 241 * 4, video->GetAllocatedBytes());
    EXPECT_NE(std::string::npos, log.AllPrinted().find(kVideoTextureNPOTWarning));
    LogTestCapture quiet;
    // Both sides are powers of two, so the missing support does not matter and no warning may
    // appear.
    NewVideo(4, 256, 128);
    EXPECT_EQ(std::string::npos, quiet.AllPrinted().find(kVideoTextureNPOTWarning));
}

TEST_F(VideoTextureTest, SizesThatOverflowAreRefusedWithoutABufferOrDeviceCalls)
{
    // One case for each check. INT32_MAX leaves no room for the spare row. 65536 x 65537 is
    // 4295032832 pixels, over the 32-bit limit of 4294967295. 40000 x 30001 passes as a pixel
    // count and fails only when multiplied by 4 bytes.
    struct Case
    {
        int width, height;
        const char* message;
    } kCases[] = {
        {16, INT32_MAX, "integer overflow in addition"},
        {65536, 65536, "integer overflow in multiplication"},
        {40000, 30000, "integer overflow in multiplication"},
    };
    for (const Case& c : kCases)
    {
        LogTestCapture log;
        // Cleared for each case, so that the recorded calls belong to this texture alone.
        m_Device.ClearLog();
        TestVideoTexture* video = NewVideo(4, c.width, c.height);
        EXPECT_EQ(nullptr, video->GetImageBuffer()) << c.width << "x" << c.height;
        EXPECT_NE(std::string::npos, log.AllPrinted().find(c.message)) << c.width << "x" << c.height;
        // The message is evaluated only when the check fails, and then the list has a first
        // element to print.
        EXPECT_TRUE(m_Device.calls.empty()) << m_Device.calls.front();
    }
}

TEST_F(VideoTextureTest, TheDeviceTextureIsMadeFromTheBufferWithFixedClampedBilinearSampling)
{
    m_Device.ClearLog();
    TestVideoTexture* video = NewVideo(4, 64, 32);
    const unsigned id = video->GetOwnTextureID();
    // The order matters as well as the values: the old texture goes first, then the upload, then
    // the sampling. 8192 is 64 * 32 * 4, so the spare row is not sent.
    const std::vector<std::string> expected = {
        "DeleteTexture(" + std::to_string(id) + ")",
        "UploadTexture2D(" + std::to_string(id) + ", 2, 8192, 64, 32, " + std::to_string(TextureFormatToDeviceFormat(4, 0)) + ", 1, 0)",
        "SetTextureParams(" + std::to_string(id) + ", 2, 1, 1, 1, 1, 1, 0, 0, 0, 2)",
    };
    EXPECT_EQ(expected, m_Device.calls);
    EXPECT_EQ(video, Texture::FindTextureByID(id));

    m_Device.ClearLog();
    // Making the texture has already set the flag; clearing it shows that the upload sets it
    // again.
    video->SetDidUpdateThisFrame(false);
    video->UploadTextureData();
    ASSERT_EQ(1u, m_Device.calls.size());
    EXPECT_EQ("UploadTextureSubData2D(" + std::to_string(id) + ", 8192, 0, 0, 0, 64, 32, " + std::to_string(TextureFormatToDeviceFormat(4, 0)) + ")",
        m_Device.calls[0]);
    EXPECT_TRUE(video->GetDidUpdateThisFrame());
}

TEST_F(VideoTextureTest, WithoutABufferTheUploadCountsOnlyForATextureThatKeepsNone)
{
    TestVideoTexture* video = NewVideo(4, 16, 16);
    video->ReleaseVideoMemory();
    // Set to true first, so that the false below proves that the upload cleared it.
    video->SetDidUpdateThisFrame(true);
    video->UploadTextureData();
    EXPECT_FALSE(video->GetDidUpdateThisFrame());
    // Still no buffer; only the keep setting changes, and with it the result.
    video->SetKeepsPixelBuffer(false);
    video->UploadTextureData();
    EXPECT_TRUE(video->GetDidUpdateThisFrame());
}

TEST_F(VideoTextureTest, LiveTexturesAreListedOnceUntilTheirCleanup)
{
    TestVideoTexture* a = NewVideo(4, 16, 16);
    TestVideoTexture* b = NewVideo(4, 16, 16);
    // NewVideo has loaded it once already, so this second load would show up as a duplicate.
    a->OnLoaded();
    // A reference to the live list itself, so the counts after the cleanup see the change without
    // fetching it again.
    const auto& list = BaseVideoTexture::GetVideoTextures();
    EXPECT_EQ(1, std::count(list.begin(), list.end(), a));
    EXPECT_EQ(1, std::count(list.begin(), list.end(), b));
    a->CleanupBeforeDestroy();
    EXPECT_EQ(0, std::count(list.begin(), list.end(), a));
    EXPECT_EQ(1, std::count(list.begin(), list.end(), b));
}

TEST_F(VideoTextureTest, TheTablesGiveTheStudioRangeValues)
{
    // The last three rows go past the byte range. For 255, 128, 255 red is 278 + 203 = 481,
    // clamped to 255, while green is 278 - 103 = 175. For 0, 0, 0 red is -19 - 204, clamped to 0,
    // and green is -19 + 154 = 135.
    struct Case
    {
        uint8_t y, u, v;
        std::array<uint8_t, 3> rgb;
    } kCases[] = {
        {16, 128, 128, {0, 0, 0}},
        {128, 128, 128, {130, 130, 130}},
        {235, 128, 128, {254, 254, 254}},
        {255, 128, 255, {255, 175, 255}},
        {0, 0, 0, {0, 135, 0}},
        {255, 255, 255, {255, 125, 255}},
    };
    for (const Case& c : kCases)
    {
        // All samples of the 2 x 2 frame are equal, so one pixel stands for the whole picture.
        TestVideoTexture* video = NewVideo(4, 2, 2);
        Planes planes(2, 2, c.y, c.u, c.v);
        video->ConvertYCbCr420Frame(planes.Frame());
        const std::array<uint8_t, 4> p = video->Pixel(1, 1);
        EXPECT_EQ(c.rgb, (std::array<uint8_t, 3>{p[0], p[1], p[2]})) << int(c.y) << " " << int(c.u) << " " << int(c.v);
        // The 255 comes from the black fill of the new buffer, not from the conversion.
        EXPECT_EQ(255, p[3]) << "the alpha byte is left alone";
    }
}

TEST_F(VideoTextureTest, RGBA32TakesBytesZeroToTwoAndOtherFormatsOneToThree)
{
    // Both cases convert to 255, 175, 255. In format 5 these bytes move up by one, and the leading
    // 255 is the alpha of the black fill.
    struct Case
    {
        int32_t format;
        std::array<uint8_t, 4> pixel;
    } kCases[] = {{4, {255, 175, 255, 255}}, {5, {255, 255, 175, 255}}};
    for (const Case& c : kCases)
    {
        TestVideoTexture* video = NewVideo(c.format, 2, 2);
        Planes planes(2, 2, 255, 128, 255);
        video->ConvertYCbCr420Frame(planes.Frame());
        EXPECT_EQ(c.pixel, video->Pixel(0, 0)) << c.format;
    }
}

// Every picture row has its own luma; the buffer's rows must hold them bottom-up, and every
// column of an odd width its own sample, with nothing written past the row.
TEST_F(VideoTextureTest, FramesAreFlippedAndOddSizesConvertTheirLastColumnAndRowAlone)
{
    // Even sizes, an odd width, both sides odd, and a single pixel, for which the very first pass
    // has neither a second column nor a second row.
    struct Case
    {
        int width, height;
    } kCases[] = {{4, 4}, {3, 2}, {5, 3}, {1, 1}, {7, 5}};
    for (const Case& c : kCases)
    {
        TestVideoTexture* video = NewVideo(4, c.width, c.height);
        Planes planes(c.width, c.height);
        // Every sample of a picture is distinct: the columns add at most 18, less than the row
        // step of 20, and the largest value is 40 + 80 + 18 = 138, which fits a byte. A swapped
        // row or column therefore cannot pass unnoticed.
        for (int row = 0; row < c.height; ++row)
            for (int col = 0; col < c.width; ++col)
                planes.y[size_t(row) * size_t(c.width) + size_t(col)] = uint8_t(40 + 20 * row + 3 * col);
        // The spare row in front of the buffer and the byte after it must stay as they were.
        uint8_t* spare = video->Bytes() - size_t(c.width) * 4;
        // With an odd height, the pointer for the second row of the last pair lands exactly here,
        // so a missing check in the conversion would overwrite this pattern.
        std::memset(spare, 0xAB, size_t(c.width) * 4);
        video->ConvertYCbCr420Frame(planes.Frame());
        const VideoYUVTables& t = GetVideoYUVTables();
        for (int row = 0; row < c.height; ++row)
            for (int col = 0; col < c.width; ++col)
            {
                // Chroma is 128 everywhere and adds 0, so red is the clamped luma entry alone.
                const uint8_t expected = t.Clamp()[t.luma[40 + 20 * row + 3 * col]];
                EXPECT_EQ(expected, video->Pixel(col, c.height - 1 - row)[0]) << c.width << "x" << c.height << " at " << col << "," << row;
            }
        for (int i = 0; i < c.width * 4; ++i)
            EXPECT_EQ(0xAB, spare[i]) << c.width << "x" << c.height << ": the spare row was written";
    }
}

TEST_F(VideoTextureTest, PictureOffsetsAndNegativeStridesPlaceThePicture)
{
    // A coded 8x6 frame whose 4x2 picture starts at (2, 2); the rest is black.
    const int codedW = 8, codedH = 6;
    // Luma 16 converts to 0, so a wrong offset would show as black among the expected values. The
    // chroma planes are 4 x 3.
    std::vector<uint8_t> y(codedW * codedH, 16), u((codedW / 2) * (codedH / 2), 128), v(u.size(), 128);
    // The two picture rows differ, 235 giving 254 and 128 giving 130, so that a wrong vertical
    // order is caught too.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            y[size_t(2 + row) * codedW + size_t(2 + col)] = uint8_t(row == 0 ? 235 : 128);
    for (bool bottomUp : {false, true})
    {
        TestVideoTexture* video = NewVideo(4, 4, 2);
        YCbCr420Frame frame;
        frame.width = 4;
        frame.height = 2;
        frame.offsetX = 2;
        frame.offsetY = 2;
        if (!bottomUp)
        {
            frame.y = y.data();
            frame.u = u.data();
            frame.v = v.data();
            frame.yStride = codedW;
            frame.uvStride = codedW / 2;
        }
        else
        {
            // The same frame handed from its last row with negative strides is read the same way:
            // a decoder that stores its planes bottom-up does this.
            static std::vector<uint8_t> flippedY, flippedU, flippedV;
            // The vectors are static because the frame keeps pointers into them that are read
            // after this block ends.
            flippedY.assign(y.size(), 0);
            flippedU.assign(u.size(), 0);
            flippedV.assign(v.size(), 0);
            for (int row = 0; row < codedH; ++row)
                std::memcpy(&flippedY[size_t(codedH - 1 - row) * codedW], &y[size_t(row) * codedW], codedW);
            for (int row = 0; row < codedH / 2; ++row)
            {
                std::memcpy(&flippedU[size_t(codedH / 2 - 1 - row) * (codedW / 2)], &u[size_t(row) * (codedW / 2)], codedW / 2);
                std::memcpy(&flippedV[size_t(codedH / 2 - 1 - row) * (codedW / 2)], &v[size_t(row) * (codedW / 2)], codedW / 2);
            }
            // Points at the last stored row, which holds coded row 0. From byte 40, the picture
            // offset (2, 2) with stride -8 leads to 40 + 2 - 16 = 26, the third byte of stored row
            // 3, and that row is coded row 2.
            frame.y = flippedY.data() + size_t(codedH - 1) * codedW;
            frame.u = flippedU.data() + size_t(codedH / 2 - 1) * (codedW / 2);
            frame.v = flippedV.data() + size_t(codedH / 2 - 1) * (codedW / 2);
            frame.yStride = -codedW;
            frame.uvStride = -(codedW / 2);
        }
        video->ConvertYCbCr420Frame(frame);
        for (int col = 0; col < 4; ++col)
        {
            // Buffer row 1 is the upper of the two, so it holds the picture's first row.
            EXPECT_EQ(254, video->Pixel(col, 1)[0]) << "top picture row, column " << col << (bottomUp ? " (bottom-up)" : "");
            EXPECT_EQ(130, video->Pixel(col, 0)[0]) << "bottom picture row, column " << col << (bottomUp ? " (bottom-up)" : "");
        }
    }
}

TEST_F(VideoTextureTest, NothingIsConvertedWithoutABufferOrChroma)
{
    TestVideoTexture* video = NewVideo(4, 2, 2);
    Planes planes(2, 2, 235);
    YCbCr420Frame frame = planes.Frame();
    // Luma 235 would turn the pixel into 254, so the unchanged black below shows that the missing
    // plane stops the whole conversion, not just its colour part.
    frame.u = nullptr;
    video->ConvertYCbCr420Frame(frame);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 0, 255}), video->Pixel(0, 0));
    video->ReleaseVideoMemory();
    video->ConvertYCbCr420Frame(planes.Frame());
    // Without a buffer, both calls have to return before they touch the source: the four luma
    // bytes given here are fewer than the eight that a 2 x 2 YUYV frame takes.
    video->ConvertYUYVFrame(planes.y.data(), 2, 2);
}

TEST_F(VideoTextureTest, YUYVFramesBecomeFlippedARGB32AndNeverReadPastASmallerFrame)
{
    // Equal sizes, a buffer with more rows than the source, a buffer with more columns, an odd
    // width, and a single pixel, which forms no two-pixel group at all.
    struct Case
    {
        int bufferW, bufferH, sourceW, sourceH;
    } kCases[] = {{4, 2, 4, 2}, {4, 4, 4, 2}, {4, 2, 2, 2}, {3, 2, 3, 2}, {1, 1, 1, 1}};
    for (const Case& c : kCases)
    {
        TestVideoTexture* video = NewVideo(5, c.bufferW, c.bufferH);
        // Exactly the source frame's bytes, so that a read past it fails under the address checker.
        std::vector<uint8_t> source(size_t(c.sourceW) * size_t(c.sourceH) * 2);
        for (int row = 0; row < c.sourceH; ++row)
            for (int g = 0; g < c.sourceW / 2; ++g)
            {
                // A row takes 2 bytes per pixel and a group 4. With a width of 3 a row is 6 bytes:
                // one group, then 2 bytes that stay 0 and must not reach the buffer.
                uint8_t* q = &source[size_t(row) * size_t(c.sourceW) * 2 + size_t(g) * 4];
                // The two luma samples of a group differ by 10 and the rows by 40, so swapped
                // pixels or rows are noticed: in row 0 they become 51 and 62.
                q[0] = uint8_t(60 + 40 * row);
                q[1] = 128;
                q[2] = uint8_t(70 + 40 * row);
                q[3] = 128;
            }
        video->ConvertYUYVFrame(source.data(), c.sourceW, c.sourceH);
        const VideoYUVTables& t = GetVideoYUVTables();
        const int rows = std::min(c.bufferH, c.sourceH);
        // Rounded down to whole pairs: a width of 3 gives 2 written columns, a width of 1 gives
        // none.
        const int written = (std::min(c.bufferW, c.sourceW) / 2) * 2;
        for (int row = 0; row < c.bufferH; ++row)
            for (int col = 0; col < c.bufferW; ++col)
            {
                // The loop runs over the whole buffer in picture order, so pixels that the source
                // does not cover are checked as well. With 4 rows and a 2-row source, the two
                // lowest memory rows keep the black fill.
                const std::array<uint8_t, 4> p = video->Pixel(col, c.bufferH - 1 - row);
                if (row < rows && col < written)
                {
                    const uint8_t luma = t.Clamp()[t.luma[(col % 2 == 0 ? 60 : 70) + 40 * row]];
                    EXPECT_EQ((std::array<uint8_t, 4>{255, luma, luma, luma}), p) << c.bufferW << "x" << c.bufferH << " at " << col << "," << row;
                }
                else
                    EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 0}), p) << "untouched " << col << "," << row;
            }
    }
}
