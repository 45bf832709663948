// The arc shapes' and the edge's emitters: the mode rules (Random with steps, Loop, PingPong and
// BurstSpread, a range of 0), the radius and thickness rules of the circle, cone, cone volume and
// donut, and the cone's directions; every shape and mode bit for bit against the scalar reference.
#include "Modules/ParticleSystem/ShapeModule.h"

#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleKernelReferenceTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace ParticleTest;

namespace
{
// Drives the arc emitters through ShapeModule::Emit and judges them by the particles that come
// out, in two ways. The tests built on ArcFixture start their particles at the origin under an
// identity emitter matrix, so a stored position is the shape's own offset and can be held against
// angles and radii worked out by hand. The last test runs a rotated and scaled module beside
// ParticleReference::EmitArcParticle and compares float bits. Both rest on ResetSeed, which fixes
// the random streams; the bit comparison also needs both sides to take their draws in the same
// order.
const double kTwoPi = 6.283185307179586;

// A test sets the shape's fields between construction and Emit. Whatever it leaves alone keeps the
// module's starting values, and several tests count on these: a cone of radius 1 and angle 25, a
// full arc and the Random mode.
struct ArcFixture
{
    explicit ArcFixture(size_t count) : shape(kMemParticles)
    {
        // This also puts the phases back to 0, so a test that needs a phase has to set it after
        // construction.
        shape.ResetSeed(12345u);
        for (size_t i = 0; i < count; ++i)
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    // The emitted count feeds the burst fraction and is separate from the number of stored
    // particles, so mode 3 needs the two to agree. The default spacing of 0 gives t = 0 for each
    // particle, which leaves the loop modes on the current phase.
    void Emit(uint32_t emitted, float spacing = 0.0f, float offset = 0.0f)
    {
        shape.Emit(*particles, Vector3f(1, 1, 1), Matrix4x4f::identity, 0, particles->GetParticleCount(), true, emitted, spacing, offset);
    }
    // The angle of particle i's start position about z, in [0, 2 pi).
    double AngleOf(size_t i)
    {
        const Vector3f p = PositionOf(*particles, i);
        const double a = std::atan2(double(p.y), double(p.x));
        // atan2 answers in [-pi, pi], so a negative angle gains a turn: -pi/2 becomes 3 pi/2. A
        // tiny negative such as -1e-7 is rounding around angle 0 and becomes 0; adding a turn
        // would put it near 2 pi and fail a comparison with 0.
        return a < -1e-6 ? a + kTwoPi : (a < 0.0 ? 0.0 : a);
    }
    ShapeModule shape;
    OwnedParticles particles;
};
} // namespace

TEST(ShapeArcEmit, BurstSpreadAngles)
{
    struct Case
    {
        float arc;
        size_t count;
        // In radians, while arc is in degrees: a quarter of 90 degrees is 2 pi / 16, a quarter of
        // the whole circle 2 pi / 4.
        double step;
    };
    // Arc 90 with 5 particles spaces them a quarter of the range apart (F = 1/4); a whole circle
    // with 4 does too, without a fifth on the first.
    const Case cases[] = {{90.0f, 5, kTwoPi / 16.0}, {360.0f, 4, kTwoPi / 4.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arc);
        ArcFixture f(c.count);
        f.shape.type = kParticleShapeCircle;
        f.shape.radiusThickness = 0.0f;
        f.shape.arc.value = c.arc;
        f.shape.arc.mode = 3;
        // With 5 particles the last is lane 0 of the second group of four. Its index still counts
        // from the start of the call, so j = 4 gives 4 * 1/4 * 90 = 90 degrees, the end of the
        // arc.
        f.Emit(uint32_t(c.count));
        for (size_t i = 0; i < c.count; ++i)
        {
            EXPECT_NEAR(c.step * double(i), f.AngleOf(i), 2e-5) << i;
            EXPECT_NEAR(1.0f, Magnitude(PositionOf(*f.particles, i)), 2e-5f) << "thickness 0 keeps the radius";
        }
    }
}

TEST(ShapeArcEmit, RandomModeWithSpreadLandsOnSteps)
{
    ArcFixture f(400);
    f.shape.type = kParticleShapeCircle;
    // The spread is a share of the range: 0.25 of a full turn is a step of 90 degrees. The range
    // then holds 4 steps, and a draw of 0.6 becomes 2.4 steps, snapped down to 2, or 180 degrees.
    f.shape.arc.spread = 0.25f;
    f.Emit(400);
    std::set<int> quarters;
    for (size_t i = 0; i < 400; ++i)
    {
        const double q = f.AngleOf(i) / (kTwoPi / 4.0);
        EXPECT_NEAR(std::round(q), q, 2e-5) << i;
        // An angle a rounding error below a full turn rounds to quarter 4, which is the same place
        // as quarter 0.
        quarters.insert(int(std::lround(q)) % 4);
    }
    EXPECT_EQ(4u, quarters.size()) << "every quarter turn is drawn";
}

TEST(ShapeArcEmit, LoopAndPingPongFollowThePhase)
{
    struct Case
    {
        // The radius phase is a distance in the units of the range, not a number of turns as the
        // arc phase is.
        const char* name;
        int32_t mode;
        float phase;
        float expectedX;
    };
    // Edge of radius 2 (range 2): Loop wraps 5.5 to 1.5 (x = 2 * 1.5 - 2); PingPong folds 5.5 over
    // [0, 2] forth and back to 1.5 too, and 2.5 to 1.5.
    const Case cases[] = {
        {"loop", 1, 5.5f, 1.0f},
        {"loop below 0", 1, -0.5f, 1.0f},
        {"ping-pong forth", 2, 1.0f, 0.0f},
        {"ping-pong back", 2, 2.5f, 1.0f},
    };
    // Loop at -0.5: the quotient -0.25 truncates to 0, and the negative remainder gains the range,
    // giving 1.5 and x = 1. PingPong at 2.5: 2.5 / 2 = 1.25 is past the turning point and folds to
    // 0.75, less a margin of 1e-6, so x falls about 4e-6 short of 1, inside the tolerance.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArcFixture f(6);
        f.shape.type = kParticleShapeSingleSidedEdge;
        f.shape.radius.value = 2.0f;
        f.shape.radius.mode = c.mode;
        f.shape.radiusPhase = c.phase;
        f.shape.previousRadiusPhase = c.phase - 4.0f;
        f.Emit(6);
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_NEAR(c.expectedX, f.particles->position[0][i], 2e-5f) << "spacing 0 keeps every particle on the current phase";
            // The edge lies along x and its particles leave along +y.
            EXPECT_NEAR(1.0f, f.particles->velocity[1][i], 1e-6f);
        }
    }
}

