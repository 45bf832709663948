// The scripts' immediate-mode layer on the recording device: modes, the primitives they draw, the
// matrix stacks with their messages, matrix loads, invalidation, clears and the viewport.
#include "Runtime/GfxDevice/ScriptGL.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The tests run each function of the layer against a recording device and then compare the text
// lines it logged, or the matrices it holds, with the expected ones. The fixture empties the
// process-wide matrix stacks and binds its device to the thread before a test, and undoes both
// afterwards. Most checks clear the log right before the call under test, so the compared lines
// come from that call alone. Matrix loads are checked by where known corner points land in clip
// space.
typedef std::vector<std::string> Lines;

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

class ScriptGLTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The stacks belong to the process, not to the fixture, so depth left behind by another
        // test would shift the limits checked here.
        ResetMatrixStacks();
        device.shaderActive = true;
        device.GetDynamicGeometryBuffer();
        SetThreadGfxDevice(&device);
        // Cleared last, so nothing recorded during the setup counts; one test requires the call
        // list to be completely empty.
        device.ClearLog();
    }
    void TearDown() override
    {
        // The device is a member of the fixture and dies with it, so the thread must let go of the
        // pointer first.
        SetThreadGfxDevice(nullptr);
        ResetMatrixStacks();
    }

    // Keeps the recorded order and drops unrelated calls, so a test can compare the whole sequence
    // of matrix calls with one list.
    Lines MatrixCalls() const
    {
        Lines out;
        for (const std::string& call : device.calls)
            if (call.find("Matrix") != std::string::npos || call == "InvalidateState")
                out.push_back(call);
        return out;
    }
    // Where the device's current projection and view put a point, in clip space.
    Vector3f Clip(float x, float y) const
    {
        Matrix4x4f viewProjection;
        // The world matrix is left out of the product, so a world transform set by a test does not
        // move the points.
        MultiplyMatrices4x4Scalar(device.GetProjectionMatrix(), device.GetViewMatrix(), viewProjection);
        return viewProjection.MultiplyPoint3(Vector3f(x, y, 0));
    }
    // Counts lines equal to the whole text; a line that merely contains it does not count.
    static size_t Count(const Lines& lines, const char* text) { return size_t(std::count(lines.begin(), lines.end(), std::string(text))); }

    RecordingGfxDevice device;
};

// Compares x and y only, since depth is not what the corner checks are about.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
}
}

TEST_F(ScriptGLTest, BeginMapsTheScriptModesAndRefusesTheOthers)
{
    // Device primitives: 0 triangles, 1 triangle strip, 2 quads, 3 lines, 4 line strip.
    const int32_t expected[] = {-1, 3, 4, -1, 0, 1, -1, 2, -1};
    // The mode is the index into the table: 1, 2, 4, 5 and 7 are accepted, while 0, 3, 6 and 8 are
    // refused.
    for (int32_t mode = 0; mode <= 8; ++mode)
    {
        device.ClearLog();
        EXPECT_EQ(expected[mode], GLModeToPrimitive(mode)) << mode;
        EXPECT_EQ(expected[mode] >= 0, GLBegin(device, mode)) << mode;
        GfxDevice& base = device;
        base.ImmediateEnd();
        // A chunk request shows that a primitive really started. ImmediateEnd runs after refused
        // modes too and must then request nothing.
        const Lines chunks = device.CallsStartingWith("GetChunk");
        EXPECT_EQ(expected[mode] >= 0 ? 1u : 0u, chunks.size()) << mode;
    }
    EXPECT_EQ(-1, GLModeToPrimitive(-7));
}

