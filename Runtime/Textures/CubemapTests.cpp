// Cubemap over the recording device: creation checks, face-by-face mip rebuilding, the cube upload
// and the streamed request, seam smoothing, the source texture list and the stored form.
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2DTestSupport.h"

#include "Runtime/Images/ImageBuffer.h"
#include "Runtime/Images/SharedTextureData.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Textures/AsyncUploadManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // Checks Cubemap against a device that records its calls and a capture of the log. Tests take
    // a bare object from NewCube, give it storage with InitTexture, paint faces with one grey each
    // through FillFace, run the operation and read single texels back with FaceTexel. Different
    // greys per face make any mixing between faces visible. Several checks also pin the source
    // line a message is logged from, so moving those log calls in the code under test means
    // changing the numbers here. The fixture owns the cubes that NewCube hands out.
    class CubemapTest : public Texture2DDeviceTest
    {
    protected:
        // The cubes go before the base teardown, while everything the base fixture set up is still
        // in place. A test that stops early at a failed ASSERT still comes through here, so its
        // cubes are freed too.
        void TearDown() override
        {
            for (Object* object : m_Cubes)
                DeleteObject(object);
            Texture2DDeviceTest::TearDown();
        }
        // The cube is recorded at once, before a test can fail on it. It has no pixel block yet:
        // that comes from InitTexture, or from SetSharedTextureData in the test of a broken block.
        Cubemap* NewCube()
        {
            Cubemap* cube = static_cast<Cubemap*>(ProduceObject(&kTypeRecordCubemap, &kTypeRecordCubemap, 0, kMemTexture, kCreateObjectDefault));
            m_Cubes.push_back(cube);
            return cube;
        }
        // Every texel of one face's level set to one grey value.
        static void FillFace(Cubemap& cube, int32_t face, int32_t mip, uint8_t value)
        {
            ImageBuffer image;
            // A failed ASSERT leaves only this helper, not the calling test, which then goes on
            // with an unpainted face.
            ASSERT_TRUE(cube.GetWritableImage(image, face, mip));
            // Texels are stepped over as four bytes, so the helper fits kRGBA32 levels only.
            // Asking for each row's start keeps the loop independent of how rows are spaced.
            for (int32_t y = 0; y < image.m_Height; ++y)
                for (int32_t x = 0; x < image.m_Width; ++x)
                    for (int c = 0; c < 4; ++c)
                        image.GetRowPtr(y)[x * 4 + c] = value;
        }
        // Reads the first channel alone, which is enough because FillFace gives all four channels
        // the same value.
        static uint8_t FaceTexel(Cubemap& cube, int32_t face, int32_t mip, int32_t x, int32_t y)
        {
            ImageBuffer image;
            // ASSERT needs a function returning void, so this one can only note the failure and go
            // on.
            EXPECT_TRUE(cube.GetWritableImage(image, face, mip));
            return image.GetRowPtr(y)[x * 4];
        }
        std::vector<Object*> m_Cubes;
    };
}

TEST_F(CubemapTest, CreationRefusesNonSquareAndUnsupportedNonPowerOfTwoFaces)
{
    // A null message marks a row that must succeed. The 48 x 48 rows show the levels of support:
    // at 1 a single level is accepted and three are refused, at 0 even one level is refused. The
    // 16 x 16 row shows that a power of two needs no support, with its full chain of 16, 8, 4, 2,
    // 1.
    struct Case
    {
        int32_t width, height, npot, mipCount;
        const char* message;
        int line;
    } kCases[] = {
        {64, 32, 2, 1, "Cubemap faces must be square", 37},
        {48, 48, 1, 3, "NPOT Cubemaps are not supported", 32},
        {48, 48, 0, 1, "NPOT Cubemaps are not supported", 32},
        {48, 48, 1, 1, nullptr, 0},
        // The full chain does not count as more than one level.
        {48, 48, 1, -1, nullptr, 0},
        {16, 16, 0, 5, nullptr, 0},
    };
    for (const Case& c : kCases)
    {
        // Set anew for each row, and before InitTexture, which judges the size by it.
        m_Device.EditCaps().npotSupport = c.npot;
        Cubemap* cube = NewCube();
        // A fresh capture per row, so a message from one row cannot be counted in the next.
        LogTestCapture capture;
        const bool made = cube->InitTexture(c.width, c.height, TextureFormat::kRGBA32, 0, 1, c.mipCount, nullptr, 4);
        EXPECT_EQ(c.message == nullptr, made) << c.width << "x" << c.height;
        if (c.message == nullptr)
        {
            EXPECT_TRUE(capture.listened.empty());
            // The image count asked for has no effect.
            EXPECT_EQ(6, cube->GetSharedTextureData()->m_ImageCount);
            EXPECT_EQ(6, cube->GetImageCount());
            EXPECT_EQ(4, cube->GetDimension());
            continue;
        }
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(c.message, capture.ListenedTexts()[0]);
        EXPECT_EQ(c.line, capture.listened[0].line);
        EXPECT_EQ(cube->GetInstanceID(), capture.listened[0].instanceID);
        // A refused creation must leave no half-made block behind.
        EXPECT_EQ(nullptr, cube->GetSharedTextureData());
    }
}

