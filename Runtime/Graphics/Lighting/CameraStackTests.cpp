/*
 * Checks the camera stack functions against a table of fake provider callbacks that answer from
 * file-level switches and record their calls as strings. Tests set camera facts and switches,
 * build and begin a stack or fill the rendering state directly, then compare state fields,
 * returned pointers and the recorded call order. CameraStackTest resets the shared switches and
 * installs the fakes before each test. CameraStackPoolTest adds a recording device and a temporary
 * buffer manager, because the intermediate textures of a stack come from the device layer and not
 * from the faked pool.
 */
#include "Runtime/Graphics/Lighting/CameraStack.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// Cameras are ids 1..8 into this table; a Camera* is the address of its facts.
CameraStackCameraFacts s_Cameras[8];
// The switches below are shared by all tests and are given these same values again in SetUp; a
// switch added here needs a line there too, or one test's setting reaches the next.
bool s_DeviceMSAA = true;
bool s_DynamicScale = false;
bool s_TierHDR = true;
// Above 1, so that a camera with allowMSAA is enough to make its stack multisampled.
int32_t s_AntiAliasing = 2;
bool s_HasEyeTexture = true;
int32_t s_EyeDimension = 2;
int32_t s_StereoMode = 0;
bool s_ModeMSAA = false;
bool s_PoolFails = false;
int32_t s_EyePerEye = 0;
uint32_t s_EyeFlags = 0;
bool s_KeepsFlip = false;
bool s_EyeOptionBit = false;
bool s_HasVR = true;
// The VR device's and the cameras' calls, in order.
std::vector<std::string> s_Calls;
// Requests to and releases into the provider's pool, in order. The intermediate pair does not show
// up here, since the device layer's manager serves it.
std::vector<std::string> s_Pool;
// The fake textures are plain addresses that are compared and never dereferenced. The ranges are
// kept apart: 0x1000 and 0x2000 here, 0x5000 plus the eye for eye textures, and 0x7000 plus the
// camera id for target buffers.
Object* const kActive = reinterpret_cast<Object*>(uintptr_t(0x1000));
Object* const kTargetTexture = reinterpret_cast<Object*>(uintptr_t(0x2000));
// Pool textures are numbered as multiples of 0x100, so the first is 256 and the second 512 in
// decimal. The sixteenth would be 0x1000 and equal kActive.
int s_NextTexture = 1;
// Only its address matters: a colour buffer with this address counts as the back buffer.
const int kBackBuffer = 0;

// Does no range check, so the id must be 1 to 8; the provider's resolveCamera entry checks the
// range before it calls this.
Camera* CameraOf(int32_t id)
{
    return reinterpret_cast<Camera*>(&s_Cameras[id - 1]);
}

// The entries are matched to the members of CameraStackProvider by position. Several neighbours
// share a signature, such as the bool callbacks without parameters, so a swapped pair would still
// compile and answer the wrong question.
const CameraStackProvider kFakes = {
    [](int32_t id) { return id >= 1 && id <= 8 ? CameraOf(id) : nullptr; },
    [](Camera* camera, CameraStackCameraFacts& out) { out = *reinterpret_cast<CameraStackCameraFacts*>(camera); },
    [] { return static_cast<const void*>(&kBackBuffer); },
    [] { return s_DeviceMSAA; },
    [] { return s_DynamicScale; },
    [] { return s_TierHDR; },
    [] { return s_AntiAliasing; },
    [] { return s_HasVR; },
    [](RenderTextureDesc& desc) {
        // The round size makes expected sizes easy to follow: a viewport of 0.5 x 0.25 gives 500 x
        // 200.
        desc.width = 1000;
        desc.height = 800;
        desc.dimension = s_EyeDimension;
        // An array eye texture holds one slice per eye; with the other dimensions the description
        // has a single slice.
        desc.volumeDepth = s_EyeDimension == kTexDim2DArray ? 2 : 1;
        desc.perEye = s_EyePerEye;
        desc.flags = s_EyeFlags;
        // The description is filled in even when the answer is that there is no eye texture, so a
        // caller has to go by the result and not by the contents.
        return s_HasEyeTexture;
    },
    [] { return s_StereoMode; },
    [](int32_t) { return s_ModeMSAA; },
    [](int32_t width, int32_t height, int32_t depth, int32_t color, uint32_t options, int32_t volume, int32_t, int32_t, int32_t aa, int32_t) {
        // Recorded before the outcome is decided, so a request that fails is listed as well. The
        // unnamed parameters, among them the read/write mode, are left out of the text.
        s_Pool.push_back("get " + std::to_string(width) + "x" + std::to_string(height) + " d" + std::to_string(depth) + " c"
            + std::to_string(color) + " o" + std::to_string(options) + " v" + std::to_string(volume) + " aa" + std::to_string(aa));
        // The counter moves on only when a texture is handed out, so a failed request leaves no
        // gap in the numbering.
        return s_PoolFails ? nullptr : reinterpret_cast<Object*>(uintptr_t(0x100 * s_NextTexture++));
    },
    [](Object* texture) { s_Pool.push_back("release " + std::to_string(reinterpret_cast<uintptr_t>(texture))); },
    [] { return kActive; },
    [](int32_t eye) { return reinterpret_cast<Object*>(uintptr_t(0x5000 + eye)); },
    [](bool hdr, bool deferred, bool flag) { return int32_t(100 + (hdr ? 10 : 0) + (deferred ? 1 : 0) + (flag ? 1000 : 0)); },
    [] { return s_KeepsFlip; },
    [] { return s_EyeOptionBit; },
    [](bool supported) { s_Calls.push_back(supported ? "viewport scale on" : "viewport scale off"); },
    [](StereoRenderTexture&, bool resolve) { s_Calls.push_back(resolve ? "finish resolve" : "finish"); },
    [](Camera* camera) { s_Calls.push_back("check msaa " + std::to_string(reinterpret_cast<CameraStackCameraFacts*>(camera) - s_Cameras + 1)); },
    [] { s_Calls.push_back("end stack"); },
    [](Camera* camera) { return reinterpret_cast<Object*>(uintptr_t(0x7000 + (reinterpret_cast<CameraStackCameraFacts*>(camera) - s_Cameras + 1))); },
    [](Camera* camera, Object* texture) {
        // Addresses are written in decimal, and a null texture reads as "= 0".
        s_Calls.push_back("target of " + std::to_string(reinterpret_cast<CameraStackCameraFacts*>(camera) - s_Cameras + 1) + " = "
            + std::to_string(reinterpret_cast<uintptr_t>(texture)));
    },
};

