// Texture operations of the OpenGL device: on the recording fake GL (unit bindings, copy checks
// and their messages, native textures, image bindings and the barriers around them, resolve
// refusals) and on llvmpipe (sampled quads for each filter and wrap mode against a golden image,
// grabs of single- and multisampled targets into a texture that is then sampled).
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/DeviceSceneTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/TextureFilterSceneTestSupport.h"
#include "Runtime/GfxDevice/opengles/LlvmpipeProgramTestSupport.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/ComputeShaderRecords.h"
#include "Runtime/Testing/GoldenImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Joins the captured messages into one string, each ended by a newline, so a test can search them
// all with a single find and print them all when it fails. With nothing captured the result is
// empty, and the find then fails as it should.
std::string Listened(const LogTestCapture& capture)
{
    std::string all;
    for (const std::string& text : capture.ListenedTexts())
        all += text + "\n";
    return all;
}

// ---- Fake GL ----

class FakeTextureOperations : public FakeGLDeviceTest
{
protected:
    // Erases the records of the ids the test collected before the base fixture tears down. The
    // lookup comes first because a test may already have dropped its record, as the native texture
    // test does with UnregisterNativeTexture.
    void TearDown() override
    {
        for (TextureID id : ids)
            if (FindTextureRecordGLES(id) != nullptr)
                EraseTextureRecordGLES(id);
        FakeGLDeviceTest::TearDown();
    }
    // A record standing for a texture GL already has.
    TextureRecordGLES& Record(GLuint name, int32_t format, GLenum target = GL_TEXTURE_2D)
    {
        // The record is filled in by hand with no GL call, so a test can choose the name it later
        // looks for in the call log. A name of 0 stands for a texture that has a record but was
        // never made in GL.
        const TextureID id = device->AllocateTextureID();
        ids.push_back(id);
        TextureRecordGLES* record = FindOrCreateTextureRecordGLES(id);
        record->name = name;
        record->format = format;
        record->target = target;
        // The size is 16x8, so level 1 is 8x4 and a whole RGBA8 level is 16 * 8 * 4 = 512 bytes.
        // The copy, upload and plug-in tests below have these numbers in their expected calls.
        record->width = 16;
        record->height = 8;
        return *record;
    }
    // Finds the id by comparing record addresses, so it works only for ids in the list and while
    // records stay where they are when others are added. A record that is not found gives 0.
    TextureID IdOf(const TextureRecordGLES& record) const
    {
        for (TextureID id : ids)
            if (FindTextureRecordGLES(id) == &record)
                return id;
        return 0;
    }
    // Every id a test allocates for itself has to be pushed here as well: TearDown erases only
    // these, and IdOf searches only these.
    std::vector<TextureID> ids;
};

TEST_F(FakeTextureOperations, SetTexturesBindsRecordsAndUnknownIdsBindNothing)
{
    TextureRecordGLES& cube = Record(41, 8, GL_TEXTURE_CUBE_MAP);
    // The second value of a binding is the texture unit: 3 for the cube map, which is why
    // GL_TEXTURE0 + 3 is looked for below. No record was made for 0x7777, so the second entry
    // names a texture the device does not know.
    const GfxTextureBinding bindings[2] = {{IdOf(cube), 3, 0, 4}, {TextureID(0x7777), 4, 0, 2}};
    device->SetTextures(kShaderFragment, 2, bindings);
    EXPECT_TRUE(FakeGL::Get().Logged("glActiveTexture(" + std::to_string(GL_TEXTURE0 + 3) + ")"));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBindTexture", {GL_TEXTURE_CUBE_MAP, 41})));
    EXPECT_EQ(0u, device->GetPendingBarriers()) << "nothing wrote the texture";
    // A texture a shader may have written makes the fetch barrier pending for the next draw.
    device->BindImageTexture(IdOf(cube), 0);
    // A count of 1 passes only the cube map's entry. Its record now carries a shader write from
    // the image binding above, which is the one difference from the first call that left no
    // barrier pending.
    device->SetTextures(kShaderFragment, 1, bindings);
    EXPECT_NE(0u, device->GetPendingBarriers() & GL_TEXTURE_FETCH_BARRIER_BIT);
    // Out-of-range units are left alone.
    const GfxTextureBinding wild = {IdOf(cube), 999, 0, 4};
    // The earlier calls logged binds of their own, so the log is emptied before counting the ones
    // made for unit 999.
    FakeGL::Get().log.clear();
    device->SetTextures(kShaderFragment, 1, &wild);
    EXPECT_EQ(0, FakeGL::Get().Count("glBindTexture"));
}

TEST_F(FakeTextureOperations, SetTextureParamsMakesTheTextureAndAppliesTheSampler)
{
    // Only the id exists at this point, with neither a record nor a GL texture, so
    // SetTextureParams has to make both before it can set a parameter.
    const TextureID id = device->AllocateTextureID();
    ids.push_back(id);
    TextureSamplerRecord params = {};
    // The values and what the checks below expect of them: dimension 3 gives GL_TEXTURE_3D, filter
    // 0 gives GL_NEAREST and wrap 1 gives GL_CLAMP_TO_EDGE. A 3D texture is used so that the R
    // axis is wrapped too.
    params.dimension = 3;
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = 1;
    params.anisoLevel = 1;
    params.comparisonMode = 2;
    device->SetTextureParams(id, params);
    const TextureRecordGLES* record = FindTextureRecordGLES(id);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->name);
    EXPECT_EQ(GLenum(GL_TEXTURE_3D), record->target);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexParameteri", {GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST})));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glTexParameteri", {GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE})));
    // Dimensions outside 2D to cube arrays, and multisampled textures, take nothing.
    FakeGL::Get().log.clear();
    params.dimension = 7;
    device->SetTextureParams(id, params);
    // The dimension is valid again here, so the multisampled target of the record is the only
    // reason left for setting no parameters.
    params.dimension = 2;
    device->SetTextureParams(IdOf(Record(52, 8, GL_TEXTURE_2D_MULTISAMPLE)), params);
    EXPECT_EQ(0, FakeGL::Get().Count("glTexParameteri"));
}

