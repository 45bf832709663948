// The scriptable render context on the recording device: commands executed in recording order,
// command buffer copies, camera commands, render passes with their sub-passes, messages and proxies.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/Camera/Blit/BlitTestSupport.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/TempRenderTexture.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableCullTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/RenderLoops/Common/RenderLoopTestSupport.h"
#include "Runtime/Settings/LogOnce.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/Materials/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderTexturePool.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Logs the device's pass calls with the attachments and sub-passes it receives.
class PassRecordingDevice : public RecordingGfxDevice
{
public:
    // Writes the whole set-up as one log line: the attachment count, the depth attachment's index,
    // then a bracket pair per sub-pass with its colour indices, a bar and its input indices. Two
    // colours without depth, where the second sub-pass writes 1 and reads 0, give
    // "BeginRenderPass(2, depth -1, [0|], [1|0])". Indices are written without a separator, which
    // stays readable because a pass of 8 colours and a depth attachment ends at index 8.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override
    {
        std::string text = "BeginRenderPass(" + std::to_string(setup.attachments.size()) + ", depth " + std::to_string(setup.depthAttachmentIndex);
        for (const SubPassDescription& sub : setup.subPasses)
        {
            text += ", [";
            for (int32_t index : sub.colorAttachments)
                text += std::to_string(index);
            text += "|";
            for (int32_t index : sub.inputAttachments)
                text += std::to_string(index);
            text += "]";
        }
        calls.push_back(text + ")");
        // Kept beyond the call so that a test can look at what the text leaves out, such as the
        // surfaces and the read-only depth flag. The surface pointers may belong to textures
        // already returned to the pool when a test reads them, so the tests compare them by
        // address and do not follow them.
        lastSetup = setup;
    }
    void NextSubPassImpl() override { calls.push_back("NextSubPass"); }
    void EndRenderPassImpl() override { calls.push_back("EndRenderPass"); }

    RenderPassSetup lastSetup;
};

// At file scope because the camera functions are plain function pointers: the lambdas installed by
// the tests cannot capture a fixture member. SetUp empties it, so the order seen in one test does
// not depend on the tests before it.
std::vector<std::string> s_CameraCalls;

// Runs a context against a recording device installed as both the current and the backend device.
// What the fixture replaces process-wide (devices, texture provider, camera functions) is put back
// in TearDown.
class ScriptableRenderContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The type registry outlives a single test, so the core classes are registered only when
        // no earlier test in the process did it. The runtime indices are assigned after
        // registration because they are computed over the registered types.
        if (FindTypeByName("GameObject") == nullptr)
        {
            RegisterCoreClasses();
            GetTypeRegistry()->AssignRuntimeTypeIndices();
        }
        // Both device pointers are saved before either is replaced; TearDown needs the pair to
        // leave the process as it was.
        m_SavedDevice = GetGfxDevice();
        m_SavedBackend = GetBackendGfxDevice();
        SetGfxDevice(&m_Device);
        SetBackendGfxDevice(&m_Device);
        CreateTempBufferManager();
        // The context's attachments and proxies are the textures' pooled render textures.
        m_SavedProvider = &GetTempBufferTextureProvider();
        InstallRenderTexturePoolProvider();
        // The recording device is given generous capabilities, so that a refused texture size or
        // format cannot be the reason why an attachment or a proxy is missing in a test.
        GraphicsCaps& caps = m_Device.EditCaps();
        caps.maxRenderTextureSize = 16384;
        caps.npotSupport = 2;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        // Messages that are logged once per history would otherwise be swallowed here when an
        // earlier test had already caused them, and the exact message lists expected below would
        // fail.
        ClearLogOnceHistory();
        // Created with the one reference the fixture holds. The tests refill this buffer between
        // recordings, which is also how they prove that a context works on copies.
        m_Buffer = RenderingCommandBuffer::Create(kMemRenderer);
        s_CameraCalls.clear();
    }
    // Undoes SetUp from the inside out: the pool is emptied and destroyed while the recording
    // device is still current, then the provider is put back, and the devices come last. Restoring
    // the devices first would let the pool's textures be released on a device that did not make
    // them.
    void TearDown() override
    {
        m_Buffer->Release();
        SetScriptableRenderCameraFunctions(nullptr);
        GetTempBufferManager().DestroyAll();
        DestroyTempBufferManager();
        SetTempBufferTextureProvider(m_SavedProvider);
        SetBackendGfxDevice(m_SavedBackend);
        SetGfxDevice(m_SavedDevice);
    }
    // Filters the device log by prefix and keeps the order of the calls, so an expected list
    // checks order and number at once. A call that matches two of the prefixes would be listed
    // twice; pass prefixes that do not overlap.
    std::vector<std::string> CallsOf(const std::vector<std::string>& prefixes) const
    {
        std::vector<std::string> result;
        for (const std::string& call : m_Device.calls)
            for (const std::string& prefix : prefixes)
                if (call.compare(0, prefix.size(), prefix) == 0)
                    result.push_back(call);
        return result;
    }
    // Compares whole texts, not parts of them, so an expected message has to be spelled out with
    // its numbers.
    static size_t Count(const std::vector<std::string>& texts, const std::string& text)
    {
        return size_t(std::count(texts.begin(), texts.end(), text));
    }

    PassRecordingDevice m_Device;
    RenderingCommandBuffer* m_Buffer = nullptr;
    TempBufferTextureProvider* m_SavedProvider = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
};