std::vector<std::string> s_Warnings;
// Keeps the text alone, so tests compare messages and not their severity or source. The expected
// texts end in a newline, which is part of what the listener receives.
void CaptureLog(const EngineString& text, int, const char*, int, unsigned, int, int, int)
{
    s_Warnings.push_back(text.c_str());
}

class CameraStackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 8; ++i)
        {
            // Zeroing leaves no target texture, no own buffers, no stereo and all options off.
            // With the full viewport and one sample set below, a camera starts as one that renders
            // straight to the back buffer.
            memset(&s_Cameras[i], 0, sizeof(s_Cameras[i]));
            s_Cameras[i].activeAndEnabled = true;
            s_Cameras[i].target.viewportRect = Rectf(0, 0, 1, 1);
            s_Cameras[i].targetSamples = 1;
        }
        s_DeviceMSAA = true;
        s_DynamicScale = false;
        s_TierHDR = true;
        s_AntiAliasing = 2;
        s_HasEyeTexture = true;
        s_EyeDimension = 2;
        s_StereoMode = 0;
        s_ModeMSAA = false;
        s_PoolFails = false;
        s_EyePerEye = 0;
        s_EyeFlags = 0;
        s_KeepsFlip = false;
        s_EyeOptionBit = false;
        s_HasVR = true;
        s_Calls.clear();
        s_Pool.clear();
        s_Warnings.clear();
        // Restarts the numbering, so that release strings such as "release 256" hold whichever
        // tests ran before.
        s_NextTexture = 1;
        // Must be read before the fakes go in, otherwise TearDown would put the fakes back.
        m_SavedProvider = GetCameraStackProvider();
        SetCameraStackProvider(&kFakes);
        SetLogListenerHook(CaptureLog);
        // The state's own pointers and flags have no initialisers in the struct, so it has to be
        // reset before a test reads or releases anything in it.
        ResetCameraStackRenderingState(state);
    }
    void TearDown() override
    {
        ClearLogListenerHook(CaptureLog);
        SetCameraStackProvider(m_SavedProvider);
    }
    // The process's provider (the camera module installs one at start-up) comes back after the test.
    const CameraStackProvider* m_SavedProvider = nullptr;
    static dynamic_array<CameraStack> StacksOf(std::initializer_list<int32_t> cameraIds)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (int32_t id : cameraIds)
            ids.push_back(id);
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(ids, stacks);
        return stacks;
    }
    // The target type of one camera rendered as a stack of its own.
    int32_t TypeOfSingleCamera(int32_t id)
    {
        // The camera must be enabled and its id known; otherwise it drops out of the list and
        // there is no stacks[0] to begin.
        dynamic_array<CameraStack> stacks = StacksOf({id});
        ResetCameraStackRenderingState(state);
        // Begins it as the first stack, which stereo cameras need to get a direct target. The
        // state stays begun for the caller to go on with, and tests that depend on the current
        // camera set it themselves afterwards.
        BeginCameraStack(state, stacks[0], true);
        return state.targetType;
    }
    CameraStackRenderingState state;
};
}

TEST_F(CameraStackTest, CamerasWithTheSameTargetShareAStack)
{
    // Camera 2 differs from 1 and 3 in its viewport only. Since only neighbours are joined, 1 and
    // 3 end up in separate stacks although their targets are equal.
    s_Cameras[1].target.viewportRect = Rectf(0, 0, 0.5f, 1);
    s_Cameras[3].activeAndEnabled = false;
    // Only camera 5 asks for HDR and multisampling, and the whole stack of 3 and 5 takes both on:
    // one camera is enough.
    s_Cameras[4].hdr = true;
    s_Cameras[4].allowMSAA = true;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : {1, 2, 3, 4, 5, 99})
        ids.push_back(id);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    // Five leftover entries go in and three stacks are expected back, so BuildCameraStacks has to
    // replace the contents instead of appending.
    stacks.resize_initialized(5);
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(3u, stacks.size()) << "another viewport between equal targets";
    EXPECT_EQ(1u, stacks[0].cameraIds.size());
    EXPECT_EQ(1u, stacks[1].cameraIds.size());
    ASSERT_EQ(2u, stacks[2].cameraIds.size()) << "a disabled camera and an unknown id drop out";
    EXPECT_EQ(3, stacks[2].cameraIds[0]);
    EXPECT_EQ(5, stacks[2].cameraIds[1]);
    EXPECT_TRUE(stacks[2].hdr);
    EXPECT_TRUE(stacks[2].msaa);
    EXPECT_FALSE(stacks[0].hdr);

    s_TierHDR = false;
    s_AntiAliasing = 1;
    // The camera facts are unchanged, so the flags can only drop because of the two global
    // settings.
    BuildCameraStacks(ids, stacks);
    EXPECT_FALSE(stacks[2].hdr) << "the tier's useHDR";
    EXPECT_FALSE(stacks[2].msaa) << "anti-aliasing 1 or less";
}

