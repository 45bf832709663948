// Render surfaces, render-target validation and the render-pass emulation, through the recording
// backend device: messages and the device's call log compared with tables.
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/RenderLoops/ScalableBufferManager.h"
#include "Runtime/Shaders/ShaderGlobalTextures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Returns the captured texts in the order they were logged, with trailing newlines removed so that
// the tables can spell messages without them. Comparing the whole vector therefore checks the
// number and order of messages as well as their wording.
std::vector<std::string> Messages(const LogTestCapture& capture)
{
    std::vector<std::string> texts;
    for (const CapturedListenerCall& call : capture.listened)
    {
        std::string text = call.text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        texts.push_back(text);
    }
    return texts;
}

// Makes its own recording device the thread's device for the length of a test. Surfaces made
// through Color and Depth are owned by the made list and destroyed in TearDown, so a test using
// those helpers holds plain pointers and must not destroy them itself.
class RenderTargetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetThreadGfxDevice(&device);
        savedMemoryless = GetGraphicsCaps().supportsMemorylessRenderTargets;
    }
    void TearDown() override
    {
        // Iterates by reference because destroying a surface also resets the handle it is given.
        // This runs while the device is still installed as the thread's device.
        for (RenderSurfaceHandle& handle : made)
            device.DestroyRenderSurface(handle);
        // The capabilities are global state, so a value changed by one test would otherwise carry
        // over into the next.
        GetGraphicsCaps().supportsMemorylessRenderTargets = savedMemoryless;
        SetThreadGfxDevice(nullptr);
        // Render passes publish input attachments as global textures; clearing them keeps a later
        // test from finding a texture of a destroyed surface.
        ClearGlobalTextures();
    }

    // The returned pointer is to the surface, not to the handle in the list, so it stays good when
    // the list grows and moves its handles. It is valid until TearDown.
    RenderSurfaceBase* Color(int32_t w, int32_t h, int32_t samples = 1, TextureID id = 0)
    {
        made.push_back(device.CreateRenderColorSurface(id, w, h, samples, 1, 2, 0, 0));
        return made.back().object;
    }
    RenderSurfaceBase* Depth(int32_t w, int32_t h, int32_t samples = 1)
    {
        made.push_back(device.CreateRenderDepthSurface(0, w, h, samples, 1, 2, 0, 0));
        return made.back().object;
    }
    // Value-initialises the attachment, so the clear components other than the first are zero. For
    // a depth attachment the first component is the clear depth, which is why one float parameter
    // serves both kinds. The placement means slice -1, mip 0, face -1, which the call log shows as
    // "0, -1, -1" after the colour count.
    static RenderPassAttachment Attachment(RenderSurfaceBase* surface, int32_t load, int32_t store, float r = 0.0f)
    {
        RenderPassAttachment a = {};
        a.surface = surface;
        a.loadAction = load;
        a.storeAction = store;
        a.clearColor[0] = r;
        a.placement = RenderTargetPlacement::Make(-1, 0, -1);
        return a;
    }
    // The indices refer to positions in the pass's attachment list, not to surfaces. For
    // readOnlyDepth, 1 asks for read-only depth and 2 for depth that is also sampled.
    static SubPassDescription SubPass(std::initializer_list<int32_t> colors, std::initializer_list<int32_t> inputs = {}, int32_t readOnlyDepth = 0)
    {
        SubPassDescription s;
        for (int32_t c : colors)
            s.colorAttachments.push_back(c);
        for (int32_t i : inputs)
            s.inputAttachments.push_back(i);
        s.readOnlyDepth = readOnlyDepth;
        return s;
    }

    RecordingGfxDevice device;
    std::vector<RenderSurfaceHandle> made;
    bool savedMemoryless = false;
};
}

