// Camera stereo on a fake VR device: when a camera is stereo, the eye range, per-eye matrices from
// the device or a script, the separation, the field-of-view override and its refusal, single cull.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTestSupport.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Stands in for the headset. Its answers come from the public fields, which a test changes between
// calls, and its counters show whether the camera asked or called it.
class FakeVRDevice : public VRDeviceInterface
{
public:
    void SendPluginEvent(int32_t, int32_t) override {}
    bool IsActive() const override { return active; }
    Matrix4x4f GetStereoViewMatrix(Camera&, int32_t eye) override
    {
        ++viewQueries;
        Matrix4x4f m = Matrix4x4f::identity;
        // Element 12 is the x translation. The left view shifts by +0.032 and the right by -0.032,
        // so the sign tells which eye was asked for; any other index stays unshifted.
        m.m_Data[12] = eye == 0 ? eyeOffset : eye == 1 ? -eyeOffset : 0.0f;
        return m;
    }
    Matrix4x4f GetStereoProjectionMatrix(Camera&, int32_t eye) override
    {
        Matrix4x4f m;
        // The eyes get different angles, 90 and 100 degrees, so that a matrix taken from the wrong
        // eye fails a comparison.
        m.SetPerspective(eye == 0 ? 90.0f : 100.0f, 1.0f, 0.1f, 50.0f);
        return m;
    }
    bool OverridesFieldOfView() const override { return overridesFieldOfView; }
    float GetFieldOfView() const override { return 110.0f; }
    bool HasStereoSeparation() const override { return hasSeparation; }
    float GetStereoSeparation() const override { return 0.064f; }
    bool IsSinglePass() const override { return singlePass; }
    void AttachCamera(Camera&) override { ++attached; }
    void DetachCamera(Camera&) override { ++detached; }
    Rectf GetEyeViewportRect() const override { return Rectf(0.25f, 0.0f, 0.5f, 1.0f); }

    bool active = true;
    bool overridesFieldOfView = false;
    bool hasSeparation = false;
    bool singlePass = false;
    // Half of the 0.064 separation above, and well beyond the single-cull limit of 0.012, so a
    // test of that limit has to lower it.
    float eyeOffset = 0.032f;
    int viewQueries = 0;
    int attached = 0;
    int detached = 0;
};

// The device is installed before a test body runs, so a camera made there finds it at once.
// TearDown clears the global pointer while m_VR still exists; otherwise it would dangle into the
// next test.
class CameraStereoTest : public ::testing::Test
{
protected:
    void SetUp() override { SetVRDevice(&m_VR); }
    void TearDown() override { SetVRDevice(nullptr); }
    Camera* MakeCamera() { return MakeTestCamera(m_Objects); }

    FakeVRDevice m_VR;
    SceneObjects m_Objects;
};
}

TEST_F(CameraStereoTest, StereoNeedsAnActiveDeviceATargetEyeAndTheScreenOrAStereoRender)
{
    Camera* camera = MakeCamera();
    struct Case
    {
        const char* name;
        bool device;
        bool active;
        int32_t eyes;
        int32_t texture;
        bool inStereoRender;
        bool stereo;
    };
    // The first row meets every condition. The next four each break one of them, and the last
    // repeats the texture row inside a stereo render, which makes the camera stereo again.
    const Case cases[] = {
        {"active device, both eyes, screen", true, true, 3, 0, false, true},
        {"no device", false, true, 3, 0, false, false},
        {"inactive device", true, false, 3, 0, false, false},
        {"no target eye", true, true, 0, 0, false, false},
        {"target texture outside a stereo render", true, true, 3, 42, false, false},
        {"target texture in a stereo render", true, true, 3, 42, true, true},
    };
    for (const Case& c : cases)
    {
        // Each row sets all five inputs, so no result depends on the row before it.
        SetVRDevice(c.device ? &m_VR : nullptr);
        m_VR.active = c.active;
        camera->SetStereoTargetEye(c.eyes);
        camera->SetTargetTextureID(c.texture);
        camera->SetInStereoRender(c.inStereoRender);
        EXPECT_EQ(c.stereo, camera->GetStereoEnabled()) << c.name;
    }
    // With the device gone and the other inputs back at their stereo values, the screen query is
    // the only thing left that can make the camera stereo.
    SetVRDevice(nullptr);
    m_VR.active = true;
    camera->SetTargetTextureID(0);
    camera->SetInStereoRender(false);
    camera->SetStereoTargetEye(3);
    SetCameraStereoscopicScreenQuery([] { return true; });
    EXPECT_TRUE(camera->GetStereoEnabled()) << "a stereoscopic screen needs no device";
    // The query is global and TearDown resets only the device, so leaving it installed would make
    // cameras of later tests stereo.
    SetCameraStereoscopicScreenQuery(nullptr);
    EXPECT_FALSE(camera->GetStereoSingleCull()) << "mono cameras never share a cull";
}