TEST_F(CubemapTest, MipRebuildWorksFaceByFaceAndRefusesCompressedFaces)
{
    Cubemap* cube = NewCube();
    // 8 x 8 with -1 gives the full chain 8, 4, 2, 1, so level 3 below is the single-texel one.
    ASSERT_TRUE(cube->InitTexture(8, 8, TextureFormat::kRGBA32, kTexture2DMipMaps, 6, -1, nullptr, 4));
    for (int32_t f = 0; f < 6; ++f)
        FillFace(*cube, f, 0, uint8_t(40 * f));
    // One capture serves all three cubes: it must still be empty after the first two, so the one
    // message found at the end belongs to the compressed cube.
    LogTestCapture capture;
    cube->RebuildMipMaps();
    for (int32_t f = 0; f < 6; ++f)
    {
        EXPECT_EQ(40 * f, FaceTexel(*cube, f, 1, 1, 1));
        EXPECT_EQ(40 * f, FaceTexel(*cube, f, 3, 0, 0));
    }

    // With one level there is nothing to rebuild, and that is no error.
    Cubemap* single = NewCube();
    ASSERT_TRUE(single->InitTexture(8, 8, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4));
    single->RebuildMipMaps();
    EXPECT_TRUE(capture.listened.empty());

    Cubemap* dxt = NewCube();
    ASSERT_TRUE(dxt->InitTexture(8, 8, TextureFormat::kDXT1, kTexture2DMipMaps, 6, -1, nullptr, 4));
    dxt->RebuildMipMaps();
    // One message for the whole texture, not one for each of the six faces.
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("Rebuilding mipmaps of compressed textures is not supported", capture.ListenedTexts()[0]);
    EXPECT_EQ(221, capture.listened[0].line);
}

TEST_F(CubemapTest, UploadHandsSixFacesByReferenceAndAlwaysClamps)
{
    Cubemap* cube = NewCube();
    ASSERT_TRUE(cube->InitTexture(4, 4, TextureFormat::kRGBA32, kTexture2DMipMaps, 6, -1, nullptr, 4));
    // Starts from another wrap mode, so the value 1 found on all three axes afterwards must come
    // from Upload.
    cube->SetWrapMode(0);
    m_Device.ClearLog();
    LogTestCapture capture;
    cube->Upload();
    EXPECT_TRUE(capture.listened.empty());
    const std::vector<std::string> uploads = m_Device.CallsStartingWith("UploadTextureCube(");
    ASSERT_EQ(1u, uploads.size());
    const int32_t faceSize = cube->GetSharedTextureData()->m_ImageSize;
    // One face with its whole chain: 4 bytes for each of the 16, 4 and 1 texels of the 4 x 4, 2 x
    // 2 and 1 x 1 levels, 84 in all.
    EXPECT_EQ(4 * (16 + 4 + 1), faceSize);
    EXPECT_EQ("UploadTextureCube(" + std::to_string(cube->GetTextureID()) + ", " + std::to_string(faceSize) + ", 4, " +
                  std::to_string(TextureFormatToDeviceFormat(4, 0)) + ", 3, 1)",
        uploads[0]);
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(1, cube->GetSettings().m_WrapU);
    EXPECT_EQ(1, cube->GetSettings().m_WrapV);
    EXPECT_EQ(1, cube->GetSettings().m_WrapW);
    EXPECT_EQ(cube, Texture::FindTextureByID(cube->GetTextureID()));
    // The device's reference went back: only the texture holds the block.
    EXPECT_EQ(1, cube->GetSharedTextureData()->m_RefCount.load());

    // An unreadable cubemap keeps no CPU copy, and smoothing then finds no faces at any level.
    cube->SetIsReadable(false);
    // The block is dropped by this upload, not by clearing the readable setting alone. The capture
    // was empty before, so the three messages below are one for each level of the 4 x 4 chain.
    cube->Upload();
    EXPECT_EQ(nullptr, cube->GetSharedTextureData());
    cube->SmoothEdges(1);
    ASSERT_EQ(3u, capture.listened.size());
    for (const CapturedListenerCall& call : capture.listened)
    {
        EXPECT_EQ("Can't draw into cubemap\n", call.text);
        EXPECT_EQ(283, call.line);
    }

    // A block without six faces is reported without an instance id and not uploaded.
    Texture2D* flat = NewTexture();
    ASSERT_TRUE(flat->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 1, 1, nullptr, 2));
    Cubemap* broken = NewCube();
    // InitTexture always gives a cubemap six images, so a block with one has to be borrowed from a
    // flat texture.
    broken->SetSharedTextureData(flat->AcquireSharedTextureData());
    capture.listened.clear();
    m_Device.ClearLog();
    broken->Upload();
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_EQ("GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6", capture.ListenedTexts()[0]);
    EXPECT_EQ(71, capture.listened[0].line);
    EXPECT_EQ(0, capture.listened[0].instanceID);
    EXPECT_TRUE(m_Device.CallsStartingWith("UploadTextureCube(").empty());
}