TEST_F(CameraStackTest, TargetTypesOfSingleCameras)
{
    struct Case
    {
        const char* what;
        bool hdr, msaa, deferred, needsIntermediate, offscreen, targetTexture;
        int32_t targetFormat, targetSamples;
        int32_t type;
    };
    // Where HDR meets a target texture the format decides: format 0 forces an intermediate
    // texture, while 1 and 2 let the camera render straight into its target. Deferred into four
    // samples goes through an intermediate as well.
    const Case cases[] = {
        {"plain", false, false, false, false, false, false, 0, 1, kStackTargetBackBuffer},
        {"msaa", false, true, false, false, false, false, 0, 1, kStackTargetIntermediate},
        {"hdr", true, false, false, false, false, false, 0, 1, kStackTargetIntermediate},
        {"image effects", false, false, false, true, false, false, 0, 1, kStackTargetIntermediate},
        {"deferred", false, false, true, false, false, false, 0, 1, kStackTargetIntermediate},
        {"target buffers", false, false, false, false, true, false, 0, 1, kStackTargetCamera},
        {"target texture", false, false, false, false, false, true, 0, 1, kStackTargetCamera},
        {"hdr into LDR texture", true, false, false, false, false, true, 0, 1, kStackTargetIntermediate},
        {"hdr into HDR texture", true, false, false, false, false, true, 2, 1, kStackTargetCamera},
        {"hdr into depth texture", true, false, false, false, false, true, 1, 1, kStackTargetCamera},
        {"deferred into multisampled texture", false, false, true, false, false, true, 0, 4, kStackTargetIntermediate},
    };
    for (const Case& c : cases)
    {
        // Each pass rewrites every fact that the table varies, so no row inherits a value from the
        // row before.
        CameraStackCameraFacts& camera = s_Cameras[0];
        camera.hdr = c.hdr;
        camera.allowMSAA = c.msaa;
        camera.deferred = c.deferred;
        camera.needsIntermediate = c.needsIntermediate;
        // The address of the camera table stands for a buffer of the camera's own: all that counts
        // is that it is neither null nor the back buffer's address.
        camera.target.colorBuffers[0] = c.offscreen ? static_cast<const void*>(&s_Cameras) : &kBackBuffer;
        camera.target.targetTexture = c.targetTexture ? kTargetTexture : nullptr;
        camera.targetColorFormat = c.targetFormat;
        camera.targetSamples = c.targetSamples;
        EXPECT_EQ(c.type, TypeOfSingleCamera(1)) << c.what;
    }
}

TEST_F(CameraStackTest, StereoTargetTypes)
{
    struct Case
    {
        const char* what;
        Rectf viewport;
        bool msaa, hasEyeTexture;
        int32_t mode;
        bool modeMSAA;
        int32_t type;
    };
    // Multisampling alone does not rule out the direct target. Mode 1 stays direct without the
    // capability, mode 2 without it needs the multisampled pair, and mode 5 with it is direct
    // again.
    const Case cases[] = {
        {"smaller viewport", Rectf(0, 0, 0.5f, 1), false, true, 0, false, kStackTargetStereoIntermediate},
        {"no eye texture", Rectf(0, 0, 1, 1), false, false, 0, false, kStackTargetStereoIntermediate},
        {"direct", Rectf(0, 0, 1, 1), false, true, 0, false, kStackTargetStereoDirect},
        {"msaa other mode", Rectf(0, 0, 1, 1), true, true, 1, false, kStackTargetStereoDirect},
        {"msaa mode 2 unsupported", Rectf(0, 0, 1, 1), true, true, 2, false, kStackTargetStereoMultisampled},
        {"msaa mode 5 supported", Rectf(0, 0, 1, 1), true, true, 5, true, kStackTargetStereoDirect},
    };
    for (const Case& c : cases)
    {
        s_Cameras[0].target.stereo = true;
        s_Cameras[0].target.viewportRect = c.viewport;
        s_Cameras[0].allowMSAA = c.msaa;
        s_HasEyeTexture = c.hasEyeTexture;
        s_StereoMode = c.mode;
        s_ModeMSAA = c.modeMSAA;
        const int32_t type = TypeOfSingleCamera(1);
        EXPECT_EQ(c.type, type) << c.what;
        EXPECT_TRUE(IsStereoStackTargetType(type));
    }
    // Not the first stack: an intermediate pair.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(1);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    // Full viewport, no multisampling and, from the last row, an eye texture that exists. This
    // leaves the false passed to BeginCameraStack as the reason for the intermediate pair.
    s_Cameras[0].target.viewportRect = Rectf(0, 0, 1, 1);
    s_Cameras[0].allowMSAA = false;
    BuildCameraStacks(ids, stacks);
    BeginCameraStack(state, stacks[0], false);
    EXPECT_EQ(kStackTargetStereoIntermediate, state.targetType);
}