// Builds an attachment that clears on load and stores by default. The members not set here stay
// zero, so the resolve target has type kRenderTargetNone. With a target type of kRenderTargetNone
// the attachment is a transient one, for which the tests usually pass kRenderPassStoreDontCare,
// since storing it is reported.
ScriptRenderPassAttachment Attachment(int32_t type, int32_t storeAction = kRenderPassStore, int32_t format = 0, RenderSurfaceBase* surface = nullptr)
{
    ScriptRenderPassAttachment a = {};
    a.loadAction = kRenderPassClear;
    a.storeAction = storeAction;
    a.format = format;
    a.loadStoreTarget.type = type;
    a.loadStoreTarget.buffer = surface;
    a.loadStoreTarget.cubeFace = -1;
    return a;
}

// A surface that exists only as a description, without a texture behind it. The sub-pass test uses
// size 0 x 0 in a 64 x 64 pass and expects no complaint, while the error test uses 32 x 64 and
// expects the mismatch message.
RenderSurfaceBase ColorSurface(int32_t width, int32_t height, int32_t samples = 1)
{
    RenderSurfaceBase s = {};
    s.width = width;
    s.height = height;
    s.samples = samples;
    s.colorSurface = 1;
    return s;
}
}

TEST_F(ScriptableRenderContextTest, SubmitExecutesCopiesInRecordingOrderAndForgetsThem)
{
    LogTestCapture capture;
    ScriptableRenderContext context;
    m_Buffer->AddSetViewport(0, 0, 32, 16);
    context.ExecuteCommandBuffer(*m_Buffer);
    // The last known kind is 12, so 13 has no handler. It stands between two valid commands to
    // show that an unknown kind is reported and the commands after it still run.
    context.AddIndexedCommand(13, -1);
    // Emptying the buffer here would also empty the first command if the context had kept a
    // reference to it instead of a copy.
    m_Buffer->Clear();
    m_Buffer->AddSetViewport(0, 0, 8, 4);
    context.ExecuteCommandBufferAsync(*m_Buffer, 2);
    // Changed after recording: the context runs the copy.
    m_Buffer->AddSetViewport(0, 0, 1, 1);
    ASSERT_EQ(3u, context.GetCommands().size());
    // Index 1 is the asynchronous buffer although it is the third command: the unknown command has
    // no entry in the list of copies. The queue type is set on the copy when it is recorded.
    EXPECT_EQ(2, context.GetCommandBufferCopies()[1]->GetQueueType());

    m_Device.ClearLog();
    context.Submit();
    // The 1 x 1 viewport must be missing, as it was added to the script's buffer after the copy
    // was taken.
    EXPECT_EQ((std::vector<std::string>{"SetSRGBWrite(0)", "SetViewport(0, 0, 32, 16)", "SetViewport(0, 0, 8, 4)"}),
        CallsOf({"SetSRGBWrite", "SetViewport"}));
    EXPECT_TRUE(context.GetCommands().empty());
    EXPECT_EQ(0u, context.GetCommands().capacity()) << "a submit frees the command list";
    EXPECT_TRUE(context.GetCommandBufferCopies().empty());
    EXPECT_EQ(1, m_Buffer->GetRefCount()) << "the copies are gone";

    // A second submit runs only what was recorded after the first; kind 13 is reported once.
    context.AddIndexedCommand(13, -1);
    // The buffer was last cleared before its 8 x 4 viewport and has since gained the 1 x 1 one, so
    // this copy carries both. The 32 x 16 viewport of the first submit must not come back.
    context.ExecuteCommandBuffer(*m_Buffer);
    m_Device.ClearLog();
    context.Submit();
    EXPECT_EQ((std::vector<std::string>{"SetViewport(0, 0, 8, 4)", "SetViewport(0, 0, 1, 1)"}), CallsOf({"SetViewport"}));
    EXPECT_EQ(1u, Count(capture.ListenedTexts(), "Unknown RenderLoop command: 13"));
    EXPECT_EQ(1u, Count(capture.ListenedTexts(), "Unable to use Blit. Shader is not yet initialized!"));
    // Recorded and never submitted: dropped with the context.
    context.ExecuteCommandBuffer(*m_Buffer);
    context.SetupCameraProperties(nullptr, false);
}

