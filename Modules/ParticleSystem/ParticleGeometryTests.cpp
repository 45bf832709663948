// The particle geometry kernels against plain double-precision references of the same steps: the
// quad corners of every facing mode, their order, the particle on the camera, the angle polynomial,
// the texture-sheet tiles, the random flips, the trail ribbon and the group gathers.
#include "Modules/ParticleSystem/ParticleGeometry.h"

#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using namespace ParticleGeometry;

// Double-precision triple for the reference side. Its rounding lies far below the tolerances, so a
// mismatch measures the float kernels and not the reference.
struct D3
{
    double x, y, z;
};

D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Widening float to double is exact, so the reference starts from the same camera and row values
// as the kernels.
D3 ToD3(const Vector3f& v) { return {v.x, v.y, v.z}; }

// A length of 1e-15 or less (1e-30 squared) returns the fallback exactly as given. The fallback is
// not normalised here, so its own length passes into the frame built from it.
D3 NormalizeOr(D3 v, D3 fallback)
{
    const double lengthSquared = Dot(v, v);
    return lengthSquared <= 1e-30 ? fallback : v * (1.0 / std::sqrt(lengthSquared));
}

// The kernels' polynomial for sin(2 pi x) on [-0.25, 0.25], in double.
double SinePolynomial(double x)
{
    // Odd polynomial evaluated in x squared from the innermost term outwards. At x = 0.25 the
    // bracket comes to about 4, so the result is about 1, the peak of the sine.
    const double x2 = x * x;
    return x * (6.283185 + x2 * (-41.34166 + x2 * (81.60182 + x2 * (-76.56862 + x2 * 39.657032))));
}

// Folds y, in turns, into [-0.25, 0.25] so that SinePolynomial of the result is cos(2 pi y). y = 0
// gives 0.25 and a cosine of 1; y = 0.5 gives -0.25 and -1. How nearbyint breaks a tie does not
// matter, since the distance is 0.5 either way.
double QuarterWave(double y) { return 0.25 - std::fabs(y - std::nearbyint(y)); }

void ReferenceSinCos(double angle, double& c, double& s)
{
    const double y = -angle * 0.15915494;
    c = SinePolynomial(QuarterWave(y));
    s = SinePolynomial(QuarterWave(y - 0.25));
}

// One particle of a group, as the reference sees it.
struct Particle
{
    D3 position;
    D3 velocity;
    D3 rotation;
    // Half extents: the unrotated corners lie at plus and minus these values, so the quad is twice
    // as wide and high.
    double halfX, halfY;
    // Added to each corner in the quad's own frame before rotation. Its z part moves the quad
    // along the normal.
    D3 pivot;
};

// Where the quad's normal comes from: the line from the camera to the particle, the shared view
// direction, or the particle's velocity.
enum class Facing
{
    kCamera,
    kView,
    kVelocity,
};