TEST_F(ScriptGLTest, AQuadBetweenBeginAndEndIsDrawnWithItsVertices)
{
    ASSERT_TRUE(GLBegin(device, 7));
    GfxDevice& base = device;
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
        base.ImmediateVertex(corner[0], corner[1], 0.5f);
    base.ImmediateEnd();
    RecordingDynamicGeometryBuffer& buffer = device.GetRecordingGeometryBuffer();
    ASSERT_EQ(1u, buffer.released.size());
    const RecordingDynamicGeometryBuffer::ReleasedChunk& chunk = buffer.released[0];
    // Four vertices go in and four come out, so the quad reaches the buffer without being expanded
    // into two triangles of six vertices.
    ASSERT_EQ(4 * sizeof(ImmediateVertex), chunk.vertices.size());
    for (int i = 0; i < 4; ++i)
    {
        ImmediateVertex vertex;
        // The released chunk is raw bytes; copying into a local vertex avoids reading it through a
        // pointer of the wrong type or alignment.
        std::memcpy(&vertex, chunk.vertices.data() + i * sizeof(ImmediateVertex), sizeof(vertex));
        EXPECT_EQ(corners[i][0], vertex.vertex.x) << i;
        EXPECT_EQ(corners[i][1], vertex.vertex.y) << i;
        EXPECT_EQ(0.5f, vertex.vertex.z) << i;
    }
    EXPECT_EQ(1u, device.CallsStartingWith("DrawChunk").size());
}

// Each push or pop works on the view, world and projection stacks together, so one refused call
// yields the message three times, once per stack.
TEST_F(ScriptGLTest, StackLimitsAreReportedOncePerStack)
{
    struct Case
    {
        int pushes;
        int pops;
        const char* message;
        size_t times;
    };
    // A reset stack already holds one entry: 15 pushes bring it to 16 without a message and the
    // 16th is refused. After two pushes, two pops succeed and the third is refused.
    const Case cases[] = {
        {15, 15, nullptr, 0},
        {16, 0, "Matrix stack full depth reached", 3},
        {0, 1, "Matrix stack empty", 3},
        {2, 3, "Matrix stack empty", 3},
    };
    for (const Case& c : cases)
    {
        ResetMatrixStacks();
        // Made anew for each case, so messages of an earlier case are not counted again.
        LogTestCapture capture;
        for (int i = 0; i < c.pushes; ++i)
            GLPushMatrix(device);
        for (int i = 0; i < c.pops; ++i)
            GLPopMatrix(device);
        const Lines texts = capture.ListenedTexts();
        if (c.message == nullptr)
            EXPECT_TRUE(texts.empty()) << c.pushes << "/" << c.pops;
        else
            EXPECT_EQ(c.times, Count(texts, c.message)) << c.pushes << "/" << c.pops;
    }
}

TEST_F(ScriptGLTest, PopAppliesTheTopsEvenWhenRefused)
{
    // None of the three is identity, so finding identity after the pop proves that the stack tops
    // were really applied.
    device.SetProjectionMatrix(Translation(1, 0, 0));
    device.SetViewMatrix(Translation(0, 2, 0));
    device.SetWorldMatrix(Translation(0, 0, 3));
    device.ClearLog();
    {
        // The capture takes in the message of the refused pop, which is not what this test checks.
        LogTestCapture capture;
        GLPopMatrix(device);
    }
    const Lines expected = {"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"};
    EXPECT_EQ(expected, MatrixCalls());
    // The bottom entries are identity after a reset: an unbalanced pop puts them back.
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::identity, device.GetProjectionMatrix(), 1e-6f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::identity, device.GetWorldMatrix(), 1e-6f));
}

