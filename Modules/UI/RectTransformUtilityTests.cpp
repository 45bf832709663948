// Screen-point tests against rectangles (with and without a camera) and pixel snapping on
// pixel-perfect canvases; and the default UI materials.
#include "Modules/UI/DefaultUIMaterials.h"
#include "Modules/UI/RectTransformUtility.h"
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

namespace
{
// The camera test's point (320, 240) is the centre of this screen, so its ray leaves along the
// camera's own view axis and the camera's x and y alone decide which spot it meets.
void CameraScreen(int32_t* width, int32_t* height)
{
    *width = 640;
    *height = 480;
}

// SetUp installs the screen size query that camera rays depend on, and TearDown clears it so that
// the fixed size does not carry over into tests outside this fixture.
class RectTransformUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override { SetCameraScreenSizeQuery(CameraScreen); }
    void TearDown() override { SetCameraScreenSizeQuery(nullptr); }

    // A rect transform whose rectangle is (x, y, w, h) in its own space, under the parent.
    RectTransform* MakeRect(float x, float y, float w, float h, GameObject* parent = nullptr)
    {
        // The cast is unchecked: it relies on the scene giving each object it makes a
        // RectTransform.
        RectTransform* rect = static_cast<RectTransform*>(scene.MakeObject("Rect", parent)->GetTransform());
        // With both anchors on the same point the parent's size adds nothing, so the size delta is
        // the whole size.
        rect->SetAnchorMin(Vector2f(0.5f, 0.5f));
        rect->SetAnchorMax(Vector2f(0.5f, 0.5f));
        rect->SetSizeDelta(Vector2f(w, h));
        // A rectangle starts at minus pivot times size, so the pivot is solved backwards from the
        // wanted start: x 0.4 with width 10.2 gives about -0.039, and 0.039 * 10.2 is 0.4 again.
        // Width and height must not be zero.
        rect->SetPivot(Vector2f(-x / w, -y / h));
        rect->SetAnchoredPosition(Vector2f(0, 0));
        return rect;
    }

    // A pixel-perfect overlay root at the scale factor, its rectangle starting at (0, 0).
    Canvas* MakePixelCanvas(float scale, int32_t mode = kRenderModeScreenSpaceOverlay, bool pixelPerfect = true)
    {
        Canvas* canvas = scene.MakeCanvas("Canvas", mode);
        canvas->SetScaleFactor(scale);
        canvas->SetPixelPerfect(pixelPerfect);
        canvas->GetRectTransform()->SetPivot(Vector2f(0, 0));
        return canvas;
    }

    UIScene scene;
};
}

TEST_F(RectTransformUtilityTest, ScreenPointsWithoutACameraCompareXAndYOnly)
{
    RectTransform* rect = MakeRect(0, 0, 100, 50);
    ASSERT_EQ(Rectf(0, 0, 100, 50), rect->GetRect());
    rect->SetLocalPosition(Vector3f(0, 0, 7)); // z plays no part
    // Points on an edge or a corner count as inside, as (0, 10) and (100, 50) do, while 0.001
    // below the bottom edge is already outside.
    const struct
    {
        Vector2f point;
        bool contained;
    } cases[] = {
        {Vector2f(50, 25), true}, {Vector2f(0, 10), true}, {Vector2f(100, 50), true}, {Vector2f(101, 25), false},
        {Vector2f(50, -0.001f), false}, {Vector2f(-50, 25), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.contained, RectangleContainsScreenPoint(c.point, rect, nullptr)) << c.point.x << ", " << c.point.y;
    // A null rectangle contains nothing, even for a point that was inside a moment ago.
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(50, 25), nullptr, nullptr));

    // A turned rectangle: the crossing rule follows its corners, not its bounding box.
    rect->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.3826834f, 0.9238795f)); // 45 degrees about z
    // Turned about the origin, the corners are near (0, 0), (70.7, 70.7), (35.4, 106.1) and
    // (-35.4, 35.4). In the rectangle's own axes (10, 20) is about (21.2, 7.1), inside. (60, 5) is
    // about (46, -38.9), outside, though the bounding box holds it.
    rect->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_TRUE(RectangleContainsScreenPoint(Vector2f(10, 20), rect, nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(Vector2f(60, 5), rect, nullptr));

    // The last point is nearest to the corner (2, 2) rather than to the inside of an edge: 3
    // across and 4 up give a distance of 5.
    const Vector2f square[4] = {Vector2f(0, 0), Vector2f(0, 2), Vector2f(2, 2), Vector2f(2, 0)};
    EXPECT_EQ(0.0f, PointToQuadDistance2D(square, Vector2f(1, 1)));
    EXPECT_EQ(1.0f, PointToQuadDistance2D(square, Vector2f(3, 1)));
    EXPECT_EQ(5.0f, PointToQuadDistance2D(square, Vector2f(5, 6)));
}