// Follows a temporary texture made by a command buffer through a later render pass that names it
// as its colour target. It has to survive Submit, because later commands may still refer to the
// name, and it goes back to the pool with the context.
TEST_F(ScriptableRenderContextTest, TemporaryTexturesOfCommandBuffersLiveUntilTheContextGoesAndAttachmentsFindThem)
{
    FastPropertyName name("_ContextTemp");
    TempBufferManager& pool = GetTempBufferManager();
    // The baseline for the comparisons below, so the test checks the change in textures in use and
    // not an absolute number.
    const size_t inUse = pool.GetInUseCount();
    {
        LogTestCapture capture;
        ScriptableRenderContext context;
        m_Buffer->AddGetTemporaryRT(name.index, 16, 8, 0, 0, 0, 0, 1, false, 0, false);
        context.ExecuteCommandBuffer(*m_Buffer);
        // The recorded pass keeps pointers to attachments, so an attachment must stay alive until
        // Submit has run.
        ScriptRenderPassAttachment color = Attachment(kRenderTargetTempRTByName);
        color.loadStoreTarget.nameID = name.index;
        ScriptRenderPassAttachment* colors[] = {&color};
        ASSERT_TRUE(context.BeginRenderPass(16, 8, 1, colors, 1, nullptr));
        ASSERT_TRUE(context.BeginSubPass(colors, 1, nullptr, 0, false));
        context.EndRenderPass();
        m_Device.ClearLog();
        context.Submit();
        ASSERT_EQ(1u, context.GetTempRTs().size());
        EXPECT_EQ((std::vector<std::string>{"BeginRenderPass(1, depth -1, [0|])", "EndRenderPass"}), CallsOf({"BeginRenderPass", "EndRenderPass"}));
        // One more than the baseline: the temporary texture is still held after Submit and after
        // the pass that rendered into it has ended.
        EXPECT_EQ(inUse + 1, pool.GetInUseCount());
        // A name no command buffer made is reported once and abandons the pass.
        color.loadStoreTarget.nameID = name.index + 1;
        // Two rounds separate the two kinds of message: the missing name is logged once for both,
        // while the missing attachment surface is reported by each of the two passes. No
        // EndRenderPass is needed, since an abandoned pass never becomes active.
        for (int i = 0; i < 2; ++i)
        {
            context.BeginRenderPass(16, 8, 1, colors, 1, nullptr);
            context.Submit();
        }
        const std::vector<std::string> texts = capture.ListenedTexts();
        EXPECT_EQ(1u, Count(texts, "Could not find temp RT for name " + std::to_string(name.index + 1)));
        EXPECT_EQ(2u, Count(texts, "RenderPass: Unable to find attachment surface"));
        EXPECT_FALSE(context.IsRenderPassActive());
    }
    EXPECT_EQ(inUse, pool.GetInUseCount()) << "the context returns the render's temporaries";
}

TEST_F(ScriptableRenderContextTest, SubPassesAdvanceTheDeviceAndPassCommandsWithoutAPassDoNothing)
{
    RenderSurfaceBase surface = ColorSurface(0, 0);
    ScriptRenderPassAttachment a = Attachment(kRenderTargetSurfacePointer, kRenderPassStore, 0, &surface);
    ScriptRenderPassAttachment b = Attachment(kRenderTargetSurfacePointer, kRenderPassStore, 0, &surface);
    ScriptRenderPassAttachment* both[] = {&a, &b};
    ScriptRenderPassAttachment* second[] = {&b};
    LogTestCapture capture;
    ScriptableRenderContext context;
    // Constructing a context can log by itself, for instance when the blit shader is not there.
    // Dropping those messages leaves only what recording and submitting cause.
    capture.listened.clear();
    // A sub-pass and an end without a pass around them are accepted when recorded. On Submit they
    // must reach neither the device nor the log.
    context.BeginSubPass(both, 1, nullptr, 0, false);
    context.EndRenderPass();
    context.BeginRenderPass(64, 64, 1, both, 2, nullptr);
    // Only the first entry counts because the count is 1, so this sub-pass writes attachment 0.
    // The next one writes b, which is attachment 1, and reads a, attachment 0, as its input.
    context.BeginSubPass(both, 1, nullptr, 0, false);
    context.BeginSubPass(second, 1, both, 1, true);
    context.EndRenderPass();
    m_Device.ClearLog();
    context.Submit();
    // The device gets both sub-passes already with BeginRenderPass, so the context has to look
    // ahead in the recorded commands. The first sub-pass starts with the pass itself; therefore
    // two sub-passes lead to a single NextSubPass.
    EXPECT_EQ((std::vector<std::string>{"BeginRenderPass(2, depth -1, [0|], [1|0])", "NextSubPass", "EndRenderPass"}),
        CallsOf({"BeginRenderPass", "NextSubPass", "EndRenderPass"}));
    // The flag travels in bit 7 of the sub-pass block's input byte, next to the input count: one
    // input with read-only depth is 0x81. It arrives even though this pass has no depth
    // attachment.
    EXPECT_EQ(1, m_Device.lastSetup.subPasses[1].readOnlyDepth);
    EXPECT_TRUE(capture.ListenedTexts().empty()) << capture.ListenedTexts()[0];
}

