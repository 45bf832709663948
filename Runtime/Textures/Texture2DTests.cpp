// Texture2D over the recording device: creation sizes, formats and their refusals, device sizes
// under each non-power-of-two level, the copy-on-write pixel block, raw data, resizing, uploads
// that hand the block to the device, unloading and destruction with both ids.
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DTestSupport.h"
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
    // Adds one capability setting to the shared device fixture. Each test gets its own recording
    // device, so a test may edit the capabilities without affecting the next one.
    class Texture2DTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            // The base SetUp does not touch this flag, so it is fixed here. With it off,
            // compressed formats follow the same restricted non-power-of-two rule as the others;
            // only the device size test turns it on.
            m_Device.EditCaps().npotRestrictedExcludesCompressed = false;
        }
    };

    // A report's text without the line end the log adds.
    std::string Text(const CapturedListenerCall& call)
    {
        // Works on a copy, so the capture stays as recorded. The empty check comes first because
        // back() on an empty string is undefined, and just one line end is removed.
        std::string text = call.text;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Returns the texts as a list, so a test can compare the number, order and wording of the
    // reports in one step.
    std::vector<std::string> Errors(const LogTestCapture& capture)
    {
        return capture.ListenedTexts();
    }
}

// A texture is usable as an object before InitTexture: it owns two distinct device ids from
// construction on, while its pixel block is still null.
TEST_F(Texture2DTest, ANewTextureHasNoPixelsTwoDeviceIdsAndAnswersFormat5)
{
    Texture2D* texture = NewTexture();
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    EXPECT_EQ(TextureFormat::kARGB32, texture->GetTextureFormat());
    // The stored format is -1 until a creation sets it. The public getter answers kARGB32 for that
    // state, so code that must tell "no format yet" apart has to read the stored value.
    EXPECT_EQ(-1, texture->GetStoredTextureFormat());
    EXPECT_NE(0u, texture->GetTextureID());
    EXPECT_NE(0u, texture->GetSecondTextureID());
    EXPECT_NE(texture->GetTextureID(), texture->GetSecondTextureID());
    EXPECT_TRUE(texture->IsReadable());
    EXPECT_EQ(&kTypeRecordTexture2D, texture->GetType());
}

// Each row creates a fresh texture and checks three things together: the result, the report if
// there is one, and that a refused creation leaves no pixel block behind.
TEST_F(Texture2DTest, CreationRefusesSizesFormatsAndOverflowsWithTheirMessages)
{
    struct Row
    {
        int32_t width, height, format, imageCount;
        // Clears the device's support flag for the row's own format. Formats 17 and 20 are then
        // refused, while format 4 is still created, so the flag does not decide for every format.
        bool unsupportedFloat;
        bool expected;
        // Null means that the log must stay empty. That covers both the successful rows and the
        // rows refused silently because of their total size.
        const char* message;
    };
    // The rows sit on the edges of the rules: 16384 is the last accepted side and 16385 the first
    // refused one. The last row reaches the 4 GiB limit through its image count: 8192 x 8192 x 4
    // bytes x 16 images is 2^32, which would wrap to 0 in 32 bits.
    const Row rows[] = {
        {16384, 16, 4, 1, false, true, nullptr},
        {16385, 16, 4, 1, false, false, "Texture has out of range width / height"},
        {16, 16385, 4, 1, false, false, "Texture has out of range width / height"},
        {16, 16, 0, 1, false, false, "TextureFormat is invalid!"},
        {16, 16, 37, 1, false, false, "TextureFormat is invalid!"},
        {16, 16, 40, 1, false, false, "TextureFormat is invalid!"},
        {16, 16, 66, 1, false, false, "TextureFormat is invalid!"},
        {16, 16, 62, 1, false, true, nullptr},
        {16, 16, 63, 1, false, true, nullptr},
        {16, 16, 17, 1, true, false, "TextureFormat 17 is not supported on this platform"},
        {16, 16, 20, 1, true, false, "TextureFormat 20 is not supported on this platform"},
        {16, 16, 4, 1, true, true, nullptr},
        // 16384 x 16384 x 16 bytes = 4 GiB: no message, just a refusal, counted in 64 bits.
        {16384, 16384, 20, 1, false, false, nullptr},
        {8192, 8192, 4, 16, false, false, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " format " + std::to_string(row.format));
        // A format number at or above kTextureFormatCount would index past the array, so such a
        // row uses slot 0 instead. The restoring line at the end of the loop must pick its slot
        // with the same expression.
        m_Device.EditCaps().supportsTextureFormat[row.format < kTextureFormatCount ? row.format : 0] = !row.unsupportedFloat;
        Texture2D* texture = NewTexture();
        // Starts after NewTexture, so the count below holds just what InitTexture reports.
        LogTestCapture capture;
        EXPECT_EQ(row.expected, texture->InitTexture(row.width, row.height, TextureFormat(row.format), 0, row.imageCount, -1, nullptr, 2));
        if (row.message != nullptr)
        {
            // This has to be an ASSERT, because the next lines read element 0 and an empty list
            // would be indexed out of range.
            ASSERT_EQ(1u, capture.listened.size());
            EXPECT_EQ(row.message, Text(capture.listened[0]));
            EXPECT_EQ(texture->GetInstanceID(), capture.listened[0].instanceID);
            EXPECT_EQ(1u, capture.listened[0].mode);
        }
        else
        {
            EXPECT_TRUE(capture.listened.empty());
        }
        if (!row.expected)
        {
            EXPECT_EQ(nullptr, texture->GetSharedTextureData());
        }
        // The rows share one device, so the slot is set back to supported before the next row
        // runs.
        m_Device.EditCaps().supportsTextureFormat[row.format < kTextureFormatCount ? row.format : 0] = true;
    }
}