TEST_F(RenderTargetsTest, SurfaceCreationFillsTheRecordAndMarksPlatformFailures)
{
    struct Case
    {
        bool color;
        bool failPlatform;
        bool memorylessCap;
        uint32_t flags;
        // The requested flags must survive in the record; a platform failure adds
        // kSurfaceNoStorage to them. With 0x100 requested and a failing platform, the record holds
        // both bits.
        uint32_t expectedFlags;
        uint8_t expectedLoad;
        uint8_t expectedStore;
        const char* expectedCall;
    };
    const Case cases[] = {
        {true, false, false, 0, 0, 0, 0, "CreateColorRenderSurfacePlatform(64, 32, 5)"},
        {false, false, false, 0, 0, 0, 0, "CreateDepthRenderSurfacePlatform(64, 32, 5)"},
        {true, true, false, 0, kSurfaceNoStorage, 0, 0, "CreateColorRenderSurfacePlatform(64, 32, 5)"},
        {false, true, false, 0x100, 0x100 | kSurfaceNoStorage, 0, 0, "CreateDepthRenderSurfacePlatform(64, 32, 5)"},
        // A memoryless request only changes the actions where the capability allows it.
        {true, false, false, kSurfaceMemoryless, kSurfaceMemoryless, 0, 0, "CreateColorRenderSurfacePlatform(64, 32, 5)"},
        {true, false, true, kSurfaceMemoryless, kSurfaceMemoryless, kSurfaceDontCare, kSurfaceDiscard, "CreateColorRenderSurfacePlatform(64, 32, 5)"},
        {false, false, true, kSurfaceMemoryless, kSurfaceMemoryless, kSurfaceDontCare, kSurfaceDiscard, "CreateDepthRenderSurfacePlatform(64, 32, 5)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expectedCall);
        device.failSurfaceCreation = c.failPlatform;
        // Set before the surface is created, because the record's load and store actions are
        // checked straight after creation and depend on this capability. With the same memoryless
        // flag they stay 0 and 0 when it is off, and become don't-care and discard when it is on.
        GetGraphicsCaps().supportsMemorylessRenderTargets = c.memorylessCap;
        device.ClearLog();
        RenderSurfaceHandle handle = c.color ? device.CreateRenderColorSurface(77, 64, 32, 4, 3, 5, 5, c.flags)
                                             : device.CreateRenderDepthSurface(77, 64, 32, 4, 3, 5, 5, c.flags);
        // Holds for the failing rows too: a platform failure still gives a valid handle, and only
        // the no-storage flag tells the caller about it.
        ASSERT_TRUE(handle.IsValid());
        const RenderSurfaceBase& s = *handle.object;
        EXPECT_EQ(77u, s.textureID);
        EXPECT_EQ(64, s.width);
        EXPECT_EQ(32, s.height);
        EXPECT_EQ(4, s.samples);
        EXPECT_EQ(3, s.depth);
        EXPECT_EQ(5, s.dimension);
        EXPECT_EQ(c.color ? 1 : 0, s.colorSurface);
        EXPECT_EQ(0, s.backBuffer);
        EXPECT_EQ(c.expectedFlags, s.flags);
        EXPECT_EQ(c.expectedLoad, s.loadAction);
        EXPECT_EQ(c.expectedStore, s.storeAction);
        // Compares the complete log, so a second platform call, such as a retry after a failure,
        // would fail the test.
        EXPECT_EQ(std::vector<std::string>{c.expectedCall}, device.calls);
        device.ClearLog();
        device.DestroyRenderSurface(handle);
        EXPECT_FALSE(handle.IsValid());
        // The order matters: pending jobs are waited for before the platform surface is released.
        // Surfaces without storage go through the same two calls.
        const std::vector<std::string> destroyed = {"WaitForPendingJobs", "DestroyRenderSurfacePlatform(64, 32)"};
        EXPECT_EQ(destroyed, device.calls);
    }
}

TEST_F(RenderTargetsTest, BackBufferSurfacesAreNeverDestroyed)
{
    RenderSurfaceHandle back = device.GetBackBufferColorSurface();
    // Cleared after the back buffer is fetched, so that the log covers the destroy call alone.
    device.ClearLog();
    device.DestroyRenderSurface(back);
    // Unlike an ordinary surface, the back buffer's handle is left intact, and not even the wait
    // for pending jobs takes place.
    EXPECT_TRUE(back.IsValid());
    EXPECT_TRUE(device.calls.empty());
    // An empty handle is accepted and does nothing, so callers need not test it first.
    RenderSurfaceHandle none;
    device.DestroyRenderSurface(none);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(RenderTargetsTest, SetRenderTargetsRefusesSurfacesOfTheWrongKind)
{
    RenderSurfaceBase* color = Color(16, 16);
    RenderSurfaceBase* depth = Depth(16, 16);
    struct Case
    {
        RenderSurfaceBase* colorTarget;
        RenderSurfaceBase* depthTarget;
        const char* message; // null: bound
    };
    // Colour without depth is a legal set-up. In the last row both targets are of the wrong kind
    // but only the colour message is expected, which fixes the order of the checks: colour first,
    // then stop.
    const Case cases[] = {
        {color, depth, nullptr},
        {color, nullptr, nullptr},
        {depth, nullptr, "SetRenderTargets: Cannot set a depth surface as a color render target"},
        {color, color, "SetRenderTargets: Cannot set a color surface as a depth render target"},
        {depth, color, "SetRenderTargets: Cannot set a depth surface as a color render target"},
    };
    for (const Case& c : cases)
    {
        // Constructed anew for each row, so messages from earlier rows are not counted.
        LogTestCapture capture;
        device.ClearLog();
        RenderTargetSetup setup = {};
        setup.colorCount = 1;
        setup.color[0] = c.colorTarget;
        setup.depth = c.depthTarget;
        // Mip, face and slice get different values so that a mix-up would show. The native call
        // logs the colour count, mip, face and slice, giving (1, 2, 3, 1), and the built-in state
        // must hold the same three values.
        setup.mipLevel = 2;
        setup.cubemapFace = 3;
        setup.depthSlice = 1;
        device.SetRenderTargets(setup);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(Messages(capture).empty());
            EXPECT_EQ(std::vector<std::string>{"SetRenderTargetsNative(1, 2, 3, 1)"}, device.calls);
            EXPECT_EQ(2, device.GetBuiltinState().mipLevel);
            EXPECT_EQ(3, device.GetBuiltinState().cubemapFace);
            EXPECT_EQ(1, device.GetBuiltinState().depthSlice);
        }
        else
        {
            EXPECT_EQ(std::vector<std::string>{c.message}, Messages(capture));
            EXPECT_TRUE(device.calls.empty()) << "nothing is bound";
        }
    }
}

TEST_F(RenderTargetsTest, BeginRenderPassValidatesInOrderWithTheExactMessages)
{
    RenderSurfaceBase* zero = Color(0, 0);
    RenderSurfaceBase* c256 = Color(256, 256);
    RenderSurfaceBase* c128 = Color(128, 128);
    // Same size as c256 but with 4 samples, so that the resolution check passes and the
    // sample-count check is the one that fails.
    RenderSurfaceBase* c256aa = Color(256, 256, 4);
    RenderSurfaceBase* d256 = Depth(256, 256);
    struct Case
    {
        std::vector<RenderSurfaceBase*> attachments;
        std::vector<std::vector<int32_t>> subPassColors;
        int32_t depthIndex;
        const char* message;
    };
    // Each refused row expects exactly one message, so validation stops at its first failure. A
    // null attachment is refused even if no sub-pass uses it. In the 0x0 row, attachment 0 is
    // passed over, attachment 1 sets 256x256 as the reference, and the zero-based index 2 is
    // reported for 128x128. A 0x0 attachment after the reference is passed over too, so {c256,
    // zero, c256} is accepted.
    const Case cases[] = {
        {{}, {{0}}, -1, "BeginRenderPass: No attachments specified"},
        {{c256}, {}, -1, "BeginRenderPass: No subpasses specified"},
        {{c256, nullptr}, {{0}}, -1, "BeginRenderPass: Attachment surface == NULL"},
        // A 0x0 first attachment gives way to the next one as the reference.
        {{zero, c256, c128}, {{1}}, -1, "BeginRenderPass: Attachment resolutions must match: (256x256) vs (128x128) in attachment 2"},
        {{c256, zero, c256}, {{0}}, -1, nullptr},
        {{c256, c256aa}, {{0}}, -1, "BeginRenderPass: Attachment AA sample counts must match"},
        {{c256, c256}, {{0}}, 1, "BeginRenderPass: Cannot use color surface as depth attachment"},
        {{c256, d256}, {{0, 1}}, -1, "BeginRenderPass: Cannot use depth surface as color attachment"},
        {{c256, d256}, {{0}}, 1, nullptr},
        // A sub-pass naming an attachment that does not exist names no surface.
        {{c256}, {{3}}, -1, "BeginRenderPass: Attachment surface == NULL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "accepted");
        RenderPassSetup setup;
        for (RenderSurfaceBase* s : c.attachments)
            setup.attachments.push_back(Attachment(s, kRenderPassLoad, kRenderPassStore));
        for (const std::vector<int32_t>& colors : c.subPassColors)
        {
            SubPassDescription sub;
            for (int32_t i : colors)
                sub.colorAttachments.push_back(i);
            setup.subPasses.push_back(sub);
        }
        setup.depthAttachmentIndex = c.depthIndex;
        LogTestCapture capture;
        device.ClearLog();
        device.BeginRenderPass(setup);
        if (c.message != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.message}, Messages(capture));
            // A refused pass leaves the device outside any pass, so it needs no matching
            // EndRenderPass and the next row can begin directly.
            EXPECT_EQ(-1, device.GetCurrentSubPass());
            EXPECT_TRUE(device.calls.empty());
        }
        else
        {
            EXPECT_TRUE(Messages(capture).empty());
            // Beginning a pass also enters its first sub-pass and binds the targets once, without
            // a call to NextSubPass.
            EXPECT_EQ(0, device.GetCurrentSubPass());
            EXPECT_EQ(1u, device.CallsStartingWith("SetRenderTargetsNative").size());
            // Needed so that the next row starts outside a pass.
            device.EndRenderPass();
        }
    }
}

