// The GL entry points, the call layer's redundancy rules and reset, against the recording fake GL.
#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLTestSwitches.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

namespace
{
// Looks the row up by GL name, then reads the slot that row describes in the given table. A name
// with no row gives null just as an entry that was not loaded does, so an expectation of nullptr
// also passes for a misspelled name.
void* EntryOf(const GLEntryPoints& table, const char* name)
{
    const GLEntryPointInfo* info = FindGLEntryPointInfo(name);
    return info != nullptr ? GetGLEntryPoint(table, *info) : nullptr;
}

// Compares row addresses rather than strings. If two rows carried the same name, the lookup could
// return only one of them, and the loop would fail at the other's index.
TEST(GLEntryPoints, TableHasEveryNameOnceInOrder)
{
    // The count and the name at index 204 pin the table's layout: a row inserted before that index
    // moves the name and changes the count, so both expectations have to change with it.
    EXPECT_EQ(225, kGLEntryPointCount);
    EXPECT_STREQ("glActiveTexture", GetGLEntryPointInfos()[0].name);
    EXPECT_STREQ("glGetTextureLevelParameteriv", GetGLEntryPointInfos()[204].name);
    for (int i = 0; i < kGLEntryPointCount; ++i)
        EXPECT_EQ(&GetGLEntryPointInfos()[i], FindGLEntryPointInfo(GetGLEntryPointInfos()[i].name)) << i;
}

// Identifies the chosen variant by address: the loaded entry has to equal what the fake's
// GetProcAddress returns for that variant's name.
TEST(GLEntryPoints, VariantsFillTheirEntriesByLevelAndExtension)
{
    FakeGLContext context;
    FakeGL& fake = FakeGL::Get();
    fake.extraNames = {"glRenderbufferStorageMultisampleEXT", "glDebugMessageInsertKHR", "glTextureViewEXT", "glTextureViewOES", "glDrawBuffersNV"};
    // With both extensions reported and both suffixed functions resolvable, only the order of
    // preference decides which one lands in the entry.
    fake.extensions = {"GL_EXT_texture_view", "GL_OES_texture_view"};

    GLEntryPoints es3 = {};
    LoadGLEntryPoints(es3, kGLContextLevelES30);
    // The EXT multisample storage replaces the core one the driver also has.
    EXPECT_EQ(FakeGL::GetProcAddress("glRenderbufferStorageMultisampleEXT"), EntryOf(es3, "glRenderbufferStorageMultisample"));
    // ES takes the KHR debug functions although the plain ones exist.
    EXPECT_EQ(FakeGL::GetProcAddress("glDebugMessageInsertKHR"), EntryOf(es3, "glDebugMessageInsert"));
    // Texture views on ES 3.0 only through the extensions, OES before EXT.
    EXPECT_EQ(FakeGL::GetProcAddress("glTextureViewOES"), EntryOf(es3, "glTextureView"));

    GLEntryPoints core43 = {};
    // Without reported extensions, the 4.3 level alone has to supply glTextureView. The suffixed
    // names in extraNames still resolve, so this also shows that desktop keeps the plain debug
    // function.
    fake.extensions.clear();
    LoadGLEntryPoints(core43, kGLContextLevelCore43);
    EXPECT_EQ(FakeGL::GetProcAddress("glTextureView"), EntryOf(core43, "glTextureView"));
    EXPECT_EQ(FakeGL::GetProcAddress("glDebugMessageInsert"), EntryOf(core43, "glDebugMessageInsert"));

    GLEntryPoints core33 = {};
    // The suffixed view functions can still be resolved here; the entry stays null because neither
    // the level nor a reported extension allows them.
    LoadGLEntryPoints(core33, kGLContextLevelCore33);
    EXPECT_EQ(nullptr, EntryOf(core33, "glTextureView"));
}

// Both extensions are reported, but only the NV function is scripted. The first reported extension
// settles the choice, so its unresolved function leaves the entry null although glDrawBuffersNV
// could be loaded.
TEST(GLEntryPoints, ReportedExtensionWithoutItsFunctionDoesNotFallToTheSecond)
{
    FakeGLContext context;
    FakeGL& fake = FakeGL::Get();
    // Takes away the plain name, which could otherwise fill the entry and hide the outcome of the
    // extension rows.
    fake.missing = {"glDrawBuffers"};
    fake.extraNames = {"glDrawBuffersNV"};
    fake.extensions = {"GL_EXT_draw_buffers", "GL_NV_draw_buffers"};
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, kGLContextLevelES20);
    EXPECT_EQ(nullptr, EntryOf(table, "glDrawBuffers"));
}

