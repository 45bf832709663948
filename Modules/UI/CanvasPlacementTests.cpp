// Canvas placement: overlay canvases cover their display, camera canvases their camera's view at
// the plane distance; only what differs by more than 10 ULPs is rewritten.
#include "Modules/UI/UIComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The main screen is 1920 x 1080; the display list has two entries, display 1 is 800 x 600.
int32_t TwoDisplays() { return 2; }
// Displays other than 1 answer with -1, -1, so a lookup that should have gone to the main screen
// shows up as a wrong size.
Vector2f DisplaySize(int32_t display) { return display == 1 ? Vector2f(800, 600) : Vector2f(-1, -1); }
Vector2f MainScreen() { return Vector2f(1920, 1080); }
const RenderingDisplaySizeFunctions kTestDisplays = {TwoDisplays, DisplaySize, MainScreen};

// Cameras render into a 640 x 600 screen.
void CameraScreen(int32_t* width, int32_t* height)
{
    *width = 640;
    *height = 600;
}

float StepUlps(float value, int32_t steps)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    bits += steps;
    std::memcpy(&value, &bits, 4);
    return value;
}

class CanvasPlacement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetRenderingDisplaySizeFunctionsForTests(&kTestDisplays);
        SetCameraScreenSizeQuery(CameraScreen);
    }
    // Both hooks are global, so they are reset for the tests that follow. The scene is a member
    // and is destroyed after this has run.
    void TearDown() override
    {
        SetRenderingDisplaySizeFunctionsForTests(nullptr);
        SetCameraScreenSizeQuery(nullptr);
    }

    Camera* MakeCamera(const char* name, GameObject* parent = nullptr)
    {
        Camera* camera = scene.Add<Camera>(scene.MakeObject(name, parent));
        return camera;
    }

    static RectTransform& RectOf(Canvas* canvas) { return *canvas->GetRectTransform(); }

    UIScene scene;
};

// Compares exactly, so a kept value that is a few ULPs off cannot pass for the rewritten one. Only
// -0.0 and 0.0 count as equal.
void ExpectVector(const Vector2f& expected, const Vector2f& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
}