TEST_F(FakeTextureOperations, CopiesCheckBothTexturesAndTheirBlockSizes)
{
    // References to several records are held at once and later changed through, so adding a record
    // must not move the ones made before it.
    TextureRecordGLES& rgba = Record(11, 8);                 // RGBA8: 4 bytes
    TextureRecordGLES& single = Record(12, 49);            // R32 float: 4 bytes
    TextureRecordGLES& r8 = Record(13, 5);                   // R8: 1 byte
    TextureRecordGLES& unmade = Record(0, 8);
    // Checks what the table below rests on: format 49 has the same block size as RGBA8 although it
    // is another format. If that changed, the copies expected to succeed at the end of the test
    // would be refused.
    ASSERT_EQ(GetGfxFormatBlockSize(static_cast<GfxFormat>(uint32_t(single.format))), 4u);
    struct Case
    {
        TextureID source, destination;
        const char* message;
    };
    // The numbers in the last message are GL's internal format values in decimal: 32856 is
    // GL_RGBA8 and 33321 is GL_R8. The text has to match exactly, spaces included.
    const Case cases[] = {
        {IdOf(unmade), IdOf(rgba), "could not find source GL texture object"},
        {TextureID(0x7777), IdOf(rgba), "could not find source GL texture object"},
        {IdOf(rgba), IdOf(unmade), "could not find destination GL texture object"},
        {IdOf(rgba), IdOf(r8), "can only copy between same texture format groups (OpenGL internal formats: src=32856, blockSize=4 ; "
                               "dst=33321, blockSize=1)"},
    };
    for (const Case& c : cases)
    {
        // The capture lives for one case, so a message logged for an earlier case cannot satisfy
        // the search of a later one.
        LogTestCapture capture;
        FakeGL::Get().log.clear();
        // Each bad pair goes through the full, slice and region copies, and none of the three may
        // reach glCopyImageSubData. Both textures have to be found before their block sizes can be
        // compared, so the first three cases never get as far as the sizes.
        device->CopyTextureFull(c.source, c.destination);
        device->CopyTextureSlice(c.source, 0, 0, c.destination, 0, 0);
        device->CopyTextureRegion(c.source, 0, 0, 0, 0, 4, 4, c.destination, 0, 0, 0, 0);
        EXPECT_EQ(0, FakeGL::Get().Count("glCopyImageSubData")) << c.message;
        const std::string text = Listened(capture);
        EXPECT_NE(std::string::npos, text.find(std::string("Graphics.CopyTexture ") + c.message)) << text;
    }
    // Same block size, other format: copied; a slice at its mip's size, a region as given.
    rgba.mipCount = 2;
    // With two levels on both sides a full copy becomes one glCopyImageSubData for each level,
    // hence the count of 2 below.
    single.mipCount = 2;
    FakeGL::Get().log.clear();
    device->CopyTextureFull(IdOf(rgba), IdOf(single));
    EXPECT_EQ(2, FakeGL::Get().Count("glCopyImageSubData"));
    // Level 1 of a 16x8 texture is 8x4, so the logged call ends in 8, 4, 1. The slice copy takes
    // no size from the caller and has to derive it from the level.
    device->CopyTextureSlice(IdOf(rgba), 0, 1, IdOf(single), 0, 1);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glCopyImageSubData", {11, GL_TEXTURE_2D, 1, 0, 0, 0, 12, GL_TEXTURE_2D, 1, 0, 0, 0, 8, 4, 1})));
    // Copies 5x4 texels from (2, 3) to (6, 1). Both rectangles stay inside 16x8: the source ends
    // at (7, 7) and the destination at (11, 5).
    device->CopyTextureRegion(IdOf(rgba), 0, 0, 2, 3, 5, 4, IdOf(single), 0, 0, 6, 1);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glCopyImageSubData", {11, GL_TEXTURE_2D, 0, 2, 3, 0, 12, GL_TEXTURE_2D, 0, 6, 1, 0, 5, 4, 1})));
    // A mip level the texture does not have copies nothing.
    FakeGL::Get().log.clear();
    // The source has levels 0 and 1 only, so level 5 is out of range while the destination level
    // is valid.
    device->CopyTextureSlice(IdOf(rgba), 0, 5, IdOf(single), 0, 0);
    EXPECT_EQ(0, FakeGL::Get().Count("glCopyImageSubData"));
}

TEST_F(FakeTextureOperations, NativeTexturesAreBoundLikeOwnOnesAndNeverDeletedByTheEngine)
{
    const TextureID id = device->AllocateTextureID();
    ids.push_back(id);
    // The native pointer is not an address but the GL texture name 77 carried in a pointer-sized
    // integer. GetNativeTexturePointer hands it back in the same form.
    device->RegisterNativeTexture(id, reinterpret_cast<void*>(uintptr_t(77)), 2);
    const TextureRecordGLES* record = FindTextureRecordGLES(id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(77u, record->name);
    EXPECT_EQ(77u, reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)));
    const GfxTextureBinding binding = {id, 1, 0, 2};
    device->SetTextures(kShaderFragment, 1, &binding);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBindTexture", {GLint(record->target), 77})));
    // Unregistering drops the record but leaves the GL texture, which belongs to whoever made it.
    // A glDeleteTextures here would destroy a texture the plug-in may still be using.
    device->UnregisterNativeTexture(id);
    EXPECT_EQ(nullptr, FindTextureRecordGLES(id));
    EXPECT_EQ(0, FakeGL::Get().Count("glDeleteTextures"));
}

TEST_F(FakeTextureOperations, ImageBindingsMarkWritesThatTheNextUploadWaitsFor)
{
    TextureRecordGLES& rgba = Record(21, 8);
    // Binds to image unit 2. In the logged call 2 is the unit, 21 the texture name and the
    // following 0 the level; GL_TRUE binds all layers, and access is write only.
    device->BindImageTexture(IdOf(rgba), 2);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBindImageTexture", {2, 21, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8})));
    // The write serial is above 0 from the moment of binding, before any draw or dispatch, since
    // the device cannot see whether a shader really stores into the image.
    EXPECT_GT(rgba.writeSerial, 0u);
    // The upload runs at once, so the texture-update barrier is issued before it, once.
    FakeGL::Get().log.clear();
    const uint8_t pixels[16 * 8 * 4] = {};
    device->UploadTextureSubData2D(IdOf(rgba), pixels, sizeof(pixels), 0, 0, 0, 16, 8, 8);
    ASSERT_FALSE(FakeGL::Get().log.empty());
    // The barrier has to be the very first call in the log. Issued after the upload had started,
    // it would no longer order the shader's writes before it.
    EXPECT_EQ(GLCallText("glMemoryBarrier", {GL_TEXTURE_UPDATE_BARRIER_BIT}), FakeGL::Get().log.front());
    // A texture no shader wrote uploads without one.
    TextureRecordGLES& untouched = Record(23, 8);
    FakeGL::Get().log.clear();
    device->UploadTextureSubData2D(IdOf(untouched), pixels, sizeof(pixels), 0, 0, 0, 16, 8, 8);
    EXPECT_EQ(0, FakeGL::Get().Count("glMemoryBarrier"));

    // sRGB textures go through a linear view, which needs texture views.
    TextureRecordGLES& srgb = Record(22, 4);
    srgb.glInternalFormat = GL_SRGB8_ALPHA8;
    // The capabilities are global and shared with later tests, so the flag is saved here and put
    // back at the end of the test.
    const bool savedViews = GetGraphicsCaps().glCaps.hasTextureViews;
    GetGraphicsCaps().glCaps.hasTextureViews = false;
    FakeGL::Get().log.clear();
    device->BindImageTexture(IdOf(srgb), 0);
    EXPECT_EQ(0, FakeGL::Get().Count("glBindImageTexture")) << "no views: not bound";
    // No view may be left behind on the record either, or a later binding could take it for a
    // usable one.
    EXPECT_EQ(0u, srgb.viewName);
    GetGraphicsCaps().glCaps.hasTextureViews = savedViews;
}

