/*
 * Checks how nested clips, the GUI matrix and the input event act on each other. The fixture opens
 * a GUI pass with the mouse at (30, 40); a test then pushes clips or sets a matrix and reads back
 * either the state's rectangles or the event, whose mouse position is rewritten in place. Because
 * of that rewriting, the expected numbers depend on the order of pushes, pops and matrix changes
 * before them. Error paths are checked through captured log messages, so a capture has to exist
 * before the call that logs.
 */
#include "Modules/IMGUI/GUIClipState.h"

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Uses EXPECT rather than ASSERT, so one wrong component does not hide the other three. Callers in
// a loop need SCOPED_TRACE, because a failure is reported at the lines in here.
void ExpectRect(const Rectf& expected, const Rectf& actual, float epsilon = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, epsilon);
    EXPECT_NEAR(expected.y, actual.y, epsilon);
    EXPECT_NEAR(expected.width, actual.width, epsilon);
    EXPECT_NEAR(expected.height, actual.height, epsilon);
}

class GUIClipStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        event.type = kMouseDown;
        // Every absolute position expected below starts from this point. For example, a clip
        // pushed at (10, 20) turns it into (20, 20).
        event.mousePosition = Vector2f(30, 40);
        event.delta = Vector2f(2, 3);
        clip.BeginOnGUI(event);
    }
    InputEvent event;
    GUIClipState clip;
};
} // namespace

