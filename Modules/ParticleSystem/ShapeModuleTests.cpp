// The shape module's emit step (sphere, hemisphere, the boxes, the spread edge, the randomisation
// amounts, alignment to direction, the rotation axis), the emission's bounds, and the four-wide
// random helpers and polynomial approximations against double-precision references.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ShapeModuleTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/SimdApproximations.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinMeshInfo.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Materials/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace ShapeTest;

namespace
{
// Passed as the scale wherever these tests emit or ask for bounds, so sizes come from the shape's
// own radius and m_Scale alone.
const Vector3f kUnitScale(1.0f, 1.0f, 1.0f);
// Large enough for the checks on nearest, lowest and highest values to hold by a wide margin.
// Particles rounds its reserve up to a multiple of 32, so 400 particles reserve 416.
const size_t kCount = 400;

// Emits into the range from 0 to count with an identity matrix, so positions and velocities come
// back in the shape's own space and can be compared with its geometry directly. The container must
// already hold count particles.
void EmitAll(ShapeModule& shape, ParticleSystemParticles& particles, size_t count, uint32_t emitted)
{
    shape.Emit(particles, kUnitScale, Matrix4x4f::identity, 0, count, true, emitted);
}
} // namespace

TEST(ShapeEmit, SphereAndHemisphere)
{
    // minimumDistance is how near the centre the closest particle may come. With thickness 0 that
    // is the radius itself, 2. With thickness 1 it is 2 * cbrt(0.01), about 0.431, and the table's
    // 0.42 sits just below it.
    struct Case
    {
        int32_t type;
        float thickness;
        float minimumDistance;
    };
    const Case cases[] = {
        {kParticleShapeSphere, 0.0f, 2.0f},
        // The whole volume keeps the cube root of 0.01 of the radius free.
        {kParticleShapeSphere, 1.0f, 0.42f},
        {kParticleShapeHemisphere, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ShapeModule shape(kMemParticles);
        // A fixed seed repeats the same draws in each case and each run, which keeps the check on
        // the nearest distance from depending on luck.
        shape.ResetSeed(5);
        shape.type = c.type;
        shape.radius.value = 2.0f;
        shape.radiusThickness = c.thickness;
        Particles particles(kCount);
        EmitAll(shape, *particles, kCount, kCount);
        // Starts beyond the radius of 2, so the first particle replaces it.
        float nearest = 10.0f;
        for (size_t i = 0; i < kCount; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            const Vector3f v = VelocityOf(*particles, i);
            const float distance = Magnitude(p);
            nearest = distance < nearest ? distance : nearest;
            EXPECT_LE(distance, 2.0f * 1.001f);
            if (c.thickness == 0.0f)
                EXPECT_NEAR(2.0f, distance, 2e-3f) << i;
            // Leaving along the radius, with unit speed.
            EXPECT_NEAR(1.0f, Magnitude(v), 1e-4f);
            // The speed is already known to be about 1, so this quotient is the cosine between
            // velocity and position: 1 means straight outward and -1 would mean inward. The
            // distance cannot be near 0 here because the shapes keep their centre free.
            EXPECT_NEAR(1.0f, Dot(v, p) / distance, 1e-3f);
            if (c.type == kParticleShapeHemisphere)
            {
                // The hemisphere is the half with z at or above 0. Since velocity follows the
                // radius, it must stay in the same half.
                EXPECT_GE(p.z, 0.0f);
                EXPECT_GE(v.z, 0.0f);
            }
        }
        // Bounded from both sides. For the full volume the nearest particle must lie between about
        // 0.42 and 0.62: the lower limit shows the free core, the upper one that the inside is
        // filled. If volume is filled evenly, about 2 percent of the particles, 8 of 400, fall
        // below 0.62.
        EXPECT_GE(nearest, c.minimumDistance * 0.999f);
        EXPECT_LT(nearest, c.minimumDistance + 0.2f);
    }
}

TEST(ShapeEmit, BoxShellAndEdge)
{
    for (int32_t type : {kParticleShapeBox, kParticleShapeBoxShell, kParticleShapeBoxEdge})
    {
        SCOPED_TRACE(type);
        ShapeModule shape(kMemParticles);
        shape.type = type;
        // Stretching only x shows that the scale reaches the positions: x runs from -1 to 1 while
        // y and z stay within 0.5 of the centre.
        shape.m_Scale = Vector3f(2.0f, 1.0f, 1.0f);
        Particles particles(kCount);
        EmitAll(shape, *particles, kCount, kCount);
        // Each starts at the opposite end of the x range, so the first particles pull them to real
        // values.
        float lowestX = 1.0f, highestX = -1.0f;
        for (size_t i = 0; i < kCount; ++i)
        {
            const Vector3f p = PositionOf(*particles, i);
            // Undoes the scale to get back to the unit box. Dividing by 2 is exact in binary
            // floating point, which lets the face test below compare with 0.5 without a tolerance.
            const Vector3f local(p.x / 2.0f, p.y, p.z);
            int onFace = 0;
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_LE(std::fabs(local[c]), 0.5f);
                // Counts the axes on which the particle sits at a limit: one on a face, two on an
                // edge, three at a corner. A shell therefore needs at least one and an edge at
                // least two.
                onFace += std::fabs(local[c]) == 0.5f ? 1 : 0;
            }
            if (type == kParticleShapeBoxShell)
                EXPECT_GE(onFace, 1) << i;
            if (type == kParticleShapeBoxEdge)
                EXPECT_GE(onFace, 2) << i;
            lowestX = p.x < lowestX ? p.x : lowestX;
            highestX = p.x > highestX ? p.x : highestX;
            const Vector3f v = VelocityOf(*particles, i);
            // All three box types send particles along +z, whichever face or edge they start from,
            // and the stretched x must not leak into the velocity.
            EXPECT_EQ(0.0f, v.x);
            EXPECT_EQ(0.0f, v.y);
            EXPECT_FLOAT_EQ(1.0f, v.z);
        }
        if (type == kParticleShapeBox)
        {
            // Checks that the plain box uses its whole width. With an even spread about 5 percent
            // of the particles, 20 of 400, lie beyond 0.9 at each end.
            EXPECT_LT(lowestX, -0.9f);
            EXPECT_GT(highestX, 0.9f);
        }
    }
}

