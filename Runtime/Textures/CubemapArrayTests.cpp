// CubemapArray over the recording device: the ordered creation checks, the 2 GiB limit through an
// allocator that answers for sizes no build allocates, face access, readability and unloading,
// the compressed mip rule, the whole-block upload and the stored form with its size checks.
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

    // The allocator the 2 GiB tests install: it records the size asked for and answers with a
    // small stand-in buffer (or nothing), since neither build can hold the real block.
    size_t s_AskedBytes = 0;
    bool s_Answer = true;
    // Only the address counts. An array holding this buffer believes it has about 2 GB, so a test
    // must not read, write or upload its pixels.
    uint8_t s_StandIn[64];
    uint8_t* StandInAllocate(size_t bytes)
    {
        // Recorded before answering, so a refused request still shows how much was asked for.
        s_AskedBytes = bytes;
        return s_Answer ? s_StandIn : nullptr;
    }
    // Nothing to free: the buffer is static.
    void StandInFree(uint8_t*, size_t) {}

    // Turns on array support with a known slice limit, and owns the arrays the tests make, so a
    // test does not delete them itself.
    class CubemapArrayTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            GraphicsCaps& caps = m_Device.EditCaps();
            caps.shaderCaps |= kShaderRequireCubeArray | kShaderRequire2DArray;
            // The limit messages depend on this value: 2048 / 6 rounds down to 341 cubemaps.
            caps.maxTextureArraySlices = 2048;
        }
        void TearDown() override
        {
            // The arrays go before the base fixture is torn down, while the recording device is
            // still in place.
            for (Object* object : m_Arrays)
                DeleteObject(object);
            SetTextureArrayAllocator(nullptr, nullptr);
            Texture2DDeviceTest::TearDown();
        }
        CubemapArray* NewArray()
        {
            CubemapArray* array = static_cast<CubemapArray*>(
                ProduceObject(&kTypeRecordCubemapArray, &kTypeRecordCubemapArray, 0, kMemTexture, kCreateObjectDefault));
            m_Arrays.push_back(array);
            return array;
        }
        std::vector<Object*> m_Arrays;
    };
}

