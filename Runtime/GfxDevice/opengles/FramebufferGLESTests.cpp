// Render surfaces, the framebuffer manager and the framebuffer operations of the call layer: on
// the recording fake GL (keys, attachments, lazy binding, purges, reports) and on llvmpipe (render
// textures set, cleared and read back, resolves and the blit program, also on an OpenGL ES 3 context).
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include "Runtime/GfxDevice/ClearsResolveSceneTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SurfaceTilesSceneTestSupport.h"
#include "Runtime/GfxDevice/opengles/FakeGLTestSupport.h"
#include "Runtime/GfxDevice/opengles/GLErrorsGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Testing/GLTestContext.h"
#include "Runtime/Testing/GoldenImage.h"
#include "Runtime/Testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Builds a set-up of at most one colour and one depth surface, the base that tests adjust for
// faces, levels and slices. colorCount follows the pointer, so SetupOf(nullptr, depth) has no
// colour. The set-up holds plain pointers and owns nothing: the surfaces must stay alive for as
// long as it is in use.
RenderTargetSetup SetupOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    // Has to come before the assignments. It gives the fields not set below, such as mipLevel,
    // depthSlice and flags, a known zero, so two set-ups of the same surfaces give equal
    // framebuffer keys.
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.cubemapFace = -1;
    return setup;
}

// ---- Fake GL: the call layer ----

class FakeFramebufferLayer : public ::testing::Test
{
protected:
    // The fake driver is scripted as desktop 4.5 before the layer starts on it, at the same level
    // as the one asked for. If the layer does not start, the assertion keeps the test body from
    // running.
    void SetUp() override
    {
        FakeGL::Get().ScriptDesktop(4, 5, "4.5 (Core Profile) Fake");
        ASSERT_TRUE(context.InitLayer(kGLContextLevelCore45));
    }
    CallLayerGLES& Layer() { return context.layer; }
    FakeGLContext context;
};

// GL itself falls back to framebuffer 0 when a bound framebuffer is deleted, which would leave the
// layer's record of the binding wrong. Binding the replacement first keeps the record and the
// driver in step. The handle is then marked with kDeletedGLName, so a second deletion does
// nothing.
TEST_F(FakeFramebufferLayer, DeletingABoundFramebufferRebindsTheReplacementFirst)
{
    ContextBoundName framebuffer = CreateFramebufferGLES(Layer());
    ContextBoundName other = CreateFramebufferGLES(Layer());
    Layer().BindFramebuffer(0, framebuffer);
    // Drops the calls that made and bound the framebuffers, so that the positions checked below
    // count from the deletion.
    FakeGL::Get().log.clear();
    DeleteFramebufferGLES(Layer(), framebuffer, other);
    ASSERT_EQ(2u, FakeGL::Get().log.size());
    EXPECT_EQ(GLCallText("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, other.name}), FakeGL::Get().log[0]);
    EXPECT_EQ("glDeleteFramebuffers(1, ptr)", FakeGL::Get().log[1]);
    EXPECT_EQ(other, Layer().GetBoundFramebuffer(0));
    EXPECT_EQ(kDeletedGLName, framebuffer.name);
    // Deleted handles and the window's framebuffer are left alone.
    DeleteFramebufferGLES(Layer(), framebuffer, other);
    // Name 0 with this context's id is the window's framebuffer. The log has not been cleared
    // since the first deletion, so the count of 1 below covers all three calls: one deletion sent,
    // two ignored.
    ContextBoundName window = {0, Layer().GetContextId()};
    DeleteFramebufferGLES(Layer(), window, other);
    EXPECT_EQ(1, FakeGL::Get().Count("glDeleteFramebuffers"));
}

// GL answers attachment queries for the framebuffer that is bound, so the query has to bind the
// one asked about. It binds the earlier one again afterwards, which makes that bind the last call
// in the log. The attachment's type is asked first; with GL_NONE there is no object, so the name
// stays 0 without a second query.
TEST_F(FakeFramebufferLayer, AttachmentQueriesRestoreTheDrawBindingAndSkipTheNameOfNone)
{
    const ContextBoundName framebuffer = CreateFramebufferGLES(Layer());
    const ContextBoundName other = CreateFramebufferGLES(Layer());
    Layer().BindFramebuffer(0, other);
    FakeGL::Get().log.clear();
    const AttachmentInfoGLES info = QueryAttachmentGLES(Layer(), framebuffer, GL_DEPTH_ATTACHMENT);
    EXPECT_EQ(GLenum(GL_NONE), info.type);
    EXPECT_EQ(0u, info.name);
    EXPECT_EQ(1, FakeGL::Get().Count("glGetFramebufferAttachmentParameteriv")) << "no name is asked of an empty attachment";
    EXPECT_TRUE(Layer().GetBoundFramebuffer(0) == other);
    ASSERT_FALSE(FakeGL::Get().log.empty());
    EXPECT_EQ(GLCallText("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, GLint(other.name)}), FakeGL::Get().log.back());

    // Core contexts ask the attachments for their sizes; the old bit queries are not sent.
    FakeGL::Get().log.clear();
    ReadFramebufferBitsGLES(Layer());
    // The texts end after the first argument, so a call matches whatever its pointer argument is.
    // The sum is zero only when neither of the two queries was sent.
    EXPECT_EQ(0, FakeGL::Get().Count("glGetIntegerv(3410") + FakeGL::Get().Count("glGetIntegerv(3414"));
    EXPECT_GT(FakeGL::Get().Count("glGetFramebufferAttachmentParameteriv"), 0);
}

// The count picks the entry point: one buffer is passed by value to glDrawBuffer, two go to
// glDrawBuffers as an array. The fake logs a pointer as ptr, so for the array the count can be
// checked but not the contents.
TEST_F(FakeFramebufferLayer, OneDrawBufferGoesThroughDrawBufferOnDesktop)
{
    const GLenum one[1] = {GL_COLOR_ATTACHMENT0};
    const GLenum two[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    SetDrawBuffersGLES(Layer(), 1, one);
    SetDrawBuffersGLES(Layer(), 2, two);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glDrawBuffer", {GL_COLOR_ATTACHMENT0})));
    EXPECT_TRUE(FakeGL::Get().Logged("glDrawBuffers(2, ptr)"));
}

// The filter follows the rectangles: nearest when source and destination have the same size,
// linear when the blit scales. The intermediate framebuffer comes into use when the source is
// multisampled and scaled at the same time.
TEST_F(FakeFramebufferLayer, BlitsPickTheirFilterAndResolveScaledThroughTheIntermediate)
{
    const ContextBoundName source = CreateFramebufferGLES(Layer());
    const ContextBoundName destination = CreateFramebufferGLES(Layer());
    const ContextBoundName intermediate = CreateFramebufferGLES(Layer());
    FakeGL::Get().log.clear();
    // From 64x64 to 64x64 nothing is scaled, so a single blit with GL_NEAREST is expected.
    BlitColorGLES(Layer(), source, 3, destination, intermediate, RectInt{0, 0, 64, 64}, RectInt{0, 0, 64, 64}, 0);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBlitFramebuffer", {0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST})));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glReadBuffer", {GL_COLOR_ATTACHMENT0})));

    // A 4-sample source downscaled without the scaled-blit extension: resolve, then filter.
    FakeGL::Get().integers[GL_SAMPLES] = 4;
    FakeGL::Get().log.clear();
    // Plain GL refuses to resolve samples and change the size in one blit. The work is therefore
    // split: 64x64 to 64x64 with GL_NEAREST into the intermediate, which leaves one sample per
    // pixel, then 64x64 to 32x32 with GL_LINEAR into the destination.
    BlitColorGLES(Layer(), source, 3, destination, intermediate, RectInt{0, 0, 64, 64}, RectInt{0, 0, 32, 32}, 0);
    EXPECT_EQ(2, FakeGL::Get().Count("glBlitFramebuffer"));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBlitFramebuffer", {0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST})));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBlitFramebuffer", {0, 0, 64, 64, 0, 0, 32, 32, GL_COLOR_BUFFER_BIT, GL_LINEAR})));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, intermediate.name})));
    // The bindings in force before come back.
    EXPECT_EQ(ContextBoundName({0, Layer().GetContextId()}), Layer().GetBoundFramebuffer(1));
}