// The view extension is reported and its function resolves, so the null entry can only come from
// the switch. The switch object has to outlive the load, since it applies for its scope.
TEST(GLEntryPoints, NoExtensionsSwitchLoadsOnlyUnconditionalAndLevelRows)
{
    ScopedGLTestSwitches switches({"-no-extensions"});
    FakeGLContext context;
    FakeGL& fake = FakeGL::Get();
    fake.extraNames = {"glTextureViewEXT", "glRenderbufferStorageMultisampleEXT"};
    fake.extensions = {"GL_EXT_texture_view"};
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, kGLContextLevelES30);
    EXPECT_EQ(nullptr, EntryOf(table, "glTextureView"));
    // The always-rows still apply.
    EXPECT_EQ(FakeGL::GetProcAddress("glRenderbufferStorageMultisampleEXT"), EntryOf(table, "glRenderbufferStorageMultisample"));
}

// Whether an entry is required depends on the level: glPolygonMode fails a Core 4.5 init but not
// an ES 2.0 one, while glTexPageCommitment is optional even on Core 4.5. A failed init must also
// name the absent function in the log.
TEST(GLEntryPoints, MissingRequiredEntryFailsInit)
{
    struct Case
    {
        int32_t level;
        const char* missing;
        bool fails;
    };
    const Case cases[] = {
        {kGLContextLevelCore45, "glBindVertexArray", true},
        {kGLContextLevelCore45, "glPolygonMode", true},
        {kGLContextLevelES20, "glPolygonMode", false},
        {kGLContextLevelES20, "glClearDepthf", true},
        {kGLContextLevelCore45, "glTexPageCommitment", false},
    };
    for (const Case& c : cases)
    {
        // Made before InitLayer runs, so that the line logged during a failing init is captured.
        LogTestCapture capture;
        FakeGLContext context;
        // The desktop script comes first and the ES rows then replace its version string; the
        // other order would leave them with a 4.5 string.
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        if (IsGLContextLevelES(c.level))
            FakeGL::Get().version = "OpenGL ES 2.0 Fake";
        FakeGL::Get().missing = {c.missing};
        EXPECT_EQ(!c.fails, context.InitLayer(c.level)) << c.missing;
        if (c.fails)
            EXPECT_NE(std::string::npos, capture.AllPrinted().find(c.missing));
    }
}

// ES 2.0 reports its extensions as one space-separated string, where a plain substring search
// would find GL_EXT_sRGB inside GL_EXT_sRGB_write_control or GL_OES_GL_EXT_sRGB. In the first row
// the longer name comes first, so the search has to go on past a partial match.
TEST(GLExtensions, WholeNamesOnly)
{
    struct Case
    {
        int32_t level;
        std::vector<std::string> extensions;
        const char* asked;
        bool expected;
    };
    const Case cases[] = {
        {kGLContextLevelES20, {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB"}, "GL_EXT_sRGB", true},
        {kGLContextLevelES20, {"GL_EXT_sRGB_write_control"}, "GL_EXT_sRGB", false},
        {kGLContextLevelES20, {"GL_OES_GL_EXT_sRGB"}, "GL_EXT_sRGB", false},
        {kGLContextLevelES20, {}, "GL_EXT_sRGB", false},
        {kGLContextLevelCore45, {"GL_ARB_texture_view"}, "GL_ARB_texture_view", true},
        {kGLContextLevelCore45, {"GL_ARB_texture_view2"}, "GL_ARB_texture_view", false},
    };
    for (const Case& c : cases)
    {
        FakeGLContext context;
        FakeGL::Get().extensions = c.extensions;
        GLEntryPoints table = {};
        LoadGLEntryPoints(table, c.level);
        EXPECT_EQ(c.expected, HasGLExtension(table, c.level, c.asked)) << c.asked << " level " << c.level;
    }
    // Under the switch even an extension that the driver does report reads as absent.
    ScopedGLTestSwitches switches({"-no-extensions"});
    FakeGLContext context;
    FakeGL::Get().extensions = {"GL_EXT_sRGB"};
    GLEntryPoints table = {};
    LoadGLEntryPoints(table, kGLContextLevelES20);
    EXPECT_FALSE(HasGLExtension(table, kGLContextLevelES20, "GL_EXT_sRGB"));
}

// Gives the tests a layer initialised at Core 4.5. They count calls from zero and expect redundant
// ones to be dropped, so InitLayer has to leave the log empty and caching on.
class CallLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The driver has to be scripted before InitLayer, because Init reads the capabilities from
        // it. A fatal failure in SetUp keeps the test body from running on a layer that is not
        // ready.
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
    }
    // Has to stay declared before layer, which is a reference into it and is bound in declaration
    // order.
    FakeGLContext context;
    FakeGL& fake = FakeGL::Get();
    CallLayerGLES& layer = context.layer;
};