// Follows one three-sub-pass setup from begin to end. Sub-pass 0 writes albedo and lighting,
// sub-pass 1 reads albedo while writing lighting, and sub-pass 2 writes albedo again. The load and
// store actions are worked out for the whole pass at its beginning; the binds and clears happen as
// each sub-pass is entered.
TEST_F(RenderTargetsTest, EmulatedPassClearsOnceStoresInputsAndBindsFetchInputs)
{
    RenderSurfaceBase* albedo = Color(64, 64, 1, 501);
    RenderSurfaceBase* lighting = Color(64, 64, 1, 502);
    RenderSurfaceBase* depth = Depth(64, 64);
    RenderPassSetup setup;
    setup.attachments.push_back(Attachment(albedo, kRenderPassClear, 3, 0.25f));  // read by sub-pass 1
    setup.attachments.push_back(Attachment(lighting, kRenderPassClear, 0, 0.5f));
    RenderPassAttachment depthAttachment = Attachment(depth, kRenderPassClear, 3, 0.75f);
    const int32_t stencil = 9;
    // The stencil clear value travels as integer bits inside the second float of the clear colour.
    // Assigning 9 to the float would convert it to 9.0f, whose bits read back as a different
    // integer; copying the bytes keeps it as 9.
    std::memcpy(&depthAttachment.clearColor[1], &stencil, sizeof(stencil));
    setup.attachments.push_back(depthAttachment);
    setup.depthAttachmentIndex = 2;
    setup.subPasses.push_back(SubPass({0, 1}));
    setup.subPasses.push_back(SubPass({1}, {0}, 1));
    setup.subPasses.push_back(SubPass({0}));

    LogTestCapture capture;
    device.ClearLog();
    device.BeginRenderPass(setup);
    // Asserted rather than expected, since the loop below indexes the three entries.
    ASSERT_EQ(3u, device.GetSubPassActions().size());
    struct Expected
    {
        std::vector<int32_t> load;
        std::vector<int32_t> store;
        int32_t depthLoad;
        int32_t depthStore;
    };
    // Sub-pass 0 clears everything; later sub-passes load what it cleared; albedo, read as an
    // input, is stored by every sub-pass that writes it despite its own discard.
    const Expected expected[] = {
        {{1, 1}, {0, 0}, 1, 3},
        {{0}, {0}, 0, 3},
        {{0}, {0}, 0, 3},
    };
    for (size_t s = 0; s < 3; ++s)
    {
        const SubPassActions& actions = device.GetSubPassActions()[s];
        // Copied into a std::vector so that it can be compared with, and printed beside, the
        // expected list. Entries follow the sub-pass's own colour list, so in sub-pass 1 the
        // single entry is lighting, attachment 1.
        EXPECT_EQ(expected[s].load, std::vector<int32_t>(actions.colorLoadActions.begin(), actions.colorLoadActions.end())) << s;
        EXPECT_EQ(expected[s].store, std::vector<int32_t>(actions.colorStoreActions.begin(), actions.colorStoreActions.end())) << s;
        EXPECT_EQ(expected[s].depthLoad, actions.depthLoadAction) << s;
        EXPECT_EQ(expected[s].depthStore, actions.depthStoreAction) << s;
    }
    // One clear for all targets, with the colour of the last cleared attachment.
    std::vector<std::string> log = {"SetRenderTargetsNative(2, 0, -1, -1)", "Clear(7, 0.5 0 0 0, 0.75, 9)"};
    // Binding comes before clearing, because the clear applies to whatever is bound. The colour
    // 0.5 is lighting's and not albedo's 0.25, the depth 0.75 comes from the depth attachment's
    // first component, and 9 is the stencil value copied above.
    EXPECT_EQ(log, device.calls);

    device.ClearLog();
    device.NextSubPass();
    // Only lighting is bound as colour, and no Clear follows because the load actions of this
    // sub-pass are 0.
    EXPECT_EQ(std::vector<std::string>{"SetRenderTargetsNative(1, 0, -1, -1)"}, device.calls);
    uint32_t texture = 0;
    int32_t dimension = 0;
    // The input reaches shaders as a global texture under the fetch name for index 0. It must
    // carry albedo's texture id, 501, and the dimension 2 that Color gives its surfaces.
    ASSERT_TRUE(GetGlobalTexture(device.GetFramebufferFetchName(0), texture, dimension));
    EXPECT_EQ(501u, texture);
    EXPECT_EQ(2, dimension);

    device.ClearLog();
    device.NextSubPass();
    // This second call is already past the end. It binds nothing and logs one message, and the
    // pass stays open at its last sub-pass, so the EndRenderPass below still succeeds without a
    // message of its own.
    device.NextSubPass();
    EXPECT_EQ(std::vector<std::string>{"SetRenderTargetsNative(1, 0, -1, -1)"}, device.calls);
    device.EndRenderPass();
    EXPECT_EQ(-1, device.GetCurrentSubPass());
    const std::vector<std::string> messages = {"NextSubPass: Already at the last subpass"};
    EXPECT_EQ(messages, Messages(capture));
}

