// The animator on hand-made particles: ageing with swap-back removal, the packed colour blend,
// damping and forces, growth and the size bound, stopped simulation, the damping clamp of the
// stored form, colour conversions, NaN-safe bounds and autodestruct through the delayed destroy.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <cmath>
#include <cstring>

using namespace LegacyParticlesTest;

namespace
{
// Builds a particle with `energy` seconds left of a life of `startEnergy`. The zero fill covers
// the fields no parameter sets, such as rotation, angular velocity and colour, so a test can
// compare whole particles byte by byte.
LegacyParticle Particle(float energy, float startEnergy, const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& velocity = Vector3f(0, 0, 0))
{
    LegacyParticle p;
    std::memset(&p, 0, sizeof(p));
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.position = position;
    p.velocity = velocity;
    p.size = 1.0f;
    return p;
}

// Puts an emitter and an animator on one game object, but most tests pass the animator their own
// `particles` and `info` instead of running the emitter. SetUp therefore fills in the info fields
// that the emitter's update would otherwise write before calling the animator.
class ParticleAnimatorTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        emitter = MakeEmitter("animated");
        animator = AddTo<ParticleAnimator>(emitter);
        // The size bound expected in the growth cases is derived from these two values, a largest
        // size of 2 and a largest energy of 3.
        info.maxEmitterParticleSize = 2.0f;
        info.maxEnergy = 3.0f;
        info.useWorldSpace = true;
    }
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    LegacyParticleArray particles = MakeLegacyParticleArray();
    LegacyParticleInfo info;
};
} // namespace

// The expected alpha follows from the blend: (10 - 180) * 221 / 256 is -146.8, floored to -147,
// and 180 - 147 = 33. The position moves by velocity times step, 10 * 0.1 = 1.
TEST_F(ParticleAnimatorTest, AgeingBlendsTheReversedKeysAndMovesByTheStep)
{
    particles.push_back(Particle(3.0f, 3.0f, Vector3f(1, 0, 0), Vector3f(0, 10, 0)));
    animator->UpdateAnimator(particles, info, 0.1f);
    ASSERT_EQ(1u, particles.size());
    const LegacyParticle& p = particles[0];
    EXPECT_FLOAT_EQ(2.9f, p.energy);
    // t = 3.8667: keys[3] (colorAnimation[1], alpha 180) toward keys[4] (colorAnimation[0], alpha 10) with w 221.
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 33), p.color);
    EXPECT_NEAR(1.0f, p.position.y, 1e-5f);
    EXPECT_EQ(1.0f, p.size);
    EXPECT_EQ(2.0f, info.maxParticleSize);
    EXPECT_TRUE(info.bounds.Contains(p.position));
}

// Working on two channels at once must not let a borrow or carry leak into the neighbouring
// channel, so each byte is compared with a separate signed blend that rounds down. From 255 to 0
// with w 128 the change is -127.5, floored to -128, which gives 127. Since w ends at 255, b is not
// quite reached: 0 toward 255 gives 254.
TEST_F(ParticleAnimatorTest, ThePackedBlendMatchesAChannelByChannelBlend)
{
    const uint32_t words[] = {0x00000000u, 0xFFFFFFFFu, 0x0AFFFFFFu, 0xB4FFFFFFu, 0x12345678u, 0x87654321u, 0xFF00FF00u};
    for (uint32_t a : words)
        for (uint32_t b : words)
            for (uint32_t w : {0u, 1u, 128u, 221u, 255u})
            {
                const uint32_t blended = BlendLegacyColorWords(a, b, w);
                for (int shift = 0; shift < 32; shift += 8)
                {
                    const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
                    const int expected = (ca + (((cb - ca) * int(w)) >> 8)) & 0xFF;
                    EXPECT_EQ(expected, int((blended >> shift) & 0xFF)) << std::hex << a << " " << b << " w " << std::dec << w << " byte " << shift / 8;
                }
            }
}