// One texture is initialised again and again, which also shows that InitTexture replaces the
// earlier layout and does not add to it.
TEST_F(Texture2DTest, MipCountsImageSizesAndTheFilledBlock)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(256, 256, TextureFormat::kRGBA32, kTexture2DMipMaps, 1, -1, nullptr, 2));
    // 256, 128, 64, 32, 16, 8, 4, 2 and 1 make nine levels. Their 87381 pixels at 4 bytes each
    // give the 349524 bytes expected next.
    EXPECT_EQ(9, texture->GetMipmapCount());
    EXPECT_EQ(349524, texture->GetCompleteImageSize());
    const SharedTextureData* block = texture->GetSharedTextureData();
    ASSERT_NE(nullptr, block);
    // The block is one pixel larger than the image, here 4 bytes. The image size getter leaves
    // that spare pixel out, so the two sizes must not be used for one another.
    EXPECT_EQ(349524u + 4u, block->GetDataSize());
    // The fill covers the whole block including the spare pixel. Later tests rely on 0xCD to
    // recognise bytes that nothing has written.
    for (size_t i = 0; i < block->GetDataSize(); ++i)
        ASSERT_EQ(0xCD, block->GetData()[i]) << i;
    float x = 0, y = 0;
    texture->GetTexelSize(x, y);
    EXPECT_FLOAT_EQ(1.0f / 256.0f, x);

    ASSERT_TRUE(texture->InitTexture(256, 256, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    EXPECT_EQ(1, texture->GetMipmapCount());
    EXPECT_EQ(262144, texture->GetCompleteImageSize());

    // More levels than the size holds fall back to 1; a possible count is kept.
    ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::kRGBA32, kTexture2DMipMaps, 1, 20, nullptr, 2));
    // A 64 x 64 image has 7 levels, from 64 down to 1, so the 20 asked for above is impossible.
    // The result is a single level, not a count clamped to 7.
    EXPECT_FALSE(texture->HasMipMap());
    ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::kRGBA32, kTexture2DMipMaps, 1, 7, nullptr, 2));
    // The qualified name calls the base class version without virtual dispatch, so this checks the
    // count kept in the Texture part of the object.
    EXPECT_EQ(7, texture->Texture::GetMipmapCount());

    // Uninitialised memory is not filled; crunched formats have no size until their data comes.
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat(28), kTexture2DUninitializedMemory, 1, -1, nullptr, 2));
    EXPECT_EQ(0, texture->GetCompleteImageSize());
    // The double negative simply expects a power-of-two size: 16 x 16 counts as one even though
    // the image has no bytes yet.
    EXPECT_FALSE(texture->IsPowerOfTwo() == false);
    ASSERT_TRUE(texture->InitTexture(100, 60, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    EXPECT_FALSE(texture->IsPowerOfTwo());
}

// Separates the size that was asked for from the size the device uses, and checks when the device
// is said to support the asked size as it stands.
TEST_F(Texture2DTest, DeviceSizesUnderEachNPOTLevelAndBlockRounding)
{
    struct Row
    {
        // 0 allows no other sizes than powers of two, 1 allows them just for textures without
        // mips, and 2 allows them with mips too.
        int32_t npot;
        // Matters at level 1 alone: the last row sets it at level 2 and still gets 20 x 20.
        bool excludesCompressed;
        int32_t width, height, format;
        bool mips;
        int32_t deviceWidth, deviceHeight;
        bool supportsSize;
    };
    // Padding goes to the next power of two on each side, so 100 x 60 becomes 128 x 64. Block
    // rounding alone does not make a size unsupported: 30 x 30 in format 10 becomes 32 x 32 at
    // level 2 and is supported, but at level 0 the same 32 x 32 comes with a refusal, because 30
    // itself is no power of two.
    const Row rows[] = {
        {2, false, 100, 60, 4, false, 100, 60, true},
        {2, false, 100, 60, 4, true, 100, 60, true},
        {0, false, 100, 60, 4, false, 128, 64, false},
        {0, false, 100, 60, 4, true, 128, 64, false},
        {1, false, 100, 60, 4, false, 100, 60, true},
        {1, false, 100, 60, 4, true, 128, 64, false},
        {2, false, 30, 30, 10, false, 32, 32, true},
        {0, false, 30, 30, 10, false, 32, 32, false},
        {1, false, 30, 30, 10, true, 32, 32, false},
        // 4x4 blocks round 20 up to 20 and 18 up to 20; restricted NPOT that leaves out compressed
        // formats then takes them to 32.
        {1, false, 20, 18, 12, false, 20, 20, true},
        {1, true, 20, 18, 12, false, 32, 32, false},
        {1, true, 20, 18, 4, false, 20, 18, true},
        {2, true, 20, 18, 12, false, 20, 20, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("npot " + std::to_string(row.npot) + " " + std::to_string(row.width) + "x" + std::to_string(row.height) +
            " format " + std::to_string(row.format) + (row.mips ? " mips" : ""));
        // The capabilities have to be in place before InitTexture, since the device size of the
        // new texture depends on them.
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.npotSupport = row.npot;
        caps.npotRestrictedExcludesCompressed = row.excludesCompressed;
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(texture->InitTexture(row.width, row.height, TextureFormat(row.format), row.mips ? uint32_t(kTexture2DMipMaps) : 0u, 1, -1, nullptr, 2));
        EXPECT_EQ(row.deviceWidth, texture->GetDataWidth());
        EXPECT_EQ(row.deviceHeight, texture->GetDataHeight());
        // GetWidth keeps answering the requested size even where the data width was padded, as
        // with 100 against 128.
        EXPECT_EQ(row.width, texture->GetWidth());
        EXPECT_EQ(row.supportsSize, texture->DeviceSupportsTextureSize());
    }
}

// The side with the larger ratio decides the skip, and the number of halvings is rounded down.
TEST_F(Texture2DTest, MipSkipToFitAndASTC)
{
    EXPECT_EQ(0, ComputeMipSkipToFit(64, 64, 64, 64));
    EXPECT_EQ(2, ComputeMipSkipToFit(256, 64, 64, 64));
    // 1000 against 100 is a ratio of 10, which holds three whole halvings. They leave 125, still
    // above 100; a fourth would give 62. The width already matches and does not hold the skip
    // back.
    EXPECT_EQ(3, ComputeMipSkipToFit(100, 1000, 100, 100));
    EXPECT_EQ(0, ComputeMipSkipToFit(16, 16, 256, 256));
    // The ASTC formats run from 48 to 59 with both ends included, so the four checks cover each
    // edge from inside and outside.
    EXPECT_TRUE(IsASTCTextureFormat(TextureFormat(48)));
    EXPECT_TRUE(IsASTCTextureFormat(TextureFormat(59)));
    EXPECT_FALSE(IsASTCTextureFormat(TextureFormat(47)));
    EXPECT_FALSE(IsASTCTextureFormat(TextureFormat(60)));
}

// The extra holder is the test itself. Pixels may be written in place only while the texture is
// the sole owner of its block.
TEST_F(Texture2DTest, AWriterOfASharedBlockGetsACloneAndTheOtherHolderKeepsTheOldBytes)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    SharedTextureData* held = texture->AcquireSharedTextureData();
    // One reference belongs to the texture and one to the test. This second reference is what
    // forces the clone below.
    EXPECT_EQ(2, held->m_RefCount.load());
    ImageBuffer image = {};
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    image.m_Data[0] = 7;
    EXPECT_NE(held, texture->GetSharedTextureData());
    // The texture gave up its reference when it moved to the clone, so the test is now the only
    // owner of the old block and must release it at the end.
    EXPECT_EQ(1, held->m_RefCount.load());
    // The write of 7 went to the clone, so the old block still shows the fill value at the same
    // byte.
    EXPECT_EQ(0xCD, held->GetData()[0]);
    EXPECT_EQ(7, texture->GetSharedTextureData()->GetData()[0]);
    // A block held once is written in place.
    const SharedTextureData* own = texture->GetSharedTextureData();
    ASSERT_TRUE(texture->GetWritableImage(image, 0, 0));
    EXPECT_EQ(own, texture->GetSharedTextureData());
    ImageBuffer readOnly = {};
    EXPECT_TRUE(texture->GetImageReference(readOnly, 0, 0));
    ReleaseSharedTextureData(held);
}

// A replacement block is accepted only if it describes the same image as the current one.
// Ownership is shared: the texture takes its own reference and the caller keeps the one it had.
TEST_F(Texture2DTest, SetSharedTextureDataKeepsTheLayoutAndNullDropsThePixels)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    const SharedTextureData* original = texture->GetSharedTextureData();
    SharedTextureData* wider = NewSharedTextureData(kMemTexture);
    // 8 x 4 pixels of 4 bytes are 128 bytes, against 64 for the 4 x 4 texture. The layout differs,
    // so the block is turned down and its count stays at 1.
    wider->Allocate(kMemTexture, 8, 4, TextureFormat::kRGBA32, 128, 1, 1, false, true);
    texture->SetSharedTextureData(wider);
    EXPECT_EQ(original, texture->GetSharedTextureData());
    EXPECT_EQ(1, wider->m_RefCount.load());

    SharedTextureData* same = NewSharedTextureData(kMemTexture);
    same->Allocate(kMemTexture, 4, 4, TextureFormat::kRGBA32, 64, 1, 1, false, true);
    texture->SetSharedTextureData(same);
    EXPECT_EQ(same, texture->GetSharedTextureData());
    // The texture added a reference to the one from NewSharedTextureData, so both sides must
    // release before the block can go.
    EXPECT_EQ(2, same->m_RefCount.load());
    texture->SetSharedTextureData(nullptr);
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    EXPECT_EQ(1, same->m_RefCount.load());
    ReleaseSharedTextureData(same);
    ReleaseSharedTextureData(wider);
}

