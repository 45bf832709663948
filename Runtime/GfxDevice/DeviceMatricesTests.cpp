// Device matrix backups restore in reverse order and refresh the built-in clip planes; the pixel
// and unit projections; viewports rounded from rectangles.
#include "Runtime/GfxDevice/DeviceMatrices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Plane.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the viewport it is given.
    class ViewportDevice : public NullGfxDevice
    {
    public:
        // Runs the matrix helpers against a null device that also remembers its viewport, so that
        // results can be read back without a GPU. The fixture makes this device the thread's
        // current one, which the helpers without a device argument depend on, and undoes that
        // after each test. The tests set known matrices, call a helper or let a backup restore,
        // and compare the device's matrices, viewport and clip planes with values computed
        // separately.
        ViewportDevice() : NullGfxDevice(kMemGfxDevice) {}
        void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
        const RectInt& GetViewport() const override { return m_Viewport; }

    private:
        RectInt m_Viewport = {0, 0, 0, 0};
    };

    class DeviceMatricesTest : public ::testing::Test
    {
    protected:
        void SetUp() override { SetThreadGfxDevice(&device); }
        // Runs before the device member is destroyed, so the thread is not left with a pointer to
        // it, and the screen size one test installs does not reach the next.
        void TearDown() override
        {
            SetThreadGfxDevice(nullptr);
            SetCameraScreenSizeQuery(nullptr);
        }
        // Translations by different amounts serve as labels: a matrix read back shows by its x
        // offset which call set it.
        Matrix4x4f Translation(float x)
        {
            Matrix4x4f m;
            m.SetTranslate(Vector3f(x, 0, 0));
            return m;
        }
        ViewportDevice device;
    };
}

TEST_F(DeviceMatricesTest, NestedBackupsRestoreTheOutermostStateAndItsClipPlanes)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60, 1, 0.5f, 50);
    // Setting the view resets the world matrix: the view goes first.
    device.SetViewMatrix(Translation(2));
    device.SetWorldMatrix(Translation(1));
    device.SetProjectionMatrix(perspective);
    {
        DeviceMatricesBackup outer(device);
        SetUnitOrthoProjection(-1, 1, device);
        // Set after the unit projection, whose view change would have reset it.
        device.SetWorldMatrix(Translation(5));
        EXPECT_TRUE(device.GetViewMatrix().IsIdentity());
        {
            DeviceMatricesBackup inner(device);
            LoadPixelMatrix(Rectf(0, 0, 64, 32), device, true);
            device.SetWorldMatrix(Translation(9));
        }
        Matrix4x4f unit;
        unit.SetOrtho(0, 1, 0, 1, -1, 1);
        // The inner backup has just been destroyed, so the state must be the one it was built in:
        // unit projection and world offset 5, not the pixel projection and 9. The tolerance is 0
        // because saved copies are put back without arithmetic.
        EXPECT_TRUE(MatricesNear(device.GetProjectionMatrix(), unit, 0));
        EXPECT_TRUE(MatricesNear(device.GetWorldMatrix(), Translation(5), 0));
    }
    EXPECT_TRUE(MatricesNear(device.GetWorldMatrix(), Translation(1), 0));
    EXPECT_TRUE(MatricesNear(device.GetViewMatrix(), Translation(2), 0));
    EXPECT_TRUE(MatricesNear(device.GetProjectionMatrix(), perspective, 0));

    Matrix4x4f worldToClip;
    // Recomputed from the restored matrices, so planes left over from the drawing inside the
    // scopes would not match.
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), worldToClip);
    Plane expected[6];
    ExtractFrustumPlanes(worldToClip, expected);
    const BuiltinShaderParamValues& values = device.GetBuiltinParams();
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f& v = values.vectors[kShaderVecCameraWorldClipPlanes0 + i];
        EXPECT_TRUE(VectorsNear(Vector3f(v.x, v.y, v.z), expected[i].m_Normal, 1e-6f)) << i;
        EXPECT_FLOAT_EQ(v.w, expected[i].m_Distance) << i;
    }
    EXPECT_NE(values.dirty, 0);
}