TEST(ShapeArcEmit, LoopSpreadsParticlesBetweenThePhases)
{
    // Arc 360, previous phase 0, current 0.25 turns, spacing 1/4: particle j sits at t = j / 4
    // from the current phase toward the previous one.
    ArcFixture f(5);
    f.shape.type = kParticleShapeCircle;
    f.shape.radiusThickness = 0.0f;
    f.shape.arc.mode = 1;
    // Arc phases are in turns, and the emitter multiplies them by 2 pi.
    f.shape.arcPhase = 0.25f;
    f.shape.previousArcPhase = 0.0f;
    f.Emit(5, 0.25f, 0.0f);
    // The expected angles are 90, 67.5, 45 and 22.5 degrees. The fifth particle has t = 1, the
    // previous phase itself, and is not compared.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(kTwoPi * 0.25 * (1.0 - double(i) * 0.25), f.AngleOf(i), 2e-5) << i;
}

TEST(ShapeArcEmit, AnArcOfZeroGivesAngleZero)
{
    // Loop and PingPong divide by the range and so return 0 early when it is 0. Random and
    // BurstSpread multiply by it and need no such case.
    for (int32_t mode : {1, 2})
    {
        SCOPED_TRACE(mode);
        ArcFixture f(4);
        f.shape.type = kParticleShapeCircle;
        f.shape.radiusThickness = 0.0f;
        f.shape.arc.value = 0.0f;
        f.shape.arc.mode = mode;
        // A phase away from 0 makes sure that the angle 0 comes from the range and not from the
        // phase.
        f.shape.arcPhase = 0.7f;
        f.Emit(4);
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector3f p = PositionOf(*f.particles, i);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << i;
            EXPECT_NEAR(1.0f, p.x, 2e-5f);
            EXPECT_NEAR(0.0f, p.y, 2e-5f);
        }
    }
}