// Covers three kinds of target: an ordinary block, a crunched format whose size is taken from the
// data, and a native texture that has no block to fill.
TEST_F(Texture2DTest, RawDataNeedsOneWholeImageAndCrunchedDataResizesTheImage)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    std::vector<uint8_t> bytes(2000, 3);
    // The image needs 16 x 16 x 4 = 1024 bytes. 100 are too few, and the refusal happens before
    // anything is copied, as the untouched first byte shows.
    EXPECT_FALSE(texture->LoadRawTextureData(bytes.data(), 100));
    EXPECT_EQ(0xCD, texture->GetSharedTextureData()->GetData()[0]);
    // Surplus input is accepted, but only the first 1024 of the 2000 bytes are copied.
    EXPECT_TRUE(texture->LoadRawTextureData(bytes.data(), 2000));
    const SharedTextureData* block = texture->GetSharedTextureData();
    EXPECT_EQ(3, block->GetData()[1023]);
    // The spare pixel after the image is not written.
    EXPECT_EQ(0xCD, block->GetData()[1024]);

    Texture2D* crunched = NewTexture();
    ASSERT_TRUE(crunched->InitTexture(16, 16, TextureFormat(29), 0, 1, -1, nullptr, 2));
    EXPECT_TRUE(crunched->LoadRawTextureData(bytes.data(), 300));
    EXPECT_EQ(300, crunched->GetCompleteImageSize());
    // The crunched block is exactly as long as the data, without the spare pixel that an
    // uncompressed block carries.
    EXPECT_EQ(300u, crunched->GetSharedTextureData()->GetDataSize());
    EXPECT_EQ(3, crunched->GetSharedTextureData()->GetData()[299]);

    Texture2D* external = NewTexture();
    // Only the address is used, as a non-null native handle; the recording device has no real
    // texture behind it.
    int native = 0;
    ASSERT_TRUE(external->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, &native, 2));
    // Loading into a native texture answers true although no pixels are kept, so the result alone
    // does not prove that a block exists.
    EXPECT_TRUE(external->LoadRawTextureData(bytes.data(), 2000));
    EXPECT_EQ(nullptr, external->GetSharedTextureData());
}

