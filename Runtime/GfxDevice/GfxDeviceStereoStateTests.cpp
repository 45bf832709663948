// The stereo transform state: per-eye slots and images, the uploads a sink receives, refused
// kinds, eye switching, saving and restoring, and the draws of each stereo mode.
#include "Runtime/GfxDevice/GfxDeviceStereoState.h"

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Drives a stereo state attached to a recording device and compares the sink's calls with expected
// text. The sink turns each callback into one string in its list, so a test clears the list, acts,
// and compares it whole; a missing, extra or reordered call fails. Image contents are not part of
// that text and are read back through GetImage. The fixture attaches the state before each test,
// which leaves the device in mono mode with eye 2 current, and many expectations below start from
// there.
class RecordingStereoSink : public StereoConstantSink
{
public:
    std::vector<std::string> calls;
    void SetViewport(const RectInt& r) override { Log("SetViewport(%d, %d, %d, %d)", r.x, r.y, r.width, r.height); }
    void OnScissorRectsChanging() override { Log("OnScissorRectsChanging"); }
    void SetScissorRect(const RectInt& r) override { Log("SetScissorRect(%d, %d, %d, %d)", r.x, r.y, r.width, r.height); }
    void SetActiveEye(int32_t eye, bool flag) override { Log("SetActiveEye(%d, %d)", eye, flag ? 1 : 0); }
    void Reserved() override { Log("Reserved"); }
    void UploadImage(int32_t image, const StereoConstantImage&) override { Log("UploadImage(%d)", image); }
    void UploadMatrix(int32_t image, int32_t offset, const Matrix4x4f&) override { Log("UploadMatrix(%d, %d)", image, offset); }
    // Prints the values as well as the place, because the camera position is derived from a
    // matrix. With %g whole floats print without decimals, as in "13 14 15 1".
    void UploadVector(int32_t image, int32_t offset, const Vector4f& v) override { Log("UploadVector(%d, %d, %g %g %g %g)", image, offset, v.x, v.y, v.z, v.w); }
    // The index size serves as the mark that the caller's arguments arrived; the second number is
    // the instancing flag.
    void Draw(const StereoDrawArguments& arguments, bool instancing) override { Log("Draw(%d, %d)", arguments.indexSize, instancing ? 1 : 0); }

private:
    // The attribute lets the compiler check the arguments against the format. Its numbers are 2
    // and 3 because the hidden this pointer counts as parameter 1.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[128];
        va_list args;
        va_start(args, format);
        // Text beyond 127 characters would be cut, still terminated, so a longer log format needs
        // a larger buffer.
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

// Builds a matrix whose elements differ, so a mixed-up slot or element shows. Elements 3, 7, 11
// and 15 become 0, 0, 0, 1 to keep it affine. Numbered(1) has 13, 14, 15 in elements 12 to 14, the
// translation.
Matrix4x4f Numbered(float base)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = base + float(i);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    return m;
}

// Compares with an absolute tolerance and goes on after a mismatch, so one run reports each
// differing element.
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-4f) << what << " element " << i;
}

class StereoStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state.Attach(&sink, &device);
        // Drops whatever attaching sent, so a test's list starts with its own calls.
        sink.calls.clear();
    }
    RecordingGfxDevice device;
    RecordingStereoSink sink;
    // Declared last and so destroyed first, while the device and sink it points to still exist.
    GfxDeviceStereoState state;
};
}

// Uses no fixture, since the state must be looked at before Attach has run.
TEST(GfxDeviceStereoState, ConstructionAndAttachGiveTheDocumentedState)
{
    GfxDeviceStereoState state;
    EXPECT_EQ(&GetNullStereoConstantSink(), &state.GetSink());
    EXPECT_TRUE(state.GetInstancing());
    EXPECT_FALSE(state.GetApplyToBothEyes());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, state.GetImage(1).view[0][i]);
    RecordingGfxDevice device;
    // Mode 3 and mask 1 differ from what Attach sets, so its reset to 0 and 3 can be seen.
    device.SetStereoMode(3);
    device.SetStereoTargetMask(1);
    device.ClearLog();
    state.Attach(nullptr, &device);
    EXPECT_EQ((std::vector<std::string>{"SetStereoMode(0)", "SetStereoTargetMask(3)"}), device.calls);
    EXPECT_EQ(kStereoEyeBoth, state.GetCurrentEye());
    EXPECT_EQ(&GetNullStereoConstantSink(), &state.GetSink());
    // Every device carries an attached state from construction.
    EXPECT_EQ(0, device.GetStereoMode());
    EXPECT_EQ(kStereoEyeBoth, device.GetStereoState().GetCurrentEye());
}

