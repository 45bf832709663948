// Texture2D upload over the recording device: the texture's own block where the device holds its
// size, the rescaled main image and the padded second image where it does not, the usage-mode role
// swap, the complete chain an OpenGL device without level control forces, Apply and mip rebuilding,
// image extraction and the streamed request.
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/TextureFormatUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    class Texture2DUploadTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            m_Device.EditCaps().npotRestrictedExcludesCompressed = false;
        }

        // Level 0 texel (x, y) holds (x, y, 7, 255).
        Texture2D* GradientTexture(int32_t width, int32_t height, bool mips)
        {
            // Each texel stores its own coordinates, so a test can tell from the first two bytes
            // which source texel ended up where. This is unambiguous up to 256 texels a side. Only
            // level 0 is filled, even when mips are requested.
            Texture2D* texture = NewTexture();
            EXPECT_TRUE(texture->InitTexture(width, height, TextureFormat::kRGBA32, mips ? kTexture2DMipMaps : 0, 1, -1, nullptr, 2));
            ImageBuffer image;
            EXPECT_TRUE(texture->GetWritableImage(image, 0, 0));
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    uint8_t* texel = image.GetRowPtr(y) + x * 4;
                    texel[0] = uint8_t(x);
                    texel[1] = uint8_t(y);
                    texel[2] = 7;
                    texel[3] = 255;
                }
            return texture;
        }

        // Builds the exact line the recording device is expected to log, in the order ID,
        // dimension, bytes of one image, width, height, device format, level count and upload
        // flags. Comparing whole lists of such lines also catches extra uploads.
        std::string Upload(TextureID id, int32_t size, int32_t width, int32_t height, int32_t format, int32_t mips, uint32_t flags)
        {
            return "UploadTexture2D(" + std::to_string(id) + ", 2, " + std::to_string(size) + ", " + std::to_string(width) + ", " +
                std::to_string(height) + ", " + std::to_string(TextureFormatToDeviceFormat(format, 0)) + ", " + std::to_string(mips) +
                ", " + std::to_string(flags) + ")";
        }
    };

    // Addresses level 0 of the first image and assumes four bytes per texel with no row padding,
    // so it suits only the RGBA32 blocks.
    const uint8_t* Texel(const SharedTextureData& block, int32_t x, int32_t y)
    {
        return block.GetData() + (size_t(y) * size_t(block.m_Width) + size_t(x)) * 4;
    }
}

TEST_F(Texture2DUploadTest, DeviceThatHoldsTheSizeGetsTheTexturesOwnBlockOnce)
{
    Texture2D* texture = GradientTexture(128, 128, false);
    SharedTextureData* main = nullptr;
    SharedTextureData* padded = nullptr;
    texture->PrepareUploadData(main, padded);
    EXPECT_EQ(texture->GetSharedTextureData(), main);
    EXPECT_EQ(main, padded);
    // One reference belongs to the texture and one to each output. Both are released again below,
    // so that the count of 1 expected after the upload is meaningful.
    EXPECT_EQ(3, main->m_RefCount.load());
    ReleaseSharedTextureData(main);
    ReleaseSharedTextureData(padded);

    m_Device.ClearLog();
    texture->UploadTexture(false);
    EXPECT_EQ((std::vector<std::string>{Upload(texture->GetOwnTextureID(), 128 * 128 * 4, 128, 128, 4, 1, 3)}),
        m_Device.CallsStartingWith("UploadTexture2D("));
    EXPECT_EQ(texture->GetOwnTextureID(), texture->GetTextureID());
    EXPECT_FALSE(texture->IsPaddedImageUploaded());
    // Only main goes back through the device. The padded reference to the same block is released
    // directly and leaves no entry in the log, yet the count still has to return to 1.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("ReleaseSharedTextureData").size());
    EXPECT_EQ(1, texture->GetSharedTextureData()->m_RefCount.load());
}

