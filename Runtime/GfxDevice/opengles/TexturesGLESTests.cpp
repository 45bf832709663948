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

#include <map>
#include <string>
#include <vector>

namespace
{
// Runs the texture functions against a fake GL that logs calls as text and gives scripted answers,
// so both the call layer's state and the calls sent can be checked. The fixture scripts a 4.5 core
// context and then initialises the layer; a test usually clears the log after its preparation and
// compares what one operation sent. Target discovery and texture records live outside the fixture,
// so tests that touch them reset or erase them by hand. The tests without the fixture replace GL
// entry points before the layer is initialised, or need no GL at all.
class FakeTextures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        FakeGL::Get().extensions = {"GL_ARB_sparse_texture", "GL_EXT_texture_compression_s3tc"};
        // The ARB entry point is served by the stub of the core name, so page commitments are
        // logged as glTexPageCommitment.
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
    // BC1 stores 4 x 4 blocks, so from 512 the chain ends at level 7 (512 >> 7 = 4): of the ten
    // levels asked for, eight are kept, and the maximum level index is 7.
    EXPECT_EQ(8, AllocateTextureStorageGLES(Layer(), name, GL_TEXTURE_2D, bc1, 10, 512, 512, 1, 1));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 7})));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexStorage2D"));
    const std::string storage = GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 512, 512});
    EXPECT_TRUE(FakeGL::Get().Logged(storage) || FakeGL::Get().Logged(GLCallText("glTexStorage2D", {GL_TEXTURE_2D, 8, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 512, 512})));

    FakeGL::Get().log.clear();
    // The fake now reports the texture as immutable. GL does not let immutable storage be
    // specified again, so neither a storage call nor a level parameter may follow.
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
    // Unit 5 holds no binding of the texture, so the test can tell whether the active unit is put
    // back after the unbinding.
    Layer().SetActiveUnit(5);
    FakeGL::Get().log.clear();
    DeleteTextureGLES(Layer(), name, GL_TEXTURE_2D);
    EXPECT_EQ(kDeletedGLName, name);
    EXPECT_EQ(0u, Layer().GetBoundTexture(0));
    EXPECT_EQ(0u, Layer().GetBoundTexture(3));
    EXPECT_EQ(5, Layer().GetActiveUnit());
    // The order matters: the units are unbound through the layer before the name is deleted. GL
    // drops bindings of a deleted texture by itself, but the layer's cache would still hold the
    // old name.
    const std::vector<std::string> expected = {GLCallText("glActiveTexture", {GL_TEXTURE0}), GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}),
        GLCallText("glActiveTexture", {GL_TEXTURE0 + 3}), GLCallText("glBindTexture", {GL_TEXTURE_2D, 0}), GLCallText("glActiveTexture", {GL_TEXTURE0 + 5}),
        "glDeleteTextures(1, ptr)"};
    EXPECT_EQ(expected, FakeGL::Get().log);
    // Names that were never made or are gone already are left alone.
    GLuint none = 0;
    DeleteTextureGLES(Layer(), none, GL_TEXTURE_2D);
    DeleteTextureGLES(Layer(), name, GL_TEXTURE_2D);
    // The log was not cleared after the first delete, so a total of one shows that neither 0 nor
    // kDeletedGLName reached GL.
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
    // Without mips there are no levels to blend, so filter 2 minifies with plain GL_LINEAR. Filter
    // 7 lies outside the table and must give the linear result.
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
    // The created sampler is named 0 on the fake, as the expected call above shows, and 0 means no
    // sampler in GL, so the delete is tried with a nonzero name.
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
    // An 8 x 8 BC1 image is 2 x 2 blocks of 8 bytes, 32 bytes in all.
    std::vector<uint8_t> blocks(8 * 4, 0);
    LogTestCapture capture;
    capture.passThrough = false;
    UploadTextureImageGLES(Layer(), record, int32_t(ToInt(bc1)), blocks.data(), 0, 8, 8, 1, 1);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("WARNING: " + std::to_string(ToInt(bc1)) + " format is not supported, decompressing texture\n"));
    EXPECT_NE(int32_t(ToInt(bc1)), record.format);
    // Either upload entry point will do, so the counts are added: one uncompressed upload and no
    // compressed one.
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D") + FakeGL::Get().Count("glTexImage2D"));
    EXPECT_EQ(0, FakeGL::Get().Count("glCompressedTexSubImage2D") + FakeGL::Get().Count("glCompressedTexImage2D"));

    // A cube records six faces whatever depth was given, one upload per face and level.
    FakeGL::Get().log.clear();
    TextureRecordGLES cube;
    cube.name = 8;
    cube.target = GL_TEXTURE_CUBE_MAP;
    // Each face holds a 2 x 2 level of 16 bytes and a 1 x 1 level of 4, so faces lie 20 bytes
    // apart, the stride passed below. Six faces of two levels make the 12 uploads.
    std::vector<uint8_t> faces(6 * (16 + 4), 0x80);
    UploadTextureImageGLES(Layer(), cube, 8, faces.data(), 20, 2, 2, 3, 2);
    EXPECT_EQ(6, cube.depth);
    EXPECT_EQ(12, FakeGL::Get().Count("glTexSubImage2D") + FakeGL::Get().Count("glTexImage2D"));
    // The last face at its last level, which shows that faces and levels are both walked to the
    // end.
    EXPECT_TRUE(FakeGL::Get().Logged("glTexSubImage2D(" + std::to_string(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) + ", 1, 0, 0, 1, 1, " +
        std::to_string(GL_RGBA) + ", " + std::to_string(GL_UNSIGNED_BYTE) + ", ptr)"));
}