// Sends each kind of state twice and then counts driver calls, so a count of 2 points to a setter
// that skips its comparison.
TEST_F(CallLayer, RepeatedStateReachesTheDriverOnce)
{
    layer.Enable(kGLCapBlend);
    layer.Enable(kGLCapBlend);
    layer.BindTexture(3, 7, GL_TEXTURE_2D);
    layer.BindTexture(3, 7, GL_TEXTURE_2D);
    // Same name, other target: the target is not compared.
    layer.BindTexture(3, 7, GL_TEXTURE_3D);
    layer.UseProgram(5, false);
    layer.UseProgram(5, false);
    layer.BindBuffer(kGLBufferArray, 9);
    layer.BindBuffer(kGLBufferArray, 9);
    layer.BindBufferBase(kGLBufferUniform, 2, 4);
    layer.BindBufferBase(kGLBufferUniform, 2, 4);
    layer.SetCullMode(1);
    layer.SetCullMode(1);
    EXPECT_EQ(1, fake.Count("glEnable"));
    // Unit 3 is selected once, for the first bind; a redundant BindTexture returns without
    // touching the active unit either.
    EXPECT_EQ(1, fake.Count("glActiveTexture"));
    EXPECT_EQ(1, fake.Count("glBindTexture"));
    // 3553 is GL_TEXTURE_2D: the later request with GL_TEXTURE_3D was dropped, as name 7 was
    // already recorded on unit 3.
    EXPECT_TRUE(fake.Logged("glBindTexture(3553, 7)"));
    EXPECT_EQ(1, fake.Count("glUseProgram"));
    // The single call is the array-buffer bind; the indexed uniform bind goes through
    // glBindBufferBase and is counted apart.
    EXPECT_EQ(1, fake.Count("glBindBuffer"));
    EXPECT_EQ(1, fake.Count("glBindBufferBase"));
    EXPECT_EQ(1, fake.Count("glCullFace"));
    // Cull mode 1 translates to 1028, which is GL_FRONT.
    EXPECT_TRUE(fake.Logged("glCullFace(1028)"));
}

TEST_F(CallLayer, CacheOffSendsEveryRequest)
{
    layer.SetCacheEnabled(false);
    for (int i = 0; i < 3; ++i)
    {
        layer.Enable(kGLCapBlend);
        layer.BindTexture(0, 7, GL_TEXTURE_2D);
    }
    EXPECT_EQ(3, fake.Count("glEnable"));
    EXPECT_EQ(3, fake.Count("glBindTexture"));
}

// The answer comes from the layer's own bit mask, without a driver query. State changed directly
// through the gl entries therefore leaves the cache stale, and later requests are compared with
// the old value.
TEST_F(CallLayer, IsEnabledAnswersFromTheCache)
{
    layer.Enable(kGLCapScissorTest);
    // The driver's state changed behind the layer's back.
    layer.gl.glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(layer.IsEnabled(kGLCapScissorTest));
    EXPECT_FALSE(layer.IsEnabled(kGLCapBlend));
}