// The two refusals are provoked one at a time: first a compressed target on a readable texture,
// then a plain target on an unreadable one. Neither may change the existing image.
TEST_F(Texture2DTest, ResizeRefusesUnreadableTexturesAndCompressedFormats)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    {
        // The inner scope ends the capture before the successful resize, so the expected list
        // holds the two refusals alone.
        LogTestCapture capture;
        EXPECT_FALSE(texture->Resize(16, 16, TextureFormat::kDXT1, false));
        texture->SetIsReadable(false);
        EXPECT_FALSE(texture->Resize(16, 16, TextureFormat::kRGBA32, false));
        EXPECT_EQ((std::vector<std::string>{"Can't resize to a compressed texture format", "Texture is not readable."}), Errors(capture));
    }
    EXPECT_EQ(8, texture->GetWidth());
    texture->SetIsReadable(true);
    EXPECT_TRUE(texture->Resize(32, 16, TextureFormat::kRGB24, true));
    EXPECT_EQ(32, texture->GetWidth());
    EXPECT_EQ(TextureFormat::kRGB24, texture->GetTextureFormat());
    // The longer side sets the count: 32, 16, 8, 4, 2 and 1 make six levels.
    EXPECT_EQ(6, texture->GetMipmapCount());
}

// The upload lends the block to the device, which releases its reference when done. What the
// texture keeps afterwards depends on whether it is readable.
TEST_F(Texture2DTest, UploadHandsTheBlockToTheDeviceAndAnUnreadableTextureDropsItsPixels)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    // Drops the calls made by creation, so the counts below belong to the upload.
    m_Device.ClearLog();
    texture->UploadTexture(false);
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("UploadTexture2D(").size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("ReleaseSharedTextureData").size());
    ASSERT_NE(nullptr, texture->GetSharedTextureData());
    // Back to one owner: the reference handed to the device was released exactly once, and the
    // texture can write in place again.
    EXPECT_EQ(1, texture->GetSharedTextureData()->m_RefCount.load());
    EXPECT_EQ(texture, Texture::FindTextureByID(texture->GetTextureID()));

    Texture2D* unreadable = NewTexture();
    ASSERT_TRUE(unreadable->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    unreadable->SetIsReadable(false);
    unreadable->UploadTexture(false);
    EXPECT_TRUE(unreadable->IsUploaded());
    EXPECT_EQ(nullptr, unreadable->GetSharedTextureData());
    // With the pixels dropped there is no source left for a second upload, which is what later
    // protects such a texture from an unforced unload.
    EXPECT_FALSE(unreadable->CanReloadData());
}