// Builds a right, up and normal frame for the facing mode, rotates the four pivoted corners inside
// it, then places them around the particle. rows is read only for velocity facing, and threeAxes
// must agree with the kernel being compared.
void ReferenceCorners(const Particle& p, const CameraData& camera, const Vector3f rows[3], Facing facing, bool threeAxes, D3 out[4])
{
    D3 normal, right, up;
    if (facing == Facing::kVelocity)
    {
        // Rotates the velocity by the rows, one dot product per component. With kVelocityRows,
        // (vx, vy, vz) becomes (vz, vy, -vx).
        const D3 v = {Dot(ToD3(rows[0]), p.velocity), Dot(ToD3(rows[1]), p.velocity), Dot(ToD3(rows[2]), p.velocity)};
        // A particle at rest takes the view direction at its given length. For MakeCamera that is
        // about 1.025, and up inherits the same length through the cross product.
        normal = NormalizeOr(v, ToD3(camera.viewDirection));
        // Perpendicular to the normal and without a z part. A normal along z leaves nothing to
        // normalise, so right becomes the x axis.
        right = NormalizeOr(D3{-normal.y, normal.x, 0.0}, D3{1.0, 0.0, 0.0});
        up = Cross(normal, right);
    }
    else
    {
        // Points from the camera towards the particle. It is zero for a particle on the camera,
        // which the next step turns into the fallback normal.
        normal = facing == Facing::kCamera ? p.position - ToD3(camera.position) : ToD3(camera.viewDirection);
        normal = NormalizeOr(normal, ToD3(camera.fallbackNormal));
        // The cross product vanishes when the quad faces along the camera's up axis, and the
        // fallback right axis keeps the frame usable.
        right = NormalizeOr(Cross(ToD3(camera.up), normal), ToD3(camera.fallbackRight));
        up = Cross(normal, right);
    }
    // With ys this fixes the corner order: left top, right top, right bottom, left bottom.
    const double xs[4] = {-p.halfX, p.halfX, p.halfX, -p.halfX};
    const double ys[4] = {p.halfY, p.halfY, -p.halfY, -p.halfY};
    double cosines[3], sines[3];
    for (int axis = 0; axis < 3; ++axis)
        ReferenceSinCos(axis == 0 ? p.rotation.x : axis == 1 ? p.rotation.y : p.rotation.z, cosines[axis], sines[axis]);
    for (int c = 0; c < 4; ++c)
    {
        double x = xs[c] + p.pivot.x, y = ys[c] + p.pivot.y, z = p.pivot.z;
        if (threeAxes)
        {
            // Rotations do not commute, so the order x, then y, then z is part of what is
            // compared. New values go into fresh names because each line still needs both old
            // coordinates.
            const double y1 = y * cosines[0] - z * sines[0], z1 = y * sines[0] + z * cosines[0];
            const double x2 = x * cosines[1] + z1 * sines[1], z2 = z1 * cosines[1] - x * sines[1];
            x = x2 * cosines[2] - y1 * sines[2];
            y = x2 * sines[2] + y1 * cosines[2];
            z = z2;
        }
        else
        {
            // Only the z angle applies here, and z keeps the pivot's offset. x1 holds the new x
            // until y has been computed from the old one.
            const double x1 = x * cosines[2] - y * sines[2];
            y = x * sines[2] + y * cosines[2];
            x = x1;
        }
        out[c] = p.position + right * x + up * y + normal * z;
    }
}

// Reads lane j, which must be 0 to 3, with 0 the lowest. The aligned store needs the 16-byte
// alignment of the buffer.
float Lane(__m128 v, int j)
{
    alignas(16) float values[4];
    _mm_store_ps(values, v);
    return values[j];
}

// Unaligned load, so callers may pass plain float arrays.
__m128 Load(const float values[4]) { return _mm_loadu_ps(values); }

// Deterministic values in [low, high).
struct Sequence
{
    // The state must never be zero, because xorshift would then stay at zero. The fixed start
    // gives each new Sequence the same values on every run.
    uint32_t state = 2463534242u;
    double Next(double low, double high)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state is below 2^32 and a double holds it exactly, so the fraction stays below 1.
        return low + (high - low) * (state / 4294967296.0);
    }
};

CameraData MakeCamera()
{
    CameraData camera;
    camera.position = Vector3f(0.5f, 1.0f, -3.0f);
    camera.up = Vector3f(0.0f, 1.0f, 0.0f);
    // Not of unit length, so view facing also exercises the normalisation.
    camera.viewDirection = Vector3f(0.2f, -0.1f, 1.0f);
    camera.fallbackNormal = Vector3f(0.0f, 0.0f, 1.0f);
    camera.fallbackRight = Vector3f(1.0f, 0.0f, 0.0f);
    return camera;
}

// The common signature of the kernels under test: group, camera, half width, half height, three
// pivot vectors and the output corners.
typedef void (*CornerKernel)(const Group4&, const CameraData&, __m128, __m128, const __m128*, QuadCorners&);

struct KernelCase
{
    const char* name;
    Facing facing;
    // Selects the rotation branch in ReferenceCorners, so it has to match the kernel in the same
    // entry.
    bool threeAxes;
    CornerKernel kernel;
};

void VelocityCamera2D(const Group4& g, const CameraData& c, __m128 hx, __m128 hy, const __m128* pivot, QuadCorners& out);
void VelocityCamera3D(const Group4& g, const CameraData& c, __m128 hx, __m128 hy, const __m128* pivot, QuadCorners& out);

// The simulation-to-world rows the velocity kernels get: a quarter turn about y.
const Vector3f kVelocityRows[3] = {Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f)};

// The velocity kernels take the rows as an extra argument. These wrappers bind kVelocityRows so
// that they fit CornerKernel and can sit in the table.
void VelocityCamera2D(const Group4& g, const CameraData& c, __m128 hx, __m128 hy, const __m128* pivot, QuadCorners& out)
{
    CornersFacingVelocity2D(g, c, kVelocityRows, hx, hy, pivot, out);
}
void VelocityCamera3D(const Group4& g, const CameraData& c, __m128 hx, __m128 hy, const __m128* pivot, QuadCorners& out)
{
    CornersFacingVelocity3D(g, c, kVelocityRows, hx, hy, pivot, out);
}