// Framebuffers and vertex arrays are not shared between contexts, so name 5 from another context
// could denote a different object here. The layer passes 4294967295, the value of kDeletedGLName,
// in its place.
TEST_F(CallLayer, ObjectsOfAnotherContextAreBoundAsInvalidName)
{
    layer.BindFramebuffer(0, ContextBoundName{5, fake.currentContext + 1});
    EXPECT_TRUE(fake.Logged("glBindFramebuffer(36009, 4294967295)"));
    layer.BindFramebuffer(0, ContextBoundName{6, fake.currentContext});
    EXPECT_TRUE(fake.Logged("glBindFramebuffer(36009, 6)"));
    layer.BindVertexArray(ContextBoundName{3, fake.currentContext + 1});
    EXPECT_TRUE(fake.Logged("glBindVertexArray(4294967295)"));
    // Two default framebuffers count as equal whatever their context.
    layer.BindFramebuffer(1, ContextBoundName{0, fake.currentContext});
    // Taken after the first read-framebuffer bind, so only the second request is measured. The
    // handles differ in contextId and operator== would call them unequal; name 0 needs its own
    // rule in the comparison.
    const int reads = fake.Count("glBindFramebuffer");
    layer.BindFramebuffer(1, ContextBoundName{0, kNoGLContext});
    EXPECT_EQ(reads, fake.Count("glBindFramebuffer"));
}

// The layer compares against its own copy of the description, so neither the address nor the
// lifetime of the caller's object matters.
TEST_F(CallLayer, StencilStateIsComparedByContents)
{
    GLStencilDescription first = {true, 0xFF, 0x0F, 8, 2, 0, 0, 8, 2, 0, 0};
    layer.SetStencilState(&first, 1);
    const int calls = fake.GLCallCount();
    // An equal description elsewhere, and the same one again: nothing to send.
    GLStencilDescription copy = first;
    layer.SetStencilState(&copy, 1);
    layer.SetStencilState(&first, 1);
    EXPECT_EQ(calls, fake.GLCallCount());
    // A changed description at the same address must reach the driver.
    first.writeMask = 0xF0;
    layer.SetStencilState(&first, 1);
    EXPECT_TRUE(fake.Logged("glStencilMask(240)"));
    layer.SetStencilState(&first, 2);
    // Three requests got through: the first, the changed write mask and the changed reference.
    // Each sets the front and the back face separately, which makes 3 x 2 = 6 calls.
    EXPECT_EQ(6, fake.Count("glStencilFuncSeparate"));
}

// Dirties a program and a texture unit first, so that the zeros read back afterwards come from
// Reset and not from the initial state.
TEST_F(CallLayer, ResetSendsTheDefaultsAndTurnsCachingOn)
{
    layer.UseProgram(5, false);
    layer.BindTexture(4, 9, GL_TEXTURE_2D);
    // Drops the setup calls, so the counts below cover Reset alone.
    fake.log.clear();
    layer.Reset(ContextBoundName{0, fake.currentContext}, ContextBoundName{0, fake.currentContext});
    EXPECT_TRUE(layer.IsCacheEnabled());
    EXPECT_EQ(0u, layer.GetProgram());
    EXPECT_EQ(0, layer.GetActiveUnit());
    EXPECT_EQ(0u, layer.GetBoundTexture(4));
    EXPECT_TRUE(fake.Logged("glUseProgram(0)"));
    // 519 is GL_ALWAYS, 2304 in the next check is GL_CW, and 3333 is GL_PACK_ALIGNMENT, set to 1
    // so that rows read back carry no padding.
    EXPECT_TRUE(fake.Logged("glDepthFunc(519)"));
    EXPECT_TRUE(fake.Logged("glFrontFace(2304)"));
    EXPECT_TRUE(fake.Logged("glPixelStorei(3333, 1)"));
    // One bind for each of the kGLMaxTextureUnits units. The active unit still has to end at 0, as
    // checked above.
    EXPECT_EQ(32, fake.Count("glBindTexture"));
    EXPECT_EQ(32, fake.Count("glBindSampler"));
    // Reset clears the indexed binding points of four targets: 64 uniform, 4 transform feedback,
    // 24 storage and 8 atomic counter, 100 calls in all. Changing the size of one of those arrays
    // in the layer changes this sum.
    EXPECT_EQ(64, fake.Count("glBindBufferBase") - 4 - 24 - 8);
    // After the reset the first request of the same state is redundant.
    const int calls = fake.GLCallCount();
    // Program 0, blending off and depth testing on are the defaults Reset has just sent, so none
    // of the three requests may reach the driver.
    layer.UseProgram(0, false);
    layer.Disable(kGLCapBlend);
    layer.Enable(kGLCapDepthTest);
    EXPECT_EQ(calls, fake.GLCallCount());
}