// What the plug-in callbacks of the tests saw, and the pixels they hand back.
struct PluginUpdateLog
{
    // Event ids in the order the callback received them; it stays empty when the callback was not
    // called.
    std::vector<int32_t> events;
    // The update as it arrived with the begin event, copied before the callback writes its answer
    // into it.
    PluginTextureUpdateGLES begin = {};
    // Pixels the callback hands over at the begin event, or null for none. The log does not own
    // them, so they have to outlive the call that issues the update.
    void* answer = nullptr;
};
// At file scope because the callback gets only an event id and the update, with no pointer to the
// test. Each use resets it first, so events do not carry over.
PluginUpdateLog s_PluginLog;

// Plays the plug-in's part: it records each event and at the begin event puts the prepared pixels
// into the update, where the device reads them after the callback returns. Other events are only
// recorded.
void RecordPluginUpdate(int32_t eventId, void* data)
{
    PluginTextureUpdateGLES* update = static_cast<PluginTextureUpdateGLES*>(data);
    s_PluginLog.events.push_back(eventId);
    if (eventId == kPluginTextureUpdateBegin)
    {
        // The copy comes before the assignment below; the other way round the log would hold the
        // answer instead of the pointer the device passed in, and the null check on it would fail.
        s_PluginLog.begin = *update;
        update->data = s_PluginLog.answer;
    }
}

TEST_F(FakeTextureOperations, PluginTextureUpdatesFillTheFirstLevelBetweenTwoEvents)
{
    TextureRecordGLES& rgba = Record(31, 8);
    std::vector<uint8_t> pixels(16 * 8 * 4, 0x5A);
    struct Case
    {
        TextureID id;
        void* answer;
        std::vector<int32_t> events;
        int uploads;
    };
    // A known texture gets both events, 7 and then 8, even when the callback leaves no pixels, so
    // a plug-in can always pair its setup with its cleanup. An unknown id gets neither.
    const Case cases[] = {
        {TextureID(0x7777), pixels.data(), {}, 0}, // no texture: the callback is never called
        {IdOf(rgba), nullptr, {7, 8}, 0},          // nothing left behind: nothing uploaded
        {IdOf(rgba), pixels.data(), {7, 8}, 1},
    };
    for (const Case& c : cases)
    {
        s_PluginLog = PluginUpdateLog();
        s_PluginLog.answer = c.answer;
        FakeGL::Get().log.clear();
        // The 99 is the caller's own value, which the device passes through unchanged as userData.
        const GfxCustomTextureUpdateParams params = {{0, 99, c.id, 0, 0, 0, 0}};
        device->IssuePluginCustomTextureUpdate(&RecordPluginUpdate, params);
        EXPECT_EQ(c.events, s_PluginLog.events) << c.id;
        EXPECT_EQ(c.uploads, FakeGL::Get().Count("glTexSubImage2D")) << c.id;
    }
    // The plug-in learns the texture's format and size, and starts from no pixels.
    EXPECT_EQ(nullptr, s_PluginLog.begin.data);
    // The log is reset at the top of each round, so from here on it describes the last case, the
    // one that uploaded.
    EXPECT_EQ(99u, s_PluginLog.begin.userData);
    EXPECT_EQ(IdOf(rgba), s_PluginLog.begin.textureID);
    EXPECT_EQ(8u, s_PluginLog.begin.format);
    EXPECT_EQ(16u, s_PluginLog.begin.width);
    EXPECT_EQ(8u, s_PluginLog.begin.height);
    EXPECT_EQ(4u, s_PluginLog.begin.bytesPerPixel);
    EXPECT_TRUE(FakeGL::Get().Logged("glTexSubImage2D(" + std::to_string(GL_TEXTURE_2D) + ", 0, 0, 0, 16, 8, " + std::to_string(GL_RGBA) +
        ", " + std::to_string(GL_UNSIGNED_BYTE) + ", ptr)"));
}

TEST_F(FakeTextureOperations, MipsAreBuiltByIdOnlyForTexturesWithLevels)
{
    const TextureRecordGLES& cube = Record(61, 8, GL_TEXTURE_CUBE_MAP);
    const TextureRecordGLES& msaa = Record(62, 8, GL_TEXTURE_2D_MULTISAMPLE);
    const TextureRecordGLES& unmade = Record(0, 8);
    // Of the four ids only the cube map qualifies: a multisampled texture has no levels, a record
    // with name 0 has no GL texture, and 0x7777 has no record. That leaves the single call counted
    // below.
    for (TextureID id : {IdOf(cube), IdOf(msaa), IdOf(unmade), TextureID(0x7777)})
        device->GenerateMips(id);
    EXPECT_EQ(1, FakeGL::Get().Count("glGenerateMipmap"));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glGenerateMipmap", {GL_TEXTURE_CUBE_MAP})));
}

// glGenerateMipmap builds the levels from the first at once: image stores into it land first, and
// only the first build after them waits.
TEST_F(FakeTextureOperations, MipsBuiltAfterImageWritesWaitForThemOnce)
{
    TextureRecordGLES& written = Record(63, 8);
    // A draw writes the image bound for it.
    device->BindImageTexture(IdOf(written), 1);
    device->BeforeDrawCall();
    // Emptied after the draw's preparation, so barriers that step may have issued are not mistaken
    // for the one the mip build needs.
    FakeGL::Get().log.clear();
    device->GenerateMips(IdOf(written));
    ASSERT_FALSE(FakeGL::Get().log.empty());
    EXPECT_EQ(GLCallText("glMemoryBarrier", {GL_TEXTURE_UPDATE_BARRIER_BIT}), FakeGL::Get().log.front());
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glGenerateMipmap", {GL_TEXTURE_2D})));
    // Nothing was written between the two builds and the log is not emptied, so the totals become
    // two builds but still one barrier.
    device->GenerateMips(IdOf(written));
    EXPECT_EQ(1, FakeGL::Get().Count("glMemoryBarrier"));
    EXPECT_EQ(2, FakeGL::Get().Count("glGenerateMipmap"));
}