// The manager finds framebuffers by these keys, so two set-ups must compare equal exactly when one
// framebuffer can serve both. Here a and b start equal; changing depthSlice from 0 to -1 makes
// them differ and sorts b first.
TEST_F(FakeFramebufferLayer, FramebufferKeysOrderAndCompareByWhatIsAttached)
{
    // The surfaces are filled in by hand. A key is built from such values alone, so no GL object
    // is needed.
    RenderSurfaceGLES color = {};
    color.textureID = 5;
    color.colorSurface = 1;
    RenderSurfaceGLES noStorage = color;
    noStorage.flags = kSurfaceNoStorage;
    RenderSurfaceGLES depth = {};
    depth.renderbuffer = 9;
    RenderTargetSetup a = SetupOf(&color, &depth);
    RenderTargetSetup b = a;
    EXPECT_TRUE(FramebufferKeysEqual(MakeFramebufferKey(a), MakeFramebufferKey(b)));
    b.depthSlice = -1;
    EXPECT_FALSE(FramebufferKeysEqual(MakeFramebufferKey(a), MakeFramebufferKey(b)));
    EXPECT_TRUE(FramebufferKeyLess(MakeFramebufferKey(b), MakeFramebufferKey(a)));
    // A lone colour without storage counts as no colour at all.
    const FramebufferKeyGLES depthOnly = MakeFramebufferKey(SetupOf(&noStorage, &depth));
    EXPECT_EQ(0u, depthOnly.colorCount);
    EXPECT_EQ(1, depthOnly.hasDepth);
    EXPECT_TRUE(FramebufferKeyLess(depthOnly, MakeFramebufferKey(a)));
}

// Requests out of range are brought to the nearest valid face or level before they reach GL, which
// would reject them. Setting the layered entry point to null sends the attachments through
// glFramebufferTexture2D, where the chosen face and level show in the logged arguments.
TEST_F(FakeFramebufferLayer, AttachmentsClampFacesAndLevels)
{
    // A driver without layered attachment.
    Layer().gl.glFramebufferTexture = nullptr;
    FramebufferManagerGLES manager(Layer(), nullptr);
    // Texture records are found by id in a table that does not belong to this fixture. The test
    // uses ids of its own and erases them at the end, so that no other test finds them.
    const TextureID cubeID = 920001, flatID = 920002;
    TextureRecordGLES* cube = FindOrCreateTextureRecordGLES(cubeID);
    cube->name = 77;
    cube->target = GL_TEXTURE_CUBE_MAP;
    TextureRecordGLES* flat = FindOrCreateTextureRecordGLES(flatID);
    flat->name = 78;
    flat->mipCount = 4;
    RenderSurfaceGLES cubeSurface = {};
    cubeSurface.textureID = cubeID;
    cubeSurface.dimension = 4;
    cubeSurface.format = 8;
    cubeSurface.colorSurface = 1;
    cubeSurface.samples = 1;
    RenderTargetSetup setup = SetupOf(&cubeSurface, nullptr);
    // A cube has faces 0 to 5, so 7 is lowered to 5, which is GL_TEXTURE_CUBE_MAP_NEGATIVE_Z. The
    // depthSlice of -1 set next asks for the whole surface at once; without layered attachment a
    // single face is attached instead.
    setup.cubemapFace = 7;
    setup.depthSlice = -1;
    FakeGL::Get().log.clear();
    manager.GetFramebuffer(setup);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glFramebufferTexture2D", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 77, 0})));
    // Depth-only: no colour drawn.
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glDrawBuffer", {GL_COLOR_ATTACHMENT0})));

    RenderSurfaceGLES flatSurface = cubeSurface;
    flatSurface.textureID = flatID;
    flatSurface.dimension = 2;
    RenderTargetSetup mip = SetupOf(&flatSurface, nullptr);
    // The record has 4 levels, numbered 0 to 3, so level 9 is attached as level 3.
    mip.mipLevel = 9;
    FakeGL::Get().log.clear();
    manager.GetFramebuffer(mip);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glFramebufferTexture2D", {GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 78, 3})));
    // The same set-up again is found, not made.
    FakeGL::Get().log.clear();
    manager.GetFramebuffer(mip);
    EXPECT_EQ(0, FakeGL::Get().Count("glGenFramebuffers"));
    EraseTextureRecordGLES(cubeID);
    EraseTextureRecordGLES(flatID);
}

// ---- Fake GL: the device ----

class FakeFramebuffers : public FakeGLDeviceTest
{
protected:
    // Makes a 64x64 colour surface with one sample. The id names the texture record that holds its
    // storage, so surfaces alive at the same time need different ids.
    RenderSurfaceHandle MakeColor(TextureID id, uint32_t flags = 0)
    {
        return device->CreateRenderColorSurface(id, 64, 64, 1, 1, 2, 0, flags);
    }
    // Texture id 0 means the depth is not to be sampled later, so it is stored in a renderbuffer
    // and gets no texture record.
    RenderSurfaceHandle MakeDepth() { return device->CreateRenderDepthSurface(0, 64, 64, 1, 1, 2, 2, 0); }
    // Asks the device at each call because the manager changes with the active context. A test
    // that switches contexts has to keep its own pointer to the first one.
    FramebufferManagerGLES& Manager() { return *device->GetFramebufferManager(); }
};

// A colour surface with a texture id is stored in a GL texture reached through its record, so its
// renderbuffer stays 0; a depth surface without an id is the other way round. Destroying the
// colour surface also removes its record.
TEST_F(FakeFramebuffers, SurfacesGetTheirStorageAndReportTheirSize)
{
    EXPECT_EQ(int32_t(sizeof(RenderSurfaceGLES)), device->GetRenderSurfaceRecordSize(true));
    RenderSurfaceHandle color = MakeColor(930001);
    RenderSurfaceHandle depth = MakeDepth();
    // Handles carry the base type. The cast is valid because this device creates its surfaces as
    // RenderSurfaceGLES.
    const RenderSurfaceGLES* c = static_cast<RenderSurfaceGLES*>(color.object);
    const RenderSurfaceGLES* d = static_cast<RenderSurfaceGLES*>(depth.object);
    EXPECT_EQ(8, c->format);
    EXPECT_EQ(0u, c->renderbuffer);
    const TextureRecordGLES* record = FindTextureRecordGLES(930001);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->name);
    EXPECT_EQ(64, record->width);
    EXPECT_EQ(89, d->format);
    EXPECT_NE(0u, d->renderbuffer);
    // Packed depth-stencil: one renderbuffer holds both.
    EXPECT_EQ(0u, d->stencilRenderbuffer);
    // More samples than the driver has are lowered.
    RenderSurfaceHandle many = device->CreateRenderColorSurface(0, 8, 8, 64, 1, 2, 0, 0);
    // 64 samples were asked for and the fake driver offers 8. The surface reports the number it
    // really got, which is what later code has to use.
    EXPECT_EQ(8, many.object->samples);
    device->DestroyRenderSurface(color);
    EXPECT_EQ(nullptr, FindTextureRecordGLES(930001));
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(many);
    // The back buffer is never destroyed through the interface.
    RenderSurfaceHandle back = device->GetBackBufferColorSurface();
    device->DestroyRenderSurface(back);
    EXPECT_NE(nullptr, back.object);
}