// Clear values are driver state of their own, so the layer sends just those whose bit is set; with
// no bits it makes no call at all.
TEST_F(CallLayer, ClearSendsOnlyTheValuesItsBitsNeed)
{
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    layer.Clear(0, color, false, 1.0f, 0);
    EXPECT_EQ(0, fake.GLCallCount());
    layer.Clear(GL_COLOR_BUFFER_BIT, color, true, 1.0f, 0);
    EXPECT_TRUE(fake.Logged("glClearColor(0.25, 0.5, 0.75, 1)"));
    // glClear obeys the colour mask, so an alpha-only clear has to narrow it and then open it
    // again; otherwise later draws would be limited to alpha too.
    EXPECT_EQ(2, fake.Count("glColorMask"));
    EXPECT_EQ(0, fake.Count("glClearDepthf"));
    layer.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, false, 0.5f, 3);
    EXPECT_TRUE(fake.Logged("glClearDepthf(0.5)"));
    EXPECT_TRUE(fake.Logged("glClearStencil(3)"));
    // One call for the colour clear and one for depth and stencil together; the request with no
    // bits added none.
    EXPECT_EQ(2, fake.Count("glClear"));
}

// Buffer 7 sits on the array target and uniform binding 5, buffer 8 on the element-array target
// and uniform binding 6. Deleting 7 must release its two places and leave those of 8 alone.
TEST_F(CallLayer, DeletedBufferIsUnboundWhereverItIsBoundAndOnlyThere)
{
    layer.BindArrayBuffer(7);
    layer.BindBufferBase(kGLBufferUniform, 5, 7);
    layer.BindBufferBase(kGLBufferUniform, 6, 8);
    layer.BindElementArrayBuffer(8);
    // Consumes the change raised by binding buffer 8 as element array; otherwise the check after
    // the first delete would see that older change.
    layer.ConsumeElementArrayChanged();
    fake.log.clear();
    GLuint buffer = 7;
    layer.DeleteBuffer(buffer);
    EXPECT_EQ(kDeletedGLName, buffer);
    EXPECT_TRUE(fake.Logged("glBindBuffer(34962, 0)"));
    EXPECT_TRUE(fake.Logged("glBindBufferBase(35345, 5, 0)"));
    EXPECT_EQ(1, fake.Count("glBindBuffer"));
    EXPECT_EQ(1, fake.Count("glBindBufferBase"));
    EXPECT_EQ(1, fake.Count("glDeleteBuffers"));
    EXPECT_EQ(0u, layer.GetBoundBuffer(kGLBufferArray));
    EXPECT_EQ(8u, layer.GetBoundBuffer(kGLBufferElementArray));
    EXPECT_FALSE(layer.ConsumeElementArrayChanged());

    // Deleting the element-array buffer makes the device set its vertex input up again.
    GLuint indices = 8;
    // Buffer 8 is the bound element array, so releasing it raises the change flag, besides
    // clearing its uniform binding 6.
    layer.DeleteBuffer(indices);
    EXPECT_TRUE(layer.ConsumeElementArrayChanged());
    EXPECT_TRUE(fake.Logged("glBindBufferBase(35345, 6, 0)"));

    // 0 means no buffer and kDeletedGLName one already deleted. Both must return before a GL call,
    // and 0 stays 0 instead of turning into the deleted name.
    fake.log.clear();
    GLuint none = 0;
    GLuint gone = kDeletedGLName;
    layer.DeleteBuffer(none);
    layer.DeleteBuffer(gone);
    EXPECT_EQ(0, fake.GLCallCount());
    EXPECT_EQ(0u, none);
}

