// The camera's life: the list of every camera from construction to clean-up or destruction, the
// reset of cameras whose target texture is released, the target surfaces released on clean-up,
// joining the managers, copying another camera, and the render callbacks.
#include "Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Memory/Allocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    // Looks the pointer up without reading through it, so it can also be asked about a camera that
    // has already been deleted.
    bool Listed(const Camera* camera)
    {
        const dynamic_array<Camera*>& cameras = Camera::GetAllCameras();
        return std::find(cameras.begin(), cameras.end(), camera) != cameras.end();
    }

    std::vector<int32_t> s_Released;
    // Stands in for the real render textures. The entries are matched to the table's members by
    // position, so their order must follow the declaration. Any texture ID has a size of 64 x 32,
    // and a release is only written down in s_Released.
    const CameraTargetQueries kRecordingTargets = {
        [](int32_t, bool, int32_t* w, int32_t* h) {
            *w = 64, *h = 32;
            return true;
        },
        [](int32_t) { return 0; },
        [](int32_t) { return false; },
        []() { return false; },
        [](int32_t id) { s_Released.push_back(id); },
        [](int32_t, bool*) { return false; },
    };

    class CameraLifecycleTest : public CameraTestBase
    {
    protected:
        void SetUp() override
        {
            CameraTestBase::SetUp();
            // The record is shared by all tests of this file, so it is emptied before each one.
            s_Released.clear();
            SetCameraTargetQueries(&kRecordingTargets);
        }
    };

    std::vector<std::string> s_Calls;
    // The user data is a text label, which lets a test read the order of calls from s_Calls.
    // OtherCall puts a word in front, so two callbacks with the same label can be told apart.
    void RecordCall(void* userData, Camera&) { s_Calls.push_back(static_cast<const char*>(userData)); }
    void OtherCall(void* userData, Camera&) { s_Calls.push_back(std::string("other ") + static_cast<const char*>(userData)); }
}

TEST_F(CameraLifecycleTest, EveryCameraIsListedFromConstructionToCleanUpOrDestruction)
{
    Camera* first = m_Objects.Make<Camera>();
    Camera* disabled = m_Objects.Make<Camera>();
    disabled->SetEnabled(false);
    Camera* last = m_Objects.Make<Camera>();
    EXPECT_TRUE(Listed(first) && Listed(disabled) && Listed(last)) << "enabled or not";
    // Counts are compared with this one rather than with fixed numbers, because cameras from
    // elsewhere may be in the shared list.
    const size_t count = Camera::GetAllCameras().size();
    first->CleanupBeforeDestroy();
    EXPECT_FALSE(Listed(first));
    EXPECT_TRUE(Listed(disabled) && Listed(last));
    EXPECT_EQ(count - 1, Camera::GetAllCameras().size());
    // The camera is off the list already, so this call must not take out another one in its place.
    first->CleanupBeforeDestroy();
    EXPECT_EQ(count - 1, Camera::GetAllCameras().size()) << "a second clean-up removes nothing";

    // A camera destroyed without its clean-up leaves no dangling entry.
    Camera* unmanaged = KAVRI_NEW(Camera, kMemBaseObject)(kMemBaseObject);
    EXPECT_TRUE(Listed(unmanaged));
    // Deleted directly, without CleanupBeforeDestroy, so the destructor alone has to take it off
    // the list.
    KAVRI_DELETE(unmanaged, kMemBaseObject);
    EXPECT_FALSE(Listed(unmanaged));
    EXPECT_EQ(count - 1, Camera::GetAllCameras().size());
}

// Three cameras cover the cases: an enabled and a disabled one on texture 300, which is destroyed,
// and one on texture 301, which must keep its target.
TEST_F(CameraLifecycleTest, DestroyingATargetTextureSendsItsCamerasBackToTheScreen)
{
    Camera* enabled = MakeCamera();
    Camera* disabled = MakeCamera();
    Camera* other = MakeCamera();
    enabled->SetTargetTextureID(300);
    enabled->SetCurrentTargetID(300);
    disabled->SetTargetTextureID(300);
    disabled->SetEnabled(false);
    other->SetTargetTextureID(301);
    // Goes back to the derived aspect, which comes from the target's size: 64 / 32 = 2.
    enabled->ResetAspect();
    EXPECT_EQ(2.0f, enabled->GetAspect()) << "the 64 x 32 texture";

    LogTestCapture capture;
    OnRenderTextureDestroyed(300);
    EXPECT_EQ(0, enabled->GetTargetTextureID());
    EXPECT_EQ(0, enabled->GetCurrentTargetID());
    // Without a target texture the aspect is that of the 640 x 480 screen, about 1.33.
    EXPECT_FLOAT_EQ(640.0f / 480.0f, enabled->GetAspect()) << "the aspect follows the screen again";
    EXPECT_EQ(0, disabled->GetTargetTextureID());
    EXPECT_EQ(301, other->GetTargetTextureID());
    // The disabled camera has lost its target too, as checked above, but without a message.
    ASSERT_EQ(1u, capture.listened.size()) << "only the enabled camera reports";
    EXPECT_EQ("Releasing render texture that is set as Camera.targetTexture!\n", capture.listened[0].text);
    EXPECT_EQ(enabled->GetInstanceID(), capture.listened[0].instanceID);
}