// An upload's offset is the field's offset in the image plus the eye's slot times the entry size.
// The camera inverse projection of eye 1 goes to 640 + 64 = 704, and its position to 1024 + 16 =
// 1040. Eyes 0 and 1 write image 1; eye 2 writes slot 0 of image 0.
TEST_F(StereoStateTest, EachKindUploadsItsImageSlots)
{
    struct Case
    {
        int32_t eye;
        int32_t kind;
        std::vector<std::string> uploads;
    };
    // Setting a view also refreshes what depends on it: the inverse view at 256 and the
    // view-projection at 384. The repeated uploads at 384 belong to the expected sequence, so
    // dropping one in the state means changing these rows.
    const Case kCases[] = {
        {0, kStereoMatrixProjection, {"UploadMatrix(1, 0)"}},
        {1, kStereoMatrixProjection, {"UploadMatrix(1, 64)"}},
        {2, kStereoMatrixProjection, {"UploadMatrix(0, 0)"}},
        {0, kStereoMatrixView, {"UploadMatrix(1, 384)", "UploadMatrix(1, 128)", "UploadMatrix(1, 256)", "UploadMatrix(1, 384)", "UploadMatrix(1, 384)"}},
        {1, kStereoMatrixView, {"UploadMatrix(1, 448)", "UploadMatrix(1, 192)", "UploadMatrix(1, 320)", "UploadMatrix(1, 448)", "UploadMatrix(1, 448)"}},
        {2, kStereoMatrixView, {"UploadMatrix(0, 384)", "UploadMatrix(0, 128)", "UploadMatrix(0, 256)", "UploadMatrix(0, 384)", "UploadMatrix(0, 384)"}},
        {0, kStereoMatrixCameraProjection, {"UploadMatrix(1, 512)"}},
        {1, kStereoMatrixCameraInverseProjection, {"UploadMatrix(1, 704)"}},
        {0, kStereoMatrixWorldToCamera, {"UploadMatrix(1, 768)"}},
        {1, kStereoMatrixCameraToWorld, {"UploadMatrix(1, 960)", "UploadVector(1, 1040, 13 14 15 1)"}},
        {2, kStereoMatrixCameraToWorld, {"UploadMatrix(0, 896)", "UploadVector(0, 1024, 13 14 15 1)"}},
    };
    for (const Case& c : kCases)
    {
        sink.calls.clear();
        // The state is not reset between cases; matrices of earlier rows stay stored and the list
        // alone starts afresh.
        state.SetStereoMatrix(c.eye, c.kind, Numbered(1.0f));
        EXPECT_EQ(c.uploads, sink.calls) << "eye " << c.eye << " kind " << c.kind;
    }
}

// Slot() maps eye 2 to 0 while ImageFor() maps it to image 0 instead of 1. A mono view is
// therefore readable as eye 0's matrix, yet image 1 keeps its zeros.
TEST_F(StereoStateTest, EyeTwoUsesTheEyeZeroSlotsButImageZero)
{
    const Matrix4x4f view = Numbered(2.0f);
    state.SetStereoMatrix(kStereoEyeBoth, kStereoMatrixView, view);
    Matrix4x4f out;
    ASSERT_TRUE(state.GetStereoMatrix(kStereoEyeLeft, kStereoMatrixView, out));
    ExpectMatrixNear(view, out, "eye 0 view");
    ExpectMatrixNear(view, state.GetImage(0).view[0], "image 0 view");
    EXPECT_EQ(0.0f, state.GetImage(1).view[0][0]);
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(view, inverse);
    ExpectMatrixNear(inverse, state.GetImage(0).inverseView[0], "image 0 inverse view");
}