// Checks size, pivot, anchors, position, scale and rotation for displays inside and outside the
// list, and for a camera canvas that has no camera and is therefore placed on its display.
TEST_F(CanvasPlacement, AnOverlayCanvasCoversItsDisplay)
{
    const struct
    {
        const char* name;
        int32_t mode;
        int8_t display;
        float scale;
        Vector2f screen;
    } cases[] = {
        {"the main screen at scale 2", kRenderModeScreenSpaceOverlay, 0, 2.0f, Vector2f(1920, 1080)},
        {"display 1", kRenderModeScreenSpaceOverlay, 1, 1.0f, Vector2f(800, 600)},
        {"a display beyond the list", kRenderModeScreenSpaceOverlay, 2, 1.0f, Vector2f(1920, 1080)},
        {"a negative display", kRenderModeScreenSpaceOverlay, -1, 4.0f, Vector2f(1920, 1080)},
        {"a camera canvas without a camera", kRenderModeScreenSpaceCamera, 1, 1.0f, Vector2f(800, 600)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas* canvas = scene.MakeCanvas(c.name, c.mode);
        RectTransform& rt = RectOf(canvas);
        // The pivot, anchors and rotation start out wrong, so the checks below pass only if
        // placement writes them.
        rt.SetPivot(Vector2f(0, 1));
        rt.SetAnchorMax(Vector2f(1, 1));
        rt.SetLocalRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
        canvas->m_TargetDisplay = c.display;
        canvas->SetScaleFactor(c.scale);
        canvas->UpdateCanvasRectTransform(false);

        // At scale 2 the 1920 x 1080 screen gives a size delta of 960 x 540, while the world
        // position stays at the pixel centre, 960, 540.
        ExpectVector(Vector2f(c.screen.x / c.scale, c.screen.y / c.scale), rt.GetSizeDelta());
        ExpectVector(Vector2f(0.5f, 0.5f), rt.GetPivot());
        ExpectVector(Vector2f(0, 0), rt.GetAnchorMin());
        ExpectVector(Vector2f(0, 0), rt.GetAnchorMax());
        ExpectNear(Vector3f(c.screen.x / 2, c.screen.y / 2, 0), rt.GetPosition(), 1e-3f);
        ExpectNear(Vector3f(c.scale, c.scale, c.scale), rt.GetLossyScale(), 1e-5f);
        const Quaternionf rotation = rt.GetRotation();
        // A quaternion and its negative are the same rotation, so the sign of w is ignored.
        EXPECT_NEAR(1.0f, std::fabs(rotation.w), 1e-6f);
        // The pixel rectangle is in screen pixels, so the scale factor does not change it.
        const Rectf pixels = canvas->GetPixelRect();
        EXPECT_EQ(Rectf(0, 0, c.screen.x, c.screen.y), pixels);
    }
}

// Puts values just inside and just outside the 10 ULP limit on a canvas that is already placed and
// checks which ones a second placement rewrites. 0.5000001 is stored two steps above 0.5, so it
// stays.
TEST_F(CanvasPlacement, ValuesWithinTenULPsAreLeftAlone)
{
    const struct
    {
        const char* name;
        Vector2f pivot;
        Vector2f size;
        Vector2f anchorMin;
        // When a flag is false, the value is expected to return to what placement writes: pivot
        // 0.5, size 1920 x 1080, anchor 0.
        bool pivotKept;
        bool sizeKept;
        bool anchorKept;
    } cases[] = {
        {"9 ULPs", Vector2f(0.5f, StepUlps(0.5f, 9)), Vector2f(StepUlps(1920, 9), 1080), Vector2f(StepUlps(0.0f, 9), 0), true, true, true},
        {"9 ULPs below", Vector2f(StepUlps(0.5f, -9), 0.5f), Vector2f(1920, StepUlps(1080, -9)), Vector2f(0, StepUlps(0.0f, 9)), true, true, true},
        {"11 ULPs", Vector2f(0.5f, StepUlps(0.5f, 11)), Vector2f(StepUlps(1920, 11), 1080), Vector2f(StepUlps(0.0f, 11), 0), false, false, false},
        {"0.5000001", Vector2f(0.5f, 0.5000001f), Vector2f(1920, 1080), Vector2f(0, 0), true, true, true},
        {"a negative pivot", Vector2f(-0.5f, 0.5f), Vector2f(1920, 1080), Vector2f(-0.0f, 0), false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas* canvas = scene.MakeCanvas(c.name, kRenderModeScreenSpaceOverlay);
        RectTransform& rt = RectOf(canvas);
        canvas->UpdateCanvasRectTransform(false);
        // Through a far value first: the setters themselves ignore values within 10 ULPs.
        rt.SetPivot(Vector2f(0.2f, 0.2f));
        rt.SetPivot(c.pivot);
        rt.SetSizeDelta(Vector2f(1, 1));
        rt.SetSizeDelta(c.size);
        rt.SetAnchorMin(Vector2f(1, 1));
        rt.SetAnchorMin(c.anchorMin);
        // Confirms that the setters stored the slightly different values; otherwise a kept value
        // would prove nothing about placement.
        ASSERT_EQ(c.pivot.y, rt.GetPivot().y);
        ASSERT_EQ(c.size.x, rt.GetSizeDelta().x);
        canvas->UpdateCanvasRectTransform(false);
        ExpectVector(c.pivotKept ? c.pivot : Vector2f(0.5f, 0.5f), rt.GetPivot());
        ExpectVector(c.sizeKept ? c.size : Vector2f(1920, 1080), rt.GetSizeDelta());
        ExpectVector(c.anchorKept ? c.anchorMin : Vector2f(0, 0), rt.GetAnchorMin());
    }
}

// A second placement of an unchanged canvas has to be silent with either value of the alignment
// flag, which an overlay canvas does not use.
TEST_F(CanvasPlacement, AnUnchangedScreenSendsNoDimensionMessages)
{
    RecordMessageOnRecorders(kRectTransformDimensionsChange);
    Canvas* canvas = scene.MakeCanvas("Canvas", kRenderModeScreenSpaceOverlay);
    AddRecorder(canvas->GetGameObjectPtr(), "canvas");
    canvas->UpdateCanvasRectTransform(false);
    // The first placement may resize the canvas and send messages, so counting starts after it.
    SceneTestLog().clear();
    canvas->UpdateCanvasRectTransform(false);
    canvas->UpdateCanvasRectTransform(true);
    EXPECT_TRUE(SceneTestLog().empty());
    // No placement call follows here: setting the scale factor is itself expected to resize the
    // canvas.
    canvas->SetScaleFactor(2.0f);
    EXPECT_FALSE(SceneTestLog().empty()) << "a new scale factor resizes the canvas";
    SceneTestLog().clear();
}

// Checks the world scale per pixel and the alignment for both projections, for a scale factor of 2
// and for a view without height.
TEST_F(CanvasPlacement, ACameraCanvasFillsItsCamerasViewAtThePlaneDistance)
{
    // Repeats the float and double steps of the placement code in the same order, because the
    // scale is compared exactly below. The result is about 0.192.
    const float fovAngle = 60.0f * 0.5f / 360.0f * 2.0f * 3.1415927f;
    const float perspective = float(2.0 * 100.0 * std::tan(double(fovAngle))) / 600.0f;
    const struct
    {
        const char* name;
        bool orthographic;
        float orthographicSize;
        Rectf viewport;
        float scale;
        float worldScale;
        Vector2f size;
    } cases[] = {
        {"orthographic of size 5 over 600 pixels", true, 5.0f, Rectf(0, 0, 1, 1), 1.0f, 10.0f / 600.0f, Vector2f(640, 600)},
        {"orthographic at scale 2", true, 5.0f, Rectf(0, 0, 1, 1), 2.0f, 2.0f * 10.0f / 600.0f, Vector2f(320, 300)},
        {"perspective of 60 degrees", false, 5.0f, Rectf(0, 0, 1, 1), 1.0f, perspective, Vector2f(640, 600)},
        {"a view of height 0", false, 5.0f, Rectf(0, 0, 1, 0), 3.0f, 3.0f, Vector2f(640.0f / 3.0f, 0)},
    };
    // A new camera and canvas are made for each case, so nothing carries over from the case
    // before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera("Camera");
        camera->SetOrthographic(c.orthographic);
        camera->SetOrthographicSize(c.orthographicSize);
        camera->SetFieldOfView(60.0f);
        camera->SetNormalizedViewportRect(c.viewport);
        Transform* cameraTransform = camera->GetGameObjectPtr()->GetTransform();
        cameraTransform->SetPosition(Vector3f(1, 2, 3));
        // A quarter turn about the y axis, which turns the camera's forward axis from +z to +x.
        cameraTransform->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));

        Canvas* canvas = scene.MakeCanvas(c.name, kRenderModeScreenSpaceCamera);
        canvas->SetWorldCamera(camera->GetInstanceID());
        canvas->m_PlaneDistance = 100.0f;
        canvas->SetScaleFactor(c.scale);
        ASSERT_EQ(kRenderModeScreenSpaceCamera, canvas->GetRenderMode());
        canvas->UpdateCanvasRectTransform(true);
        RectTransform& rt = RectOf(canvas);
        ExpectVector(c.size, rt.GetSizeDelta());
        // Orthographic size 5 over 600 pixels gives 10 / 600, doubled at scale factor 2. With a
        // view of height 0 the scale factor 3 is used as it is.
        EXPECT_EQ(c.worldScale, rt.GetLocalScale().x);
        EXPECT_EQ(c.worldScale, rt.GetLocalScale().z);
        // Aligned: the plane distance along the camera's forward axis (turned to +x), facing as it does.
        ExpectNear(Vector3f(101, 2, 3), rt.GetPosition(), 1e-3f);
        const Quaternionf rotation = rt.GetRotation();
        EXPECT_NEAR(0.7071068f, rotation.y, 1e-6f);
        EXPECT_NEAR(0.7071068f, rotation.w, 1e-6f);
        EXPECT_EQ(camera->ComputePixelRect(true), canvas->GetPixelRect());
    }
}