TEST_F(FakeTextures, SparseTexturesFollowTheTileGrid)
{
    // The fake reports pages of 256 x 256 and two levels that can be paged, so levels from 2 on
    // belong to the mip tail.
    FakeGL::Get().internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_X_ARB] = 256;
    FakeGL::Get().internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_Y_ARB] = 256;
    FakeGL::Get().texParameterAnswers[GL_NUM_SPARSE_LEVELS_ARB] = 2;
    const TextureID refused = 900001;
    const TextureID sparse = 900002;
    {
        LogTestCapture capture;
        capture.passThrough = false;
        // 1000 lies between 3 x 256 = 768 and 4 x 256 = 1024, so the request is refused: the tile
        // size comes back as 1 x 1, one message is logged and no sparse texture is kept.
        const SparseTextureSize size = QueryTextureAllocationGLES(Layer(), refused, 1000, 1000, 8, 1);
        EXPECT_EQ(1, size.tileWidth);
        EXPECT_EQ(1, size.tileHeight);
        ASSERT_EQ(1u, capture.listened.size());
        EXPECT_EQ(0u, capture.listened[0].text.find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 256x256; trying to create texture of size 1000x1000"));
        EXPECT_FALSE(HasSparseTextureGLES(refused));
    }
    FakeGL::Get().log.clear();
    // Level 0 is 4 x 2 tiles. The four levels are 1024 x 512, 512 x 256, 256 x 128 and 128 x 64.
    const SparseTextureSize size = QueryTextureAllocationGLES(Layer(), sparse, 1024, 512, 8, 4);
    EXPECT_EQ(256, size.tileWidth);
    EXPECT_TRUE(HasSparseTextureGLES(sparse));
    // Levels 2 and 3 are the mip tail, committed at creation.
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexPageCommitment", {GL_TEXTURE_2D, 2, 0, 0, 0, 256, 128, 1, 1})));
    FakeGL::Get().log.clear();
    std::vector<uint8_t> tile(256 * 256 * 4, 1);
    UpdateTextureDataGLES(Layer(), sparse, 1, 1, 0, tile.data(), int32_t(tile.size()));
    // Tile (1, 1) of level 0 starts at texel 256, 256. Its page needs a commitment because texels
    // of an uncommitted page have no storage to write to.
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexPageCommitment", {GL_TEXTURE_2D, 0, 256, 256, 0, 256, 256, 1, 1})));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D"));
    // A released tile is decommitted and nothing is uploaded; a tail level is never paged.
    FakeGL::Get().log.clear();
    UpdateTextureDataGLES(Layer(), sparse, 0, 0, 0, nullptr, 0);
    UpdateTextureDataGLES(Layer(), sparse, 0, 0, 3, tile.data(), 64);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexPageCommitment", {GL_TEXTURE_2D, 0, 0, 0, 0, 256, 256, 1, 0})));
    // The log covers both updates: the single commitment call is the release of tile (0, 0), and
    // the single upload is the tail level's, whose storage exists since creation.
    EXPECT_EQ(1, FakeGL::Get().Count("glTexPageCommitment"));
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D"));
    ForgetSparseTextureGLES(sparse);
    EXPECT_FALSE(HasSparseTextureGLES(sparse));
    FakeGL::Get().log.clear();
    UpdateTextureDataGLES(Layer(), sparse, 0, 0, 0, tile.data(), 64);
    EXPECT_TRUE(FakeGL::Get().log.empty());
    // Records are found by id alone and do not belong to the fixture, so both ids are erased to
    // leave nothing behind for other tests.
    EraseTextureRecordGLES(refused);
    EraseTextureRecordGLES(sparse);
}