TEST_F(CameraStereoTest, TargetEyesGiveTheEyeRangeAndAttachToTheDevice)
{
    Camera* camera = MakeCamera();
    // A stereo camera announces itself when it is loaded onto its game object.
    EXPECT_EQ(1, m_VR.attached);
    // Drops the attach made while the camera was created, so the counts below cover only the
    // changes of target eye.
    m_VR.attached = 0;
    // Each row holds the eye mask, the first eye and the end of the range, which is exclusive.
    // Mask 2 gives 1 to 2, the right eye alone; mask 0 gives 1 to 1, an empty range, so a loop
    // over the eyes does nothing.
    const int32_t table[][3] = {{1, 0, 1}, {2, 1, 2}, {3, 0, 2}, {0, 1, 1}};
    for (const auto& row : table)
    {
        camera->SetStereoTargetEye(row[0]);
        EXPECT_EQ(row[1], camera->GetFirstEye()) << row[0];
        EXPECT_EQ(row[2], camera->GetEyeEnd()) << row[0];
    }
    // From 3: 1, 2 and 3 attach, 0 detaches.
    EXPECT_EQ(3, m_VR.attached);
    // Going from one non-zero mask to another attaches again with no detach between, so the two
    // counts do not pair up.
    EXPECT_EQ(1, m_VR.detached);
    camera->SetStereoTargetEye(0);
    EXPECT_EQ(1, m_VR.detached) << "unchanged eyes call nothing";
}

TEST_F(CameraStereoTest, EyeMatricesComeFromTheDeviceUntilAScriptSetsThem)
{
    Camera* camera = MakeCamera();
    EXPECT_FLOAT_EQ(0.032f, camera->GetStereoViewMatrix(0).m_Data[12]);
    EXPECT_FLOAT_EQ(-0.032f, camera->GetStereoViewMatrix(1).m_Data[12]);
    Matrix4x4f deviceLeft;
    deviceLeft.SetPerspective(90.0f, 1.0f, 0.1f, 50.0f);
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(deviceLeft, camera->GetStereoProjectionMatrix(0), 1e-6f));

    // View-projection is the eye's projection times its view.
    Matrix4x4f expected;
    // The right eye has both an offset and its own angle, so swapping the factors or mixing the
    // eyes would change the product.
    MultiplyMatrices4x4(camera->GetStereoProjectionMatrix(1), camera->GetStereoViewMatrix(1), expected);
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(expected, camera->UpdateStereoViewProjection(1), 1e-6f));

    // The eye's projection with the near plane replaced and the camera's far plane.
    Matrix4x4f nearFar;
    camera->GetStereoProjectionMatrixNearFar(0, 1.0f, nearFar);
    Matrix4x4f handNearFar;
    // The 90 degrees and the square aspect are still the left eye's, while the device's own
    // planes, 0.1 and 50, no longer count.
    handNearFar.SetPerspective(90.0f, 1.0f, 1.0f, camera->GetFarClipPlane());
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(handNearFar, nearFar, 1e-5f));

    // Explicit matrices stay until reset; the separation is then the camera's own.
    m_VR.hasSeparation = true;
    EXPECT_FLOAT_EQ(0.064f, camera->GetStereoSeparation());
    Matrix4x4f mine = Matrix4x4f::identity;
    // Marks the matrix: the fake's view and projection matrices hold 0 in element 13, so reading 7
    // or 0 back tells whether the script's or the device's matrix was returned.
    mine.m_Data[13] = 7.0f;
    camera->SetStereoViewMatrix(0, mine);
    EXPECT_EQ(1, camera->GetStereoViewMode());
    // Taken after the matrix is set, so an unchanged count shows that the getter returned the
    // stored matrix without asking the device.
    const int queries = m_VR.viewQueries;
    EXPECT_FLOAT_EQ(7.0f, camera->GetStereoViewMatrix(0).m_Data[13]);
    EXPECT_EQ(queries, m_VR.viewQueries);
    EXPECT_FLOAT_EQ(0.022f, camera->GetStereoSeparation());
    EXPECT_FLOAT_EQ(0.064f, camera->GetDeviceStereoSeparation());
    camera->ResetStereoViewMatrices();
    EXPECT_FLOAT_EQ(0.0f, camera->GetStereoViewMatrix(0).m_Data[13]);

    // Setting an eye's projection fills its non-jittered matrix too, so both read 7. The copy call
    // then puts the device's matrix into the non-jittered one, which reads 0 again.
    camera->SetStereoProjectionMatrix(1, mine);
    EXPECT_FALSE(camera->IsImplicitStereoProjection());
    EXPECT_FLOAT_EQ(7.0f, camera->GetStereoProjectionMatrix(1).m_Data[13]);
    EXPECT_FLOAT_EQ(7.0f, camera->GetStereoNonJitteredProjectionMatrix(1).m_Data[13]);
    camera->CopyStereoDeviceProjectionMatrixToNonJittered(1);
    EXPECT_FLOAT_EQ(0.0f, camera->GetStereoNonJitteredProjectionMatrix(1).m_Data[13]);
    camera->ResetStereoProjectionMatrices();
    EXPECT_TRUE(camera->IsImplicitStereoProjection());

    // Without a device the stored matrices are returned.
    SetVRDevice(nullptr);
    // The last argument is the view mode. Even in mode 0, not the mode 1 that SetStereoViewMatrix
    // leaves, the stored 7 comes back when there is no device to ask.
    camera->SetStereoViewMatrices(mine, mine, 0);
    EXPECT_FLOAT_EQ(7.0f, camera->GetStereoViewMatrix(1).m_Data[13]);
}