TEST_F(ScriptableRenderContextTest, PassErrorsAreReportedAndAbandonOnlyWhenASurfaceIsMissing)
{
    RenderSurfaceBase matching = ColorSurface(64, 64);
    // Differs from the 64 x 64 single-sample pass in width and in sample count; both appear in the
    // message as "32 x 64 2AA" against "64 x 64 1AA".
    RenderSurfaceBase small = ColorSurface(32, 64, 2);
    ScriptRenderPassAttachment good = Attachment(kRenderTargetSurfacePointer, kRenderPassStore, 0, &matching);
    ScriptRenderPassAttachment wrongSize = Attachment(kRenderTargetSurfacePointer, kRenderPassStore, 0, &small);
    // No target type has the value 7, so resolving it yields no surface and the pass cannot begin.
    ScriptRenderPassAttachment unsupported = Attachment(7);
    ScriptRenderPassAttachment transientStored = Attachment(kRenderTargetNone, kRenderPassStoreAndResolve);
    // Equal to the good attachment in every member, yet a different object. A sub-pass finds its
    // attachments by address, so equal contents do not bind it to the pass.
    ScriptRenderPassAttachment unbound = Attachment(kRenderTargetSurfacePointer, kRenderPassStore, 0, &matching);
    struct Case
    {
        const char* name;
        ScriptRenderPassAttachment* color;
        ScriptRenderPassAttachment* subColor;
        bool skybox;
        bool nested;
        std::vector<std::string> messages;
        // How many times the device is expected to begin a pass: 0 when the pass is abandoned, 1
        // when the error is only reported, 2 when a second pass starts on top of the first.
        size_t begins;
    };
    const Case cases[] = {
        {"unsupported type", &unsupported, &unsupported, false, false,
            {"Attempting to render to an unsupported RenderTargetIdentifier type 7", "RenderPass: Unable to find attachment surface"}, 0},
        {"size and samples", &wrongSize, &wrongSize, false, false,
            {"RenderPass: Attachment dimensions or sample count do not match RenderPass specifications (32 x 64 2AA) vs (64 x 64 1AA)."}, 0},
        {"transient stored", &transientStored, &transientStored, false, false, {"RenderPass: Cannot store an attachment into a transient resource"}, 1},
        {"unbound colour", &good, &unbound, false, false, {"Attempting to start a subpass with color attachment not bound to the RenderPass!"}, 1},
        {"before the first sub-pass", &good, &good, true, false, {"RenderPass: No subpass started."}, 1},
        {"nested pass", &good, &good, false, true,
            {"Attempting to start a new RenderPass without disposing the previously active one first!"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty history, because some of these messages are logged once
        // and a repeated run or an earlier case would otherwise hide them.
        ClearLogOnceHistory();
        m_Device.ClearLog();
        LogTestCapture capture;
        {
            ScriptableRenderContext context;
            capture.listened.clear();
            ScriptRenderPassAttachment* colors[] = {c.color};
            ScriptRenderPassAttachment* subColors[] = {c.subColor};
            context.BeginRenderPass(64, 64, 1, colors, 1, nullptr);
            // The null camera keeps the skybox itself from being drawn; what matters is that a
            // command other than a sub-pass comes while the first sub-pass is still pending.
            if (c.skybox)
                context.DrawSkybox(nullptr);
            if (c.nested)
                context.BeginRenderPass(64, 64, 1, colors, 1, nullptr);
            // Recorded for the abandoned passes as well. Since no pass is active then, this
            // command and the end must add no message of their own to the list.
            context.BeginSubPass(subColors, 1, nullptr, 0, false);
            context.EndRenderPass();
            context.Submit();
            EXPECT_FALSE(context.IsRenderPassActive());
            EXPECT_TRUE(context.GetTransientSurfaces().empty());
        }
        // Compares the complete list, so an additional message fails the case just as a missing
        // one does.
        EXPECT_EQ(c.messages, capture.ListenedTexts());
        // A nested pass begins too, the device's first one never ended.
        EXPECT_EQ(c.begins, CallsOf({"BeginRenderPass"}).size());
    }
}

// The limit concerns the count, not the number of different attachments, which is why one
// attachment repeated nine times is enough.
TEST_F(ScriptableRenderContextTest, MoreThanEightAttachmentsAreRefusedAndNothingIsRecorded)
{
    RenderSurfaceBase surface = ColorSurface(0, 0);
    ScriptRenderPassAttachment a = Attachment(kRenderTargetSurfacePointer, kRenderPassStore, 0, &surface);
    ScriptRenderPassAttachment* nine[9] = {&a, &a, &a, &a, &a, &a, &a, &a, &a};
    LogTestCapture capture;
    ScriptableRenderContext context;
    EXPECT_FALSE(context.BeginRenderPass(64, 64, 1, nine, 9, nullptr));
    // One colour is allowed, so it is the nine inputs that cause the refusal. The next line shows
    // that exactly eight of each still pass.
    EXPECT_FALSE(context.BeginSubPass(nine, 1, nine, 9, false));
    EXPECT_TRUE(context.BeginSubPass(nine, 8, nine, 8, false));
    // The single command is the accepted sub-pass; neither refused call may leave a half-recorded
    // command behind. Recording does not ask for an open pass, that is only looked at on Submit.
    EXPECT_EQ(1u, context.GetCommands().size());
    EXPECT_EQ(1u, Count(capture.ListenedTexts(), "BeginRenderPass: at most 8 attachments are supported, 9 given"));
}

// On a device without native passes a back-buffer attachment is replaced by a proxy texture as
// soon as the pass also uses a texture attachment. Colour and depth are decided separately: depth
// 'B' with colours "BT" needs both proxies, depth 'T' with colour "B" only the colour one.
TEST_F(ScriptableRenderContextTest, BackBufferProxiesOnOpenGLFollowTheMixOfBackBufferAndTextureAttachments)
{
    // Targets: 'B' the back buffer, 'T' a transient texture; the depth attachment comes first.
    struct Case
    {
        const char* name;
        bool native;
        char depth;
        const char* colors;
        bool colorProxy;
        bool depthProxy;
    };
    const Case cases[] = {
        {"back-buffer colour, texture depth", false, 'T', "B", true, false},
        {"the same on a device with native passes", true, 'T', "B", false, false},
        {"back buffer only", false, 'B', "B", false, false},
        {"back-buffer depth with a texture colour", false, 'B', "T", false, true},
        {"back-buffer depth, back-buffer and texture colours", false, 'B', "BT", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The capability and the renderer kind are changed together so that they describe the same
        // sort of device, with native passes on Vulkan and without them on OpenGL.
        m_Device.EditCaps().hasRenderPasses = c.native;
        m_Device.SetRendererKind(c.native ? kGfxRendererVulkan : kGfxRendererOpenGLCore);
        TempBufferManager& pool = GetTempBufferManager();
        const size_t inUse = pool.GetInUseCount();
        ClearLogOnceHistory();
        LogTestCapture capture;
        ScriptableRenderContext context;
        capture.listened.clear();
        // Format 1 makes the transient attachment a depth texture. It is not stored, because
        // storing a transient attachment would log an error.
        ScriptRenderPassAttachment depth = c.depth == 'B' ? Attachment(kRenderTargetBackBufferDepth) : Attachment(kRenderTargetNone, kRenderPassStoreDontCare, 1);
        std::vector<ScriptRenderPassAttachment> colors;
        for (const char* target = c.colors; *target != 0; ++target)
            colors.push_back(*target == 'B' ? Attachment(kRenderTargetBackBufferColor) : Attachment(kRenderTargetNone, kRenderPassStoreDontCare));
        // A proxied back buffer that loads its contents is reported.
        colors[0].loadAction = kRenderPassLoad;
        // The addresses are collected only after the last push_back. Growing the vector moves its
        // elements, and pointers taken earlier would dangle.
        std::vector<ScriptRenderPassAttachment*> pointers;
        for (ScriptRenderPassAttachment& color : colors)
            pointers.push_back(&color);
        context.BeginRenderPass(16, 16, 1, pointers.data(), int32_t(pointers.size()), &depth);
        context.BeginSubPass(pointers.data(), int32_t(pointers.size()), nullptr, 0, false);
        context.EndRenderPass();
        context.Submit();
        ASSERT_EQ(colors.size() + 1, m_Device.lastSetup.attachments.size());
        const RenderSurfaceBase* backColor = m_Device.GetBackBufferColorSurface().object;
        const RenderSurfaceBase* backDepth = m_Device.GetBackBufferDepthSurface().object;
        bool colorProxied = false;
        // The depth attachment is number 0 on the device, so colour i is attachment i + 1: in "BT"
        // the back-buffer colour is attachment 1 and the texture is attachment 2.
        for (size_t i = 0; i < colors.size(); ++i)
            if (c.colors[i] == 'B')
                colorProxied = colorProxied || m_Device.lastSetup.attachments[i + 1].surface != backColor;
        EXPECT_EQ(c.colorProxy, colorProxied);
        EXPECT_EQ(c.depthProxy, c.depth == 'B' && m_Device.lastSetup.attachments[0].surface != backDepth);
        // The message belongs to the proxy: loading the back buffer directly, or loading a
        // texture, must not cause it.
        EXPECT_EQ(c.colorProxy ? 1u : 0u,
            Count(capture.ListenedTexts(), "Trying to load color backbuffer into a complex renderpasssetup, results undefined."));
        EXPECT_EQ(nullptr, context.GetColorBackBufferProxy()) << "returned at the pass's end";
        EXPECT_EQ(nullptr, context.GetDepthBackBufferProxy());
        // Checked while the context is still alive, so the proxies and transient textures have to
        // be returned by the end of the pass and not by the destructor.
        EXPECT_EQ(inUse, pool.GetInUseCount());
    }
}

TEST_F(ScriptableRenderContextTest, CameraCommandsResolveTheCameraAndStereoWarnsOnce)
{
    // Static, so the table still exists when TearDown uninstalls it after the test body has ended.
    // The null members keep their defaults, which is why StereoEndRender leaves no entry in the
    // list of calls.
    static const ScriptableRenderCameraFunctions functions = {
        [](Camera&) { s_CameraCalls.push_back("SetupRender"); },
        [](Camera&) { s_CameraCalls.push_back("SetupRenderStereo"); return false; },
        [](Camera&) { s_CameraCalls.push_back("RenderSkybox"); },
        nullptr, nullptr, nullptr,
    };
    SetScriptableRenderCameraFunctions(&functions);
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    LogTestCapture capture;
    ScriptableRenderContext context;
    capture.listened.clear();
    // Recorded as instance id 0 and skipped on Submit, so no SetupRender comes before the skybox
    // in the expected calls.
    context.SetupCameraProperties(nullptr, false);
    context.DrawSkybox(camera);
    context.SetupCameraProperties(camera, true);
    // The second stereo set-up calls the camera function again, yet neither of its two messages is
    // repeated.
    context.SetupCameraProperties(camera, true);
    context.StereoEndRender(camera);
    context.Submit();
    EXPECT_FALSE(context.IsCameraPropertiesSet()) << "failed stereo set-up leaves the state";
    context.SetupCameraProperties(camera, false);
    context.Submit();
    EXPECT_TRUE(context.IsCameraPropertiesSet());
    EXPECT_EQ(nullptr, context.GetCurrentCameraTarget()) << "a camera without a target texture renders to the screen";
    EXPECT_EQ((std::vector<std::string>{"RenderSkybox", "SetupRenderStereo", "SetupRenderStereo", "SetupRender"}), s_CameraCalls);
    EXPECT_EQ((std::vector<std::string>{"SetupCameraProperties called with steroSetup == true, but no VRDevice active.",
                  "Scriptable Render Pipeline stereo support requires single-pass stereo."}),
        capture.ListenedTexts());
}

namespace
{
// An active VR device that offers a texture for eye 0 only. It does not own the texture; the test
// that sets it also deletes it.
class EyeTextureVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool IsActive() const override { return true; }
    RenderTexture* GetEyeTexture(int32_t eye) override { return eye == 0 ? eyeTexture : nullptr; }
    RenderTexture* eyeTexture = nullptr;
};
}

TEST_F(ScriptableRenderContextTest, StereoSetUpRendersIntoTheVRDevicesFirstEyeTextureUnlessTheCameraHasATarget)
{
    static const ScriptableRenderCameraFunctions functions = {
        nullptr,
        [](Camera&) { s_CameraCalls.push_back("SetupRenderStereo"); return true; },
        nullptr,
        [](Camera&) { s_CameraCalls.push_back("StereoEndRender"); },
        [](Camera&) { s_CameraCalls.push_back("StartMultiEye"); },
        [](Camera&) { s_CameraCalls.push_back("StopMultiEye"); },
    };
    SetScriptableRenderCameraFunctions(&functions);
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    const auto makeTexture = [] {
        return static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    };
    // Two textures, so that the target chosen can be told from its instance id: the eye texture
    // applies while the camera has no target of its own, the other one as soon as it has.
    RenderTexture* eye = makeTexture();
    RenderTexture* own = makeTexture();
    EyeTextureVRDevice vr;
    vr.eyeTexture = eye;
    // The VR device is process-wide and the one installed here is a local, so the previous device
    // has to be put back before this test returns.
    VRDeviceInterface* previous = GetVRDevice();
    SetVRDevice(&vr);
    LogTestCapture capture;
    ScriptableRenderContext context;
    capture.listened.clear();

    context.SetupCameraProperties(camera, true);
    context.StartMultiEye(camera);
    context.Submit();
    EXPECT_EQ(eye->GetInstanceID(), camera->GetCurrentTargetID());
    EXPECT_EQ(eye, context.GetCurrentCameraTarget());

    camera->SetTargetTextureID(own->GetInstanceID());
    context.SetupCameraProperties(camera, true);
    context.StopMultiEye(camera);
    context.StereoEndRender(camera);
    context.Submit();
    EXPECT_EQ(own->GetInstanceID(), camera->GetCurrentTargetID()) << "a target texture comes first";
    EXPECT_FALSE(context.IsCameraPropertiesSet()) << "the stereo end clears the camera state";
    SetVRDevice(previous);
    EXPECT_EQ((std::vector<std::string>{"SetupRenderStereo", "StartMultiEye", "SetupRenderStereo", "StopMultiEye", "StereoEndRender"}), s_CameraCalls);
    EXPECT_TRUE(capture.ListenedTexts().empty());
    // Both ids are cleared before the textures are deleted, so the camera does not keep naming
    // objects that no longer exist.
    camera->SetTargetTextureID(0);
    camera->SetCurrentTargetID(0);
    DeleteObject(own);
    DeleteObject(eye);
}

TEST_F(ScriptableRenderContextTest, TheCamerasOwnStereoSetUpIsRefusedWithItsWarning)
{
    SceneObjects objects;
    Camera* camera = MakeTestCamera(objects);
    // Called before the capture begins, so the one warning counted below comes from the recorded
    // command. No camera functions are installed in this test; the defaults are what refuses
    // stereo.
    EXPECT_FALSE(camera->SetupRenderStereo(GetDefaultPassContext(), 4)) << "only single-pass stereo would do";
    LogTestCapture capture;
    ScriptableRenderContext context;
    capture.listened.clear();
    context.SetupCameraProperties(camera, true);
    context.Submit();
    EXPECT_FALSE(context.IsCameraPropertiesSet());
    EXPECT_EQ(1u, Count(capture.ListenedTexts(), "Scriptable Render Pipeline stereo support requires single-pass stereo."));
}

namespace
{
// Uses the device supplied by the blit fixture and changes its renderer kind and its native-pass
// capability, so both are saved and restored around each test.
class ScriptableRenderContextBlitTest : public CameraBlitTest
{
protected:
    void SetUp() override
    {
        CameraBlitTest::SetUp();
        // Has to follow the base SetUp, and the restoring in TearDown has to precede the base
        // TearDown, since the device belongs to the base fixture.
        m_SavedRenderer = device->GetRenderer();
        m_SavedNativePasses = device->EditCaps().hasRenderPasses;
        device->EditCaps().hasRenderPasses = false;
    }
    void TearDown() override
    {
        device->EditCaps().hasRenderPasses = m_SavedNativePasses;
        device->SetRendererKind(m_SavedRenderer);
        CameraBlitTest::TearDown();
    }

    GfxDeviceRenderer m_SavedRenderer = kGfxRendererNull;
    bool m_SavedNativePasses = false;
};
}

TEST_F(ScriptableRenderContextBlitTest, BothProxiesAreDrawnToTheScreenThroughTheDepthCopyMaterialAtTheEndOfThePass)
{
    TestShaderRecipe recipe;
    recipe.textures = {"_MainTex", "_dname"};
    recipe.subShaderPasses = {{"P0"}};
    // The shader must be known before the first context is constructed: that is where the copy
    // material is looked up, and without the shader it would stay null.
    mapper->AddShader(*shaders.MakeShader(kBlitCopyWithDepthShaderName, recipe));
    TempBufferManager& pool = GetTempBufferManager();
    const size_t inUse = pool.GetInUseCount();
    LogTestCapture capture;
    {
        ScriptableRenderContext context;
        Material* material = GetBlitCopyWithDepthMaterial();
        ASSERT_NE(nullptr, material);
        shaders.Own(material);
        ScriptableRenderContext again;
        EXPECT_EQ(material, GetBlitCopyWithDepthMaterial()) << "made once";

        ScriptRenderPassAttachment depth = Attachment(kRenderTargetBackBufferDepth);
        ScriptRenderPassAttachment screen = Attachment(kRenderTargetBackBufferColor);
        // The texture colour is what makes the pass a mixed one. With the back buffer alone no
        // proxy would be needed and nothing would be drawn at the end.
        ScriptRenderPassAttachment texture = Attachment(kRenderTargetNone, kRenderPassStoreDontCare);
        ScriptRenderPassAttachment* colors[] = {&screen, &texture};
        context.BeginRenderPass(16, 16, 1, colors, 2, &depth);
        context.BeginSubPass(colors, 2, nullptr, 0, false);
        context.EndRenderPass();
        device->ClearLog();
        // The test shaders are made for the recording device's own kind; the passes go by the kind.
        device->SetRendererKind(kGfxRendererOpenGLCore);
        context.Submit();
        // One draw for two proxies: colour and depth are copied to the screen together, with the
        // depth proxy bound under the _dname property that is checked next.
        EXPECT_EQ(1u, CountCalls("DrawChunk")) << "the colour proxy drawn with the depth copy";
        EXPECT_TRUE(GetDefaultPassContext().properties.HasProperty(FastPropertyName("_dname").index));
        EXPECT_EQ(nullptr, context.GetDepthBackBufferProxy());
        EXPECT_EQ(inUse, pool.GetInUseCount());
    }
    // No messages had to be dropped after construction here, because the shader is registered and
    // the context finds it.
    EXPECT_TRUE(capture.ListenedTexts().empty()) << capture.ListenedTexts()[0];
}

namespace
{
// A real cull of the test camera, a mesh drawn for it with a material whose untagged pass
// DrawRenderers draws and whose caster pass DrawShadows draws, and two shadowed lights.
class ScriptableRenderContextDrawTest : public ScriptableCullTest
{
protected:
    Shader* MakeDrawnShader(TestShaders& shaders) override { return MakeRenderLoopTestShader(shaders, "Test/SrpContextDraw"); }
    void SetUp() override
    {
        ScriptableCullTest::SetUp();
        Draw(Vector3f(0, 0, 5), true);
        // Shadows are switched on for both lights, so that the shadow commands have two different
        // valid light indices to group by.
        for (int32_t l = 0; l < 2; ++l)
            m_Lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f, AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.0f)).m_Shadows.m_Type = 1;
        m_Marker = RenderingCommandBuffer::Create(kMemRenderer);
    }
    void TearDown() override
    {
        m_Marker->Release();
        ScriptableCullTest::TearDown();
    }
    DrawRendererSettings UnlitSettings() const
    {
        DrawRendererSettings settings = {};
        settings.sortCameraMatrix = Matrix4x4f::identity;
        // Zero initialisation would leave 0 in the slots, which is not the marker for an unused
        // one. All are set to -1 first, then slot 0 takes the one tag that should match the
        // material's untagged pass.
        for (int32_t& slot : settings.shaderPassNames)
            slot = -1;
        settings.shaderPassNames[0] = GetShaderTagID(EngineString("SRPDEFAULTUNLIT"));
        return settings;
    }
    // A command buffer whose clear shows on the device with its stencil value.
    void Mark(ScriptableRenderContext& context, int32_t stencil)
    {
        const float color[4] = {0, 0, 0, 0};
        // One marker buffer serves all marks. Clearing it does not disturb marks recorded earlier,
        // because each recording took a copy.
        m_Marker->Clear();
        m_Marker->AddClearRenderTarget(1, color, 1.0f, stencil);
        context.ExecuteCommandBuffer(*m_Marker);
    }
    // Reduces the log to draws and marks in device order. A clear is identified by its stencil
    // value, the last argument: in a call ending in " 3)" the text between the last space and the
    // closing bracket is "3", giving "mark 3".
    std::vector<std::string> DrawsAndMarks() const
    {
        std::vector<std::string> result;
        for (const std::string& call : device.calls)
            if (call.compare(0, 11, "DrawBuffers") == 0)
                result.push_back("draw");
            else if (call.compare(0, 6, "Clear(") == 0)
                result.push_back("mark " + call.substr(call.rfind(' ') + 1, call.size() - call.rfind(' ') - 2));
        return result;
    }

    RenderingCommandBuffer* m_Marker = nullptr;
};
} // namespace

