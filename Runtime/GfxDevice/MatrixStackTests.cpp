// The device transform state and the matrix stacks.
#include "Runtime/GfxDevice/MatrixStack.h"

#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

namespace
{
// The tolerance shared by the matrix comparisons and the single-entry EXPECT_NEAR checks.
constexpr float kEpsilon = 1e-5f;

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

::testing::AssertionResult MatricesNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
{
    if (Matrix4x4f::NearlyEqual(expected, actual, kEpsilon))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    // Lists the 16 entries in storage order, so a failure shows which index differs; index 4 *
    // column + row addresses one element.
    for (int i = 0; i < 16; ++i)
        failure << "[" << i << "] " << expected.m_Data[i] << " vs " << actual.m_Data[i] << "; ";
    return failure;
}

// Gives each test a fresh recording device and protects the process-wide GraphicsCaps, whose
// clip-space flags the tests change to select how a projection is converted.
class DeviceTransformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        savedClip = caps.usesMinusOneToOneClipDepth;
        savedReversed = caps.usesReversedZBuffer;
    }
    // Runs after a failed test too, so a changed flag cannot leak into the next test.
    void TearDown() override
    {
        GetGraphicsCaps().usesMinusOneToOneClipDepth = savedClip;
        GetGraphicsCaps().usesReversedZBuffer = savedReversed;
    }
    RecordingGfxDevice device;
    bool savedClip = false;
    bool savedReversed = false;
};
}

TEST_F(DeviceTransformTest, SetViewMatrixResetsTheWorldAndDerivesTheViewMatrices)
{
    // A world matrix other than identity is set first; otherwise the reset done by SetViewMatrix
    // could not be seen.
    device.SetWorldMatrix(Translation(5, 0, 0));
    const Matrix4x4f view = Translation(1, 2, 3);
    // Drops the flag left by the world matrix, so the later check sees just what SetViewMatrix
    // marks.
    device.ClearChangedMatrices();
    device.SetViewMatrix(view);
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity());
    EXPECT_TRUE(MatricesNear(view, device.GetViewMatrix()));
    EXPECT_TRUE(MatricesNear(Translation(-1, -2, -3), device.GetBuiltinParams().matrices[kShaderMatMatrixInvV]));
    // The world matrix was reset as well, yet the view bit is expected to be the sole one set.
    EXPECT_EQ(uint32_t(kGfxViewMatrixChanged), device.GetChangedMatrices());
    device.SetWorldMatrix(Translation(0, 0, 4));
    // World and view translations add up: z is 3 from the view plus 4 from the world, giving 7,
    // while x and y come from the view alone.
    EXPECT_TRUE(MatricesNear(Translation(1, 2, 7), device.GetWorldViewMatrix()));
}

TEST_F(DeviceTransformTest, ProjectionLeavesViewProjectionStaleUntilUpdated)
{
    // With these two flags the device projection equals the one passed in, so the expected product
    // below can be built from the source matrix.
    GetGraphicsCaps().usesMinusOneToOneClipDepth = true;
    GetGraphicsCaps().usesReversedZBuffer = false;
    device.SetViewMatrix(Translation(0, 0, -5));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    device.SetProjectionMatrix(projection);
    EXPECT_TRUE(MatricesNear(projection, device.GetDeviceProjectionMatrix())) << "API-style clip space keeps the projection";
    EXPECT_TRUE(MatricesNear(projection, device.GetProjectionMatrix()));
    // Taken by value, so the later update cannot change the matrix this test calls stale.
    const Matrix4x4f stale = device.GetBuiltinParams().matrices[kShaderMatMatrixVP];
    Matrix4x4f expected;
    // Projection on the left and view on the right is the order UpdateViewProjectionMatrix has to
    // reproduce.
    MultiplyMatrices4x4Scalar(projection, device.GetViewMatrix(), expected);
    EXPECT_FALSE(Matrix4x4f::NearlyEqual(expected, stale, kEpsilon));
    device.UpdateViewProjectionMatrix();
    EXPECT_TRUE(MatricesNear(expected, device.GetBuiltinParams().matrices[kShaderMatMatrixVP]));
}

