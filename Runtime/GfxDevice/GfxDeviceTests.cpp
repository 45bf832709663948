// The base behaviour of the device interface, driven through the recording backend device.
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Exercises the shared device code through a recording device that logs its platform-level calls
// as text, so tests can check both results and the order of calls. Most tests clear the log after
// their preparation and then compare it with a full list. The capability flags, callback lists,
// reload functions, VR device and threading mode are shared by the program. Tests that change them
// put them back, the fixture doing so for the one flag it saves.
class GfxDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        savedCaps = GetGraphicsCaps().strideZeroDefaultVertices;
        // Turned off so that default vertex buffers grow on demand; the test of the other way
        // turns it on itself.
        GetGraphicsCaps().strideZeroDefaultVertices = false;
    }
    // Runs even when a failed assertion has left the test early, so the flag does not leak into
    // the next test.
    void TearDown() override { GetGraphicsCaps().strideZeroDefaultVertices = savedCaps; }

    RecordingGfxDevice device;
    bool savedCaps = false;
};
}

TEST_F(GfxDeviceTest, ConstructionSetsTheDocumentedStartState)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(1.0f, device.GetBuiltinParams().vectors[kShaderVecLightColor0 + i].w);
    for (const TextureSlot& slot : device.GetBuiltinParams().textures)
    {
        // The comparison covers the first six 32-bit values of the slot, 24 bytes, and says
        // nothing of fields after them.
        const int32_t expected[6] = {0, 0, 1, 0, 0, -1};
        EXPECT_EQ(0, std::memcmp(expected, &slot, sizeof(expected)));
    }
    EXPECT_EQ(3, device.GetStereoTargetMask());
    EXPECT_TRUE(device.AreBuiltinsDirty());
    EXPECT_FALSE(device.IsInsideFrame());
    // Construction makes no buffers; the default vertex buffers come with the first request or an
    // explicit call.
    EXPECT_EQ(0, device.GetBufferCount());
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        const std::string expected = "_KavriFBInput" + std::to_string(i);
        EXPECT_STREQ(expected.c_str(), device.GetFramebufferFetchName(i).GetName());
    }
}

TEST_F(GfxDeviceTest, DefaultVertexBufferStartsWithOneVertexAndGrowsToAPowerOfTwo)
{
    // Asking for zero vertices still gives room for one: 16 bytes at kind 0's stride of 16.
    GfxDefaultVertexBuffer kind0 = device.GetDefaultVertexBuffer(0, 0);
    ASSERT_NE(nullptr, kind0.buffer);
    EXPECT_EQ(16, kind0.stride);
    EXPECT_EQ(16u, kind0.buffer->GetBufferSize());

    GfxDefaultVertexBuffer small = device.GetDefaultVertexBuffer(1, 1);
    ASSERT_NE(nullptr, small.buffer);
    EXPECT_EQ(28u, small.buffer->GetBufferSize());
    device.ClearLog();
    // Five vertices round up to eight, so the new buffer has 8 * 28 = 224 bytes.
    GfxDefaultVertexBuffer grown = device.GetDefaultVertexBuffer(1, 5);
    ASSERT_NE(nullptr, grown.buffer);
    EXPECT_EQ(28, grown.stride);
    EXPECT_EQ(8u * 28u, grown.buffer->GetBufferSize());
    // The old buffer is deleted before the larger one is made. A pointer from an earlier answer,
    // such as small.buffer, must not be used after a request that grows the buffer.
    const std::vector<std::string> expected = {"DeleteBuffer(28)", "CreateBuffer(224, 0, 0)"};
    EXPECT_EQ(expected, device.calls);

    device.ClearLog();
    EXPECT_EQ(grown.buffer, device.GetDefaultVertexBuffer(1, 8).buffer) << "8 vertices fit";
    EXPECT_TRUE(device.calls.empty());
    // One buffer for each of the two kinds: growing replaces a buffer and adds none to the list.
    EXPECT_EQ(2, device.GetBufferCount());
}