// The blit copies from the depth that is bound, so the set-up has to be in force before the
// resolve. The rectangle is the target's 32x16, not the source's 64x64, and is the same on both
// sides: nothing is scaled. GL accepts no other filter than GL_NEAREST for depth.
TEST_F(FakeFramebuffers, DepthResolvesBlitTheBoundDepthIntoTheSurfacesOwnFramebuffer)
{
    RenderSurfaceHandle color = MakeColor(930071);
    RenderSurfaceHandle depth = MakeDepth();
    RenderSurfaceHandle target = device->CreateRenderDepthSurface(930072, 32, 16, 1, 1, 2, 2, 0);
    device->SetRenderTargetsNative(SetupOf(color.object, depth.object));
    FakeGL::Get().log.clear();
    device->ResolveDepthIntoTexture(color, target);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 32, 16, GL_DEPTH_BUFFER_BIT, GL_NEAREST})));
    // The set-up in force is bound again afterwards.
    EXPECT_TRUE(device->GetApi().GetBoundFramebuffer(0) == Manager().GetBoundFramebuffer());
    FakeGL::Get().log.clear();
    // An empty handle as the destination ends the resolve before any blit is sent.
    device->ResolveDepthIntoTexture(color, RenderSurfaceHandle());
    EXPECT_EQ(0, FakeGL::Get().Count("glBlitFramebuffer"));
    device->DestroyRenderSurface(target);
    device->DestroyRenderSurface(depth);
    device->DestroyRenderSurface(color);
}

// An alias is a second surface with a record of its own that points to the same GL texture. Both
// surfaces share one reference count, 2 after aliasing. Destroying the first lowers it to 1 and
// leaves the texture; destroying the second brings it to 0 and deletes the texture once.
TEST_F(FakeFramebuffers, AnAliasSharesTheGLTextureUntilTheLastRecordGoes)
{
    RenderSurfaceHandle color = MakeColor(930061);
    // Taken before aliasing, so that the alias's record can be compared with the original name.
    const GLuint name = FindTextureRecordGLES(930061)->name;
    RenderSurfaceHandle alias(device->AliasRenderSurface(930062, color.object));
    ASSERT_NE(nullptr, alias.object);
    ASSERT_NE(nullptr, FindTextureRecordGLES(930062));
    EXPECT_EQ(name, FindTextureRecordGLES(930062)->name);
    EXPECT_EQ(2, static_cast<RenderSurfaceGLES*>(color.object)->refCount->load());
    FakeGL::Get().log.clear();
    device->DestroyRenderSurface(color);
    EXPECT_EQ(0, FakeGL::Get().Count("glDeleteTextures"));
    device->DestroyRenderSurface(alias);
    EXPECT_EQ(1, FakeGL::Get().Count("glDeleteTextures"));
    EraseTextureRecordGLES(930061);
    // A native texture wrapped for a plug-in takes the surface's id and size.
    RenderSurfaceGLES surface = {};
    surface.textureID = 930063;
    surface.width = 16;
    surface.height = 8;
    ASSERT_EQ(930063u, WrapNativeTextureGLES(&surface, 4242));
    EXPECT_EQ(4242u, FindTextureRecordGLES(930063)->name);
    EXPECT_EQ(16, FindTextureRecordGLES(930063)->width);
    EXPECT_EQ(8, FindTextureRecordGLES(930063)->format);
    // GL name 0 is no texture, so there is nothing to wrap. The answer is 0 where a successful
    // call answers the surface's id.
    EXPECT_EQ(0u, WrapNativeTextureGLES(&surface, 0));
    EraseTextureRecordGLES(930063);
}

// SetRenderTargetsNative finds or makes the framebuffer and notes it as the active one, but does
// not bind it. Viewport changes are held back too, since they belong to the waiting target. Clear
// is the first operation that needs the target: it binds the framebuffer and then sends the
// viewport.
TEST_F(FakeFramebuffers, BindingWaitsForTheOperationThatNeedsTheTarget)
{
    RenderSurfaceHandle color = MakeColor(930011);
    RenderSurfaceHandle depth = MakeDepth();
    const RenderTargetSetup setup = SetupOf(color.object, depth.object);
    FakeGL::Get().log.clear();
    device->SetRenderTargetsNative(setup);
    // Setting the same set-up twice finds the framebuffer made by the first call, which is why one
    // glGenFramebuffers is expected.
    device->SetRenderTargetsNative(setup);
    device->SetViewport(RectInt{0, 0, 32, 32});
    EXPECT_EQ(1, FakeGL::Get().Count("glGenFramebuffers"));
    EXPECT_EQ(0, FakeGL::Get().Count("glViewport"));
    // The active framebuffer is the one asked for last, the bound one is what GL has now. They
    // differ until an operation forces the bind.
    const ContextBoundName framebuffer = Manager().GetActiveFramebuffer();
    EXPECT_NE(Manager().GetBoundFramebuffer(), framebuffer);
    const float color4[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, color4, 1.0f, 0);
    EXPECT_EQ(framebuffer, Manager().GetBoundFramebuffer());
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glViewport", {0, 0, 32, 32})));
    EXPECT_EQ(1, FakeGL::Get().Count("glClear"));
    // Stencil only where the depth format has it.
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT})));
    // Once bound, viewport changes go at once and only when they change something.
    FakeGL::Get().log.clear();
    // The first call repeats the 32x32 viewport already in force and sends nothing; the second
    // changes it to 16x16. Together they give one glViewport.
    device->SetViewport(RectInt{0, 0, 32, 32});
    device->SetViewport(RectInt{0, 0, 16, 16});
    EXPECT_EQ(1, FakeGL::Get().Count("glViewport"));
    EXPECT_EQ(color.object, device->GetActiveColorSurface(0).object);
    EXPECT_EQ(depth.object, device->GetActiveDepthSurface().object);
    EXPECT_EQ(1, device->GetActiveRenderTargetCount());
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}

// A surface flagged kSurfaceNoStorage has no texture behind it, so there is nothing to attach. The
// draw buffer has to be set to GL_NONE explicitly, because a new framebuffer object draws to
// GL_COLOR_ATTACHMENT0 by default.
TEST_F(FakeFramebuffers, AColourWithoutStorageIsSkippedByAttachAndClear)
{
    RenderSurfaceHandle none = device->CreateRenderColorSurface(0, 64, 64, 1, 1, 2, 0, kSurfaceNoStorage);
    RenderSurfaceHandle depth = MakeDepth();
    FakeGL::Get().log.clear();
    device->SetRenderTargetsNative(SetupOf(none.object, depth.object));
    EXPECT_EQ(0, FakeGL::Get().Count("glFramebufferTexture2D"));
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glDrawBuffer", {GL_NONE})));
    const float black[4] = {0, 0, 0, 1};
    // All buffers are asked for, yet the mask sent holds depth and stencil alone: the colour bit
    // is dropped because the set-up has no colour with storage.
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    EXPECT_TRUE(FakeGL::Get().Logged(GLCallText("glClear", {GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT})));
    device->DestroyRenderSurface(none);
    device->DestroyRenderSurface(depth);
}