TEST_F(FakeTextures, TargetDiscoveryWithOneCandidateMakesNoTestTextures)
{
    // Discovery results are kept between calls, so those of an earlier test have to be dropped
    // first.
    ResetTextureTargetDiscoveryGLES();
    FakeGL::Get().log.clear();
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), QueryTextureTargetGLES(Layer(), 3, 5));
    EXPECT_EQ(0, FakeGL::Get().Count("glGenTextures"));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), QueryTextureTargetGLES(Layer(), 2, 5));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), QueryTextureTargetGLES(Layer(), 99, 5));
}

TEST_F(FakeTextures, TextureBuffersAttachInTheFormatAndRestoreTheUnitsTexture)
{
    Layer().BindTexture(0, 9, GL_TEXTURE_2D);
    FakeGL::Get().log.clear();
    AttachTextureBufferGLES(Layer(), 14, int32_t(ToInt(GfxFormat::kRGBA8_UNorm)), 30);
    // The whole log is compared. Unit 0 is already active, so no glActiveTexture is expected, and
    // texture 9 is bound again so that the layer's record of the unit stays true.
    const std::vector<std::string> expected = {GLCallText("glBindTexture", {GL_TEXTURE_BUFFER, 14}),
        GLCallText("glTexBuffer", {GL_TEXTURE_BUFFER, GL_RGBA8, 30}), GLCallText("glBindTexture", {GL_TEXTURE_2D, 9})};
    EXPECT_EQ(expected, FakeGL::Get().log);
    EXPECT_EQ(9u, Layer().GetBoundTexture(0));
}

