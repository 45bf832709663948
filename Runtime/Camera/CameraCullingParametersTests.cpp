// A camera's culling record field by field; layer cull distances as the culling jobs apply them;
// the shadow culling frustum of oblique projections and its distance; the projection's near and
// far distances; refusal of invalid cameras; and the combined stereo cull on a fake VR device.
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Camera/CullingParameters.h"

#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/MathTestUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    class CullingParametersTest : public CameraTestBase
    {
    protected:
        // At (2, 3, -4), turned 30 degrees about y and pitched 20 degrees down.
        Camera* MakeTurnedCamera()
        {
            // The angles are radians. In yaw * pitch the pitch applies first, so the camera tilts
            // about its own x axis and is then turned about world y.
            const Quaternionf yaw = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5235988f);
            const Quaternionf pitch = AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.3490659f);
            Camera* camera = MakeCamera(Vector3f(2, 3, -4), yaw * pitch);
            camera->ResetAspect();
            return camera;
        }
    };

    // A matrix times its computed inverse is only near identity in single precision, so the
    // products are not compared exactly.
    const float kIdentityTolerance = 1e-4f;

    bool IsIdentity(const Matrix4x4f& m) { return MatricesNear(m, Matrix4x4f::identity, kIdentityTolerance); }

    // Normal and distance are compared as they stand: the same plane facing the other way does not
    // match.
    bool PlanesNear(const Plane& a, const Plane& b, float tolerance)
    {
        return VectorsNear(a.GetNormal(), b.GetNormal(), tolerance) && std::fabs(a.m_Distance - b.m_Distance) <= tolerance;
    }
}