TEST_F(StereoStateTest, GetReturnsTheUnadjustedProjectionWhileTheImageHoldsTheAdjustedOne)
{
    // Must come before the projection is set, because the image is filled during that call and
    // checked without another one.
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f projection = Numbered(3.0f);
    state.SetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, projection);
    Matrix4x4f out;
    ASSERT_TRUE(state.GetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, out));
    ExpectMatrixNear(projection, out, "as set");
    Matrix4x4f adjusted = projection;
    // Adjusts the copy in place through the device, which gives the expected value without
    // repeating the platform's rule here.
    device.AdjustProjectionMatrixForDevice(adjusted, false, true);
    ExpectMatrixNear(adjusted, state.GetImage(1).projection[1], "image");
    // Guards the check above: if the adjustment changed nothing, that check would pass even with
    // the raw matrix in the image. Element 1 of the raw matrix is 4.
    EXPECT_NE(projection[1], state.GetImage(1).projection[1][1]);

    // The view-projection of an eye is the adjusted projection times its view.
    const Matrix4x4f view = Numbered(5.0f);
    // The projection is already stored, so setting the view is enough to produce the product.
    state.SetStereoMatrix(kStereoEyeRight, kStereoMatrixView, view);
    Matrix4x4f expected;
    MultiplyMatrices4x4Scalar(adjusted, view, expected);
    ASSERT_TRUE(state.GetStereoMatrix(kStereoEyeRight, kStereoMatrixViewProjection, out));
    ExpectMatrixNear(expected, out, "view-projection");
    ExpectMatrixNear(expected, state.GetImage(1).viewProjection[1], "image view-projection");
}

TEST_F(StereoStateTest, RefusedKindsAreReportedAndStoreNothing)
{
    struct Case
    {
        int32_t kind;
        bool settable;
        bool gettable;
    };
    // Kind 3 can be read but not set, because the state derives it from projection and view. The
    // others lie beside or between the valid numbers, plus a negative one.
    const Case kCases[] = {{2, false, false}, {3, false, true}, {6, false, false}, {15, false, false}, {18, false, false}, {-1, false, false}};
    for (const Case& c : kCases)
    {
        LogTestCapture capture;
        sink.calls.clear();
        state.SetStereoMatrix(0, c.kind, Numbered(9.0f));
        // A refused set logs two messages, the unsupported kind and then the invalid parameter.
        // The assertion stops the test before the indexing below could run past the list.
        ASSERT_EQ(2u, capture.listened.size()) << c.kind;
        EXPECT_EQ(std::string(kStereoSetUnsupportedMessage) + "\n", capture.listened[0].text);
        EXPECT_EQ(std::string(kStereoInvalidParamMessage) + "\n", capture.listened[1].text);
        EXPECT_TRUE(sink.calls.empty());

        // Filled with known values so that a write by a refused read would be noticed.
        Matrix4x4f out = Numbered(100.0f);
        EXPECT_EQ(c.gettable, state.GetStereoMatrix(0, c.kind, out)) << c.kind;
        if (!c.gettable)
        {
            ASSERT_EQ(3u, capture.listened.size());
            EXPECT_EQ(std::string(kStereoGetUnsupportedMessage) + "\n", capture.listened[2].text);
            ExpectMatrixNear(Numbered(100.0f), out, "untouched");
        }
    }
}

// With the flag on, a view set for eye 2 also lands in eye 1's slot. A view set for eye 0 does not
// spread, so eye 1 still holds Numbered(4) after eye 0 gets Numbered(7).
TEST_F(StereoStateTest, ApplyToBothEyesSpreadsAMonoViewToEachEye)
{
    state.SetApplyToBothEyes(true);
    const Matrix4x4f view = Numbered(4.0f);
    state.SetStereoMatrix(kStereoEyeBoth, kStereoMatrixView, view);
    Matrix4x4f out;
    ASSERT_TRUE(state.GetStereoMatrix(kStereoEyeRight, kStereoMatrixView, out));
    ExpectMatrixNear(view, out, "eye 1 view");
    state.SetStereoMatrix(kStereoEyeLeft, kStereoMatrixView, Numbered(7.0f));
    ASSERT_TRUE(state.GetStereoMatrix(kStereoEyeRight, kStereoMatrixView, out));
    ExpectMatrixNear(view, out, "eye 1 keeps its view when only eye 0 is set");
}