TEST_F(CameraStackTest, EyeCamerasComeFromTheLastTwoCameras)
{
    s_Cameras[0].target.stereo = true;
    s_Cameras[1].target.stereo = true;
    // A different targetEye does not split the stack, as the single stack below shows. Camera 2,
    // with targetEye 1, is expected as the left eye's camera and camera 1, with 0, as the right
    // eye's.
    s_Cameras[1].targetEye = 1;
    dynamic_array<CameraStack> stacks = StacksOf({1, 2});
    ASSERT_EQ(1u, stacks.size());
    BeginCameraStack(state, stacks[0], true);
    EXPECT_EQ(CameraOf(2), state.leftEyeCamera);
    EXPECT_EQ(CameraOf(1), state.rightEyeCamera);
    EXPECT_EQ(CameraOf(1), state.firstCamera);
    EXPECT_EQ(CameraOf(2), state.lastCamera);
    // Being last depends on which camera is current, so the answer changes as the loop moves
    // through the stack.
    SetStackCurrentCamera(state, CameraOf(1));
    EXPECT_FALSE(IsLastCameraOfStack(state));
    SetStackCurrentCamera(state, CameraOf(2));
    EXPECT_TRUE(IsLastCameraOfStack(state));
}

TEST_F(CameraStackTest, FirstCameraNeedsTargetContentsWhenItKeepsThem)
{
    s_Cameras[0].allowMSAA = true;
    ASSERT_EQ(kStackTargetIntermediate, TypeOfSingleCamera(1));
    // The question is asked about the current camera, so the stack's first camera has to be made
    // current.
    SetStackCurrentCamera(state, CameraOf(1));
    for (uint32_t flags : {1u, 2u, 3u, 4u})
    {
        // Changed after the stack was begun, so the clear flags are read from the camera at the
        // time of the question and not taken from the stack. Values 3 and 4 keep the earlier
        // contents, 1 and 2 do not.
        s_Cameras[0].clearFlags = flags;
        EXPECT_EQ(flags >= 3, FirstCameraNeedsTargetContents(state)) << flags;
    }
    // Without multisampling the stack goes to the back buffer. The clear flags are still 4 from
    // the loop, so the false below comes from the target type.
    s_Cameras[0].allowMSAA = false;
    ASSERT_EQ(kStackTargetBackBuffer, TypeOfSingleCamera(1));
    SetStackCurrentCamera(state, CameraOf(1));
    EXPECT_FALSE(FirstCameraNeedsTargetContents(state));
}

TEST_F(CameraStackTest, BuiltinTemporariesLiveInTwentySlotsUntilTheStackIsReleased)
{
    ASSERT_EQ(kStackTargetBackBuffer, TypeOfSingleCamera(1));
    EXPECT_EQ(kActive, GetOrCreateBuiltinTempRT(state, 1, -1, -1, 0, 0, 0, 1, 0, 1));
    EXPECT_TRUE(s_Pool.empty()) << "kind 1 never creates anything";

    // Option 0x40 is passed in, yet the recorded request says o0, because this stack is not
    // dynamically scalable. The size -1 x -1 reaches the pool unchanged, as the stack is not a
    // stereo one.
    Object* normals = GetOrCreateBuiltinTempRT(state, 4, -1, -1, 0, 0, 0x40, 1, 0, 1);
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(normals, GetOrCreateBuiltinTempRT(state, 4, 16, 16, 2, 1, 0, 1, 0, 1)) << "the same kind again, other size";
    EXPECT_EQ(normals, GetBuiltinTempRT(state, 4));
    ASSERT_EQ(1u, s_Pool.size());
    EXPECT_EQ("get -1x-1 d0 c0 o0 v1 aa1", s_Pool[0]) << "the scalable flag follows the stack";

    // Kinds outside the twenty slots answer null and touch no memory past them.
    for (int32_t kind : {-1, 20, 21, 1000})
    {
        // Tries both ends: -1 lies below the first slot and 20 is the first kind past the last
        // one. The pool count checked after the loop shows that no request was made either.
        EXPECT_EQ(nullptr, GetOrCreateBuiltinTempRT(state, kind, -1, -1, 0, 0, 0, 1, 0, 1)) << kind;
        EXPECT_EQ(nullptr, GetBuiltinTempRT(state, kind)) << kind;
    }
    EXPECT_EQ(1u, s_Pool.size());

    s_PoolFails = true;
    // The failure is logged and the slot stays empty, which is what lets the same kind succeed
    // once the pool recovers.
    EXPECT_EQ(nullptr, GetOrCreateBuiltinTempRT(state, 8, 16, 16, 0, 0, 0, 1, 0, 1));
    ASSERT_EQ(1u, s_Warnings.size());
    EXPECT_EQ("Failed to create temporary builtin render texture (type 8 size 16x16 color format 0 depth format 0)\n", s_Warnings[0]);
    s_PoolFails = false;
    EXPECT_NE(nullptr, GetOrCreateBuiltinTempRT(state, 8, 16, 16, 0, 0, 0, 1, 0, 1)) << "a failed slot tries again";

    // Drops the requests recorded so far, so that only the releases are compared.
    s_Pool.clear();
    ReleaseStackTextures(state);
    // 256 is the texture of kind 4 and 512 that of kind 8, in slot order. The active render
    // texture, returned for kind 1, is missing because the stack does not own it.
    EXPECT_EQ((std::vector<std::string>{"release 256", "release 512"}), s_Pool);
    EXPECT_EQ(nullptr, GetBuiltinTempRT(state, 4));
}

