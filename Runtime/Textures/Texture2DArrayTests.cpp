// Texture2DArray over the recording device, where it differs from the cubemap array: the slice
// limits, slice access by element, the 2D array upload and its stored sizes.
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Runs arrays against the recording device of the base fixture, so that refusals are checked
    // by their log texts and uploads by the recorded calls. SetUp turns on 2D array support and
    // fixes the slice limit at 256, which the expected messages quote. Arrays come from NewArray,
    // and the fixture owns them until TearDown.
    class Texture2DArrayTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            m_Device.EditCaps().shaderCaps |= kShaderRequire2DArray;
            m_Device.EditCaps().maxTextureArraySlices = 256;
        }
        void TearDown() override
        {
            // The arrays go before the base fixture is taken down, as they were made on top of its
            // set-up.
            for (Object* object : m_Arrays)
                DeleteObject(object);
            Texture2DDeviceTest::TearDown();
        }
        Texture2DArray* NewArray()
        {
            Texture2DArray* array = static_cast<Texture2DArray*>(
                ProduceObject(&kTypeRecordTexture2DArray, &kTypeRecordTexture2DArray, 0, kMemTexture, kCreateObjectDefault));
            m_Arrays.push_back(array);
            return array;
        }
        std::vector<Object*> m_Arrays;
    };

}

TEST_F(Texture2DArrayTest, SliceLimitsSizeAndTheTooLargeRefusal)
{
    Texture2DArray* array = NewArray();
    LogTestCapture capture;
    EXPECT_FALSE(array->InitTexture(4, 4, 0, 4, false));
    EXPECT_FALSE(array->InitTexture(4, 4, 257, 4, false));
    EXPECT_FALSE(array->InitTexture(4, 0, 1, 4, false));
    // Each side is within 16384 and 3 slices are within 256, so only the total can refuse this:
    // 16384 * 16384 * 3 is 805,306,368 texels.
    EXPECT_FALSE(array->InitTexture(16384, 16384, 3, 20, false));
    EXPECT_EQ((std::vector<std::string>{"Texture2DArray has out of range depth (got 0 max supported 256)",
                  "Texture2DArray has out of range depth (got 257 max supported 256)",
                  "Texture2DArray has out of range height (got 0 max supported 16384)",
                  "Texture2DArray is too large; only support up to 2GB sizes"}),
        capture.ListenedTexts());
    // None of the four refusals may leave a block behind.
    EXPECT_EQ(nullptr, array->GetData().data);

    ASSERT_TRUE(array->InitTexture(8, 4, 3, 4, true));
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(4, array->GetMipmapCount());
    EXPECT_EQ(5, array->GetDimension());
    EXPECT_EQ(3, array->GetImageCount());
    float x = 0, y = 0;
    array->GetTexelSize(x, y);
    // One texel is 1/8 of the width and 1/4 of the height.
    EXPECT_FLOAT_EQ(0.125f, x);
    EXPECT_FLOAT_EQ(0.25f, y);
}

TEST_F(Texture2DArrayTest, SlicesUploadTogetherAndRoundTripThroughTheStoredForm)
{
    Texture2DArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(8, 4, 3, 4, false));
    std::vector<ColorRGBA32> pixels(32, ColorRGBA32(9, 8, 7, 6));
    {
        LogTestCapture capture;
        // Both indices are the first ones past the end: slices run from 0 to 2, and without mip
        // maps level 0 is the only one.
        array->SetPixels32(pixels.data(), 32, 3, 0);
        array->SetPixels32(pixels.data(), 32, 0, 1);
        EXPECT_EQ((std::vector<std::string>{"Invalid Texture2DArray array element (has 3 elements, got index 3)",
                      "Invalid Texture2DArray mip level (has 1 mips, got mip 1)"}),
            capture.ListenedTexts());
    }
    // Only slice 2 is written; the check of slice 1 below relies on the others keeping their
    // initial fill.
    array->SetPixels32(pixels.data(), 32, 2, 0);
    m_Device.ClearLog();
    array->Apply(false);
    // 128 is the size of one slice, 8 * 4 * 4 bytes, followed by width, height and the 3 slices. A
    // single call shows that the slices are not uploaded one by one.
    EXPECT_EQ((std::vector<std::string>{"UploadTexture2DArray(" + std::to_string(array->GetOwnTextureID()) + ", 128, 8, 4, 3, " +
                  std::to_string(TextureFormatToDeviceFormat(4, 0)) + ", 1, 0)"}),
        m_Device.CallsStartingWith("UploadTexture2DArray("));

    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*array);
    Texture2DArray* loaded = NewArray();
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_EQ(4, loaded->GetHeight());
    EXPECT_EQ(3, loaded->GetDepth());
    ColorRGBA32 read[32];
    ASSERT_TRUE(loaded->GetPixels32(32, read, 2, 0));
    // Blue is 7 in the last pixel of slice 2 and still 255 in slice 1, so the slices came back at
    // their own offsets.
    EXPECT_EQ(7, read[31].b);
    ASSERT_TRUE(loaded->GetPixels32(32, read, 1, 0));
    EXPECT_EQ(255, read[31].b);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*array, tree, 0);
    const std::string dump = DumpTree(tree);
    EXPECT_TRUE(NamesAppearInOrder(dump, {"m_Width", "m_Height", "m_Depth", "m_Format", "m_MipCount", "m_DataSize",
        "m_TextureSettings", "m_ColorSpace", "m_IsReadable", "m_StreamData"})) << dump;
    // Reading by the generated tree has to give the same array as the direct read, shown by
    // writing it again and comparing the bytes.
    Texture2DArray* viaTree = NewArray();
    ReadWithTypeTree(*viaTree, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));
}