// A rectangle for an id never seen: the record and a 2D texture are made, as every upload makes
// them, but a texture without levels takes no rectangle, so GL is not asked to write one.
TEST_F(FakeTextureOperations, SubDataForAnUnknownIdMakesItsRecordAndTexture)
{
    // Allocating an id creates no record, so the upload below meets an id the device has never
    // stored anything for.
    const TextureID fresh = device->AllocateTextureID();
    ids.push_back(fresh);
    const uint8_t pixels[4 * 4 * 4] = {};
    device->UploadTextureSubData2D(fresh, pixels, sizeof(pixels), 0, 0, 0, 4, 4, 8);
    const TextureRecordGLES* record = FindTextureRecordGLES(fresh);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->name);
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), record->target);
    EXPECT_EQ(1, FakeGL::Get().Count("glGenTextures"));
    EXPECT_EQ(0, FakeGL::Get().Count("glTexSubImage2D"));
    // Once uploaded whole, the same id takes rectangles into the texture it was given.
    const GLuint name = record->name;
    // The name is kept by value above because the record is looked up again after this upload,
    // which could have changed it. The whole upload must fill the texture already made, not
    // generate a second one.
    device->UploadTexture2D(fresh, 2, pixels, sizeof(pixels), 4, 4, 8, 1, 0);
    FakeGL::Get().log.clear();
    // A 2x2 rectangle at (1, 1) ends at (3, 3), inside the 4x4 level that now exists.
    device->UploadTextureSubData2D(fresh, pixels, sizeof(pixels), 0, 1, 1, 2, 2, 8);
    EXPECT_EQ(name, FindTextureRecordGLES(fresh)->name);
    EXPECT_EQ(1, FakeGL::Get().Count("glTexSubImage2D"));
    EXPECT_EQ(0, FakeGL::Get().Count("glGenTextures"));
}

TEST_F(FakeTextureOperations, DriversThatNeedItSyncOnceAFrameBeforeTextureUploads)
{
    // A reference into the global capabilities: the cases change the real flag, so it has to be
    // restored before the test ends.
    GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    const bool saved = gl.requiresTextureUploadSync;
    const uint8_t pixels[2 * 2 * 4] = {};
    TextureRecordGLES& made = Record(71, 8);
    const TextureID fresh = device->AllocateTextureID();
    ids.push_back(fresh);
    struct Case
    {
        bool flag;
        int finishes;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}})
    {
        gl.requiresTextureUploadSync = c.flag;
        // The flag is set before the frame begins, so the whole frame runs under one setting.
        device->BeginFrame();
        for (int frame = 0; frame < 2; ++frame)
        {
            // Counting starts anew for each frame. Three uploads of different kinds follow, and
            // together they may cause at most one glFinish; the second round shows that a new
            // frame waits again.
            FakeGL::Get().log.clear();
            device->UploadTexture2D(fresh, 2, pixels, sizeof(pixels), 2, 2, 8, 1, 0);
            device->UploadTextureSubData2D(IdOf(made), pixels, sizeof(pixels), 0, 0, 0, 2, 2, 8);
            device->UploadTextureCube(fresh, pixels, sizeof(pixels), 1, 8, 1, 0);
            EXPECT_EQ(c.finishes, FakeGL::Get().Count("glFinish")) << c.flag << " frame " << frame;
            device->EndFrame();
            device->BeginFrame();
        }
        // Closes the frame that the last round of the loop opened, which keeps BeginFrame and
        // EndFrame paired before the flag changes.
        device->EndFrame();
    }
    gl.requiresTextureUploadSync = saved;
}

TEST_F(FakeTextureOperations, ResolvesRefuseNullAndNonColourSurfaces)
{
    // The colorSurface flag alone separates the two surfaces. They are bare base structs with no
    // GL objects behind them, so the refusal has to come before the device reads anything specific
    // to GL from them.
    RenderSurfaceBase color = {};
    color.colorSurface = 1;
    RenderSurfaceBase depth = {};
    struct Case
    {
        RenderSurfaceBase* source;
        RenderSurfaceBase* destination;
        const char* message;
    };
    const Case cases[] = {
        {nullptr, &color, "RenderTexture: Resolving NULL buffers."},
        {&color, nullptr, "RenderTexture: Resolving NULL buffers."},
        {&depth, &color, "RenderTexture: Resolving non-color surfaces."},
        {&color, &depth, "RenderTexture: Resolving non-color surfaces."},
    };
    for (const Case& c : cases)
    {
        LogTestCapture capture;
        FakeGL::Get().log.clear();
        device->ResolveColorSurface(RenderSurfaceHandle(c.source), RenderSurfaceHandle(c.destination));
        EXPECT_NE(std::string::npos, Listened(capture).find(c.message)) << Listened(capture);
        EXPECT_EQ(0, FakeGL::Get().Count("glBlitFramebuffer"));
    }
}

// ---- llvmpipe ----

const char* const kTexturedSource =
    "#ifdef VERTEX\n"
    "#version 150\n"
    "in vec4 in_POSITION0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 vs_TEXCOORD0;\n"
    "void main() { gl_Position = in_POSITION0; vs_TEXCOORD0 = in_TEXCOORD0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 150\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 vs_TEXCOORD0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = texture(_MainTex, vs_TEXCOORD0); }\n"
    "#endif\n";

// One pixel as read back, with channels from 0 to 255.
struct Rgba
{
    int r, g, b, a;
};