TEST_F(GfxDeviceTest, DefaultVertexBufferRefusesASizeBeyond32Bits)
{
    LogTestCapture capture;
    // 2147483647 vertices of 28 bytes need about 60 billion bytes, more than a 32-bit size holds.
    // The answer has no buffer but still names the stride, so callers must test the pointer.
    GfxDefaultVertexBuffer huge = device.GetDefaultVertexBuffer(1, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(nullptr, huge.buffer);
    EXPECT_EQ(28, huge.stride);
    EXPECT_TRUE(device.CallsStartingWith("CreateBuffer").empty());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("too large"));
}

TEST_F(GfxDeviceTest, StrideZeroDefaultVerticesAnswerTheStoredBuffer)
{
    // Makes the buffers while the flag is still off, so that there is a stored one to answer with.
    device.CreateDefaultVertexBuffers();
    GfxDefaultVertexBuffer stored = device.GetDefaultVertexBuffer(1, 1);
    GetGraphicsCaps().strideZeroDefaultVertices = true;
    device.ClearLog();
    // A hundred vertices are asked for, yet nothing grows: with stride 0 each vertex reads the
    // same data, so one stored vertex serves any count.
    GfxDefaultVertexBuffer answer = device.GetDefaultVertexBuffer(1, 100);
    EXPECT_EQ(stored.buffer, answer.buffer);
    EXPECT_EQ(0, answer.stride);
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(GfxDeviceTest, IssuePluginEventBracketsTheCallbackOnce)
{
    static RecordingGfxDevice* s_Device = nullptr;
    // Assigned apart from the declaration because a static is initialised once, while a repeated
    // run of the test has a new device.
    s_Device = &device;
    device.ClearLog();
    // The callback writes into the device's own log, which places it among the device's calls.
    // State is invalidated both before and after it.
    device.IssuePluginEvent([](int32_t id) { s_Device->calls.push_back("callback " + std::to_string(id)); }, 17);
    const std::vector<std::string> expected = {"BeforePluginCall", "InvalidateState", "callback 17", "AfterPluginCall", "InvalidateState"};
    EXPECT_EQ(expected, device.calls);
}

TEST_F(GfxDeviceTest, InsertCallbackKind6ReachesTheCallbackWithEventSix)
{
    static int s_Event = 0;
    static void* s_Data = nullptr;
    int payload = 0;
    // The callback receives the fixed event number 6 and the caller's pointer unchanged.
    device.InsertCallbackKind6([](int32_t id, void* data) { s_Event = id; s_Data = data; }, &payload);
    EXPECT_EQ(6, s_Event);
    EXPECT_EQ(&payload, s_Data);
}

TEST_F(GfxDeviceTest, CopyContextDataFromCopiesTheBuiltinStateAndLeavesTheSourceAlone)
{
    RecordingGfxDevice source;
    Matrix4x4f view;
    // The values set on the source differ from those of a new device, so a copy that did nothing
    // would fail.
    view.SetTranslate(Vector3f(1, 2, 3));
    source.SetViewMatrix(view);
    source.SetGlobalDepthBias(0.5f, 2.0f);
    source.SetInvertCulling(true);
    source.SetStereoTargetMask(1);
    GfxBuiltinState before;
    source.SaveBuiltinState(before);

    device.CopyContextDataFrom(source);

    GfxBuiltinState after;
    source.SaveBuiltinState(after);
    // Compares the source's state from before and after the copy byte by byte, which shows that
    // copying did not alter it.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
    GfxBuiltinState copied;
    device.SaveBuiltinState(copied);
    EXPECT_EQ(0, std::memcmp(&before, &copied, sizeof(before)));
    // Culling, stereo mask and depth bias are checked through their getters, beside the saved
    // built-in state. The bias values 0.5 and 2 are exact in binary, so plain equality is enough.
    EXPECT_TRUE(device.GetInvertCulling());
    EXPECT_EQ(1, device.GetStereoTargetMask());
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(0.5f, bias);
    EXPECT_EQ(2.0f, slope);
}

// The limit itself is accepted, and one step beyond it in either dimension alone is refused.
TEST_F(GfxDeviceTest, IsTextureSizeSupportedAcceptsTheMaximumOnly)
{
    const int32_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    EXPECT_TRUE(device.IsTextureSizeSupported(maximum, maximum));
    EXPECT_FALSE(device.IsTextureSizeSupported(maximum + 1, maximum));
    EXPECT_FALSE(device.IsTextureSizeSupported(maximum, maximum + 1));
}

TEST_F(GfxDeviceTest, TextureIdentifiersStartAfterTenAndNeverRepeat)
{
    const TextureID first = device.AllocateTextureID();
    const TextureID second = device.AllocateTextureID();
    // The first identifier has just a lower bound, 11, while the second must directly follow it.
    EXPECT_GE(first, 11u);
    EXPECT_EQ(first + 1, second);
}

TEST_F(GfxDeviceTest, BuffersJoinAndLeaveTheDeviceList)
{
    GfxBufferDesc desc = {};
    desc.size = 64;
    GfxBuffer* a = device.CreateBuffer(desc, nullptr, 0);
    GfxBuffer* b = device.CreateBuffer(desc, nullptr, 0);
    EXPECT_EQ(2, device.GetBufferCount());
    device.DeleteBuffer(a);
    EXPECT_EQ(1, device.GetBufferCount());
    // Registering a buffer of another device moves it here.
    RecordingGfxDevice other;
    // Here b leaves the first device's list as it enters the other's, so the counts become 0 and
    // 1. It is then deleted through the device that lists it now.
    other.RegisterBuffer(b);
    EXPECT_EQ(0, device.GetBufferCount());
    EXPECT_EQ(1, other.GetBufferCount());
    other.DeleteBuffer(b);
    EXPECT_EQ(0, other.GetBufferCount());
}

// Modules let go of their resources while the old device objects still exist, and make theirs
// again once the device has made its own.
TEST_F(GfxDeviceTest, ResetRunsTheReleaseListThenRemakesDeviceObjectsThenTheRecreateList)
{
    // Plain static functions that get the log through the user pointer, as the callback lists take
    // a function and a pointer.
    struct Mark
    {
        static void Release(void* log) { static_cast<std::vector<std::string>*>(log)->push_back("release"); }
        static void Recreate(void* log) { static_cast<std::vector<std::string>*>(log)->push_back("recreate"); }
    };
    // Gives the reset two buffers to delete and make again.
    device.CreateDefaultVertexBuffers();
    ASSERT_EQ(2, device.GetBufferCount());
    device.ClearLog();
    // Both callbacks write to the device's own log, so one list shows their order relative to the
    // buffer calls.
    GetGfxDeviceReleaseResourceCallbacks().Register(Mark::Release, &device.calls);
    GetGfxDeviceResourceCallbacks().Register(Mark::Recreate, &device.calls);
    device.ResetDevice();
    // Unregistered before any assertion can leave the test: the lists outlive the fixture, and
    // their pointer to its log would dangle.
    GetGfxDeviceReleaseResourceCallbacks().Unregister(Mark::Release, &device.calls);
    GetGfxDeviceResourceCallbacks().Unregister(Mark::Recreate, &device.calls);

    const std::vector<std::string>& calls = device.calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("release", calls.front());
    EXPECT_EQ("recreate", calls.back());
    std::vector<std::string> kinds;
    // Skips the first and last entries, which are the callbacks, and cuts each call at its
    // parenthesis, so "DeleteBuffer(28)" counts as "DeleteBuffer". Both deletions must come before
    // both creations.
    for (size_t i = 1; i + 1 < calls.size(); ++i)
        kinds.push_back(calls[i].substr(0, calls[i].find('(')));
    const std::vector<std::string> expected = {"DeleteBuffer", "DeleteBuffer", "CreateBuffer", "CreateBuffer"};
    EXPECT_EQ(expected, kinds);
    EXPECT_EQ(2, device.GetBufferCount());
}

// Each reload kind reaches what the layers above installed; render textures let go before the
// textures upload again, and shaders are only reported.
TEST_F(GfxDeviceTest, ReloadResourcesRunsTheKindsAsked)
{
    // Static so that the lambdas below can reach it without capturing, which lets them convert to
    // plain function pointers.
    static std::vector<std::string> s_Reloads;
    const GfxResourceReloadFunctions saved = GetGfxResourceReloadFunctions();
    SetGfxResourceReloadFunctions(GfxResourceReloadFunctions{[] { s_Reloads.push_back("textures"); },
        [] { s_Reloads.push_back("render textures"); }});
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> reloads;
        bool shaderMessage;
    };
    // The last row asks for the three kinds together; the order of its list is the order of the
    // calls, whatever the order of the flags.
    const Case kCases[] = {
        {0, {}, false},
        {GfxDevice::kReloadTextures, {"textures"}, false},
        {GfxDevice::kReloadShaders, {}, true},
        {GfxDevice::kReloadRenderTextures, {"render textures"}, false},
        {GfxDevice::kReloadRenderTextures | GfxDevice::kReloadShaders | GfxDevice::kReloadTextures, {"render textures", "textures"}, true},
    };
    for (const Case& c : kCases)
    {
        s_Reloads.clear();
        LogTestCapture capture;
        device.ReloadResources(c.flags);
        EXPECT_EQ(c.reloads, s_Reloads) << c.flags;
        EXPECT_EQ(c.shaderMessage, capture.AllPrinted().find("Cannot reload shaders on this platform") != std::string::npos) << c.flags;
    }
    // Nothing installed: only the message.
    SetGfxResourceReloadFunctions(GfxResourceReloadFunctions{});
    s_Reloads.clear();
    {
        LogTestCapture capture;
        device.ReloadResources(GfxDevice::kReloadRenderTextures | GfxDevice::kReloadShaders | GfxDevice::kReloadTextures);
        EXPECT_TRUE(s_Reloads.empty());
    }
    SetGfxResourceReloadFunctions(saved);
}