// Each slice makes a framebuffer of its own, so one surface can be part of several. All of them
// have to go with the surface, or a later set-up could find one that refers to a deleted texture.
// As the surface is also the active target, the device moves to the back buffer first and logs a
// warning.
TEST_F(FakeFramebuffers, DestroyingASurfacePurgesEveryFramebufferOfItAndFallsBackToTheBackBuffer)
{
    RenderSurfaceHandle color = MakeColor(930021);
    RenderTargetSetup setup = SetupOf(color.object, nullptr);
    for (int32_t slice : {-1, 1, 2})
    {
        setup.depthSlice = slice;
        device->SetRenderTargetsNative(setup);
    }
    // With this flag the set-up is bound at once, so active and bound framebuffer agree without a
    // clear. The slice is still 2 and the flag makes no new framebuffer: slices -1, 1 and 2 give
    // the three deletions counted below.
    setup.flags = 0x10;
    device->SetRenderTargetsNative(setup);
    EXPECT_EQ(Manager().GetActiveFramebuffer(), Manager().GetBoundFramebuffer());
    const size_t before = Manager().GetFramebufferCount();
    FakeGL::Get().log.clear();
    LogTestCapture capture;
    // The warning is expected here, so it is captured and not passed on to the normal log.
    capture.passThrough = false;
    device->DestroyRenderSurface(color);
    EXPECT_EQ(3, FakeGL::Get().Count("glDeleteFramebuffers"));
    EXPECT_EQ(before - 3, Manager().GetFramebufferCount());
    ASSERT_EQ(1u, capture.listened.size());
    // A find result of 0 means that the message starts with this text. Whatever follows it is left
    // open.
    EXPECT_EQ(0u, capture.listened[0].text.find("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(0u, Manager().GetBoundFramebuffer().name);
    EXPECT_EQ(&Manager().GetBackBufferColor(), device->GetActiveColorSurface(0).object);
}

// Framebuffer objects belong to the context that made them and are not shared, so they cannot be
// deleted while another context is current. The first context's manager gives up the surface at
// once but keeps the framebuffer counted, and deletes it when its context is active again.
TEST_F(FakeFramebuffers, ASurfaceDestroyedUnderAnotherContextIsForgottenWhenItReturns)
{
    GLContextRecord* first = GetCurrentGraphicsContext();
    RenderSurfaceHandle color = MakeColor(930031);
    device->SetRenderTargetsNative(SetupOf(color.object, nullptr));
    const size_t inFirst = Manager().GetFramebufferCount();
    // Kept as a pointer because Manager() answers the second context's manager after the switch.
    FramebufferManagerGLES* firstManager = device->GetFramebufferManager();

    // Static because the device is given its address and lives longer than this function's locals.
    static GLContextRecord second = {nullptr, reinterpret_cast<void*>(0x2000), 0};
    // The fake's current context is changed together with the device's, so that the driver and the
    // device agree on which context is in use.
    FakeGL::Get().currentContext = 0x2000;
    device->SetActiveContext(&second);
    ASSERT_NE(firstManager, device->GetFramebufferManager());
    FakeGL::Get().log.clear();
    device->DestroyRenderSurface(color);
    EXPECT_EQ(0, FakeGL::Get().Count("glDeleteFramebuffers"));
    EXPECT_EQ(inFirst, firstManager->GetFramebufferCount());
    // The active set-up of the inactive manager must lose the colour now and not on return, as the
    // surface object it pointed to is gone.
    EXPECT_EQ(0, firstManager->GetActiveSetup().colorCount);

    // 0x1000 is the fake's handle for the first context. Making it active again carries out the
    // one deletion that was waiting.
    FakeGL::Get().currentContext = 0x1000;
    device->SetActiveContext(first);
    EXPECT_EQ(1, FakeGL::Get().Count("glDeleteFramebuffers"));
    EXPECT_EQ(inFirst - 1, firstManager->GetFramebufferCount());
}

// Beginning a frame discards the back buffer's old contents, which on a tiled GPU leaves a clear
// to be done at load time. A clear that covers the whole target makes that one redundant, so one
// glClear is sent. A clear of a 4x4 part cannot replace it, so both are sent.
TEST_F(FakeFramebuffers, AWholeTargetClearAfterADiscardingBindClearsOnce)
{
    // A tiled GPU clears discarded contents on load instead of loading them.
    GetGraphicsCaps().glCaps.hasTiledGPU = true;
    device->BeginFrame();
    // The viewport has to cover the back buffer completely, or the clear below would count as a
    // partial one.
    device->SetViewport(RectInt{0, 0, Manager().GetBackBufferColor().width, Manager().GetBackBufferColor().height});
    const float color[4] = {1, 0, 0, 1};
    FakeGL::Get().log.clear();
    device->Clear(kGfxClearAll, color, 1.0f, 0);
    EXPECT_EQ(1, FakeGL::Get().Count("glClear"));
    // Partial clears keep the load-time clear.
    device->BeginFrame();
    device->SetViewport(RectInt{0, 0, 4, 4});
    FakeGL::Get().log.clear();
    device->Clear(kGfxClearColor, color, 1.0f, 0);
    EXPECT_EQ(2, FakeGL::Get().Count("glClear"));
    // The capabilities are global. The flag is put back so that later tests do not run as on a
    // tiled GPU.
    GetGraphicsCaps().glCaps.hasTiledGPU = false;
}

// Discarding means different things for bound and unbound surfaces. For the bound colour the
// contents need not be stored, so its store action becomes kSurfaceDiscard. The unused one has no
// pending store to skip; its load action becomes kSurfaceDontCare, so that its next use need not
// load old contents.
TEST_F(FakeFramebuffers, DiscardedContentsAreInvalidatedWhenTheTargetIsLeft)
{
    RenderSurfaceHandle color = MakeColor(930041);
    RenderSurfaceHandle unused = MakeColor(930042);
    device->SetRenderTargetsNative(SetupOf(color.object, nullptr));
    const float black[4] = {0, 0, 0, 1};
    // Binding is delayed, so without this clear the colour would be the active target but not yet
    // the bound one.
    device->Clear(kGfxClearColor, black, 1.0f, 0);
    device->DiscardSurfaceContents(color);
    device->DiscardSurfaceContents(unused);
    EXPECT_EQ(kSurfaceDiscard, color.object->storeAction);
    EXPECT_EQ(kSurfaceStore, unused.object->storeAction);
    EXPECT_EQ(kSurfaceDontCare, unused.object->loadAction);
    FakeGL::Get().log.clear();
    // Beginning the frame leaves the render texture for the back buffer, and the invalidation is
    // sent at that moment with one attachment. The store action then returns to kSurfaceStore, so
    // the discard holds for one use of the target.
    device->BeginFrame();
    EXPECT_TRUE(FakeGL::Get().Logged("glInvalidateFramebuffer(" + std::to_string(GL_FRAMEBUFFER) + ", 1, ptr)"));
    EXPECT_EQ(kSurfaceStore, color.object->storeAction);
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(unused);
}

// The shader text depends on the context level and on two options. ES 3.0 and the 3.1 levels share
// the 300 es text, core 3.2 and 4.5 share version 150, and ES 2.0 uses the older keywords through
// defines. Options 1, 0 write the colour as it is; 0, 1 convert it to sRGB and set alpha to 1.
TEST(BlitProgramTexts, FollowTheContextLevelAndOptions)
{
    const std::string es2 = GetBlitVertexShaderText(kGLContextLevelES20);
    // ES 2.0 has no version line: the text opens with the line break after the empty one.
    EXPECT_EQ(0u, es2.find("\n#define ATTRIBUTE_IN attribute\n"));
    EXPECT_NE(std::string::npos, std::string(GetBlitFragmentShaderText(kGLContextLevelES20, 1, 0)).find("#define FRAG_COLOR gl_FragColor"));
    for (int32_t level : {kGLContextLevelES30, kGLContextLevelES31, kGLContextLevelES31AEP})
        EXPECT_EQ(0u, std::string(GetBlitVertexShaderText(level)).find("#version 300 es\n")) << level;
    for (int32_t level : {kGLContextLevelCore32, kGLContextLevelCore45})
        EXPECT_EQ(0u, std::string(GetBlitVertexShaderText(level)).find("#version 150\n")) << level;
    const std::string kept = GetBlitFragmentShaderText(kGLContextLevelCore45, 1, 0);
    EXPECT_NE(std::string::npos, kept.find("FRAG_COLOR = c;"));
    EXPECT_EQ(std::string::npos, kept.find("LinearToSRGB"));
    const std::string converted = GetBlitFragmentShaderText(kGLContextLevelCore45, 0, 1);
    EXPECT_NE(std::string::npos, converted.find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"));
    // GLSL needs a function declared before it is called, so the conversion has to stand before
    // main.
    EXPECT_LT(converted.find("vec3 LinearToSRGB(vec3 c)"), converted.find("void main()"));
}

// A failed build is remembered: the second Initialize answers false again but adds no second
// message, so a blit tried each frame does not fill the log.
TEST_F(FakeFramebuffers, ABlitProgramThatFailsToBuildIsReportedOnce)
{
    // A driver that refuses the vertex text.
    GLEntryPoints& gl = device->GetApi().gl;
    const GLEntryPoints saved = gl;
    // Answers GL_FALSE to whatever status is asked, so compiling is reported as failed. The
    // lambdas capture nothing, which lets them convert to the plain function pointers of the entry
    // table.
    gl.glGetShaderiv = [](GLuint, GLenum, GLint* value) { *value = GL_FALSE; };
    gl.glGetShaderInfoLog = [](GLuint, GLsizei size, GLsizei*, GLchar* log) { std::snprintf(log, size_t(size), "0:3(1): error: syntax error\n"); };
    BlitProgramGLES blit = {};
    LogTestCapture capture;
    capture.passThrough = false;
    EXPECT_FALSE(blit.Initialize(*device, device->GetApi(), 1, 0));
    EXPECT_FALSE(blit.Initialize(*device, device->GetApi(), 1, 0));
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("blit program failed to compile or link"));
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("syntax error"));
    // The state objects are made whatever happened to the program.
    EXPECT_NE(nullptr, blit.blendState);
    // Looks at a render target other than the first, to show that the blend state is filled in for
    // more than target 0.
    EXPECT_EQ(1, blit.blendState->sourceState.renderTarget[7].srcBlend);
    // The device still uses these entry points when it is torn down, so the working ones have to
    // be back before the test ends.
    gl = saved;
}

// The blit draws with a viewport of its own and must not be clipped by the caller's scissor, so it
// changes both and puts them back. It runs twice because scissoring has two states to restore: off
// in the first run, on with its rectangle in the second.
TEST_F(FakeFramebuffers, ARectangleBlitRestoresViewportAndScissor)
{
    const TextureID id = 930051;
    TextureRecordGLES* record = FindOrCreateTextureRecordGLES(id);
    record->name = 31;
    BlitProgramGLES blit = {};
    // A program name set by hand takes the place of Initialize; the fake driver accepts it without
    // any shader being built.
    blit.program = 5;
    device->SetViewport(RectInt{1, 2, 30, 40});
    device->DisableScissor();
    FakeGL::Get().log.clear();
    blit.BlitRect(*device, device->GetApi(), 64, 32, id, 16, 8, 32, 16, 0, 0, 10, 10);
    EXPECT_FALSE(device->IsScissorEnabled());
    EXPECT_EQ(RectInt({1, 2, 30, 40}), device->GetViewport());
    EXPECT_TRUE(FakeGL::Get().Logged("glUniform4fv(0, 1, ptr)"));
    EXPECT_EQ(1, FakeGL::Get().Count("glDrawElements"));
    device->SetScissorRect(RectInt{3, 3, 5, 5});
    blit.BlitRect(*device, device->GetApi(), 64, 32, id, 0, 0, 64, 32, 0, 0, 10, 10);
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(RectInt({3, 3, 5, 5}), device->GetScissorRect());
    EraseTextureRecordGLES(id);
}

// Where the driver asks for it, the GL switch for sRGB writes is on when writes were requested and
// the target is not linear. The request is kept apart from the switch, so moving from a linear
// target to an sRGB one turns the conversion on again without a new SetSRGBWrite.
TEST_F(FakeFramebuffers, TargetChangesCountAndLinearTargetsHoldSRGBWritesOffWhereTheDriverAsks)
{
    RenderSurfaceHandle linear = MakeColor(930081);
    RenderSurfaceHandle srgb = MakeColor(930082, kSurfaceSRGB);
    RenderSurfaceBase* back = device->GetBackBufferColorSurface().object;
    RenderSurfaceBase* backDepth = device->GetBackBufferDepthSurface().object;
    GraphicsCapsGL& gl = GetGraphicsCaps().glCaps;
    const GraphicsCapsGL saved = gl;
    gl.hasSRGBWriteControl = true;
    gl.suppressSRGBWriteOnLinearTargets = true;
    // Set before the statistics begin, so that the first step below repeats the target already in
    // force and counts nothing.
    device->SetRenderTargetsNative(SetupOf(linear.object, nullptr));
    device->ResetFrameStats();
    device->BeginFrameStats();
    device->SetSRGBWrite(true);
    EXPECT_FALSE(device->GetApi().IsEnabled(kGLCapFramebufferSRGB)) << "asked for while a linear target is bound";
    // One target switch with the expected switch state and the number of changes since the
    // statistics began. The number is a running total, so the order of the steps matters.
    struct Step
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        bool srgbOn;
        int32_t changes;
    };
    // The first step sets what is set: no change counted, the state kept.
    const Step steps[] = {{linear.object, nullptr, false, 0}, {srgb.object, nullptr, true, 1}, {back, backDepth, true, 2},
        {linear.object, nullptr, false, 3}};
    for (const Step& step : steps)
    {
        device->SetRenderTargetsNative(SetupOf(step.color, step.depth));
        EXPECT_EQ(step.srgbOn, device->GetApi().IsEnabled(kGLCapFramebufferSRGB)) << step.changes;
        EXPECT_EQ(step.changes, device->GetFrameStats().renderTextureChanges);
        EXPECT_TRUE(device->GetSRGBWrite()) << "the request stays";
    }
    // Without the driver flag a linear target keeps sRGB writes as asked.
    gl.suppressSRGBWriteOnLinearTargets = false;
    // The last step left the linear target bound with the switch off. Asking again makes the
    // device decide anew, now without the driver flag.
    device->SetSRGBWrite(true);
    EXPECT_TRUE(device->GetApi().IsEnabled(kGLCapFramebufferSRGB));
    device->EndFrameStats();
    gl = saved;
    // Leaves the linear target before it is destroyed; destroying the active target would log a
    // warning and switch by itself.
    device->SetRenderTargetsNative(SetupOf(back, backDepth));
    device->DestroyRenderSurface(linear);
    device->DestroyRenderSurface(srgb);
}