class LlvmpipeTextures : public LlvmpipeProgramTest
{
protected:
    // Makes the program that all draws of this fixture use and opens the frame the test bodies
    // draw in. If the base set-up leaves no device, it stops before touching one.
    void SetUp() override
    {
        LlvmpipeProgramTest::SetUp();
        if (device == nullptr)
            return;
        GLSLProgramCreateInfo info;
        program = Create(kTexturedSource, info);
        ASSERT_TRUE(program->IsSupported());
        device->BeginFrame();
    }
    // The viewport's square with texture coordinates from lowUV to highUV, sampling the texture
    // through unit 0.
    void DrawQuad(TextureID texture, float lowUV, float highUV)
    {
        // The program is set before the texture and the draw. Coordinates from 0 to 1 show the
        // texture once across the viewport; -0.5 to 1.5 adds half a texture beyond each edge,
        // which is where wrap modes differ.
        SetProgram(program, nullptr, nullptr);
        const GfxTextureBinding binding = {texture, 0, 0, 2};
        device->SetTextures(kShaderFragment, 1, &binding);
        DrawSquare(lowUV, highUV);
    }
    // Takes four RGBA8 texels, 2 * 2 * 4 = 16 bytes, with the bottom row first and left before
    // right. The id also goes into the fixture's texture list, and the texture has a single level.
    TextureID Upload2x2(const uint8_t rgba[16])
    {
        const TextureID id = device->AllocateTextureID();
        textures.push_back(id);
        device->UploadTexture2D(id, 2, rgba, 16, 2, 2, 8, 1, 0);
        return id;
    }
    // Gives all three axes the same wrap mode. Filter 0 is point and 1 bilinear; wrap 1 clamps to
    // the edge.
    void SetSampler(TextureID id, int32_t filter, int32_t wrap)
    {
        TextureSamplerRecord params = {};
        params.dimension = 2;
        params.filterMode = filter;
        params.wrapU = params.wrapV = params.wrapW = wrap;
        params.anisoLevel = 1;
        params.comparisonMode = 1;
        device->SetTextureParams(id, params);
    }
    // Besides clearing, this makes the back buffer the render target again and resets the viewport
    // to 64x64. Tests that drew into a surface of their own need it before DrawQuad and At, which
    // work on whatever target is bound.
    void ClearBackBuffer(const float color[4])
    {
        device->SetRenderTargetsNative(BackBufferSetup());
        device->SetViewport(RectInt{0, 0, 64, 64});
        device->Clear(kGfxClearAll, color, 1.0f, 0);
    }
    RenderTargetSetup BackBufferSetup()
    {
        return OneColorSetup(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object);
    }
    // Reads one pixel of the target bound at the moment, counting y from the bottom. A failed read
    // is reported by the expectation and returns zeros, so the colour checks that follow fail as
    // well.
    Rgba At(int x, int y)
    {
        uint8_t p[4] = {};
        EXPECT_TRUE(device->ReadPixels(RectInt{x, y, 1, 1}, p, 4));
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    GLSLProgramGLES* program = nullptr;
};

// Allows a difference of 1 in each channel, because converting a colour to 8 bits may round either
// way: 0.25 is 63.75 of 255.
void ExpectNear(const Rgba& expected, const Rgba& actual, const char* what)
{
    EXPECT_NEAR(expected.r, actual.r, 1) << what;
    EXPECT_NEAR(expected.g, actual.g, 1) << what;
    EXPECT_NEAR(expected.b, actual.b, 1) << what;
    EXPECT_NEAR(expected.a, actual.a, 1) << what;
}

using texture_filter_scene::kChecker;

TEST_F(LlvmpipeTextures, GoldenFiltersAndWrapModes)
{
    const float black[4] = {0, 0, 0, 1};
    ClearBackBuffer(black);
    texture_filter_scene::CheckScene(*device, [&](int32_t filter, int32_t wrap) {
        // A new texture for each combination, so no sampler setting of the previous one can carry
        // over into the next quad.
        const TextureID id = Upload2x2(kChecker);
        SetSampler(id, filter, wrap);
        DrawQuad(id, -0.5f, 1.5f);
    }, 1);
}

TEST_F(LlvmpipeTextures, APluginTextureUpdateIsWhatTheNextDrawSamples)
{
    const float black[4] = {0, 0, 0, 1};
    ClearBackBuffer(black);
    // The first upload gives the texture its storage and fills it with zeros. If the plug-in's
    // pixels did not arrive, the quad would read as transparent black and every check below would
    // fail.
    const uint8_t blank[16] = {};
    const TextureID id = Upload2x2(blank);
    SetSampler(id, 0, 1);
    s_PluginLog = PluginUpdateLog();
    s_PluginLog.answer = const_cast<uint8_t*>(kChecker);
    const GfxCustomTextureUpdateParams params = {{0, 0, id, 0, 0, 0, 0}};
    device->IssuePluginCustomTextureUpdate(&RecordPluginUpdate, params);
    ASSERT_EQ((std::vector<int32_t>{7, 8}), s_PluginLog.events);
    DrawQuad(id, 0.0f, 1.0f);
    // The 2x2 texture covers 64x64 pixels, so each texel fills a 32x32 block and the four points
    // checked are the centres of those blocks. With point filtering they show the exact texel.
    ExpectNear(Rgba{255, 0, 0, 255}, At(16, 16), "lower left");
    ExpectNear(Rgba{0, 255, 0, 255}, At(48, 16), "lower right");
    ExpectNear(Rgba{0, 0, 255, 255}, At(16, 48), "upper left");
    ExpectNear(Rgba{255, 255, 255, 255}, At(48, 48), "upper right");
}

TEST_F(LlvmpipeTextures, GrabsOfSingleAndMultisampledTargetsAreSampledBack)
{
    for (int32_t samples : {1, 4})
    {
        // The scene: green with a red lower-left quarter, in a 64x64 target of the sample count.
        RenderSurfaceHandle target = device->CreateRenderColorSurface(0, 64, 64, samples, 1, 2, 0, 0);
        ASSERT_TRUE(target.IsValid());
        device->SetRenderTargetsNative(OneColorSetup(target.object, nullptr));
        const float green[4] = {0, 1, 0, 1};
        device->Clear(kGfxClearColor, green, 1.0f, 0);
        // A clear obeys the scissor rectangle, so the second one colours only the lower-left 32x32
        // pixels. The scissor is switched off afterwards, as it would cut the later clears as
        // well.
        device->SetScissorRect(RectInt{0, 0, 32, 32});
        const float red[4] = {1, 0, 0, 1};
        device->Clear(kGfxClearColor, red, 1.0f, 0);
        device->DisableScissor();

        // Grab the 32x32 square at (16, 16): its lower-left quarter is red, the rest green.
        const TextureID grabbedID = device->AllocateTextureID();
        RenderSurfaceHandle grabbed = device->CreateRenderColorSurface(grabbedID, 32, 32, 1, 1, 2, 0, 0);
        // No source surface is named, and the pixels expected are those of the target bound above.
        // The square spans 16 to 47 on both axes and red ends at 31, so 16 of its 32 columns and
        // rows are red.
        device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 16, 16, 32, 32);
        EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__)) << samples << " samples";

        const float blue[4] = {0, 0, 1, 1};
        // Blue appears nowhere in the scene, so a quad that failed to draw cannot pass for the
        // grabbed picture. It also moves rendering off the target before that is destroyed.
        ClearBackBuffer(blue);
        SetSampler(grabbedID, 0, 1);
        DrawQuad(grabbedID, 0.0f, 1.0f);
        // Two screen pixels show one grabbed texel: (8, 8) is texel (4, 4), which came from (20,
        // 20) in the red part. (48, 48) came from (40, 40) and (8, 48) from (20, 40), both green.
        ExpectNear(Rgba{255, 0, 0, 255}, At(8, 8), "grabbed red quarter");
        ExpectNear(Rgba{0, 255, 0, 255}, At(48, 48), "grabbed green");
        ExpectNear(Rgba{0, 255, 0, 255}, At(8, 48), "grabbed green above the red");
        device->DestroyRenderSurface(grabbed);
        device->DestroyRenderSurface(target);
    }
}

// Counts the read-backs and framebuffer blits that reach GL, with the type of the last read (the
// entries forward to the driver's).
struct TransferRecorder
{
    // Everything the replacements use is static because a lambda stored in a plain GL function
    // pointer cannot capture. Only one recorder may exist at a time: a second would save the first
    // one's lambda as the driver's function, and that lambda would then call itself without end.
    static inline int reads = 0;
    static inline int blits = 0;
    static inline GLenum lastReadType = 0;
    static inline PFNGLREADPIXELSPROC readPixels = nullptr;
    static inline PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