TEST_F(ScriptGLTest, LoadsSetTheProjectionAndView)
{
    // A view left in place would show: with this translation the ortho projection would put (0, 0)
    // at 2 * 5 - 1 = 9 instead of -1.
    device.SetViewMatrix(Translation(5, 5, 0));
    device.SetWorldMatrix(Translation(0, 0, 7));

    GLLoadOrtho(device);
    // (0, 0) to (1, 1) covers the whole target.
    ExpectNear(Vector3f(-1, -1, 0), Clip(0, 0), "ortho lower left");
    ExpectNear(Vector3f(1, 1, 0), Clip(1, 1), "ortho upper right");

    // The arguments run left, right, bottom, top. For x = 110 the result is 2 * (110 - 10) / 100 -
    // 1 = 1, and for y = 70 it is 2 * (70 - 20) / 50 - 1 = 1.
    GLLoadPixelMatrix(device, 10, 110, 20, 70);
    ExpectNear(Vector3f(-1, -1, 0), Clip(10, 20), "pixels lower left");
    ExpectNear(Vector3f(1, 1, 0), Clip(110, 70), "pixels upper right");
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::identity, device.GetViewMatrix(), 1e-6f));

    device.SetViewMatrix(Translation(5, 5, 0));
    // Copied before the load, to prove that only the view changes.
    const Matrix4x4f projection = device.GetProjectionMatrix();
    GLLoadIdentity(device);
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Matrix4x4f::identity, device.GetViewMatrix(), 1e-6f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(projection, device.GetProjectionMatrix(), 1e-6f));
}

TEST_F(ScriptGLTest, PixelMatrixWithoutACameraChangesNothing)
{
    // The current camera is process-wide state; one left by another test would make the rest of
    // this test meaningless.
    ASSERT_EQ(nullptr, GetCameraRegistry().GetCurrentCamera());
    Rectf rect;
    EXPECT_FALSE(GetCurrentCameraPixelRect(rect));
    GLLoadPixelMatrix(device);
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // element.
    EXPECT_TRUE(device.calls.empty()) << device.calls.front();
}

TEST_F(ScriptGLTest, PixelMatrixCoversTheCurrentCamerasPixels)
{
    // With a 640 x 480 screen the normalized rectangle below becomes x = 0.25 * 640 = 160, y = 0.5
    // * 480 = 240, width 320 and height 240.
    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 640, *h = 480; });
    SceneObjects objects;
    GameObject* gameObject = objects.MakeGameObject("Camera");
    Camera* camera = objects.Make<Camera>();
    gameObject->AddComponentInternal(camera);
    camera->Reset();
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.5f));
    GetCameraRegistry().SetCurrentCamera(camera);
    device.SetViewMatrix(Translation(5, 5, 0));

    Rectf rect;
    EXPECT_TRUE(GetCurrentCameraPixelRect(rect));
    EXPECT_EQ(Rectf(160, 240, 320, 240), rect);
    GLLoadPixelMatrix(device);
    ExpectNear(Vector3f(-1, -1, 0), Clip(160, 240), "lower left");
    // The far corner is origin plus size: 160 + 320 = 480 and 240 + 240 = 480.
    ExpectNear(Vector3f(1, 1, 0), Clip(480, 480), "upper right");

    // Both settings outlive the test, so they are undone while the camera still exists; otherwise
    // the registry would keep a pointer to it.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    SetCameraScreenSizeQuery(nullptr);
}

TEST_F(ScriptGLTest, ProjectionLoadUpdatesTheViewProjectionProduct)
{
    device.SetViewMatrix(Translation(0, 3, 0));
    device.ClearLog();
    GLLoadProjectionMatrix(device, Translation(2, 0, 0));
    // The product is built from the projection, so the projection has to be set first. The view is
    // only read and must not be set again.
    const Lines expected = {"SetProjectionMatrix", "UpdateViewProjectionMatrix"};
    EXPECT_EQ(expected, MatrixCalls());
}

TEST_F(ScriptGLTest, InvalidationKeepsTheMatrices)
{
    device.SetProjectionMatrix(Translation(1, 0, 0));
    device.SetViewMatrix(Translation(0, 2, 0));
    device.SetWorldMatrix(Translation(0, 0, 3));
    device.ClearLog();
    GLInvalidateState(device);
    // The matrices have to follow the invalidation, because the device forgets what was set before
    // it.
    const Lines expected = {"InvalidateState", "SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"};
    EXPECT_EQ(expected, MatrixCalls());
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Translation(1, 0, 0), device.GetProjectionMatrix(), 1e-6f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Translation(0, 2, 0), device.GetViewMatrix(), 1e-6f));
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(Translation(0, 0, 3), device.GetWorldMatrix(), 1e-6f));
    // The view stack is back at its single bottom entry, so the invalidation leaves no push
    // behind.
    EXPECT_EQ(1, GetMatrixStack(kMatrixStackView).GetDepth());
}