TEST_F(GfxDeviceTest, FailedPlatformCreationMarksTheSurfaceWithoutStorage)
{
    // Makes the platform part of the creation fail, which the device must survive with a usable
    // surface object.
    device.failSurfaceCreation = true;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(42, 64, 32, 0, 1, 2, 7, 0);
    // A failed creation still returns a valid handle, so callers learn of the failure from the
    // no-storage flag and not from the handle.
    ASSERT_TRUE(color.IsValid());
    EXPECT_NE(0u, color.object->flags & kSurfaceNoStorage);
    EXPECT_EQ(1, color.object->samples);
    EXPECT_EQ(1, color.object->colorSurface);
    EXPECT_EQ(42u, color.object->textureID);
    // The platform's destroy runs even though its create failed, so a backend must cope with a
    // surface that has no storage. The call also empties the handle.
    device.DestroyRenderSurface(color);
    EXPECT_FALSE(color.IsValid());
    const std::vector<std::string> expected = {"CreateColorRenderSurfacePlatform(64, 32, 7)", "DestroyRenderSurfacePlatform(64, 32)"};
    EXPECT_EQ(expected, device.calls);
}

TEST_F(GfxDeviceTest, FlipRectForSurfaceTurnsTopDownIntoBottomUp)
{
    struct Case
    {
        int32_t height;
        RectInt in;
        RectInt out;
    };
    // The new y is height - y - rect height, then the rectangle is cut at 0. The first gives 100 -
    // 10 - 20 = 70. The second gives -10, so y becomes 0 and 10 rows remain of 20. The last lies
    // wholly outside and ends with height 0. x and width stay.
    const Case cases[] = {
        {100, {0, 10, 50, 20}, {0, 70, 50, 20}},
        {100, {0, 90, 50, 20}, {0, 0, 50, 10}},
        {100, {0, 0, 50, 100}, {0, 0, 50, 100}},
        {100, {0, 120, 50, 20}, {0, 0, 50, 0}},
    };
    for (const Case& c : cases)
    {
        RectInt rect = c.in;
        GfxDevice::FlipRectForSurfaceHeight(c.height, rect);
        EXPECT_EQ(c.out, rect) << c.in.y << "+" << c.in.height;
    }
    RectInt rect = {0, 10, 50, 20};
    RenderSurfaceBase plain = {};
    plain.height = 100;
    // The surface has a height but no flags set, and that is not enough to flip; a null surface
    // leaves the rectangle as it is too.
    device.FlipRectForSurface(&plain, rect);
    EXPECT_EQ((RectInt{0, 10, 50, 20}), rect) << "a plain texture surface is left alone";
    device.FlipRectForSurface(nullptr, rect);
    EXPECT_EQ((RectInt{0, 10, 50, 20}), rect);
}