TEST_F(CameraStereoTest, TheDeviceDrivesTheFieldOfViewAndRefusesScriptedOnes)
{
    Camera* camera = MakeCamera();
    EXPECT_FALSE(camera->IsDrivenByVR());
    camera->SetFieldOfView(45.0f);
    EXPECT_FLOAT_EQ(45.0f, camera->GetFieldOfView());

    // Takes effect with no call on the camera: the getter answers 110 although 45 was accepted
    // before.
    m_VR.overridesFieldOfView = true;
    EXPECT_TRUE(camera->IsDrivenByVR());
    EXPECT_FLOAT_EQ(110.0f, camera->GetFieldOfView());
    {
        LogTestCapture capture;
        // Two refused calls must give two messages, so the refusal is reported each time and not
        // just once; the message carries the camera's instance id.
        camera->SetFieldOfView(30.0f);
        camera->SetFieldOfView(31.0f);
        const std::vector<std::string> texts = capture.ListenedTexts();
        ASSERT_EQ(2u, texts.size());
        EXPECT_EQ("Cannot set field of view on this camera while VR is enabled.", texts[0]);
        ASSERT_EQ(2u, capture.listened.size());
        EXPECT_EQ(camera->GetInstanceID(), capture.listened[0].instanceID);
    }
    EXPECT_TRUE(camera->IsProjectionDirty());
    EXPECT_FLOAT_EQ(110.0f, camera->GetFieldOfView()) << "the device's value wins again";

    // A camera rendering to a texture outside a stereo render is not driven.
    camera->SetTargetTextureID(5);
    EXPECT_FALSE(camera->IsDrivenByVR());
    camera->SetFieldOfView(50.0f);
    EXPECT_FLOAT_EQ(50.0f, camera->GetFieldOfView());
}