TEST_F(RenderTargetsTest, ReadOnlyDepthAndPlacementReachTheBoundSetUp)
{
    // Keeps the last set-up handed to the native call, because the log text shows neither its
    // flags nor its depth surface.
    struct ProbeDevice : RecordingGfxDevice
    {
        RenderTargetSetup last = {};
        void SetRenderTargetsNative(const RenderTargetSetup& setup) override
        {
            last = setup;
            // Forwards to the base so that the usual recording still takes place.
            RecordingGfxDevice::SetRenderTargetsNative(setup);
        }
    } probe;
    SetThreadGfxDevice(&probe);
    // Created on the probe and kept out of the fixture's list, since TearDown destroys that list
    // through the other device.
    RenderSurfaceHandle color = probe.CreateRenderColorSurface(0, 8, 8, 1, 6, 4, 0, 0);
    RenderSurfaceHandle depth = probe.CreateRenderDepthSurface(0, 8, 8, 1, 6, 4, 0, 0);
    RenderPassSetup setup;
    RenderPassAttachment a = Attachment(color.object, kRenderPassLoad, 0);
    // Make takes slice, mip and face in that order: slice 5, mip 3, face 4. The depth attachment
    // keeps the default placement, so the values checked below can only have come from the colour
    // attachment.
    a.placement = RenderTargetPlacement::Make(5, 3, 4);
    setup.attachments.push_back(a);
    setup.attachments.push_back(Attachment(depth.object, kRenderPassLoad, 0));
    setup.depthAttachmentIndex = 1;
    setup.subPasses.push_back(SubPass({0}, {}, 1));
    probe.BeginRenderPass(setup);
    EXPECT_EQ(kRenderTargetReadOnlyDepth, probe.last.flags);
    EXPECT_EQ(3, probe.last.mipLevel);
    EXPECT_EQ(4, probe.last.cubemapFace);
    EXPECT_EQ(5, probe.last.depthSlice);
    EXPECT_EQ(depth.object, probe.last.depth);
    // The pass has to end before the changed set-up can begin another one.
    probe.EndRenderPass();
    // A subpass that samples its depth asks for that, not for a plain read-only depth.
    setup.subPasses[0].readOnlyDepth = 2;
    probe.BeginRenderPass(setup);
    EXPECT_EQ(kRenderTargetSampledDepth, probe.last.flags);
    probe.EndRenderPass();
    probe.DestroyRenderSurface(color);
    probe.DestroyRenderSurface(depth);
    // Puts the fixture's device back before the probe goes out of scope, so the thread is not left
    // with a pointer to a destroyed device.
    SetThreadGfxDevice(&device);
}

