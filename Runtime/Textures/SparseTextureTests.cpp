// SparseTexture over the recording device: the ordered creation checks, the mip count rule, tile
// index validation at every level, raw and colour uploads with their byte counts and conversion,
// releases, and a device without sparse textures.
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Each test starts with sparse textures enabled and a device that answers with tiles of 128 x
    // 128. Textures made through NewSparse belong to the fixture, so tests never delete them.
    class SparseTextureTest : public Texture2DDeviceTest
    {
    protected:
        void SetUp() override
        {
            Texture2DDeviceTest::SetUp();
            m_Device.EditCaps().sparseTextures = 1;
            m_Device.sparseTileSize = {128, 128};
        }
        void TearDown() override
        {
            // Done before the base teardown, because deleting a texture that is still created
            // calls the device.
            for (Object* object : m_Sparse)
                DeleteObject(object);
            Texture2DDeviceTest::TearDown();
        }
        SparseTexture* NewSparse()
        {
            // Made through the type record, so the factory registered for the class is exercised
            // too.
            SparseTexture* texture = static_cast<SparseTexture*>(
                ProduceObject(&kTypeRecordSparseTexture, &kTypeRecordSparseTexture, 0, kMemTexture, kCreateObjectDefault));
            m_Sparse.push_back(texture);
            return texture;
        }
        std::vector<Object*> m_Sparse;
    };
}

TEST_F(SparseTextureTest, CreationChecksRunInOrderWithoutAnInstanceID)
{
    // The first row breaks two rules at once, an invalid format and no sparse support, and expects
    // the format message, which fixes the order of those two checks. The sizes probe both ends of
    // the range: 16385 and 0 are refused, while 16384 in the last row passes.
    struct Case
    {
        int32_t w, h, format;
        bool sparse, formatSupported;
        const char* message;
        int line;
    } kCases[] = {
        {64, 64, 99, false, true, "Invalid texture format for SparseTexture", 59},
        {64, 64, 4, false, true, "Sparse textures are not supported", 65},
        {16385, 64, 4, true, true, "SparseTexture has out of range width / height", 72},
        {64, 0, 4, true, true, "SparseTexture has out of range width / height", 72},
        {64, 64, 4, true, false, "SparseTexture format is not supported on this platform", 78},
        {16384, 16384, 4, true, true, nullptr, 0},
    };
    for (const Case& c : kCases)
    {
        m_Device.EditCaps().sparseTextures = c.sparse ? 1 : 0;
        // Index 4 is the format used by every row except the one with the invalid format 99.
        m_Device.EditCaps().supportsTextureFormat[4] = c.formatSupported;
        // A fresh texture per row, so the defaults checked after a refusal cannot come from an
        // earlier success.
        SparseTexture* texture = NewSparse();
        LogTestCapture capture;
        m_Device.ClearLog();
        EXPECT_EQ(c.message == nullptr, texture->Create(c.w, c.h, TextureFormat(c.format), 1, 0));
        if (c.message == nullptr)
        {
            EXPECT_TRUE(texture->IsCreated());
            EXPECT_EQ(128, texture->GetTileWidth());
            EXPECT_EQ(1u, m_Device.CallsStartingWith("CreateSparseTexture(").size());
            continue;
        }
        ASSERT_EQ(1u, capture.listened.size()) << c.message;
        EXPECT_EQ(c.message, capture.ListenedTexts()[0]);
        EXPECT_EQ(c.line, capture.listened[0].line);
        // Creation errors carry instance ID 0, unlike the upload errors tested further down.
        EXPECT_EQ(0, capture.listened[0].instanceID);
        EXPECT_FALSE(texture->IsCreated());
        // 1 is the member's default; 128 would mean that the device's answer had been stored.
        EXPECT_EQ(1, texture->GetTileWidth());
        EXPECT_TRUE(m_Device.CallsStartingWith("CreateSparseTexture(").empty());
    }
}

TEST_F(SparseTextureTest, MipCountFollowsTheArgument)
{
    // 256 x 256 has nine levels, from 256 down to 1. So 100 is cut to 9, -1 asks for all 9, 3 is
    // kept, and both 0 and -5 end at one level.
    struct Case
    {
        int32_t asked, levels;
    } kCases[] = {{0, 1}, {100, 9}, {-1, 9}, {3, 3}, {-5, 1}};
    for (const Case& c : kCases)
    {
        SparseTexture* texture = NewSparse();
        ASSERT_TRUE(texture->Create(256, 256, TextureFormat::kRGBA32, c.asked, 1));
        EXPECT_EQ(c.levels, texture->GetMipmapCount()) << c.asked;
        EXPECT_EQ(1, texture->GetColorSpace());
    }
}

