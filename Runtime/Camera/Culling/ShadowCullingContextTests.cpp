/*
 * Checks which shadow cascades a caster is assigned to, the culling planes behind that choice, and
 * the small calculations for shadow distance and fade. Hand-placed casters come first, with masks
 * that can be worked out on paper. Random casters follow, compared bit for bit with a reference
 * written out step by step and, for the wide paths, with the one-by-one function. Mask fields
 * start from recognisable filler values, so that a mask left unwritten can be told from a computed
 * zero. The last tests pin single numbers such as sweep lengths, sphere fractions and fade terms.
 */
#include "Runtime/Camera/Culling/ShadowCullingContext.h"

#include "Runtime/Camera/Culling/LightCullingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Light space: z along the light's direction.
Matrix4x4f RotationTo(const Vector3f& direction)
{
    // x stays; y and z span the plane of the world's y and the direction.
    const Vector3f z = direction;
    const Vector3f x(1, 0, 0);
    // This is the cross product of z and x, which for x = (1, 0, 0) comes to (0, z.z, -z.y). A
    // light straight down, z = (0, -1, 0), gives y = (0, 0, 1).
    const Vector3f y(z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x);
    Matrix4x4f m = Matrix4x4f::identity;
    for (int c = 0; c < 3; ++c)
    {
        // The axes fill the rows, so transforming a world point takes its dot product with each
        // axis. Under a light straight down a point at height 30 gets z = -30 and one at height
        // -30 gets z = 30.
        m.Get(0, c) = x[c];
        m.Get(1, c) = y[c];
        m.Get(2, c) = z[c];
    }
    return m;
}

// Two cascades of a camera at the origin looking down -Z: 0.3 .. 20 and 20 .. 50.
const ShadowCascadeInfo kTwoCascades[2] = {
    {1, Vector3f(0, 0, -10), 10.0f, 0.3f, 20.0f},
    {1, Vector3f(0, 0, -35), 16.0f, 20.0f, 50.0f},
};

// Runs the entry form on one box per centre and returns the masks in the order of the centres;
// withMask, when given, receives the function's return value. The half extents of 0.5 give each
// box a bounding sphere with a radius of sqrt(0.75), about 0.87.
std::vector<uint32_t> Masks(const std::vector<Vector3f>& centers, const ShadowCascadeInfo* cascades, int32_t count, const Vector3f& light,
    int32_t mode, int32_t* withMask = nullptr)
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    std::vector<AABB> boxes;
    for (const Vector3f& c : centers)
        boxes.push_back(AABB(c, Vector3f(0.5f, 0.5f, 0.5f)));
    // The entries point into boxes, so that vector has to be complete before the first address is
    // taken: a later push_back could reallocate it and leave the pointers dangling.
    std::vector<ShadowCasterCascadeEntry> casters;
    for (const AABB& box : boxes)
        casters.push_back(ShadowCasterCascadeEntry{&box, 0xDEADu});
    const int32_t n = ComputeCascadeCasterMasks(casters.data(), int32_t(casters.size()), cascades, count, RotationTo(light), light, context, mode);
    if (withMask != nullptr)
        *withMask = n;
    std::vector<uint32_t> masks;
    for (const ShadowCasterCascadeEntry& caster : casters)
        masks.push_back(caster.cascadeMask);
    return masks;
}
}

TEST(CascadeCasterMasks, SingleCascadeModeZeroDoesNothing)
{
    // Starts at -1 so that the zero expected below must come from the call.
    int32_t withMask = -1;
    EXPECT_EQ((std::vector<uint32_t>{0xDEADu}), Masks({Vector3f(0, 0, -10)}, kTwoCascades, 1, Vector3f(0, -1, 0), 0, &withMask));
    EXPECT_EQ(0, withMask);
}

