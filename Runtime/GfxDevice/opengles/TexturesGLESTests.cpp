// Texture operations of the OpenGL device on the recording fake GL: storage levels, uploads,
// deletes that unbind, filter tables, sparse textures and target discovery.
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Textures/Formats/GraphicsFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class FakeTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        FakeGL::Get().extensions = {"GL_ARB_sparse_texture", "GL_EXT_texture_compression_s3tc"};
        FakeGL::Get().exportAs["glTexPageCommitmentARB"] = fakegl::kStubs[fakegl::IndexOf("glTexPageCommitment")];
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
    }
    CallLayerGLES& Layer() { return context.layer; }
    FakeGLContext context;
};

TEST_F(FakeTextures, StorageDropsLevelsBelowOneBlockAndSkipsImmutableTextures)
{
    const int32_t bc1 = int32_t(ToInt(GfxFormat::kDXT1_UNorm));
    GLuint name = GenTextureGLES(Layer());
    EXPECT_EQ(8, AllocateTextureStorageGLES(Layer(), name, GL_TEXTURE_2D, bc1, 10, 512, 512, 1, 1));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 7})));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexStorage2D"));
    const std::string storage = GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 512, 512});
    EXPECT_TRUE(FakeGL::Get().Logged(storage) || FakeGL::Get().Logged(GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 512, 512})));

    FakeGL::Get().log.clear();
    FakeGL::Get().texParameterAnswers[GL_TEXTURE_IMMUTABLE_FORMAT] = 1;
    AllocateTextureStorageGLES(Layer(), name, GL_TEXTURE_2D, 8, 1, 4, 4, 1, 1);
    EXPECT_EQ(0, FakeGL::Get().Count("glTexStorage2D"));
    EXPECT_EQ(0, FakeGL::Get().Count("glTexParameteri"));
}

TEST_F(FakeTextures, DeletingUnbindsEveryUnitAndKeepsTheActiveOne)
{
    GLuint name = 42;
    Layer().BindTexture(0, name, GL_TEXTURE_2D);
    Layer().BindTexture(3, name, GL_TEXTURE_2D);
    Layer().SetActiveUnit(5);
    FakeGL::Get().log.clear();
    DeleteTextureGLES(Layer(), name, GL_TEXTURE_2D);
    EXPECT_EQ(kDeletedGLName, name);
    EXPECT_EQ(0u, Layer().GetBoundTexture(0));
    EXPECT_EQ(0u, Layer().GetBoundTexture(3));
    EXPECT_EQ(5, Layer().GetActiveUnit());
    const std::vector<std::string> expected = {GLCallText("glActiveTexture", {GL_TEXTURE0}), GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
        GLCallText("glActiveTexture", {GL_TEXTURE0 + 3}), GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}), GLCallText("glActiveTexture", {GL_TEXTURE0 + 5}),
        "glDeleteTextures(1, ptr)"};
    EXPECT_EQ(expected, FakeGL::Get().log);
    // Names that were never made or are gone already are left alone.
    GLuint none = 0;
    DeleteTextureGLES(Layer(), none, GL_TEXTURE_2D);
    DeleteTextureGLES(Layer(), name, GL_TEXTURE_2D);
    EXPECT_EQ(1, FakeGL::Get().Count("glDeleteTextures"));
}

TEST_F(FakeTextures, FilterTablesNeverReadPastTheirRows)
{
    struct Case
    {
        int32_t filter;
        bool mips;
        GLenum min;
        GLenum mag;
    };
    const Case cases[] = {{0, false, GL_NEAREST, GL_NEAREST}, {1, false, GL_LINEAR, GL_LINEAR}, {2, false, GL_LINEAR, GL_LINEAR},
        {0, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST}, {1, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {2, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}, {7, false, GL_LINEAR, GL_LINEAR}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.min, GetGLMinFilter(c.filter, c.mips)) << c.filter << c.mips;
        EXPECT_EQ(c.mag, GetGLMagFilter(c.filter)) << c.filter;
    }
    // A trilinear sampler object without mips minifies linearly.
    FakeGL::Get().log.clear();
    GLuint sampler = CreateSamplerGLES(Layer(), 2, 3, 1, 0, 0);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glSamplerParameteri", {0, GL_TEXTURE_MIN_FILTER, GL_LINEAR})));
    sampler = 9;
    DeleteSamplerGLES(Layer(), sampler);
    EXPECT_EQ(kDeletedGLName, sampler);
}