TEST_F(SparseTextureTest, TileIndicesCountOnLevelZeroAndTilesShrinkWithTheLevel)
{
    SparseTexture* texture = NewSparse();
    // Tiles of 128 make 8 columns and 8 rows, indices 0 to 7, and the full chain has levels 0 to
    // 9.
    ASSERT_TRUE(texture->Create(1000, 1000, TextureFormat::kRGBA32, -1, 0));
    LogTestCapture capture;
    // Levels 5 and 9 are smaller than one tile, yet index 7 is still accepted there because
    // indices are counted on level 0.
    for (int32_t mip : {0, 5, 9})
    {
        EXPECT_TRUE(texture->ValidateTileUpload(7, 7, mip));
        EXPECT_TRUE(texture->ValidateTileUpload(0, 0, mip));
    }
    EXPECT_TRUE(capture.listened.empty());
    // Each call breaks just one rule, so each must log exactly one error: X one too high, Y one
    // too high, X negative, and level 10 of a chain that ends at 9.
    EXPECT_FALSE(texture->ValidateTileUpload(8, 0, 0));
    EXPECT_FALSE(texture->ValidateTileUpload(0, 8, 5));
    EXPECT_FALSE(texture->ValidateTileUpload(-1, 0, 0));
    EXPECT_FALSE(texture->ValidateTileUpload(0, 0, 10));
    const std::vector<std::pair<std::string, int>> expected = {{"Invalid tile X index for sparse texture tile upload", 134},
        {"Invalid tile Y index for sparse texture tile upload", 140}, {"Invalid tile X index for sparse texture tile upload", 134},
        {"Invalid mip level for sparse texture tile upload", 128}};
    // An assertion rather than an expectation, since the loop below indexes both lists by this
    // size.
    ASSERT_EQ(expected.size(), capture.listened.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, capture.ListenedTexts()[i]);
        EXPECT_EQ(expected[i].second, capture.listened[i].line);
        EXPECT_EQ(texture->GetInstanceID(), capture.listened[i].instanceID);
    }

    int32_t w, h;
    texture->GetTileSizeAtMip(5, w, h);
    EXPECT_EQ(31, w);
    EXPECT_EQ(31, h);
    // Level 5 is 31 x 31: 961 colours, or 3,844 bytes with rows of 124.
    std::vector<ColorRGBA32> colors(961, ColorRGBA32(1, 2, 3, 4));
    m_Device.ClearLog();
    capture.listened.clear();
    // One colour short here and one byte short in the next call. Both log the same text, so only
    // the line numbers, 165 and 208, tell which check refused.
    texture->UpdateTile(2, 3, 5, colors.data(), 960);
    texture->UpdateTileRaw(2, 3, 5, reinterpret_cast<const uint8_t*>(colors.data()), 3843);
    ASSERT_EQ(2u, capture.listened.size());
    EXPECT_EQ(165, capture.listened[0].line);
    EXPECT_EQ(208, capture.listened[1].line);
    EXPECT_EQ("Not enough data passed for sparse texture tile upload", capture.ListenedTexts()[1]);
    texture->UpdateTile(2, 3, 5, colors.data(), 961);
    const std::string id = std::to_string(texture->GetTextureID());
    // 961 colours of 4 bytes are 3,844 bytes, and 3,844 / 31 gives rows of 124. The device log was
    // cleared before the two short calls, so a single entry also proves that they uploaded
    // nothing.
    EXPECT_EQ((std::vector<std::string>{"UploadSparseTextureTile(" + id + ", 2, 3, 5, data, 3844, 124)"}),
        m_Device.CallsStartingWith("UploadSparseTextureTile("));
}