// Unloading without force is meant to be undone by ReloadToDevice, so it does nothing when the
// pixels in memory are gone.
TEST_F(Texture2DTest, UnloadKeepsAnUnreloadableDeviceTextureUnlessForced)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    texture->UploadTexture(false);
    texture->MakeNoLongerReadable();
    EXPECT_FALSE(texture->CanReloadData());
    m_Device.ClearLog();
    texture->UnloadFromDevice(false);
    texture->ReloadToDevice();
    // Neither the unload nor the reload reached the device. The log is checked as a whole, so a
    // stray call of another kind would fail too.
    EXPECT_TRUE(m_Device.calls.empty());
    texture->UnloadFromDevice(true);
    // The forced unload deletes the device texture but leaves the texture's id in place, so the id
    // can still be read here.
    EXPECT_EQ((std::vector<std::string>{"DeleteTexture(" + std::to_string(texture->GetTextureID()) + ")"}), m_Device.calls);
    EXPECT_FALSE(texture->IsUploaded());

    Texture2D* readable = NewTexture();
    ASSERT_TRUE(readable->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    readable->UploadTexture(false);
    readable->UnloadFromDevice(false);
    EXPECT_FALSE(readable->IsUploaded());
    readable->ReloadToDevice();
    EXPECT_TRUE(readable->IsUploaded());
}