// The order matters: the degenerate-direction test picks entry 1 as the 2D camera kernel.
const KernelCase kKernels[] = {
    {"camera 3D", Facing::kCamera, true, CornersFacingCamera3D},
    {"camera 2D", Facing::kCamera, false, CornersFacingCamera2D},
    {"view 3D", Facing::kView, true, CornersFacingView3D},
    {"view 2D", Facing::kView, false, CornersFacingView2D},
    {"velocity 3D", Facing::kVelocity, true, VelocityCamera3D},
    {"velocity 2D", Facing::kVelocity, false, VelocityCamera2D},
};

// Runs a kernel on four particles and returns the corners per particle.
void RunKernel(const KernelCase& kernel, const CameraData& camera, const Particle particles[4], D3 out[4][4])
{
    // Zeroed because only position, velocity and rotation are filled below; the half sizes and
    // pivots go to the kernel as separate arguments.
    Group4 group = {};
    // Laid out by axis first and particle second, so each inner array loads as one vector holding
    // four particles.
    alignas(16) float position[3][4], velocity[3][4], rotation[3][4], hx[4], hy[4], pivot[3][4];
    for (int j = 0; j < 4; ++j)
    {
        const Particle& p = particles[j];
        const double pos[3] = {p.position.x, p.position.y, p.position.z};
        const double vel[3] = {p.velocity.x, p.velocity.y, p.velocity.z};
        const double rot[3] = {p.rotation.x, p.rotation.y, p.rotation.z};
        const double piv[3] = {p.pivot.x, p.pivot.y, p.pivot.z};
        for (int k = 0; k < 3; ++k)
        {
            position[k][j] = float(pos[k]);
            velocity[k][j] = float(vel[k]);
            rotation[k][j] = float(rot[k]);
            pivot[k][j] = float(piv[k]);
        }
        hx[j] = float(p.halfX);
        hy[j] = float(p.halfY);
    }
    __m128 pivots[3];
    for (int k = 0; k < 3; ++k)
    {
        group.position[k] = Load(position[k]);
        group.velocity[k] = Load(velocity[k]);
        group.rotation[k] = Load(rotation[k]);
        pivots[k] = Load(pivot[k]);
    }
    QuadCorners corners;
    kernel.kernel(group, camera, Load(hx), Load(hy), pivots, corners);
    // Turns the output back from one vector per corner and axis into one point per particle and
    // corner.
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 4; ++c)
            out[j][c] = {Lane(corners.corner[c][0], j), Lane(corners.corner[c][1], j), Lane(corners.corner[c][2], j)};
}

TEST(ParticleGeometry, CornerKernelsMatchADoubleReferenceOfTheirSteps)
{
    const CameraData camera = MakeCamera();
    // One sequence runs on through all the kernels, so each gets different particles while a rerun
    // repeats them exactly.
    Sequence random;
    for (const KernelCase& kernel : kKernels)
    {
        SCOPED_TRACE(kernel.name);
        double worst = 0.0;
        for (int group = 0; group < 500; ++group)
        {
            Particle particles[4];
            for (Particle& p : particles)
            {
                // In front of the camera and well away from its up axis, where the frame is well
                // conditioned and float rounding is the only difference.
                p.position = {random.Next(-4.0, 4.0), random.Next(-1.0, 3.0), random.Next(2.0, 12.0)};
                // Braced lists evaluate their elements left to right, so the draws reach x, y and
                // z in the same order with any compiler.
                p.velocity = {random.Next(-3.0, 3.0), random.Next(-3.0, 3.0), random.Next(-3.0, 3.0)};
                // Rotations rounded to float first, as the kernel sees them.
                p.rotation = {double(float(random.Next(-20.0, 20.0))), double(float(random.Next(-20.0, 20.0))), double(float(random.Next(-20.0, 20.0)))};
                // The 2D kernels turn about z alone, so the other two angles are cleared.
                if (!kernel.threeAxes)
                    p.rotation.x = p.rotation.y = 0.0;
                p.halfX = double(float(random.Next(0.01, 2.0)));
                p.halfY = double(float(random.Next(0.01, 2.0)));
                p.pivot = {double(float(random.Next(-0.5, 0.5))), double(float(random.Next(-0.5, 0.5))), double(float(random.Next(-0.5, 0.5)))};
                // Rounded to float like the rotation, so the narrowing in RunKernel changes
                // nothing and does not count as kernel error.
                p.position = {double(float(p.position.x)), double(float(p.position.y)), double(float(p.position.z))};
                p.velocity = {double(float(p.velocity.x)), double(float(p.velocity.y)), double(float(p.velocity.z))};
            }
            D3 got[4][4];
            RunKernel(kernel, camera, particles, got);
            for (int j = 0; j < 4; ++j)
            {
                D3 expected[4];
                ReferenceCorners(particles[j], camera, kVelocityRows, kernel.facing, kernel.threeAxes, expected);
                const Particle& p = particles[j];
                // Errors are relative to the sizes that go into a corner. For a particle 10 away
                // with half sizes of 1 and no pivot the scale is 12, so 1e-6 allows about 1.2e-5
                // units. It cannot be zero, as z is at least 2.
                const double scale = std::sqrt(Dot(p.position, p.position)) + std::fabs(p.halfX) + std::fabs(p.halfY) + std::sqrt(Dot(p.pivot, p.pivot));
                for (int c = 0; c < 4; ++c)
                {
                    const D3 d = got[j][c] - expected[c];
                    const double error = std::sqrt(Dot(d, d)) / scale;
                    worst = std::max(worst, error);
                }
            }
        }
        EXPECT_LE(worst, 1e-6);
    }
}