TEST_F(CubemapArrayTest, CreationChecksRunInOrderAndARefusalChangesNothing)
{
    struct Row
    {
        bool supported;
        int32_t width, height, count, format;
        const char* message;
    };
    // Each row spoils one thing and keeps the rest valid, so the message shows which check
    // refused.
    const Row rows[] = {
        {false, 4, 4, 1, 4, "TextureCubeArray is not supported on this platform/GPU"},
        {true, 4, 4, 1, 37, "Invalid texture format (37) for TextureCubeArray"},
        {true, 0, 4, 1, 4, "TextureCubeArray has out of range width (got 0 max supported 16384)"},
        {true, 16385, 4, 1, 4, "TextureCubeArray has out of range width (got 16385 max supported 16384)"},
        {true, 4, 16385, 1, 4, "TextureCubeArray has out of range height (got 16385 max supported 16384)"},
        {true, 4, 4, 0, 4, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {true, 4, 4, 342, 4, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
    };
    for (const Row& row : rows)
    {
        CubemapArray* array = NewArray();
        // A small valid array comes first; its block address, width and count are what the refusal
        // must leave alone.
        ASSERT_TRUE(array->InitTexture(2, 2, 1, 4, false));
        const uint8_t* block = array->GetData().data;
        if (!row.supported)
            m_Device.EditCaps().shaderCaps &= ~uint32_t(kShaderRequireCubeArray);
        LogTestCapture capture;
        EXPECT_FALSE(array->InitTexture(row.width, row.height, row.count, row.format, true));
        // Support is put back at once, so that the next row can create its starting array.
        m_Device.EditCaps().shaderCaps |= kShaderRequireCubeArray;
        // Comparing the whole list also proves that no later check reported after the first
        // refusal.
        EXPECT_EQ(std::vector<std::string>{row.message}, capture.ListenedTexts());
        EXPECT_EQ(array->GetInstanceID(), capture.listened[0].instanceID);
        EXPECT_EQ(2, array->GetWidth());
        EXPECT_EQ(1, array->GetCubemapCount());
        EXPECT_EQ(block, array->GetData().data);
    }
}

TEST_F(CubemapArrayTest, TwoGigabyteLimitAndAFailedAllocationKeepTheOldArray)
{
    // 2400 slices allow 400 cubemaps, so the count check is not what refuses 65 below.
    m_Device.EditCaps().maxTextureArraySlices = 400 * 6;
    CubemapArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(8, 8, 2, 5, true));
    const uint8_t* oldBlock = array->GetData().data;
    SetTextureArrayAllocator(StandInAllocate, StandInFree);

    // 64 cubemaps of 1024 x 1024 RGBA32 with mips: 5,592,404 bytes a face, 2,147,483,136 in all.
    s_Answer = false;
    s_AskedBytes = 0;
    EXPECT_FALSE(array->InitTexture(1024, 1024, 64, 4, true));
    // 5,592,404 * 6 * 64 is 512 bytes short of 2^31, so the size passes the limit and the
    // allocator is asked. The refusal therefore comes from the allocation.
    EXPECT_EQ(2147483136u, s_AskedBytes);
    EXPECT_EQ(oldBlock, array->GetData().data);
    EXPECT_EQ(8, array->GetWidth());
    EXPECT_EQ(2, array->GetCubemapCount());
    EXPECT_EQ(5, array->GetFormat());
    // The old 8 x 8 chain: 8, 4, 2, 1.
    EXPECT_EQ(4, array->GetMipmapCount());

    {
        LogTestCapture capture;
        s_AskedBytes = 0;
        // One cubemap more makes 2,181,037,560 bytes, past 2^31.
        EXPECT_FALSE(array->InitTexture(1024, 1024, 65, 4, true));
        // Still zero, so the limit is checked before the allocator is called.
        EXPECT_EQ(0u, s_AskedBytes);
        EXPECT_EQ((std::vector<std::string>{"TextureCubeArray is too large; only support up to 2GB sizes"}), capture.ListenedTexts());
        EXPECT_EQ(oldBlock, array->GetData().data);
        EXPECT_EQ(8, array->GetWidth());
        EXPECT_EQ(4, array->GetMipmapCount());
    }

    s_Answer = true;
    EXPECT_TRUE(array->InitTexture(1024, 1024, 64, 4, true));
    EXPECT_EQ(s_StandIn, array->GetData().data);
    EXPECT_EQ(5592404u, array->GetData().imageSize);
    // From 1024 down to 1 there are eleven levels.
    EXPECT_EQ(11, array->GetMipmapCount());
    EXPECT_EQ(64, array->GetCubemapCount());
    // The stand-in goes back through the allocator that gave it.
    array->DiscardData();
    SetTextureArrayAllocator(nullptr, nullptr);
}

TEST_F(CubemapArrayTest, FaceAccessChecksFacesElementsMipsAndCounts)
{
    CubemapArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, 4, true));
    // One pixel more than a 4 x 4 face holds, so the call with 17 reads valid memory and is wrong
    // only in its count.
    std::vector<ColorRGBA32> pixels(17, ColorRGBA32(10, 20, 30, 40));
    LogTestCapture capture;
    array->SetPixels32(pixels.data(), 16, -1, 0, 0);
    array->SetPixels32(pixels.data(), 16, 6, 0, 0);
    array->SetPixels32(pixels.data(), 16, 0, 2, 0);
    array->SetPixels32(pixels.data(), 16, 0, 0, 3);
    array->SetPixels32(pixels.data(), 17, 0, 0, 0);
    ColorRGBAf small[15];
    // One short of the 16 texels in the top level.
    EXPECT_FALSE(array->GetPixels(15, small, 0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"Invalid CubemapArray face -1", "Invalid CubemapArray face 6",
                  "Invalid CubemapArray array element (has 2 elements, got index 2)", "Invalid CubemapArray mip level (has 3 mips, got mip 3)",
                  "SetPixels32 called with invalid number of pixels in the array",
                  "GetPixels called with insufficient pixel buffer size (15), must be at least 4x4"}),
        capture.ListenedTexts());

    // Face 5 of cubemap 1, level 1: the 2 x 2 block lands there and nowhere else.
    array->SetPixels32(pixels.data(), 4, 5, 1, 1);
    // Larger than the four texels of level 1: reading needs only enough room, whereas SetPixels32
    // refused a count that was too large.
    ColorRGBA32 read[20];
    ASSERT_TRUE(array->GetPixels32(20, read, 5, 1, 1));
    EXPECT_EQ(30, read[3].b);
    // The neighbouring face was never written and still reads 255, so the write did not spill
    // over.
    ASSERT_TRUE(array->GetPixels32(20, read, 4, 1, 1));
    EXPECT_EQ(255, read[3].b);
    // Channels of 0 and 1 survive the trip through 8-bit storage exactly, which allows the exact
    // comparison below.
    ColorRGBAf colors[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1)};
    array->SetPixels(colors, 4, 0, 0, 1);
    ColorRGBAf back[4];
    ASSERT_TRUE(array->GetPixels(4, back, 0, 0, 1));
    EXPECT_EQ(1.0f, back[2].b);
}