TEST(ShapeEmit, SpreadEdgePlacesEvenlyAndAlignsToItsDirection)
{
    // expected lists the x position of each particle in index order, so it must have count
    // entries.
    struct Case
    {
        float spread;
        uint32_t count;
        std::vector<float> expected;
    };
    // With no spread, particle i of 5 stands at -1 + 2 * i / 4. A spread of 0.5 rounds the
    // fraction i / 4 down to a multiple of 0.5: 0, 0.25, 0.5, 0.75 and 1 become 0, 0, 0.5, 0.5 and
    // 1, hence -1, -1, 0, 0, 1. A single particle has no neighbour to be spaced from and stands at
    // the start of the edge.
    const Case cases[] = {
        {0.0f, 5, {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}},
        {0.5f, 5, {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f}},
        {0.0f, 1, {-1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spread);
        ShapeModule shape(kMemParticles);
        shape.type = kParticleShapeSingleSidedEdge;
        shape.radius.mode = 3;
        shape.radius.spread = c.spread;
        shape.alignToDirection = true;
        Particles particles(c.count);
        particles->Enable3DRotation();
        // The container's constructor zeroes only rotation[2]. Alignment adds to the angles
        // already there, so x and y have to start at 0 for the checks to see the added turn alone.
        for (size_t i = 0; i < c.count; ++i)
            particles->rotation[0][i] = particles->rotation[1][i] = 0.0f;
        EmitAll(shape, *particles, c.count, c.count);
        for (size_t i = 0; i < c.count; ++i)
        {
            EXPECT_FLOAT_EQ(c.expected[i], particles->position[0][i]) << i;
            EXPECT_FLOAT_EQ(1.0f, particles->velocity[1][i]);
            // The direction (0, 1, 0) adds -pi/2 to both rotations.
            EXPECT_NEAR(-1.5707964f, particles->rotation[0][i], 1e-5f);
            EXPECT_NEAR(-1.5707964f, particles->rotation[1][i], 1e-5f);
        }
    }
}

TEST(ShapeEmit, AlignmentAndRotationAxisOfGivenDirections)
{
    // addX and addY are the turns that alignment adds to the x and y rotations, and axis is the
    // expected axis of rotation, of unit length.
    struct Case
    {
        Vector3f direction;
        Vector3f position;
        float addX, addY;
        Vector3f axis;
    };
    // The axes match z crossed with the direction, brought to unit length: (0, 0, 1) x (0, 2, 0)
    // is (-2, 0, 0), giving (-1, 0, 0). A direction along z makes that product zero, which is why
    // such rows fall back on the position or on (0, 1, 0).
    const Case cases[] = {
        {Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, Vector3f(0.0f, 1.0f, 0.0f)},
        {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 1.5707964f, Vector3f(0.0f, 1.0f, 0.0f)},
        // Along z from the shape's centre: no axis from either, so (0, 1, 0).
        {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 3.1415927f, Vector3f(0.0f, 1.0f, 0.0f)},
        // Along z off the centre: the axis from the position.
        {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(2.0f, 0.0f, 0.0f), 0.0f, 3.1415927f, Vector3f(0.0f, 1.0f, 0.0f)},
        {Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), -1.5707964f, -1.5707964f, Vector3f(-1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.addY);
        ShapeModule shape(kMemParticles);
        shape.alignToDirection = true;
        Particles particles(4);
        particles->Enable3DRotation();
        particles->EnableAxisOfRotation();
        for (int c2 = 0; c2 < 3; ++c2)
            particles->rotation[c2][0] = 0.0f;
        // Positions and directions go in as one row per axis with four lanes each. Only lane 0 is
        // filled, matching the range from 0 to 1 passed below, and the other lanes stay zero.
        float positions[3][4] = {}, directions[3][4] = {};
        for (int c2 = 0; c2 < 3; ++c2)
        {
            positions[c2][0] = c.position[c2];
            directions[c2][0] = c.direction[c2];
        }
        shape.ApplyShapeToNewParticles(Matrix4x4f::identity, Matrix4x4f::identity, *particles, 0, 1, positions, directions, true);
        EXPECT_NEAR(c.addX, particles->rotation[0][0], 1e-5f);
        // A half turn either way is the same rotation, so +pi and -pi must both pass. The expected
        // sign is put on the actual angle, and the comparison is therefore one of size only.
        EXPECT_NEAR(c.addY, std::fabs(particles->rotation[1][0]) * (c.addY < 0.0f ? -1.0f : 1.0f), 1e-5f);
        for (int c2 = 0; c2 < 3; ++c2)
            EXPECT_NEAR(c.axis[c2], particles->axisOfRotation[c2][0], 1e-5f) << c2;
        // The direction (0, 2, 0) has length 2 and still has to give speed 1, so the length of a
        // given direction does not count.
        EXPECT_NEAR(1.0f, Magnitude(VelocityOf(*particles, 0)), 1e-5f);
    }
}

TEST(ShapeEmit, RandomAmountsBlendTheDirection)
{
    ShapeModule shape(kMemParticles);
    shape.type = kParticleShapeBox;
    // At full amount the box's own +z direction is replaced entirely by the one leading from the
    // centre through the particle.
    shape.sphericalDirectionAmount = 1.0f;
    Particles particles(kCount);
    EmitAll(shape, *particles, kCount, kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        const Vector3f p = PositionOf(*particles, i);
        const Vector3f v = VelocityOf(*particles, i);
        EXPECT_NEAR(1.0f, Dot(v, p) / Magnitude(p), 1e-3f) << "away from the centre";
    }
    // The same module is used again, so the spherical amount has to go back to 0 or it would mix
    // with the random direction under test.
    shape.sphericalDirectionAmount = 0.0f;
    shape.randomDirectionAmount = 1.0f;
    shape.randomPositionAmount = 0.5f;
    Particles random(kCount);
    EmitAll(shape, *random, kCount, kCount);
    // The box alone never fires towards negative z, so each such velocity comes from the random
    // direction. About half of the 400 are expected, and the check below asks for more than 100.
    int negativeZ = 0;
    for (size_t i = 0; i < kCount; ++i)
    {
        EXPECT_NEAR(1.0f, Magnitude(VelocityOf(*random, i)), 1e-4f);
        negativeZ += random->velocity[2][i] < 0.0f ? 1 : 0;
        // The farthest corner of the unit box is sqrt(0.75), about 0.866, from the centre. The
        // random offset may add up to 0.5, and the rest is room for rounding.
        EXPECT_LE(Magnitude(PositionOf(*random, i)), 0.87f + 0.5f + 1e-4f);
    }
    EXPECT_GT(negativeZ, int(kCount) / 4);
}

TEST(ShapeBounds, TheCasesOfTheirTable)
{
    // dMin and dMax are the least and greatest distances travelled along the emission direction,
    // and lo and hi the box expected to hold the particles.
    struct Case
    {
        int32_t type;
        Vector3f scale;
        float angle;
        float randomDirection;
        float dMin, dMax;
        Vector3f lo, hi;
    };
    // A sphere of radius 1 with 5 of travel reaches 6 on each side. The box scaled by 2 has half
    // size 1 and grows only along z, to 1 + 3 = 4, but any random direction lets it grow by 3 on
    // all sides. The cone at 30 degrees widens by sin(30) * 1 = 0.5 to 1.5, while z takes the full
    // distance of 1.
    const Case cases[] = {
        {kParticleShapeSphere, Vector3f(1, 1, 1), 25.0f, 0.0f, 0.0f, 5.0f, Vector3f(-6, -6, -6), Vector3f(6, 6, 6)},
        {kParticleShapeBox, Vector3f(2, 2, 2), 25.0f, 0.0f, 1.0f, 3.0f, Vector3f(-1, -1, -1), Vector3f(1, 1, 4)},
        {kParticleShapeBox, Vector3f(2, 2, 2), 25.0f, 0.1f, 1.0f, 3.0f, Vector3f(-4, -4, -4), Vector3f(4, 4, 4)},
        {kParticleShapeBox, Vector3f(1, 1, 1), 25.0f, 0.0f, -2.0f, 3.0f, Vector3f(-0.5f, -0.5f, -2), Vector3f(0.5f, 0.5f, 3.5f)},
        {kParticleShapeCone, Vector3f(1, 1, 1), 30.0f, 0.0f, 0.0f, 0.0f, Vector3f(-1, -1, 0), Vector3f(1, 1, 0)},
        {kParticleShapeCone, Vector3f(1, 1, 1), 30.0f, 0.0f, 0.0f, 1.0f, Vector3f(-1.5f, -1.5f, 0), Vector3f(1.5f, 1.5f, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ShapeModule shape(kMemParticles);
        shape.type = c.type;
        shape.m_Scale = c.scale;
        shape.angle = c.angle;
        shape.randomDirectionAmount = c.randomDirection;
        BoundsMinMax box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        float dMin = c.dMin, dMax = c.dMax;
        shape.GetEmissionBounds(box, kUnitScale, dMin, dMax);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(c.lo[axis], box.m_Min[axis], 1e-5f) << axis;
            EXPECT_NEAR(c.hi[axis], box.m_Max[axis], 1e-5f) << axis;
        }
    }
}

namespace
{
// The formulas in double precision: the float code must agree to 1e-5 relative.
double CosTurnsReference(double a)
{
    // The input is in turns. Taking off the nearest whole number leaves at most half a turn, so f
    // lies between -0.25 and 0.25, and the cosine of a equals the sine of f, which an odd
    // polynomial can give. For a = 3.2 the remainder is 0.2 and f is 0.05: sin(18 degrees) =
    // cos(72 degrees) = 0.309.
    const double f = 0.25 - std::fabs(a - std::nearbyint(a));
    const double f2 = f * f;
    return f * (6.283185 + f2 * (-41.341660 + f2 * (81.601822 + f2 * (-76.568619 + f2 * 39.657032))));
}

// Takes the base-2 logarithm, divides it by three and raises 2 to the result, with a low-order
// polynomial for each conversion. For g = 0.125 the mantissa is 1 and e is -3, so L is -3 and y
// falls just below -1. Then n is -2 and t almost 1, the second polynomial gives almost 2, and 2 *
// 0.25 is 0.5. g must be above 0.
double CbrtReference(double g)
{
    int exponent = 0;
    // frexp returns a mantissa from 0.5 up to 1. Doubling it moves it to the range from 1 to 2,
    // and the exponent is lowered by one below to make up for it.
    const double mantissa = std::frexp(g, &exponent) * 2.0;
    const double f = mantissa - 1.0;
    const double e = double(exponent - 1);
    // At f = 0 the polynomial gives 0 and at f = 1 it gives 1, so the logarithm runs on without a
    // jump from one power of two to the next.
    const double L = f * f * (0.19438113 * f - 0.6322882) + 1.4379071 * f + e;
    // Keeps the power of two from dropping below 2^-127. The tested inputs stay far from this
    // limit: 0.01 gives about -2.2.
    const double y = std::max(L * 0.33333334, -127.0);
    const double n = std::floor(y);
    const double t = y - n;
    return (0.31772992 * t * t + 0.6822701 * t + 1.0) * std::ldexp(1.0, int(n));
}

// Works on the ratio's size, then restores the quadrant from the signs. y and x must not both be
// zero, because 0 / 0 is not a number and would pass through to the result.
double AtanReference(double y, double x)
{
    const double t = std::fabs(y / x);
    // The polynomial serves ratios up to 1 only. A larger ratio is inverted and its angle taken
    // from pi/2. For y = 2 and x = 0 the ratio is infinite, its inverse 0, and the angle exactly
    // pi/2.
    const double u = t <= 1.0 ? t : 1.0 / t;
    const double u2 = u * u;
    const double A = u * (0.99999946 + u2 * (-0.33326459 + u2 * (0.19881524 + u2 * (-0.13487266 + u2 * (0.083871357 + u2 * (-0.037013143 + u2 * 0.0078625083))))));
    double angle = t <= 1.0 ? A : 1.5707963267948966 - A;
    if (std::signbit(x))
        angle = 3.141592653589793 - angle;
    // Copying the sign bit also honours a negative zero: y = -0 with x = -1 gives -pi, as
    // std::atan2 does. A test for y < 0 would give +pi.
    return std::copysign(angle, y);
}

// The tolerance is relative for expected values above 1 in size and absolute below. With 1e-5, an
// expected 1000 may be off by 0.01, while an expected 0.001 may be off by 1e-5. This keeps values
// near zero from demanding an impossible match.
void ExpectRelative(double expected, float actual, double tolerance)
{
    const double scale = std::fabs(expected) > 1.0 ? std::fabs(expected) : 1.0;
    EXPECT_LE(std::fabs(double(actual) - expected), tolerance * scale) << expected << " vs " << actual;
}
} // namespace

TEST(ShapeRandomHelpers, ApproximationsAgreeWithTheirDoubleForms)
{
    // Includes the zeros and extremes of the cosine, a negative angle, one just short of a full
    // turn and one beyond three turns, so the removal of whole turns is tested too.
    const float turns[] = {0.0f, 0.1f, 0.25f, 0.37f, 0.5f, -0.3f, 0.9999f, 3.2f};
    for (float a : turns)
    {
        // All four lanes get the same input, so comparing lane 0 is enough for the formula.
        float c[4], s[4];
        _mm_storeu_ps(c, SimdApprox::CosTurns4(_mm_set1_ps(a)));
        _mm_storeu_ps(s, SimdApprox::SinTurns4(_mm_set1_ps(a)));
        ExpectRelative(CosTurnsReference(a), c[0], 1e-5);
        // A sine is the cosine a quarter turn earlier, so the same reference serves both.
        ExpectRelative(CosTurnsReference(double(a) - 0.25), s[0], 1e-5);
        // And the polynomial is a good cosine.
        EXPECT_NEAR(std::cos(2.0 * 3.141592653589793 * a), c[0], 2e-5) << a;
    }
    // Fixed inputs pin the coefficients: P(0.25) is cos(0) and P(0) is cos(pi/2).
    float one[4];
    _mm_storeu_ps(one, SimdApprox::CosTurns4(_mm_setzero_ps()));
    EXPECT_NEAR(1.0f, one[0], 2e-6f);
    for (float g : {0.01f, 0.125f, 0.3f, 0.5f, 0.77f, 1.0f})
    {
        float r[4];
        _mm_storeu_ps(r, SimdApprox::Cbrt4(_mm_set1_ps(g)));
        ExpectRelative(CbrtReference(g), r[0], 1e-5);
        // The low-order polynomials keep it within about half a percent of the true root.
        EXPECT_NEAR(std::cbrt(double(g)), r[0], 1e-2 * std::cbrt(double(g))) << g;
    }
    // Each pair is (y, x), the argument order of atan2. They fall on both sides of the ratio 1,
    // where the formula switches, and include zeros of either sign.
    const float pairs[][2] = {{1.0f, 1.0f}, {-1.0f, 0.5f}, {0.3f, -2.0f}, {-0.0f, -1.0f}, {2.0f, 0.0f}, {-1.0f, -0.0f}, {0.2f, 0.7f}};
    for (const auto& p : pairs)
    {
        float r[4];
        _mm_storeu_ps(r, SimdApprox::Atan2_4(_mm_set1_ps(p[0]), _mm_set1_ps(p[1])));
        ExpectRelative(AtanReference(p[0], p[1]), r[0], 1e-5);
        EXPECT_NEAR(std::atan2(p[0], p[1]), r[0], 2e-6) << p[0] << ", " << p[1];
    }
    for (float x : {1e-6f, 0.25f, 1.0f, 3.0f, 1e6f})
    {
        float r[4];
        _mm_storeu_ps(r, SimdApprox::Rsqrt4(_mm_set1_ps(x)));
        ExpectRelative(1.0 / std::sqrt(double(x)), r[0], 1e-5);
    }
}

// Pins how many random steps the helpers take and in what order their values are used. A change in
// either would shift each number drawn afterwards from the same seed.
TEST(ShapeRandomHelpers, DrawsFollowTheirOrder)
{
    RandomSimd4 random;
    const uint32_t seed = 42;
    random.InitState(&seed);
    // Copied before the first draw, so the raw numbers that UnitVector consumes can be drawn again
    // beside it.
    RandomSimd4 copy = random;
    float x[4], y[4], z[4];
    __m128 vx, vy, vz;
    random.UnitVector(vx, vy, vz);
    _mm_storeu_ps(x, vx);
    _mm_storeu_ps(y, vy);
    _mm_storeu_ps(z, vz);
    float u1[4], u2[4];
    _mm_storeu_ps(u1, copy.NextFloat4());
    _mm_storeu_ps(u2, copy.NextFloat4());
    for (int k = 0; k < 4; ++k)
    {
        // The first draw sets the height z, from 1 at u = 0 down towards -1 as u nears 1. An even
        // spread of heights with an even spread of angles covers the sphere evenly.
        EXPECT_FLOAT_EQ(1.0f - 2.0f * u1[k], z[k]);
        EXPECT_NEAR(1.0f, x[k] * x[k] + y[k] * y[k] + z[k] * z[k], 1e-5f);
        // The copy has made two draws, so equal state means that UnitVector made two as well.
        EXPECT_EQ(copy.state[12 + k], random.state[12 + k]) << "two steps";
    }
    // An empty range takes no step; a range of one value always gives it.
    const int32_t lo[4] = {2, 2, 2, 2}, same[4] = {2, 2, 2, 2}, hi[4] = {5, 5, 5, 5};
    int32_t out[4];
    random.RangeInt(lo, same, out);
    EXPECT_EQ(copy.state[12], random.state[12]);
    for (int round = 0; round < 50; ++round)
    {
        // The upper end is exclusive: a range from 2 to 5 may give 2, 3 or 4.
        random.RangeInt(lo, hi, out);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_GE(out[k], 2);
            EXPECT_LT(out[k], 5);
        }
    }
    std::vector<float> values(8, 1.0f);
    dynamic_array<float, 16> array(kMemTempAlloc);
    array.resize_initialized(8, 1.0f);
    const float add[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Adds the four values to the elements starting at index 4. Element 3 must stay at 1, and
    // element 7 receives the last value: 1 + 4 = 5.
    AddFloat4ToArray(array, 4, add);
    EXPECT_EQ(1.0f, array[3]);
    EXPECT_EQ(5.0f, array[7]);
}

namespace
{
// The tables of a shape that caches the mesh directly (no object lookup).
void BuildTables(ShapeModule& shape, Mesh& mesh, int32_t placementMode)
{
    shape.type = kParticleShapeMesh;
    shape.placementMode = placementMode;
    shape.cachedMesh = &mesh;
    // Type, placement and mesh have to be set before this call. It may also clear cachedMesh if
    // the mesh cannot be used, so callers check that field afterwards.
    shape.BuildMeshAreaTables();
}

// UnitQuad builds its vector on the first call, so this reference is valid whatever the order in
// which static objects are initialised.
const std::vector<Vector3f>& kQuad = UnitQuad();
} // namespace

TEST(ShapeMeshTables, TrianglesStripsAndLines)
{
    // sizes holds the expected area of each triangle or length of each line, in record order,
    // perPrimitive the number of corners in a record, and lookup the number of lookup entries.
    struct Case
    {
        const char* name;
        std::vector<SubMeshIndices> subMeshes;
        std::vector<float> sizes;
        int32_t perPrimitive;
        size_t lookup;
    };
    // The strip 0, 1, 2, 2, 3 forms the triangles (0, 1, 2), (1, 2, 2) and (2, 2, 3). The last two
    // repeat a corner and get no record, which leaves one of area 0.5. In the same way the line
    // strip 0, 1, 1, 2 loses its middle segment (1, 1) and keeps two of length 1.
    const Case cases[] = {
        {"quad", {{{0, 1, 2, 0, 2, 3}, kPrimitiveTriangles}}, {0.5f, 0.5f}, 3, 2},
        {"strip with a degenerate triangle", {{{0, 1, 2, 2, 3}, kPrimitiveTriangleStrip}}, {0.5f}, 3, 1},
        {"lines", {{{0, 1, 1, 2}, kPrimitiveLines}}, {1.0f, 1.0f}, 2, 2},
        {"line strip", {{{0, 1, 2}, kPrimitiveLineStrip}}, {1.0f, 1.0f}, 2, 2},
        {"line strip with a repeat", {{{0, 1, 1, 2}, kPrimitiveLineStrip}}, {1.0f, 1.0f}, 2, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh mesh(kMemBaseObject);
        FillMesh(mesh, kQuad, c.subMeshes);
        ShapeModule shape(kMemParticles);
        BuildTables(shape, mesh, 2);
        ASSERT_EQ(&mesh, shape.cachedMesh);
        // Stops the test on a mismatch, as the loop below would otherwise read past the end of the
        // records.
        ASSERT_EQ(c.sizes.size(), shape.areaRecords.size());
        float total = 0.0f;
        for (size_t i = 0; i < c.sizes.size(); ++i)
        {
            EXPECT_FLOAT_EQ(c.sizes[i], shape.areaRecords[i].size) << i;
            total += c.sizes[i];
        }
        EXPECT_FLOAT_EQ(total, shape.meshTotalArea);
        EXPECT_EQ(c.perPrimitive, shape.indicesPerPrimitive);
        EXPECT_EQ(c.lookup, shape.areaLookup.size());
        EXPECT_EQ(1u, shape.subMeshColors.size());
    }
    // The line strip's odd segments turn around: (0, 1), then (2, 1).
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, kQuad, {{{0, 1, 2}, kPrimitiveLineStrip}});
    ShapeModule shape(kMemParticles);
    BuildTables(shape, mesh, 1);
    // Both segments have length 1, and the checks below rely on such equal records keeping their
    // order in the strip.
    ASSERT_EQ(2u, shape.areaRecords.size());
    EXPECT_EQ(0u, shape.areaRecords[0].index0);
    EXPECT_EQ(1u, shape.areaRecords[0].index1);
    EXPECT_EQ(2u, shape.areaRecords[1].index0);
    EXPECT_EQ(1u, shape.areaRecords[1].index1);
    // A line has no third corner, so index2 repeats index1.
    EXPECT_EQ(1u, shape.areaRecords[1].index2);
    // The quad's lookup: {0, 0} and {0.5, 1}.
    Mesh quad(kMemBaseObject);
    FillMesh(quad, kQuad, {{{0, 1, 2, 0, 2, 3}, kPrimitiveTriangles}});
    BuildTables(shape, quad, 2);
    // The module still held the line strip's two records, so this also shows that a rebuild
    // replaces the tables and does not append to them.
    ASSERT_EQ(2u, shape.areaLookup.size());
    EXPECT_EQ(0.0f, shape.areaLookup[0].cumulativeSize);
    EXPECT_EQ(0u, shape.areaLookup[0].recordIndex);
    // An entry pairs a record with the size that comes before it: nothing before the first
    // triangle, 0.5 before the second.
    EXPECT_EQ(0.5f, shape.areaLookup[1].cumulativeSize);
    EXPECT_EQ(1u, shape.areaLookup[1].recordIndex);
}

TEST(ShapeMeshTables, LargestFirstWithACoarseLookup)
{
    // 1000 triangles of growing size along a fan.
    std::vector<Vector3f> positions = {Vector3f(0, 0, 0)};
    std::vector<uint32_t> indices;
    // Triangle i joins the shared vertex 0 to two vertices of its own, 1 + 2 * i and 2 + 2 * i.
    // With w = i % 37 + 1 and z = i % 5 its area is 0.5 * w * sqrt(1 + z * z), so the sizes cycle
    // and repeat after 185 triangles. The input is therefore unsorted and full of ties.
    for (uint32_t i = 0; i < 1000; ++i)
    {
        positions.push_back(Vector3f(float(i % 37) + 1.0f, 0, 0));
        positions.push_back(Vector3f(0, 1, float(i % 5)));
        indices.insert(indices.end(), {0, 1 + 2 * i, 2 + 2 * i});
    }
    Mesh mesh(kMemBaseObject);
    FillMesh(mesh, positions, {{indices, kPrimitiveTriangles}});
    ShapeModule shape(kMemParticles);
    BuildTables(shape, mesh, 2);
    ASSERT_EQ(1000u, shape.areaRecords.size());
    // Equal neighbours are allowed because many of the triangles share a size.
    for (size_t i = 1; i < shape.areaRecords.size(); ++i)
        EXPECT_GE(shape.areaRecords[i - 1].size, shape.areaRecords[i].size);
    // Fifty entries stand for 1000 records, so most records have no entry of their own.
    ASSERT_EQ(50u, shape.areaLookup.size());
    for (size_t v = 1; v < shape.areaLookup.size(); ++v)
        EXPECT_GE(shape.areaLookup[v].recordIndex, shape.areaLookup[v - 1].recordIndex);
    // Vertex placement keeps no lookup.
    BuildTables(shape, mesh, 0);
    // The build before this one left 50 entries, so they have to be cleared, not merely left
    // unfilled.
    EXPECT_TRUE(shape.areaLookup.empty());
}

TEST(ShapeMeshTables, UnusableMeshesAreDroppedAndSubMeshesChosen)
{
    {
        // A points sub-mesh: the mesh cannot be emitted from.
        Mesh mesh(kMemBaseObject);
        FillMesh(mesh, kQuad, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 1, 2, 3}, kPrimitivePoints}});
        ShapeModule shape(kMemParticles);
        BuildTables(shape, mesh, 2);
        // One unusable sub-mesh rejects the whole mesh, although the first is an ordinary
        // triangle. The mesh pointer, the records and the total are all reset together.
        EXPECT_EQ(nullptr, shape.cachedMesh);
        EXPECT_TRUE(shape.areaRecords.empty());
        EXPECT_EQ(0.0f, shape.meshTotalArea);
    }
    {
        // An index past the vertices (never read outside the vertex buffer).
        Mesh mesh(kMemBaseObject);
        FillMesh(mesh, kQuad, {{{0, 1, 2}, kPrimitiveTriangles}});
        // As damaged data can hold it: the mesh's own setters refuse such an index.
        SharedMeshData& data = mesh.GetWritableSharedData();
        // Overwrites the second index of the triangle, at byte 4 with 32-bit indices or byte 2
        // with 16-bit ones. The quad has only vertices 0 to 3, so 9 is out of range.
        if (data.indexFormat == kMeshIndexFormat32)
        {
            const uint32_t bad = 9;
            std::memcpy(data.indexBuffer.data() + 4, &bad, sizeof(bad));
        }
        else
        {
            const uint16_t bad = 9;
            std::memcpy(data.indexBuffer.data() + 2, &bad, sizeof(bad));
        }
        ShapeModule shape(kMemParticles);
        BuildTables(shape, mesh, 2);
        EXPECT_EQ(nullptr, shape.cachedMesh);
        EXPECT_TRUE(shape.areaRecords.empty());
    }
    {
        // Only the chosen sub-mesh emits, as ordinal 0; the colours are white with mesh colours off.
        Mesh mesh(kMemBaseObject);
        // The middle sub-mesh has two triangles and its neighbours one each, so a count of two
        // records shows which one was chosen.
        FillMesh(mesh, kQuad, {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 2, 3, 0, 1, 2}, kPrimitiveTriangles}, {{1, 2, 3}, kPrimitiveTriangles}});
        ShapeModule shape(kMemParticles);
        shape.m_UseMeshMaterialIndex = true;
        shape.m_MeshMaterialIndex = 1;
        shape.m_UseMeshColors = false;
        BuildTables(shape, mesh, 2);
        ASSERT_EQ(2u, shape.areaRecords.size());
        // Ordinals number the sub-meshes that emit, not those of the mesh. They have to agree with
        // subMeshColors, which holds a single entry here.
        for (const ShapeModule::AreaRecord& record : shape.areaRecords)
            EXPECT_EQ(0u, record.subMeshOrdinal);
        ASSERT_EQ(1u, shape.subMeshColors.size());
        EXPECT_EQ(255, shape.subMeshColors[0].g);
        shape.m_MeshMaterialIndex = 5;
        shape.CheckConsistency();
        // The mesh has three sub-meshes, so an index of 5 is brought down to the last, 2.
        EXPECT_EQ(2, shape.m_MeshMaterialIndex);
    }
}