TEST_F(DeviceMatricesTest, RefreshAfterAProjectionAloneBringsTheViewProjectionAndClipPlanesUpToDate)
{
    device.SetViewMatrix(Translation(2));
    Matrix4x4f perspective;
    perspective.SetPerspective(60, 1, 0.5f, 50);
    device.SetProjectionMatrix(perspective);
    // The same reference is read before and after the refresh, so the change shows through it.
    const BuiltinShaderParamValues& values = device.GetBuiltinParams();
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    // Makes sure the product really is out of date first; otherwise the checks below would pass
    // even if the refresh did nothing.
    ASSERT_FALSE(MatricesNear(values.matrices[kShaderMatMatrixVP], viewProjection, 1e-5f)) << "stale until refreshed";

    RefreshBuiltinMatrices(device);
    EXPECT_TRUE(MatricesNear(values.matrices[kShaderMatMatrixVP], viewProjection, 1e-5f));
    Plane expected[6];
    ExtractFrustumPlanes(viewProjection, expected);
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f& v = values.vectors[kShaderVecCameraWorldClipPlanes0 + i];
        EXPECT_TRUE(VectorsNear(Vector3f(v.x, v.y, v.z), expected[i].m_Normal, 1e-6f)) << i;
        EXPECT_FLOAT_EQ(v.w, expected[i].m_Distance) << i;
    }
}

// This backup restores only on the explicit call, not at the end of its scope. Both matrices are
// changed in between, so leaving out either one would show.
TEST_F(DeviceMatricesTest, ViewProjectionBackupRestoresBoth)
{
    device.SetViewMatrix(Translation(3));
    Matrix4x4f ortho;
    ortho.SetOrtho(-2, 2, -1, 1, 0.1f, 9);
    device.SetProjectionMatrix(ortho);
    DeviceViewProjectionBackup backup(device);
    device.SetViewMatrix(Translation(4));
    SetUnitOrthoProjection(0, 1, device);
    backup.Restore();
    EXPECT_TRUE(MatricesNear(device.GetViewMatrix(), Translation(3), 0));
    EXPECT_TRUE(MatricesNear(device.GetProjectionMatrix(), ortho, 0));
}

TEST_F(DeviceMatricesTest, PixelMatrixWithoutIdentityViewKeepsTheView)
{
    device.SetViewMatrix(Translation(6));
    LoadPixelMatrix(Rectf(10, 20, 100, 50), device, false);
    EXPECT_TRUE(MatricesNear(device.GetViewMatrix(), Translation(6), 0));
    Matrix4x4f pixels;
    // The edges of the rectangle (10, 20, 100, 50): 10 + 100 = 110 and 20 + 50 = 70, with the
    // fixed depth range of -1 to 100.
    pixels.SetOrtho(10, 110, 20, 70, -1, 100);
    EXPECT_TRUE(MatricesNear(device.GetProjectionMatrix(), pixels, 0));
}

TEST_F(DeviceMatricesTest, ViewportsAreRoundedFromRectangles)
{
    SetViewportFromRect(Rectf(0.4f, 0.6f, 10.2f, 10.2f));
    // The edges are rounded, not the size: x runs from 0.4 to 10.6, so 0 to 11 and a width of 11,
    // while y runs from 0.6 to 10.8, so 1 to 11 and a height of 10.
    EXPECT_EQ(device.GetViewport(), (RectInt{0, 1, 11, 10}));

    SetCameraScreenSizeQuery([](int32_t* w, int32_t* h) { *w = 320, *h = 200; });
    const Rectf screen = GetMainScreenRect();
    EXPECT_EQ(screen.width, 320.0f);
    EXPECT_EQ(screen.height, 200.0f);
    // A view other than identity beforehand, so the identity check at the end proves that the call
    // replaced it.
    device.SetViewMatrix(Translation(1));
    SetupScreenPixelMatrix(0);
    EXPECT_EQ(device.GetViewport(), (RectInt{0, 0, 320, 200}));
    EXPECT_TRUE(device.GetViewMatrix().IsIdentity());
}

TEST_F(DeviceMatricesTest, CameraToWorldUndoesTheFlippedView)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(cameraToWorld, worldToLocal);
    const Matrix4x4f flipZ{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    Matrix4x4f view;
    // Builds the view with the z flip that CameraToWorldFromViewMatrix takes out again. Without
    // that second flip the result would have its z axis reversed and differ from the translation
    // by (1, 2, 3).
    MultiplyMatrices4x4(flipZ, worldToLocal, view);
    Matrix4x4f out;
    CameraToWorldFromViewMatrix(view, out);
    EXPECT_TRUE(MatricesNear(out, cameraToWorld, 1e-6f));
}
