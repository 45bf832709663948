// The stored Texture2D: binary and type-tree round trips, the version-1 mip flag and wrap mode,
// byte swapping per texel unit, textures without pixels, streamed textures without storage, and
// stored sizes that the storage cannot hold.
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Texture2DTransferTestSupport.h"

#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    class Texture2DTransferTest : public Texture2DDeviceTest
    {
    };

    // Copies the bytes of all images, or nothing when there is no block. A block can be larger
    // than its images, so the count comes from size times count, and the minimum keeps the copy
    // inside the block if those fields claim more.
    std::vector<uint8_t> Pixels(const Texture2D& texture)
    {
        const SharedTextureData* block = texture.GetSharedTextureData();
        if (block == nullptr)
            return {};
        const size_t n = size_t(block->m_ImageSize) * size_t(block->m_ImageCount);
        return std::vector<uint8_t>(block->GetData(), block->GetData() + std::min(n, block->GetDataSize()));
    }

    // Builds a consistent one-level, one-image texture that tests then bend one field at a time.
    // For 4 x 4 the image is 64 bytes holding 0 to 63; larger images repeat the pattern after 255.
    // Format 4 takes four bytes per pixel.
    StoredTexture2D StoredRGBA32(int32_t width, int32_t height)
    {
        StoredTexture2D stored;
        stored.m_Name = "Stored";
        stored.m_Width = width;
        stored.m_Height = height;
        stored.m_TextureFormat = 4;
        stored.m_CompleteImageSize = width * height * 4;
        stored.m_ImageCount = 1;
        for (int32_t i = 0; i < stored.m_CompleteImageSize; ++i)
            stored.imageData.bytes.push_back(uint8_t(i));
        return stored;
    }
}

TEST_F(Texture2DTransferTest, ReadableTextureRoundTripsItsPixelsAndSettingsThroughBothReaders)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(2, 2, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    texture->SetName("Checker");
    ImageBuffer image;
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    for (int32_t i = 0; i < 16; ++i)
        image.m_Data[i] = uint8_t(0x10 + i);
    texture->SetFilterMode(2);
    texture->SetWrapModeV(1);
    texture->SetStoredLightmapFormat(3);
    texture->SetStoredColorSpace(0);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*texture);

    Texture2D* loaded = NewTexture();
    // The reader reports how much it consumed. Equality with the whole input shows that it read
    // the same layout as the writer produced, with nothing left over.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_STREQ("Checker", loaded->GetName());
    EXPECT_EQ(2, loaded->GetWidth());
    EXPECT_EQ(TextureFormat::kRGBA32, loaded->GetTextureFormat());
    EXPECT_EQ(Pixels(*texture), Pixels(*loaded));
    EXPECT_EQ(16u, Pixels(*loaded).size());
    EXPECT_EQ(2, loaded->GetSettings().m_FilterMode);
    EXPECT_EQ(1, loaded->GetSettings().m_WrapV);
    EXPECT_EQ(3, loaded->GetLightmapFormat());
    EXPECT_EQ(0, loaded->GetColorSpace());
    // Reading only fills the object. The upload is a separate step, so a texture fresh from the
    // reader must not claim to be on the device.
    EXPECT_FALSE(loaded->IsUploaded());
    // Writing the loaded texture again and comparing bytes also covers stored fields that have no
    // check of their own above.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*texture, tree, 0);
    const std::string text = DumpTree(tree);
    for (const char* field : {"m_Width", "m_MipCount", "m_IsReadable", "m_TextureSettings", "m_WrapW", "image data", "m_StreamData"})
        EXPECT_NE(std::string::npos, text.find(field)) << field;
    // The second reader follows the tree instead of the fixed field order. Comparing its rewritten
    // bytes with the first output proves that both readers end in the same state.
    Texture2D* viaTree = NewTexture();
    ReadWithTypeTree(*viaTree, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));
}

TEST_F(Texture2DTransferTest, TextureWithoutPixelsWritesAnEmptyImageAndReadsAsAnEmptyBlock)
{
    Texture2D* texture = NewTexture();
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*texture);
    Texture2D* loaded = NewTexture();
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_EQ(0, loaded->GetWidth());
    EXPECT_EQ(1, loaded->GetMipmapCount());
    // The block exists although it has no images. UploadTexture therefore gets past its
    // missing-data error and returns at the zero-size check, which is why the capture below must
    // stay empty.
    ASSERT_NE(nullptr, loaded->GetSharedTextureData());
    EXPECT_EQ(0, loaded->GetSharedTextureData()->m_ImageCount);
    LogTestCapture capture;
    loaded->UploadTexture(false);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_FALSE(loaded->IsUploaded());
}