TEST(ShapeArcEmit, RadiiAndThicknesses)
{
    // The circle's radius is linear in its draw, from 2 down to the floor of 0.01. The cone takes
    // sqrt(1 - u + 0.01 u), which runs from 1 down to 0.1, and multiplies by the radius 2, hence
    // 0.2.
    struct Case
    {
        const char* name;
        int32_t type;
        float thickness;
        float lo;
        float hi;
    };
    // The distance of the start position from the axis (the circle and the cone, radius 2) or
    // from the ring (the donut, ring 2, tube 0.5).
    const Case cases[] = {
        {"circle of thickness 0", kParticleShapeCircle, 0.0f, 2.0f, 2.0f},
        {"circle of thickness 1 reaches 0.01", kParticleShapeCircle, 1.0f, 0.01f, 2.0f},
        {"cone of thickness 0 at the rim", kParticleShapeCone, 0.0f, 2.0f, 2.0f},
        {"cone of thickness 1 keeps r at 0.1 or more", kParticleShapeCone, 1.0f, 0.2f, 2.0f},
        {"donut of thickness 1: the tube never 0", kParticleShapeDonut, 1.0f, 0.01f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ArcFixture f(200);
        f.shape.type = c.type;
        f.shape.radius.value = 2.0f;
        f.shape.donutRadius = 0.5f;
        f.shape.radiusThickness = c.thickness;
        f.Emit(200);
        float seenLo = 1e9f, seenHi = -1e9f;
        for (size_t i = 0; i < 200; ++i)
        {
            const Vector3f p = PositionOf(*f.particles, i);
            const float axial = std::sqrt(p.x * p.x + p.y * p.y);
            // In the plane through the axis and the particle, the ring is the point at axial
            // distance 2 and height 0.
            const float d = c.type == kParticleShapeDonut ? std::sqrt((axial - 2.0f) * (axial - 2.0f) + p.z * p.z) : axial;
            seenLo = std::fmin(seenLo, d);
            seenHi = std::fmax(seenHi, d);
            // The circle hands over directions as long as its start radius and relies on the
            // finishing step to normalise them; the cone normalises its own.
            EXPECT_NEAR(1.0f, Magnitude(VelocityOf(*f.particles, i)), 1e-5f) << "directions leave normalised";
        }
        EXPECT_GE(seenLo, c.lo * 0.9999f);
        EXPECT_LE(seenHi, c.hi * 1.0001f);
        // Some particle must fall in the lowest quarter of the range. For the cone that takes a
        // draw above about 0.9, so 200 particles leave ample room.
        if (c.lo != c.hi)
            EXPECT_LT(seenLo, c.lo + 0.25f * (c.hi - c.lo)) << "the range is used";
    }
}

TEST(ShapeArcEmit, ConeDirectionsAndVolume)
{
    {
        SCOPED_TRACE("angle 0 points every cone particle along z");
        ArcFixture f(20);
        // The sine of 0 removes the sideways part wherever the base point lies, leaving (0, 0, 1).
        f.shape.angle = 0.0f;
        f.Emit(20);
        for (size_t i = 0; i < 20; ++i)
        {
            const Vector3f d = VelocityOf(*f.particles, i);
            EXPECT_NEAR(0.0f, d.x, 1e-6f);
            EXPECT_NEAR(0.0f, d.y, 1e-6f);
            EXPECT_NEAR(1.0f, d.z, 1e-5f);
        }
    }
    {
        SCOPED_TRACE("the default cone's rim leaves at 25 degrees");
        ArcFixture f(50);
        // Thickness 0 gives r = 1, so the direction is (sin A cos t, sin A sin t, cos A) with the
        // full cone angle. Points further in would leave closer to the axis.
        f.shape.radiusThickness = 0.0f;
        f.Emit(50);
        for (size_t i = 0; i < 50; ++i)
            EXPECT_NEAR(std::cos(25.0 * kTwoPi / 360.0), VelocityOf(*f.particles, i).z, 2e-5) << i;
    }
    {
        SCOPED_TRACE("the cone volume fills up to its length along its directions");
        ArcFixture f(300);
        f.shape.type = kParticleShapeConeVolume;
        f.shape.angle = 30.0f;
        f.shape.length = 4.0f;
        f.shape.radius.value = 1.0f;
        f.Emit(300);
        float farthest = 0.0f;
        for (size_t i = 0; i < 300; ++i)
        {
            const Vector3f p = PositionOf(*f.particles, i);
            const Vector3f d = VelocityOf(*f.particles, i);
            EXPECT_GE(p.z, -1e-6f);
            EXPECT_LE(p.z, 4.0f + 1e-4f);
            // The start lies on the line from its base point along its own direction.
            const float along = p.z / d.z;
            const Vector3f base = p - d * along;
            EXPECT_NEAR(0.0f, base.z, 1e-4f);
            EXPECT_LE(std::sqrt(base.x * base.x + base.y * base.y), 1.0001f);
            farthest = std::fmax(farthest, along);
        }
        EXPECT_GT(farthest, 3.5f);
    }
}

namespace
{
// Comparing bits is stricter than comparing floats: 0 and -0 count as different, and a difference
// in the last place fails.
uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof(b));
    return b;
}
} // namespace

