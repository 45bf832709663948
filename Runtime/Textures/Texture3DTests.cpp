// Texture3D over the recording device: the ordered creation checks and sizes, whole-level pixel
// access with its messages, mip rebuilding, the upload with its capability and readability rules,
// the streamed request, and the stored form in both versions.
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/Texture2DTransferTestSupport.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The older stored layout, written by our own writer: a mip flag in place of the count.
    struct StoredTexture3DVersion1
    {
        EngineString m_Name{kMemTempAlloc};
        // The defaults describe an 8x8x2 volume in format 4, at four bytes a texel.
        // VersionOneReadsTheMipFlag sets just the mip flag, the data size and the bytes, so its
        // size arithmetic depends on these values.
        int32_t m_ForcedFallbackFormat = 4;
        bool m_DownscaleFallback = false;
        int32_t m_Width = 8, m_Height = 8, m_Depth = 2, m_Format = 4;
        bool m_MipMap = false;
        uint32_t m_DataSize = 0;
        StoredTextureSettings m_TextureSettings;
        bool m_IsReadable = true;
        TypelessData imageData;
        StreamingInfo m_StreamData;

        static const char* GetTypeString() { return "Texture3D"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version belongs to the layout: it is recorded together with the fields, so a
            // reader can tell the one with the flag from the one with the count.
            transfer.SetVersion(1);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
            transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
            // A bool takes one byte, so the padding brings the next integer back to a multiple of
            // four. Leaving it out would shift the fields that follow against a reader that aligns
            // here.
            transfer.Align();
            transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
            transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
            transfer.Transfer(m_Depth, "m_Depth", kNotEditableMask);
            transfer.Transfer(m_Format, "m_Format");
            // One byte and its padding take the four bytes that the count fills in the newer form,
            // so a wrong reading would not show up as a shifted field but as a wrong number of
            // levels.
            transfer.Transfer(m_MipMap, "m_MipMap");
            transfer.Align();
            transfer.Transfer(m_DataSize, "m_DataSize", kNotEditableMask);
            transfer.Transfer(m_TextureSettings, "m_TextureSettings");
            transfer.Transfer(m_IsReadable, "m_IsReadable");
            transfer.Align();
            transfer.Transfer(imageData, "image data", kHideInEditorMask);
            transfer.Transfer(m_StreamData, "m_StreamData");
        }
    };

    class Texture3DTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            // Set after the base fixture is ready, since it edits that fixture's device. Tests
            // that need a device without 3D textures turn it off themselves.
            m_Device.EditCaps().has3DTextures = true;
        }
        void TearDown() override
        {
            // Volumes are deleted before the base fixture is torn down, the reverse of the set-up
            // order, so anything their destruction asks of the device still finds it.
            for (Object* object : m_Volumes)
                DeleteObject(object);
            Texture2DDeviceTest::TearDown();
        }
        // Produces an empty volume and records it for TearDown, which deletes it. A test must
        // therefore not delete the pointer itself. No size or pixels exist until InitTexture or a
        // read supplies them.
        Texture3D* NewVolume()
        {
            Texture3D* volume =
                static_cast<Texture3D*>(ProduceObject(&kTypeRecordTexture3D, &kTypeRecordTexture3D, 0, kMemTexture, kCreateObjectDefault));
            m_Volumes.push_back(volume);
            return volume;
        }
        std::vector<Object*> m_Volumes;
    };
}

TEST_F(Texture3DTest, CreationChecksRunInOrderAndARefusalChangesNothing)
{
    struct Case
    {
        // The format is a plain integer so that a row can hold a value such as 99 that names no
        // format. The npot value goes into the device caps before the call: 0 makes 6x4x4 fail,
        // while 2 lets 2049x1x1 pass on to the range check.
        int32_t w, h, d, format, npot;
        bool mips;
        const char* message;
        int line;
    } kCases[] = {
        {6, 4, 4, 5, 0, false, "NPOT Texture3D is not supported (6x4x4)", 109},
        {4, 4, 4, 99, 2, false, "Invalid texture format (99) for Texture3D", 114},
        {8, 8, 8, 12, 2, false, "Texture3D does not support compressed formats (format 12)", 119},
        {2049, 1, 1, 5, 2, false, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)", 126},
        {4, -2, 1, 5, 2, false, "Texture3D has out of range width / height / depth (4x-2x1, max allowed 2048)", 126},
        {2048, 2048, 2048, 20, 2, false, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed", 140},
    };
    Texture3D* volume = NewVolume();
    // This small volume is the state that has to survive every refusal below.
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, TextureFormat::kRGBA32, false));
    // Keeping the address shows more than equal contents would: a refused call may not even have
    // replaced the block.
    const uint8_t* kept = volume->GetImageData();
    for (const Case& c : kCases)
    {
        m_Device.EditCaps().npotSupport = c.npot;
        // Declared inside the loop so that each row starts with an empty list and entry 0 belongs
        // to its own call.
        LogTestCapture capture;
        EXPECT_FALSE(volume->InitTexture(c.w, c.h, c.d, TextureFormat(c.format), c.mips));
        // Fatal on a mismatch, because the checks after it index the first entry.
        ASSERT_EQ(1u, capture.listened.size()) << c.message;
        EXPECT_EQ(c.message, capture.ListenedTexts()[0]);
        EXPECT_EQ(c.line, capture.listened[0].line);
        EXPECT_EQ(volume->GetInstanceID(), capture.listened[0].instanceID);
        EXPECT_EQ(kept, volume->GetImageData());
        EXPECT_EQ(2, volume->GetDepth());
    }
}