TEST_F(Texture2DTest, NativeTexturesRegisterAndDestructionReturnsBothIds)
{
    Texture2D* texture = NewTexture();
    // Both ids are copied now because they are compared with the log after the texture has been
    // deleted.
    const TextureID id = texture->GetTextureID();
    const TextureID second = texture->GetSecondTextureID();
    int native = 0;
    m_Device.ClearLog();
    ASSERT_TRUE(texture->InitTexture(16, 16, TextureFormat::kRGBA32, 0, 1, -1, &native, 2));
    EXPECT_EQ((std::vector<std::string>{"RegisterNativeTexture(" + std::to_string(id) + ", 2)"}), m_Device.CallsStartingWith("RegisterNative"));
    EXPECT_EQ(nullptr, texture->GetSharedTextureData());
    EXPECT_NE(0u, texture->GetCreationFlags() & kTexture2DExternalNative);
    EXPECT_FALSE(texture->CanReloadData());
    m_Device.ClearLog();
    // The device already has the native texture, so an upload has nothing to send.
    texture->UploadTexture(false);
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTexture2D").empty());
    // The test deletes the texture itself. If the pointer stayed in the list, TearDown would
    // delete it a second time.
    m_Textures.clear();
    DeleteObject(texture);
    EXPECT_EQ(1u, m_Device.CallsStartingWith(("UnregisterNativeTexture(" + std::to_string(id) + ")").c_str()).size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith(("FreeTextureID(" + std::to_string(id) + ")").c_str()).size());
    EXPECT_EQ(1u, m_Device.CallsStartingWith(("FreeTextureID(" + std::to_string(second) + ")").c_str()).size());
}