TEST(ParticleGeometry, CornersComeInTheirOutputOrder)
{
    // A camera at the origin looking along z: right is x and up is y, so the corners read off.
    CameraData camera = MakeCamera();
    // With the particles on the z axis, camera and view facing now give the same frame, so one
    // table of expected corners serves both.
    camera.position = Vector3f(0.0f, 0.0f, 0.0f);
    camera.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    Particle particles[4];
    // Each particle gets its own depth, 5 to 8, so a mix-up between lanes shows in z.
    for (int j = 0; j < 4; ++j)
        particles[j] = {{0.0, 0.0, 5.0 + j}, {0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, 1.0, 2.0, {0.0, 0.0, 0.0}};
    // With a pivot the quad shifts within its frame before rotation.
    particles[3].pivot = {0.5, -0.25, 1.0};
    for (const KernelCase& kernel : kKernels)
    {
        // The rows turn these velocities from z to x, which makes right the y axis and up the z
        // axis, so the corners below would not apply.
        if (kernel.facing == Facing::kVelocity)
            continue;
        SCOPED_TRACE(kernel.name);
        D3 got[4][4];
        RunKernel(kernel, camera, particles, got);
        for (int j = 0; j < 4; ++j)
        {
            const Particle& p = particles[j];
            // For particle 3 the first corner is (-1 + 0.5, 2 - 0.25, 8 + 1) = (-0.5, 1.75, 9).
            const D3 expected[4] = {{-1.0 + p.pivot.x, 2.0 + p.pivot.y, p.position.z + p.pivot.z}, {1.0 + p.pivot.x, 2.0 + p.pivot.y, p.position.z + p.pivot.z},
                {1.0 + p.pivot.x, -2.0 + p.pivot.y, p.position.z + p.pivot.z}, {-1.0 + p.pivot.x, -2.0 + p.pivot.y, p.position.z + p.pivot.z}};
            for (int c = 0; c < 4; ++c)
            {
                EXPECT_NEAR(got[j][c].x, expected[c].x, 1e-5) << "particle " << j << " corner " << c;
                EXPECT_NEAR(got[j][c].y, expected[c].y, 1e-5) << "particle " << j << " corner " << c;
                EXPECT_NEAR(got[j][c].z, expected[c].z, 1e-5) << "particle " << j << " corner " << c;
            }
        }
    }
}

TEST(ParticleGeometry, DegenerateDirectionsTakeTheFallbackAxes)
{
    CameraData camera = MakeCamera();
    Particle particles[4];
    // On the camera; straight above it (facing along up, so no right axis); at rest; moving along z.
    particles[0] = {ToD3(camera.position), {1.0, 0.0, 0.0}, {0.0, 0.0, 0.3}, 1.0, 1.0, {0.0, 0.0, 0.0}};
    // The offset is exactly (0, 4, 0), parallel to up, so the cross product is zero and right
    // falls back to x. The frame's up axis is then -z.
    particles[1] = {ToD3(camera.position) + D3{0.0, 4.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 1.0, {0.0, 0.0, 0.0}};
    particles[2] = {{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.0, 1.0, {0.0, 0.0, 0.0}};
    // After the rows' quarter turn this velocity points along x and has a regular frame. Particle
    // 0, moving along x, is the one that ends up along -z and takes the fallback right axis in the
    // velocity kernels.
    particles[3] = {{1.0, 1.0, 1.0}, {0.0, 0.0, 2.0}, {0.0, 0.0, 0.0}, 1.0, 1.0, {0.0, 0.0, 0.0}};
    for (const KernelCase& kernel : kKernels)
    {
        SCOPED_TRACE(kernel.name);
        D3 got[4][4];
        RunKernel(kernel, camera, particles, got);
        for (int j = 0; j < 4; ++j)
        {
            D3 expected[4];
            ReferenceCorners(particles[j], camera, kVelocityRows, kernel.facing, kernel.threeAxes, expected);
            for (int c = 0; c < 4; ++c)
            {
                // Dividing by a zero length would give infinities or NaN, so finiteness is
                // asserted before the distance is compared.
                ASSERT_TRUE(std::isfinite(got[j][c].x) && std::isfinite(got[j][c].y) && std::isfinite(got[j][c].z)) << "particle " << j;
                const D3 d = got[j][c] - expected[c];
                EXPECT_LE(std::sqrt(Dot(d, d)), 1e-5) << "particle " << j << " corner " << c;
            }
        }
    }
    // The particle on the camera faces along the fallback normal: its quad lies in the z plane.
    D3 got[4][4];
    // Particle 0 has only a z rotation and no pivot depth, so every corner keeps the camera's z of
    // -3.
    RunKernel(kKernels[1], camera, particles, got);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[0][c].z, camera.position.z, 1e-6);
}

TEST(ParticleGeometry, TheAnglePolynomialFollowsCosineAndSine)
{
    double worst = 0.0;
    // Four consecutive angles per step, from -100 to about 100 radians, or some sixteen turns each
    // way.
    for (int i = -4000; i <= 4000; i += 4)
    {
        alignas(16) float angles[4];
        for (int j = 0; j < 4; ++j)
            angles[j] = float(i + j) * 0.025f;
        // The pair belongs to the negated angle, the one the kernels rotate by.
        __m128 c, s;
        SinCos4(_mm_load_ps(angles), c, s);
        for (int j = 0; j < 4; ++j)
        {
            // The series is good to a few millionths; the float turn count loses more as the
            // angle grows.
            const double bound = 3e-6 + 1.5e-7 * std::fabs(double(angles[j]));
            // Stored as a share of the allowed error, so 1 is the limit for every angle. The bound
            // grows from 3e-6 at zero to 1.8e-5 at 100 radians.
            worst = std::max(worst, std::fabs(Lane(c, j) - std::cos(double(angles[j]))) / bound);
            worst = std::max(worst, std::fabs(Lane(s, j) - std::sin(-double(angles[j]))) / bound);
        }
    }
    EXPECT_LE(worst, 1.0);

    // The refined reciprocal square root, across magnitudes down to the fallback threshold.
    for (float x : {1e-29f, 1e-10f, 0.25f, 1.0f, 3.0f, 1e6f, 1e30f})
    {
        const float got = Lane(ReciprocalSqrt4(_mm_set1_ps(x)), 0);
        // Multiplying by the true root makes this a relative error, so one tolerance serves
        // results from about 3e14 down to 1e-15.
        EXPECT_NEAR(got * std::sqrt(double(x)), 1.0, 1e-6) << x;
    }
}

struct SheetCase
{
    int tilesX, tilesY;
    // The whole part picks the tile and the fraction is the blend towards the next one.
    float frame;
    // Rows count from the top of the sheet, while v grows upwards.
    int row, column;
    float blend;
};

TEST(ParticleGeometry, SheetFramesPickTheirTilesAndBlendToTheNext)
{
    const SheetCase cases[] = {
        {4, 4, 5.7f, 1, 1, 0.7f},
        {4, 4, 0.0f, 0, 0, 0.0f},
        {4, 4, 15.99f, 3, 3, 0.99f},
        {3, 2, 4.5f, 1, 1, 0.5f},
        {1, 8, 6.25f, 6, 0, 0.25f},
        {7, 7, 48.0f, 6, 6, 0.0f},
    };
    for (const SheetCase& test : cases)
    {
        SCOPED_TRACE(test.frame);
        const SheetSettings settings = {test.tilesX, test.tilesY, 0, nullptr, 0};
        SheetUVs uvs;
        SheetFrameToUV(settings, _mm_set1_ps(test.frame), true, uvs);
        const float w = 1.0f / test.tilesX, h = 1.0f / test.tilesY;
        // Frame 5 of a 4 by 4 sheet is row 1, column 1: u = 0.25 and v = 0.75 - 0.25 = 0.5, the
        // lower left of its tile.
        const float u = w * test.column, v = (1.0f - h) - h * test.row;
        const float us[4] = {u, u + w, u + w, u};
        const float vs[4] = {v + h, v + h, v, v};
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_NEAR(Lane(uvs.u[c], 2), us[c], 1e-6f) << "corner " << c;
            EXPECT_NEAR(Lane(uvs.v[c], 2), vs[c], 1e-6f) << "corner " << c;
        }
        EXPECT_NEAR(Lane(uvs.blend, 0), test.blend, 1e-5f);
        // The second set is the next frame: one tile on, or the next row's first.
        const int next = test.row * test.tilesX + test.column + 1;
        // Frame 5.7 goes on to tile 6, column 2 of row 1. The last tile does not wrap: 15.99 goes
        // on to tile 16, column 0 of row 4, whose lower v is -0.25.
        EXPECT_NEAR(Lane(uvs.nextU[0], 1), w * (next % test.tilesX), 1e-6f);
        EXPECT_NEAR(Lane(uvs.nextV[3], 1), (1.0f - h) - h * (next / test.tilesX), 1e-6f);
    }

    // The refined reciprocal gives the exact row for every whole frame of sheets up to 64 wide.
    for (int n = 1; n <= 64; ++n)
    {
        const SheetSettings settings = {n, 64, 0, nullptr, 0};
        // n * 64 is a multiple of four, so no lane runs past the sheet's last frame.
        for (int i = 0; i < n * 64; i += 4)
        {
            SheetUVs uvs;
            const float frames[4] = {float(i), float(i + 1), float(i + 2), float(i + 3)};
            SheetFrameToUV(settings, Load(frames), false, uvs);
            for (int j = 0; j < 4; ++j)
                ASSERT_NEAR(Lane(uvs.u[0], j), float((i + j) % n) / n, 1e-6f) << n << " tiles, frame " << i + j;
            // With blending off the blend must be exactly zero.
            EXPECT_EQ(Lane(uvs.blend, 0), 0.0f);
        }
    }
}

TEST(ParticleGeometry, SpriteFramesUseTheirRectanglesAndWrapAtTheCount)
{
    // Whole records: the pivot offsets and size scales after each rectangle are skipped.
    const float rects[3][kSpriteRecordFloats] = {{0.0f, 0.0f, 0.5f, 0.5f, 9, 9, 9, 9}, {0.5f, 0.0f, 1.0f, 0.25f, 9, 9, 9, 9},
        {0.1f, 0.6f, 0.2f, 0.9f, 9, 9, 9, 9}};
    // Each record starts with low u, low v, high u, high v. The 9s that follow lie outside every
    // rectangle, so reading with a wrong stride would show at once.
    const SheetSettings settings = {1, 1, 1, &rects[0][0], 3};
    const float frames[4] = {0.5f, 1.0f, 2.4f, 7.0f};
    SheetUVs uvs;
    SheetFrameToUV(settings, Load(frames), true, uvs);
    // Frame 7 lies past the table: the last rectangle, and its next frame wraps to the first.
    const int rect[4] = {0, 1, 2, 2};
    const int nextRect[4] = {1, 2, 0, 0};
    for (int j = 0; j < 4; ++j)
    {
        const float* r = rects[rect[j]];
        const float* n = rects[nextRect[j]];
        // Exact comparison, since the coordinates should come straight from the table. The first
        // corner takes low u with high v, the third high u with low v.
        EXPECT_EQ(Lane(uvs.u[0], j), r[0]);
        EXPECT_EQ(Lane(uvs.v[0], j), r[3]);
        EXPECT_EQ(Lane(uvs.u[2], j), r[2]);
        EXPECT_EQ(Lane(uvs.v[2], j), r[1]);
        // Frame 2.4 is the wrap case: 2 + 1 reaches the count of 3, so its next rectangle is the
        // first. The lane with the frame past the table is left out.
        if (j < 3)
        {
            EXPECT_EQ(Lane(uvs.nextU[1], j), n[2]) << j;
            EXPECT_EQ(Lane(uvs.nextV[3], j), n[1]) << j;
        }
    }
    EXPECT_NEAR(Lane(uvs.blend, 2), 0.4f, 1e-6f);
}

TEST(ParticleGeometry, RandomFlipsPickTheirCornerOrdersByChance)
{
    // Corner orders for each outcome: a u flip swaps left and right, a v flip swaps top and
    // bottom, and both together give the opposite corner.
    const uint8_t kNone[4] = {0, 1, 2, 3}, kU[4] = {1, 0, 3, 2}, kV[4] = {3, 2, 1, 0}, kBoth[4] = {2, 3, 0, 1};
    struct Case
    {
        float u, v;
        const uint8_t* order;
    };
    // Chances of 0 and 1 must hold for every seed, so a draw at either end of its range may not
    // tip the result.
    const Case certain[] = {{0.0f, 0.0f, kNone}, {1.0f, 0.0f, kU}, {0.0f, 1.0f, kV}, {1.0f, 1.0f, kBoth}};
    for (const Case& test : certain)
    {
        for (uint32_t base = 0; base < 400; base += 4)
        {
            // Small, neighbouring, very large and scattered seeds; the unsigned arithmetic wraps
            // by definition.
            const uint32_t seeds[4] = {base, base + 1, 0xFFFFFFFFu - base, base * 2654435761u};
            uint8_t order[4][4];
            RandomFlipCorners(seeds, test.u, test.v, order);
            for (int j = 0; j < 4; ++j)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(order[j][c], test.order[c]) << test.u << " " << test.v;
        }
    }

    // Chances in between: flips in proportion, u and v drawn independently, the same seed the
    // same order every time.
    int flips[4] = {};
    // With this many seeds the standard deviation of a share is at most about 0.0035, so the
    // tolerance of 0.02 leaves ample room. The count is a multiple of four.
    const int kSeeds = 20000;
    for (int i = 0; i < kSeeds; i += 4)
    {
        const uint32_t seeds[4] = {uint32_t(i) * 7919u, uint32_t(i + 1) * 7919u, uint32_t(i + 2) * 7919u, uint32_t(i + 3) * 7919u};
        uint8_t order[4][4], again[4][4];
        RandomFlipCorners(seeds, 0.3f, 0.6f, order);
        RandomFlipCorners(seeds, 0.3f, 0.6f, again);
        for (int j = 0; j < 4; ++j)
        {
            ASSERT_EQ(0, std::memcmp(order[j], again[j], 4));
            // The first entry alone tells the outcome: 0 for none, 1 for u, 3 for v, 2 for both.
            const int kind = order[j][0] == 0 ? 0 : order[j][0] == 1 ? 1 : order[j][0] == 3 ? 2 : 3;
            ++flips[kind];
        }
    }
    // Products of separate chances: 0.28, 0.12, 0.42 and 0.18. A single draw shared by u and v
    // would instead give 0.4, 0, 0.3 and 0.3.
    const double expected[4] = {0.7 * 0.4, 0.3 * 0.4, 0.7 * 0.6, 0.3 * 0.6};
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_NEAR(flips[kind] / double(kSeeds), expected[kind], 0.02) << "kind " << kind;
}

TEST(ParticleGeometry, TrailPointsWriteARibbonWithDoubledEnds)
{
    struct Vertex
    {
        Vector3f position;
        int side;
    };
    // A count of 1 makes the same point both first and last, so it must double both of its
    // vertices and yield four.
    for (uint32_t count : {1u, 2u, 5u})
    {
        std::vector<Vertex> vertices;
        auto write = [&](const Vector3f& position, int side) { vertices.push_back({position, side}); };
        for (uint32_t k = 0; k < count; ++k)
            TrailSegmentVertices(k, count, Vector3f(float(k), 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 0.0f), 0.5f + 0.1f * k, write);
        // Two per point, one more at each end: the strip joins the next trail without a seam.
        ASSERT_EQ(vertices.size(), 2 * count + 2);
        // Repeated vertices make triangles of zero area, which draw nothing.
        EXPECT_EQ(vertices[0].position, vertices[1].position);
        EXPECT_EQ(vertices[vertices.size() - 1].position, vertices[vertices.size() - 2].position);
        for (uint32_t k = 0; k < count; ++k)
        {
            // The leading duplicate shifts everything by one, so point k owns vertices 1 + 2k and
            // 2 + 2k.
            const Vertex& a = vertices[1 + 2 * k];
            const Vertex& b = vertices[2 + 2 * k];
            // The side vector's length of 2 counts as well as the width: for k = 1 the half width
            // is 0.5 * 2 * 0.6 = 0.6.
            const float half = 0.5f * 2.0f * (0.5f + 0.1f * k);
            EXPECT_EQ(a.side, 0);
            EXPECT_EQ(b.side, 1);
            EXPECT_FLOAT_EQ(a.position.y, -half);
            EXPECT_FLOAT_EQ(b.position.y, half);
            EXPECT_FLOAT_EQ(a.position.x, float(k));
        }
    }
}

TEST(ParticleGeometry, GathersReadInSortOrderWithTheSpeedModifier)
{
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
    ASSERT_NE(particles, nullptr);
    particles->Reserve(32);
    particles->Resize(8);
    particles->Enable3DRotation();
    std::vector<float> frames(8);
    // Values differ from particle to particle in the fields read through the sort list, so a wrong
    // index or swapped lane is visible.
    for (size_t i = 0; i < 8; ++i)
    {
        const float f = float(i);
        for (int k = 0; k < 3; ++k)
        {
            particles->position[k][i] = f + 0.1f * k;
            particles->velocity[k][i] = 1.0f + f;
            particles->animatedVelocity[k][i] = 0.5f;
            particles->rotation[k][i] = 0.01f * f + k;
        }
        particles->startSize[0][i] = 2.0f + f;
        particles->agePercent[i] = 10.0f * f;
        particles->randomSeed[i] = 100 + uint32_t(i);
        frames[i] = 0.25f * f;
    }
    // Neither ascending nor contiguous, so reading in storage order would fail.
    const ParticleSortEntry sortList[4] = {{7, 0.0f}, {2, 1.0f}, {5, 2.0f}, {0, 3.0f}};
    const float* sizes = particles->startSize[0].data();

    // The pass without the modifier has to come first, since nothing here turns it off again.
    for (bool withModifier : {false, true})
    {
        if (withModifier)
        {
            particles->EnableSpeedModifier();
            for (size_t i = 0; i < 8; ++i)
                particles->speedModifier[i] = 2.0f;
        }
        Group4 flat, sorted, sorted3D;
        // Without a sort list the start index counts particles directly, giving 4 to 7, and
        // without a frame array the frames are zero.
        GatherParticleGroup(*particles, nullptr, 4, sizes, sizes, nullptr, flat);
        GatherParticleGroup(*particles, sortList, 0, sizes, sizes, frames.data(), sorted);
        GatherParticleGroup3D(*particles, sortList, 0, sizes, sizes, frames.data(), sorted3D);
        const float scale = withModifier ? 2.0f : 1.0f;
        for (int j = 0; j < 4; ++j)
        {
            const size_t p = sortList[j].index;
            const size_t q = 4 + j;
            EXPECT_EQ(Lane(flat.position[1], j), particles->position[1][q]);
            EXPECT_EQ(Lane(flat.frame, j), 0.0f);
            EXPECT_EQ(Lane(sorted.position[2], j), particles->position[2][p]);
            // The animated velocity is added before the modifier scales the sum: particle 7 gives
            // (8 + 0.5) * 2 = 17. These values are exact in float, so equality holds.
            EXPECT_EQ(Lane(sorted.velocity[0], j), (particles->velocity[0][p] + 0.5f) * scale);
            EXPECT_EQ(Lane(sorted.sizeX, j), sizes[p]);
            EXPECT_EQ(Lane(sorted.agePercent, j), particles->agePercent[p]);
            EXPECT_EQ(Lane(sorted.frame, j), frames[p]);
            alignas(16) uint32_t seeds[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(seeds), sorted.randomSeed);
            EXPECT_EQ(seeds[j], particles->randomSeed[p]);
            // The 2D gather keeps the z angle only; the 3D one all three.
            EXPECT_EQ(Lane(sorted.rotation[0], j), 0.0f);
            EXPECT_EQ(Lane(sorted.rotation[2], j), particles->rotation[2][p]);
            EXPECT_EQ(Lane(sorted3D.rotation[0], j), particles->rotation[0][p]);
            EXPECT_EQ(Lane(sorted3D.rotation[1], j), particles->rotation[1][p]);
        }
    }
    // The checks in the loops are EXPECTs, which do not leave the function on failure, so the
    // particles are still released.
    particles->Release();
}
} // namespace