TEST(CascadeCasterMasks, SpheresSweptAlongTheLight)
{
    // Light straight down: in light space "further along" is lower in the world.
    const Vector3f down(0, -1, 0);
    int32_t withMask = -1;
    // Cascade 0's sphere has its centre at (0, 0, -10) and a radius of 10, widened by the caster's
    // 0.87 to 10.87. The caster at x = 200 misses it sideways. The one 30 above has light-space z
    // = -30 and sweeps into the sphere. The one 30 below has z = 30, past the far side at 10.87,
    // so its sweep moves away.
    EXPECT_EQ((std::vector<uint32_t>{1u, 0u, 1u, 0u}),
        Masks({Vector3f(0, 0, -10), Vector3f(200, 0, -10), Vector3f(0, 30, -10), Vector3f(0, -30, -10)}, kTwoCascades, 1, down, 1, &withMask))
        << "inside; far outside every sphere; above it, shading it; below it, beyond it";
    EXPECT_EQ(2, withMask);
    // A caster held by cascade 0's sphere with its whole sweep stops there; one above both spheres reaches both.
    ShadowCascadeInfo overlapping[2] = {kTwoCascades[0], kTwoCascades[1]};
    // Only the sphere moves. The slice still runs from 20 to 50, so the near face stays at 20,
    // which the last check of this test relies on.
    overlapping[1].sphereCenter = Vector3f(0, 0, -12);
    // (The second sits on the cascades' boundary: the silhouette planes there keep it for both.)
    EXPECT_EQ((std::vector<uint32_t>{1u, 3u}), Masks({Vector3f(0, -5, -10), Vector3f(0, 40, -20)}, overlapping, 2, down, 1));
    overlapping[0].enabled = 0;
    EXPECT_EQ((std::vector<uint32_t>{2u}), Masks({Vector3f(0, 40, -20)}, overlapping, 2, down, 1)) << "a disabled cascade keeps its bit clear";
    // Across the light the caster is 1 away from the centre of cascade 1's sphere, well within
    // 16.87, so the sphere test sets the bit. Its depth of 10.5 to 11.5 lies wholly before the
    // near face at 20, and the plane test clears it again.
    EXPECT_EQ((std::vector<uint32_t>{0u}), Masks({Vector3f(0, 40, -11)}, overlapping, 2, down, 1))
        << "straight down, a caster nearer than cascade 1's near face cannot shade it";
}