// Runs one perspective matrix through the combinations of clip style, vertical flip and reversed
// depth, and checks the y and z rows in each column.
TEST_F(DeviceTransformTest, AdjustProjectionForDevice)
{
    struct Case
    {
        bool apiStyle, flipY, reversedZ;
        float yRowSign;
        float zScale; // the z row becomes z * zScale + w * 0.5 unless API style
    };
    // The first row asks for a flip but expects the y sign to stay 1, since API style ignores
    // flipY. For the others, z * 0.5 + w * 0.5 maps z = -w to 0 and z = w to w; the reversed case,
    // with -0.5, maps them to w and 0.
    const Case cases[] = {
        {true, true, false, 1.0f, 1.0f},
        {false, true, false, -1.0f, 0.5f},
        {false, false, false, 1.0f, 0.5f},
        {false, false, true, 1.0f, -0.5f},
    };
    Matrix4x4f source;
    source.SetPerspective(60.0f, 1.0f, 1.0f, 10.0f);
    for (const Case& c : cases)
    {
        GetGraphicsCaps().usesReversedZBuffer = c.reversedZ;
        // The adjustment works in place, so each case starts from its own copy of the source.
        Matrix4x4f m = source;
        device.AdjustProjectionMatrixForDevice(m, c.apiStyle, c.flipY);
        // Entries are stored by column, so row y of a column is at column * 4 + 1, and z and w
        // follow at + 2 and + 3.
        for (int column = 0; column < 4; ++column)
        {
            EXPECT_NEAR(source.m_Data[column * 4 + 1] * c.yRowSign, m.m_Data[column * 4 + 1], kEpsilon);
            const float z = source.m_Data[column * 4 + 2];
            const float w = source.m_Data[column * 4 + 3];
            const float expectedZ = c.apiStyle ? z : z * c.zScale + w * 0.5f;
            EXPECT_NEAR(expectedZ, m.m_Data[column * 4 + 2], kEpsilon) << c.apiStyle << c.flipY << c.reversedZ;
        }
    }
    // API style with reversed depth is checked apart from the table, whose formula expects an
    // unchanged z for API style. Index 10 is the z row of the third column.
    GetGraphicsCaps().usesReversedZBuffer = true;
    Matrix4x4f m = source;
    device.AdjustProjectionMatrixForDevice(m, true, false);
    EXPECT_NEAR(-source.m_Data[10], m.m_Data[10], kEpsilon) << "API style with reversed Z negates the z row";
}

TEST_F(DeviceTransformTest, InvertProjectionNegatesTheYRowOnce)
{
    GetGraphicsCaps().usesMinusOneToOneClipDepth = true;
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    device.SetInvertProjectionMatrix(true);
    // Index 5 is the y scale. The orthographic range from -1 to 1 gives 2 / 2 = 1, so the inverted
    // device matrix holds -1.
    const float y = device.GetDeviceProjectionMatrix().m_Data[5];
    EXPECT_NEAR(-projection.m_Data[5], y, kEpsilon);
    EXPECT_EQ(-1.0f, device.GetBuiltinParams().vectors[kShaderVecProjectionParams].x);
    // Guards against a toggle: if each call negated the row again, this second call would turn -1
    // back into 1.
    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(y, device.GetDeviceProjectionMatrix().m_Data[5]) << "the same value again changes nothing";
}

// Both matrices are plain translations without a mirror, so the recorded first argument has to
// come from the type: 4 gives 1 and 1 gives 0. The type itself is passed on as the second
// argument.
TEST_F(DeviceTransformTest, WorldMatrixAndTypeSetsNegativeScaleWinding)
{
    device.SetWorldMatrixAndType(Translation(1, 0, 0), 4);
    device.SetWorldMatrixAndType(Translation(2, 0, 0), 1);
    const std::vector<std::string> expected = {"SetNegativeScaleWinding(1, 4)", "SetNegativeScaleWinding(0, 1)"};
    EXPECT_EQ(expected, device.CallsStartingWith("SetNegativeScaleWinding"));
}

