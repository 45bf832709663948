// The camera's render hooks: the skybox pass with its events only for a skybox camera that has a
// material (its own Skybox first, else the scene's), the pre-cull hook's answer and the current
// camera it keeps, and the default format of a camera's intermediate targets.
#include "Runtime/Camera/Blit/ImageEffects.h"
#include "Runtime/Camera/Render/CameraRenderTestSupport.h"

#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

namespace
{
// The addresses of these two ints stand in for materials. They are distinct and non-null, which is
// enough for a comparison by pointer, but there is no Material behind them, so nothing that
// receives one may read through it.
int s_ComponentMaterial = 0;
int s_SceneMaterial = 0;
// What the provider's two material lambdas return. Each case sets both before it renders, and null
// means that this source has no skybox.
Material* s_Component = nullptr;
Material* s_Scene = nullptr;
Material* ComponentMaterialTag() { return reinterpret_cast<Material*>(&s_ComponentMaterial); }
Material* SceneMaterialTag() { return reinterpret_cast<Material*>(&s_SceneMaterial); }

const CameraRenderProvider kSkyboxes = {
    .skyboxComponentMaterial = [](Camera&) { return s_Component; },
    .sceneSkyboxMaterial = []() { return s_Scene; },
    .drawSkybox = [](Camera&, Material* material) {
        // The choice is told by pointer identity alone: whatever is not the component's tag is
        // logged as the scene's skybox.
        CameraRenderLog().push_back(material == ComponentMaterialTag() ? "own skybox" : "scene skybox");
    },
};

class CameraRenderHooksTest : public CameraRenderTestBase
{
};

// A VR device whose answer about the eye format can be switched. While eyeFormat is negative the
// query returns false and leaves the caller's variable untouched. From 0 up it hands out the
// number as it is.
class EyeFormatVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool GetEyeTextureFormat(int32_t& format) const override
    {
        if (eyeFormat < 0)
            return false;
        format = eyeFormat;
        return true;
    }
    int32_t eyeFormat = -1;
};
}

TEST_F(CameraRenderHooksTest, SkyboxPassRunsOnlyForASkyboxCameraWithAMaterial)
{
    SetCameraRenderProvider(&kSkyboxes);
    struct Case
    {
        uint32_t clearFlags;
        bool component;
        bool scene;
        std::vector<std::string> expected;
    };
    // With clear flags 1 and both materials set, the component's wins, and the draw is logged
    // between "14" and "15". Without a material even those two entries are absent, so the pass has
    // to find its material before it fires anything. Flags 2 and 3 log nothing although a material
    // is available.
    const Case cases[] = {
        {1, true, true, {"14", "own skybox", "15"}},
        {1, false, true, {"14", "scene skybox", "15"}},
        {1, false, false, {}},
        {2, true, true, {}},
        {3, false, true, {}},
    };
    for (const Case& c : cases)
    {
        s_Component = c.component ? ComponentMaterialTag() : nullptr;
        s_Scene = c.scene ? SceneMaterialTag() : nullptr;
        camera->SetClearFlags(c.clearFlags);
        // The log is shared by the cases, so it is emptied after the setup and just before the
        // pass. Each comparison then sees one pass only.
        CameraRenderLog().clear();
        camera->RenderSkybox();
        EXPECT_EQ(c.expected, CameraRenderLog()) << c.clearFlags << c.component << c.scene;
    }
}

TEST_F(CameraRenderHooksTest, PreCullAnswersWhetherTheCameraGoesOnAndKeepsTheCurrentCamera)
{
    Camera* other = MakeTestCamera(objects);
    CameraRegistry& registry = GetCameraRegistry();
    struct Case
    {
        bool disable;
        uint32_t cullFlags;
        bool expected;
    };
    // The callback disables the camera in the second and third rows. With cull flags 0 that stops
    // the camera, so the answer is false. With kCullFlagExplicit the same disabled camera still
    // goes on.
    for (const Case& c : {Case{false, 0, true}, Case{true, 0, false}, Case{true, kCullFlagExplicit, true}})
    {
        // The callback of the row before may have disabled the camera and made the other one
        // current, so both are put back before each row.
        camera->SetEnabled(true);
        registry.SetCurrentCamera(camera);
        CameraRenderScriptActions().onPreCull = [&c, other](Camera& target) {
            // A script that renders another camera leaves that one current.
            GetCameraRegistry().SetCurrentCamera(other);
            if (c.disable)
                target.SetEnabled(false);
        };
        const CameraCullingSource source = {camera, nullptr, 0, c.cullFlags, 0, 0};
        EXPECT_EQ(c.expected, camera->FireOnPreCull(source)) << c.disable << c.cullFlags;
        // Only a camera that goes on has to be current again after the callback switched to the
        // other one. For the row that answers false, nothing is claimed about the current camera.
        if (c.expected)
        {
            EXPECT_EQ(camera, registry.GetCurrentCamera());
        }
    }
    other->CleanupBeforeDestroy();
}