    explicit TransferRecorder(CallLayerGLES& api) : m_Api(api)
    {
        reads = blits = 0;
        lastReadType = 0;
        // The driver's entries are saved before they are replaced below, since the replacements
        // forward to them.
        readPixels = api.gl.glReadPixels;
        blitFramebuffer = api.gl.glBlitFramebuffer;
        api.gl.glReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p) {
            ++reads;
            lastReadType = t;
            readPixels(x, y, w, h, f, t, p);
        };
        api.gl.glBlitFramebuffer = [](GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m, GLenum n) {
            ++blits;
            blitFramebuffer(a, b, c, d, e, f, g, h, m, n);
        };
    }
    // Puts the driver's entries back. The counters keep their values and can still be read until
    // the next recorder resets them.
    ~TransferRecorder()
    {
        m_Api.gl.glReadPixels = readPixels;
        m_Api.gl.glBlitFramebuffer = blitFramebuffer;
    }
    CallLayerGLES& m_Api;
};

// The format argument that makes CreateRenderColorSurface choose a floating-point format; the
// first test below checks that it does.
constexpr int32_t kHalfFloatTarget = 2;

TEST_F(LlvmpipeTextures, ReadPixelsResolvesMultisampledTargetsAndReadsFloatTargetsAsFloats)
{
    struct Case
    {
        int32_t samples;
        int32_t format;
    };
    const Case cases[] = {{1, 0}, {4, 0}, {1, kHalfFloatTarget}, {4, kHalfFloatTarget}};
    for (const Case& c : cases)
    {
        RenderSurfaceHandle target = device->CreateRenderColorSurface(0, 16, 16, c.samples, 1, 2, c.format, 0);
        ASSERT_TRUE(target.IsValid());
        // Asks the format of the surface actually created, so the read type expected below follows
        // from the real storage and not from the requested number.
        const bool isFloat = IsFloatingPointGfxFormat(static_cast<GfxFormat>(uint32_t(static_cast<RenderSurfaceGLES*>(target.object)->format)));
        EXPECT_EQ(c.format == kHalfFloatTarget, isFloat);
        device->SetRenderTargetsNative(OneColorSetup(target.object, nullptr));
        device->SetViewport(RectInt{0, 0, 16, 16});
        // The blue of 2.0 lies outside what 8 bits can hold. A half-float target keeps it, and the
        // read has to clamp it to 255 when converting; an 8-bit target clamps it at the clear.
        // Both therefore read back as about 64, 128, 255, 255.
        const float color[4] = {0.25f, 0.5f, 2.0f, 1.0f};
        device->Clear(kGfxClearColor, color, 1.0f, 0);
        // Made after the clear and destroyed at the end of each round, so every case starts at
        // zero and counts just its own read.
        TransferRecorder recorder(device->GetApi());
        ExpectNear(Rgba{64, 128, 255, 255}, At(3, 3), "read back");
        EXPECT_EQ(GLenum(isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE), TransferRecorder::lastReadType) << c.samples << " samples, format " << c.format;
        EXPECT_EQ(c.samples > 1 ? 1 : 0, TransferRecorder::blits) << "a multisampled target is resolved first";
        EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__)) << c.samples << " samples, format " << c.format;
        // The target is unbound before it is destroyed, so the device is not left rendering into a
        // deleted surface.
        device->SetRenderTargetsNative(BackBufferSetup());
        device->DestroyRenderSurface(target);
    }
}

TEST_F(LlvmpipeTextures, GrabsIntoTexturesGLCannotCopyIntoResolveOrGoThroughMemory)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // A full copy, because the cases change several flags of the global capabilities and one
    // assignment restores them all.
    const GraphicsCaps saved = caps;
    struct Case
    {
        bool es;
        bool blits;
        int expectedBlits, expectedReads;
    };
    // Into a half-float texture from an 8-bit target: on OpenGL ES float textures take no copies,
    // so the target is resolved into a float temporary when blits exist, else read and uploaded;
    // desktop GL copies directly.
    const Case cases[] = {{true, true, 1, 0}, {true, false, 0, 1}, {false, false, 0, 0}};
    for (const Case& c : cases)
    {
        RenderSurfaceHandle target = device->CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, 0);
        device->SetRenderTargetsNative(OneColorSetup(target.object, nullptr));
        const float green[4] = {0, 1, 0, 1};
        device->Clear(kGfxClearColor, green, 1.0f, 0);
        device->SetScissorRect(RectInt{0, 0, 32, 32});
        const float red[4] = {1, 0, 0, 1};
        device->Clear(kGfxClearColor, red, 1.0f, 0);
        device->DisableScissor();
        const TextureID grabbedID = device->AllocateTextureID();
        RenderSurfaceHandle grabbed = device->CreateRenderColorSurface(grabbedID, 32, 32, 1, 1, 2, kHalfFloatTarget, 0);
        {
            // The recorder's scope covers the grab alone. The pixel checks further down call
            // glReadPixels themselves and would otherwise raise the read count.
            TransferRecorder recorder(device->GetApi());
            // The flags only steer the device's choice of path; the driver underneath stays the
            // same. They are changed after the surfaces exist and restored before anything else is
            // drawn, so nothing but the grab sees them.
            caps.glCaps.isES = c.es;
            caps.glCaps.hasBlitFramebuffer = c.blits;
            device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 16, 16, 32, 32);
            caps = saved;
            EXPECT_EQ(c.expectedBlits, TransferRecorder::blits) << c.es << c.blits;
            EXPECT_EQ(c.expectedReads, TransferRecorder::reads) << c.es << c.blits;
        }
        EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__)) << c.es << c.blits;
        const float blue[4] = {0, 0, 1, 1};
        ClearBackBuffer(blue);
        SetSampler(grabbedID, 0, 1);
        DrawQuad(grabbedID, 0.0f, 1.0f);
        // Whichever path the pixels took, the picture has to be the same as for a direct copy, at
        // the same texels as in the grab test above.
        ExpectNear(Rgba{255, 0, 0, 255}, At(8, 8), "grabbed red quarter");
        ExpectNear(Rgba{0, 255, 0, 255}, At(48, 48), "grabbed green");
        device->DestroyRenderSurface(grabbed);
        device->DestroyRenderSurface(target);
    }
}