TEST_F(Texture2DUploadTest, RestrictedNPOTGetsARescaledMainImageAndAPaddedSecondImage)
{
    // Restricted support combined with mips makes the device size the next power of two on each
    // side: 100 becomes 128 and 60 becomes 64.
    m_Device.EditCaps().npotSupport = 1;
    Texture2D* texture = GradientTexture(100, 60, true);
    // The chain of the device size: one level more than 100 x 60 has.
    const int32_t mips = 8;
    SharedTextureData* main = nullptr;
    SharedTextureData* padded = nullptr;
    texture->PrepareUploadData(main, padded);
    ASSERT_NE(nullptr, main);
    ASSERT_NE(nullptr, padded);
    EXPECT_EQ(128, main->m_Width);
    EXPECT_EQ(64, main->m_Height);
    EXPECT_EQ(8, main->m_MipCount);
    EXPECT_EQ(128, padded->m_Width);
    // The padded image is the texture at the top-left, the last column and row repeated.
    struct Probe
    {
        int32_t x, y, sourceX, sourceY;
    };
    // Inside 100 x 60 a texel is its own source. Beyond it the coordinates are clamped separately:
    // (120, 10) reads column 99 of row 10, (10, 63) reads row 59 of column 10, and (127, 63) reads
    // the corner (99, 59).
    for (const Probe& p : {Probe{0, 0, 0, 0}, Probe{99, 59, 99, 59}, Probe{120, 10, 99, 10}, Probe{10, 63, 10, 59}, Probe{127, 63, 99, 59}})
    {
        EXPECT_EQ(p.sourceX, Texel(*padded, p.x, p.y)[0]) << p.x << "," << p.y;
        EXPECT_EQ(p.sourceY, Texel(*padded, p.x, p.y)[1]) << p.x << "," << p.y;
    }
    // The main image spans the whole texture: its corners are the texture's corners, stretched.
    EXPECT_LE(Texel(*main, 0, 0)[0], 1);
    // The source corner is (99, 59). The limits are a little lower because rescaling blends
    // neighbouring texels and need not hit the corner value exactly. The third channel is 7
    // everywhere, so blending must leave it at 7.
    EXPECT_GE(Texel(*main, 127, 63)[0], 97);
    EXPECT_GE(Texel(*main, 127, 63)[1], 57);
    EXPECT_EQ(7, Texel(*main, 64, 32)[2]);
    ReleaseSharedTextureData(main);
    ReleaseSharedTextureData(padded);

    m_Device.ClearLog();
    texture->UploadTexture(false);
    // The eight levels of 128 x 64 add up to 10923 texels, 43692 bytes. Both images have the same
    // format and size, so they share this figure and differ only in ID and flags: 3 for the main
    // image of a readable texture, 1 for the second.
    const int32_t chain = ComputeFullMipChainByteSize(128, 64, TextureFormat::kRGBA32);
    EXPECT_EQ((std::vector<std::string>{Upload(texture->GetOwnTextureID(), chain, 128, 64, 4, mips, 3),
                  Upload(texture->GetSecondTextureID(), chain, 128, 64, 4, mips, 1)}),
        m_Device.CallsStartingWith("UploadTexture2D("));
    EXPECT_TRUE(texture->IsPaddedImageUploaded());
    // After a padded upload the public ID is that of the second texture, so the lookup by this ID
    // must also lead back to the same object.
    EXPECT_EQ(texture->GetSecondTextureID(), texture->GetTextureID());
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetSecondTextureID()));
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    // The texel size still follows the texture's own 100 x 60, not the 128 x 64 on the device.
    EXPECT_FLOAT_EQ(1.0f / 100.0f, x);
    EXPECT_FLOAT_EQ(1.0f / 60.0f, y);
    // main and padded are separate blocks here, and both go back through the device. Only the
    // texture's own ID is given a name.
    EXPECT_EQ(2u, m_Device.CallsStartingWith("ReleaseSharedTextureData").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith(("SetTextureName(" + std::to_string(texture->GetOwnTextureID())).c_str()).size());
}