TEST_F(Texture3DTest, LevelsHoldTheirSlicesAfterEachOther)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(32, 16, 8, TextureFormat::kARGB32, true));
    // The largest side sets the chain: 32, 16, 8, 4, 2, 1 gives six levels, with the shorter sides
    // held at 1 once they get there.
    EXPECT_EQ(6, volume->GetMipmapCount());
    // Depth halves along with width and height: 4096 + 512 + 64 + 8 + 2 + 1 = 4683 texels, times 4
    // bytes = 18732.
    EXPECT_EQ(18732u, volume->GetDataSize());
    EXPECT_EQ(8, volume->GetImageCount());
    // Runs four bytes past the reported size: the block has spare bytes behind the pixels, and
    // they carry the same fill value.
    for (uint32_t i = 0; i < volume->GetDataSize() + 4; ++i)
        ASSERT_EQ(0xCD, volume->GetImageData()[i]);

    Texture3D* small = NewVolume();
    ASSERT_TRUE(small->InitTexture(4, 4, 4, TextureFormat::kRGBA32, true));
    // Level 0 takes 4 x 4 x 4 x 4 = 256 bytes, so level 1 starts at 256 and its 2x2x2 texels take
    // 32. Reading nines back proves where the level lies.
    std::memset(small->GetImageData() + 256, 9, 32);
    ColorRGBA32 level1[8];
    small->GetPixels32(level1, 1);
    for (const ColorRGBA32& c : level1)
        EXPECT_EQ(9, c.r);

    // A whole level written, then every level below rebuilt from level 0.
    std::vector<ColorRGBAf> colors(64, ColorRGBAf(1.0f, 0.0f, 0.5f, 1.0f));
    // The count must match the whole level, 4 x 4 x 4 = 64.
    EXPECT_TRUE(small->SetPixels(64, colors.data(), 0));
    small->RebuildMipMaps();
    ColorRGBAf top[1];
    // Level 2 is the single texel at the end of the chain. It was not touched by the writes above,
    // so its colour can only come from the rebuild.
    small->GetPixels(top, 2);
    EXPECT_FLOAT_EQ(1.0f, top[0].r);
    // Averaging a uniform colour keeps it, but 0.5 has no exact 8-bit value, hence the tolerance
    // of one step. The red 1.0 is stored as 255 and comes back exactly.
    EXPECT_NEAR(0.5f, top[0].b, 1.0f / 255.0f);
}

TEST_F(Texture3DTest, PixelAccessReportsMissingDataBadLevelsAndCounts)
{
    Texture3D* volume = NewVolume();
    ColorRGBA32 colors[9] = {};
    ColorRGBAf floats[8];
    // Opened before the first call and kept to the end of the refusals, so the messages are
    // compared as one ordered list.
    LogTestCapture capture;
    // No InitTexture has run yet, so both the write and the read that follow meet a texture
    // without pixels.
    EXPECT_FALSE(volume->SetPixels32(8, colors, 0));
    volume->GetPixels(floats, 0);
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, TextureFormat::kRGBA32, false));
    // The volume was created without mips, so level 1 is already out of range. The read after it
    // tries the other end with -1.
    EXPECT_FALSE(volume->SetPixels32(8, colors, 1));
    volume->GetPixels32(colors, -1);
    std::vector<uint8_t> before(volume->GetImageData(), volume->GetImageData() + 32);
    // Nine colours for eight texels. The array really holds nine, so the call is refused for its
    // count and not for a bad source.
    EXPECT_FALSE(volume->SetPixels32(9, colors, 0));
    EXPECT_EQ(before, std::vector<uint8_t>(volume->GetImageData(), volume->GetImageData() + 32));
    // A count of zero is refused without a message: six calls fail in this test, yet the list
    // below has five entries.
    EXPECT_FALSE(volume->SetPixels32(0, colors, 0));
    const std::vector<std::pair<std::string, int>> expected = {{"Texture has no data", 289}, {"Texture has no data", 344},
        {"Invalid mip level", 296}, {"Invalid mip level", 351}, {"SetPixels32 called with invalid number of pixels in the array", 328}};
    ASSERT_EQ(expected.size(), capture.listened.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, capture.ListenedTexts()[i]);
        EXPECT_EQ(expected[i].second, capture.listened[i].line);
    }
    for (ColorRGBA32& c : colors)
        c = ColorRGBA32(10, 20, 30, 40);
    EXPECT_TRUE(volume->SetPixels32(8, colors, 0));
    // Texel 7 is the last of the 2x2x2 level. Its bytes start at 28, and byte 30 is blue, which
    // was set to 30.
    EXPECT_EQ(30, volume->GetImageData()[7 * 4 + 2]);
}