TEST_F(CameraRenderHooksTest, DefaultCameraTextureFormatFollowsTheTierAndTheDevice)
{
    // Declared before the manager scope that points to it, so it is destroyed after that scope
    // ends.
    GraphicsSettings settings{kMemDefault};
    ScopedManager manager(kManagerGraphicsSettings, &settings);
    GraphicsCaps& caps = device.EditCaps();
    struct Case
    {
        const char* name;
        bool useHDR;
        int32_t hdrMode;
        bool allowHDR;
        bool noDefault;
        bool format2;
        bool format22;
        bool format8;
        int32_t expected;
    };
    // Mode 1 asks for format 2 and mode 2 for format 22, which drops back to 2 where 22 is
    // unsupported. If the tier or the caller rules HDR out, format 8 is the answer. Format 7 is
    // the last resort: it comes when no default is asked for and there is no VR device, or when 2,
    // 22 and 8 are all unsupported.
    const Case cases[] = {
        {"HDR mode 1", true, 1, true, false, true, true, true, 2},
        {"HDR mode 2", true, 2, true, false, true, true, true, 22},
        {"HDR mode 2 without format 22", true, 2, true, false, true, false, true, 2},
        {"HDR not allowed", true, 1, false, false, true, true, true, 8},
        {"tier without HDR", false, 1, true, false, true, true, true, 8},
        {"no default, no VR device", false, 0, false, true, true, true, true, 7},
        {"no HDR format, no default format", true, 1, true, false, false, false, false, 7},
    };
    for (const Case& c : cases)
    {
        // The row is written into the tier the device names as active. Each row sets both tier
        // fields and all three format flags, so nothing carries over from the row before.
        TierGraphicsSettings& tier = settings.GetTierSettings(caps.activeTier);
        tier.useHDR = c.useHDR;
        tier.hdrMode = c.hdrMode;
        caps.supportsRenderTextureFormat[2] = c.format2;
        caps.supportsRenderTextureFormat[22] = c.format22;
        caps.supportsRenderTextureFormat[8] = c.format8;
        EXPECT_EQ(c.expected, GetDefaultCameraTextureFormat(c.allowHDR, false, c.noDefault)) << c.name;
    }
}

TEST_F(CameraRenderHooksTest, DefaultCameraTextureFormatFallsBackToTheVRDevicesEyeFormat)
{
    GraphicsSettings settings{kMemDefault};
    ScopedManager manager(kManagerGraphicsSettings, &settings);
    GraphicsCaps& caps = device.EditCaps();
    // HDR is off in the tier, so the true passed for allowHDR below cannot select an HDR format,
    // and only the default format, the eye format and the last resort compete.
    settings.GetTierSettings(caps.activeTier).useHDR = false;
    caps.supportsRenderTextureFormat[8] = true;
    EyeFormatVRDevice vr;
    SetVRDevice(&vr);
    EXPECT_EQ(7, GetDefaultCameraTextureFormat(true, false, true)) << "a device without an eye format";
    vr.eyeFormat = 16;
    EXPECT_EQ(16, GetDefaultCameraTextureFormat(true, false, true)) << "no default asked: the eye format";
    // The device would still answer 16 here, but the supported format 8 is taken before the
    // device's answer counts.
    EXPECT_EQ(8, GetDefaultCameraTextureFormat(true, false, false)) << "the default format comes first";
    // The device is a local object, so its registration has to end before it goes out of scope.
    // The last expectation also needs it gone: the same call that gave 16 now gives 7.
    SetVRDevice(nullptr);
    EXPECT_EQ(7, GetDefaultCameraTextureFormat(true, false, true)) << "no VR device";
}

TEST_F(CameraRenderHooksTest, DepthTextureModeAddsTheDepthThatMotionVectorsNeed)
{
    const char kWarning[] = "Motion vectors require depth texture. Adding this flag to depthTexureMode\n";
    struct Case
    {
        uint32_t mode;
        uint32_t stored;
        bool warns;
    };
    // Bit 4 needs bit 1. Mode 4 becomes 5 and mode 6 becomes 7, each with one warning. Mode 5
    // already has the bit, and 3 and 0 lack bit 4, so these three are stored unchanged and in
    // silence.
    for (const Case& c : {Case{4, 5, true}, Case{6, 7, true}, Case{5, 5, false}, Case{3, 3, false}, Case{0, 0, false}})
    {
        // Made anew in each pass, so the count below covers the messages of one call only.
        LogTestCapture capture;
        camera->SetDepthTextureMode(c.mode);
        EXPECT_EQ(c.stored, camera->GetDepthTextureMode()) << c.mode;
        // An assertion rather than an expectation, because the lines below index the first message
        // and need it to exist.
        ASSERT_EQ(c.warns ? 1u : 0u, capture.listened.size()) << c.mode;
        if (c.warns)
        {
            EXPECT_EQ(kWarning, capture.listened[0].text);
            EXPECT_EQ(camera->GetInstanceID(), capture.listened[0].instanceID);
        }
    }
}