TEST(ShapeMeshTables, SubMeshColoursFromTheRenderersMaterials)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    // Five sub-meshes against the four materials set below, so the last one has no material to
    // take a colour from.
    FillMesh(*mesh, kQuad,
        {{{0, 1, 2}, kPrimitiveTriangles}, {{0, 2, 3}, kPrimitiveTriangles}, {{1, 2, 3}, kPrimitiveTriangles}, {{0, 1, 3}, kPrimitiveTriangles},
            {{0, 1, 2}, kPrimitiveTriangles}});
    MeshRenderer* renderer = objects.Make<MeshRenderer>();
    renderer->SetCachedMesh(mesh->GetInstanceID());

    struct Case
    {
        const char* name;
        const char* property;
        float value[4];
        // Channels are scaled by 255 and rounded: 0.25 gives 63.75 and so 64, 0.5 gives 127.5 and
        // so 128, while 1.5 and -1 clamp to 255 and 0.
        ColorRGBA32 expected;
    };
    // Channels clamp to [0, 1] and round; "_Color" wins over "_TintColor"; a material with neither,
    // or a sub-mesh past the renderer's materials, is white.
    const Case cases[] = {
        {"_Color", "_Color", {0.25f, 0.5f, 1.5f, -1.0f}, ColorRGBA32(64, 128, 255, 0)},
        {"_TintColor", "_TintColor", {0.5f, 1.0f, 2.0f, 1.0f}, ColorRGBA32(128, 255, 255, 255)},
        {"both", "_TintColor", {0.0f, 0.0f, 0.0f, 0.0f}, ColorRGBA32(0, 51, 102, 255)},
        {"neither", "_Glossiness", {0.3f, 0.3f, 0.3f, 0.3f}, ColorRGBA32(255, 255, 255, 255)},
        {"no material", nullptr, {}, ColorRGBA32(255, 255, 255, 255)},
    };
    // The materials are not made through objects, so the test keeps the pointers and deletes them
    // itself at the end.
    std::vector<Material*> materials;
    renderer->SetMaterialCount(4);
    // Stops before the fifth case, whose property is null and must not be looked up.
    for (int i = 0; i < 4; ++i)
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        materials.push_back(material);
        material->SetVector(PropertyNameToID(cases[i].property), cases[i].value);
        // The "both" case already has black as its "_TintColor" from the line above. Adding a
        // different "_Color" shows which of the two is used.
        if (i == 2)
        {
            const float color[4] = {0.0f, 0.2f, 0.4f, 1.0f};
            material->SetVector(PropertyNameToID("_Color"), color);
        }
        renderer->SetMaterial(i, material->GetInstanceID());
    }

    ShapeModule shape(kMemParticles);
    shape.type = kParticleShapeMeshRenderer;
    shape.placementMode = 2;
    shape.m_MeshRenderer = PPtr<MeshRenderer>(renderer->GetInstanceID());
    shape.Initialize(nullptr);
    // Here the module finds the mesh through the renderer's instance ID, unlike BuildTables, which
    // sets the pointer by hand.
    ASSERT_EQ(mesh, shape.cachedMesh);
    shape.PrepareMeshForEmission(Matrix4x4f::identity);
    ASSERT_EQ(5u, shape.subMeshColors.size());
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const ColorRGBA32 got = shape.subMeshColors[i];
        EXPECT_EQ(cases[i].expected.r, got.r);
        EXPECT_EQ(cases[i].expected.g, got.g);
        EXPECT_EQ(cases[i].expected.b, got.b);
        EXPECT_EQ(cases[i].expected.a, got.a);
    }
    shape.ReleaseMeshData();
    shape.DetachMeshUser();
    for (Material* material : materials)
        DeleteObject(material);
}