TEST_F(CameraStereoTest, SingleCullNeedsDeviceMatricesWithinTolerance)
{
    Camera* camera = MakeCamera();
    EXPECT_TRUE(camera->GetStereoSingleCull());
    camera->SetStereoTargetEye(1);
    EXPECT_FALSE(camera->GetStereoSingleCull()) << "one eye, no single pass";
    // Stays set for the rest of the test, so the refusals further down happen in spite of single
    // pass.
    m_VR.singlePass = true;
    EXPECT_TRUE(camera->GetStereoSingleCull());
    EXPECT_TRUE(camera->UsesSinglePassStereo());
    camera->SetStereoTargetEye(3);

    // Half the separation (0.011) plus 0.001 from the centre eye is the limit.
    struct Case
    {
        float offset;
        bool within;
    };
    // The fake reports no separation here, so the camera's own 0.022 counts: 0.022 / 2 + 0.001 =
    // 0.012. The offsets 0.0119 and 0.0121 sit just on either side.
    const Case cases[] = {{0.0f, true}, {0.011f, true}, {0.0119f, true}, {0.0121f, false}, {0.032f, false}};
    for (const Case& c : cases)
    {
        m_VR.eyeOffset = c.offset;
        // Both eyes are fetched again after the offset changes, with the results unused, so that
        // the check below judges this row's matrices.
        camera->GetStereoViewMatrix(0);
        camera->GetStereoViewMatrix(1);
        EXPECT_EQ(c.within, camera->AreStereoViewMatricesWithinSingleCullTolerance()) << c.offset;
    }
    Matrix4x4f rotated = Matrix4x4f::identity;
    // Neither matrix has a translation, so the distance is within the limit and the changed axis
    // alone must fail the check.
    rotated.m_Data[0] = 0.99f;
    camera->SetStereoViewMatrices(rotated, Matrix4x4f::identity, 2);
    EXPECT_FALSE(camera->AreStereoViewMatricesWithinSingleCullTolerance());
    EXPECT_TRUE(camera->GetStereoSingleCull()) << "mode 2 still shares the cull";
    camera->SetStereoViewMatrix(0, Matrix4x4f::identity);
    EXPECT_FALSE(camera->GetStereoSingleCull()) << "mode 1 does not";

    camera->ResetStereoViewMatrices();
    // The view matrices were reset just before, so only the projection can stop the shared cull,
    // and one scripted eye is enough.
    camera->SetStereoProjectionMatrix(0, Matrix4x4f::identity);
    EXPECT_FALSE(camera->GetStereoSingleCull()) << "a scripted projection";
    camera->CopyStereoDeviceProjectionMatrixToNonJittered(0);
    camera->CopyStereoDeviceProjectionMatrixToNonJittered(1);
    EXPECT_TRUE(camera->GetStereoSingleCull()) << "both eyes' device projections kept";

    SetVRDevice(nullptr);
    EXPECT_FALSE(camera->AreStereoViewMatricesWithinSingleCullTolerance());
}

TEST_F(CameraStereoTest, EyeViewportAndFrustumCorners)
{
    Camera* camera = MakeCamera();
    const uint32_t plainTarget = 0;
    const uint32_t flaggedTarget = 0x8;
    // Only this call gets the eye rectangle of the device, whose x is 0.25. The next three each
    // change one thing, the 0x8 flag, the second argument or the pointer, and get the camera's own
    // x of 0.
    EXPECT_FLOAT_EQ(0.25f, camera->GetNormalizedViewportRect(&plainTarget, true).x);
    EXPECT_FLOAT_EQ(0.0f, camera->GetNormalizedViewportRect(&flaggedTarget, true).x);
    EXPECT_FLOAT_EQ(0.0f, camera->GetNormalizedViewportRect(&plainTarget, false).x);
    EXPECT_FLOAT_EQ(0.0f, camera->GetNormalizedViewportRect(nullptr, true).x);

    // The left eye's 90-degree square projection: corners at distance d lie at ±d.
    Vector3f corners[4];
    camera->CalculateFrustumCornersInternal(Rectf(0, 0, 1, 1), 10.0f, 0, corners);
    // The order is bottom left, top left, top right, bottom right. Half of 90 degrees has a
    // tangent of 1, so distance 10 gives 10 each way.
    const float expected[4][2] = {{-10, -10}, {-10, 10}, {10, 10}, {10, -10}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(expected[i][0], corners[i].x, 1e-3f) << i;
        EXPECT_NEAR(expected[i][1], corners[i].y, 1e-3f) << i;
        EXPECT_FLOAT_EQ(10.0f, corners[i].z) << i;
    }
    // Eye 2 is the mono camera: 60 degrees vertically, aspect from the camera.
    camera->SetAspect(2.0f);
    // The rectangle is the upper right quarter of the view, so its bottom left corner lies on the
    // view axis at x 0. Corner 2 is the view's own top right: 3 * tan(30) = 1.732 high and, with
    // aspect 2, 3.464 across.
    camera->CalculateFrustumCornersInternal(Rectf(0.5f, 0.5f, 0.5f, 0.5f), 3.0f, 2, corners);
    const float halfHeight = 3.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(0.0f, corners[0].x, 1e-4f);
    EXPECT_NEAR(halfHeight, corners[2].y, 1e-4f);
    EXPECT_NEAR(2.0f * halfHeight, corners[2].x, 1e-4f);
}