TEST_F(CameraRenderHooksTest, BuiltinRenderTexturesComeFromTheCameraThenFromTheStack)
{
    RenderTexture* textures[4];
    for (RenderTexture*& texture : textures)
        texture = static_cast<RenderTexture*>(ProduceObject(&kTypeRecordRenderTexture, &kTypeRecordRenderTexture, 0, kMemTexture, kCreateObjectDefault));
    RenderTexture* target = textures[0];
    camera->SetCurrentTargetID(target->GetInstanceID());
    camera->SetDepthTexture(textures[1]);
    camera->SetDepthNormalsTexture(textures[2]);
    CameraStackRenderingState stack;
    ResetCameraStackRenderingState(stack);
    // Slots 2 and 3 are filled although the camera has textures of its own for these types. The
    // rows with a stack can then show that the camera's own texture comes first.
    stack.builtinTempRTs[2] = textures[3];
    stack.builtinTempRTs[3] = textures[3];
    stack.builtinTempRTs[7] = textures[3];
    stack.builtinTempRTs[8] = camera; // not a render texture
    struct Case
    {
        int32_t type;
        bool withStack;
        RenderTexture* expected;
    };
    // Types 2, 3 and 4 give the camera's textures with or without a stack. Type 7 exists only in
    // the stack, so it is null without one. Type 8 holds an object of the wrong class and gives
    // null, not a miscast pointer. Nothing here fills type 5. The values -1 and
    // kBuiltinTempRTCount lie just outside the table on either side and must not be read from it.
    const Case cases[] = {
        {2, false, target}, {3, false, textures[1]}, {4, false, textures[2]},
        {2, true, target}, {3, true, textures[1]}, {4, true, textures[2]},
        {7, false, nullptr}, {7, true, textures[3]}, {8, true, nullptr}, {5, true, nullptr},
        {-1, true, nullptr}, {kBuiltinTempRTCount, true, nullptr},
    };
    for (const Case& c : cases)
    {
        GetCameraRegistry().SetCurrentStackState(c.withStack ? &stack : nullptr);
        EXPECT_EQ(c.expected, camera->GetBuiltinRenderTexture(c.type)) << c.type << " stack " << c.withStack;
    }
    // The registry was given the address of a local, so it is cleared before the function ends. It
    // also leaves the next check without a stack to fall back on.
    GetCameraRegistry().SetCurrentStackState(nullptr);
    camera->SetCurrentTargetID(0);
    EXPECT_EQ(nullptr, camera->GetBuiltinRenderTexture(2)) << "no current target";
    // The camera's pointers are dropped before the textures they refer to are deleted.
    camera->SetDepthTexture(nullptr);
    camera->SetDepthNormalsTexture(nullptr);
    for (RenderTexture* texture : textures)
        DeleteObject(texture);
}

TEST_F(CameraRenderHooksTest, ImageFiltersAreReportedWhileEitherListHoldsOne)
{
    const ImageFilterCallback callback = [](Behaviour*, RenderTexture*, RenderTexture*) {};
    // The two filters differ only in their last field, 0 or 1, so that each of the camera's two
    // lists is used once.
    const ImageFilter afterOpaque = {camera, callback, 0, 0};
    const ImageFilter final = {camera, callback, 0, 1};
    struct Step
    {
        const ImageFilter* add;
        const ImageFilter* remove;
        bool expected;
    };
    // The steps build on each other, so their order matters: each one starts from the lists the
    // step before left. The answer turns true on each add and false again once that filter is
    // removed, which shows that neither list hides the other's state.
    const Step steps[] = {
        {nullptr, nullptr, false}, {&afterOpaque, nullptr, true}, {nullptr, &afterOpaque, false},
        {&final, nullptr, true}, {nullptr, &final, false},
    };
    for (const Step& step : steps)
    {
        if (step.add != nullptr)
            camera->AddImageFilter(*step.add);
        if (step.remove != nullptr)
            camera->RemoveImageFilter(*step.remove);
        // The pointer difference is the step's index, which names the failing row.
        EXPECT_EQ(step.expected, camera->HasImageFilters()) << (&step - steps);
    }
}