TEST_F(RectTransformUtilityTest, WithACameraTheRayMustMeetOneOfTheTwoTriangles)
{
    RectTransform* rect = MakeRect(0, 0, 100, 50);
    Camera* camera = scene.Add<Camera>(scene.MakeObject("Camera"));
    // The diagonal runs from (0, 0) to (100, 50). The first ray meets it exactly, where a gap
    // between the triangles would show. At x 10 it is at height 5, so 40 lies above it; at x 90 it
    // is at 45, so 10 lies below.
    const struct
    {
        const char* name;
        Vector3f cameraPosition;
        bool contained;
    } cases[] = {
        {"through the diagonal", Vector3f(50, 25, -10), true},
        {"through the upper-left triangle", Vector3f(10, 40, -10), true},
        {"through the lower-right triangle", Vector3f(90, 10, -10), true},
        {"beside it", Vector3f(200, 25, -10), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera->GetGameObjectPtr()->GetTransform()->SetPosition(c.cameraPosition);
        EXPECT_EQ(c.contained, RectangleContainsScreenPoint(Vector2f(320, 240), rect, camera));
    }
}

TEST_F(RectTransformUtilityTest, PointsSnapToThePixelGridOfAPixelPerfectCanvas)
{
    // Scale 2 puts the grid at half units: 10.3 becomes 20.6 pixels, rounds to 21 and returns as
    // 10.5, while 4.74 becomes 9.48, rounds to 9 and returns as 4.5. Halves go towards positive
    // infinity, so -0.25, which is -0.5 pixels, gives 0 and not -0.5.
    const struct
    {
        const char* name;
        int32_t mode;
        bool pixelPerfect;
        Vector2f point;
        Vector2f snapped;
    } cases[] = {
        {"up and down at scale 2", kRenderModeScreenSpaceOverlay, true, Vector2f(10.3f, 4.74f), Vector2f(10.5f, 4.5f)},
        {"down and up at scale 2", kRenderModeScreenSpaceOverlay, true, Vector2f(10.2f, 4.76f), Vector2f(10.0f, 5.0f)},
        {"half a pixel rounds up", kRenderModeScreenSpaceOverlay, true, Vector2f(0.25f, -0.25f), Vector2f(0.5f, 0.0f)},
        {"a world canvas", kRenderModeWorldSpace, true, Vector2f(10.3f, 4.74f), Vector2f(10.3f, 4.74f)},
        {"not pixel perfect", kRenderModeScreenSpaceOverlay, false, Vector2f(10.3f, 4.74f), Vector2f(10.3f, 4.74f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas* canvas = MakePixelCanvas(2.0f, c.mode, c.pixelPerfect);
        Transform* element = scene.MakeObject("Element", canvas->GetGameObjectPtr())->GetTransform();
        const Vector2f result = PixelAdjustPoint(c.point, element, canvas);
        EXPECT_FLOAT_EQ(c.snapped.x, result.x);
        EXPECT_FLOAT_EQ(c.snapped.y, result.y);
        // Without an element or without a canvas there is no grid to snap to, and the point comes
        // back exactly as given.
        EXPECT_EQ(c.point, PixelAdjustPoint(c.point, nullptr, canvas));
        EXPECT_EQ(c.point, PixelAdjustPoint(c.point, element, nullptr));
    }

    // Through the element's own transform: snapped in the canvas's space, brought back.
    Canvas* canvas = MakePixelCanvas(1.0f);
    Transform* element = scene.MakeObject("Moved", canvas->GetGameObjectPtr())->GetTransform();
    element->SetLocalPosition(Vector3f(0.25f, 0, 0));
    element->SetLocalScale(Vector3f(2, 2, 1));
    const Vector2f result = PixelAdjustPoint(Vector2f(1.0f, 1.0f), element, canvas); // 2.25, 2 on the canvas
    // On the canvas x is 1 * 2 + 0.25 = 2.25, which snaps to 2 and returns as (2 - 0.25) / 2 =
    // 0.875. Snapping in the element's own space would have left it at 1.
    EXPECT_FLOAT_EQ(0.875f, result.x);
    EXPECT_FLOAT_EQ(1.0f, result.y);
}

TEST_F(RectTransformUtilityTest, RectanglesSnapEdgeByEdge)
{
    EXPECT_EQ(Rectf(0, 0, 0, 0), PixelAdjustRect(nullptr, nullptr));
    Canvas* canvas = MakePixelCanvas(1.0f);
    RectTransform* rect = MakeRect(0.4f, 0.6f, 10.2f, 9.7f, canvas->GetGameObjectPtr());
    const Rectf before = rect->GetRect();
    EXPECT_NEAR(0.4f, before.x, 1e-5f);
    EXPECT_NEAR(0.6f, before.y, 1e-5f);
    const Rectf snapped = PixelAdjustRect(rect, canvas);
    // The edges 0.4 and 10.6 round to 0 and 11, and 0.6 and 10.3 round to 1 and 10, which makes
    // the size 11 by 9. Rounding the size 10.2 by 9.7 directly would give 10 by 10.
    EXPECT_EQ(Rectf(0, 1, 11, 9), snapped);
    canvas->SetPixelPerfect(false);
    EXPECT_EQ(before, PixelAdjustRect(rect, canvas)) << "unchanged off the pixel grid";
    EXPECT_EQ(before, PixelAdjustRect(rect, nullptr));
}

namespace
{
// The pipeline's callbacks are plain functions without a context argument, so the material reaches
// them through this static. The test sets it before it registers the pipeline.
Material* s_PipelineMaterial = nullptr;
// Kinds other than the default UI material get null, which is how the test makes the ETC1 getter
// fall back on its own material.
Material* PipelineMaterial(DefaultMaterialKind kind) { return kind == kDefaultUIMaterial ? s_PipelineMaterial : nullptr; }
bool PipelineActive() { return true; }
}

TEST(DefaultUIMaterials, MadeOnceNamedAndOverriddenByARenderPipeline)
{
    EnsureUIClasses();
    TestShaders shaders;
    // Drops whatever an earlier test left in the cache, so that the first getter call below has to
    // make the material.
    ForgetDefaultCanvasMaterialsForTests();
    Material* material = GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(material, GetDefaultCanvasMaterial());
    EXPECT_STREQ(kDefaultUIMaterialName, material->GetName());
    Material* etc1 = GetETC1SupportedCanvasMaterial();
    ASSERT_NE(nullptr, etc1);
    EXPECT_NE(material, etc1);
    EXPECT_STREQ(kETC1UIMaterialName, etc1->GetName());

    // A pipeline's material wins while the pipeline stands, without touching the cache.
    TestShaderRecipe recipe;
    s_PipelineMaterial = shaders.MakeMaterial(shaders.MakeShader("Pipeline/UI", recipe), "Pipeline UI");
    const ScriptableRenderPipelineFunctions pipeline = {nullptr, PipelineActive, PipelineMaterial, nullptr};
    SetScriptableRenderPipelineFunctions(&pipeline);
    EXPECT_EQ(s_PipelineMaterial, GetDefaultCanvasMaterial());
    EXPECT_EQ(etc1, GetETC1SupportedCanvasMaterial()) << "the pipeline has no ETC1 material";
    SetScriptableRenderPipelineFunctions(nullptr);
    // The same pointer as before the pipeline shows that the override did not replace the cached
    // material.
    EXPECT_EQ(material, GetDefaultCanvasMaterial());

    // A default material destroyed by someone else is made again, not handed out dead.
    DestroyObjectHighLevel(material);
    Material* again = GetDefaultCanvasMaterial();
    ASSERT_NE(nullptr, again);
    // The name is compared and not the address, because a new object may occupy the memory of the
    // destroyed one.
    EXPECT_STREQ(kDefaultUIMaterialName, again->GetName());
    DestroyObjectHighLevel(again);
    DestroyObjectHighLevel(etc1);
    // The cache is emptied after both materials are destroyed, so that later tests start without
    // them.
    ForgetDefaultCanvasMaterialsForTests();
    s_PipelineMaterial = nullptr;
}