TEST_F(CullingParametersTest, FieldByField)
{
    Camera* camera = MakeTurnedCamera();
    camera->SetCullingMask(0x0000FFF0u);
    float distances[kCameraLayerCount] = {};
    // Only layer 3 gets a distance; the others stay 0, so the raw copy can be checked for both a
    // set and an unset layer.
    distances[3] = 50.0f;
    camera->SetLayerCullDistances(distances);
    Transform* transform = camera->GetGameObjectPtr()->GetTransform();
    const Vector3f position = transform->GetPosition();
    // The view follows the transform here, so this one direction serves for the scene part's
    // forward, the view direction and the transform's forward.
    const Vector3f forward = transform->TransformDirection(Vector3f(0, 0, 1));

    CullingParameters p;
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    // The scene part.
    EXPECT_EQ(0u, p.lodParameters.isOrthographic);
    EXPECT_TRUE(VectorsNear(position, p.lodParameters.cameraPosition, 0));
    EXPECT_EQ(60.0f, p.lodParameters.fieldOfView);
    EXPECT_EQ(5.0f, p.lodParameters.orthographicSize);
    EXPECT_EQ(480, p.lodParameters.cameraPixelHeight);
    EXPECT_EQ(6, p.cullingPlaneCount);
    Plane planes[6];
    float base = 0.0f;
    // The expected planes are built from the same culling matrix and far distance that the record
    // uses, so this checks the wiring and not the plane arithmetic.
    camera->CalculateCullingPlanes(planes, camera->GetCullingMatrix(), 1000.0f, &base, false);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(PlanesNear(planes[i], p.cullingPlanes[i], 1e-5f)) << "plane " << i;
    EXPECT_EQ(0x0000FFF0u, p.cullingMask);
    EXPECT_EQ(0x8000000000000000ull, p.sceneCullingMask) << "a camera outside any scene";
    EXPECT_EQ(kLayerCullPlanar, p.layerCullMode);
    EXPECT_TRUE(MatricesNear(camera->GetCullingMatrix(), p.cullingMatrix, 0));
    EXPECT_TRUE(VectorsNear(position, p.position, 0));
    EXPECT_TRUE(VectorsNear(forward, p.forward, 1e-5f));

    // The rest.
    EXPECT_EQ(1000.0f, p.farDistance);
    // Occlusion culling has not been touched yet, so its flag is expected from a fresh camera; it
    // is switched off further down.
    EXPECT_EQ(kCullFlagNeedsLighting | kCullFlagOcclusionCull, p.cullFlags);
    EXPECT_EQ(0u, p.reservedWord);
    EXPECT_EQ(640.0f, p.pixelRect.width);
    EXPECT_EQ(480.0f, p.pixelRect.height);
    EXPECT_TRUE(VectorsNear(forward, p.viewDirection, 1e-5f));
    // Exact, because an implicit projection returns the clip distances without reading them back
    // from the matrix.
    EXPECT_EQ(0.3f, p.projectionNear);
    EXPECT_EQ(1000.0f, p.projectionFar);
    EXPECT_EQ(0.3f, p.nearClip);
    EXPECT_EQ(1000.0f, p.farClip);
    EXPECT_FLOAT_EQ(640.0f / 480.0f, p.aspect);
    EXPECT_TRUE(MatricesNear(camera->GetWorldToCameraMatrix(), p.worldToCamera, 0));
    EXPECT_TRUE(MatricesNear(camera->GetWorldToClipMatrix(), p.worldToClip, 0));
    Matrix4x4f product;
    // The inverse has to match the record's own matrix, whichever memo or path produced it.
    MultiplyMatrices4x4(p.cameraToWorld, p.worldToCamera, product);
    EXPECT_TRUE(IsIdentity(product));
    MultiplyMatrices4x4(p.clipToWorld, p.worldToClip, product);
    EXPECT_TRUE(IsIdentity(product));
    EXPECT_TRUE(MatricesNear(p.worldToClip, p.shadowCullingMatrix, 0)) << "a regular frustum is its own shadow frustum";
    EXPECT_TRUE(MatricesNear(camera->GetProjectionMatrix(), p.projectionForProjectionRange, 1e-6f));

    // World up in the view plane, the right perpendicular to it, the transform's forward.
    EXPECT_NEAR(1.0f, Magnitude(p.billboardUp), 1e-5f);
    EXPECT_NEAR(0.0f, Dot(p.billboardUp, forward), 1e-5f);
    // With a pitch of 20 degrees the projected up vector has a y of cos 20, about 0.94.
    EXPECT_GT(p.billboardUp.y, 0.9f);
    EXPECT_TRUE(VectorsNear(transform->TransformDirection(Vector3f(1, 0, 0)), p.billboardRight, 1e-5f));
    EXPECT_TRUE(VectorsNear(forward, p.transformForward, 1e-6f));
    EXPECT_TRUE(VectorsNear(QuaternionToEuler(transform->GetRotation(), kOrderZXY), p.eulerAngles, 1e-6f));
    EXPECT_TRUE(VectorsNear(Vector3f(0, 0, 0), p.cameraVelocity, 0));
    // Half the field of view is 30 degrees, so the width is 2 * 1000 * 0.577 * 4/3, about 1539.6.
    EXPECT_NEAR(2.0f * 1000.0f * std::tan(0.5235988f) * 640.0f / 480.0f, p.farPlaneWorldWidth, 0.5f);

    // Without quality settings shadows are culled at the far plane, measured from the view plane.
    const float along = Dot(forward, position);
    EXPECT_NEAR(along, p.baseFarDistance, 1e-4f);
    // Inside is where the normal dotted with the point plus the distance is positive. The far
    // normal points back at the camera, so its distance is about -3.34 + 1000 = 996.66; the near
    // one's is about 3.34 - 0.3 = 3.04.
    EXPECT_TRUE(PlanesNear(Plane(-forward, along + 1000.0f), p.shadowCullingPlanes[5], 1e-3f));
    EXPECT_TRUE(PlanesNear(Plane(forward, -along - 0.3f), p.shadowCullingPlanes[4], 1e-4f));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(PlanesNear(p.shadowCullingPlanes[i], p.shadowCullingPlanesCopy[i], 0));

    // The raw copy keeps 50 and 0 as they were set, without the base distance or the far clip
    // mixed in.
    EXPECT_EQ(50.0f, p.rawLayerCullDistances[3]);
    EXPECT_EQ(0.0f, p.rawLayerCullDistances[4]);
    EXPECT_EQ(0u, p.sphericalLayerCulling);
    EXPECT_EQ(0u, p.rendererSource.word);
    EXPECT_EQ(0x0000FFF0u, p.rendererSource.cullingMask);
    EXPECT_EQ(camera->GetInstanceID(), p.rendererSource.cameraInstanceID);
    EXPECT_EQ(0u, p.rendererSource.customRendererLists);
    EXPECT_EQ(kCameraTypeGame, p.cameraType);

    camera->SetOcclusionCulling(false);
    // The same record is filled again: the flags are assigned afresh, so the earlier occlusion bit
    // must not survive.
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    EXPECT_EQ(uint32_t(kCullFlagNeedsLighting), p.cullFlags);

    // A camera of one scene culls with that scene's mask.
    Scene scene(1, kMemDefault, EngineString("a.scene"), EngineString(""), GUID(), 0);
    scene.SetSceneCullingMask(0x24ull);
    // The camera holds a bare address to this local scene, which is why it is cleared again before
    // the scene goes out of scope.
    camera->SetScene(reinterpret_cast<uintptr_t>(&scene));
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    EXPECT_EQ(0x24ull, p.sceneCullingMask);
    camera->SetScene(0);
}