TEST_F(CubemapTest, StreamedRequestCoversAllFacesAndClamps)
{
    Cubemap* cube = NewCube();
    ASSERT_TRUE(cube->InitTexture(8, 8, TextureFormat::kRGBA32, kTexture2DMipMaps, 6, -1, nullptr, 4));
    // Again a wrap mode other than the expected one, to show that filling the command sets both
    // the request and the texture's own settings to 1.
    cube->SetWrapMode(0);
    cube->GetStreamDataForWriting().path = "sharedassets0.resS";
    cube->GetStreamDataForWriting().offset = 96;
    AsyncUploadRequest request{};
    request.packed = PackUploadSettings(4, 1, 4, 0, 1, 0, 0, 0);
    cube->FillUploadCommand(request, 0);
    // faceSize covers one face and dataSize all six, while imageCount stays 1: the faces are not
    // counted as separate images.
    EXPECT_EQ(uint32_t(cube->GetCompleteImageSize()), request.faceSize);
    EXPECT_EQ(uint32_t(cube->GetCompleteImageSize() * 6), request.dataSize);
    EXPECT_EQ(1, request.imageCount);
    EXPECT_EQ(8, request.width);
    EXPECT_EQ(96u, request.fileOffset);
    EXPECT_EQ(4, request.GetMipCount());
    EXPECT_EQ(4, request.GetDimension());
    EXPECT_EQ(1, request.GetWrapU());
    EXPECT_EQ(1, request.GetWrapV());
    EXPECT_EQ(1, request.GetWrapW());
    EXPECT_NE(0, request.flags & kUploadHasMipMaps);
    EXPECT_EQ(1, cube->GetSettings().m_WrapU);
    // The texture counts as uploaded as soon as the command is filled; nothing has been read or
    // sent to the device here.
    EXPECT_TRUE(cube->IsUploaded());
}

TEST_F(CubemapTest, SmoothEdgesMakesSeamsAgreeOnEveryLevel)
{
    Cubemap* cube = NewCube();
    ASSERT_TRUE(cube->InitTexture(4, 4, TextureFormat::kRGBA32, kTexture2DMipMaps, 6, -1, nullptr, 4));
    // Every level is painted, because smoothing works on each level's own texels and does not
    // derive the small ones from level 0. The greys are 0, 50, 100, 150, 200 and 250.
    for (int32_t m = 0; m < 3; ++m)
        for (int32_t f = 0; f < 6; ++f)
            FillFace(*cube, f, m, uint8_t(f * 50));
    // A width of 0 changes nothing, so the edge texel of face 5 keeps its 250.
    cube->SmoothEdges(0);
    EXPECT_EQ(250, FaceTexel(*cube, 5, 0, 0, 1));

    cube->SmoothEdges(1);
    // Face 4's left edge meets face 1's right edge: both become their mean, the inside stays.
    EXPECT_EQ(125, FaceTexel(*cube, 4, 0, 0, 1));
    // Faces 4 and 1 hold 200 and 50, so the shared edge becomes (200 + 50) / 2 = 125. At width 1
    // the next texel inwards, at x = 1, keeps 200.
    EXPECT_EQ(125, FaceTexel(*cube, 1, 0, 3, 1));
    EXPECT_EQ(200, FaceTexel(*cube, 4, 0, 1, 1));
    // The 1 x 1 level takes the mean of all six faces.
    for (int32_t f = 0; f < 6; ++f)
        EXPECT_EQ(125, FaceTexel(*cube, f, 2, 0, 0));

    // A cubemap with one level is left alone.
    Cubemap* single = NewCube();
    ASSERT_TRUE(single->InitTexture(4, 4, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4));
    for (int32_t f = 0; f < 6; ++f)
        FillFace(*single, f, 0, uint8_t(f * 50));
    // Had smoothing run, this edge texel would differ from the 200 it was painted with.
    single->SmoothEdges(2);
    EXPECT_EQ(200, FaceTexel(*single, 4, 0, 0, 1));
}