// Here neither camera has a target texture. They are found through the owner ID given along with
// the colour surface, which leads to the other of the two messages.
TEST_F(CameraLifecycleTest, DestroyingATextureBoundAsAScriptsBufferSendsItsCamerasToTheBackBuffer)
{
    // A whole (empty) surface record: the camera reads its size and flags.
    RenderSurfaceBase surface = {};
    RenderSurfaceBase* const colour[1] = {&surface};
    // The ID of the texture the surface belongs to; OnRenderTextureDestroyed compares this and not
    // the surface pointer.
    const int32_t owners[1] = {400};
    Camera* enabled = MakeCamera();
    Camera* disabled = MakeCamera();
    disabled->SetEnabled(false);
    for (Camera* camera : {enabled, disabled})
        camera->SetTargetBuffers(0, 1, colour, nullptr, owners);

    LogTestCapture capture;
    OnRenderTextureDestroyed(400);
    for (Camera* camera : {enabled, disabled})
    {
        EXPECT_EQ(0, camera->GetTargetColorOwner(0));
        EXPECT_NE(colour[0], camera->GetTargetColorSurface(0));
        // The colour slot itself remains: the count is still 1, with another surface in it that no
        // texture owns.
        EXPECT_EQ(1, camera->GetTargetColorCount());
    }
    ASSERT_EQ(1u, capture.listened.size()) << "only the enabled camera reports";
    EXPECT_EQ("Releasing render texture whose render buffer is set as Camera's target buffer with Camera.SetTargetBuffers!\n",
        capture.listened[0].text);
    EXPECT_EQ(enabled->GetInstanceID(), capture.listened[0].instanceID);
}

TEST_F(CameraLifecycleTest, CleanUpReleasesTheTargetTexturesSurfacesWithoutAReport)
{
    Camera* withTexture = MakeCamera();
    withTexture->SetTargetTextureID(300);
    Camera* onScreen = MakeCamera();
    LogTestCapture capture;
    onScreen->CleanupBeforeDestroy();
    // The target texture ID is 0 for a camera on the screen, so no release is asked for.
    EXPECT_TRUE(s_Released.empty());
    withTexture->CleanupBeforeDestroy();
    // Exactly one release, for the camera's own texture.
    EXPECT_EQ(std::vector<int32_t>{300}, s_Released);
    // The destruction reaches the cameras still listed; the one cleaned up is not among them.
    OnRenderTextureDestroyed(300);
    EXPECT_TRUE(capture.listened.empty());
}

TEST_F(CameraLifecycleTest, JoiningTheManagersStartsFromRest)
{
    // An inverse frame time of 10 means a frame of 0.1 s, so the move from x = 1 to x = 5 below
    // gives a velocity above zero.
    SetCameraInverseFrameTimeQuery([] { return 10.0f; });
    Camera* camera = MakeCamera(Vector3f(1, 2, 3));
    camera->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5, 2, 3));
    camera->UpdateVelocity();
    EXPECT_GT(Magnitude(camera->GetVelocity()), 0.0f);
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.25f, 1));
    // Called directly on a camera that has already moved, to show that joining clears the velocity
    // and takes the present position as the new start.
    camera->AddToManager();
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, 0), camera->GetVelocity(), 0));
    camera->UpdateVelocity();
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, 0), camera->GetVelocity(), 0)) << "the last position is where it joined";
    // A quarter of the 640 pixel width is 160, over the full height of 480.
    EXPECT_FLOAT_EQ(160.0f / 480.0f, camera->GetAspect());
    // The query is global and would otherwise stay in force for later tests.
    SetCameraInverseFrameTimeQuery(nullptr);
}