TEST_F(Texture2DUploadTest, CompressedSizeOffTheBlocksIsDecompressedForTheMainImageAndCopiedForThePadded)
{
    m_Device.EditCaps().npotSupport = 0;
    Texture2D* texture = NewTexture();
    // 30 texels need eight blocks of four, just as 32 do, so both sizes take 8 * 8 * 8 = 512
    // bytes. That is why the padded copy can be compared with the source byte for byte.
    ASSERT_TRUE(texture->InitTexture(30, 30, TextureFormat::kDXT1, 0, 1, -1, nullptr, 2));
    texture->EnsureUniquePixelData();
    // Takes an extra reference that the test has to release itself, which it does along with the
    // two prepared blocks.
    SharedTextureData* own = texture->AcquireSharedTextureData();
    for (size_t i = 0; i < size_t(own->m_ImageSize); ++i)
        own->GetData()[i] = uint8_t(i * 13);
    SharedTextureData* main = nullptr;
    SharedTextureData* padded = nullptr;
    texture->PrepareUploadData(main, padded);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(TextureFormat::kRGBA32, main->m_Format);
    EXPECT_EQ(32, main->m_Width);
    EXPECT_EQ(TextureFormat::kDXT1, padded->m_Format);
    EXPECT_EQ(32, padded->m_Width);
    ASSERT_EQ(own->m_ImageSize, padded->m_ImageSize);
    EXPECT_EQ(0, std::memcmp(own->GetData(), padded->GetData(), size_t(own->m_ImageSize)));
    ReleaseSharedTextureData(main);
    ReleaseSharedTextureData(padded);
    ReleaseSharedTextureData(own);

    m_Device.ClearLog();
    texture->UploadTexture(false);
    // The main image is plain RGBA32, so it takes 32 * 32 * 4 = 4096 bytes, while the second keeps
    // the 512 compressed bytes and the texture's stored format.
    EXPECT_EQ((std::vector<std::string>{Upload(texture->GetOwnTextureID(), 32 * 32 * 4, 32, 32, 4, 1, 3),
                  Upload(texture->GetSecondTextureID(), 512, 32, 32, 10, 1, 1)}),
        m_Device.CallsStartingWith("UploadTexture2D("));
}

TEST_F(Texture2DUploadTest, UsageModeSixUploadsThePaddedBlockAloneUnderTheTextureID)
{
    m_Device.EditCaps().npotSupport = 0;
    Texture2D* texture = GradientTexture(100, 60, false);
    // Set after the pixels are filled and before the upload, since both PrepareUploadData and
    // UploadTexture read this value to swap the roles of the blocks.
    texture->SetStoredLightmapFormat(6);
    m_Device.ClearLog();
    texture->UploadTexture(false);
    EXPECT_EQ((std::vector<std::string>{Upload(texture->GetOwnTextureID(), 128 * 64 * 4, 128, 64, 4, 1, 3)}),
        m_Device.CallsStartingWith("UploadTexture2D("));
    EXPECT_FALSE(texture->IsPaddedImageUploaded());
    EXPECT_EQ(texture->GetOwnTextureID(), texture->GetTextureID());
    EXPECT_EQ(128, texture->GetDataWidth());
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    // Here the texel size follows the padded image, unlike in the restricted case above, where it
    // stays at that of the texture.
    EXPECT_FLOAT_EQ(1.0f / 128.0f, x);
    EXPECT_FLOAT_EQ(1.0f / 64.0f, y);
    // The texture's own block went back directly, the device gave back the padded one.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("ReleaseSharedTextureData").size());
    // PrepareUploadData took a second reference on the texture's own block for this mode. A count
    // of 1 shows that the upload gave it back.
    EXPECT_EQ(1, texture->GetSharedTextureData()->m_RefCount.load());
}

TEST_F(Texture2DUploadTest, OpenGLWithoutLevelControlAsksForTheChainButOnlyTheLevelsTheBlockHolds)
{
    struct Row
    {
        GfxDeviceRenderer renderer;
        bool maxLevel;
        int32_t mipCount;
        int32_t uploaded;
    };
    // In the first row the forced chain for 64 x 64 asks for seven levels, but the block was made
    // with three, so three are sent. The last two rows never force a chain, one for its level
    // control and the other for its renderer, and send the texture's own count.
    const Row rows[] = {
        {kGfxRendererOpenGLCore, false, 3, 3},
        {kGfxRendererOpenGLCore, false, 7, 7},
        {kGfxRendererOpenGLES20, false, 1, 1},
        {kGfxRendererOpenGLCore, true, 3, 3},
        {kGfxRendererNull, false, 3, 3},
    };
    for (const Row& row : rows)
    {
        m_Device.SetRendererKind(row.renderer);
        m_Device.EditCaps().glCaps.hasMipMaxLevel = row.maxLevel;
        m_Device.EditCaps().glCaps.hasTextureStorage = false;
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::kRGBA32, row.mipCount > 1 ? kTexture2DMipMaps : 0, 1, row.mipCount, nullptr, 2));
        m_Device.ClearLog();
        texture->UploadTexture(false);
        // The size covers only the levels the block holds: three levels are 16384 + 4096 + 1024 =
        // 21504 bytes. A forced count without the limit would reach beyond that.
        const int32_t size = int32_t(ComputeMipChainByteSize64(64, 64, TextureFormat::kRGBA32, row.mipCount));
        EXPECT_EQ((std::vector<std::string>{Upload(texture->GetOwnTextureID(), size, 64, 64, 4, row.uploaded, 3)}),
            m_Device.CallsStartingWith("UploadTexture2D("))
            << row.renderer << " " << row.mipCount;
    }
    m_Device.SetRendererKind(kGfxRendererNull);
}