// The first particle dies at 0.05 - 0.1, so the last one (x = 7) moves into slot 0. It must be
// aged there in the same pass, from 0.5 to 0.4; stepping straight on to slot 1 would leave it a
// step behind.
TEST_F(ParticleAnimatorTest, ADyingParticleIsReplacedByTheLastWhichIsUpdatedInTheSamePass)
{
    particles.push_back(Particle(0.05f, 1.0f, Vector3f(0, 0, 0)));
    particles.push_back(Particle(1.0f, 1.0f, Vector3f(5, 0, 0)));
    particles.push_back(Particle(0.5f, 1.0f, Vector3f(7, 0, 0)));
    animator->UpdateAnimator(particles, info, 0.1f);
    ASSERT_EQ(2u, particles.size());
    EXPECT_EQ(7.0f, particles[0].position.x);
    EXPECT_FLOAT_EQ(0.4f, particles[0].energy);
    EXPECT_FLOAT_EQ(0.9f, particles[1].energy);
}

// Damping 0.5 over one second halves the velocity from 10 to 5, and force 2 over half a second
// adds 1. Growth of 1 doubles the size each second, so the size bound becomes 2 * 2^3 = 16, the
// emitter's largest size grown over the largest energy of 3. Shrinking leaves the bound at 2.
TEST_F(ParticleAnimatorTest, DampingForcesGrowthAndStoppedSimulation)
{
    const struct
    {
        float damping, sizeGrow;
        Vector3f force;
        float dt;
        float velocityY, size, maxSize;
    } cases[] = {
        {0.5f, 0.0f, Vector3f(0, 0, 0), 1.0f, 5.0f, 1.0f, 2.0f},
        {1.0f, 0.0f, Vector3f(0, 2, 0), 0.5f, 11.0f, 1.0f, 2.0f},
        {1.0f, -0.5f, Vector3f(0, 0, 0), 1.0f, 10.0f, 0.5f, 2.0f},
        {1.0f, 1.0f, Vector3f(0, 0, 0), 1.0f, 10.0f, 2.0f, 16.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.damping + c.sizeGrow);
        // Energy 5 outlives every step used here, so without this the previous case's particle
        // would still be in slot 0, where the checks look.
        particles.clear_dealloc();
        particles.push_back(Particle(5.0f, 5.0f, Vector3f(0, 0, 0), Vector3f(0, 10, 0)));
        animator->damping = c.damping;
        animator->sizeGrow = c.sizeGrow;
        animator->force = c.force;
        animator->UpdateAnimator(particles, info, c.dt);
        EXPECT_FLOAT_EQ(c.velocityY, particles[0].velocity.y);
        EXPECT_FLOAT_EQ(c.size, particles[0].size);
        EXPECT_FLOAT_EQ(c.maxSize, info.maxParticleSize);
    }

    // Carries on with the particle of the last case. The byte comparison shows that a stopped
    // animator does not age it either, so its energy stays as it was.
    animator->stopSimulation = true;
    const LegacyParticle before = particles[0];
    const BoundsMinMax bounds = info.bounds;
    animator->UpdateAnimator(particles, info, 0.5f);
    EXPECT_EQ(0, std::memcmp(&before, &particles[0], sizeof(before)));
    EXPECT_EQ(bounds, info.bounds);
}

TEST_F(ParticleAnimatorTest, NegativeDampingMakesNaNVelocitiesAndNaNPositionsLeaveTheBoundsAlone)
{
    particles.push_back(Particle(5.0f, 5.0f, Vector3f(NAN, NAN, NAN)));
    particles.push_back(Particle(5.0f, 5.0f, Vector3f(1, 2, 3)));
    animator->UpdateAnimator(particles, info, 0.1f);
    EXPECT_EQ(BoundsMinMax(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), info.bounds) << "one broken particle does not poison the bounds";

    // A negative base has no real power for the fractional step 0.1, hence the NaN. The field is
    // set directly because the clamp applies only to the stored form. Removal goes by energy, so
    // both particles stay.
    animator->damping = -0.5f;
    animator->UpdateAnimator(particles, info, 0.1f);
    EXPECT_TRUE(std::isnan(particles[1].velocity.y));
    EXPECT_EQ(2u, particles.size());
}

