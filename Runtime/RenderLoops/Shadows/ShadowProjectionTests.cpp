// The shadow job: default matrices without casters, the cube faces' bases and planes, the cascade
// atlas tiles, a disabled close-fit cascade, and the job on 0, 1 and 7 workers equal to the same
// computation run serially.
#include "Runtime/RenderLoops/Shadows/ShadowMaps.h"

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Jobs/JobTestWatchdog.h"
#include "Runtime/Math/CubeGeometryTables.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/Plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Owns one reference to the light and gives it up in the destructor. Records hold references of
// their own, so the count is back at 1 once they are released.
struct ShadowTestLight
{
    explicit ShadowTestLight(int32_t type)
    {
        // Reset runs before the assignments, so that the test's values are the ones that stay.
        light = SharedLightData::Create(kMemTempAlloc);
        light->Reset();
        light->m_Type = type;
        light->m_Range = 20.0f;
        light->m_SpotCotangent = 1.0f;
        light->m_Shadows.m_Type = 1;
        light->m_Shadows.m_Bias = 0.05f;
        light->m_Shadows.m_NormalBias = 0.4f;
        light->m_Shadows.m_NearPlane = 0.2f;
        // Pointing down and a little forward, placed above the scene.
        const Vector3f z = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
        // The direction is well away from vertical, so this cross product is not zero and can be
        // normalised.
        const Vector3f x = Normalize(Cross(Vector3f(0, 1, 0), z));
        // Needs no normalising, because z and x are already unit vectors at right angles.
        const Vector3f y = Cross(z, x);
        light->m_LightToWorld.SetPositionAndAxes(Vector3f(1, 8, -5), x, y, z);
        Matrix4x4f::Invert(light->m_LightToWorld, light->m_WorldToLight);
    }
    ~ShadowTestLight() { light->Release(); }
    SharedLightData* light;
};

// A perspective camera at the origin looking down -Z.
ShadowCullingContext MakeCulling(float shadowDistance)
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context, false, shadowDistance);
    context.pixelRectWidth = context.pixelRectHeight = 256;
    return context;
}

// The caster nodes in data point into bounds, so the two must live together. Moving a record keeps
// the vector's storage and thus the pointers; a copy's nodes would still point at the source's
// boxes. There is no destructor: each test releases data itself.
struct ShadowTestRecord
{
    ShadowMapJobData* data;
    std::vector<AABB> bounds;
};

// A record as the setup leaves it, with the caster records the extraction would have given.
ShadowTestRecord MakeRecord(SharedLightData* light, int32_t cascades, int32_t projection, int32_t casterCount, bool reversed)
{
    // The receiver box is a slab in front of the camera that crosses the shadow distance of 40, so
    // each cascade slice has something to fit to.
    const ShadowCullingContext culling = MakeCulling(40.0f);
    const BoundsMinMax receivers(Vector3f(-30, -1, -60), Vector3f(30, 1, 0));
    ShadowTestRecord record{CreateShadowMapJobData(light, culling, &receivers), {}};
    ShadowMapJobData& data = *record.data;
    ShadowQualityValues quality = {};
    quality.shadowCascades = cascades;
    quality.shadowCascade2Split = 0.3f;
    quality.shadowCascade4Split = Vector3f(0.1f, 0.25f, 0.5f);
    const ShadowSplits splits = ComputeShadowSplits(light->m_Type == kLightDirectional, quality, culling.nearClip, culling.shadowDistance);
    data.cascadeCount = splits.cascadeCount;
    for (int32_t i = 0; i < kShadowSplitSlots; ++i)
    {
        data.splitDistances[i] = splits.distances[i];
        data.splitFractions[i] = splits.fractions[i];
    }
    data.shadowProjection = projection;
    data.cameraProjection = culling.projection;
    data.cameraToWorld = culling.cameraToWorld;
    data.width = 1024;
    // The heights keep the tiles square: one of 1024, two of 512 side by side, or four of 512 in
    // two rows.
    data.height = data.cascadeCount == 2 ? 512 : 1024;
    data.atlasColumns = data.cascadeCount >= 2 ? 2 : 1;
    data.atlasRows = data.cascadeCount == 4 ? 2 : 1;
    data.tileWidth = data.width / data.atlasColumns;
    data.tileHeight = data.height / data.atlasRows;
    data.reversedDepth = reversed;
    record.bounds.reserve(size_t(casterCount));
    for (int32_t c = 0; c < casterCount; ++c)
    {
        // Spreads the casters without random numbers, so two records made with the same arguments
        // are equal. Caster 4 gets x = 28 % 21 - 10 = -3 and z = -(52 % 50) - 2 = -4.
        const float x = float((c * 7) % 21 - 10);
        const float z = -float((c * 13) % 50) - 2.0f;
        record.bounds.push_back(AABB(Vector3f(x, 0.5f, z), Vector3f(0.5f, 0.5f, 0.5f)));
    }
    const float inf = std::numeric_limits<float>::infinity();
    BoundsMinMax all(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    // A second loop, run when all boxes are in the vector, so that the addresses taken here stay
    // valid.
    for (int32_t c = 0; c < casterCount; ++c)
    {
        // Only nodes are added and not their boxes; the job copies those through the bounds
        // pointers when the counts differ.
        data.casterNodes.push_back(ShadowCasterNode{0, &record.bounds[size_t(c)], c, 1, c, c + 1});
        const Vector3f low = record.bounds[size_t(c)].GetMin(), high = record.bounds[size_t(c)].GetMax();
        all.m_Min = Vector3f(std::min(all.m_Min.x, low.x), std::min(all.m_Min.y, low.y), std::min(all.m_Min.z, low.z));
        all.m_Max = Vector3f(std::max(all.m_Max.x, high.x), std::max(all.m_Max.y, high.y), std::max(all.m_Max.z, high.z));
    }
    // Set directly, as the list building would have done for casters in view. With no casters it
    // stays the inverted infinite box, which the job takes as empty.
    data.casterBounds = all;
    return record;
}

// Compares bytes, not values, so even 0 against -0 fails. Both runs do the same arithmetic and
// must agree to the last bit.
void ExpectSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b, const char* what)
{
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(Matrix4x4f))) << what;
}