TEST_F(StereoStateTest, SwitchEyeViewportsAndScissors)
{
    state.SetStereoViewport(0, RectInt{0, 0, 100, 50}, false);
    state.SetStereoViewport(1, RectInt{100, 0, 100, 50}, false);
    // Applied only in mode 1 and for the current eye.
    EXPECT_TRUE(sink.calls.empty());
    const RectInt scissors[2] = {RectInt{1, 2, 3, 4}, RectInt{5, 6, 7, 8}};
    // Both rectangles are stored, but eye 2 is current and uses slot 0, so the first one is sent.
    state.SetStereoScissorRects(scissors);
    EXPECT_EQ((std::vector<std::string>{"OnScissorRectsChanging", "SetScissorRect(1, 2, 3, 4)"}), sink.calls);

    sink.calls.clear();
    // Goes from eye 2 to eye 0. No scissor rectangle has been set on the device yet, and the
    // switch sends just the viewport and the eye.
    state.SwitchEye();
    EXPECT_EQ(kStereoEyeLeft, state.GetCurrentEye());
    EXPECT_EQ((std::vector<std::string>{"SetViewport(0, 0, 100, 50)", "SetActiveEye(0, 1)"}), sink.calls);

    sink.calls.clear();
    device.SetScissorRect(RectInt{0, 0, 1, 1});
    // Now that the device has a scissor rectangle, the switch to eye 1 sends that eye's own
    // between the viewport and the eye.
    state.SwitchEye();
    EXPECT_EQ((std::vector<std::string>{"SetViewport(100, 0, 100, 50)", "SetScissorRect(5, 6, 7, 8)", "SetActiveEye(1, 1)"}), sink.calls);

    sink.calls.clear();
    // Eye 1 is current here. Of the three calls below, the first is applied, the second is for the
    // other eye, and the third asks to skip applying but is still stored, hence x = 400.
    device.SetStereoMode(1);
    state.SetStereoViewport(1, RectInt{200, 0, 10, 10}, false);
    state.SetStereoViewport(0, RectInt{300, 0, 10, 10}, false);
    state.SetStereoViewport(1, RectInt{400, 0, 10, 10}, true);
    EXPECT_EQ((std::vector<std::string>{"SetViewport(200, 0, 10, 10)"}), sink.calls);
    EXPECT_EQ(400, state.GetStereoViewport(1).x);
}

TEST_F(StereoStateTest, RestoreWithoutSaveRestoresTheZeroedSaveArea)
{
    state.SetStereoMatrix(0, kStereoMatrixWorldToCamera, Numbered(1.0f));
    sink.calls.clear();
    // Nothing was saved, so the zeros of the save area replace image 1, and one upload of the
    // whole image carries them.
    state.RestoreStereoGlobals();
    EXPECT_EQ((std::vector<std::string>{"UploadImage(1)"}), sink.calls);
    EXPECT_EQ(0.0f, state.GetImage(1).worldToCamera[0][0]);

    state.SetStereoMatrix(0, kStereoMatrixWorldToCamera, Numbered(1.0f));
    state.SaveStereoGlobals();
    EXPECT_TRUE(state.IsSaved());
    // Overwrites element 0 with 50, so reading 1 after the restore proves that the saved image
    // came back.
    state.SetStereoMatrix(0, kStereoMatrixWorldToCamera, Numbered(50.0f));
    state.RestoreStereoGlobals();
    EXPECT_FALSE(state.IsSaved());
    EXPECT_EQ(1.0f, state.GetImage(1).worldToCamera[0][0]);
}