TEST_F(Texture2DUploadTest, ApplyRebuildsPlainLevelsLeavesCompressedOnesAndCanDropThePixels)
{
    // A two-level block: the rebuild writes level 1 and never the spare bytes past it.
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, TextureFormat::kRGBA32, kTexture2DMipMaps, 1, 2, nullptr, 2));
    ImageBuffer level0;
    ASSERT_TRUE(texture->GetWritableImage(level0, 0, 0));
    // A uniform level 0 keeps the check independent of the filter, because an average of equal
    // values is that value again.
    for (int32_t i = 0; i < 8 * 8 * 4; ++i)
        level0.m_Data[i] = 40;
    {
        LogTestCapture capture;
        texture->Apply(true, false);
        EXPECT_TRUE(capture.listened.empty());
    }
    const SharedTextureData* block = texture->GetSharedTextureData();
    ASSERT_NE(nullptr, block);
    const uint8_t* level1 = block->GetData() + 8 * 8 * 4;
    EXPECT_EQ(40, level1[0]);
    EXPECT_EQ(40, level1[4 * 4 * 4 - 1]);
    // Level 1 is 4 x 4 texels, 64 bytes, and ends the chain. The byte right after it must still
    // carry the fill value, or a third level has been written past the two that exist.
    EXPECT_EQ(kUninitializedPixelByte, level1[4 * 4 * 4]);
    EXPECT_TRUE(texture->IsUploaded());

    Texture2D* compressed = NewTexture();
    ASSERT_TRUE(compressed->InitTexture(16, 16, TextureFormat::kDXT1, kTexture2DMipMaps, 1, -1, nullptr, 2));
    {
        LogTestCapture capture;
        m_Device.ClearLog();
        // Apply avoids the rebuild for a compressed texture and stays silent. The direct call
        // further down logs the error but uploads anyway, which brings the number of uploads to
        // two.
        compressed->Apply(true, false);
        EXPECT_TRUE(capture.listened.empty());
        EXPECT_EQ(1u, m_Device.CallsStartingWith("UploadTexture2D(").size());
        compressed->RebuildMipMapsAndUpload();
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_STREQ("Rebuilding mipmaps of compressed textures is not supported\n", capture.listened[0].text.c_str());
        EXPECT_EQ(compressed->GetInstanceID(), capture.listened[0].instanceID);
        EXPECT_EQ(2u, m_Device.CallsStartingWith("UploadTexture2D(").size());
    }

    // The texture loses its readable state first and its pixels after the upload. With no pixels
    // left, it cannot supply its data again.
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    EXPECT_FALSE(texture->CanReloadData());
}