TEST_F(Texture2DTransferTest, VersionOneReadsTheMipFlagAndOneWrapModeForEveryAxis)
{
    struct Row
    {
        bool mipMap;
        int32_t mipCount;
    };
    // The flag stands for a complete chain, so the count is derived from the size: 64, 32, 16, 8,
    // 4, 2, 1 makes seven levels. Without the flag there is one level.
    for (const Row& row : {Row{true, 7}, Row{false, 1}})
    {
        StoredTexture2D stored = StoredRGBA32(64, 64);
        stored.version = 1;
        stored.m_MipMap = row.mipMap;
        // The stored size has to agree with the flag or the texture would be refused. The full
        // chain has 5461 texels, 21844 bytes, against 16384 for level 0 alone; the next line grows
        // the data to match.
        stored.m_CompleteImageSize = row.mipMap ? ComputeFullMipChainByteSize(64, 64, TextureFormat::kRGBA32) : 64 * 64 * 4;
        stored.imageData.bytes.resize_initialized(size_t(stored.m_CompleteImageSize));
        stored.m_TextureSettings.m_WrapMode = 2;
        const std::vector<uint8_t> bytes = TransferToBytes(stored, false, 0);
        // Version 1 bytes differ from the current layout in the mip field and the wrap modes, so
        // they are read through a tree built from the same stored object, which describes the
        // fields actually present.
        const TypeTree tree = BuildTypeTree(stored, "Texture2D", 0);
        Texture2D* texture = NewTexture();
        ReadWithTypeTree(*texture, tree, bytes);
        EXPECT_EQ(row.mipCount, texture->GetMipmapCount()) << row.mipMap;
        ASSERT_NE(nullptr, texture->GetSharedTextureData());
        EXPECT_EQ(row.mipCount, texture->GetSharedTextureData()->m_MipCount);
        EXPECT_EQ(2, texture->GetSettings().m_WrapU);
        EXPECT_EQ(2, texture->GetSettings().m_WrapV);
        EXPECT_EQ(2, texture->GetSettings().m_WrapW);
        EXPECT_STREQ("Stored", texture->GetName());
    }
}

TEST_F(Texture2DTransferTest, DataOfTheOtherByteOrderIsSwappedPerTexelUnit)
{
    struct Row
    {
        int32_t format;
        int32_t bytesPerPixel;
        std::vector<uint8_t> expected;
    };
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> swapped16 = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15};
    // The unit swapped is the stored element, not the pixel. The two-byte formats swap in pairs,
    // format 6 has 16 bytes per pixel yet swaps in groups of four, and format 4 keeps its bytes as
    // they are.
    const std::vector<Row> rows = {
        {7, 2, swapped16},
        {2, 2, swapped16},
        {13, 2, swapped16},
        {6, 16, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {4, 4, source},
    };
    for (const Row& row : rows)
    {
        StoredTexture2D stored;
        // Each row is a single line of exactly 16 bytes, so the width follows from the pixel size:
        // 8 pixels at two bytes, 1 at sixteen, 4 at four.
        stored.m_Width = 16 / row.bytesPerPixel;
        stored.m_Height = 1;
        stored.m_TextureFormat = row.format;
        stored.m_CompleteImageSize = 16;
        stored.m_ImageCount = 1;
        stored.imageData.bytes.assign(source.data(), source.data() + source.size());
        stored.m_TextureSettings.m_WrapMode = 1;
        stored.version = 2;
        const std::vector<uint8_t> bytes = TransferToBytes(stored, true, 0);
        const TypeTree tree = BuildTypeTree(stored, "Texture2D", 0);
        Texture2D* texture = NewTexture();
        // The option has to match the byte order chosen in TransferToBytes. The width check below
        // would fail first if the plain integers were not swapped, which separates a field error
        // from a texel error.
        ReadWithTypeTree(*texture, tree, bytes, kSwapEndianOption);
        EXPECT_EQ(stored.m_Width, texture->GetWidth()) << row.format;
        EXPECT_EQ(row.expected, Pixels(*texture)) << row.format;
    }
}