TEST_F(CullingParametersTest, LayerCullDistancesAsTheCullingJobsApplyThem)
{
    // At z = 100 looking along +z: layer 3 culls 50 in front, layer 4 at the far plane (0).
    Camera* camera = MakeCamera(Vector3f(0, 0, 100));
    camera->SetFarClipPlane(200.0f);
    float distances[kCameraLayerCount] = {};
    distances[3] = 50.0f;
    camera->SetLayerCullDistances(distances);

    // Planar culling looks at depth alone: (80, 0, 140) is about 89 away but only 40 deep, so it
    // stays. Spherical culling uses the true distance: (30, 0, 130) is about 42 away and stays,
    // while (0, 45, 140) is about 60 away and goes although its depth is also 40. Layer 4 has no
    // distance of its own, so 290 and 310 lie on either side of the far plane at 300.
    const struct Case
    {
        bool spherical;
        int32_t layer;
        Vector3f center;
        bool kept;
    } cases[] = {
        {false, 3, Vector3f(0, 0, 140), true},
        {false, 3, Vector3f(0, 0, 160), false},
        {false, 3, Vector3f(80, 0, 140), true},
        {false, 4, Vector3f(0, 0, 290), true},
        {false, 4, Vector3f(0, 0, 310), false},
        {true, 3, Vector3f(30, 0, 130), true},
        {true, 3, Vector3f(0, 45, 140), false},
    };
    for (const Case& c : cases)
    {
        camera->SetLayerCullSpherical(c.spherical);
        CullingParameters p;
        ASSERT_TRUE(camera->GetCullingParameters(false, p));
        EXPECT_EQ(c.spherical ? kLayerCullSpherical : kLayerCullPlanar, p.layerCullMode);
        // The camera stands at z = 100, so planar mode gives 100 + 50, and the unset layer below
        // 100 + 200. Spherical mode hands on the values as they were set.
        EXPECT_EQ(c.spherical ? 50.0f : 150.0f, p.layerCullDistances[3]) << "planar distances are plane distances";
        EXPECT_EQ(c.spherical ? 0.0f : 300.0f, p.layerCullDistances[4]);

        SceneRendererEntry entry = {};
        entry.layer = c.layer;
        const AABB bounds(c.center, Vector3f(1, 1, 1));
        int32_t index = 0;
        // The list goes in with the one renderer, index 0, and is culled in place, so its count
        // afterwards tells whether the renderer survived.
        VisibleList list = {&index, 1, 0};
        CullRenderersByDistance(p, &entry, &bounds, list);
        EXPECT_EQ(c.kept ? 1 : 0, list.count) << (c.spherical ? "spherical" : "planar") << " layer " << c.layer << " at "
                                             << c.center.x << ", " << c.center.y << ", " << c.center.z;
    }
}