// The copy-write target keeps an upload from disturbing the element-array binding, which belongs
// to the vertex array. ES 2.0 has no such target and falls back to the array target, while the
// Mali row uploads through the buffer's own target.
TEST(CallLayerBuffers, UploadsBindTheDefaultTargetUnlessTheDriverWantsRealOnes)
{
    struct Case
    {
        int32_t level;
        int major;
        int minor;
        const char* version;
        const char* renderer;
        GLenum indexUploadTarget;
    };
    const Case cases[] = {
        {kGLContextLevelES30, 3, 0, "OpenGL ES 3.0 Fake", "Adreno (TM) 530", GL_COPY_WRITE_BUFFER},
        {kGLContextLevelES30, 3, 0, "OpenGL ES 3.0 Fake", "Mali-T880", GL_ELEMENT_ARRAY_BUFFER},
        {kGLContextLevelES20, 2, 0, "OpenGL ES 2.0 Fake", "Fake", GL_ARRAY_BUFFER},
        {kGLContextLevelCore45, 4, 5, "4.5 (Core Profile) Fake", "Fake", GL_COPY_WRITE_BUFFER},
    };
    for (const Case& c : cases)
    {
        FakeGLContext context;
        FakeGL& fake = FakeGL::Get();
        fake.ScriptDesktop(c.major, c.minor, c.version);
        fake.renderer = c.renderer;
        ASSERT_TRUE(context.InitLayer(c.level)) << c.renderer;
        const unsigned char data[16] = {};
        const GLuint buffer = context.layer.CreateBuffer(kGLBufferElementArray, 16, data, GL_STATIC_DRAW);
        EXPECT_TRUE(fake.Logged("glBindBuffer(" + std::to_string(c.indexUploadTarget) + ", " + std::to_string(buffer) + ")")) << c.renderer;
        EXPECT_TRUE(fake.Logged("glBufferData(" + std::to_string(c.indexUploadTarget) + ", 16, ptr, 35044)")) << c.renderer;
        // The second write to the same buffer needs no bind.
        fake.log.clear();
        // CreateBuffer leaves the buffer bound to the upload target, and BufferSubData resolves to
        // the same target, so the cache drops the bind.
        context.layer.BufferSubData(buffer, kGLBufferElementArray, 0, 4, data);
        EXPECT_EQ(0, fake.Count("glBindBuffer")) << c.renderer;
        // Unbinding has to go through the same target translation as the upload; clearing the
        // element-array target itself would leave the buffer bound to copy-write.
        context.layer.UnbindBufferForTarget(kGLBufferElementArray);
        EXPECT_TRUE(fake.Logged("glBindBuffer(" + std::to_string(c.indexUploadTarget) + ", 0)")) << c.renderer;
    }
}

TEST_F(CallLayer, CopyBindsWriteAndReadTargetsAndClearZeroesTheMappedRange)
{
    // Source 3 goes to the read target (36662) and destination 4 to the write target (36663); read
    // offset 8, write offset 16 and size 32 follow in that order.
    layer.CopyBuffer(3, 4, 8, 16, 32);
    EXPECT_TRUE(fake.Logged("glBindBuffer(36663, 4)"));
    EXPECT_TRUE(fake.Logged("glBindBuffer(36662, 3)"));
    EXPECT_TRUE(fake.Logged("glCopyBufferSubData(36662, 36663, 8, 16, 32)"));
    layer.ClearBuffer(4, kGLBufferArray, 0, 12);
    // The requested array target became the default upload target, 36663. Access 6 is
    // GL_MAP_WRITE_BIT (2) plus GL_MAP_INVALIDATE_RANGE_BIT (4): the old contents need not be
    // kept, since the whole range is overwritten.
    EXPECT_TRUE(fake.Logged("glMapBufferRange(36663, 0, 12, 6)"));
    // Fatal on purpose: with an empty mapping the loop below would check nothing and pass.
    ASSERT_EQ(12u, fake.mapped.size());
    for (unsigned char byte : fake.mapped)
        EXPECT_EQ(0, byte);
    EXPECT_EQ(1, fake.Count("glUnmapBuffer"));
}