TEST_F(Texture3DTest, UploadUsesTheLinearFormatAndHonoursCapabilityAndReadability)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(4, 2, 2, TextureFormat::kRGBA32, true));
    // The colour space is set to 1, yet the expected call converts the format with 0, so the
    // setting must not reach the device format.
    volume->SetStoredColorSpace(1);
    // Drops the calls made so far, so that the count covers Apply alone.
    m_Device.ClearLog();
    volume->Apply(false);
    const std::vector<std::string> uploads = m_Device.CallsStartingWith("UploadTexture3D(");
    ASSERT_EQ(1u, uploads.size());
    // The 4x2x2 volume has levels of 16, 2 and 1 texels, which is where the 3 near the end of the
    // expected call comes from; the size, 76 bytes, covers all three.
    EXPECT_EQ("UploadTexture3D(" + std::to_string(volume->GetTextureID()) + ", " + std::to_string(volume->GetDataSize()) + ", 4, 2, 2, " +
                  std::to_string(TextureFormatToDeviceFormat(4, 0)) + ", 3, 0)",
        uploads[0]);
    EXPECT_TRUE(volume->IsUploaded());
    EXPECT_EQ(volume, Texture::FindTextureByID(volume->GetTextureID()));

    // Without 3D textures nothing reaches the device and even an unreadable texture keeps its data.
    Texture3D* other = NewVolume();
    ASSERT_TRUE(other->InitTexture(2, 2, 2, TextureFormat::kRGBA32, false));
    // Marking the texture unreadable does not drop the pixels at once. They go with the next Apply
    // that really uploads, as the second call below shows.
    other->MakeNoLongerReadable();
    m_Device.EditCaps().has3DTextures = false;
    m_Device.ClearLog();
    other->Apply(false);
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture3D(").empty());
    EXPECT_NE(nullptr, other->GetImageData());
    // With the capability back, the same call uploads and then releases the CPU copy, leaving a
    // null pointer and a size of 0.
    m_Device.EditCaps().has3DTextures = true;
    other->Apply(false);
    EXPECT_EQ(nullptr, other->GetImageData());
    EXPECT_EQ(0u, other->GetDataSize());
    // Made unreadable by a script: only a forced unload takes it off the device.
    other->UnloadFromDevice(false);
    EXPECT_TRUE(other->IsUploaded());
    other->UnloadFromDevice(true);
    EXPECT_FALSE(other->IsUploaded());

    // A new size replaces the device texture.
    m_Device.ClearLog();
    ASSERT_TRUE(volume->InitTexture(2, 2, 2, TextureFormat::kRGBA32, false));
    // The old device texture goes during InitTexture itself. The volume then counts as not
    // uploaded until a later upload.
    EXPECT_EQ(1u, m_Device.CallsStartingWith("DeleteTexture(").size());
    EXPECT_FALSE(volume->IsUploaded());
}

TEST_F(Texture3DTest, StreamedRequestCoversTheRequestedLevels)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(8, 4, 2, TextureFormat::kRGBA32, true));
    // Path and offset stand for pixels kept in a resource file; the offset 64 has to come back
    // unchanged as the file offset of the request.
    volume->GetStreamDataForWriting().path = "sharedassets0.resS";
    volume->GetStreamDataForWriting().offset = 64;
    AsyncUploadRequest request{};
    request.packed = PackUploadSettings(2, 1, 3, 0, 1, 0, 0, 0);
    volume->FillUploadCommand(request, 0);
    EXPECT_EQ(2, request.depth);
    EXPECT_EQ(8, request.width);
    EXPECT_EQ(4, request.height);
    EXPECT_EQ(64u, request.fileOffset);
    // The 8x4x2 volume has four levels but the request covers two: 4 x (64 + 8) = 288 bytes. Depth
    // halves too, from 2 to 1.
    EXPECT_EQ(4u * (8 * 4 * 2 + 4 * 2 * 1), request.dataSize);
    EXPECT_NE(0, request.flags & kUploadHasMipMaps);
    // Filling the command is enough for the texture to count as uploaded; no Apply is called here.
    EXPECT_TRUE(volume->IsUploaded());
}