TEST_F(CameraStackTest, StereoIntermediateTemporariesTakeTheEyeSize)
{
    s_Cameras[0].target.stereo = true;
    s_Cameras[0].target.viewportRect = Rectf(0, 0, 0.5f, 0.5f);
    // An array eye texture, for which the fake describes two slices.
    s_EyeDimension = 5;
    ASSERT_EQ(kStackTargetStereoIntermediate, TypeOfSingleCamera(1));
    ASSERT_NE(nullptr, GetOrCreateBuiltinTempRT(state, 6, -1, -1, 2, 1, 0, 1, 0, 1));
    // The size -1 x -1 becomes half of 1000 x 800, and options passed as 0 arrive as 32 with two
    // slices. With the plain eye texture of the scope test further down, the same kind of request
    // keeps o0 and v1.
    EXPECT_EQ((std::vector<std::string>{"get 500x400 d2 c1 o32 v2 aa1"}), s_Pool);
}

TEST_F(CameraStackTest, StereoTargetsOfTheCurrentEye)
{
    s_Cameras[0].target.stereo = true;
    s_Cameras[1].target.stereo = true;
    dynamic_array<CameraStack> stacks = StacksOf({1, 2});
    ASSERT_EQ(1u, stacks.size());
    BeginCameraStack(state, stacks[0], true);
    ASSERT_EQ(kStackTargetStereoDirect, state.targetType);
    SetStackEyeIndex(state, 1);
    SetStackCurrentCamera(state, CameraOf(1));
    const Object* rightEye = reinterpret_cast<Object*>(uintptr_t(0x5001));
    EXPECT_EQ(rightEye, GetStereoStackTarget(state, false));
    EXPECT_EQ(rightEye, GetStackFinalTexture(state));

    // The type is overwritten in place to test the lookup alone; the cameras and the eye stay as
    // they were, and no pair is allocated.
    state.targetType = kStackTargetStereoIntermediate;
    EXPECT_EQ(nullptr, GetStereoStackTarget(state, false)) << "the first camera renders into the (empty) pair";
    SetStackCurrentCamera(state, CameraOf(2));
    EXPECT_EQ(rightEye, GetStereoStackTarget(state, false)) << "the last camera renders into the eye texture";
    // Forcing the intermediate keeps even the last camera on the pair, which is still empty and so
    // null.
    EXPECT_EQ(nullptr, GetStereoStackTarget(state, true));

    state.targetType = kStackTargetIntermediate;
    EXPECT_EQ(nullptr, GetStereoStackTarget(state, false));
    ASSERT_EQ(1u, s_Warnings.size());
    EXPECT_EQ("Unknown camera stack stereo target type: 0.\n", s_Warnings[0]);
    state.targetType = kStackTargetBackBuffer;
    EXPECT_EQ(nullptr, GetStackFinalTexture(state));
}

TEST_F(CameraStackTest, IntermediateDescriptions)
{
    struct Case
    {
        const char* what;
        int32_t type;
        bool msaa, hdr, deferred, dynamicScale;
        int32_t antiAliasing;
        uint32_t eyeFlags;
        bool keepsFlip, optionBit;
        // Expected.
        int32_t samples, colorFormat;
        uint32_t flags;
    };
    // The fake format is 100, plus 10 for HDR, 1 for deferred and 1000 for the flag, so 1111 means
    // all three were passed as true. Samples are held between 1 and 8: 16 gives 8, 0 gives 1, and
    // a stack without multisampling gets 1 whatever the quality level says. Dynamic scaling adds
    // 0x400 and the option bit 0x800. A multisampled pair adds 0x100 and keeps 0x80 only if the
    // eye texture or the device allows it, hence 0x106 against 0x186.
    const Case cases[] = {
        {"mono", kStackTargetIntermediate, false, false, false, false, 4, 0, false, false, 1, 1100, 0x86},
        {"mono msaa", kStackTargetIntermediate, true, false, false, false, 4, 0, false, false, 4, 1100, 0x86},
        {"mono msaa clamped to 8", kStackTargetIntermediate, true, false, false, false, 16, 0, false, false, 8, 1100, 0x86},
        {"mono msaa of no samples", kStackTargetIntermediate, true, false, false, false, 0, 0, false, false, 1, 1100, 0x86},
        {"mono hdr deferred", kStackTargetIntermediate, false, true, true, false, 1, 0, false, false, 1, 1111, 0x86},
        {"mono scalable", kStackTargetIntermediate, false, false, false, true, 1, 0, false, false, 1, 1100, 0x486},
        {"stereo pair", kStackTargetStereoIntermediate, false, false, false, false, 1, 0, false, false, 1, 1100, 0x86},
        {"stereo option bit", kStackTargetStereoIntermediate, false, false, false, false, 1, 0, false, true, 1, 1100, 0x886},
        {"multisampled pair, nothing flips", kStackTargetStereoMultisampled, true, false, false, false, 2, 0, false, false, 2, 1100, 0x106},
        {"multisampled pair, eye flips", kStackTargetStereoMultisampled, true, false, false, false, 2, 0x80, false, false, 2, 1100, 0x186},
        {"multisampled pair, device keeps flip", kStackTargetStereoMultisampled, true, false, false, true, 2, 0, true, false, 2, 1100, 0x586},
    };
    for (const Case& c : cases)
    {
        // The fields are filled by hand instead of beginning a stack, so flags and target type can
        // be combined freely. The reset clears what the row before left behind.
        ResetCameraStackRenderingState(state);
        state.targetType = c.type;
        state.msaa = c.msaa;
        state.hdr = c.hdr;
        state.deferred = c.deferred;
        state.dynamicScale = c.dynamicScale;
        state.target.viewportRect = Rectf(0, 0, 0.5f, 0.25f);
        s_AntiAliasing = c.antiAliasing;
        s_EyeFlags = c.eyeFlags;
        s_KeepsFlip = c.keepsFlip;
        s_EyeOptionBit = c.optionBit;
        s_EyeDimension = kTexDim2DArray;
        s_EyePerEye = 1;
        const bool stereo = IsStereoStackTargetType(c.type);
        const RenderTextureDesc desc = stereo ? BuildStereoIntermediateDesc(state) : BuildMonoIntermediateDesc(state);
        // The stereo size is the viewport's share of the eye texture, 0.5 x 1000 and 0.25 x 800.
        // The mono texture asks for -1 x -1 and leaves its size to the pool.
        EXPECT_EQ(stereo ? 500 : -1, desc.width) << c.what;
        EXPECT_EQ(stereo ? 200 : -1, desc.height) << c.what;
        EXPECT_EQ(c.samples, desc.antiAliasing) << c.what;
        EXPECT_EQ(stereo ? 2 : 1, desc.volumeDepth) << c.what;
        EXPECT_EQ(stereo ? kTexDim2DArray : kTexDim2D, desc.dimension) << c.what;
        EXPECT_EQ(stereo ? 1 : 0, desc.perEye) << c.what;
        EXPECT_EQ(c.colorFormat, desc.colorFormat) << c.what;
        EXPECT_EQ(c.flags, desc.flags) << c.what;
        EXPECT_EQ(0, desc.mipCount) << c.what;
        EXPECT_EQ(2, desc.depthBufferBits) << c.what;
        EXPECT_EQ(2, desc.mode) << c.what;
        EXPECT_EQ(0, desc.memoryless) << c.what;
    }
}