TEST_F(RenderTargetsTest, PassOperationsOutsideAPassReport)
{
    // No pass has been started, so both calls log their own message and return; misuse is reported
    // and does not stop the program.
    LogTestCapture capture;
    device.NextSubPass();
    device.EndRenderPass();
    const std::vector<std::string> messages = {"NextSubPass: Not inside a renderpass", "EndRenderPass: Not inside a renderpass"};
    EXPECT_EQ(messages, Messages(capture));
}

TEST(RenderTargetPlacement, PacksSignedFields)
{
    // The third and fourth rows are the limits of signed 20-, 8- and 4-bit fields, 32 bits
    // together. Negative values check sign extension: a slice of -1 must not come back as 1048575.
    // The last row uses three different values so that swapped fields would show.
    const int32_t cases[][3] = {{-1, 0, -1}, {0, 0, 0}, {524287, 127, 7}, {-524288, -128, -8}, {12, 5, 3}};
    for (const auto& c : cases)
    {
        const RenderTargetPlacement p = RenderTargetPlacement::Make(c[0], c[1], c[2]);
        EXPECT_EQ(c[0], p.DepthSlice());
        EXPECT_EQ(c[1], p.MipLevel());
        EXPECT_EQ(c[2], p.CubemapFace());
    }
}

TEST_F(RenderTargetsTest, ScalableSurfacesWithStorageJoinTheDynamicResolutionSet)
{
    struct Case
    {
        bool color;
        uint32_t flags;
        bool failPlatform;
        bool registered;
    };
    // Registration needs the scalable flag and real storage. The colour-only flag keeps a depth
    // surface out but makes no difference to a colour surface, as rows three and four show with
    // equal flags. Row five asks for scaling, but the platform failure leaves it without storage,
    // so it stays out.
    const Case cases[] = {
        {true, kSurfaceDynamicallyScalable, false, true},
        {false, kSurfaceDynamicallyScalable, false, true},
        {false, kSurfaceDynamicallyScalable | kSurfaceScalableColorOnly, false, false},
        {true, kSurfaceDynamicallyScalable | kSurfaceScalableColorOnly, false, true},
        {true, kSurfaceDynamicallyScalable, true, false},
        {true, 0, false, false},
    };
    ScalableBufferManager& manager = GetScalableBufferManager();
    for (const Case& c : cases)
    {
        device.failSurfaceCreation = c.failPlatform;
        // Taken for each row, so the closing comparison does not depend on what the manager held
        // before.
        const size_t before = manager.GetSurfaceCount();
        RenderSurfaceHandle handle = c.color ? device.CreateRenderColorSurface(0, 8, 8, 1, 1, 2, 0, c.flags)
                                             : device.CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 0, c.flags);
        EXPECT_EQ(c.registered, manager.Contains(handle.object)) << c.color << " " << c.flags << " " << c.failPlatform;
        // The alias is a second record with its own texture id, here 42, and it joins the set
        // under the same conditions as the surface it was made from.
        RenderSurfaceBase* alias = device.AliasRenderSurface(42, handle.object);
        ASSERT_NE(nullptr, alias);
        EXPECT_EQ(42u, alias->textureID);
        EXPECT_EQ(c.registered, manager.Contains(alias));
        // DestroyRenderSurface takes a handle, so the raw alias pointer is wrapped in one. The
        // alias is destroyed first, while its source still exists.
        RenderSurfaceHandle aliasHandle(alias);
        device.DestroyRenderSurface(aliasHandle);
        device.DestroyRenderSurface(handle);
        EXPECT_EQ(before, manager.GetSurfaceCount()) << "destroying removes what creation added";
    }
}