// ---- llvmpipe ----

struct Rgba
{
    int r, g, b, a;
};

// Reads one RGBA pixel of the current target. A target switch still waiting is made by the read,
// so this can follow SetRenderTargetsNative directly. As usual in GL, y counts from the bottom
// row. A failed read is reported and gives zeros.
Rgba At(GfxDevice& device, int x, int y)
{
    uint8_t p[4] = {};
    EXPECT_TRUE(device.ReadPixels(RectInt{x, y, 1, 1}, p, 4));
    return Rgba{p[0], p[1], p[2], p[3]};
}

// Compares channel by channel, so a failure names the channel and the place. A tolerance of 0
// demands exact values.
void ExpectNear(const Rgba& expected, const Rgba& actual, int tolerance, const char* what)
{
    EXPECT_NEAR(expected.r, actual.r, tolerance) << what;
    EXPECT_NEAR(expected.g, actual.g, tolerance) << what;
    EXPECT_NEAR(expected.b, actual.b, tolerance) << what;
    EXPECT_NEAR(expected.a, actual.a, tolerance) << what;
}

// Runs the device on a real driver, where the pixels can be checked and not just the calls. The
// tests are written against the core context; a derived fixture overrides UsesES to run the same
// drawing on OpenGL ES.
class LlvmpipeTargets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.HasWindow()) << "no window for an OpenGL context";
        if (UsesES())
            GLTestContext::RequestESContext(3, 0);
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(UsesES() ? kGfxRendererOpenGLES3x : kGfxRendererOpenGLCore));
        // The request for an ES context stays in force beyond this device. It is reset right after
        // creation and before the assertion, so that a failed creation cannot leave it set for the
        // next test.
        GLTestContext::RequestCoreContext();
        ASSERT_NE(nullptr, device) << "no OpenGL context";
        device->BeginFrame();
    }
    // Called from SetUp, when the object is fully constructed, so the override in a derived
    // fixture takes effect.
    virtual bool UsesES() const { return false; }
    // The back buffer: a scissored clear pattern; a render texture blitted into the left half at
    // half size; a 4-sample target resolved into the top right corner. Answers the pixels.
    std::vector<uint8_t> DrawClearsBlitAndResolve();
    // Faces, levels and slices of render textures copied onto the back buffer, checked against the
    // image computed tile by tile and the golden image.
    void CheckFacesLevelsAndSlices();
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp failed, so there may be no
        // device here.
        if (device != nullptr)
        {
            // Catches GL errors that a test left behind without noticing. It needs the device's
            // call layer and so has to come before the deletion.
            EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
            KAVRI_DELETE(device, kMemGfxDevice);
        }
    }
    // The window lives as long as the fixture, so its context is still there when TearDown deletes
    // the device.
    GLTestContext gl;
    GfxDeviceGLES* device = nullptr;
};