TEST_F(ScriptableRenderContextDrawTest, SubmitDrawsRenderersAndShadowsInRecordingOrderAndAgainAfterASecondRecording)
{
    ScriptableRenderContext context;
    ScriptableCullResults* results = ScriptableCullResults::Cull(CameraParameters());
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(2, results->GetVisibleLightCount());
    context.AddCullResults(results);
    // Both queue bounds are 2000, the queue of the test material; the range 3000 to 3000 used
    // further down therefore leaves the mesh out.
    const FilterSettings opaque = {2000, 2000, ~0u};
    DrawShadowsRecord shadows = {results, 0, {}};
    shadows.splitData.Reset();
    shadows.splitData.cullingSphere = Vector4f(0, 0, 0, 0);

    // Lights 0, 0, 1, 0 over four commands: the first two share a group and draw splits 1 and 2.
    context.DrawShadows(shadows);
    Mark(context, 1);
    context.DrawRenderers(results, UnlitSettings(), opaque);
    Mark(context, 2);
    context.DrawShadows(shadows);
    shadows.lightIndex = 1;
    context.DrawShadows(shadows);
    shadows.lightIndex = 0;
    context.DrawShadows(shadows);
    EXPECT_EQ(7u, context.GetCommands().size());
    device.ClearLog();
    {
        LogTestCapture capture;
        context.Submit();
        EXPECT_TRUE(capture.ListenedTexts().empty());
    }
    // One entry for each of the seven commands. Grouping shadow commands by light must not move
    // them: the second shadow of light 0 is still drawn after mark 2 and not next to the first.
    const std::vector<std::string> expected = {"draw", "mark 1", "draw", "mark 2", "draw", "draw", "draw"};
    EXPECT_EQ(expected, DrawsAndMarks());
    EXPECT_EQ(0u, context.GetCommands().size());
    EXPECT_EQ(0u, context.GetDrawRenderersRecords().GetCount());
    EXPECT_EQ(0u, context.GetDrawShadowsRecords().size());

    // Recorded again after the first Submit: only the new commands run, the cull is still the context's.
    device.ClearLog();
    RenderStateBlock block = {};
    const RenderStateMapEntry map[2] = {{0, block}, {0, block}};
    // The array has two entries but the count is 1, so just the first may be copied into the
    // record.
    context.DrawRenderersWithStateMap(results, UnlitSettings(), opaque, map, 1);
    ASSERT_EQ(1u, context.GetDrawRenderersRecords().GetCount());
    EXPECT_EQ(1u, context.GetDrawRenderersRecords().GetRecord(0).stateOverrides.size());
    context.DrawRenderersWithStateBlock(results, UnlitSettings(), {3000, 3000, ~0u}, block);
    context.Submit();
    EXPECT_EQ(std::vector<std::string>{"draw"}, DrawsAndMarks()) << "the queue 3000 command draws nothing";
}