// Depth starts at 1, so 15 pushes fill the 16 entries and the 16th push is refused. In the same
// way, 3 pushes allow 3 pops, and a fourth logs the empty message and leaves the depth at 1.
TEST(MatrixStack, DepthLimits)
{
    struct Case
    {
        int pushes;
        int pops;
        int depth;
        const char* message;
    };
    const Case cases[] = {
        {15, 0, 16, nullptr},
        {16, 0, 16, "Matrix stack full depth reached"},
        {0, 1, 1, "Matrix stack empty"},
        {3, 3, 1, nullptr},
        {3, 4, 1, "Matrix stack empty"},
    };
    for (const Case& c : cases)
    {
        // A new capture and a new stack for each case keep messages and depth from carrying over.
        LogTestCapture capture;
        MatrixStack stack;
        for (int i = 0; i < c.pushes; ++i)
            stack.Push();
        for (int i = 0; i < c.pops; ++i)
            stack.Pop();
        EXPECT_EQ(c.depth, stack.GetDepth()) << c.pushes << "/" << c.pops;
        const std::string printed = capture.AllPrinted();
        // A null message means the case must stay within the limits and print nothing at all.
        if (c.message == nullptr)
            EXPECT_TRUE(printed.empty()) << printed;
        else
            EXPECT_NE(std::string::npos, printed.find(c.message)) << printed;
    }
}

TEST(MatrixStack, PushWithAMatrixMakesItTheTopAgainAfterPop)
{
    MatrixStack stack;
    const Matrix4x4f saved = Translation(1, 2, 3);
    // The matrix goes into entry 0 and the depth becomes 2, so the top is now entry 1.
    stack.Push(saved);
    EXPECT_EQ(2, stack.GetDepth());
    // Overwrites entry 1 only; the saved matrix in entry 0 has to survive until the pop.
    stack.SetMatrix(Translation(9, 9, 9));
    stack.Pop();
    EXPECT_TRUE(MatricesNear(saved, stack.GetMatrix()));
    // Multiplying by a translation of 1 along x moves the saved x from 1 to 2 and leaves y and z
    // alone.
    stack.MultMatrix(Translation(1, 0, 0));
    EXPECT_TRUE(MatricesNear(Translation(2, 2, 3), stack.GetMatrix()));
    stack.SetIdentity();
    EXPECT_TRUE(stack.GetMatrix().IsIdentity());
}

TEST_F(DeviceTransformTest, PushAndPopRestoreTheDeviceMatrices)
{
    GetGraphicsCaps().usesMinusOneToOneClipDepth = true;
    // The stacks are shared by the whole process, so their depth has to be brought back to 1 for
    // the final depth check to hold.
    ResetMatrixStacks();
    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -2, 2, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);
    // The view has to be set before the world, because setting the view resets the world to
    // identity.
    device.SetViewMatrix(Translation(0, 1, 0));
    device.SetWorldMatrix(Translation(3, 0, 0));
    PushDeviceMatrices(device);
    // Replaces the three matrices, so the checks after the pop can pass only if the saved values
    // were really restored.
    device.SetProjectionMatrix(Matrix4x4f::identity);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    PopDeviceMatrices(device);
    EXPECT_TRUE(MatricesNear(projection, device.GetProjectionMatrix()));
    EXPECT_TRUE(MatricesNear(Translation(0, 1, 0), device.GetViewMatrix()));
    EXPECT_TRUE(MatricesNear(Translation(3, 0, 0), device.GetWorldMatrix()));
    EXPECT_EQ(1, GetMatrixStack(kMatrixStackWorld).GetDepth());
}