// A kernel samples a texture through the built-in sampler at the texture's unit, whatever the
// texture's own settings; a kernel without one, like every draw, samples with the texture's.
TEST_F(LlvmpipeTextures, KernelsSampleThroughTheirBuiltInSamplerOnlyForTheirDispatch)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders";
    const char* source =
        "#version 430\nlayout(local_size_x = 1) in;\nlayout(binding = 2) uniform sampler2D Source;\n"
        "layout(std430, binding = 0) buffer Result { vec4 value; };\n"
        "void main() { value = texture(Source, vec2(0.5, 0.5)); }\n";
    ComputeProgramHandle kernel = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), int32_t(std::strlen(source)));
    ASSERT_TRUE(kernel.IsValid());
    // Black left column, white right one; read between them, bilinear gives grey, point white.
    const uint8_t columns[16] = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    const TextureID texture = Upload2x2(columns);
    SetSampler(texture, 1, 1);
    const uint32_t zero[4] = {};
    // Four 32-bit words, the 16 bytes of the single vec4 the kernel writes.
    GfxBuffer* result = CreateComputeBuffer(*device, zero, 4);
    buffers.push_back(result);

    // The unit has to equal the binding of Source in the kernel, and the result binding that of
    // its buffer.
    const int32_t dimension = 2, unit = 2, resultBinding = 0;
    const ComputeBufferCounter noCounter;
    const TextureID noTexture = 0;
    // Point filter, clamped on every axis, at unit 2.
    const uint32_t pointClamp = (0x54u << 16) | 2u;
    // At u = 0.5 bilinear filtering weighs the black and the white column equally and gives 0.5.
    // Point filtering takes column floor(0.5 * 2) = 1, the white one, and gives 1.0.
    struct Case
    {
        int32_t samplerCount;
        float expected;
        const char* what;
    };
    // The order matters: the case without a built-in sampler stands between two that have one. A
    // point sampler left at the unit after the first dispatch would show up as 1.0 in the second,
    // and the third checks that the sampler comes back.
    for (const Case& c : {Case{1, 1.0f, "the kernel's point sampler"}, Case{0, 0.5f, "the texture's own bilinear filter"},
             Case{1, 1.0f, "the point sampler again"}})
    {
        device->UpdateComputeResources(1, &texture, &dimension, &unit, c.samplerCount, &pointClamp, 0, nullptr, nullptr, nullptr, 1, &result,
            &noTexture, &dimension, &resultBinding, &noCounter);
        device->DispatchComputeProgram(kernel, 1, 1, 1);
        float value[4] = {};
        device->GetComputeBufferData(result, value, 16, 0);
        EXPECT_NEAR(c.expected, value[0], 0.01f) << c.what;
        EXPECT_NEAR(1.0f, value[3], 0.01f) << c.what;
    }
    device->DestroyComputeProgram(kernel);
}

// What a kernel reads through a texture: the format's channel swizzle (an alpha-only texture is
// stored as one red channel and must read as (0, 0, 0, a); BGRA bytes read in RGBA order), and the
// wrap modes and filter its built-in sampler code names, at a coordinate past the right edge.
TEST_F(LlvmpipeTextures, KernelsReadTheFormatsSwizzleAndTheirSamplerCodesWrapModes)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders";
    if (!GetGraphicsCaps().glCaps.hasTextureSwizzle)
        GTEST_SKIP() << "no texture swizzle";
    const char* source =
        "#version 430\nlayout(local_size_x = 1) in;\nlayout(binding = 1) uniform sampler2D Source;\n"
        "layout(std430, binding = 0) buffer Result { vec4 inside; vec4 beyond; };\n"
        "void main() { inside = texture(Source, vec2(0.25, 0.25)); beyond = texture(Source, vec2(1.25, 0.25)); }\n";
    ComputeProgramHandle kernel = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), int32_t(std::strlen(source)));
    ASSERT_TRUE(kernel.IsValid());
    // Eight 32-bit words for the two vec4 results: inside takes the first four and beyond the last
    // four.
    const uint32_t zero[8] = {};
    GfxBuffer* result = CreateComputeBuffer(*device, zero, 8);
    buffers.push_back(result);

    // Left texels one value, right texels another (per row: left, right).
    const uint8_t alpha[4] = {51, 204, 51, 204};
    // Each texel is stored as blue, green, red, alpha. Read without reordering, the left one would
    // come out red instead of blue.
    const uint8_t bgra[16] = {255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    struct Case
    {
        const char* what;
        int32_t format;
        const uint8_t* bytes;
        int32_t size;
        uint32_t samplerCode; // point filter; bits 2-3 the U wrap (0 repeat, 1 clamp, 2 mirror)
        // The sample at 0.25 hits the centre of the left texel, and is the same whatever the wrap
        // mode; only the one at 1.25 depends on it. The alpha bytes are 51 / 255 = 0.2 on the left
        // and 204 / 255 = 0.8 on the right.
        float inside[4];
        float beyond[4];
    };
    const Case cases[] = {
        // 1.25 repeats to 0.25 (the left texel) and clamps to the right texel.
        {"alpha8, repeat", 61, alpha, 4, 0x50u, {0, 0, 0, 0.2f}, {0, 0, 0, 0.2f}},
        {"alpha8, clamp", 61, alpha, 4, 0x54u, {0, 0, 0, 0.2f}, {0, 0, 0, 0.8f}},
        // Mirrored, 1.25 reads 0.75: the right texel.
        {"alpha8, mirror", 61, alpha, 4, 0x58u, {0, 0, 0, 0.2f}, {0, 0, 0, 0.8f}},
        // Blue then red bytes: the left texel is blue in BGRA order, the right one red.
        {"bgra8, repeat", 66, bgra, 16, 0x50u, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"bgra8, clamp", 66, bgra, 16, 0x54u, {0, 0, 1, 1}, {1, 0, 0, 1}},
    };
    const int32_t dimension = 2, unit = 1, resultBinding = 0;
    const ComputeBufferCounter noCounter;
    const TextureID noTexture = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureID texture = device->AllocateTextureID();
        textures.push_back(texture);
        device->UploadTexture2D(texture, 2, c.bytes, c.size, 2, 2, c.format, 1, 0);
        // The texture's own settings are bilinear with wrap 0, so a clamped or mirrored result can
        // only have come from the kernel's sampler code.
        SetSampler(texture, 1, 0);
        // The code sits in the upper 16 bits and the unit in the lower ones: code 0x54 at unit 1
        // gives 0x540001.
        const uint32_t sampler = (c.samplerCode << 16) | uint32_t(unit);
        device->UpdateComputeResources(1, &texture, &dimension, &unit, 1, &sampler, 0, nullptr, nullptr, nullptr, 1, &result, &noTexture,
            &dimension, &resultBinding, &noCounter);
        device->DispatchComputeProgram(kernel, 1, 1, 1);
        float value[8] = {};
        device->GetComputeBufferData(result, value, 32, 0);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(c.inside[i], value[i], 0.01f) << "inside, channel " << i;
            // The second vec4 starts at index 4, so channel i of the sample past the edge is
            // value[4 + i].
            EXPECT_NEAR(c.beyond[i], value[4 + i], 0.01f) << "beyond the edge, channel " << i;
        }
    }
    device->DestroyComputeProgram(kernel);
}