TEST_F(CallLayer, AttributePointersAreSentOnlyWhenARecordedFieldChanges)
{
    layer.SetVertexAttrib(1, 9, 0, 3, 32, 0);
    layer.SetVertexAttrib(1, 9, 0, 3, 32, 0);
    EXPECT_EQ(1, fake.Count("glVertexAttribPointer"));
    EXPECT_EQ(1, fake.Count("glEnableVertexAttribArray"));
    EXPECT_EQ(1, fake.Count("glBindBuffer"));
    // Only the stride differs, from 32 to 48. The pointer is sent again, but the location is
    // already enabled and buffer 9 already bound.
    layer.SetVertexAttrib(1, 9, 0, 3, 48, 0);
    EXPECT_EQ(2, fake.Count("glVertexAttribPointer"));
    EXPECT_EQ(1, fake.Count("glEnableVertexAttribArray"));
    // Location 1 is bit 1 of the mask, 1 << 1 = 0x2.
    EXPECT_EQ(0x2u, layer.GetEnabledAttribMask());
    EXPECT_TRUE(fake.Logged("glVertexAttribPointer(1, 3, 5126, 0, 48, null)"));
    // Normalised bytes, and an integer format through the integer pointer call.
    layer.SetVertexAttrib(2, 9, 2, 4, 16, 12);
    EXPECT_TRUE(fake.Logged("glVertexAttribPointer(2, 4, 5121, 1, 16, ptr)"));
    // Format 12 is sent as GL_INT (5124) through glVertexAttribIPointer, which has no normalise
    // argument because the shader receives the values as integers.
    layer.SetVertexAttrib(4, 9, 12, 4, 16, 8);
    EXPECT_TRUE(fake.Logged("glVertexAttribIPointer(4, 4, 5124, 16, ptr)"));
}

// With stride 0 no buffer is read, and the offset serves to choose the constant instead. The
// format counts too: offset 0 gives (0, 0, -1, 0) for format 0 but (0, 0, 0, 1) for format 2.
TEST_F(CallLayer, DisabledAttributeReadsTheConstantItsChannelDefaultsTo)
{
    struct Case
    {
        int32_t format;
        uint32_t offset;
        const char* value;
    };
    const Case cases[] = {
        {0, 0, "glVertexAttrib4fv(3, 0, 0, -1, 0)"},
        {0, 12, "glVertexAttrib4fv(3, 1, 0, 0, -1)"},
        {2, 0, "glVertexAttrib4fv(3, 0, 0, 0, 1)"},
        {2, 4, "glVertexAttrib4fv(3, 1, 0, 0, 0)"},
        {2, 8, "glVertexAttrib4fv(3, 1, 1, 1, 1)"},
        {2, 16, "glVertexAttrib4fv(3, 0, 0, 0, 0)"},
    };
    for (const Case& c : cases)
    {
        // Enables the location with a real pointer before each case; without it later cases would
        // find the location already disabled and send no disable call.
        layer.SetVertexAttrib(3, 9, 0, 3, 32, 0);
        fake.log.clear();
        layer.SetVertexAttrib(3, 0, c.format, 0, 0, c.offset);
        EXPECT_TRUE(fake.Logged("glDisableVertexAttribArray(3)")) << c.format << " " << c.offset;
        EXPECT_TRUE(fake.Logged(c.value)) << c.format << " " << c.offset;
        EXPECT_EQ(0u, layer.GetEnabledAttribMask() & 0x8u);
    }
    // Once disabled with its constant, the same request sends nothing.
    fake.log.clear();
    // Repeats the last case exactly, so the recorded fields match and neither the disable nor the
    // constant is sent again.
    layer.SetVertexAttrib(3, 0, 2, 0, 0, 16);
    EXPECT_EQ(0, fake.GLCallCount());
}