TEST_F(CameraStackTest, TargetBuffersDecideScalingByTheirSurface)
{
    // The buffers are real records here, not bare addresses, because their flags are read.
    RenderSurfaceBase scalable = {};
    scalable.flags = kSurfaceDynamicallyScalable;
    RenderSurfaceBase fixed = {};
    struct Case
    {
        const char* what;
        const RenderSurfaceBase* color;
        const RenderSurfaceBase* depth;
        bool stackFlag;
        bool expected;
    };
    // The first source present decides: the colour buffer, then the depth buffer, then the stack's
    // flag. In the fourth row a fixed colour buffer wins over both a scalable depth buffer and a
    // scaled stack.
    const Case cases[] = {
        {"no buffers: the stack's flag", nullptr, nullptr, true, true},
        {"no buffers, stack not scaled", nullptr, nullptr, false, false},
        {"scalable colour buffer", &scalable, &fixed, false, true},
        {"fixed colour buffer over a scaled stack", &fixed, &scalable, true, false},
        {"depth buffer alone", nullptr, &scalable, false, true},
    };
    for (const Case& c : cases)
    {
        ResetCameraStackRenderingState(state);
        state.dynamicScale = c.stackFlag;
        state.target.colorBuffers[0] = c.color;
        state.target.depthBuffer = c.depth;
        EXPECT_EQ(c.expected, IsStackTargetDynamicallyScalable(state)) << c.what;
    }
}

TEST_F(CameraStackTest, CurrentTargetsByTypeAndCamera)
{
    // Camera 1 renders first, camera 2 last; camera 2 has a target texture.
    s_Cameras[1].target.targetTexture = kTargetTexture;
    // Nothing is allocated in this test, so a pooled texture reads as null. The name tells those
    // rows apart from the back buffer, whose answer is null by design.
    Object* const pooledNone = nullptr;
    Object* const eye1 = reinterpret_cast<Object*>(uintptr_t(0x5001));
    // Camera 1 has no target texture, so a camera-target stack falls back on the texture behind
    // its buffers.
    Object* const buffersOf1 = reinterpret_cast<Object*>(uintptr_t(0x7001));
    struct Case
    {
        int32_t type;
        int32_t camera;
        bool force;
        Object* current;
        Object* forEye;
    };
    // The two answers part only for the last camera of an intermediate stack: it renders into its
    // own target or the eye, while the per-eye query still names the pooled texture. The
    // multisampled pair is the exception, as its last camera stays on the pair, which is resolved
    // when the stack ends.
    const Case cases[] = {
        {kStackTargetBackBuffer, 1, false, nullptr, nullptr},
        {kStackTargetCamera, 1, false, buffersOf1, buffersOf1},
        {kStackTargetCamera, 2, false, kTargetTexture, kTargetTexture},
        {kStackTargetIntermediate, 1, false, pooledNone, pooledNone},
        {kStackTargetIntermediate, 2, false, kTargetTexture, pooledNone},
        {kStackTargetIntermediate, 2, true, pooledNone, pooledNone},
        {kStackTargetStereoDirect, 1, false, eye1, eye1},
        {kStackTargetStereoIntermediate, 2, false, eye1, pooledNone},
        {kStackTargetStereoIntermediate, 2, true, pooledNone, pooledNone},
        {kStackTargetStereoMultisampled, 2, false, pooledNone, pooledNone},
    };
    for (const Case& c : cases)
    {
        ResetCameraStackRenderingState(state);
        state.targetType = c.type;
        state.firstCamera = CameraOf(1);
        state.lastCamera = CameraOf(2);
        SetStackCurrentCamera(state, CameraOf(c.camera));
        SetStackEyeIndex(state, 1);
        EXPECT_EQ(c.current, GetCurrentStackTarget(state, c.force)) << "type " << c.type << " camera " << c.camera << " force " << c.force;
        EXPECT_EQ(c.forEye, GetStackTargetForEye(state)) << "type " << c.type << " camera " << c.camera;
        EXPECT_EQ(CameraOf(c.camera), GetStackCurrentCamera(state));
    }
    // No row may run into the unknown stereo type message, so mono types must not reach the stereo
    // lookup.
    EXPECT_TRUE(s_Warnings.empty());
}