TEST_F(Texture3DTest, VersionOneReadsTheMipFlag)
{
    for (bool mipMap : {true, false})
    {
        StoredTexture3DVersion1 stored;
        stored.m_MipMap = mipMap;
        // With mips, 128 + 16 + 4 + 1 = 149 texels make 596 bytes; without, the 128 texels of
        // level 0 make 512.
        stored.m_DataSize = mipMap ? 4 * (8 * 8 * 2 + 4 * 4 + 2 * 2 + 1) : 4 * 8 * 8 * 2;
        stored.imageData.bytes.resize_initialized(stored.m_DataSize, 3);
        Texture3D* volume = NewVolume();
        // The bytes are read through a tree built from the old struct, so fields are found by that
        // layout and not by the current one.
        ReadWithTypeTree(*volume, BuildTypeTree(stored, "Texture3D", 0), TransferToBytes(stored, false, 0));
        EXPECT_EQ(mipMap ? 4 : 1, volume->GetMipmapCount());
        ASSERT_NE(nullptr, volume->GetImageData());
        EXPECT_EQ(stored.m_DataSize, volume->GetDataSize());
        // The flag gives either the full chain of four levels or just level 0. The last texel of
        // the last level lies at the end of the block, so reading 3 there shows the bytes arrived
        // whole.
        const int32_t lastLevel = volume->GetMipmapCount() - 1;
        std::vector<ColorRGBA32> last(size_t(volume->GetLevelTexelCount(lastLevel)));
        volume->GetPixels32(last.data(), lastLevel);
        EXPECT_EQ(3, last.back().g);
    }
}

TEST_F(Texture3DTest, StoredFormRoundTripsAndRefusesSizesPastTheBytes)
{
    Texture3D* volume = NewVolume();
    ASSERT_TRUE(volume->InitTexture(8, 8, 2, TextureFormat::kRGBA32, true));
    std::vector<ColorRGBA32> pixels(128, ColorRGBA32(5, 6, 7, 8));
    // Only level 0 is written. The lower levels keep their fill, and the byte comparisons below
    // cover them as well.
    ASSERT_TRUE(volume->SetPixels32(128, pixels.data(), 0));
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*volume);
    Texture3D* loaded = NewVolume();
    // The read must consume exactly what was written; a smaller or larger number would mean the
    // two directions disagree on the layout.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_EQ(4, loaded->GetMipmapCount());
    EXPECT_EQ(volume->GetDataSize(), loaded->GetDataSize());
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*volume, tree, 0);
    const std::string dump = DumpTree(tree);
    EXPECT_NE(std::string::npos, dump.find("m_Depth")) << dump;
    Texture3D* viaTree = NewVolume();
    // The same bytes through a generated tree must give the same object as the direct read, which
    // is checked by writing it out again.
    ReadWithTypeTree(*viaTree, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));

    // The name "" takes 4 bytes, the fallback fields 8: width at 12, height 16, depth 20, format 24, mips 28.
    struct Row
    {
        const char* what;
        // Byte offset of the one field a row damages. The data stays at 596 bytes, so depth 16
        // asks for far more than is there, and nine levels exceed the four that 8x8x2 allows.
        size_t field;
        uint32_t value;
    } kRows[] = {
        {"a depth past the bytes", 20, 16},
        {"more levels than the size has", 28, 9},
        {"a compressed format", 24, 10},
        {"a negative width", 12, 0xFFFFFFF0u},
    };
    for (const Row& row : kRows)
    {
        // Each row damages a fresh copy, so no row sees the damage of another.
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[row.field], &row.value, 4);
        Texture3D* target = NewVolume();
        LogTestCapture capture;
        ReadWithStreamTransfer(*target, damaged);
        EXPECT_EQ(nullptr, target->GetImageData()) << row.what;
        ASSERT_FALSE(capture.listened.empty()) << row.what;
        EXPECT_EQ("Texture3D stored sizes do not describe its image data: the pixels are not read", capture.ListenedTexts()[0]);
        ColorRGBA32 out[1];
        // The result is not checked: the point is that reading a refused texture returns instead
        // of touching pixels that are not there.
        target->GetPixels32(out, 0);
    }
}