// The two render targets are cleared to different colours, so a clear that reached the wrong one
// would show at once. The red corner breaks the symmetry of the texture, which makes a flipped
// axis visible after the blit.
TEST_F(LlvmpipeTargets, RenderTexturesAreClearedReadBackAndBlittedToTheBackBuffer)
{
    const float blue[4] = {0, 0, 1, 1};
    device->SetRenderTargetsNative(SetupOf(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object));
    device->Clear(kGfxClearAll, blue, 1.0f, 0);

    const TextureID id = device->AllocateTextureID();
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 32, 32, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 32, 32, 1, 1, 2, 2, 0);
    device->SetRenderTargetsNative(SetupOf(color.object, depth.object));
    const float green[4] = {0, 1, 0, 1};
    device->Clear(kGfxClearAll, green, 1.0f, 0);
    // Limits the next clear to the lower left 8x8 pixels: (2, 2) turns red while (20, 20) stays
    // green.
    device->SetScissorRect(RectInt{0, 0, 8, 8});
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    device->DisableScissor();
    ExpectNear(Rgba{0, 255, 0, 255}, At(*device, 20, 20), 0, "render texture");
    ExpectNear(Rgba{255, 0, 0, 255}, At(*device, 2, 2), 0, "scissored clear");
    EXPECT_TRUE(CheckFramebufferStatusGLES(device->GetApi(), device->GetFramebufferManager()->GetBoundFramebuffer(), true));

    // Back to the window: its contents are untouched; the blit program copies the texture in.
    device->SetRenderTargetsNative(SetupOf(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object));
    ExpectNear(Rgba{0, 0, 255, 255}, At(*device, 40, 40), 0, "back buffer");
    BlitProgramGLES& blit = device->GetFramebufferManager()->GetBlitProgram();
    LogTestCapture capture;
    ASSERT_TRUE(blit.Initialize(*device, device->GetApi(), 1, 0));
    EXPECT_TRUE(capture.listened.empty()) << "the blit program compiles and links";
    // Target switches wait until an operation needs them. This makes sure that the back buffer is
    // the bound target before the blit program draws.
    device->BindPendingRenderTarget();
    // The 32x32 texture is drawn at half size into 16x16 pixels. The red 8x8 corner therefore
    // covers 4x4 pixels, which includes (1, 1); (12, 12) shows the green around texel 24; (40, 40)
    // lies outside and stays blue.
    blit.BlitRect(*device, device->GetApi(), 32, 32, id, 0, 0, 32, 32, 0, 0, 16, 16);
    ExpectNear(Rgba{0, 255, 0, 255}, At(*device, 12, 12), 0, "blitted texture");
    ExpectNear(Rgba{255, 0, 0, 255}, At(*device, 1, 1), 0, "blitted corner: no axis flipped");
    ExpectNear(Rgba{0, 0, 255, 255}, At(*device, 40, 40), 0, "outside the blit");
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}