// Gives the source values that a new camera is not expected to have, so a setting missed by
// CopyFrom shows up as a difference.
TEST_F(CameraLifecycleTest, CopyFromTakesSettingsAndPlacementButNotRenderState)
{
    Camera* source = MakeCamera(Vector3f(4, 5, 6), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.7f));
    source->GetGameObjectPtr()->SetLayer(9);
    source->GetGameObjectPtr()->GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    source->SetFieldOfView(35.0f);
    source->SetOrthographic(true);
    source->SetOrthographicSize(3.0f);
    source->SetCullingMask(0xF0u);
    source->SetTargetTextureID(300);
    source->SetCurrentTargetID(300);
    source->SetClearFlags(4);
    source->SetDepth(7.0f);
    // Setting the aspect by hand makes it explicit. The copy must take over that state along with
    // the number, or it would later be derived from the screen again.
    source->SetAspect(1.75f);
    source->SetLayerCullSpherical(true);
    // Identity with a shift of 2 along x, which differs from what the camera would derive from its
    // own view and projection.
    Matrix4x4f culling = Matrix4x4f::identity;
    culling.Get(0, 3) = 2.0f;
    source->SetCullingMatrix(culling);
    source->SetReplacementShader(77, "RenderType");
    source->AddRenderCallback(RecordCall, const_cast<char*>("source"), 0);

    Camera* copy = MakeCamera();
    copy->CopyFrom(*source);
    Transform* transform = copy->GetGameObjectPtr()->GetTransform();
    EXPECT_TRUE(VectorsNear(Vector3f(4, 5, 6), transform->GetPosition(), 1e-5f));
    EXPECT_TRUE(VectorsNear(Vector3f(2, 2, 2), transform->GetLocalScale(), 1e-5f));
    EXPECT_EQ(9u, copy->GetGameObjectPtr()->GetLayer());
    // The view matrix has to agree with the copied placement, whether it was taken over or worked
    // out again.
    EXPECT_TRUE(MatricesNear(source->GetWorldToCameraMatrix(), copy->GetWorldToCameraMatrix(), 1e-5f));
    EXPECT_EQ(35.0f, copy->GetFieldOfView());
    EXPECT_TRUE(copy->GetOrthographic());
    EXPECT_EQ(3.0f, copy->GetOrthographicSize());
    EXPECT_EQ(0xF0u, copy->GetCullingMask());
    EXPECT_EQ(300, copy->GetTargetTextureID());
    EXPECT_EQ(4u, copy->GetClearFlags());
    EXPECT_EQ(7.0f, copy->GetDepth());
    EXPECT_EQ(1.75f, copy->GetAspect());
    EXPECT_FALSE(copy->IsImplicitAspect());
    EXPECT_TRUE(copy->GetLayerCullSpherical());
    EXPECT_TRUE(MatricesNear(culling, copy->GetCullingMatrix(), 0)) << "an explicit culling matrix stays explicit";
    EXPECT_EQ(77, copy->GetReplacementShaderID());
    EXPECT_STREQ("RenderType", copy->GetReplacementTag().c_str());
    EXPECT_TRUE(MatricesNear(source->GetProjectionMatrix(), copy->GetProjectionMatrix(), 0));

    // Not copied: what is being rendered into and the callbacks.
    EXPECT_EQ(0, copy->GetCurrentTargetID());
    EXPECT_TRUE(copy->GetRenderCallbacks().empty());
}

TEST_F(CameraLifecycleTest, RenderCallbacksAreListedOnceAndRunByStageInOrder)
{
    Camera* camera = MakeCamera();
    // Entries are compared by the address of the user data and not by its text, so each label is
    // one array used throughout.
    char a[] = "a", b[] = "b", c[] = "c";
    camera->AddRenderCallback(RecordCall, a, 0);
    camera->AddRenderCallback(RecordCall, b, 1);
    camera->AddRenderCallback(RecordCall, a, 0);
    camera->AddRenderCallback(nullptr, c, 0);
    camera->AddRenderCallback(OtherCall, a, 0);
    camera->AddRenderCallback(RecordCall, c, 0);
    camera->AddRenderCallback(RecordCall, a, 2);
    // Seven calls leave five entries: a, b, other a, c, and a once more, which counts as new
    // because its stage is 2.
    EXPECT_EQ(5u, camera->GetRenderCallbacks().size()) << "the repeat and the null callback are not listed";

    s_Calls.clear();
    camera->InvokeStageCallbacks(0);
    // Stage 0 runs in the order of adding; b at stage 1 and the second a at stage 2 are passed
    // over.
    EXPECT_EQ((std::vector<std::string>{"a", "other a", "c"}), s_Calls);

    // Only an entry equal in all three fields goes, and the rest keep their order.
    camera->RemoveRenderCallback(RecordCall, a, 1);
    // Neither removal matches an entry in full: a is listed at stages 0 and 2 but not 1, and
    // OtherCall is listed with a but not with b.
    camera->RemoveRenderCallback(OtherCall, b, 0);
    EXPECT_EQ(5u, camera->GetRenderCallbacks().size());
    camera->RemoveRenderCallback(OtherCall, a, 0);
    s_Calls.clear();
    camera->InvokeStageCallbacks(0);
    camera->InvokeStageCallbacks(2);
    camera->InvokeStageCallbacks(1);
    // Stage 0 gives a and c, stage 2 gives a, and stage 1 gives b, following the order of the
    // three calls.
    EXPECT_EQ((std::vector<std::string>{"a", "c", "a", "b"}), s_Calls);
}