TEST_F(FakeTextures, UploadsRecordTheirShapeAndDecompressWhatTheDeviceLacks)
{
    GraphicsCaps& caps = context.caps;
    const GfxFormat bc1 = GfxFormat::kDXT1_UNorm;
    // The fake device cannot sample BC1: its chain falls back to RGBA8.
    caps.formatUsage[ToInt(bc1)] = 0;
    TextureRecordGLES record;
    record.name = 7;
    std::vector<uint8_t> blocks(8 * 4, 0);
    LogTestCapture capture;
    capture.passThrough = false;
    UploadTextureImageGLES(Layer(), record, int32_t(ToInt(bc1)), blocks.data(), 0, 8, 8, 1, 1);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("WARNING: " + std::to_string(ToInt(bc1)) + " format is not supported, decompressing texture\n"));
    EXPECT_NE(int32_t(ToInt(bc1)), record.format);
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D") + FakeGL::Get().Count("glTexImage2D"));
    EXPECT_EQ(0, FakeGL::Get().Count("glCompressedTexSubImage2D") + FakeGL::Get().Count("glCompressedTexImage2D"));

    // A cube records six faces whatever depth was given, one upload per face and level.
    FakeGL::Get().log.clear();
    TextureRecordGLES cube;
    cube.name = 8;
    cube.target = GL_TEXTURE_CUBE_MAP;
    std::vector<uint8_t> faces(6 * (16 + 4), 0x80);
    UploadTextureImageGLES(Layer(), cube, 8, faces.data(), 20, 2, 2, 3, 2);
    EXPECT_EQ(6, cube.depth);
    EXPECT_EQ(12, FakeGL::Get().Count("glTexSubImage2D") + FakeGL::Get().Count("glTexImage2D"));
    EXPECT_TRUE(FakeGL::Get().Logged("glTexSubImage2D(" + std::to_string(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) + ", 1, 0, 0, 1, 1, " +
        std::to_string(GL_RGBA) + ", " + std::to_string(GL_UNSIGNED_BYTE) + ", ptr)"));
}

TEST_F(FakeTextures, SparseTexturesFollowTheTileGrid)
{
    FakeGL::Get().internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_X_ARB] = 256;
    FakeGL::Get().internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_Y_ARB] = 256;
    FakeGL::Get().texParameterAnswers[GL_NUM_SPARSE_LEVELS_ARB] = 2;
    const TextureID refused = 900001;
    const TextureID sparse = 900002;
    {
        LogTestCapture capture;
        capture.passThrough = false;
        const SparseTextureSize size = QueryTextureAllocationGLES(Layer(), refused, 1000, 1000, 8, 1);
        EXPECT_EQ(1, size.tileWidth);
        EXPECT_EQ(1, size.tileHeight);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(0u, capture.listened[0].text.find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 256x256; trying to create texture of size 1000x1000"));
        EXPECT_FALSE(HasSparseTextureGLES(refused));
    }
    FakeGL::Get().log.clear();
    const SparseTextureSize size = QueryTextureAllocationGLES(Layer(), sparse, 1024, 512, 8, 4);
    EXPECT_EQ(256, size.tileWidth);
    EXPECT_TRUE(HasSparseTextureGLES(sparse));
    // Levels 2 and 3 are the mip tail, committed at creation.
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexPageCommitment", {GL_TEXTURE_2D, 2, 0, 0, 0, 256, 128, 1, 1})));
    FakeGL::Get().log.clear();
    std::vector<uint8_t> tile(256 * 256 * 4, 1);
    UpdateTextureDataGLES(Layer(), sparse, 1, 1, 0, tile.data(), int32_t(tile.size()));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexPageCommitment", {GL_TEXTURE_2D, 0, 256, 256, 0, 256, 256, 1, 1})));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D"));
    // A released tile is decommitted and nothing is uploaded; a tail level is never paged.
    FakeGL::Get().log.clear();
    UpdateTextureDataGLES(Layer(), sparse, 0, 0, 0, nullptr, 0);
    UpdateTextureDataGLES(Layer(), sparse, 0, 0, 3, tile.data(), 64);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexPageCommitment", {GL_TEXTURE_2D, 0, 0, 0, 0, 256, 256, 1, 0})));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexPageCommitment"));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D"));
    ForgetSparseTextureGLES(sparse);
    EXPECT_FALSE(HasSparseTextureGLES(sparse));
    FakeGL::Get().log.clear();
    UpdateTextureDataGLES(Layer(), sparse, 0, 0, 0, tile.data(), 64);
    EXPECT_TRUE(FakeGL::Get().log.empty());
    EraseTextureRecordGLES(refused);
    EraseTextureRecordGLES(sparse);
}

TEST_F(FakeTextures, TargetDiscoveryWithOneCandidateMakesNoTestTextures)
{
    ResetTextureTargetDiscoveryGLES();
    FakeGL::Get().log.clear();
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), QueryTextureTargetGLES(Layer(), 3, 5));
    EXPECT_EQ(0, FakeGL::Get().Count("glGenTextures"));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), QueryTextureTargetGLES(Layer(), 2, 5));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), QueryTextureTargetGLES(Layer(), 99, 5));
}

TEST(TextureRecordsGLES, RecordsAreFoundWithoutALockAndInsertedOnce)
{
    const TextureID id = 910001;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), record->target);
    EXPECT_EQ(8, record->format);
    EXPECT_EQ(1, record->mipCount);
    EXPECT_EQ(record, FindOrCreateTextureRecordGLES(id));
    TextureRecordGLES* other = KAVRI_NEW(TextureRecordGLES, kMemGfxDevice)();
    EXPECT_EQ(record, InsertTextureRecordGLES(id, other));
    EXPECT_EQ(nullptr, FindOrCreateTextureRecordGLES(0));
    EXPECT_EQ(nullptr, FindOrCreateTextureRecordGLES(kTextureIDMapEmptyKey));
    EraseTextureRecordGLES(id);
    EXPECT_EQ(nullptr, FindTextureRecordGLES(id));
}
}