// An exact Texture2D is read through its own getters directly: what the sheet stores must be what
// the virtual getters answer, for plain and padded sizes, stored lightmap formats and colour
// spaces, and for a class derived from Texture2D (a cubemap), through both texture setters.
TEST_F(Texture2DTest, BindingFactsAreTheVirtualGettersAnswersForTexture2DsAndDerivedClasses)
{
    struct Case
    {
        int32_t width, height, npot, lightmapFormat, colorSpace;
        bool cube;
    };
    // 48 x 20 at level 0 is padded to 64 x 32, which makes the asked size and the data size
    // differ; 100 x 60 at level 2 stays as it is.
    const Case cases[] = {{64, 64, 2, 0, 0, false}, {100, 60, 2, 2, 1, false}, {48, 20, 0, 0, 1, false}, {48, 20, 0, 4, 0, false},
        {32, 32, 2, 1, 1, true}};
    TexturePropertyNameSet names;
    names.name = PropertyNameToID("_Texture2DFactsTest");
    const int32_t savedNpot = m_Device.EditCaps().npotSupport;
    for (const Case& c : cases)
    {
        m_Device.EditCaps().npotSupport = c.npot;
        Texture2D* texture = nullptr;
        if (c.cube)
        {
            texture = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
            m_Textures.push_back(texture);
            ASSERT_TRUE(texture->InitTexture(c.width, c.height, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 4));
        }
        else
        {
            texture = NewTexture();
            ASSERT_TRUE(texture->InitTexture(c.width, c.height, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
        }
        texture->SetStoredLightmapFormat(c.lightmapFormat);
        texture->SetStoredColorSpace(c.colorSpace);
        // Going through the base reference makes the expected values come from the virtual
        // getters, including those that a cubemap overrides.
        const Texture& asTexture = *texture;
        float texelX = 0.0f, texelY = 0.0f;
        asTexture.GetTexelSize(texelX, texelY);
        float hdr[4];
        ComputeHDRDecodeValues(asTexture.GetLightmapFormat(), GetActiveColorSpace() == kLinearColorSpace && asTexture.GetColorSpace() != 0, hdr);
        // SetTexture stores the texture's own id and its data size, the other setter GetTextureID
        // and the plain size. For the padded case that means 64 x 32 against 48 x 20.
        for (const bool ownIdAndDataSize : {true, false})
        {
            PropertySheet sheet(kMemShader);
            const float one[2] = {1, 1}, zero[2] = {0, 0};
            if (ownIdAndDataSize)
                sheet.SetTexture(names, texture);
            else
                sheet.SetTextureWithScaleOffsetGL(names, texture, one, zero);
            const int entry = sheet.FindEntry(names.name, kPropertyKindTexture);
            // The entry indexes the sheet in the next line, so a missing property has to stop the
            // test here.
            ASSERT_GE(entry, 0);
            const TexturePropertyValue value = sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask);
            EXPECT_EQ(ownIdAndDataSize ? asTexture.GetOwnTextureID() : asTexture.GetTextureID(), value.slot.textureID) << c.width;
            EXPECT_EQ(asTexture.GetDimension(), value.slot.dimension) << c.width;
            EXPECT_EQ(asTexture.GetVRUsage(), value.slot.vrUsage) << c.width;
            EXPECT_EQ(asTexture.IsBoundMultisampled() ? 1 : 0, value.slot.multisampled) << c.width;
            const float expectedTexel[4] = {texelX, texelY, float(ownIdAndDataSize ? asTexture.GetDataWidth() : asTexture.GetWidth()),
                float(ownIdAndDataSize ? asTexture.GetDataHeight() : asTexture.GetHeight())};
            float texel[4], decode[4];
            // The index in the value counts from the start of the vector section, so the section's
            // begin must be added before the lookup.
            sheet.GetVectorAt(sheet.GetSectionBegin(kPropertyKindVector) + value.texelSizeIndex, texel);
            sheet.GetVectorAt(sheet.GetSectionBegin(kPropertyKindVector) + value.hdrDecodeIndex, decode);
            // Compared exactly, not within a tolerance, because both paths must yield the same
            // floats.
            EXPECT_EQ(std::vector<float>(expectedTexel, expectedTexel + 4), std::vector<float>(texel, texel + 4)) << c.width;
            EXPECT_EQ(std::vector<float>(hdr, hdr + 4), std::vector<float>(decode, decode + 4)) << c.width;
        }
    }
    m_Device.EditCaps().npotSupport = savedNpot;
}

TEST_F(Texture2DTest, PropertySheetsReadTheTextureThroughItsBindingQuery)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, TextureFormat::kRGBA32, 0, 1, -1, nullptr, 2));
    PropertySheet sheet(kMemShader);
    TexturePropertyNameSet names;
    names.name = PropertyNameToID("_Texture2DSheetTest");
    sheet.SetTexture(names, texture);
    const int entry = sheet.FindEntry(names.name, kPropertyKindTexture);
    const TexturePropertyValue value = sheet.GetTextureValueAt(sheet.GetDescriptionAt(entry) & PropertySheet::kOffsetMask);
    EXPECT_EQ(texture->GetTextureID(), value.slot.textureID);
    EXPECT_EQ(2, value.slot.dimension);
    float texel[4];
    sheet.GetVectorAt(sheet.GetSectionBegin(kPropertyKindVector) + value.texelSizeIndex, texel);
    // Level 2 leaves 100 x 60 unpadded, so the first component is 1 / 100 and the last two are the
    // size itself.
    EXPECT_FLOAT_EQ(0.01f, texel[0]);
    EXPECT_FLOAT_EQ(100.0f, texel[2]);
    EXPECT_FLOAT_EQ(60.0f, texel[3]);
}

// An id of 0 in a triple is an empty place and is skipped. The place itself carries no meaning:
// the second texture is retained as the third id and released as the second.
TEST_F(Texture2DTest, TextureTriplesRaiseAndLowerUsageAndTheLastReleaseDestroys)
{
    Texture2D* first = NewTexture();
    Texture2D* second = NewTexture();
    // The id is taken early because the release below destroys the object, after which the pointer
    // must not be followed.
    const int32_t secondID = second->GetInstanceID();
    RetainTextureTriple(first->GetInstanceID(), 0, secondID);
    RetainTextureTriple(first->GetInstanceID(), 0, 0);
    EXPECT_EQ(2, first->GetUsageCount());
    EXPECT_EQ(1, second->GetUsageCount());
    ReleaseTextureTriple(first->GetInstanceID(), secondID, 0);
    // The first texture was retained twice and released once, so it survives and is left to
    // TearDown.
    EXPECT_EQ(1, first->GetUsageCount());
    EXPECT_EQ(nullptr, FindObjectByInstanceID(secondID));
    // Only the pointer's value is compared, which is fine for a destroyed object. Without the
    // removal TearDown would delete it again.
    m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), second));
}