TEST_F(Texture2DUploadTest, UploadsAndExtractionWithoutPixelsReportAndChangeNothing)
{
    int native = 0;
    Texture2D* external = NewTexture();
    // Passing a native pointer marks the texture as external, which selects the warning; the other
    // texture, whose block is taken away, reaches the error instead.
    ASSERT_TRUE(external->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, &native, 2));
    Texture2D* empty = NewTexture();
    ASSERT_TRUE(empty->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    empty->SetSharedTextureData(nullptr);
    LogTestCapture capture;
    m_Device.ClearLog();
    external->UploadTexture(false);
    empty->UploadTexture(false);
    ImageBuffer destination;
    uint8_t bytes[16] = {};
    destination.m_Format = TextureFormat::kRGBA32;
    // A valid 2 x 2 destination with 8 bytes per row fits the 16-byte buffer exactly, so the
    // refusal below can only come from the missing pixels.
    destination.m_Width = destination.m_Height = 2;
    destination.m_RowBytes = 8;
    destination.m_Data = bytes;
    EXPECT_FALSE(empty->ExtractImage(destination, 0, true, 0));
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture2D(").empty());
    EXPECT_FALSE(external->IsUploaded());
    // One message per call and in call order, which the indexes below rely on. The upload attempts
    // must also leave the device log without an upload.
    ASSERT_EQ(3u, capture.listened.size());
    EXPECT_STREQ("You are trying to upload data for texture created with external texture pointer\n", capture.listened[0].text.c_str());
    EXPECT_EQ(external->GetInstanceID(), capture.listened[0].instanceID);
    EXPECT_STREQ("No texture data available to upload\n", capture.listened[1].text.c_str());
    EXPECT_STREQ("Texture is not accessible.\n", capture.listened[2].text.c_str());
}

TEST_F(Texture2DUploadTest, ExtractImageRescalesOrPadsIntoTheDestination)
{
    Texture2D* texture = GradientTexture(3, 2, false);
    uint8_t bytes[4 * 4 * 4] = {};
    ImageBuffer destination;
    destination.m_Format = TextureFormat::kRGBA32;
    destination.m_Width = destination.m_Height = 4;
    destination.m_RowBytes = 16;
    destination.m_Data = bytes;
    ASSERT_TRUE(texture->ExtractImage(destination, 0, true, 0));
    // Mode 0 pads the 3 x 2 gradient to 4 x 4. Column 3 repeats column 2, so its first byte is 2.
    // Row 3 repeats row 1, so the second byte of the texels at (1, 3) and (0, 3) is 1.
    EXPECT_EQ(2, bytes[(0 * 4 + 3) * 4]);
    EXPECT_EQ(1, bytes[(3 * 4 + 1) * 4 + 1]);
    EXPECT_EQ(1, bytes[(3 * 4 + 0) * 4 + 1]);
}

TEST_F(Texture2DUploadTest, StreamedRequestCarriesTheFileSizesAndTheDerivedImages)
{
    m_Device.EditCaps().npotSupport = 1;
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, TextureFormat::kRGBA32, kTexture2DMipMaps, 1, -1, nullptr, 2));
    texture->GetStreamDataForWriting().path = "sharedassets0.resS";
    texture->GetStreamDataForWriting().offset = 4096;
    AsyncUploadRequest request{};
    texture->FillUploadCommand(request, 0);
    EXPECT_STREQ("sharedassets0.resS", request.path.c_str());
    EXPECT_EQ(4096u, request.fileOffset);
    EXPECT_EQ(100, request.width);
    // The request reads the file's own 100 x 60 chain. The enlarged size appears only in the two
    // derived image descriptions, 128 wide and 64 high.
    EXPECT_EQ(uint32_t(ComputeFullMipChainByteSize(100, 60, TextureFormat::kRGBA32)), request.dataSize);
    EXPECT_NE(0, request.flags & kUploadProcessImages);
    EXPECT_NE(0, request.flags & kUploadHasMipMaps);
    EXPECT_NE(0, request.flags & kUploadSecondTexture);
    EXPECT_EQ(texture->GetSecondTextureID(), request.secondTextureID);
    EXPECT_EQ(128, request.convertedImage.width);
    EXPECT_EQ(64, request.paddedImage.height);
    EXPECT_EQ(4, request.paddedImage.format);
    // The request carries the seven levels stored for 100 x 60, not the eight that a 128 x 64
    // chain would have.
    EXPECT_EQ(texture->GetMipmapCount(), request.GetMipCount());
    // Filling the command is enough to mark the texture as uploaded; no request has been processed
    // at this point.
    EXPECT_TRUE(texture->IsUploaded());

    // A mip skip steps over whole levels of the file, never below 8 texels.
    Texture2D* big = NewTexture();
    m_Device.EditCaps().npotSupport = 2;
    ASSERT_TRUE(big->InitTexture(64, 64, TextureFormat::kRGBA32, kTexture2DMipMaps, 1, -1, nullptr, 2));
    AsyncUploadRequest skipped{};
    big->FillUploadCommand(skipped, 5);
    // The skip of 5 is lowered to 3, since 64 >> 3 is 8 and a further step would go below it. The
    // offset therefore passes three levels, 21504 bytes, and four of the seven levels remain.
    EXPECT_EQ(uint32_t(64 * 64 * 4 + 32 * 32 * 4 + 16 * 16 * 4), skipped.fileOffset);
    EXPECT_EQ(8, skipped.width);
    EXPECT_EQ(4, skipped.GetMipCount());
    EXPECT_EQ(0, skipped.flags & kUploadProcessImages);
}
