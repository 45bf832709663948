#include "Runtime/Graphics/Lighting/CameraStack.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Cameras are ids 1..8 into this table; a Camera* is the address of its facts.
CameraStackCameraFacts s_Cameras[8];
bool s_DeviceMSAA = true;
bool s_DynamicScale = false;
bool s_TierHDR = true;
int32_t s_AntiAliasing = 2;
bool s_HasEyeTexture = true;
int32_t s_EyeDimension = 2;
int32_t s_StereoMode = 0;
bool s_ModeMSAA = false;
bool s_PoolFails = false;
std::vector<std::string> s_Pool;
Object* const kActive = reinterpret_cast<Object*>(uintptr_t(0x1000));
Object* const kTargetTexture = reinterpret_cast<Object*>(uintptr_t(0x2000));
int s_NextTexture = 1;
const int kBackBuffer = 0;

Camera* CameraOf(int32_t id)
{
    return reinterpret_cast<Camera*>(&s_Cameras[id - 1]);
}

const CameraStackProvider kFakes = {
    [](int32_t id) { return id >= 1 && id <= 8 ? CameraOf(id) : nullptr; },
    [](Camera* camera, CameraStackCameraFacts& out) { out = *reinterpret_cast<CameraStackCameraFacts*>(camera); },
    [] { return static_cast<const void*>(&kBackBuffer); },
    [] { return s_DeviceMSAA; },
    [] { return s_DynamicScale; },
    [] { return s_TierHDR; },
    [] { return s_AntiAliasing; },
    [] { return true; },
    [](int32_t& width, int32_t& height, int32_t& dimension) {
        width = 1000;
        height = 800;
        dimension = s_EyeDimension;
        return s_HasEyeTexture;
    },
    [] { return s_StereoMode; },
    [](int32_t) { return s_ModeMSAA; },
    [](int32_t width, int32_t height, int32_t depth, int32_t color, uint32_t options, int32_t volume, int32_t, int32_t, int32_t aa, int32_t) {
        s_Pool.push_back("get " + std::to_string(width) + "x" + std::to_string(height) + " d" + std::to_string(depth) + " c"
            + std::to_string(color) + " o" + std::to_string(options) + " v" + std::to_string(volume) + " aa" + std::to_string(aa));
        return s_PoolFails ? nullptr : reinterpret_cast<Object*>(uintptr_t(0x100 * s_NextTexture++));
    },
    [](Object* texture) { s_Pool.push_back("release " + std::to_string(reinterpret_cast<uintptr_t>(texture))); },
    [] { return kActive; },
    [](int32_t eye) { return reinterpret_cast<Object*>(uintptr_t(0x5000 + eye)); },
};

std::vector<std::string> s_Warnings;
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
        s_Pool.clear();
        s_Warnings.clear();
        s_NextTexture = 1;
        SetCameraStackProvider(&kFakes);
        SetLogListenerHook(CaptureLog);
        ResetCameraStackRenderingState(state);
    }
    void TearDown() override
    {
        ClearLogListenerHook(CaptureLog);
        SetCameraStackProvider(nullptr);
    }
    // The target type of one camera rendered as a stack of its own.
    int32_t TypeOfSingleCamera(int32_t id)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.push_back(id);
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(ids, stacks);
        ResetCameraStackRenderingState(state);
        BeginCameraStack(state, stacks[0], true);
        return state.targetType;
    }
    CameraStackRenderingState state;
};
}

TEST_F(CameraStackTest, CamerasWithTheSameTargetShareAStack)
{
    s_Cameras[1].target.viewportRect = Rectf(0, 0, 0.5f, 1);
    s_Cameras[3].activeAndEnabled = false;
    s_Cameras[4].hdr = true;
    s_Cameras[4].allowMSAA = true;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (int32_t id : {1, 2, 3, 4, 5, 99})
        ids.push_back(id);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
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
        CameraStackCameraFacts& camera = s_Cameras[0];
        camera.hdr = c.hdr;
        camera.allowMSAA = c.msaa;
        camera.deferred = c.deferred;
        camera.needsIntermediate = c.needsIntermediate;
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
    s_Cameras[1].targetEye = 1;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(1);
    ids.push_back(2);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(1u, stacks.size());
    BeginCameraStack(state, stacks[0], true);
    EXPECT_EQ(CameraOf(2), state.leftEyeCamera);
    EXPECT_EQ(CameraOf(1), state.rightEyeCamera);
    EXPECT_EQ(CameraOf(1), state.firstCamera);
    EXPECT_EQ(CameraOf(2), state.lastCamera);
    SetStackCurrentCamera(state, CameraOf(1));
    EXPECT_FALSE(IsLastCameraOfStack(state));
    SetStackCurrentCamera(state, CameraOf(2));
    EXPECT_TRUE(IsLastCameraOfStack(state));
}