// All slots are compared, also those that a light type or cascade count does not use, so a stray
// write by one of the runs shows up as well.
void ExpectSameResults(const ShadowMapJobData& a, const ShadowMapJobData& b)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        ExpectSameMatrix(a.worldToShadow[i], b.worldToShadow[i], "world to shadow");
        ExpectSameMatrix(a.cascades[i].view, b.cascades[i].view, "cascade view");
        ExpectSameMatrix(a.cascades[i].projection, b.cascades[i].projection, "cascade projection");
        EXPECT_EQ(a.cascades[i].enabled, b.cascades[i].enabled);
        EXPECT_EQ(0, std::memcmp(&a.splitSpheres[i], &b.splitSpheres[i], sizeof(Vector4f)));
    }
    for (int32_t f = 0; f < 6; ++f)
    {
        ExpectSameMatrix(a.faceViews[f], b.faceViews[f], "face view");
        ExpectSameMatrix(a.faceProjections[f], b.faceProjections[f], "face projection");
    }
    ExpectSameMatrix(a.spotView, b.spotView, "spot view");
    ExpectSameMatrix(a.spotProjection, b.spotProjection, "spot projection");
    // An assertion, because the loop below indexes both lists with the size of the first.
    ASSERT_EQ(a.casterNodes.size(), b.casterNodes.size());
    for (size_t c = 0; c < a.casterNodes.size(); ++c)
        EXPECT_EQ(a.casterNodes[c].cascadeMask, b.casterNodes[c].cascadeMask);
}

// MultiplyPoint3 gives no w, so it is worked out from the last row here and divided out. For an
// orthographic matrix it is 1 and changes nothing.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return m.MultiplyPoint3(p) / w;
}
}

// Without caster nodes ComputeShadowProjection returns right after writing the defaults, so all
// the matrices can be checked for exact values.
TEST(ShadowProjectionTest, NoCastersKeepsDefaultMatrices)
{
    for (bool reversed : {false, true})
    {
        ShadowTestLight light(kLightDirectional);
        ShadowTestRecord record = MakeRecord(light.light, 4, 1, 0, reversed);
        ShadowJob(record.data);
        for (const Matrix4x4f& matrix : record.data->worldToShadow)
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 0; c < 4; ++c)
                {
                    // On a reversed buffer the depth offset is 1 as well, which puts the constant
                    // depth at that buffer's near end.
                    const float expected = (r == 3 && c == 3) || (reversed && r == 2 && c == 3) ? 1.0f : 0.0f;
                    EXPECT_EQ(expected, matrix.Get(r, c)) << r << "," << c;
                }
        ReleaseShadowMapJobData(record.data);
    }
}