TEST_F(GUIClipStateTest, PushClipsToParent)
{
    struct Case
    {
        const char* name;
        Rectf parent;
        Rectf child;
        Rectf screen;
        // What the cut on the left or top took away, as a negative offset. Without it the child's
        // content would slide along with its cut edge.
        Vector2f scroll;
    };
    // In "top cut" the child starts at 5 - 10 = -5 on the screen while the parent starts at 5. The
    // screen rect therefore begins at 5 and the scroll is -10, which puts the local origin back at
    // -5. A cut on the right or bottom, as in "inside", only shortens the size and leaves the
    // scroll at 0.
    const Case cases[] = {
        {"inside", Rectf(0, 0, 50, 50), Rectf(10, 10, 100, 100), Rectf(10, 10, 40, 40), Vector2f(0, 0)},
        {"left cut", Rectf(0, 0, 50, 50), Rectf(-20, 0, 100, 100), Rectf(0, 0, 50, 50), Vector2f(-20, 0)},
        {"top cut", Rectf(5, 5, 50, 50), Rectf(0, -10, 10, 100), Rectf(5, 5, 10, 50), Vector2f(0, -10)},
        {"fully outside", Rectf(0, 0, 50, 50), Rectf(80, 80, 10, 10), Rectf(80, 80, 0, 0), Vector2f(0, 0)},
        {"parent offset", Rectf(100, 200, 50, 50), Rectf(10, 10, 10, 10), Rectf(110, 210, 10, 10), Vector2f(0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clip.BeginOnGUI(event);
        clip.Push(event, c.parent, Vector2f::zero, Vector2f::zero, false);
        clip.Push(event, c.child, Vector2f::zero, Vector2f::zero, false);
        Rectf top = clip.GetTopmostRect();
        // A child wholly outside its parent must collapse to size 0, since subtracting the edges
        // alone would give a negative size: 50 - 80 = -30.
        EXPECT_GE(top.width, 0.0f);
        EXPECT_GE(top.height, 0.0f);
        if (c.screen.width == 0)
            EXPECT_EQ(0.0f, top.width);
        else
            ExpectRect(c.screen, top);
        // The rect as pushed stays uncut, unlike the topmost rect, which is absolute and clipped.
        ExpectRect(c.child, clip.GetTopRect());
        // The scroll offset shows in where a local point lands.
        Vector2f origin = clip.Unclip(Vector2f::zero);
        EXPECT_NEAR(top.x + c.scroll.x, origin.x, 1e-4f);
        EXPECT_NEAR(top.y + c.scroll.y, origin.y, 1e-4f);
        clip.Pop(event);
        clip.Pop(event);
    }
}

// With no clip pushed, both getters return the large default rect. Each surplus pop logs its own
// error and leaves the count at 0 rather than letting it go below.
TEST_F(GUIClipStateTest, EmptyStackAndPopErrors)
{
    ExpectRect(kGUIClipScreenRect, clip.GetTopRect());
    ExpectRect(kGUIClipScreenRect, clip.GetTopmostRect());
    LogTestCapture capture;
    clip.Pop(event);
    clip.Pop(event);
    EXPECT_EQ(0, clip.GetCount());
    std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ("Invalid GUIClip stack popping", texts[0]);
}

TEST_F(GUIClipStateTest, UnbalancedPushReportedUnlessEventUsedOrIgnored)
{
    struct Case
    {
        int32_t type;
        bool reported;
    };
    // An event that is used or ignored may leave the GUI code before its pops are reached, so
    // leftover clips are expected there and must stay silent.
    const Case cases[] = {{kRepaint, true}, {kMouseDown, true}, {kUsed, false}, {kIgnore, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        clip.BeginOnGUI(event);
        clip.Push(event, Rectf(10, 10, 20, 20), Vector2f::zero, Vector2f::zero, false);
        LogTestCapture capture;
        // Changed only after the push, since the type that matters here is the one EndOnGUI sees.
        event.type = c.type;
        clip.EndOnGUI(event);
        std::vector<std::string> texts = capture.ListenedTexts();
        if (c.reported)
        {
            ASSERT_EQ(1u, texts.size());
            EXPECT_EQ("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)", texts[0]);
            EXPECT_EQ(0, clip.GetCount());
        }
        else
            EXPECT_TRUE(texts.empty());
        // The event gets its absolute mouse values back.
        EXPECT_EQ(Vector2f(30, 40), event.mousePosition);
        EXPECT_EQ(Vector2f(2, 3), event.delta);
        // The event is shared by all cases, so the next one must not begin with the type this one
        // ended on.
        event.type = kMouseDown;
    }
}

TEST_F(GUIClipStateTest, SingularMatrixKeepsTheOldOne)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    clip.SetMatrix(event, scale);
    Matrix4x4f flat;
    // A zero scale on any axis makes the determinant 0, so there is no inverse to map the mouse
    // back with.
    flat.SetScale(Vector3f(1, 1, 0));
    LogTestCapture capture;
    clip.SetMatrix(event, flat);
    std::vector<std::string> texts = capture.ListenedTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?", texts[0]);
    // Compared with tolerance 0: the earlier matrix has to survive untouched, and the scale of 2
    // taken from it as well.
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(scale, clip.GetMatrix(), 0));
    EXPECT_FLOAT_EQ(2.0f, clip.GetScale());
}

TEST_F(GUIClipStateTest, MousePositionFollowsClipAndMatrix)
{
    clip.Push(event, Rectf(10, 20, 100, 100), Vector2f(0, 0), Vector2f::zero, false);
    EXPECT_EQ(Vector2f(20, 20), event.mousePosition);
    EXPECT_TRUE(clip.GetEnabled());
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    clip.SetMatrix(event, scale);
    // Absolute (30, 40) through the inverse matrix is (15, 20), then the clip origin comes off.
    EXPECT_NEAR(5.0f, event.mousePosition.x, 1e-4f);
    EXPECT_NEAR(0.0f, event.mousePosition.y, 1e-4f);
    clip.Pop(event);
    // The matrix still scales by 2, so the mouse is at (15, 20) in GUI space, far from a clip that
    // spans 100 to 110 on both axes.
    clip.Push(event, Rectf(100, 100, 10, 10), Vector2f::zero, Vector2f::zero, false);
    EXPECT_FALSE(clip.GetEnabled());
}

// A wheel event's delta is an amount of scrolling, not a distance between two mouse positions, so
// moving into a clip shifts the position but must not touch the delta.
TEST_F(GUIClipStateTest, ScrollWheelKeepsItsDelta)
{
    InputEvent wheel;
    wheel.type = kScrollWheel;
    wheel.mousePosition = Vector2f(50, 50);
    wheel.delta = Vector2f(0, 3);
    clip.BeginOnGUI(wheel);
    clip.Push(wheel, Rectf(10, 10, 100, 100), Vector2f::zero, Vector2f::zero, false);
    EXPECT_EQ(Vector2f(40, 40), wheel.mousePosition);
    EXPECT_EQ(Vector2f(0, 3), wheel.delta);
}

TEST_F(GUIClipStateTest, VisibleRectOfNestedClip)
{
    clip.Push(event, Rectf(0, 0, 50, 50), Vector2f::zero, Vector2f::zero, false);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(-5, 0), Vector2f::zero, false);
    // The child's screen rect is (10, 10, 40, 40) with scroll -5: visible is its own local area.
    ExpectRect(Rectf(5, 0, 40, 40), clip.GetVisibleRect());
    // Inside the second clip, local 60 lands at 10 - 5 + 60 = 65 across and 10 + 60 = 70 down.
    // Both are past the screen edge at 50, so nothing is visible.
    clip.Push(event, Rectf(60, 60, 10, 10), Vector2f::zero, Vector2f::zero, false);
    ExpectRect(Rectf(0, 0, 0, 0), clip.GetVisibleRect());
}