TEST_F(CameraStackTest, StereoStacksEndWithTheVRDevice)
{
    struct Case
    {
        bool vr;
        int32_t type;
        std::vector<std::string> calls;
    };
    // Only the multisampled pair asks for a resolve. The order matters as well: the pair is handed
    // over before the camera check, and the stack ends last.
    const Case cases[] = {
        {true, kStackTargetStereoIntermediate, {"finish", "check msaa 3", "end stack"}},
        {true, kStackTargetStereoDirect, {"finish", "check msaa 3", "end stack"}},
        {true, kStackTargetStereoMultisampled, {"finish resolve", "check msaa 3", "end stack"}},
        {true, kStackTargetIntermediate, {}},
        {true, kStackTargetBackBuffer, {}},
        {false, kStackTargetStereoDirect, {}},
    };
    for (const Case& c : cases)
    {
        s_Calls.clear();
        s_HasVR = c.vr;
        ResetCameraStackRenderingState(state);
        state.targetType = c.type;
        SetStackCurrentCamera(state, CameraOf(3));
        FinishCameraStackVR(state);
        EXPECT_EQ(c.calls, s_Calls) << "type " << c.type << " vr " << c.vr;
    }
}

TEST_F(CameraStackTest, BeginningAStackReportsViewportScaleSupportToTheVRDevice)
{
    s_Cameras[1].deferred = true;
    // The other viewport puts camera 2 in a stack of its own, so the deferred path does not affect
    // camera 1's report.
    s_Cameras[1].target.viewportRect = Rectf(0, 0, 0.5f, 1);
    dynamic_array<CameraStack> stacks = StacksOf({1, 2});
    ASSERT_EQ(2u, stacks.size());
    BeginCameraStack(state, stacks[0], true);
    BeginCameraStack(state, stacks[1], false);
    // Each BeginCameraStack has reported once by now. Without a VR device the explicit call adds
    // nothing, so the list stays at two entries.
    s_HasVR = false;
    ReportViewportScaleSupport(state);
    EXPECT_EQ((std::vector<std::string>{"viewport scale on", "viewport scale off"}), s_Calls);
}

namespace
{
// The intermediate pair comes from the device layer's pool of temporaries.
class CameraStackPoolTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        // The base goes first so that the fakes are installed and the state is reset before the
        // device layer is set up.
        CameraStackTest::SetUp();
        SetThreadGfxDevice(&device);
        // Created after the device is set for this thread, and destroyed in TearDown while that
        // device is still set.
        CreateTempBufferManager();
        previousCamera = GetCameraRegistry().GetCurrentCamera();
        // No camera is current at the start, so the pool has none to size a -1 x -1 texture from
        // until a test sets one.
        GetCameraRegistry().SetCurrentCamera(nullptr);
    }
    void TearDown() override
    {
        GetCameraRegistry().SetCurrentCamera(previousCamera);
        // Textures left in the pool are destroyed while the manager and its device still exist;
        // the device is taken away only after that.
        GetTempBufferManager().DestroyAll();
        DestroyTempBufferManager();
        SetThreadGfxDevice(nullptr);
        CameraStackTest::TearDown();
    }
    RecordingGfxDevice device;
    Camera* previousCamera = nullptr;
};
}

TEST_F(CameraStackPoolTest, AStereoPairIsAllocatedOnceAndReleasedWithTheStack)
{
    s_Cameras[0].target.stereo = true;
    s_Cameras[0].target.viewportRect = Rectf(0, 0, 0.5f, 0.5f);
    // Makes the pair two separate textures; with 0 a single texture serves both eyes.
    s_EyePerEye = 1;
    ASSERT_EQ(kStackTargetStereoIntermediate, TypeOfSingleCamera(1));
    SetStackCurrentCamera(state, CameraOf(1));
    EXPECT_EQ(nullptr, GetStackTargetForEye(state)) << "queries never allocate";

    Object* left = GetOrAllocateStackTarget(state);
    ASSERT_NE(nullptr, left);
    // Switching the eye must pick the other half of the pair already allocated. A second
    // allocation would raise the created count checked below to four.
    SetStackEyeIndex(state, 1);
    Object* right = GetOrAllocateStackTarget(state);
    ASSERT_NE(nullptr, right);
    EXPECT_NE(left, right) << "a texture per eye";
    EXPECT_EQ(right, GetStackTargetForEye(state));
    EXPECT_EQ(right, GetCurrentStackTarget(state, true));
    EXPECT_EQ(reinterpret_cast<Object*>(uintptr_t(0x5001)), GetCurrentStackTarget(state)) << "the last camera renders into the eye";
    EXPECT_EQ(2u, GetTempBufferManager().GetInUseCount());
    EXPECT_EQ(2, GetTempBufferManager().GetCreatedCount());

    ReleaseStackTextures(state);
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount());
    // Release hands both textures back to the pool's free list for reuse and does not destroy
    // them.
    EXPECT_EQ(2, GetTempBufferManager().GetFreeCount());
    EXPECT_FALSE(state.stereoTextures.IsAllocated());
    EXPECT_TRUE(s_Warnings.empty());
}