TEST(ShadowProjectionTest, PointFacesUseCubeBasesAndRange)
{
    ShadowTestLight light(kLightPoint);
    // The casters matter only by being there: with none, the face views would not be computed.
    ShadowTestRecord record = MakeRecord(light.light, 1, 1, 3, false);
    ShadowJob(record.data);
    const ShadowMapJobData& data = *record.data;
    const Vector3f position = light.light->m_LightToWorld.GetPosition();
    for (int32_t f = 0; f < 6; ++f)
    {
        const CubemapFaceBasis& basis = kCubemapFaceBases[f];
        // A point one unit along the face's viewing direction lands in the face's centre.
        const Vector3f ahead = position - basis.back * 5.0f;
        // The basis stores the back axis, which is +z in view space, so moving 5 units against it
        // gives a view z of -5.
        const Vector3f view = data.faceViews[f].MultiplyPoint3(ahead);
        EXPECT_NEAR(0.0f, view.x, 1e-4f) << f;
        EXPECT_NEAR(0.0f, view.y, 1e-4f) << f;
        EXPECT_NEAR(-5.0f, view.z, 1e-4f) << f;
        // Far plane at 1.01 x range, near at max(min(0.1, 0.01 x range), the light's near plane).
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4Scalar(data.faceProjections[f], data.faceViews[f], viewProjection);
        // For a range of 20 the far plane is at 1.01 * 20 = 20.2. The near plane is at
        // max(min(0.1, 0.2), 0.2) = 0.2, so here the light's own near plane decides.
        EXPECT_NEAR(1.0f, Project(viewProjection, position - basis.back * 20.2f).z, 1e-4f) << f;
        EXPECT_NEAR(-1.0f, Project(viewProjection, position - basis.back * 0.2f).z, 1e-4f) << f;
    }
    ReleaseShadowMapJobData(record.data);
}

TEST(ShadowProjectionTest, SpotFarPlaneIsRange)
{
    ShadowTestLight light(kLightSpot);
    ShadowTestRecord record = MakeRecord(light.light, 1, 1, 2, false);
    ShadowJob(record.data);
    const ShadowMapJobData& data = *record.data;
    const Vector3f position = light.light->m_LightToWorld.GetPosition();
    const Vector3f direction = light.light->m_LightToWorld.GetAxisZ();
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4Scalar(data.spotProjection, data.spotView, viewProjection);
    // The far plane lies at the range itself, without the extra hundredth of the point light's
    // faces.
    EXPECT_NEAR(1.0f, Project(viewProjection, position + direction * 20.0f).z, 1e-4f);
    // Texture space: the axis maps to the map's centre.
    const Vector3f uv = Project(data.worldToShadow[0], position + direction * 10.0f);
    // Any point on the axis between the planes would do: its clip x and y are 0, which texture
    // space turns into 0.5.
    EXPECT_NEAR(0.5f, uv.x, 1e-4f);
    EXPECT_NEAR(0.5f, uv.y, 1e-4f);
    ReleaseShadowMapJobData(record.data);
}

// Covers both fits with two and four cascades. The casters are spread over most of the shadow
// distance, so every cascade must come out enabled.
TEST(ShadowProjectionTest, CascadesMapIntoTheirAtlasTiles)
{
    for (int32_t cascades : {2, 4})
        for (int32_t projection : {0, 1})
        {
            ShadowTestLight light(kLightDirectional);
            ShadowTestRecord record = MakeRecord(light.light, cascades, projection, 40, false);
            ShadowJob(record.data);
            const ShadowMapJobData& data = *record.data;
            ASSERT_EQ(cascades, data.cascadeCount);
            for (int32_t i = 0; i < cascades; ++i)
            {
                const ShadowCascade& cascade = data.cascades[i];
                ASSERT_TRUE(cascade.enabled) << cascades << " " << projection << " cascade " << i;
                EXPECT_GT(cascade.texelWidth, 0.0f);
                // Equality is allowed, since the sphere fit may cut the far end of a split to the
                // depth that its sphere reaches.
                EXPECT_LE(cascade.splitNear, cascade.splitFar);
                // The centre of the cascade's view lands in the centre of its tile.
                Matrix4x4f viewToWorld;
                Matrix4x4f::Invert(cascade.view, viewToWorld);
                // The plane distances are positive while the view looks along -z, hence the sign.
                // Both fits are meant to be symmetric about the view axis, so x = y = 0 is the
                // middle of the tile.
                const float depth = -(cascade.nearPlane + cascade.farPlane) * 0.5f;
                const Vector3f centre = viewToWorld.MultiplyPoint3(Vector3f(0, 0, depth));
                const Vector3f uv = Project(data.worldToShadow[i], centre);
                // Both layouts have two columns. Cascade 3 of 4 must land on (0.75, 0.75), and
                // cascade 1 of 2 on (0.75, 0.5).
                const int32_t column = i % 2, row = i / 2;
                const float rows = cascades == 4 ? 2.0f : 1.0f;
                EXPECT_NEAR((float(column) + 0.5f) / 2.0f, uv.x, 1e-3f) << i;
                EXPECT_NEAR((float(row) + 0.5f) / rows, uv.y, 1e-3f) << i;
            }
            // The sphere fit stores a real squared radius. The close fit has no sphere, and its
            // radius of -1e9 squares to 1e18.
            if (projection == 1)
                EXPECT_GT(data.splitSpheres[0].w, 0.0f);
            else
                EXPECT_FLOAT_EQ(1e18f, data.splitSpheres[0].w);
            ReleaseShadowMapJobData(record.data);
        }
}