namespace
{
// Kept outside the test because the query is a plain function pointer and cannot capture a local.
bool s_PluginsDrawBothEyes = false;
bool QueryPlugins(int32_t eventId, int32_t argument)
{
    return eventId == 8 && argument == 1 && s_PluginsDrawBothEyes;
}
}

// Modes 0 and 3 draw once, mode 2 draws once with instancing, mode 4 draws nothing. Mode 1 draws
// per eye unless the plug-ins draw both. Bit 0 of the mask admits eye 0 and bit 1 eye 1: with mask
// 2 from eye 0 the state switches first and draws once. The list ends at the last draw, with no
// switch back.
TEST_F(StereoStateTest, EachStereoModeDrawsItsWay)
{
    struct Case
    {
        int32_t mode;
        int32_t mask;
        bool pluginsDrawBoth;
        std::vector<std::string> calls;
        int32_t startEye = kStereoEyeLeft;
    };
    const Case kCases[] = {
        {0, 3, false, {"Draw(2, 0)"}},
        {3, 3, false, {"Draw(2, 0)"}},
        {2, 3, false, {"Draw(2, 1)"}},
        {1, 3, true, {"Draw(2, 0)"}},
        {1, 3, false, {"Draw(2, 0)", "SetViewport(9, 0, 0, 0)", "SetActiveEye(1, 1)", "Draw(2, 0)"}},
        {1, 1, false, {"Draw(2, 0)"}},
        {1, 2, false, {"SetViewport(9, 0, 0, 0)", "SetActiveEye(1, 1)", "Draw(2, 0)"}},
        {4, 3, false, {}},
        // From eye 2 (the state after Attach) each eye is drawn once, eye 0 first and selected as such.
        {1, 3, false, {"SetViewport(7, 0, 0, 0)", "SetActiveEye(0, 1)", "Draw(2, 0)", "SetViewport(9, 0, 0, 0)", "SetActiveEye(1, 1)", "Draw(2, 0)"},
            kStereoEyeBoth},
        {1, 1, false, {"SetViewport(7, 0, 0, 0)", "SetActiveEye(0, 1)", "Draw(2, 0)"}, kStereoEyeBoth},
        {1, 2, false, {"SetViewport(7, 0, 0, 0)", "SetActiveEye(0, 1)", "SetViewport(9, 0, 0, 0)", "SetActiveEye(1, 1)", "Draw(2, 0)"},
            kStereoEyeBoth},
        // From eye 1: eye 1, then eye 0.
        {1, 3, false, {"Draw(2, 0)", "SetViewport(7, 0, 0, 0)", "SetActiveEye(0, 1)", "Draw(2, 0)"}, kStereoEyeRight},
    };
    SetRenderingPluginQueryFunction(QueryPlugins);
    StereoDrawArguments arguments = {nullptr, 2, nullptr, 0, nullptr, 0, nullptr, 0};
    for (const Case& c : kCases)
    {
        // One eye per draw starts from eye 0 as a camera's first eye sets it, or from the case's eye.
        state.Attach(nullptr, &device);
        // Switching goes from eye 2 to 0 and then to 1, so a start eye of 2, 0 or 1 takes zero,
        // one or two steps.
        for (int32_t eye = kStereoEyeBoth; eye != c.startEye;)
        {
            state.SwitchEye();
            eye = state.GetCurrentEye();
        }
        // The x values mark the eyes in the log: 7 is eye 0 and 9 is eye 1.
        state.SetStereoViewport(0, RectInt{7, 0, 0, 0}, true);
        state.SetStereoViewport(1, RectInt{9, 0, 0, 0}, true);
        // Mode and mask have to follow Attach, which resets both.
        device.SetStereoMode(c.mode);
        device.SetStereoTargetMask(c.mask);
        s_PluginsDrawBothEyes = c.pluginsDrawBoth;
        sink.calls.clear();
        state.StereoDraw(arguments);
        EXPECT_EQ(c.calls, sink.calls) << "mode " << c.mode << " mask " << c.mask << " from eye " << c.startEye;
    }
    // The query function is shared by the program and would otherwise answer for later tests.
    SetRenderingPluginQueryFunction(nullptr);
}