TEST(ShapeArcEmit, EveryShapeAndModeMatchesTheScalarReference)
{
    struct Settings
    {
        const char* name;
        // Here spread goes to the arc and radiusSpread to the edge. A radiusSpread of 0.15 on the
        // edge's range 1.7 is a step of 0.255; 1 / 0.15 = 6.67 rounds up to 7 steps, so Random
        // places distances from 0 to 1.53.
        float spread, thickness, randomDirection, spherical, randomPosition, arc, radiusSpread;
        bool align;
    };
    // Plain; every amount with steps and a part thickness; an arc (and an edge) of range 0.
    const Settings settings[] = {
        {"plain", 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 360.0f, 0.0f, false},
        {"amounts and steps", 0.1f, 0.6f, 0.3f, 0.2f, 0.5f, 250.0f, 0.15f, true},
        {"thin, aligned, half circle", 0.0f, 0.0f, 0.0f, 0.7f, 0.0f, 180.0f, 0.0f, true},
        {"range 0", 0.0f, 0.5f, 0.4f, 0.0f, 0.0f, 0.0f, 0.0f, true},
    };
    const int32_t shapes[] = {kParticleShapeCone, kParticleShapeConeVolume, kParticleShapeCircle, kParticleShapeDonut, kParticleShapeSingleSidedEdge};
    // Nine full groups of four and one group with a single particle, so the partial last group is
    // covered too.
    const size_t kCount = 37;
    const uint32_t kSeed = 9001u;
    Matrix4x4f emitter;
    emitter.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.3f, -0.7f, 1.1f), kOrderZXY), Vector3f(1, 1, 1));
    // Four shapes with four modes and the edge with three make 19 pairs, 76 runs over the
    // settings. Each run builds and seeds its own module, so none depends on the draws of another.
    for (const Settings& set : settings)
        for (int32_t type : shapes)
            for (int32_t mode = 0; mode < 4; ++mode)
            {
                // The edge's spread mode is placed by the emit step itself.
                if (type == kParticleShapeSingleSidedEdge && mode == 3)
                    continue;
                SCOPED_TRACE(testing::Message() << set.name << ", type " << type << ", mode " << mode);
                ShapeModule shape(kMemParticles);
                shape.ResetSeed(kSeed);
                shape.type = type;
                // The edge takes its range from the radius, so arc 0 alone would not give it a
                // range of 0.
                shape.radius.value = type == kParticleShapeSingleSidedEdge && set.arc == 0.0f ? 0.0f : 1.7f;
                shape.radius.mode = mode;
                shape.radius.spread = set.radiusSpread;
                shape.arc.value = set.arc;
                shape.arc.mode = mode;
                shape.arc.spread = set.spread;
                shape.angle = 35.0f;
                shape.length = 2.5f;
                shape.donutRadius = 0.4f;
                shape.radiusThickness = set.thickness;
                shape.randomDirectionAmount = set.randomDirection;
                shape.sphericalDirectionAmount = set.spherical;
                shape.randomPositionAmount = set.randomPosition;
                shape.alignToDirection = set.align;
                shape.m_Position = Vector3f(1, 2, 3);
                shape.m_Rotation = Vector3f(10, 20, 30);
                shape.m_Scale = Vector3f(1, 2, 0.5f);
                shape.arcPhase = 0.3f;
                shape.previousArcPhase = 0.1f;
                shape.radiusPhase = 1.7f;
                shape.previousRadiusPhase = 0.4f;
                const Vector3f shapeScale(1.5f, 1.0f, 1.0f);
                const Matrix4x4f S = shape.GetShapeMatrix(shapeScale);
                // The particles start 2 steps in: t = (2 + j) * 0.05 is 0.1 for the first and
                // reaches 1 at j = 18. Those after it are held at the previous phase, so the
                // interpolation and the clamp both take part.
                const ParticleReference::ShapeEmissionStep step{0.05f, 2.0f, uint32_t(kCount)};

                ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
                particles->Enable3DRotation();
                particles->EnableAxisOfRotation();
                particles->Reserve(64);
                particles->Resize(kCount);
                // The particles start at the emitter's position: the offsets add to it, and the
                // rotation axis falls back to the offset, not to where the particle ends up.
                const Vector3f start(0.25f, -0.5f, 2.0f);
                for (size_t i = 0; i < kCount; ++i)
                    for (int c = 0; c < 3; ++c)
                    {
                        particles->position[c][i] = start[c];
                        particles->velocity[c][i] = particles->rotation[c][i] = 0.0f;
                    }
                shape.Emit(*particles, shapeScale, emitter, 0, kCount, true, uint32_t(kCount), step.spacing, step.indexOffset);

                // One scalar generator for each lane, with the seeds ResetSeed gives the four
                // lanes: seed + 367 k. Particle j reads generator j % 4, so a draw added, dropped
                // or reordered in the emitter shifts every later value of that lane.
                ParticleReference::ShapeGenerator generators[4] = {ParticleReference::ShapeGenerator(kSeed), ParticleReference::ShapeGenerator(kSeed + 367u),
                    ParticleReference::ShapeGenerator(kSeed + 734u), ParticleReference::ShapeGenerator(kSeed + 1101u)};
                for (uint32_t j = 0; j < kCount; ++j)
                {
                    const ParticleReference::ShapeResult r = ParticleReference::EmitArcParticle(shape, generators[j % 4], emitter, S, step, j);
                    for (int c = 0; c < 3; ++c)
                    {
                        // The sum is formed in float, as the emitter adds the offset to the stored
                        // position; comparing the bare offsets would miss that rounding.
                        ASSERT_EQ(Bits(start[c] + r.offset[c]), Bits(particles->position[c][j])) << "position " << c << " of " << j;
                        ASSERT_EQ(Bits(r.velocity[c]), Bits(particles->velocity[c][j])) << "velocity " << c << " of " << j;
                        ASSERT_EQ(Bits(r.axis[c]), Bits(particles->axisOfRotation[c][j])) << "axis " << c << " of " << j;
                    }
                    if (set.align)
                    {
                        // The rotation starts at 0 and the pitch is added to it. The same addition
                        // here turns a pitch of -0 into 0, which the bit comparison would
                        // otherwise reject.
                        ASSERT_EQ(Bits(0.0f + r.pitch), Bits(particles->rotation[0][j])) << j;
                        ASSERT_EQ(Bits(0.0f + r.yaw), Bits(particles->rotation[1][j])) << j;
                    }
                }
                particles->Release();
            }
}