TEST(ShadowProjectionTest, CloseFitCascadeOutsideReceiversIsDisabled)
{
    ShadowTestLight light(kLightDirectional);
    ShadowTestRecord record = MakeRecord(light.light, 1, 0, 5, false);
    // Replaced after the record is made and before the job runs. The box is far from the camera's
    // slice, so clipping leaves no points and the fit returns false.
    record.data->receiverBounds = BoundsMinMax(Vector3f(500, 500, 500), Vector3f(501, 501, 501));
    ShadowJob(record.data);
    const ShadowCascade& cascade = record.data->cascades[0];
    EXPECT_EQ(0, cascade.enabled);
    // An identity view and planes at 0.1 and 10 are the values that DisableCascade writes.
    EXPECT_TRUE(cascade.view.IsIdentity());
    EXPECT_FLOAT_EQ(0.1f, cascade.nearPlane);
    EXPECT_FLOAT_EQ(10.0f, cascade.farPlane);
    // The tile loop skips a disabled cascade, so its matrix keeps the default: 1 in the last
    // corner and no scale.
    EXPECT_EQ(1.0f, record.data->worldToShadow[0].Get(3, 3));
    EXPECT_EQ(0.0f, record.data->worldToShadow[0].Get(0, 0));
    ReleaseShadowMapJobData(record.data);
}

// The test parameter is the number of workers. Each test gets a queue of its own, which is
// destroyed before the next one starts.
class ShadowProjectionJobTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Created before the queue and destroyed with the fixture, after TearDown, so a hang while
        // the queue starts or stops is covered too.
        m_Watchdog = std::make_unique<JobTestWatchdog>("shadow job test", 120);
        CreateJobQueue("Shadow Jobs", "Shadow Worker", GetParam());
    }
    void TearDown() override { DestroyJobQueue(); }
    std::unique_ptr<JobTestWatchdog> m_Watchdog;
};

TEST_P(ShadowProjectionJobTest, WorkerResultsEqualSerialOnes)
{
    // One row for each path through the job: the sphere fit, the close fit, cube faces and spot
    // view, with both depth directions among them.
    struct Case
    {
        int32_t type;
        int32_t cascades;
        int32_t projection;
        bool reversed;
    };
    const Case cases[] = {
        {kLightDirectional, 1, 1, false}, {kLightDirectional, 2, 1, true}, {kLightDirectional, 4, 1, false},
        {kLightDirectional, 4, 0, true}, {kLightDirectional, 2, 0, false}, {kLightPoint, 1, 1, false},
        {kLightSpot, 1, 0, true},
    };
    // Held by pointer, because the holder's destructor releases a reference and a copied holder
    // would release it twice.
    std::vector<std::unique_ptr<ShadowTestLight>> lights;
    std::vector<ShadowTestRecord> serial, scheduled;
    for (const Case& c : cases)
    {
        // Both records of a case use the same light, so the worker and the serial run read it at
        // the same time. This works because the job only reads the light.
        lights.push_back(std::make_unique<ShadowTestLight>(c.type));
        serial.push_back(MakeRecord(lights.back()->light, c.cascades, c.projection, 60, c.reversed));
        scheduled.push_back(MakeRecord(lights.back()->light, c.cascades, c.projection, 60, c.reversed));
    }
    // All jobs are scheduled before the serial runs start, so with several workers they can
    // overlap with each other and with this thread.
    for (ShadowTestRecord& record : scheduled)
        ScheduleJobWithDefaultDependency(record.data->fence, ShadowJob, record.data);
    for (ShadowTestRecord& record : serial)
        ShadowJob(record.data);
    for (size_t i = 0; i < scheduled.size(); ++i)
    {
        // Read only after the fence.
        WaitForJobFence(scheduled[i].data->fence);
        // The serial record needs no fence, since it was finished on this thread before the loop.
        ExpectSameResults(*serial[i].data, *scheduled[i].data);
    }
    // Released only after every fence has been waited for, so no job can still be using a record.
    for (size_t i = 0; i < scheduled.size(); ++i)
    {
        ReleaseShadowMapJobData(serial[i].data);
        ReleaseShadowMapJobData(scheduled[i].data);
    }
    // Each record held one light reference, dropped once.
    for (const auto& holder : lights)
        EXPECT_EQ(1, holder->light->GetRefCount());
}

// 0 leaves no worker thread to run the jobs, 1 runs them on a single worker, and 7 is one worker
// for each case.
INSTANTIATE_TEST_SUITE_P(Workers, ShadowProjectionJobTest, ::testing::Values(0, 1, 7));