TEST_F(CullingParametersTest, AnObliqueProjectionGetsAStandardShadowFrustum)
{
    Camera* camera = MakeTurnedCamera();
    // Starts from the camera's own matrix, so the altered depth term is the only difference from a
    // regular projection.
    Matrix4x4f oblique = camera->GetProjectionMatrix();
    // Depth that also depends on y: a tilted near plane.
    oblique.Get(2, 1) = 0.5f;
    camera->SetProjectionMatrix(oblique);
    CullingParameters p;
    ASSERT_TRUE(camera->GetCullingParameters(false, p));

    // Drawing must keep the tilted near plane; only the shadow frustum is replaced.
    Matrix4x4f expectedWorldToClip;
    MultiplyMatrices4x4(oblique, camera->GetWorldToCameraMatrix(), expectedWorldToClip);
    EXPECT_TRUE(MatricesNear(expectedWorldToClip, p.worldToClip, 1e-6f)) << "the oblique matrix is kept for drawing";
    Matrix4x4f standard, expectedShadow;
    // The rebuilt projection takes field of view, aspect and clip planes from the camera, nothing
    // from the oblique matrix.
    standard.SetPerspective(60.0f, 640.0f / 480.0f, 0.3f, 1000.0f);
    MultiplyMatrices4x4(standard, camera->GetWorldToCameraMatrix(), expectedShadow);
    EXPECT_TRUE(MatricesNear(expectedShadow, p.shadowCullingMatrix, 1e-5f));
    Matrix4x4f product;
    // After a rebuild clipToWorld pairs with the shadow matrix. Multiplied by worldToClip it would
    // not give identity here.
    MultiplyMatrices4x4(p.clipToWorld, p.shadowCullingMatrix, product);
    EXPECT_TRUE(IsIdentity(product)) << "the inverse follows the rebuilt frustum";
    EXPECT_EQ(0.3f, p.projectionNear) << "a skewed matrix gives the clip planes";

    // An off-centre projection is still a regular frustum.
    Matrix4x4f offCentre = camera->GetStandardProjectionMatrix();
    offCentre.SetPerspective(60.0f, 640.0f / 480.0f, 0.3f, 1000.0f);
    // This shifts the frustum sideways, but its edges still meet at the camera, so the pushed near
    // corners land on the far ones. The nonzero term does make the near and far distances fall
    // back to the clip planes.
    offCentre.Get(0, 2) = 0.25f;
    camera->SetProjectionMatrix(offCentre);
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    EXPECT_TRUE(MatricesNear(p.worldToClip, p.shadowCullingMatrix, 0));
}

TEST_F(CullingParametersTest, ShadowCullingDistance)
{
    Camera* camera = MakeCamera();
    camera->SetFarClipPlane(100.0f);
    QualitySettings quality(kMemDefault);
    // Declared after the settings it registers, so it is destroyed first and the manager table
    // never refers to a dead object.
    ScopedManager qualityInstalled(kManagerQualitySettings, &quality);
    quality.SetShadowDistance(40.0f);
    CullingParameters p;
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    // The base distance of this camera is 0, so the far shadow plane's distance is the shadow
    // distance itself.
    EXPECT_NEAR(40.0f, p.shadowCullingPlanes[5].m_Distance, 1e-4f);

    // A render pipeline asset that resolves culls shadow casters up to the far plane.
    GraphicsSettings graphics(kMemDefault);
    ScopedManager graphicsInstalled(kManagerGraphicsSettings, &graphics);
    // The lookup asks only whether an object with this ID exists, not for its type, so the
    // camera's game object can stand for a pipeline asset.
    graphics.m_CustomRenderPipeline = PPtr<MonoBehaviour>(camera->GetGameObjectPtr()->GetInstanceID());
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    EXPECT_NEAR(100.0f, p.shadowCullingPlanes[5].m_Distance, 1e-4f);
    // One that names nothing does not.
    graphics.m_CustomRenderPipeline = PPtr<MonoBehaviour>(987654);
    ASSERT_TRUE(camera->GetCullingParameters(false, p));
    EXPECT_NEAR(40.0f, p.shadowCullingPlanes[5].m_Distance, 1e-4f);
}