// A driver on which every bind succeeds whatever the target, and only a framebuffer attachment of
// the right target is complete: the bind probe cannot tell the targets apart, the framebuffer probe can.
struct TargetTruth
{
    // The target each name was first bound to, which in GL fixes the texture's type. It is static
    // because GL entry points are plain functions, so a test has to clear it.
    static inline std::map<GLuint, GLenum> firstBound;
    static inline GLenum attachedTarget = 0;
    static inline GLuint attachedName = 0;
    static void APIENTRY BindTexture(GLenum target, GLuint name)
    {
        // Name 0 is an unbind, not a texture. emplace leaves an existing entry alone, so probing a
        // name with a wrong target does not change its true one.
        if (name != 0)
            firstBound.emplace(name, target);
        // Passing the call on to the recording stub keeps it in the fake's log.
        reinterpret_cast<PFNGLBINDTEXTUREPROC>(fakegl::kStubs[fakegl::IndexOf("glBindTexture")])(target, name);
    }
    static void APIENTRY FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint name, GLint level)
    {
        attachedTarget = textureTarget;
        attachedName = name;
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(fakegl::kStubs[fakegl::IndexOf("glFramebufferTexture2D")])(
            target, attachment, textureTarget, name, level);
    }
    // Compares the target of the latest attachment with the one its name was first bound to. A
    // name without an entry, 0 included, is reported as unsupported.
    static GLenum APIENTRY CheckFramebufferStatus(GLenum)
    {
        const auto found = firstBound.find(attachedName);
        return found != firstBound.end() && found->second == attachedTarget ? GLenum(GL_FRAMEBUFFER_COMPLETE) : GLenum(GL_FRAMEBUFFER_UNSUPPORTED);
    }
};

TEST(FakeTextureTargets, FramebufferProbingFindsTargetsThatBindsCannotTell)
{
    FakeGLContext context;
    FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
    // The replacements must be in place before InitLayer, where the layer picks up its entry
    // points.
    FakeGL::Get().exportAs["glBindTexture"] = reinterpret_cast<void*>(&TargetTruth::BindTexture);
    FakeGL::Get().exportAs["glFramebufferTexture2D"] = reinterpret_cast<void*>(&TargetTruth::FramebufferTexture2D);
    FakeGL::Get().exportAs["glCheckFramebufferStatus"] = reinterpret_cast<void*>(&TargetTruth::CheckFramebufferStatus);
    ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
    CallLayerGLES& layer = context.layer;
    // An external-image target besides the plain 2D one.
    const_cast<GLEnumTranslation&>(layer.GetTranslation()).extraTextureTargets[0].push_back(GL_TEXTURE_EXTERNAL_OES);
    TargetTruth::firstBound.clear();
    // Textures 500 and 501 get their true targets beforehand, as if they had been made earlier;
    // the probe's own binds cannot change these entries.
    TargetTruth::firstBound[500] = GL_TEXTURE_EXTERNAL_OES;
    TargetTruth::firstBound[501] = GL_TEXTURE_2D;
    ResetTextureTargetDiscoveryGLES();
    const ContextBoundName read = layer.GetBoundFramebuffer(1);
    EXPECT_EQ(GLenum(GL_TEXTURE_EXTERNAL_OES), QueryTextureTargetGLES(layer, 2, 500));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), QueryTextureTargetGLES(layer, 2, 501));
    EXPECT_TRUE(layer.GetBoundFramebuffer(1) == read) << "the read binding is restored";
    EXPECT_EQ(2, FakeGL::Get().Count("glDeleteTextures")) << "both test textures are gone";
    // Discovery ran once: a later query only probes.
    FakeGL::Get().log.clear();
    EXPECT_EQ(GLenum(GL_TEXTURE_EXTERNAL_OES), QueryTextureTargetGLES(layer, 2, 500));
    EXPECT_EQ(0, FakeGL::Get().Count("glGenTextures"));
    // The targets found here include the external one added to this layer, so they are dropped
    // before another test can use them.
    ResetTextureTargetDiscoveryGLES();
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
    // Inserting under an id that already has a record returns the existing one, so the pointer
    // handed out before is still the id's record.
    EXPECT_EQ(record, InsertTextureRecordGLES(id, other));
    // These two ids can hold no record, so even the creating lookup can return null.
    EXPECT_EQ(nullptr, FindOrCreateTextureRecordGLES(0));
    EXPECT_EQ(nullptr, FindOrCreateTextureRecordGLES(kTextureIDMapEmptyKey));
    EraseTextureRecordGLES(id);
    // This lookup does not create a record, so it can show that the id is gone.
    EXPECT_EQ(nullptr, FindTextureRecordGLES(id));
}
}
