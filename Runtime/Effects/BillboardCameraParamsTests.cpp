// The billboard camera values: the card plane and yaw of a view (a camera looking along world up
// takes its own first row as tangent), the keyword by the flag, and the scope that puts the
// camera's values back only when it overrode them.
#include "Runtime/Effects/BillboardCameraParams.h"

#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/BuiltinShaderParamValues.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265f;

// The world-to-camera matrix of a camera at the origin turned by the rotation.
Matrix4x4f ViewOf(const Quaternionf& rotation)
{
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTRS(Vector3f(0, 0, 0), rotation, Vector3f(1, 1, 1));
    Matrix4x4f worldToCamera;
    Matrix4x4f::Invert(cameraToWorld, worldToCamera);
    return worldToCamera;
}
}

TEST(BillboardCameraParams, TheCardPlaneFollowsTheViewAndItsYawIsNeverNegative)
{
    struct Case
    {
        const char* name;
        Quaternionf rotation;
        Vector3f tangent;
        Vector3f normal;
        float yaw;
    };
    const Case cases[] = {
        // Z axis of the view (0, 0, 1) across up is (-1, 0, 0).
        {"unturned", Quaternionf::identity(), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), 0.5f * kPi},
        // Turned a quarter about up: the view's Z axis is (1, 0, 0), the tangent (0, 0, 1).
        {"turned a quarter", AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f * kPi), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.0f},
        // Turned the other way: the tangent points along -Z, a half turn.
        {"turned back a quarter", AxisAngleToQuaternion(Vector3f(0, 1, 0), -0.5f * kPi), Vector3f(0, 0, -1), Vector3f(-1, 0, 0), kPi},
        // Looking straight down: the view's first row (the camera's right axis) is the tangent.
        {"looking down", AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f * kPi), Vector3f(1, 0, 0), Vector3f(0, 0, -1), 1.5f * kPi},
    };
    for (const Case& c : cases)
    {
        Vector3f tangent, normal;
        float yaw = -1.0f;
        CalculateBillboardCameraParams(ViewOf(c.rotation), tangent, normal, yaw);
        EXPECT_TRUE(VectorsNear(c.tangent, tangent, 1e-5f)) << c.name;
        EXPECT_TRUE(VectorsNear(c.normal, normal, 1e-5f)) << c.name;
        EXPECT_NEAR(c.yaw, yaw, 1e-5f) << c.name;
        EXPECT_GE(yaw, 0.0f) << c.name;
    }
}

TEST(BillboardCameraParams, TheScopeRestoresTheCameraValuesOnlyAfterAnOverride)
{
    const uint32_t keyword = GetOrCreateShaderKeyword("BILLBOARD_FACE_CAMERA_POS");
    ShaderKeywordSet keywords = {};
    BuiltinShaderParamValues builtins = {};
    SetupBillboardCameraParams(keywords, builtins, true, Matrix4x4f::identity, Vector3f(1, 2, 3));
    EXPECT_TRUE(keywords.IsEnabled(keyword));
    EXPECT_EQ(1, builtins.dirty);
    const Vector4f camera = builtins.vectors[kShaderVecBillboardCameraParams];
    EXPECT_EQ(Vector4f(1, 2, 3, 0.5f * kPi), camera);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), builtins.vectors[kShaderVecBillboardNormal]);
    {
        BillboardCameraParamsScope scope(keywords, builtins);
        builtins.dirty = 0;
        scope.End();
        EXPECT_EQ(0, builtins.dirty) << "nothing overridden, nothing restored";
        scope.Override(false, ViewOf(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f * kPi)), Vector3f(0, 0, 0));
        EXPECT_FALSE(keywords.IsEnabled(keyword));
        const Vector4f overridden = builtins.vectors[kShaderVecBillboardCameraParams];
        EXPECT_EQ(Vector3f(0, 0, 0), Vector3f(overridden.x, overridden.y, overridden.z));
        EXPECT_NEAR(0.0f, overridden.w, 1e-5f);
    }
    EXPECT_TRUE(keywords.IsEnabled(keyword)) << "the keyword is the camera's again";
    EXPECT_EQ(camera, builtins.vectors[kShaderVecBillboardCameraParams]);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), builtins.vectors[kShaderVecBillboardNormal]);
}