TEST(ShapeMeshCache, FollowsTheMeshAndLeavesItWhenDestroyed)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    FillMesh(*mesh, kQuad, {{{0, 1, 2, 0, 2, 3}, kPrimitiveTriangles}});
    GameObject* owner = objects.MakeGameObject("Owner");
    {
        // In storage of the test's own, poisoned after the destructor: a node left in the mesh's
        // list would send the next message through garbage.
        alignas(16) static unsigned char storage[sizeof(ShapeModule)];
        // Nothing destroys an object built in raw storage by itself, so the test has to call the
        // destructor, and does so at the moment it wants to examine.
        ShapeModule& shape = *new (storage) ShapeModule(kMemParticles);
        shape.type = kParticleShapeMesh;
        shape.placementMode = 2;
        shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
        shape.Initialize(owner);
        ASSERT_EQ(mesh, shape.cachedMesh);
        EXPECT_TRUE(shape.meshUserNode.IsLinked());
        EXPECT_EQ(2u, shape.areaRecords.size());

        // Retained for an update, released after it; the cache stays.
        shape.PrepareMeshForEmission(Matrix4x4f::identity);
        EXPECT_NE(nullptr, shape.retainedMeshData);
        shape.ReleaseMeshData();
        EXPECT_EQ(nullptr, shape.retainedMeshData);
        EXPECT_EQ(mesh, shape.cachedMesh);

        // A changed mesh rebuilds the tables; a deleted one is forgotten.
        const uint32_t one[3] = {0, 1, 2};
        ASSERT_TRUE(mesh->SetIndices(one, 3, 0, kPrimitiveTriangles, false, 0));
        // Called directly, so the check does not depend on a message arriving from the mesh. One
        // triangle is left of the quad's two.
        shape.RebuildMeshTables();
        EXPECT_EQ(1u, shape.areaRecords.size());
        shape.ForgetMesh();
        EXPECT_EQ(nullptr, shape.cachedMesh);

        // Destroyed while linked and retaining, without the owner detaching it first.
        shape.PrepareMeshForEmission(Matrix4x4f::identity);
        // m_Mesh still names the mesh after ForgetMesh, so preparing again finds it, links the
        // node and retains the data.
        EXPECT_NE(nullptr, shape.retainedMeshData);
        EXPECT_TRUE(shape.meshUserNode.IsLinked());
        shape.~ShapeModule();
        // The reference to the module is dead from here on. Overwriting the bytes also destroys
        // the old links, so a stale node cannot appear to work by chance.
        std::memset(storage, 0xA5, sizeof(storage));
    }
    // The list no longer holds the freed module: a message reaches no one (the sanitizer build
    // reports any use of the freed node).
    mesh->NotifyUsers(kDidModifyMesh);
    // Walks the list a second time, in the state in which the first message left it.
    mesh->NotifyUsers(kDidModifyMesh);
}