// The camera hangs two levels below the canvas. Aligning would move the camera along with the
// canvas, so the target would shift again after each call; the size still follows the camera's 640
// x 600 view.
TEST_F(CanvasPlacement, ACanvasCarryingItsOwnCameraIsSizedButNotMoved)
{
    Canvas* canvas = scene.MakeCanvas("Canvas", kRenderModeScreenSpaceCamera);
    Camera* camera = MakeCamera("Camera", scene.MakeObject("Mount", canvas->GetGameObjectPtr()));
    camera->SetOrthographic(true);
    camera->GetGameObjectPtr()->GetTransform()->SetLocalPosition(Vector3f(0, 0, -10));
    canvas->SetWorldCamera(camera->GetInstanceID());
    RectTransform& rt = RectOf(canvas);
    rt.SetPosition(Vector3f(7, 8, 9));
    canvas->UpdateCanvasRectTransform(true);
    // Called directly as well, since the check for a carried camera is inside AlignWithCamera and
    // has to hold for other callers too.
    canvas->AlignWithCamera();
    ExpectVector(Vector2f(640, 600), rt.GetSizeDelta());
    ExpectNear(Vector3f(7, 8, 9), rt.GetPosition(), 1e-4f);
}

// The two canvases are skipped for different reasons: one is a root in world space, the other has
// a parent canvas. The root's size at the end shows that placement did run.
TEST_F(CanvasPlacement, NestedAndWorldCanvasesAreLeftWhereTheyAre)
{
    Canvas* world = scene.MakeCanvas("World", kRenderModeWorldSpace);
    RectTransform& worldRect = RectOf(world);
    worldRect.SetSizeDelta(Vector2f(3, 4));
    worldRect.SetPosition(Vector3f(5, 6, 7));
    Canvas* root = scene.MakeCanvas("Root", kRenderModeScreenSpaceOverlay);
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", root->GetGameObjectPtr()));
    RectTransform& nestedRect = RectOf(nested);
    nestedRect.SetSizeDelta(Vector2f(10, 20));
    nestedRect.SetPivot(Vector2f(0, 0));
    GetUIManager()->PlaceCanvases();
    ExpectVector(Vector2f(3, 4), worldRect.GetSizeDelta());
    ExpectNear(Vector3f(5, 6, 7), worldRect.GetPosition(), 1e-5f);
    ExpectVector(Vector2f(10, 20), nestedRect.GetSizeDelta());
    ExpectVector(Vector2f(0, 0), nestedRect.GetPivot());
    ExpectVector(Vector2f(1920, 1080), RectOf(root).GetSizeDelta());
}

// The holder stands at z = 5, so the canvas needs a local z of -5 to lie on the plane z = 0. The
// parent's offset must not shift the centre either, which stays at half of 1920 x 1080.
TEST_F(CanvasPlacement, AnOverlayCanvasOffItsPlaneUnderAParentIsBroughtBack)
{
    GameObject* holder = scene.MakeObject("Holder");
    holder->GetTransform()->SetPosition(Vector3f(0, 0, 5));
    Canvas* canvas = scene.MakeCanvas("Canvas", kRenderModeScreenSpaceOverlay, holder);
    canvas->UpdateCanvasRectTransform(false);
    EXPECT_NEAR(0.0f, RectOf(canvas).GetPosition().z, 1e-4f);
    ExpectNear(Vector3f(960, 540, 0), RectOf(canvas).GetPosition(), 1e-3f);
}