// Framebuffers are cached per set-up: switching between two render textures again and again
// makes two, and they go with their surfaces.
TEST_F(LlvmpipeTargets, EachSetUpGetsOneFramebufferHoweverOftenItIsBound)
{
    FramebufferManagerGLES& manager = *device->GetFramebufferManager();
    // Counted before the surfaces exist, so the framebuffers that were there already do not matter
    // for the checks.
    const size_t before = manager.GetFramebufferCount();
    const TextureID firstID = device->AllocateTextureID(), secondID = device->AllocateTextureID();
    RenderSurfaceHandle first = device->CreateRenderColorSurface(firstID, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceHandle second = device->CreateRenderColorSurface(secondID, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 16, 16, 1, 1, 2, 2, 0);
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (int round = 0; round < 3; ++round)
        for (int target = 0; target < 2; ++target)
        {
            device->SetRenderTargetsNative(SetupOf((target == 0 ? first : second).object, depth.object));
            device->Clear(kGfxClearAll, colors[target], 1.0f, 0);
        }
    // Six binds of two different set-ups add two framebuffers. The shared depth surface adds none
    // of its own, since a framebuffer stands for the whole combination.
    EXPECT_EQ(before + 2, manager.GetFramebufferCount());
    ExpectNear(Rgba{0, 0, 255, 255}, At(*device, 4, 4), 0, "the last target's clear");
    // Both render textures have to be inactive before they are destroyed, so the window becomes
    // the target first.
    device->SetRenderTargetsNative(SetupOf(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object));
    device->DestroyRenderSurface(first);
    device->DestroyRenderSurface(second);
    device->DestroyRenderSurface(depth);
    EXPECT_EQ(before, manager.GetFramebufferCount());
}

// Compares the driver's resolve with averages computed on the CPU. The one-pixel columns are the
// hardest case for a halving filter: each 2x2 block holds two white and two black pixels, so a
// resolve that picks single pixels gives 0 or 255 where 128 is due.
TEST_F(LlvmpipeTargets, AFourSampleResolveDownscalesAsABoxFilter)
{
    if (RunningUnderEmulator())
        GTEST_SKIP() << "the emulated llvmpipe's downscaling resolve differs from the box filter by up to 64 steps (under study)";
    // One-pixel columns, white on even x and black on odd x, with a red top half.
    RenderSurfaceHandle msaa = device->CreateRenderColorSurface(0, 64, 64, 4, 1, 2, 0, 0);
    // With fewer samples than four the test would no longer cover the intended resolve, so it
    // stops here.
    ASSERT_EQ(4, msaa.object->samples);
    device->SetRenderTargetsNative(SetupOf(msaa.object, nullptr));
    std::vector<uint8_t> source(64 * 64 * 4);
    const float black[4] = {0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    const float red[4] = {1, 0, 0, 1};
    device->Clear(kGfxClearColor, black, 1.0f, 0);
    // 32 scissored clears draw the white columns over the black ground, one pixel wide and 32
    // high; a clear needs no shader or mesh.
    for (int x = 0; x < 64; x += 2)
    {
        device->SetScissorRect(RectInt{x, 0, 1, 32});
        device->Clear(kGfxClearColor, white, 1.0f, 0);
    }
    device->SetScissorRect(RectInt{0, 32, 64, 32});
    device->Clear(kGfxClearColor, red, 1.0f, 0);
    device->DisableScissor();
    // Builds the expected source on the CPU with the same rules as the clears, because a
    // multisampled target has to be resolved before its pixels can be read.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const float* c = y >= 32 ? red : (x % 2 == 0 ? white : black);
            for (int k = 0; k < 4; ++k)
                source[(y * 64 + x) * 4 + k] = uint8_t(c[k] * 255.0f);
        }

    // Both ways of a scaled resolve: the driver's scaled blit, and a resolve at the source size
    // followed by a filtered blit.
    GraphicsCapsGL& glCaps = GetGraphicsCaps().glCaps;
    const bool scaledBlit = glCaps.hasScaledBlit;
    // Each pass sets the capability to force one of the two ways. The first is left out where the
    // driver lacks the scaled blit, since the flag cannot add what is not there.
    for (bool scaled : {true, false})
    {
        if (scaled && !scaledBlit)
            continue;
        glCaps.hasScaledBlit = scaled;
        const TextureID id = device->AllocateTextureID();
        RenderSurfaceHandle small = device->CreateRenderColorSurface(id, 32, 32, 1, 1, 2, 0, 0);
        device->ResolveColorSurface(msaa, small);
        device->SetRenderTargetsNative(SetupOf(small.object, nullptr));
        std::vector<uint8_t> actual(32 * 32 * 4);
        ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 32, 32}, actual.data(), int32_t(actual.size())));
        int worst = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    int sum = 0;
                    // Sums the four source pixels behind one result pixel; adding 2 before the
                    // division by 4 rounds to the nearest value. In the striped half this is (255
                    // + 0 + 255 + 0 + 2) / 4 = 128, in the red half (1020 + 2) / 4 = 255.
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            sum += source[((2 * y + dy) * 64 + 2 * x + dx) * 4 + k];
                    worst = std::max(worst, std::abs(actual[(y * 32 + x) * 4 + k] - (sum + 2) / 4));
                }
        // Two steps leave room for the driver's rounding. A resolve that skipped pixels would be
        // off by more than 120 in the striped half.
        EXPECT_LE(worst, 2) << "largest difference from the 2x2 box filter, scaled blit " << scaled;
        // Makes the source the target again, so that the small surface is inactive when it is
        // destroyed.
        device->SetRenderTargetsNative(SetupOf(msaa.object, nullptr));
        device->DestroyRenderSurface(small);
    }
    // The capability is global and has to show the driver's real ability again for the tests that
    // follow.
    glCaps.hasScaledBlit = scaledBlit;
    device->DestroyRenderSurface(msaa);
}

TEST_F(LlvmpipeTargets, AttachmentsAndBitDepthsOfWindowAndRenderTexture)
{
    device->SetRenderTargetsNative(SetupOf(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object));
    // The bits are read from the framebuffer that is bound, so the waiting switch has to be made
    // first.
    device->BindPendingRenderTarget();
    const FramebufferBitsGLES window = ReadFramebufferBitsGLES(device->GetApi());
    EXPECT_EQ(8, window.red);
    EXPECT_EQ(8, window.green);
    EXPECT_EQ(8, window.blue);
    // The window's framebuffer uses other attachment names than a framebuffer object, and asking
    // with the wrong ones is a GL error. The check shows that the query chose the right names
    // here.
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__)) << "the window's bits are read without an error";

    const TextureID id = device->AllocateTextureID();
    RenderSurfaceHandle color = device->CreateRenderColorSurface(id, 16, 16, 1, 1, 2, 0, 0);
    RenderSurfaceHandle depth = device->CreateRenderDepthSurface(0, 16, 16, 1, 1, 2, 2, 0);
    device->SetRenderTargetsNative(SetupOf(color.object, depth.object));
    device->BindPendingRenderTarget();
    const ContextBoundName bound = device->GetFramebufferManager()->GetBoundFramebuffer();
    const AttachmentInfoGLES attached = QueryAttachmentGLES(device->GetApi(), bound, GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(GLenum(GL_TEXTURE), attached.type);
    // The native pointer of a texture is its GL name stored in a pointer, not an address, so both
    // sides are compared as integers.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(id)), uintptr_t(attached.name));
    EXPECT_EQ(GLenum(GL_NONE), QueryAttachmentGLES(device->GetApi(), bound, GL_COLOR_ATTACHMENT1).type);
    const FramebufferBitsGLES target = ReadFramebufferBitsGLES(device->GetApi());
    EXPECT_EQ(8, target.red);
    EXPECT_EQ(8, target.alpha);
    EXPECT_EQ(24, target.depth);
    // GL reports 0 samples for a target without multisampling, although the surface was created
    // with a sample count of 1.
    EXPECT_EQ(0, target.samples);
    EXPECT_TRUE(CheckGLErrors(device->GetApi(), nullptr, __FILE__, __LINE__));
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
}