TEST_F(LlvmpipeTextures, AnImageADispatchWritesIsSampledByDrawsAfterOneTextureFetchBarrier)
{
    if (!GetGraphicsCaps().HasShaderCaps(kShaderRequireCompute))
        GTEST_SKIP() << "no compute shaders";
    // Texels left of x = 1 red, the others blue.
    const char* source =
        "#version 430\nlayout(local_size_x = 2, local_size_y = 2) in;\nlayout(rgba8, binding = 0) writeonly uniform image2D Result;\n"
        "void main() { ivec2 p = ivec2(gl_GlobalInvocationID.xy); imageStore(Result, p, p.x == 0 ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1)); }\n";
    ComputeProgramHandle kernel = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), int32_t(std::strlen(source)));
    ASSERT_TRUE(kernel.IsValid());
    // Starts as opaque black, a colour the kernel never writes, so texels it missed would fail
    // both colour checks.
    const uint8_t black[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    const TextureID image = Upload2x2(black);
    SetSampler(image, 0, 1);
    // One output slot holding a texture (bit 31) at image unit 0.
    const int32_t outputBinding = int32_t(0x80000000u);
    const ComputeBufferCounter noCounter;
    // The output slot has an entry in each of the parallel arrays: the buffer entry is null and
    // the image entry holds the texture.
    GfxBuffer* const noBuffer = nullptr;
    const int32_t dimension = 2;
    device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, &noBuffer, &image, &dimension,
        &outputBinding, &noCounter);
    // One group is enough, since its local size of 2x2 covers all four texels.
    device->DispatchComputeProgram(kernel, 1, 1, 1);

    const float green[4] = {0, 1, 0, 1};
    ClearBackBuffer(green);
    // Made after the dispatch and the clear, so it counts only barriers the two draws cause. The
    // fetch barrier must be left to the draw that samples the image.
    GLBarrierRecorder barriers(device->GetApi());
    DrawQuad(image, 0.0f, 1.0f);
    EXPECT_EQ(1, GLBarrierRecorder::CountWith(GL_TEXTURE_FETCH_BARRIER_BIT)) << "the first draw waits for the image writes";
    DrawQuad(image, 0.0f, 1.0f);
    EXPECT_EQ(1, GLBarrierRecorder::CountWith(GL_TEXTURE_FETCH_BARRIER_BIT)) << "nothing wrote the image since";
    // Column 0 of the image covers screen x from 0 to 31 and column 1 the rest, so x = 8 and x =
    // 56 lie well inside either half.
    ExpectNear(Rgba{255, 0, 0, 255}, At(8, 32), "left texels");
    ExpectNear(Rgba{0, 0, 255, 255}, At(56, 32), "right texels");
    device->DestroyComputeProgram(kernel);
}

// The devices' shared scene (DeviceSceneTestSupport.h) with GLSL programs: a flat colour from the
// value "_Color" and the texel fetch, both drawing the viewport's triangle from the vertex index.
const char* const kSceneFlatSource =
    "#ifdef VERTEX\n#version 150\n"
    "void main() { vec2 c = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0); }\n"
    "#endif\n#ifdef FRAGMENT\n#version 150\nuniform vec4 _Color;\nout vec4 SV_Target0;\nvoid main() { SV_Target0 = _Color; }\n#endif\n";
// Vertices 0, 1 and 2 give c = (0, 0), (2, 0) and (0, 2), hence positions (-1, -1), (3, -1) and
// (-1, 3): one triangle that covers the whole viewport. The fetch subtracts 16 from the pixel
// position, so pixel (16, 16) shows texel (0, 0), and no filtering takes part.
const char* const kSceneFetchedSource =
    "#ifdef VERTEX\n#version 150\n"
    "void main() { vec2 c = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0); }\n"
    "#endif\n#ifdef FRAGMENT\n#version 150\nuniform sampler2D _MainTex;\nout vec4 SV_Target0;\n"
    "void main() { SV_Target0 = texelFetch(_MainTex, ivec2(gl_FragCoord.xy) - ivec2(16), 0); }\n#endif\n";

class LlvmpipeDeviceScene : public LlvmpipeProgramTest
{
protected:
    // Draws for the shared scene, which knows only plain function pointers. The fixture comes back
    // through the context pointer, so that pointer must be the fixture itself, as the test passes
    // it.
    static void DrawFlat(void* context, GfxDevice& device, const float color[4])
    {
        LlvmpipeDeviceScene& self = *static_cast<LlvmpipeDeviceScene*>(context);
        self.SetProgram(self.flat, "_Color", color);
        // Three vertices and one instance, with no vertex buffer, because the vertex shader
        // computes positions from gl_VertexID.
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
    }
    // Same arrangement as DrawFlat, with the texture bound to unit 0 before the draw and no
    // uniform value to set.
    static void DrawFetched(void* context, GfxDevice& device, TextureID texture)
    {
        LlvmpipeDeviceScene& self = *static_cast<LlvmpipeDeviceScene*>(context);
        self.SetProgram(self.fetched, nullptr, nullptr);
        const GfxTextureBinding binding = {texture, 0, 0, 2};
        device.SetTextures(kShaderFragment, 1, &binding);
        device.DrawProcedural(kPrimitiveTriangles, 3, 1);
    }

    // Both programs stay null until the test creates them, which has to happen before the scene
    // calls the draw functions.
    GLSLProgramGLES* flat = nullptr;
    GLSLProgramGLES* fetched = nullptr;
};

// The scene the Vulkan device is compared with (VKGfxDeviceLavapipeTests.cpp), against its golden
// image and its computed pixels.
TEST_F(LlvmpipeDeviceScene, GoldenOffscreenTargetResolvedAndCopiedToTheBackBuffer)
{
    GLSLProgramCreateInfo flatInfo;
    flat = Create(kSceneFlatSource, flatInfo);
    GLSLProgramCreateInfo fetchedInfo;
    fetched = Create(kSceneFetchedSource, fetchedInfo);
    ASSERT_TRUE(flat->IsSupported() && fetched->IsSupported());
    const std::vector<uint8_t> pixels = DrawDeviceScene(*device, DeviceScenePrograms{this, DrawFlat, DrawFetched});
    ASSERT_FALSE(pixels.empty());
    // Two separate checks: each pixel against its computed colour with a tolerance of 1, then the
    // whole picture against the stored image, where an empty string means they match.
    EXPECT_EQ(0, CountDeviceScenePixelsOtherThanComputed(pixels, 1));
    EXPECT_EQ("", CompareWithGoldenImage(kDeviceSceneGoldenImage, pixels, kDeviceSceneSize, kDeviceSceneSize));
}
}