TEST_F(CullingParametersTest, ProjectionNearAndFar)
{
    // Sets only the z and w entries of the two depth rows. The rest stays identity, so the matrix
    // counts as plain and the row lengths alone decide the result.
    const auto rows = [](float m22, float m23, float m32, float m33) {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(2, 2) = m22, m.Get(2, 3) = m23, m.Get(3, 2) = m32, m.Get(3, 3) = m33;
        return m;
    };
    Matrix4x4f perspective, orthographic, skewed;
    perspective.SetPerspective(50.0f, 1.5f, 2.0f, 80.0f);
    orthographic.SetOrtho(-3, 3, -2, 2, 1.0f, 30.0f);
    skewed = perspective;
    // The depth rows still describe 2 and 80, yet the x term makes the matrix count as skewed, so
    // the clip planes 0.3 and 1000 are expected.
    skewed.Get(0, 2) = 0.2f;
    // In the no near plane case the z terms add up to -1 + 1 = 0, so near falls back to 0.3, while
    // far is (0 - 5) / 2 = -2.5. The no far plane case mirrors it: near is -(5 + 0) / 2 = -2.5 and
    // the far terms cancel, leaving 1000.
    const struct Case
    {
        const char* name;
        bool set;
        Matrix4x4f matrix;
        float nearDistance;
        float farDistance;
    } cases[] = {
        {"implicit", false, Matrix4x4f::identity, 0.3f, 1000.0f},
        {"perspective", true, perspective, 2.0f, 80.0f},
        {"orthographic", true, orthographic, 1.0f, 30.0f},
        {"off-centre", true, skewed, 0.3f, 1000.0f},
        // Row sums of zero length name no plane.
        {"no near plane", true, rows(1, 5, -1, 0), 0.3f, -2.5f},
        {"no far plane", true, rows(-1, 5, -1, 0), -2.5f, 1000.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh camera for each case, so no projection set by an earlier one carries over into
        // the implicit case.
        Camera* camera = MakeCamera();
        if (c.set)
            camera->SetProjectionMatrix(c.matrix);
        // The tolerance is relative to the expected distance; fabs keeps it positive for the
        // negative ones.
        EXPECT_NEAR(c.nearDistance, camera->GetProjectionNear(), 1e-3f * std::fabs(c.nearDistance)) << c.name;
        EXPECT_NEAR(c.farDistance, camera->GetProjectionFar(), 1e-3f * std::fabs(c.farDistance)) << c.name;
        // Dividing by a zero row length would show up here as an infinity or a NaN.
        EXPECT_TRUE(std::isfinite(camera->GetProjectionNear()) && std::isfinite(camera->GetProjectionFar())) << c.name;
    }
}

TEST_F(CullingParametersTest, AnInvalidCameraWritesNothing)
{
    Camera* camera = MakeCamera();
    // Zero width makes the viewport empty, which is what has the camera refused.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    CullingParameters p;
    // Values that a successful call would replace, so a write before the refusal would be noticed.
    p.farDistance = -7.0f;
    p.cullFlags = 99;
    p.cullingPlaneCount = -3;
    EXPECT_FALSE(camera->GetCullingParameters(false, p));
    EXPECT_EQ(-7.0f, p.farDistance);
    EXPECT_EQ(99u, p.cullFlags);
    EXPECT_EQ(-3, p.cullingPlaneCount);
}

namespace
{
    class CombinedCullingVRDevice : public VRDeviceInterface
    {
    public:
        void SendPluginEvent(int32_t, int32_t) override {}
        bool IsActive() const override { return true; }
        bool GetCombinedCullingMatrices(Camera&, Matrix4x4f& worldToCamera, Matrix4x4f& projection, float& separation) override
        {
            ++calls;
            // Returns without touching the outputs, so the camera has to go by the result and not
            // by the matrices.
            if (!hasCombined)
                return false;
            worldToCamera = view;
            projection.SetPerspective(110.0f, 1.2f, 0.1f, 500.0f);
            separation = 0.07f;
            return true;
        }
        bool hasCombined = true;
        int calls = 0;
        Matrix4x4f view = Matrix4x4f::identity;
    };
}

TEST_F(CullingParametersTest, StereoCullsOnceWithTheDevicesCombinedMatrices)
{
    Camera* camera = MakeTurnedCamera();
    // The reference for every later comparison: both the fallbacks and the restored camera must
    // reproduce it.
    CullingParameters mono;
    ASSERT_TRUE(camera->GetCullingParameters(false, mono));
    // No VR device: a stereo request gives the mono record.
    CullingParameters stereo;
    ASSERT_TRUE(camera->GetCullingParameters(true, stereo));
    EXPECT_EQ(mono.cullFlags, stereo.cullFlags);
    EXPECT_TRUE(MatricesNear(mono.worldToClip, stereo.worldToClip, 0));
    EXPECT_TRUE(MatricesNear(mono.cullingMatrix, stereo.cullingMatrix, 0));

    CombinedCullingVRDevice vr;
    // A view unlike that of the turned camera, so the source of each matrix in the record can be
    // told apart.
    vr.view.SetTranslate(Vector3f(0, 0, -1));
    SetVRDevice(&vr);
    // The device is present but declines, which must leave the record as in the mono case, without
    // the stereo flag.
    vr.hasCombined = false;
    ASSERT_TRUE(camera->GetCullingParameters(true, stereo));
    EXPECT_EQ(mono.cullFlags, stereo.cullFlags) << "a device without combined matrices";
    EXPECT_TRUE(MatricesNear(mono.worldToClip, stereo.worldToClip, 0));

    vr.hasCombined = true;
    ASSERT_TRUE(camera->GetCullingParameters(true, stereo));
    EXPECT_EQ(mono.cullFlags | kCullFlagStereoCombined, stereo.cullFlags);
    EXPECT_FLOAT_EQ(0.07f, stereo.stereoSeparation);
    Matrix4x4f combinedProjection, combinedClip;
    combinedProjection.SetPerspective(110.0f, 1.2f, 0.1f, 500.0f);
    MultiplyMatrices4x4(combinedProjection, vr.view, combinedClip);
    EXPECT_TRUE(MatricesNear(vr.view, stereo.stereoWorldToCamera, 0));
    EXPECT_TRUE(MatricesNear(combinedProjection, stereo.stereoProjection, 0));
    EXPECT_TRUE(MatricesNear(vr.view, stereo.worldToCamera, 0));
    EXPECT_TRUE(MatricesNear(combinedClip, stereo.worldToClip, 1e-6f));
    // The culling matrix is read from the camera itself, so this holds only if the combined
    // matrices were on it while the scene part was computed.
    EXPECT_TRUE(MatricesNear(combinedClip, stereo.cullingMatrix, 1e-6f)) << "the scene is culled with the combined frustum";

    // The camera is left as it was.
    EXPECT_TRUE(camera->IsImplicitWorldToCamera());
    // Setting explicit matrices would end the implicit state, so the flags must be restored along
    // with the values, or the camera would stop following its transform and lens settings.
    EXPECT_TRUE(camera->IsImplicitProjection());
    EXPECT_TRUE(MatricesNear(mono.worldToClip, camera->GetWorldToClipMatrix(), 0));
    EXPECT_TRUE(MatricesNear(mono.cullingMatrix, camera->GetCullingMatrix(), 0));
    // The device is a local object, so it has to be unregistered before it goes out of scope.
    SetVRDevice(nullptr);
}