TEST_F(SparseTextureTest, ColourTilesConvertToTheTextureFormat)
{
    SparseTexture* rgb = NewSparse();
    // Must be set before Create, which is where the texture asks the device for its tile size.
    m_Device.sparseTileSize = {2, 2};
    ASSERT_TRUE(rgb->Create(4, 4, TextureFormat::kRGB24, 1, 0));
    // A 2 x 2 tile uses four colours; the fifth is surplus and must not show up in the uploaded
    // bytes.
    const ColorRGBA32 colors[5] = {{10, 20, 30, 40}, {11, 21, 31, 41}, {12, 22, 32, 42}, {13, 23, 33, 43}, {99, 99, 99, 99}};
    m_Device.ClearLog();
    rgb->UpdateTile(1, 1, 0, colors, 5);
    const std::string id = std::to_string(rgb->GetTextureID());
    // Two RGB24 texels make a row of 6 bytes, two rows make 12.
    EXPECT_EQ((std::vector<std::string>{"UploadSparseTextureTile(" + id + ", 1, 1, 0, data, 12, 6)"}),
        m_Device.CallsStartingWith("UploadSparseTextureTile("));
    // The alpha values 40 to 43 are dropped and the texels keep their order.
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33}), m_Device.lastSparseTile);

    // Null colours and unloading release the tile.
    m_Device.ClearLog();
    rgb->UpdateTile(0, 0, 0, nullptr, 0);
    rgb->UnloadTile(1, 0, 0);
    // A release has size 0, but the row size of 6 is still passed because it is computed from the
    // tile and not from the data.
    EXPECT_EQ((std::vector<std::string>{"UploadSparseTextureTile(" + id + ", 0, 0, 0, null, 0, 6)",
                  "UploadSparseTextureTile(" + id + ", 1, 0, 0, null, 0, 6)"}),
        m_Device.CallsStartingWith("UploadSparseTextureTile("));

    SparseTexture* dxt = NewSparse();
    ASSERT_TRUE(dxt->Create(8, 8, TextureFormat::kDXT1, 1, 0));
    LogTestCapture capture;
    // Five colours would be enough for a 2 x 2 tile, so the refusal can only come from the
    // compressed format.
    dxt->UpdateTile(0, 0, 0, colors, 5);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Can't upload color data into a compressed sparse texture", capture.ListenedTexts()[0]);
    EXPECT_EQ(154, capture.listened[0].line);
}

TEST_F(SparseTextureTest, UncreatedUnloadedOrUnsupportedTexturesUploadNothing)
{
    SparseTexture* never = NewSparse();
    LogTestCapture capture;
    // Unloading goes through the same validation as uploading, so it reports an error on a texture
    // that was never created.
    never->UnloadTile(0, 0, 0);
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Uploading sparse texture tile before the texture is initialized!", capture.ListenedTexts()[0]);
    EXPECT_EQ(122, capture.listened[0].line);

    SparseTexture* texture = NewSparse();
    ASSERT_TRUE(texture->Create(256, 256, TextureFormat::kRGBA32, 1, 0));
    m_Device.ClearLog();
    texture->UnloadFromDevice(false);
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(1u, m_Device.CallsStartingWith("DeleteTexture(").size());
    texture->UnloadTile(0, 0, 0);
    // The capture was not cleared since the first texture, so this counts its error plus the one
    // from the unloaded texture.
    EXPECT_EQ(2u, capture.listened.size());

    // An unloaded texture can be created again. It has to be created here, so that the missing
    // capability is the only thing left to stop the uploads silently.
    ASSERT_TRUE(texture->Create(256, 256, TextureFormat::kRGBA32, 1, 0));
    m_Device.EditCaps().sparseTextures = 0;
    capture.listened.clear();
    m_Device.ClearLog();
    const ColorRGBA32 colors[1] = {};
    texture->UpdateTile(0, 0, 0, colors, 1);
    // Tile 9, 9 and level 9 are all out of range for this 2 x 2 tile, one-level texture. The empty
    // log shows that the capability is tested before validation.
    texture->UpdateTileRaw(9, 9, 9, nullptr, 0);
    EXPECT_TRUE(capture.listened.empty());
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadSparseTextureTile(").empty());
}

TEST_F(SparseTextureTest, StoredFormKeepsTheDescriptionButNoDeviceTexture)
{
    SparseTexture* texture = NewSparse();
    ASSERT_TRUE(texture->Create(512, 256, TextureFormat::kRGB24, 3, 1));
    // Changed after creation, to show that the texture settings are stored along with the
    // description.
    texture->SetWrapModeU(1);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*texture);
    SparseTexture* loaded = NewSparse();
    // Reading must use up exactly the bytes that were written, or the two directions disagree on
    // the layout.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_EQ(512, loaded->GetWidth());
    EXPECT_EQ(256, loaded->GetHeight());
    EXPECT_EQ(3, loaded->GetMipmapCount());
    EXPECT_EQ(TextureFormat::kRGB24, loaded->GetTextureFormat());
    EXPECT_EQ(1, loaded->GetColorSpace());
    EXPECT_EQ(1, loaded->GetSettings().m_WrapU);
    // Only the description is loaded; the texture needs Create before it accepts tiles, and its
    // tile size is still the default 1.
    EXPECT_FALSE(loaded->IsCreated());
    EXPECT_EQ(1, loaded->GetTileWidth());
    // Writing the loaded texture again must give the same bytes, which would show a field lost or
    // changed in reading.
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));
}