TEST_F(CameraLifecycleTest, TheCullingIdentityIsTheMaskTheIdAndAFalseFlagAndLeavesTheCallersWord)
{
    // No layer, one single layer and all layers.
    const uint32_t masks[] = {0u, 1u << 5, 0xFFFFFFFFu};
    for (uint32_t mask : masks)
    {
        Camera* camera = MakeCamera();
        camera->SetCullingMask(mask);
        CullingRendererSource record;
        // The record starts with wrong values in each field, so a field that GetCullingIdentity
        // failed to write would show. The word is the one that must survive.
        record.word = 77;
        record.cullingMask = 0x12345678u;
        record.cameraInstanceID = -9;
        record.customRendererLists = 1;
        camera->GetCullingIdentity(record);
        EXPECT_EQ(77u, record.word) << mask;
        EXPECT_EQ(mask, record.cullingMask);
        EXPECT_EQ(camera->GetInstanceID(), record.cameraInstanceID);
        EXPECT_EQ(0u, record.customRendererLists);
    }
}

namespace
{
    // Records which camera the hook was called with, so a call for the wrong camera fails as well
    // as a missing one.
    std::vector<int32_t> s_EffectRegistrations;
    void RecordEffectRegistration(Camera& camera) { s_EffectRegistrations.push_back(camera.GetInstanceID()); }
}

TEST_F(CameraLifecycleTest, LoadingReSortsAListedCameraUnlessReadFromDiskAndTakesScriptEffectsWhenMadeByCode)
{
    Camera* front = MakeCamera();
    Camera* back = MakeCamera();
    front->SetDepth(1.0f);
    back->SetDepth(2.0f);
    // A registry of its own, without the cameras other tests left behind.
    DestroyCameraRegistry();
    CameraRegistry& registry = GetCameraRegistry();
    registry.AddCamera(front);
    registry.AddCamera(back);
    // Builds a new copy on each call, so it shows the registry's order at that moment.
    auto screen = [&]() { return std::vector<int32_t>(registry.GetScreenCameras().begin(), registry.GetScreenCameras().end()); };
    // The lower depth comes first: front has 1 and back has 2.
    const std::vector<int32_t> ordered = {front->GetInstanceID(), back->GetInstanceID()};
    Camera::SetImageEffectRegistration(RecordEffectRegistration);

    struct Case
    {
        int32_t mode;
        bool resorted;
        bool effectsRegistered;
    };
    // Of these modes, loading from disk alone leaves the camera where it is, and creation by code
    // alone calls the hook.
    const Case cases[] = {
        {kDidLoadFromDisk, false, false},
        {kDefaultAwake, true, false},
        {kInstantiateOrCreateFromCodeAwake, true, true},
        {kActivateAwake, true, false},
    };
    for (const Case& c : cases)
    {
        // A target texture given without the setter that re-lists the camera.
        front->SetTargetTextureID(300);
        s_EffectRegistrations.clear();
        CallOnLoaded(*front, c.mode);
        // Sorted again, front moves to the texture cameras and leaves back alone on the screen
        // list. Otherwise both are still listed there, although front now has a texture.
        const std::vector<int32_t> expected = c.resorted ? std::vector<int32_t>{back->GetInstanceID()} : ordered;
        EXPECT_EQ(expected, screen()) << c.mode;
        EXPECT_EQ(c.resorted ? 1u : 0u, registry.GetTextureCameras().size()) << c.mode;
        EXPECT_EQ(c.effectsRegistered ? std::vector<int32_t>{front->GetInstanceID()} : std::vector<int32_t>{}, s_EffectRegistrations) << c.mode;
        // Back as it was.
        front->SetTargetTextureID(0);
        // Clearing the texture doesn't move the camera back by itself, so it is added again before
        // the next case.
        registry.AddCamera(front);
        ASSERT_EQ(ordered, screen());
    }
    // The hook and the registry are shared with the other tests, so both are put away here.
    Camera::SetImageEffectRegistration(nullptr);
    DestroyCameraRegistry();
}