TEST_F(GfxDeviceTest, FrameStatisticsCountOnlyWhileCapturing)
{
    // Made before capturing starts and so ignored, which is why the total below is 2 and not 3.
    device.AddSetPassCall();
    EXPECT_EQ(0, device.GetFrameStats().setPassCalls);
    device.BeginFrameStats();
    device.AddSetPassCall();
    device.AddSetPassCall();
    device.EndFrameStats();
    EXPECT_EQ(2, device.GetFrameStats().setPassCalls);
    // The saved copy survives the reset: the count goes from 2 to 0 and back to 2.
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(0, device.GetFrameStats().setPassCalls);
    device.RestoreFrameStats();
    EXPECT_EQ(2, device.GetFrameStats().setPassCalls);
}

TEST(GfxDeviceStats, ScreenStatsComputeTheByteSizeIn64Bits)
{
    struct Case
    {
        int32_t width, height, front, back, depth;
        int64_t bytes;
    };
    // The size is width * height * (front + back + depth), with the three counts in bytes, so 4 +
    // 4 + 4 gives 12 per pixel. A negative width yields 0, and a product too large for 64 bits
    // stops at the largest value instead of wrapping.
    const Case cases[] = {
        {1920, 1080, 4, 4, 4, int64_t(1920) * 1080 * 12},
        {65536, 65536, 4, 4, 4, int64_t(65536) * 65536 * 12}, // beyond 32 bits
        {-5, 100, 4, 4, 4, 0},
        {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
            std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), std::numeric_limits<int64_t>::max()},
    };
    for (const Case& c : cases)
    {
        GfxDeviceStats stats;
        stats.SetScreenStats(c.width, c.height, c.front, c.back, c.depth);
        EXPECT_EQ(c.bytes, stats.screenBytes) << c.width << "x" << c.height;
    }
    GfxDeviceStats stats;
    stats.SetScreenStats(10, 10, 4, 4, 4);
    // Front and depth keep their 4 and back becomes 2, so 10 bytes for each of 100 pixels make
    // 1000.
    stats.SetScreenStats(10, 10, -1, 2, -1);
    EXPECT_EQ(4, stats.screenFrontBPP) << "a negative count keeps the old one";
    EXPECT_EQ(10 * 10 * 10, stats.screenBytes);
}