TEST_F(CameraStackTest, FirstCameraNeedsTargetContentsWhenItKeepsThem)
{
    s_Cameras[0].allowMSAA = true;
    ASSERT_EQ(kStackTargetIntermediate, TypeOfSingleCamera(1));
    SetStackCurrentCamera(state, CameraOf(1));
    for (uint32_t flags : {1u, 2u, 3u, 4u})
    {
        s_Cameras[0].clearFlags = flags;
        EXPECT_EQ(flags >= 3, FirstCameraNeedsTargetContents(state)) << flags;
    }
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

    Object* normals = GetOrCreateBuiltinTempRT(state, 4, -1, -1, 0, 0, 0x40, 1, 0, 1);
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(normals, GetOrCreateBuiltinTempRT(state, 4, 16, 16, 2, 1, 0, 1, 0, 1)) << "the same kind again, other size";
    EXPECT_EQ(normals, GetBuiltinTempRT(state, 4));
    ASSERT_EQ(1u, s_Pool.size());
    EXPECT_EQ("get -1x-1 d0 c0 o0 v1 aa1", s_Pool[0]) << "the scalable flag follows the stack";

    // Kinds outside the twenty slots answer null and touch no memory past them.
    for (int32_t kind : {-1, 20, 21, 1000})
    {
        EXPECT_EQ(nullptr, GetOrCreateBuiltinTempRT(state, kind, -1, -1, 0, 0, 0, 1, 0, 1)) << kind;
        EXPECT_EQ(nullptr, GetBuiltinTempRT(state, kind)) << kind;
    }
    EXPECT_EQ(1u, s_Pool.size());

    s_PoolFails = true;
    EXPECT_EQ(nullptr, GetOrCreateBuiltinTempRT(state, 8, 16, 16, 0, 0, 0, 1, 0, 1));
    ASSERT_EQ(1u, s_Warnings.size());
    EXPECT_EQ("Failed to create temporary builtin render texture (type 8 size 16x16 color format 0 depth format 0)\n", s_Warnings[0]);
    s_PoolFails = false;
    EXPECT_NE(nullptr, GetOrCreateBuiltinTempRT(state, 8, 16, 16, 0, 0, 0, 1, 0, 1)) << "a failed slot tries again";

    s_Pool.clear();
    ReleaseStackTextures(state);
    EXPECT_EQ((std::vector<std::string>{"release 256", "release 512"}), s_Pool);
    EXPECT_EQ(nullptr, GetBuiltinTempRT(state, 4));
}

TEST_F(CameraStackTest, StereoIntermediateTemporariesTakeTheEyeSize)
{
    s_Cameras[0].target.stereo = true;
    s_Cameras[0].target.viewportRect = Rectf(0, 0, 0.5f, 0.5f);
    s_EyeDimension = 5;
    ASSERT_EQ(kStackTargetStereoIntermediate, TypeOfSingleCamera(1));
    ASSERT_NE(nullptr, GetOrCreateBuiltinTempRT(state, 6, -1, -1, 2, 1, 0, 1, 0, 1));
    EXPECT_EQ((std::vector<std::string>{"get 500x400 d2 c1 o32 v2 aa1"}), s_Pool);
}

TEST_F(CameraStackTest, StereoTargetsOfTheCurrentEye)
{
    s_Cameras[0].target.stereo = true;
    s_Cameras[1].target.stereo = true;
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(1);
    ids.push_back(2);
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(1u, stacks.size());
    BeginCameraStack(state, stacks[0], true);
    ASSERT_EQ(kStackTargetStereoDirect, state.targetType);
    SetStackEyeIndex(state, 1);
    SetStackCurrentCamera(state, CameraOf(1));
    const Object* rightEye = reinterpret_cast<Object*>(uintptr_t(0x5001));
    EXPECT_EQ(rightEye, GetStereoStackTarget(state, false));
    EXPECT_EQ(rightEye, GetStackFinalTexture(state));

    state.targetType = kStackTargetStereoIntermediate;
    EXPECT_EQ(nullptr, GetStereoStackTarget(state, false)) << "the first camera renders into the (empty) pair";
    SetStackCurrentCamera(state, CameraOf(2));
    EXPECT_EQ(rightEye, GetStereoStackTarget(state, false)) << "the last camera renders into the eye texture";
    EXPECT_EQ(nullptr, GetStereoStackTarget(state, true));

    state.targetType = kStackTargetIntermediate;
    EXPECT_EQ(nullptr, GetStereoStackTarget(state, false));
    ASSERT_EQ(1u, s_Warnings.size());
    EXPECT_EQ("Unknown camera stack stereo target type: 0.\n", s_Warnings[0]);
    state.targetType = kStackTargetBackBuffer;
    EXPECT_EQ(nullptr, GetStackFinalTexture(state));
}