TEST(ShapeMeshCache, SkinnedRendererShapeHoldsOneCountedSkinPerUpdate)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    FillMesh(*mesh, kQuad, {{{0, 1, 2, 0, 2, 3}, kPrimitiveTriangles}});
    SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
    renderer->SetMesh(mesh);
    GameObject* owner = objects.MakeGameObject("Owner");

    // Declared after objects and so destroyed before them: the module is gone from the mesh's list
    // while the mesh still exists.
    ShapeModule shape(kMemParticles);
    shape.type = kParticleShapeSkinnedMeshRenderer;
    shape.placementMode = 2;
    shape.m_SkinnedMeshRenderer = PPtr<SkinnedMeshRenderer>(renderer->GetInstanceID());
    shape.Initialize(owner);
    ASSERT_EQ(mesh, shape.cachedMesh);

    Matrix4x4f worldToLocal;
    worldToLocal.SetTranslate(Vector3f(0, -2, 0));
    shape.PrepareMeshForEmission(worldToLocal);
    ASSERT_NE(nullptr, shape.skinningData);
    // The module holds the only reference until something else retains the record.
    EXPECT_EQ(1, shape.skinningData->referenceCount.load());
    EXPECT_EQ(4, shape.skinningData->vertexCount);
    // A second preparation within the same update takes no second record.
    SkinMeshInfo* const held = shape.skinningData;
    shape.PrepareMeshForEmission(worldToLocal);
    EXPECT_EQ(held, shape.skinningData);

    // An emitter job still reading the skin keeps it past the module's release.
    held->Retain();
    // The module gives back its own reference only, taking the count from 2 to 1, and clears its
    // pointer so that it cannot release the record again.
    shape.ReleaseMeshData();
    EXPECT_EQ(nullptr, shape.skinningData);
    EXPECT_EQ(nullptr, shape.retainedMeshData);
    EXPECT_EQ(1, held->referenceCount.load()) << "the job's reference";
    EXPECT_EQ(4, held->vertexCount);
    // This is the last reference, so held must not be used after it.
    ReleaseSkinMeshInfo(held);

    // The next update prepares a fresh record; the plain mesh shape takes none.
    shape.PrepareMeshForEmission(worldToLocal);
    EXPECT_NE(nullptr, shape.skinningData);
    shape.ReleaseMeshData();
    shape.type = kParticleShapeMesh;
    shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
    shape.PrepareMeshForEmission(worldToLocal);
    EXPECT_EQ(nullptr, shape.skinningData);
    shape.ReleaseMeshData();

    // Destroyed while holding a skin: the destructor drops it (the sanitizer build's leak check).
    shape.type = kParticleShapeSkinnedMeshRenderer;
    shape.PrepareMeshForEmission(worldToLocal);
    // No ReleaseMeshData follows, which leaves the skin to the destructor at the end of the test.
    EXPECT_NE(nullptr, shape.skinningData);
    shape.DetachMeshUser();
}