TEST_F(GfxDeviceTest, BackendDeviceRefusesMainThreadShaders)
{
    LogTestCapture capture;
    GfxBackendDevice& backend = device;
    // The qualified name bypasses virtual dispatch, so the backend class's own body runs whatever
    // the recording device overrides.
    backend.GfxBackendDevice::SetShadersMainThread(nullptr);
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
}

TEST_F(GfxDeviceTest, NewDynamicGeometryFrameCreatesTheBufferOnce)
{
    // The first frame creates the buffer and the second reuses it, so the buffer has seen two new
    // frames and holds the latest index, 4.
    device.NewDynamicGeometryFrame(3);
    device.NewDynamicGeometryFrame(4);
    EXPECT_EQ(1u, device.CallsStartingWith("CreateDynamicGeometryBuffer").size());
    NullDynamicGeometryBuffer* buffer = static_cast<NullDynamicGeometryBuffer*>(device.GetDynamicGeometryBuffer());
    EXPECT_EQ(4, buffer->GetFrameIndex());
    EXPECT_EQ(2, buffer->GetNewFrameCount());
}

TEST_F(GfxDeviceTest, VRDeviceEventsReachTheActiveVRDeviceOnly)
{
    struct RecordingVRDevice : VRDeviceInterface
    {
        std::vector<std::pair<int32_t, int32_t>> events;
        void SendPluginEvent(int32_t eventId, int32_t data) override { events.emplace_back(eventId, data); }
    };
    device.SendVRDeviceEvent(1, 2); // no VR device: nothing happens
    RecordingVRDevice vr;
    // The device is a local, so the shared pointer has to be cleared before the test ends, and
    // before the assertion that could end it early.
    SetVRDevice(&vr);
    device.SendVRDeviceEvent(3, 4);
    // The float travels in the integer argument as its raw bits, not converted: 1.0f arrives as
    // 0x3F800000 and not as 1.
    device.SendVRDeviceFloatEvent(5, 1.0f);
    SetVRDevice(nullptr);
    ASSERT_EQ(2u, vr.events.size());
    EXPECT_EQ(std::make_pair(3, 4), vr.events[0]);
    EXPECT_EQ(5, vr.events[1].first);
    EXPECT_EQ(0x3F800000, vr.events[1].second) << "the float's bits";
}