TEST_F(CubemapTest, SmoothingAndMipRebuildLeaveFacesThatAreNotSquareAlone)
{
    // Only a damaged file gives a cubemap faces like these; their width alone must not size the
    // buffers or the texels read (a stored width of thousands over no rows took gigabytes), nor
    // the chain written into each face (a width x width chain ran into the next face and past
    // the last).
    Cubemap* cube = NewCube();
    // Calling the base class's InitTexture passes by the cubemap's own check for square faces.
    ASSERT_TRUE(cube->Texture2D::InitTexture(8, 4, TextureFormat::kRGBA32, kTexture2DMipMaps, 6, -1, nullptr, 4));
    for (int32_t f = 0; f < 6; ++f)
        FillFace(*cube, f, 0, uint8_t(f * 50));
    LogTestCapture capture;
    cube->SmoothEdges(1);
    ASSERT_EQ(size_t(cube->GetMipmapCount()), capture.listened.size());
    for (const CapturedListenerCall& call : capture.listened)
        EXPECT_EQ("Can't draw into cubemap\n", call.text);
    cube->RebuildMipMaps();
    // An 8 x 4 chain takes 4 * (32 + 8 + 2 + 1) = 172 bytes per face, a square one of width 8
    // would take 340. Writing the longer one would spill into the next face's first level, which
    // is why that level is compared texel by texel.
    for (int32_t f = 0; f < 6; ++f)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                ASSERT_EQ(uint8_t(f * 50), FaceTexel(*cube, f, 0, x, y)) << f << " " << x << "," << y;
}

TEST_F(CubemapTest, SourceTexturesAreSixCheckedEntriesAndRoundTrip)
{
    Cubemap* cube = NewCube();
    ASSERT_EQ(6u, cube->GetSourceTextureCount());
    for (int32_t f = 0; f < 6; ++f)
        EXPECT_EQ(0, cube->GetSourceTexture(f));
    LogTestCapture capture;
    // Both ends of the index range are tried. The two refused writes and the read at 9 log one
    // message each, and the bad read still returns 0.
    EXPECT_FALSE(cube->SetSourceTexture(6, 12));
    EXPECT_FALSE(cube->SetSourceTexture(-1, 12));
    EXPECT_EQ(0, cube->GetSourceTexture(9));
    EXPECT_EQ(3u, capture.listened.size());

    ASSERT_TRUE(cube->InitTexture(2, 2, TextureFormat::kRGBA32, 0, 6, 1, nullptr, 4));
    // A mark on one face, to show after loading that the pixels came back at the right face.
    FillFace(*cube, 3, 0, 77);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*cube);
    // The list closes the stored form: a count and six empty references (4 + 8 bytes each).
    ASSERT_GE(bytes.size(), 4u + 6u * 12u);
    uint32_t count = 0;
    // Copied out byte by byte, since the count's place in the buffer need not be aligned for a
    // uint32_t.
    std::memcpy(&count, &bytes[bytes.size() - 6 * 12 - 4], 4);
    EXPECT_EQ(6u, count);

    Cubemap* loaded = NewCube();
    // The number of bytes read must equal the number written: a reader out of step with the writer
    // would stop short or run over.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*loaded, bytes));
    EXPECT_EQ(77, FaceTexel(*loaded, 3, 0, 1, 1));
    EXPECT_EQ(6u, loaded->GetSourceTextureCount());
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*loaded));

    // A stored list of two gives two entries.
    std::vector<uint8_t> two(bytes.begin(), bytes.end() - 6 * 12 - 4);
    const uint32_t twoCount = 2;
    two.insert(two.end(), reinterpret_cast<const uint8_t*>(&twoCount), reinterpret_cast<const uint8_t*>(&twoCount) + 4);
    // 24 zero bytes are two empty references of 12 bytes each.
    two.insert(two.end(), 24, 0);
    Cubemap* shorter = NewCube();
    EXPECT_EQ(two.size(), ReadWithStreamTransfer(*shorter, two));
    // Loading takes the stored count as it is; six is what a new cubemap starts with.
    EXPECT_EQ(2u, shorter->GetSourceTextureCount());

    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*cube, tree, 0);
    const std::string dump = DumpTree(tree);
    EXPECT_NE(std::string::npos, dump.find("m_SourceTextures")) << dump;
    EXPECT_NE(std::string::npos, dump.find("PPtr<Texture2D>")) << dump;
    // Reading the same bytes by way of the generated tree must end in the same object, which shows
    // that the tree describes the stored layout field for field.
    Cubemap* viaTree = NewCube();
    ReadWithTypeTree(*viaTree, tree, bytes);
    EXPECT_EQ(bytes, WriteWithStreamTransfer(*viaTree));
}
