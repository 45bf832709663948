// The ellipsoid emitter's placement: the shell between the range and the surface, the tangent and
// normal speeds against the start offset, the draws rndRotation adds, and the same sequence after
// a reseed.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"

#include <cmath>

using namespace LegacyParticlesTest;

namespace
{
class EllipsoidEmitterTest : public Fixture
{
protected:
    // Uses local space, so the offset can be measured from the origin, and two different sizes, so
    // a change in the size's draw shows.
    EllipsoidParticleEmitter* MakeLocal()
    {
        EllipsoidParticleEmitter* emitter = MakeEmitter("ellipsoid");
        emitter->useWorldSpace = false;
        emitter->minSize = 0.1f;
        emitter->maxSize = 0.9f;
        return emitter;
    }
};
} // namespace

TEST_F(EllipsoidEmitterTest, StartPointsLieInTheShellAndSpeedsFollowTheOffset)
{
    // Only one tangent component is set per case, so each speed can be checked alone. The last
    // case opens the shell down to the centre.
    const struct
    {
        float range;
        Vector3f tangent;
    } cases[] = {{1.0f, Vector3f(0, 0, 5)}, {1.0f, Vector3f(3, 0, 0)}, {0.0f, Vector3f(0, 0, 0)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.range);
        EllipsoidParticleEmitter* emitter = MakeLocal();
        emitter->minEmitterRange = c.range;
        emitter->tangentVelocity = c.tangent;
        emitter->EmitNow(200, 1.0f);
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            const float r = Magnitude(p.position);
            // With range 1 the mix is r + (1 - r) = 1 for any draw, so the points sit on the
            // surface; with range 0 only the upper limit holds.
            if (c.range == 1.0f)
                EXPECT_NEAR(1.0f, r, 1e-4f);
            else
                EXPECT_LE(r, 1.0f + 1e-5f);
            // Dividing by r is fine here, as the case with a normal speed has range 1 and so a
            // radius near 1.
            if (c.tangent.z != 0.0f)
                EXPECT_NEAR(5.0f, Dot(p.velocity, p.position / r), 1e-3f) << "the normal speed points outward";
            // The first tangent is (z, 0, -x), whose dot product with (x, y, z) is zx - xz = 0.
            if (c.tangent.x != 0.0f)
                EXPECT_NEAR(0.0f, Dot(p.velocity, p.position), 1e-3f) << "the first tangent is across the offset";
            EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), p.color);
            EXPECT_GE(p.size, 0.1f);
            EXPECT_LE(p.size, 0.9f);
            EXPECT_TRUE(emitter->GetInfo().bounds.Contains(p.position));
        }
    }
}

TEST_F(EllipsoidEmitterTest, ARandomRotationDrawsOnceMoreAndAReseedRepeatsTheSequence)
{
    EllipsoidParticleEmitter* plain = MakeLocal();
    plain->EmitNow(1, 1.0f);
    ReseedAll();
    EllipsoidParticleEmitter* rotated = MakeLocal();
    rotated->rndRotation = true;
    rotated->EmitNow(1, 1.0f);
    // The rotation is drawn after the position and before the size, so from the same seed the
    // positions agree and the sizes part.
    EXPECT_EQ(plain->GetParticles()[0].position, rotated->GetParticles()[0].position);
    EXPECT_NE(plain->GetParticles()[0].size, rotated->GetParticles()[0].size) << "the extra draw moves the size's draw on";
    EXPECT_GT(rotated->GetParticles()[0].rotation, 0.0f);
    // The third emitter has the first one's settings, so equal sizes show that the whole run of
    // draws repeats.
    ReseedAll();
    EllipsoidParticleEmitter* again = MakeLocal();
    again->EmitNow(1, 1.0f);
    EXPECT_EQ(plain->GetParticles()[0].size, again->GetParticles()[0].size);
}