// Instances are dropped without instancing, and a single instance uses the plain call even where
// instancing exists. A base vertex of 5 picks the BaseVertex calls only if the caps report them.
// Index size 2 becomes GL_UNSIGNED_SHORT (5123) and size 4 GL_UNSIGNED_INT (5125).
TEST(CallLayerDraws, IndexTypeInstancingAndBaseVertexFollowTheCaps)
{
    struct Case
    {
        bool instancing;
        bool baseVertexDraws;
        bool indices32;
        int32_t instances;
        GLint baseVertex;
        int32_t indexSize;
        const char* call;
    };
    const Case cases[] = {
        {false, true, true, 3, 0, 2, "glDrawElements(4, 6, 5123, ptr)"},
        {true, true, true, 3, 0, 2, "glDrawElementsInstanced(4, 6, 5123, ptr, 3)"},
        {true, true, true, 1, 0, 4, "glDrawElements(4, 6, 5125, ptr)"},
        {true, true, true, 1, 5, 2, "glDrawElementsBaseVertex(4, 6, 5123, ptr, 5)"},
        {true, true, true, 2, 5, 2, "glDrawElementsInstancedBaseVertex(4, 6, 5123, ptr, 2, 5)"},
        {true, false, true, 1, 5, 2, "glDrawElements(4, 6, 5123, ptr)"},
        {true, true, false, 1, 0, 4, nullptr},
    };
    for (const Case& c : cases)
    {
        FakeGLContext context;
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
        if (!c.instancing)
            context.caps.shaderCaps &= ~uint32_t(kShaderRequireInstancing);
        else
            context.caps.shaderCaps |= kShaderRequireInstancing;
        // The caps are edited after InitLayer, which works because the layer keeps a pointer to
        // the record and consults it at draw time.
        context.caps.glCaps.hasBaseVertexDraw = c.baseVertexDraws;
        context.caps.has32BitIndexBuffer = c.indices32;
        LogTestCapture capture;
        capture.passThrough = false;
        context.layer.DrawElements(0, 12, 6, c.instances, c.baseVertex, c.indexSize);
        if (c.call != nullptr)
        {
            EXPECT_TRUE(FakeGL::Get().Logged(c.call)) << c.call;
            // The draw is the only GL call: DrawElements binds no index buffer itself, so the
            // caller must have done that.
            EXPECT_EQ(1, FakeGL::Get().GLCallCount()) << c.call;
        }
        else
        {
            // 32-bit indices without support end in a log line and a skipped draw, not in a draw
            // with another index type.
            EXPECT_EQ(0, FakeGL::Get().GLCallCount());
            EXPECT_NE(std::string::npos, capture.AllPrinted().find("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call"));
        }
    }
}

TEST_F(CallLayer, PrimitivesPatchesAndIndirectDraws)
{
    layer.DrawArrays(1, 0, 4, 1);
    layer.DrawArrays(2, 0, 4, 1);
    layer.DrawArrays(5, 2, 3, 1);
    EXPECT_TRUE(fake.Logged("glDrawArrays(5, 0, 4)"));
    // Quads have no GL primitive and come out as 0, the same value as GL_POINTS, so topologies 2
    // and 5 give the same mode.
    EXPECT_TRUE(fake.Logged("glDrawArrays(0, 0, 4)"));
    EXPECT_TRUE(fake.Logged("glDrawArrays(0, 2, 3)"));
    // The flag stored with the program makes later direct draws use GL_PATCHES (14) in place of
    // the topology's own primitive.
    layer.UseProgram(4, true);
    layer.DrawArrays(0, 0, 3, 1);
    EXPECT_TRUE(fake.Logged("glDrawArrays(14, 0, 3)"));
    // Indirect draws keep the table's primitive and bind their arguments through the cache.
    layer.DrawElementsIndirect(0, 6, 16);
    layer.DrawArraysIndirect(3, 6, 0);
    EXPECT_TRUE(fake.Logged("glDrawElementsIndirect(4, 5123, ptr)"));
    EXPECT_TRUE(fake.Logged("glDrawArraysIndirect(1, null)"));
    // Both indirect draws take their arguments from buffer 6, so the second finds it bound to the
    // draw-indirect target (36671).
    EXPECT_EQ(1, fake.Count("glBindBuffer"));
    EXPECT_TRUE(fake.Logged("glBindBuffer(36671, 6)"));
}
}