TEST_F(ScriptableRenderContextDrawTest, CommandsOfFailedChecksDrawNothingAndTheOthersStillRun)
{
    ScriptableRenderContext context;
    ScriptableCullResults* results = ScriptableCullResults::Cull(CameraParameters());
    ASSERT_NE(nullptr, results);
    context.AddCullResults(results);
    // Only two lights exist in this scene, so index 7 is out of range and the shadow command has
    // to fail its check.
    DrawShadowsRecord shadows = {results, 7, {}};
    shadows.splitData.Reset();
    context.DrawShadows(shadows);
    // The range 0 to 5000 includes the material's queue 2000, so the filter cannot be the reason
    // that nothing is drawn; the missing cull result is.
    context.DrawRenderers(nullptr, UnlitSettings(), {0, 5000, ~0u});
    Mark(context, 3);
    device.ClearLog();
    LogTestCapture capture;
    context.Submit();
    // The mark was recorded after both failing commands, so its presence shows that a failed check
    // skips one command and does not stop the submit.
    EXPECT_EQ(std::vector<std::string>{"mark 3"}, DrawsAndMarks());
    const std::vector<std::string> texts = capture.ListenedTexts();
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string(kDrawShadowsInvalidLightMessage)));
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), std::string(kDrawRenderersNeedsCullResultsMessage)));
}