TEST_F(GfxDeviceTest, DrawBuffersInsertsTheIndexSize)
{
    GfxBufferDesc desc = {};
    desc.size = 600;
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 4;
    GfxBuffer* indices = device.CreateBuffer(desc, nullptr, 0);
    device.ClearLog();
    GfxDevice& base = device;
    // The caller passes no index size; the first logged number is the one put in. It is the index
    // buffer's stride, 4 here, and 2 when there is no index buffer.
    base.DrawBuffers(indices, nullptr, 1, nullptr, 1, nullptr, 7);
    base.DrawBuffers(nullptr, nullptr, 1, nullptr, 2, nullptr, 3);
    const std::vector<std::string> expected = {"DrawBuffers(4, 1, 1, 7)", "DrawBuffers(2, 1, 2, 3)"};
    EXPECT_EQ(expected, device.calls);
    device.DeleteBuffer(indices);
}

TEST_F(GfxDeviceTest, PendingJobsSynchroniseGraphicsJobsOnlyInTheJobModes)
{
    struct Case
    {
        int32_t mode;
        bool syncs;
    };
    // Modes 3 and 4 synchronise once per wait, the lower ones not at all.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
    for (const Case& c : cases)
    {
        SetGfxThreadingMode(c.mode);
        device.ClearLog();
        device.WaitForPendingJobs();
        EXPECT_EQ(c.syncs ? 1u : 0u, device.CallsStartingWith("SyncGraphicsJobs").size()) << c.mode;
    }
    // The mode is shared by the program, so the loop's last value must not stay.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST_F(GfxDeviceTest, ConstantBufferUpdatesFromAJobReachTheDeviceAndAreFreed)
{
    const int32_t sizes[2] = {64, 16};
    void* blocks[2] = {};
    // One call fills the array with a block for each size; the first is checked for 16-byte
    // alignment.
    device.AllocateConstantBufferUpdates(blocks, 0, sizes, 2);
    ASSERT_NE(nullptr, blocks[0]);
    ASSERT_NE(nullptr, blocks[1]);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(blocks[0]) % 16);
    std::memset(blocks[0], 1, 64);
    std::memset(blocks[1], 2, 16);
    // A fence that stands for no job, so the update has nothing to wait for.
    JobFence noJob;
    const ConstantBufferBinding bindings[2] = {{7, 0}, {9, 3}};
    device.ClearLog();
    // Each block goes out with its own binding and size, in array order. The call takes the blocks
    // back and sets the pointers to null, so the caller must neither use nor free them afterwards.
    device.UpdateConstantBuffersAfterJob(noJob, blocks, bindings, sizes, 2);
    const std::vector<std::string> expected = {"UpdateConstantBuffer(7, 0, 64)", "UpdateConstantBuffer(9, 3, 16)"};
    EXPECT_EQ(expected, device.calls);
    EXPECT_EQ(nullptr, blocks[0]);
    EXPECT_EQ(nullptr, blocks[1]);
}

TEST_F(GfxDeviceTest, AliasedSurfaceNamesTheNewTextureAndTellsTheBackendTheOldOne)
{
    RenderSurfaceHandle color = device.CreateRenderColorSurface(30, 128, 64, 1, 1, 2, 0, 0);
    device.ClearLog();
    // The alias takes over size and kind from the original but carries texture 31, while the
    // backend is told 30, the texture it already knows.
    RenderSurfaceBase* alias = device.AliasRenderSurface(31, color.object);
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ(31u, alias->textureID);
    EXPECT_EQ(128, alias->width);
    EXPECT_EQ(1, alias->colorSurface);
    const std::vector<std::string> expected = {"AliasRenderSurfacePlatform(30)"};
    EXPECT_EQ(expected, device.calls);
    // The alias is given back through DeallocRenderSurface and the original through
    // DestroyRenderSurface, the alias first.
    device.DeallocRenderSurface(alias);
    device.DestroyRenderSurface(color);
}