// Walks the null device through a clearing render pass, immediate mode, dynamic batching and
// geometry jobs. It has no fixture, so it installs and removes the thread's device itself. Apart
// from running to the end, the one thing checked is that nothing was logged.
TEST(NullDeviceServices, PassesImmediateModeBatchingAndGeometryJobsRunAndDrawNothing)
{
    NullGfxDevice null(kMemGfxDevice);
    SetThreadGfxDevice(&null);
    LogTestCapture capture;
    RenderSurfaceHandle color = null.CreateRenderColorSurface(0, 32, 32, 1, 1, 2, 0, 0);
    RenderPassSetup setup;
    RenderPassAttachment a = {};
    a.surface = color.object;
    a.loadAction = kRenderPassClear;
    a.placement = RenderTargetPlacement::Make(-1, 0, -1);
    setup.attachments.push_back(a);
    SubPassDescription sub;
    sub.colorAttachments.push_back(0);
    setup.subPasses.push_back(sub);
    null.BeginRenderPass(setup);
    null.EndRenderPass();
    null.ImmediateBegin(kPrimitiveTriangles, -1);
    null.ImmediateVertex(0, 0, 0);
    null.ImmediateEnd();
    null.BeginDynamicBatching(1, 1, 12, nullptr, 10, 10, kPrimitiveTriangles);
    null.EndDynamicBatching(0);
    // Asks for 3 vertices and 3 indices with null data pointers, and the job callback below is
    // empty, so no real geometry is needed.
    DynamicGeometryJobRequest request = {nullptr, nullptr, 3, 3, 12, 2};
    DynamicGeometryChunk chunk;
    null.ScheduleDynamicGeometryJobs([](void*, unsigned) {}, nullptr, nullptr, &request, 1, kPrimitiveTriangles, chunk);
    null.EndGeometryJobFrame();
    null.DestroyRenderSurface(color);
    EXPECT_TRUE(capture.listened.empty()) << "the null buffer refuses chunks, so nothing is reported";
    // Must come before the end of the scope, where the local device is destroyed; otherwise the
    // thread would keep a dangling pointer.
    SetThreadGfxDevice(nullptr);
}