TEST(CascadeCasterMasks, CascadePlanesFacingTheLightCull)
{
    const float s = std::sqrt(0.5f);
    const Vector3f towardCamera(0, -s, s);
    const Vector3f awayFromCamera(0, -s, -s);
    struct Case
    {
        const char* name;
        Vector3f light;
        int32_t mode;
        // One mask per caster at depths 30, 10 and 20. Mode 0 skips the spheres, so a mask starts
        // as 3 and the planes clear bits. The box at depth 20 spans 19.5 to 20.5 across the shared
        // face, which is why it keeps both bits in all three cases. With the light toward the
        // camera, the caster at 10 cannot shade anything beyond 20 and ends as 1.
        std::vector<uint32_t> expected;
    } cases[] = {
        {"light toward the camera: cascade 1's near plane removes nearer casters", towardCamera, 0, {3u, 1u, 3u}},
        {"light away from the camera: cascade 0's far plane removes further casters", awayFromCamera, 0, {2u, 3u, 3u}},
        {"straight down: no face plane faces the light, the silhouette planes of the cascades' shared face split them", Vector3f(0, -1, 0), 0,
            {2u, 1u, 3u}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Masks({Vector3f(0, 0, -30), Vector3f(0, 0, -10), Vector3f(0, 0, -20)}, kTwoCascades, 2, c.light, c.mode)) << c.name;

    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    Plane planes[kMaxCascadeCullingPlanes];
    // Toward the camera and down: of the side planes only the top one turns away from the light.
    ASSERT_EQ(2, BuildCascadeCullingPlanes(context, kTwoCascades[1], 1, 2, towardCamera, planes)) << "the near plane and its edge with the top plane";
    // With the normal along the view, (0, 0, -1), a point at depth 20 gives 20 + d = 0, hence -20.
    // The far plane further down faces back to the camera, so there the same depth gives +20.
    EXPECT_NEAR(-20.0f, planes[0].m_Distance, 1e-4f) << "the near plane at the cascade's near distance";
    EXPECT_NEAR(0.0f, planes[1].m_Normal.x, 1e-5f);
    // The plane has to contain the light's direction (0, -s, s): its dot product with the normal
    // (0, -s, -s) is s * s - s * s = 0.
    EXPECT_NEAR(-s, planes[1].m_Normal.y, 1e-5f) << "through the near face's top edge along the light";
    EXPECT_NEAR(-s, planes[1].m_Normal.z, 1e-5f);
    // For a vertical field of view of 60 degrees the near face's top edge lies at y = 20 * tan(30
    // degrees), about 11.55. The edge runs along x, so the point at x = 3 has to be on the plane
    // just as the one at x = 0.
    const float topEdgeY = 20.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(0.0f, planes[1].GetDistanceToPoint(Vector3f(3.0f, topEdgeY, -20.0f)), 1e-3f);
    ASSERT_EQ(4, BuildCascadeCullingPlanes(context, kTwoCascades[0], 0, 2, awayFromCamera, planes)) << "the far plane and its edges with left, right and top";
    EXPECT_NEAR(20.0f, planes[0].m_Distance, 1e-4f) << "the far plane at the cascade's far distance";
    EXPECT_EQ(1, BuildCascadeCullingPlanes(context, kTwoCascades[1], 1, 2, awayFromCamera, planes))
        << "no far plane for the last cascade: only the near face's edge with the bottom plane";
}

// Receivers take a cascade by its sphere: a cascade whose sphere reaches past its slice's far
// distance keeps the casters between the two, which shade receivers in that part of the sphere.
TEST(CascadeCasterMasks, TheFarPlaneLiesWhereTheCascadeSphereEnds)
{
    const float s = std::sqrt(0.5f);
    const Vector3f awayFromCamera(0, -s, -s);
    ShadowCascadeInfo cascades[2] = {kTwoCascades[0], kTwoCascades[1]};
    // The slice ends at 12, its sphere at 20.
    cascades[0].farDistance = 12.0f;
    // The sphere's centre is 10 ahead and its radius is 10, so it ends at depth 20. The box at 17
    // lies past the slice's 12 but before 20 and keeps bit 0; the one at 30 starts at 29.5 and
    // loses it. Both keep bit 1, since the light carries their shadows away from the camera.
    EXPECT_EQ((std::vector<uint32_t>{3u, 2u}), Masks({Vector3f(0, 0, -17), Vector3f(0, 0, -30)}, cascades, 2, awayFromCamera, 0))
        << "between the slice's end and the sphere's kept; past the sphere removed";
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    Plane planes[kMaxCascadeCullingPlanes];
    // An assertion rather than an expectation, because planes[0] holds nothing meaningful when no
    // plane was built.
    ASSERT_LE(1, BuildCascadeCullingPlanes(context, cascades[0], 0, 2, awayFromCamera, planes));
    EXPECT_NEAR(20.0f, planes[0].m_Distance, 1e-4f) << "the far plane at the sphere's far reach";
}

// The masks of random casters, light directions and cascade sets against the same steps written
// with the public pieces (ExtendDistanceToPlanes, IntersectsPlaneList), bit for bit.
TEST(CascadeCasterMasks, RandomCastersMatchTheStepByStepReference)
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    // The fixed seed repeats the same inputs on each run of a build, so the round and caster
    // numbers in a failure message lead back to the same case.
    std::mt19937 random(8);
    // Most casters near the cascades' spheres, some inside with their whole sweep, some outside.
    std::uniform_real_distribution<float> across(-14.0f, 14.0f);
    std::uniform_real_distribution<float> depth(-52.0f, 2.0f);
    std::uniform_real_distribution<float> extent(0.05f, 1.5f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const ShadowCascadeInfo fourCascades[4] = {
        {1, Vector3f(0, 0, -4), 5.0f, 0.3f, 8.0f},
        {1, Vector3f(0, 0, -14), 9.0f, 8.0f, 20.0f},
        {0, Vector3f(0, 0, -28), 12.0f, 20.0f, 36.0f},
        {1, Vector3f(0, 0, -45), 18.0f, 36.0f, 50.0f},
    };
    for (int round = 0; round < 24; ++round)
    {
        // The y part lies between -0.2 and -1.2, so the light points downwards and its length
        // cannot be zero in the division below.
        Vector3f light(unit(random), -0.2f - std::fabs(unit(random)), unit(random));
        light = light / Magnitude(light);
        const Matrix4x4f rotation = RotationTo(light);
        const int32_t cascadeCount = 1 + round % 4;
        // The cascade count repeats every four rounds and the mode every three, so twelve rounds
        // cover each pairing and the 24 rounds cover it twice.
        const int32_t mode = round % 3 == 0 ? 0 : 1;
        std::vector<AABB> boxes;
        for (int i = 0; i < 300; ++i)
            boxes.push_back(AABB(Vector3f(across(random), across(random) * 0.5f, depth(random)), Vector3f(extent(random), extent(random), extent(random))));
        std::vector<ShadowCasterCascadeEntry> casters;
        for (const AABB& box : boxes)
            casters.push_back(ShadowCasterCascadeEntry{&box, 0xDEADu});
        const int32_t withMask = ComputeCascadeCasterMasks(casters.data(), int32_t(casters.size()), fourCascades, cascadeCount, rotation, light, context, mode);
        // Nothing is written for this pairing, as SingleCascadeModeZeroDoesNothing checks, so
        // there are no masks to compare.
        if (cascadeCount == 1 && mode == 0)
            continue;

        Plane planes[4][kMaxCascadeCullingPlanes];
        // Disabled cascades and a lone cascade keep a count of zero and have no planes to be
        // tested against.
        int32_t planeCounts[4] = {};
        for (int32_t i = 0; i < cascadeCount; ++i)
            if (fourCascades[i].enabled != 0 && cascadeCount > 1)
                planeCounts[i] = BuildCascadeCullingPlanes(context, fourCascades[i], i, cascadeCount, light, planes[i]);
        int32_t expectedWithMask = 0;
        for (size_t c = 0; c < boxes.size(); ++c)
        {
            const AABB& box = boxes[c];
            // One bit per cascade: three cascades give 7. In mode 0 the bit of a disabled cascade
            // stays set, because the plane step below passes over disabled cascades; mode 1 starts
            // from 0 and skips them.
            uint32_t mask = (1u << cascadeCount) - 1u;
            if (mode == 1)
            {
                mask = 0;
                const float t = Magnitude(box.GetExtent());
                // The caster stands in as its bounding sphere of radius t, pushed along the light
                // as far as the shadow frustum's six planes allow. The capsule is the volume that
                // this sphere sweeps.
                const float length = ExtendDistanceToPlanes(light, box.GetCenter(), t, context.shadowCullingPlanes, 6);
                const Capsule capsule(box.GetCenter(), box.GetCenter() + light * length, t);
                const Vector3f p = rotation.MultiplyVector3(box.GetCenter());
                for (int32_t i = 0; i < cascadeCount; ++i)
                {
                    if (fourCascades[i].enabled == 0)
                        continue;
                    const Vector3f s = rotation.MultiplyVector3(fourCascades[i].sphereCenter);
                    const float h = fourCascades[i].sphereRadius + t;
                    const float a = (p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y);
                    // h is the distance at which the two spheres touch, and a is their squared
                    // distance across the light. With a radius of 5 and t = 1, a caster on the
                    // axis (a = 0) is dropped once its z exceeds the sphere's by more than 6.
                    // Testing h * h >= a first also keeps the square root's argument from going
                    // negative.
                    if (h * h >= a && !(p.z > s.z + std::sqrt(h * h - a)))
                    {
                        mask |= 1u << i;
                        // A sweep lying wholly inside this sphere ends the walk, so later cascades
                        // keep a clear bit even where their spheres overlap it. The loop's order
                        // is therefore part of the result.
                        if (SphereContainsCapsule(capsule, fourCascades[i].sphereCenter, fourCascades[i].sphereRadius))
                            break;
                    }
                }
            }
            for (int32_t i = 0; i < cascadeCount && cascadeCount > 1; ++i)
                if (fourCascades[i].enabled != 0 && (mask & (1u << i)) != 0 && !IntersectsPlaneList(box, planes[i], planeCounts[i]))
                    mask &= ~(1u << i);
            // Counted after the plane step: a caster that lost its last bit there does not count.
            expectedWithMask += mask != 0 ? 1 : 0;
            ASSERT_EQ(mask, casters[c].cascadeMask) << "round " << round << ", caster " << c;
        }
        EXPECT_EQ(expectedWithMask, withMask) << "round " << round;
    }
}

// The form over one array of boxes, writing into the caller's own records, gives the entry form's
// masks and count, touches nothing else in the records, and writes nothing where the entry form
// writes nothing.
TEST(CascadeCasterMasks, BoxArrayFormMatchesTheEntryForm)
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    std::mt19937 random(81);
    std::uniform_real_distribution<float> across(-16.0f, 16.0f);
    std::uniform_real_distribution<float> depth(-55.0f, 3.0f);
    std::uniform_real_distribution<float> extent(0.0f, 2.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const ShadowCascadeInfo fourCascades[4] = {
        {1, Vector3f(0, 0, -4), 5.0f, 0.3f, 8.0f},
        {0, Vector3f(0, 0, -14), 9.0f, 8.0f, 20.0f},
        {1, Vector3f(0, 0, -28), 12.0f, 20.0f, 36.0f},
        {1, Vector3f(0, 0, -45), 18.0f, 36.0f, 50.0f},
    };
    // The mask sits between two fields with known values, so a wrong stride or an overlong write
    // shows up as a changed neighbour.
    struct Record
    {
        uint32_t before;
        uint32_t mask;
        const void* after;
    };
    for (int round = 0; round < 32; ++round)
    {
        Vector3f light(unit(random), -0.1f - std::fabs(unit(random)), unit(random));
        light = light / Magnitude(light);
        const Matrix4x4f rotation = RotationTo(light);
        // Runs from 0 to 4, so having no cascades at all is one of the inputs on which both forms
        // have to agree.
        const int32_t cascadeCount = round % 5;
        const int32_t mode = round % 2;
        const int32_t count = round % 7 == 0 ? 0 : 1 + int32_t(random() % 400);
        std::vector<AABB> boxes;
        for (int32_t i = 0; i < count; ++i)
        {
            // Some flat boxes and some on a plane's side exactly, where the sum's order decides.
            const float ez = i % 5 == 0 ? 0.0f : extent(random);
            // Every eleventh box has its near face at cascade 0's near distance: the centre at
            // -0.3 - ez plus the half extent ez gives -0.3, up to rounding.
            boxes.push_back(AABB(Vector3f(across(random), across(random) * 0.5f, i % 11 == 0 ? -0.3f - ez : depth(random)), Vector3f(extent(random), extent(random), ez)));
        }
        std::vector<ShadowCasterCascadeEntry> casters;
        for (const AABB& box : boxes)
            casters.push_back(ShadowCasterCascadeEntry{&box, 0xDEADu});
        std::vector<Record> records(boxes.size(), Record{0x1234u, 0xDEADu, &context});
        const int32_t expected = ComputeCascadeCasterMasks(casters.data(), count, fourCascades, cascadeCount, rotation, light, context, mode);
        // The stride is in bytes, from one record's mask to the next. With no records there is no
        // element 0 to take an address from, hence the null pointer.
        const int32_t got = ComputeCascadeCasterMasks(boxes.data(), records.empty() ? nullptr : &records[0].mask, sizeof(Record), count, fourCascades,
            cascadeCount, rotation, light, context, mode);
        EXPECT_EQ(expected, got) << "round " << round;
        for (size_t c = 0; c < boxes.size(); ++c)
        {
            // Both sides started from 0xDEAD, so where the entry form left that value in place the
            // record must still hold it as well.
            ASSERT_EQ(casters[c].cascadeMask, records[c].mask) << "round " << round << ", caster " << c;
            ASSERT_EQ(0x1234u, records[c].before);
            ASSERT_EQ(static_cast<const void*>(&context), records[c].after);
        }
    }
}

namespace
{
// ComputeCascadeCasterMasks is overloaded. Passing it as this type selects the form over an array
// of boxes.
typedef int32_t (*ArrayMaskFunction)(const AABB*, uint32_t*, size_t, int32_t, const ShadowCascadeInfo*, int32_t, const Matrix4x4f&, const Vector3f&,
    const ShadowCullingContext&, int32_t);

// The wide steps give the one-by-one masks and count bit for bit: random boxes, boxes whose
// nearest corner sits on a cascade plane (where the sums' rounding decides), boxes on the shadow
// frustum's own planes, flat and point boxes, and extreme but NaN-free sizes and places. The
// caster counts run over tailSpread values past 400, so that every narrower tail step runs too.
void ExpectMasksMatchOneByOne(ArrayMaskFunction function, int32_t tailSpread)
{
    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> across(-20.0f, 20.0f);
    std::uniform_real_distribution<float> depth(-60.0f, 5.0f);
    std::uniform_real_distribution<float> extent(0.0f, 3.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The square of 1e18 still fits a float (1e36), while that of 1e30 overflows to infinity and
    // that of 1e-30 underflows to zero, so sizes on both sides of these limits are tried.
    const float kExtremes[] = {0.0f, 1e-30f, 1e-7f, 1e6f, 1e18f, 1e30f, std::numeric_limits<float>::max()};
    // Spheres off the view axis, overlapping their neighbours.
    ShadowCascadeInfo fourCascades[4] = {
        {1, Vector3f(1.5f, 0.5f, -5), 6.0f, 0.3f, 9.0f},
        {1, Vector3f(-1, 0, -15), 10.0f, 9.0f, 22.0f},
        {1, Vector3f(3, -2, -30), 14.0f, 22.0f, 38.0f},
        {1, Vector3f(0, 1, -46), 19.0f, 38.0f, 52.0f},
    };
    for (int round = 0; round < 60; ++round)
    {
        Vector3f light(unit(random), -0.05f - std::fabs(unit(random)), unit(random));
        light = light / Magnitude(light);
        const Matrix4x4f rotation = RotationTo(light);
        const int32_t cascadeCount = 1 + round % 4;
        const int32_t mode = round % 3 == 0 ? 0 : 1;
        // Each pattern holds for four rounds and so meets all four cascade counts. Rounds 0 to 3
        // disable cascade 0, rounds 4 to 7 disable none, rounds 8 to 11 disable cascade 3, and so
        // on.
        for (int32_t i = 0; i < 4; ++i)
            fourCascades[i].enabled = (round / 4 + i) % 5 == 0 ? 0 : 1;
        Plane planes[4][kMaxCascadeCullingPlanes];
        int32_t planeCounts[4] = {};
        // These planes serve to place boxes below, so they are built for disabled cascades too.
        for (int32_t i = 0; i < cascadeCount; ++i)
            planeCounts[i] = BuildCascadeCullingPlanes(context, fourCascades[i], i, cascadeCount, light, planes[i]);
        // A spread of 4 gives 401 to 404 boxes, which leaves 1, 2, 3 and 0 over after steps of
        // four. A spread of 8 gives 401 to 408, which leaves 1 to 7 and 0 over after steps of
        // eight.
        const int32_t count = 401 + round % tailSpread;
        std::vector<AABB> boxes;
        for (int32_t c = 0; c < count; ++c)
        {
            const Vector3f centre(across(random), across(random) * 0.5f, depth(random));
            Vector3f size(extent(random), extent(random), c % 9 == 0 ? 0.0f : extent(random));
            if (c % 13 == 0)
                size = Vector3f(0, 0, 0);
            // Kind 1 touches a cascade plane, kind 2 is centred on a shadow frustum plane, and
            // half of kind 3 takes extreme values. The rest stay plain random boxes, including
            // kind 1 when the chosen cascade has no planes.
            const int32_t kind = c % 4;
            if (kind == 1 && planeCounts[c % cascadeCount] > 0)
            {
                // The box's nearest corner on the plane: n.c + d + |n|.e is zero up to rounding.
                const Plane& plane = planes[c % cascadeCount][int32_t(random() % uint32_t(planeCounts[c % cascadeCount]))];
                // Moving the centre back along the unit normal by its signed distance lands it on
                // the plane.
                const Vector3f onPlane = centre - plane.m_Normal * plane.GetDistanceToPoint(centre);
                const Vector3f& n = plane.m_Normal;
                const float reach = std::fabs(n.x) * size.x + std::fabs(n.y) * size.y + std::fabs(n.z) * size.z;
                // reach is how far the box extends along the normal, so a centre that far behind
                // the plane puts the nearest corner on it. For n = (0, 0, -1) and a half depth of
                // 2, the centre goes 2 behind.
                boxes.push_back(AABB(onPlane - n * reach, size));
            }
            else if (kind == 2)
            {
                const Plane& plane = context.shadowCullingPlanes[random() % 6];
                boxes.push_back(AABB(centre - plane.m_Normal * plane.GetDistanceToPoint(centre), size));
            }
            else if (kind == 3 && c % 8 == 3)
            {
                const float big = kExtremes[random() % (sizeof(kExtremes) / sizeof(kExtremes[0]))];
                const float place = kExtremes[random() % (sizeof(kExtremes) / sizeof(kExtremes[0]))];
                boxes.push_back(AABB(Vector3f(place * unit(random), centre.y, c % 16 == 3 ? -place : centre.z), Vector3f(big, size.y, big)));
            }
            else
                boxes.push_back(AABB(centre, size));
        }
        // The two filler values differ, so a mask that just one of the functions writes, or that
        // neither writes, shows up as a mismatch.
        std::vector<uint32_t> expected(boxes.size(), 0xDEADu), got(boxes.size(), 0xBEEFu);
        const int32_t expectedCount = ComputeCascadeCasterMasksOneByOne(boxes.data(), expected.data(), sizeof(uint32_t), count, fourCascades,
            cascadeCount, rotation, light, context, mode);
        const int32_t gotCount = function(boxes.data(), got.data(), sizeof(uint32_t), count, fourCascades, cascadeCount, rotation, light, context, mode);
        EXPECT_EQ(expectedCount, gotCount) << "round " << round;
        if (cascadeCount == 1 && mode == 0)
        {
            EXPECT_EQ(std::vector<uint32_t>(boxes.size(), 0xBEEFu), got) << "nothing is written";
            continue;
        }
        for (size_t c = 0; c < boxes.size(); ++c)
            ASSERT_EQ(expected[c], got[c]) << "round " << round << ", caster " << c;
    }
}
}

TEST(CascadeCasterMasks, FourAtATimeMatchesOneByOne)
{
    // Not a multiple of four, so that the one-by-one tail runs too.
    ExpectMasksMatchOneByOne(ComputeCascadeCasterMasks, 4);
}

// Eight at a time (where the processor has AVX) and four at a time whatever it has, each with
// the narrower tails behind it.
TEST(CascadeCasterMasks, EveryStepWidthMatchesOneByOne)
{
    const struct
    {
        const char* name;
        ArrayMaskFunction function;
    } kWidths[] = {
        {"widest", ComputeCascadeCasterMasks},
        {"four at a time", ComputeCascadeCasterMasksFourAtATime},
    };
    for (const auto& width : kWidths)
    {
        // The helper's messages name the round and the caster but not the function, so the trace
        // adds which width failed.
        SCOPED_TRACE(width.name);
        ExpectMasksMatchOneByOne(width.function, 8);
    }
}

TEST(CascadeCasterMasks, ExtendDistanceAndCapsuleContainment)
{
    const float s = std::sqrt(0.5f);
    // The signed distance to this plane is 10 - x, so from the origin it lies 10 away along +x.
    const Plane box[1] = {Plane(Vector3f(-1, 0, 0), 10.0f)};
    struct Case
    {
        Vector3f direction;
        float margin;
        // Head on the result is the plain 10. On the diagonal the path to the plane is 10 / s,
        // about 14.14, and nearly the whole margin of 2 comes on top. Moving away from the plane
        // or parallel to it gives 0.
        float expected;
    } cases[] = {
        {Vector3f(1, 0, 0), 1.0f, 10.0f},
        {Vector3f(s, s, 0), 2.0f, 10.0f / s + 2.0f / 1.0001f},
        {Vector3f(-1, 0, 0), 1.0f, 0.0f},
        {Vector3f(0, 1, 0), 1.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, ExtendDistanceToPlanes(c.direction, Vector3f(0, 0, 0), c.margin, box, 1), 0.01f) << c.direction.x << " " << c.direction.y;

    struct CapsuleCase
    {
        float end;
        float radius;
        // The far end's distance plus the radius has to stay below 5: 3 + 1 fits, 4.9 + 1 and 4 +
        // 3 do not. A capsule that just touches the sphere from inside, 0 + 5, does not count as
        // contained.
        bool inside;
    } capsules[] = {{3.0f, 1.0f, true}, {4.9f, 1.0f, false}, {4.0f, 3.0f, false}, {0.0f, 4.99f, true}, {0.0f, 5.0f, false}};
    for (const CapsuleCase& c : capsules)
        EXPECT_EQ(c.inside, SphereContainsCapsule(Capsule(Vector3f(0, 0, 0), Vector3f(c.end, 0, 0), c.radius), Vector3f(0, 0, 0), 5.0f)) << c.end;
}

TEST(ShadowCullingContextTest, SphereCentreFraction)
{
    struct Case
    {
        bool orthographic;
        float fov;
        // In perspective the values follow 0.4 * (1 - fov / 180), held at 0 from 180 degrees on,
        // so 90 gives 0.2. An orthographic camera gets 0.4 whatever its fov.
        float expected;
    } cases[] = {{false, 0.0f, 0.4f}, {false, 90.0f, 0.2f}, {false, 180.0f, 0.0f}, {false, 270.0f, 0.0f}, {true, 180.0f, 0.4f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, GetShadowSphereCenterFraction(c.orthographic, c.fov)) << c.fov;
}

TEST(ShadowCullingContextTest, ShadowDataAndFadeParameters)
{
    const Vector4f withFade = ComputeLightShadowData(100.0f, 0.75f, 50.0f, 40.0f);
    EXPECT_FLOAT_EQ(0.25f, withFade.x);
    EXPECT_FLOAT_EQ(2.0f, withFade.y);
    // z is 1 / (50 - 40) and w is 1 - 40 * 0.1, so z * distance + w is 1 at distance 40 and 2 at
    // 50.
    EXPECT_FLOAT_EQ(0.1f, withFade.z);
    EXPECT_FLOAT_EQ(-3.0f, withFade.w);
    const Vector4f noFade = ComputeLightShadowData(100.0f, 0.75f, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, noFade.x);
    EXPECT_TRUE(std::isinf(noFade.y) && noFade.y > 0);
    // With z = 0 and w = 1 the sum z * distance + w stays at 1 for any finite distance.
    EXPECT_EQ(0.0f, noFade.z);
    EXPECT_EQ(1.0f, noFade.w);

    ShadowCullingContext context;
    LightCullingTest::MakeCameraContext(context);
    Vector4f sphere;
    float distance = 0, fade = 0;
    GetShadowFadeParameters(context, &sphere, &distance, &fade);
    EXPECT_EQ(50.0f, distance);
    EXPECT_EQ(50.0f, fade) << "without the sphere, the shadow distance twice";
    EXPECT_EQ(0.0f, sphere.w);
    SetupShadowCullingSphere(context, true);
    GetShadowFadeParameters(context, &sphere, &distance, &fade);
    // fov 60: fraction 0.4 x (2/3).
    const float fraction = 0.4f * (1.0f - 60.0f / 180.0f);
    // The fraction is about 0.267, which puts the sphere's centre 13.33 ahead and leaves 36.67
    // here. Together they make up the shadow distance of 50 again.
    EXPECT_FLOAT_EQ((1.0f - fraction) * 50.0f, fade);
    EXPECT_FLOAT_EQ(-fraction * 50.0f, sphere.z) << "ahead of the camera along -Z";
    EXPECT_EQ(1.0f, sphere.w);
}