TEST_F(ScriptGLTest, ViewportRoundsTheCorners)
{
    struct Case
    {
        Rectf rect;
        const char* call;
    };
    // Width and height follow from the rounded corners, not from the given size. In the first case
    // the right edge is 10.4 + 100.2 + 0.5 = 111.1, cut to 111, and 111 - 10 gives 101. In the
    // second it is -5.7 + 0.5 = -5.2, cut to -5, and -5 + 11 gives 6.
    const Case cases[] = {
        {Rectf(10.4f, 20.6f, 100.2f, 50.0f), "SetViewport(10, 21, 101, 50)"},
        // The left edge rounds down while the right edge truncates toward zero.
        {Rectf(-10.7f, 0, 5, 5), "SetViewport(-11, 0, 6, 5)"},
        {Rectf(0, 0, 0, 0), "SetViewport(0, 0, 0, 0)"},
    };
    for (const Case& c : cases)
    {
        device.ClearLog();
        GLViewport(device, c.rect);
        EXPECT_EQ(Lines{c.call}, device.CallsStartingWith("SetViewport"));
    }
}

TEST_F(ScriptGLTest, ClearFlagsFollowTheSwitches)
{
    device.EditCaps().clearHonorsViewport = true;
    struct Case
    {
        bool depth;
        bool color;
        const char* call;
    };
    // The first number is the sum of the flags: 1 for colour plus 6 for depth with stencil gives
    // 7. Colour and depth values are passed on even when their flag is off, and the last number is
    // the stencil value.
    const Case cases[] = {
        {true, true, "Clear(7, 0.25 0.5 0.75 1, 0.5, 0)"},
        {true, false, "Clear(6, 0.25 0.5 0.75 1, 0.5, 0)"},
        {false, true, "Clear(1, 0.25 0.5 0.75 1, 0.5, 0)"},
    };
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const Case& c : cases)
    {
        device.ClearLog();
        // No device is passed; the call reaches the recording one through the thread binding made
        // in SetUp.
        GLClear(c.depth, c.color, color, 0.5f);
        EXPECT_EQ(Lines{c.call}, device.CallsStartingWith("Clear("));
    }
}

TEST_F(ScriptGLTest, GPUProjectionFlipsOnlyIntoTexturesWhenDepthIsRemapped)
{
    struct Case
    {
        bool keepClipDepth;
        bool renderIntoTexture;
        float m11;
        float m22;
        float m23;
    };
    // Starting from identity, a remapped depth is z * 0.5 + 0.5, which takes -1 to 0 and 1 to 1.
    // Only the last case also negates the vertical scale; a device that keeps clip depth gets the
    // matrix back unchanged.
    const Case cases[] = {
        {true, true, 1, 1, 0},
        {true, false, 1, 1, 0},
        {false, false, 1, 0.5f, 0.5f},
        {false, true, -1, 0.5f, 0.5f},
    };
    GraphicsCaps& caps = device.EditCaps();
    // Reversed depth would alter the depth row, so it is switched off to keep the expected values
    // plain.
    caps.usesReversedZBuffer = false;
    for (const Case& c : cases)
    {
        caps.usesMinusOneToOneClipDepth = c.keepClipDepth;
        const Matrix4x4f adjusted = GLGetGPUProjectionMatrix(Matrix4x4f::identity, c.renderIntoTexture);
        EXPECT_EQ(c.m11, adjusted.Get(1, 1)) << c.keepClipDepth << c.renderIntoTexture;
        EXPECT_EQ(c.m22, adjusted.Get(2, 2)) << c.keepClipDepth << c.renderIntoTexture;
        EXPECT_EQ(c.m23, adjusted.Get(2, 3)) << c.keepClipDepth << c.renderIntoTexture;
    }
}