TEST(ShapeMeshCache, ZeroAreaWarnsOncePerUpdateForSurfacePlacement)
{
    EnsureEngineClassesNumbered();
    SceneObjects objects;
    Mesh* mesh = objects.Make<Mesh>();
    // Three points on one line: the triangle is valid in its indices but has an area of 0.
    const std::vector<Vector3f> flat = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    FillMesh(*mesh, flat, {{{0, 1, 2}, kPrimitiveTriangles}});
    // Placement 0 puts particles on vertices and needs no area, so it must stay silent. Placement
    // 2 chooses by area and has to warn.
    for (int32_t placement : {0, 2})
    {
        SCOPED_TRACE(placement);
        ShapeModule shape(kMemParticles);
        shape.type = kParticleShapeMesh;
        shape.placementMode = placement;
        shape.m_Mesh = PPtr<Mesh>(mesh->GetInstanceID());
        shape.Initialize(nullptr);
        // Created after Initialize, so that only messages from the update loop are counted.
        LogTestCapture capture;
        for (int update = 0; update < 3; ++update)
        {
            shape.PrepareMeshForEmission(Matrix4x4f::identity);
            shape.ReleaseMeshData();
        }
        size_t warnings = 0;
        // The whole text must match, so rewording the warning in the module means changing it here
        // as well.
        for (const std::string& text : capture.ListenedTexts())
            warnings += text == "Particle System is trying to spawn on a mesh with zero surface area" ? 1 : 0;
        // Three updates give three warnings: the message comes again with each preparation and is
        // not limited to the first.
        EXPECT_EQ(placement == 0 ? 0u : 3u, warnings);
    }
}