// Damping comes back from a write and read within 0 to 1, and NaN comes back as 1, which means no
// damping.
TEST_F(ParticleAnimatorTest, TheStoredFormClampsDampingAndKeepsASeenAutodestructState)
{
    const struct
    {
        float stored, loaded;
    } cases[] = {{3.0f, 1.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {NAN, 1.0f}};
    for (const auto& c : cases)
    {
        animator->damping = c.stored;
        ParticleAnimator* copy = objects.Make<ParticleAnimator>();
        ReadWithStreamTransfer(*copy, WriteWithStreamTransfer(*animator));
        EXPECT_EQ(c.loaded, copy->damping);
    }
    // Switching on gives state 1, and the update with a live particle raises it to 2. The animator
    // then reads its own data back, since only an object already in state 2 can show that loading
    // keeps it. Setting true by hand starts again at 1.
    animator->SetAutodestruct(true);
    particles.push_back(Particle(5.0f, 5.0f));
    animator->UpdateAnimator(particles, info, 0.1f);
    EXPECT_EQ(2, animator->GetAutodestructState());
    ReadWithStreamTransfer(*animator, WriteWithStreamTransfer(*animator));
    EXPECT_EQ(2, animator->GetAutodestructState()) << "loading true keeps a state of 2";
    animator->SetAutodestruct(true);
    EXPECT_EQ(1, animator->GetAutodestructState());

    // Channels outside 0 to 1 are clamped, and 0.5 * 255 = 127.5 rounds up to 128.
    ColorRGBAf keys[5] = {ColorRGBAf(1.5f, -0.2f, 0.5f, 1), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 0), ColorRGBAf(0, 0, 0, 0)};
    animator->SetColorAnimation(keys);
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), animator->colorAnimation[0]);
}

// Runs the whole chain through the emitter's own update, which calls the animator after emitting.
TEST_F(ParticleAnimatorTest, AutodestructSchedulesOneDestroyOfTheGameObjectOnceTheParticlesAreGone)
{
    DelayedCallManager* manager = KAVRI_NEW(DelayedCallManager, kMemManager)(kMemManager);
    Object::AssignInstanceID(manager);
    SetManagerByIndex(kManagerDelayedCallManager, manager);

    emitter->oneShot = true;
    emitter->minEmission = emitter->maxEmission = 2.0f;
    emitter->minEnergy = emitter->maxEnergy = 0.05f;
    emitter->UpdateParticleSystem(0.02f);
    EXPECT_EQ(2u, emitter->GetParticles().size());
    EXPECT_EQ(0, manager->GetCallCount()) << "autodestruct is off";
    animator->SetAutodestruct(true);
    // This short step lets the animator see live particles with autodestruct on. The 0.5 step then
    // outlasts their energy and removes them, and only the update after that finds the array empty
    // and schedules the destroy.
    emitter->UpdateParticleSystem(0.02f);
    emitter->UpdateParticleSystem(0.5f);
    EXPECT_TRUE(emitter->GetParticles().empty());
    EXPECT_EQ(0, manager->GetCallCount()) << "the pass that removes the last particle destroys nothing";
    emitter->UpdateParticleSystem(0.02f);
    EXPECT_TRUE(emitter->GetParticles().empty()) << "a finished one-shot does not burst again";
    EXPECT_EQ(1, manager->GetCallCount());
    EXPECT_TRUE(manager->HasDelayedCall(emitter->GetGameObjectPtr()->GetInstanceID(), DestroyDelayedCallback, nullptr, nullptr));

    // The pending call is cancelled and the manager uninstalled before it is deleted, so nothing
    // can reach it through the manager table afterwards.
    manager->CancelAllCallDelayed(emitter->GetGameObjectPtr()->GetInstanceID());
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
    DeleteObject(manager);
}