TEST_F(GUIClipStateTest, ClipUndoesUnclipOverRandomMatrices)
{
    // The fixed seed repeats the same sequence on each run, so the iteration number printed with a
    // failure is enough to find it again.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::uniform_real_distribution<float> position(-200.0f, 200.0f);
    for (int iteration = 0; iteration < 200; ++iteration)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // Affine 2D part plus translation, kept well away from singular.
        m.Get(0, 0) = value(random) + (value(random) > 0 ? 4.0f : -4.0f);
        m.Get(0, 1) = value(random);
        m.Get(1, 0) = value(random);
        m.Get(1, 1) = value(random) + (value(random) > 0 ? 4.0f : -4.0f);
        m.Get(0, 3) = position(random);
        m.Get(1, 3) = position(random);
        clip.BeginOnGUI(event);
        clip.SetMatrix(event, m);
        // Cycles through no clip, one clip and two nested clips, so the round trip is also checked
        // on an empty stack.
        int depth = iteration % 3;
        for (int d = 0; d < depth; ++d)
            clip.Push(event, Rectf(position(random), position(random), 300, 300), Vector2f(value(random), value(random)), Vector2f::zero, false);
        Vector2f p(position(random), position(random));
        Vector2f back = clip.Clip(clip.Unclip(p));
        // The tolerance is wider than elsewhere because coordinates in the hundreds pass through a
        // matrix and its inverse in single precision.
        EXPECT_NEAR(p.x, back.x, 1e-2f) << iteration;
        EXPECT_NEAR(p.y, back.y, 1e-2f) << iteration;
        Vector2f windowBack = clip.ClipToWindow(clip.UnclipToWindow(p));
        EXPECT_NEAR(p.x, windowBack.x, 1e-2f) << iteration;
        EXPECT_NEAR(p.y, windowBack.y, 1e-2f) << iteration;
    }
}

TEST_F(GUIClipStateTest, RectConversionKeepsCornerOrder)
{
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(-1, 1, 1));
    clip.SetMatrix(event, mirror);
    Rectf r = clip.Unclip(Rectf(10, 10, 20, 5));
    // The corners (10, 10) and (30, 15) map to (-10, 10) and (-30, 15). They are not sorted
    // afterwards, so the width comes out as -30 + 10 = -20.
    ExpectRect(Rectf(-10, 10, -20, 5), r);
}

TEST_F(GUIClipStateTest, ResetOffsetUndoesMatrixScaleAndTranslation)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = 2;
    m.Get(1, 1) = 2;
    m.Get(0, 3) = 10;
    m.Get(1, 3) = 20;
    clip.SetMatrix(event, m);
    clip.Push(event, Rectf(0, 0, 100, 100), Vector2f::zero, Vector2f::zero, true);
    Rectf top = clip.GetTopmostRect();
    EXPECT_NEAR(25.0f, top.x, 1e-3f);
    // The pushed width of 100 divided by the matrix scale of 2.
    EXPECT_NEAR(50.0f, top.width, 1e-3f);
}

TEST_F(GUIClipStateTest, RepaintSetupOnlyForRepaint)
{
    // Static so that the lambda can reach it without a capture; a capturing lambda would not
    // convert to the plain function pointer. It outlives the test, hence the separate reset to 0.
    static int calls;
    calls = 0;
    GUIClipState::SetRepaintSetup([](const GUIClipState&, const GUIClipRecord&, const InputEvent&) { ++calls; });
    clip.Push(event, Rectf(0, 0, 10, 10), Vector2f::zero, Vector2f::zero, false);
    event.type = kLayout;
    clip.Apply(event);
    // Covers the push as well, which ran with a mouse-down event.
    EXPECT_EQ(0, calls);
    event.type = kRepaint;
    clip.Apply(event);
    EXPECT_EQ(1, calls);
    // The callback is shared by all clip states, so leaving it installed would carry it into later
    // tests.
    GUIClipState::SetRepaintSetup(nullptr);
}
