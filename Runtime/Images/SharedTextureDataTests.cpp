// The pixel block: storage with its spare pixel and fill, external bytes, level views and the
// reference count that frees it.
#include "Runtime/Images/SharedTextureData.h"

#include <gtest/gtest.h>

#include <cstdint>

// Covers block storage: the spare pixel, the fill and the refusal of a byte count that does not
// fit 32 bits.
TEST(SharedTextureData, AllocateSizesTheChainWithOneSparePixelOutsideBlockFormats)
{
    SharedTextureData* rgba = NewSharedTextureData(kMemTexture);
    // Three levels of a 4 x 4 RGBA32 image take 64 + 16 + 4 = 84 bytes; the spare pixel adds 4,
    // which makes 88.
    ASSERT_TRUE(rgba->Allocate(kMemTexture, 4, 4, TextureFormat::kRGBA32, 84, 1, 3, true, true));
    EXPECT_EQ(88u, rgba->GetDataSize());
    // The loop runs to the full data size, so the spare pixel must carry the fill byte too.
    for (size_t i = 0; i < rgba->GetDataSize(); ++i)
        ASSERT_EQ(0xCD, rgba->GetData()[i]) << i;
    EXPECT_EQ(1, rgba->m_RefCount.load());

    SharedTextureData* dxt = NewSharedTextureData(kMemTexture);
    // One 4 x 4 DXT1 block is 8 bytes, and a block-compressed format gets no spare pixel.
    ASSERT_TRUE(dxt->Allocate(kMemTexture, 4, 4, TextureFormat::kDXT1, 8, 1, 1, false, true));
    EXPECT_EQ(8u, dxt->GetDataSize());

    // Counted in 64 bits: an image count that overflows 32 bits is refused with no bytes.
    SharedTextureData* huge = NewSharedTextureData(kMemTexture);
    // 0x40000000 x 4 is exactly 2^32, which would wrap to 0 in 32 bits and pass for a tiny
    // request.
    EXPECT_FALSE(huge->Allocate(kMemTexture, 4, 4, TextureFormat::kRGBA32, 0x40000000, 4, 1, false, true));
    EXPECT_EQ(0u, huge->GetDataSize());
    ReleaseSharedTextureData(rgba);
    ReleaseSharedTextureData(dxt);
    ReleaseSharedTextureData(huge);
}

TEST(SharedTextureData, ViewsOfLevelsAndImagesStartWhereTheChainSaysAndRefuseBlockFormats)
{
    SharedTextureData* block = NewSharedTextureData(kMemTexture);
    // Each image has 88 bytes: 84 for levels 0 to 2 and four more, which the 1 x 1 view of level 3
    // occupies.
    ASSERT_TRUE(block->Allocate(kMemTexture, 4, 4, TextureFormat::kRGBA32, 88, 2, 3, false, true));
    ImageBuffer view = {};
    ASSERT_TRUE(block->GetImage(view, 0, 3));
    EXPECT_EQ(1, view.m_Width);
    EXPECT_EQ(1, view.m_Height);
    EXPECT_EQ(block->GetData() + 84, view.m_Data);
    ASSERT_TRUE(block->GetImage(view, 1, 1));
    // Image 1 starts at byte 88 and its level 1 follows the 64 bytes of level 0; a row there is 2
    // pixels x 4 bytes.
    EXPECT_EQ(block->GetData() + 88 + 64, view.m_Data);
    EXPECT_EQ(8, view.m_RowBytes);
    // With two images, index 2 is the first one outside the block.
    EXPECT_FALSE(block->GetImage(view, 2, 0));
    EXPECT_EQ(nullptr, block->GetImageView(5, 0).m_Data);

    SharedTextureData* dxt = NewSharedTextureData(kMemTexture);
    dxt->Allocate(kMemTexture, 4, 4, TextureFormat::kDXT5, 16, 1, 1, false, true);
    // This block does have bytes, so the refusal comes from its format alone.
    EXPECT_FALSE(dxt->GetImage(view, 0, 0));
    SharedTextureData* empty = NewSharedTextureData(kMemTexture);
    EXPECT_FALSE(empty->GetImage(view, 0, 0));
    EXPECT_TRUE(empty->HasSameLayout(*empty));
    EXPECT_FALSE(empty->HasSameLayout(*block));
    ReleaseSharedTextureData(block);
    ReleaseSharedTextureData(dxt);
    ReleaseSharedTextureData(empty);
}

TEST(SharedTextureData, ExternalBytesAreNeverFreedAndTheLastHolderFreesTheBlock)
{
    // The bytes live on the stack, so a release that tried to free them would hand the allocator
    // memory it never gave out.
    uint8_t bytes[32] = {};
    SharedTextureData* external = NewSharedTextureData(kMemTexture);
    external->InitExternal(kMemTexture, 2, 2, TextureFormat::kRGBA32, 16, 2, 1, bytes);
    EXPECT_EQ(bytes, external->GetData());
    // 16 x 2 bytes exactly: external data gets no spare pixel.
    EXPECT_EQ(32u, external->GetDataSize());
    RetainSharedTextureData(external);
    EXPECT_EQ(2, external->m_RefCount.load());
    ReleaseSharedTextureData(external);
    EXPECT_EQ(1, external->m_RefCount.load());
    // Drops the last reference, so the block must not be touched after this line.
    ReleaseSharedTextureData(external);
    ReleaseSharedTextureData(nullptr);

    SharedTextureData* owned = NewSharedTextureData(kMemTextureCache);
    // The label differs from the constructor's default, so a clone that failed to carry it over
    // would be caught below.
    owned->Allocate(kMemTextureCache, 2, 2, TextureFormat::kRGBA32, 16, 1, 1, true, true);
    SharedTextureData* copy = CloneSharedTextureData(*owned);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(owned->GetData(), copy->GetData());
    EXPECT_TRUE(copy->HasSameLayout(*owned));
    EXPECT_EQ(kMemTextureCache, copy->m_Label);
    EXPECT_EQ(1, copy->m_RefCount.load());
    ReleaseSharedTextureData(owned);
    ReleaseSharedTextureData(copy);
}

TEST(SharedTextureData, BlitFillsAnImageFromTheChosenImageAndRefusesAnEmptyBlock)
{
    // This block is on the stack and must not go through ReleaseSharedTextureData, which would
    // also free the block itself.
    SharedTextureData block;
    ASSERT_TRUE(block.Allocate(kMemTexture, 2, 2, TextureFormat::kRGBA32, 16, 2, 1, false, true));
    // Image 0 becomes all 10 and image 1 all 20, so the copied value tells which image was read.
    for (int i = 0; i < 32; ++i)
        block.GetData()[i] = uint8_t(i < 16 ? 10 : 20);
    uint8_t pixels[16] = {};
    ImageBuffer destination;
    destination.InitWithData(2, 2, 8, TextureFormat::kRGBA32, pixels);
    ASSERT_TRUE(block.BlitToImage(destination, 0, false, 1));
    for (uint8_t value : pixels)
        EXPECT_EQ(20, value);
    EXPECT_FALSE(block.BlitToImage(destination, 0, false, 2));

    SharedTextureData empty;
    empty.Init(kMemTexture);
    EXPECT_FALSE(empty.BlitToImage(destination, 0, false, 0));
}