TEST_F(LlvmpipeTargets, AnIncompleteFramebufferIsReportedWithItsAttachments)
{
    CallLayerGLES& layer = device->GetApi();
    ContextBoundName framebuffer = CreateFramebufferGLES(layer);
    GLuint texture = GenTextureGLES(layer);
    // A generated name becomes a 2D texture object when it is first bound, and attaching it needs
    // that object. No image is specified, which is what makes the framebuffer incomplete.
    layer.BindTexture(0, texture, GL_TEXTURE_2D);
    const ContextBoundName previous = layer.GetBoundFramebuffer(0);
    layer.BindFramebuffer(0, framebuffer);
    // A texture without storage cannot be rendered into.
    layer.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The framebuffer is unbound again so that the status check has to bind it itself; the
    // comparison with previous further down shows that it also restores the binding.
    layer.BindFramebuffer(0, previous);
    LogTestCapture capture;
    capture.passThrough = false;
    EXPECT_FALSE(CheckFramebufferStatusGLES(layer, framebuffer, true));
    ASSERT_EQ(1u, capture.listened.size());
    const std::string& text = capture.listened[0].text;
    // The report starts with the status, followed by one line for each attachment in use. Depth
    // was not attached, so it must not appear at all.
    EXPECT_EQ(0u, text.find("Framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\nGL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:" +
        std::to_string(texture) + "\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("GL_DEPTH_ATTACHMENT"));
    EXPECT_EQ(previous, layer.GetBoundFramebuffer(0));
    DeleteFramebufferGLES(layer, framebuffer, previous);
    DeleteTextureGLES(layer, texture, GL_TEXTURE_2D);
}

std::vector<uint8_t> LlvmpipeTargets::DrawClearsBlitAndResolve()
{
    using namespace clears_resolve_scene;
    // The scene code shared with other tests makes the surfaces and decides what is cleared. The
    // device supplies the lambda for a clear of one rectangle, done here with a scissor that is
    // switched off again so that it does not clip later work.
    Surfaces made = ClearAndResolve(*device, SetupOf(device->GetBackBufferColorSurface().object, device->GetBackBufferDepthSurface().object), 0, false,
        [&](const RectInt& rect, const float* color) {
            device->SetScissorRect(rect);
            device->Clear(kGfxClearColor, color, 1.0f, 0);
            device->DisableScissor();
        });
    // The scene may have left a target switch waiting. The framebuffer is asked for as bound
    // further down, so the switch has to be made before that.
    device->BindPendingRenderTarget();
    BlitProgramGLES& blit = device->GetFramebufferManager()->GetBlitProgram();
    std::vector<uint8_t> pixels(64 * 64 * 4);
    EXPECT_TRUE(blit.Initialize(*device, device->GetApi(), 1, 0));
    blit.BlitRect(*device, device->GetApi(), 32, 32, made.textureID, 0, 0, 32, 32, kTextureTile.x, kTextureTile.y, kTextureTile.width,
        kTextureTile.height);
    CallLayerGLES& layer = device->GetApi();
    // Copies the resolved surface to its tile straight from a framebuffer that holds just this
    // colour. The bound framebuffer is passed both as destination and as intermediate.
    BlitColorGLES(layer, device->GetFramebufferManager()->GetSingleColorFramebuffer(static_cast<RenderSurfaceGLES*>(made.resolved.object)), 3,
        device->GetFramebufferManager()->GetBoundFramebuffer(), device->GetFramebufferManager()->GetBoundFramebuffer(),
        RectInt{0, 0, 16, 16}, kResolvedTile, 0);

    EXPECT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
    made.Destroy(*device);
    return pixels;
}

// This test and its ES counterpart compare with the same golden image, so the two contexts have to
// draw the same picture.
TEST_F(LlvmpipeTargets, GoldenClearsBlitAndResolve)
{
    EXPECT_EQ("", CompareWithGoldenImage("opengl-clears-blit-resolve", DrawClearsBlitAndResolve(), 64, 64));
}

// The same on an OpenGL ES 3 context (the ES texts of the blit program, ES format rows and
// framebuffer paths): the image is the core one.
class LlvmpipeTargetsES : public LlvmpipeTargets
{
protected:
    bool UsesES() const override { return true; }
};

TEST_F(LlvmpipeTargetsES, ClearsBlitAndResolveMatchTheCoreGoldenImage)
{
    // Without this check a core context obtained by mistake would pass too, as it draws the same
    // image.
    ASSERT_TRUE(device->GetDeviceLevel() >= kGLContextLevelES30 && device->GetDeviceLevel() <= kGLContextLevelES31AEP)
        << device->GetDeviceLevel();
    EXPECT_TRUE(GetGraphicsCaps().glCaps.isES);
    EXPECT_EQ("", CompareWithGoldenImage("opengl-clears-blit-resolve", DrawClearsBlitAndResolve(), 64, 64));
}

// Clears go through layered and single attachments of faces, levels and slices, and the blits read
// them back through the same kind of attachment. A clear that hit the wrong face or level puts the
// wrong colour into a tile.
void LlvmpipeTargets::CheckFacesLevelsAndSlices()
{
    // Each tile's face, level or slice cleared to its colour, then copied onto the back buffer by
    // a framebuffer blit.
    using namespace surface_tiles_scene;
    const std::vector<Tile> tiles = MakeTiles();
    RenderSurfaceHandle surfaces[4];
    for (int32_t i = 0; i < 4; ++i)
        surfaces[i] = device->CreateRenderColorSurface(device->AllocateTextureID(), kTileSurfaces[i].size, kTileSurfaces[i].size, 1,
            kTileSurfaces[i].depth, kTileSurfaces[i].dimension, 0, kTileSurfaces[i].mips ? kSurfaceHasMips : 0);
    // Turns a tile into the set-up for its face, level and slice. It serves both the clear and the
    // later copy, so the second use finds the framebuffer cached by the first.
    auto target = [&](const Tile& tile) {
        RenderTargetSetup setup = SetupOf(surfaces[tile.surface].object, nullptr);
        setup.mipLevel = tile.level;
        setup.cubemapFace = tile.face;
        setup.depthSlice = tile.slice;
        return setup;
    };
    // The whole cube first (all faces at once).
    RenderTargetSetup wholeCube = SetupOf(surfaces[kTileCube].object, nullptr);
    // A slice of -1 attaches all faces together, so one clear reaches the whole cube. It has to
    // come before the single tiles, whose colours it would otherwise overwrite.
    wholeCube.depthSlice = -1;
    device->SetRenderTargetsNative(wholeCube);
    device->Clear(kGfxClearColor, kSlate, 1.0f, 0);
    // A tile not marked as cleared is left out here but still copied below, so it shows what its
    // part of the surface held before.
    for (const Tile& tile : tiles)
        if (tile.cleared)
        {
            device->SetRenderTargetsNative(target(tile));
            device->Clear(kGfxClearColor, tile.color, 1.0f, 0);
        }

    FramebufferManagerGLES& manager = *device->GetFramebufferManager();
    CallLayerGLES& layer = device->GetApi();
    RenderSurfaceBase* back = device->GetBackBufferColorSurface().object;
    device->SetRenderTargetsNative(SetupOf(back, device->GetBackBufferDepthSurface().object));
    const float black[4] = {0, 0, 0, 1};
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    // Until the waiting switch is made, the bound framebuffer is still that of the last tile.
    // Without this call the next line would name the wrong destination.
    device->BindPendingRenderTarget();
    const ContextBoundName window = manager.GetBoundFramebuffer();
    // The window also fills the place of the intermediate framebuffer. That one is needed for
    // scaled copies of multisampled sources, and these surfaces have one sample.
    for (const Tile& tile : tiles)
        BlitColorGLES(layer, manager.GetFramebuffer(target(tile)), 3, window, window, RectInt{0, 0, tile.side, tile.side}, tile.destination, 0);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(RectInt{0, 0, 64, 64}, pixels.data(), int32_t(pixels.size())));
    CheckPixels(pixels, tiles, 1);
    for (RenderSurfaceHandle& surface : surfaces)
        device->DestroyRenderSurface(surface);
}

TEST_F(LlvmpipeTargets, GoldenFacesLevelsAndSlices) { CheckFacesLevelsAndSlices(); }
TEST_F(LlvmpipeTargetsES, FacesLevelsAndSlicesMatchTheCoreGoldenImage) { CheckFacesLevelsAndSlices(); }
}
