// The world particle collider against the real 3D physics world: particles pulled down by the
// animator's force fall onto a static box through the emitter's own update, bounce off its top
// face and never end a frame inside it; a layer the box is not on lets them fall through.
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Modules/Physics/PhysicsTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Drop
{
    float lowest = 1e9f;
    float fastestUp = 0.0f;
    size_t survivors = 0;
};

Drop DropOntoBox(uint32_t layers)
{
    EnsureEngineClassesNumbered();
    PhysicsWorld world;
    GameObject* floor = world.MakeObject("Floor", Vector3f(0, -0.5f, 0));
    world.AddBox(floor, Vector3f(10, 1, 10));
    world.Step();

    GameObject* sparks = world.MakeObject("Sparks", Vector3f(0, 0, 0));
    EllipsoidParticleEmitter* emitter = world.Add<EllipsoidParticleEmitter>(sparks);
    emitter->SetEmit(false);
    ParticleAnimator* animator = world.Add<ParticleAnimator>(sparks);
    animator->force = Vector3f(0, -9.81f, 0);
    animator->doesAnimateColor = false;
    WorldParticleCollider* collider = world.Add<WorldParticleCollider>(sparks);
    collider->m_CollidesWith.m_Bits = layers;
    for (int i = 0; i < 4; ++i)
        emitter->EmitParticle(Vector3f(float(i) - 1.5f, 1.0f, 0.0f), Vector3f(0, 0, 0), 0.1f, 5.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);

    Drop drop;
    for (int frame = 0; frame < 100; ++frame)
    {
        emitter->UpdateParticleSystem(0.02f);
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            drop.lowest = std::min(drop.lowest, p.position.y);
            drop.fastestUp = std::max(drop.fastestUp, p.velocity.y);
        }
    }
    drop.survivors = emitter->GetParticles().size();
    emitter->Deactivate(0);
    return drop;
}
} // namespace

TEST(WorldParticleColliderPhysics, FallingParticlesBounceOffAStaticBox)
{
    const Drop drop = DropOntoBox(0xFFFFFFFFu);
    EXPECT_EQ(4u, drop.survivors);
    // Put back half their size and a little in front of the face after every hit.
    EXPECT_GE(drop.lowest, 0.05f);
    // Falling 1 m gives about 4.4 m/s; the default bounce factor halves it on the way up.
    EXPECT_GT(drop.fastestUp, 1.5f);
    EXPECT_LT(drop.fastestUp, 2.5f);
}

TEST(WorldParticleColliderPhysics, ParticlesFallThroughABoxOnAnotherLayer)
{
    // The box is on the default layer 0.
    const Drop drop = DropOntoBox(1u << 4);
    EXPECT_LT(drop.lowest, -5.0f);
    EXPECT_EQ(0.0f, drop.fastestUp);
}