TEST_F(CameraStackPoolTest, AFailedIntermediateIsTriedAgainWithoutComplaint)
{
    // Without a current camera the pool cannot size a -1 x -1 texture.
    s_Cameras[0].allowMSAA = true;
    ASSERT_EQ(kStackTargetIntermediate, TypeOfSingleCamera(1));
    EXPECT_EQ(nullptr, GetOrAllocateStackTarget(state));
    // The first failure is not remembered, and neither attempt logs anything, unlike a failed
    // built-in temporary.
    EXPECT_EQ(nullptr, GetOrAllocateStackTarget(state));
    // The streamed text is evaluated only if the check fails, so the empty list is not indexed
    // when it passes.
    EXPECT_TRUE(s_Warnings.empty()) << s_Warnings[0];
    // Releasing after a failed allocation must cope with a pair that was never created.
    ReleaseStackTextures(state);
    EXPECT_TRUE(s_Warnings.empty());
}

TEST_F(CameraStackPoolTest, DirectTargetsAllocateNothing)
{
    s_Cameras[0].target.targetTexture = kTargetTexture;
    ASSERT_EQ(kStackTargetCamera, TypeOfSingleCamera(1));
    EXPECT_EQ(kTargetTexture, GetOrAllocateStackTarget(state));
    // The type is chosen when a stack begins, so each change to the camera is followed by a new
    // TypeOfSingleCamera call.
    s_Cameras[0].target.targetTexture = nullptr;
    ASSERT_EQ(kStackTargetBackBuffer, TypeOfSingleCamera(1));
    EXPECT_EQ(nullptr, GetOrAllocateStackTarget(state));
    s_Cameras[0].target.stereo = true;
    ASSERT_EQ(kStackTargetStereoDirect, TypeOfSingleCamera(1));
    SetStackEyeIndex(state, 1);
    EXPECT_EQ(reinterpret_cast<Object*>(uintptr_t(0x5001)), GetOrAllocateStackTarget(state));
    // Covers the three direct types above together: target texture, back buffer and eye texture.
    EXPECT_EQ(0, GetTempBufferManager().GetCreatedCount());
    EXPECT_FALSE(state.stereoTextures.IsAllocated());
}

TEST_F(CameraStackPoolTest, ASingleCameraScopeIsCurrentForItsLifetime)
{
    // Stands in for a stack that is being rendered when another camera is rendered on its own; the
    // scope has to put both this state and camera 5 back.
    CameraStackRenderingState outer;
    ResetCameraStackRenderingState(outer);
    SetCurrentCameraStackState(&outer);
    GetCameraRegistry().SetCurrentCamera(CameraOf(5));
    s_Cameras[1].target.stereo = true;
    // The viewport is full and the eye texture exists, so without HDR this camera would not need
    // the pair.
    s_Cameras[1].hdr = true;
    s_Cameras[1].allowMSAA = true;
    {
        CameraStackScope scope(CameraOf(2));
        CameraStackRenderingState& inner = scope.GetState();
        EXPECT_EQ(&inner, GetCurrentCameraStackState());
        EXPECT_EQ(CameraOf(2), GetCameraRegistry().GetCurrentCamera());
        EXPECT_EQ(CameraOf(2), inner.firstCamera);
        EXPECT_EQ(CameraOf(2), inner.lastCamera);
        EXPECT_EQ(CameraOf(2), GetStackCurrentCamera(inner));
        EXPECT_TRUE(inner.firstStack);
        EXPECT_TRUE(inner.hdr);
        EXPECT_TRUE(inner.msaa);
        ASSERT_EQ(kStackTargetStereoIntermediate, inner.targetType) << "an HDR stereo camera renders into a pair";
        ASSERT_NE(nullptr, scope.GetTarget());
        // Compared before the built-in texture is requested: setting up the scope stores the
        // target in the camera, and nothing else is recorded in between.
        EXPECT_EQ((std::vector<std::string>{"target of 2 = " + std::to_string(reinterpret_cast<uintptr_t>(scope.GetTarget()))}), s_Calls);
        EXPECT_NE(nullptr, GetOrCreateBuiltinTempRT(inner, 4, -1, -1, 0, 0, 0, 1, 0, 1));
        // Still one: with perEye 0 the pair is a single texture, and the built-in temporary came
        // from the faked pool, which this manager does not count.
        EXPECT_EQ(1u, GetTempBufferManager().GetInUseCount());
    }
    EXPECT_EQ(&outer, GetCurrentCameraStackState());
    EXPECT_EQ(CameraOf(5), GetCameraRegistry().GetCurrentCamera());
    EXPECT_EQ(0u, GetTempBufferManager().GetInUseCount()) << "the pair goes back to the pool";
    EXPECT_EQ((std::vector<std::string>{"get 1000x800 d0 c0 o0 v1 aa1", "release 256"}), s_Pool) << "and the built-in temporaries";
    // The outer state is a local variable, so the published pointer has to be cleared before the
    // test returns or it would dangle.
    SetCurrentCameraStackState(nullptr);
}

TEST_F(CameraStackTest, ASingleCameraOnTheBackBufferGetsNoTexture)
{
    EXPECT_EQ(nullptr, SetupSingleCameraState(state, CameraOf(1)));
    EXPECT_EQ(kStackTargetBackBuffer, state.targetType);
    // The camera is told its target even when that is null, which replaces whatever target it had
    // before.
    EXPECT_EQ((std::vector<std::string>{"target of 1 = 0"}), s_Calls);
    s_Cameras[0].target.targetTexture = kTargetTexture;
    s_Calls.clear();
    EXPECT_EQ(kTargetTexture, SetupSingleCameraState(state, CameraOf(1)));
    EXPECT_EQ(kStackTargetCamera, state.targetType);
    // Clears the texture in the stack's state only; the camera's facts still name it. The null
    // below shows that the state's value is used and the camera is not asked again.
    SetStackTargetTexture(state, nullptr);
    EXPECT_EQ(nullptr, GetOrAllocateStackTarget(state));
}