TEST_F(CubemapArrayTest, UploadHandsTheWholeBlockAndAnUnreadableArrayStaysOnTheDevice)
{
    CubemapArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, 4, true));
    m_Device.ClearLog();
    array->Apply(true);
    const std::string id = std::to_string(array->GetOwnTextureID());
    // The device is given two cubemaps, not twelve faces, then the device format and the three
    // levels of a 4 x 4 face.
    EXPECT_EQ((std::vector<std::string>{"UploadTextureCubeArray(" + id + ", " + std::to_string(array->GetData().imageSize) + ", 4, 4, 2, " +
                  std::to_string(TextureFormatToDeviceFormat(4, 0)) + ", 3, 0)"}),
        m_Device.CallsStartingWith("UploadTextureCubeArray("));
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_EQ(array, Texture::FindTextureByID(array->GetOwnTextureID()));

    array->MakeNoLongerReadable();
    // With the readable flag off, the array has no CPU block left after this Apply.
    array->Apply(false);
    EXPECT_EQ(nullptr, array->GetData().data);
    {
        LogTestCapture capture;
        ColorRGBAf out[16];
        EXPECT_FALSE(array->GetPixels(16, out, 0, 0, 0));
        EXPECT_EQ((std::vector<std::string>{"CubemapArray has no data"}), capture.ListenedTexts());
    }
    m_Device.ClearLog();
    // Without a CPU copy the array could not be uploaded again, so an ordinary unload leaves it on
    // the device; passing true removes it anyway.
    array->UnloadFromDevice(false);
    EXPECT_TRUE(array->IsUploaded());
    EXPECT_TRUE(m_Device.CallsStartingWith("DeleteTexture").empty());
    array->UnloadFromDevice(true);
    EXPECT_FALSE(array->IsUploaded());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("DeleteTexture").size());

    // A compressed array reports the mip rule and still uploads.
    CubemapArray* compressed = NewArray();
    ASSERT_TRUE(compressed->InitTexture(8, 8, 1, 10, true));
    LogTestCapture capture;
    m_Device.ClearLog();
    // Asks for a mip rebuild, which a compressed format cannot have. The upload must follow
    // regardless.
    compressed->Apply(true);
    EXPECT_EQ((std::vector<std::string>{"Rebuilding mipmaps of compressed CubemapArray textures is not supported"}), capture.ListenedTexts());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("UploadTextureCubeArray(").size());
}

TEST_F(CubemapArrayTest, StoredFormRoundTripsAndRefusesSizesThatDoNotDescribeTheBlock)
{
    CubemapArray* array = NewArray();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, 4, true));
    std::vector<ColorRGBA32> pixels(16, ColorRGBA32(1, 2, 3, 4));
    // Marks one face away from the start, image 1 * 6 + 3 = 9, so a wrong face order or offset
    // would show after loading.
    array->SetPixels32(pixels.data(), 16, 3, 1, 0);
    array->SetWrapModeV(1);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*array);
    CubemapArray* loaded = NewArray();
    // The reader has to consume exactly the bytes that were written.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_EQ(2, loaded->GetCubemapCount());
    EXPECT_EQ(3, loaded->GetMipmapCount());
    EXPECT_EQ(1, loaded->GetSettings().m_WrapV);
    ColorRGBA32 read[16];
    ASSERT_TRUE(loaded->GetPixels32(16, read, 3, 1, 0));
    EXPECT_EQ(3, read[15].b);
    // Writing the loaded array again compares every stored field, including those not checked one
    // by one.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*array, tree, 0);
    const std::string dump = DumpTree(tree);
    EXPECT_TRUE(NamesAppearInOrder(dump, {"m_Width", "m_CubemapCount", "m_Format", "m_MipCount", "m_DataSize", "m_TextureSettings",
        "m_ColorSpace", "m_IsReadable", "m_StreamData"})) << dump;
    // The same bytes are also read by following the type tree, which must describe the layout the
    // writer used.
    CubemapArray* viaTree = NewArray();
    ReadWithTypeTree(*viaTree, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));

    struct Row
    {
        const char* what;
        size_t field;
        uint32_t value;
    };
    // The name "" takes 4 bytes, the fallback fields 8: width at 12, count 16, format 20, mips 24, data size 28.
    const Row rows[] = {
        {"count times six past 32 bits", 16, 0x40000000u},
        {"stored data size off the chain", 28, 1000u},
        {"mip count past the chain", 24, 9u},
        {"unknown format", 20, 99u},
        // After the settings, the colour space and the readable flag: the image data's own count.
        {"image data shorter than its images", 64, array->GetData().dataSize - 16},
    };
    // The undamaged block is twelve faces of 84 bytes, 1008 in all, with three levels. So 1000
    // bytes or nine levels cannot match, and the last row claims 992. Each row changes one 32-bit
    // field in a fresh copy.
    for (const Row& row : rows)
    {
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[row.field], &row.value, 4);
        CubemapArray* target = NewArray();
        LogTestCapture capture;
        ReadWithStreamTransfer(*target, damaged);
        EXPECT_EQ(nullptr, target->GetData().data) << row.what;
        // A shortened block also leaves the reader before the bytes it skips: it may report that too.
        ASSERT_FALSE(capture.listened.empty()) << row.what;
        EXPECT_EQ("CubemapArray stored sizes do not describe its image data: the pixels are not read", capture.ListenedTexts()[0]) << row.what;
        m_Device.ClearLog();
        // With its pixels refused, the array has nothing to upload and must not call the device.
        target->UploadTexture();
        EXPECT_TRUE(m_Device.CallsStartingWith("UploadTextureCubeArray(").empty());
    }
}