namespace
{
// Writes one log line per call, such as "first 3 42 record": its name, the int behind the
// argument, the record word, and whether a record came along. The argument is read as an int, so
// the caller has to pass the address of one.
class RecordingCameraCallback : public CameraCallbackObject
{
public:
    explicit RecordingCameraCallback(const char* name) : m_Name(name) {}
    void Call(void* argument, uint32_t recordWord, const uint32_t* record) override
    {
        CameraRenderLog().push_back(std::string(m_Name) + " " + std::to_string(*static_cast<int*>(argument)) + " " +
            std::to_string(recordWord) + (record != nullptr ? " record" : " none"));
    }

private:
    // Only the pointer is kept, so the text must outlive the object. The string literals used here
    // do.
    const char* m_Name;
};
}

TEST_F(CameraRenderHooksTest, CameraCallbacksAreCalledInOrderWithTheRecordsFirstWord)
{
    RecordingCameraCallback first("first");
    RecordingCameraCallback second("second");
    // The null in the middle takes up a slot of the count but is skipped without ending the walk:
    // a count of 3 gives two calls.
    CameraCallbackObject* const callbacks[] = {&first, nullptr, &second};
    const uint32_t record[] = {42, 7};
    int argument = 3;
    struct Case
    {
        const uint32_t* record;
        int32_t count;
        std::vector<std::string> expected;
    };
    // The callbacks get the record's first word, 42, and the 7 never shows up. Without a record
    // the word is 0 and the pointer null. A count of 1 stops after the first entry, and a count of
    // 0 calls nothing.
    const Case cases[] = {
        {record, 3, {"first 3 42 record", "second 3 42 record"}},
        {record, 1, {"first 3 42 record"}},
        {nullptr, 3, {"first 3 0 none", "second 3 0 none"}},
        {record, 0, {}},
    };
    for (const Case& c : cases)
    {
        CameraRenderLog().clear();
        CallCameraCallbacks(&argument, c.record, callbacks, c.count);
        EXPECT_EQ(c.expected, CameraRenderLog()) << c.count;
    }
    CameraRenderLog().clear();
    // A null table with a count of 3 must be noticed before the first entry is read.
    CallCameraCallbacks(&argument, record, nullptr, 3);
    EXPECT_TRUE(CameraRenderLog().empty()) << "no table";
}

TEST_F(CameraRenderHooksTest, DefaultShadowSettingsAskTheInstalledComputationForOne)
{
    ComputeShadowSettingsDefault(); // none installed: nothing happens
    SetCameraShadowSettingsComputation([](int32_t value) { CameraRenderLog().push_back("shadow settings " + std::to_string(value)); });
    // Emptied after the call made with nothing installed, so that call only has to return. The
    // single line expected at the end comes from the middle call, and the one after the removal
    // adds none.
    CameraRenderLog().clear();
    ComputeShadowSettingsDefault();
    SetCameraShadowSettingsComputation(nullptr);
    ComputeShadowSettingsDefault();
    EXPECT_EQ(std::vector<std::string>{"shadow settings 1"}, CameraRenderLog());
}

TEST_F(CameraRenderHooksTest, TheRenderStateLivesWithTheCameraAndCleanUpEmptiesItAndDropsItsLODState)
{
    Camera* fresh = MakeTestCamera(objects, Vector3f(0, 0, 0));
    ASSERT_NE(nullptr, fresh->GetRenderLoop()) << "made by the constructor, before any render";
    EXPECT_EQ(fresh, &fresh->GetRenderLoop()->GetCamera());
    EXPECT_EQ(&fresh->GetCommandBuffers(), fresh->GetRenderLoop()->GetCommandBuffers());
    ASSERT_NE(nullptr, fresh->GetShadowMapCache());
    EXPECT_FALSE(fresh->HasCommandBuffers());

    LODGroupManager* lods = GetLODGroupManager();
    ASSERT_NE(nullptr, lods);
    // Counted before the camera's entry is added, so an equal count after the cleanup means that
    // the entry was removed.
    const size_t lodStates = lods->GetCameraDataCount();
    lods->FindOrAddCameraData(camera->GetInstanceID());
    EXPECT_TRUE(camera->HasCommandBuffers());
    // Kept from before the cleanup, so that the comparison afterwards shows the same loop object
    // and not a new one.
    RenderLoop* loop = camera->GetRenderLoop();
    camera->CleanupBeforeDestroy();
    EXPECT_FALSE(camera->HasCommandBuffers()) << "every event's command buffers go";
    EXPECT_EQ(lodStates, lods->GetCameraDataCount()) << "the camera's LOD state goes";
    EXPECT_EQ(loop, camera->GetRenderLoop()) << "the render loop stays until the camera is destroyed";
    EXPECT_EQ(nullptr, loop->GetContext());
}