TEST_F(Texture2DTransferTest, StreamedUnreadableTextureWithoutImageDataHasNoStorage)
{
    StoredTexture2D stored = StoredRGBA32(4, 4);
    // Empty image data, an unreadable texture and a stream path together describe pixels kept in
    // another file. The stream size of 64 is the 4 x 4 image at four bytes per pixel.
    stored.imageData.bytes.clear();
    stored.m_IsReadable = false;
    stored.m_StreamData.path = "sharedassets0.resS";
    stored.m_StreamData.size = 64;
    const std::vector<uint8_t> bytes = TransferToBytes(stored, false, 0);
    const TypeTree tree = BuildTypeTree(stored, "Texture2D", 0);
    Texture2D* texture = NewTexture();
    texture->SetIsReadable(false);
    ReadWithTypeTree(*texture, tree, bytes);
    ASSERT_NE(nullptr, texture->GetSharedTextureData());
    // The block is still created, only without bytes, so size and format stay available while the
    // pixels are left to the stream.
    EXPECT_EQ(0u, texture->GetSharedTextureData()->GetDataSize());
    EXPECT_STREQ("sharedassets0.resS", texture->GetStreamData().path.c_str());
    EXPECT_EQ(4, texture->GetWidth());

    // Kept inside the object (transfer option bit 24), the same texture gets storage.
    Texture2D* kept = NewTexture();
    kept->SetIsReadable(false);
    ReadWithTypeTree(*kept, tree, bytes, 1u << 24);
    ASSERT_NE(nullptr, kept->GetSharedTextureData());
    // The block allocates four bytes more than the image needs, 68 for an image of 64, so the
    // surplus is taken off before comparing.
    EXPECT_EQ(64u, kept->GetSharedTextureData()->GetDataSize() - 4);
}

TEST_F(Texture2DTransferTest, StoredSizesTheStorageCannotHoldAreRefused)
{
    struct Row
    {
        const char* what;
        int32_t imageSize;
        int32_t mipCount;
        int32_t width;
        int32_t format;
        size_t imageBytes;
    };
    // Every row departs from a valid 4 x 4 texture with one level of 64 bytes. 80 bytes do not fit
    // one image of 64, 32 bytes are less than level 0 needs, and a 4 x 4 chain ends after three
    // levels, so nine is too many. The second row shortens the data too, so that only the image
    // size is wrong.
    const Row rows[] = {
        {"image data larger than the images", 64, 1, 4, 4, 80},
        {"image size below the chain", 32, 1, 4, 4, 32},
        {"mip count past the chain", 64, 9, 4, 4, 64},
        {"negative width", 64, 1, -4, 4, 64},
        {"unknown format", 64, 1, 4, 9999, 64},
    };
    for (const Row& row : rows)
    {
        StoredTexture2D stored = StoredRGBA32(4, 4);
        stored.m_CompleteImageSize = row.imageSize;
        stored.m_MipCount = row.mipCount;
        stored.m_Width = row.width;
        stored.m_TextureFormat = row.format;
        stored.imageData.bytes.resize_initialized(row.imageBytes);
        const std::vector<uint8_t> bytes = TransferToBytes(stored, false, 0);
        Texture2D* texture = NewTexture();
        LogTestCapture capture;
        // A refused texture is still read to its end, so the refusal does not depend on stopping
        // early, and plain fields such as the name checked below survive.
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*texture, bytes)) << row.what;
        EXPECT_EQ(nullptr, texture->GetSharedTextureData()) << row.what;
        // An assertion and not an expectation, because the next line indexes the captured entry.
        // The instance ID ties the message to the refused object.
        ASSERT_EQ(1u, capture.listened.size()) << row.what;
        EXPECT_EQ(texture->GetInstanceID(), capture.listened[0].instanceID);
        EXPECT_STREQ("Stored", texture->GetName());
        // Nothing to upload, said once, and never a crash.
        texture->UploadTexture(false);
        EXPECT_FALSE(texture->IsUploaded());
    }
}

TEST_F(Texture2DTransferTest, EveryTruncationOfAStoredTextureReadsWithoutCrashing)
{
    StoredTexture2D stored = StoredRGBA32(4, 4);
    // m_StreamData is transferred last; a non-empty path gives the cuts string content to land in
    // as well.
    stored.m_StreamData.path = "x";
    const std::vector<uint8_t> bytes = TransferToBytes(stored, false, 0);
    LogTestCapture capture;
    // Starts with no bytes at all and stops one byte short of the full texture. The messages are
    // captured but not checked, since their number depends on where the cut falls.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        Texture2D* texture = NewTexture();
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        ReadWithStreamTransfer(*texture, part);
        // No block is an acceptable result, but an existing one must hold all the images it
        // claims, since later code walks the images by these two fields. The product is taken in
        // 64 bits because damaged fields could overflow 32.
        if (const SharedTextureData* block = texture->GetSharedTextureData())
            EXPECT_LE(int64_t(block->m_ImageSize) * block->m_ImageCount, int64_t(block->GetDataSize())) << cut;
    }
}
