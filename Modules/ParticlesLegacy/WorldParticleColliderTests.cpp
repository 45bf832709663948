// The world particle collider over a scripted raycast (a ground plane at y = 0 on layer 0): the
// bounce, energy loss and kill rules, the layer mask, particles at rest, local space, and the
// collision messages with a handler that changes the particles in the middle of the walk.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/ParticleCollisionMessage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace LegacyParticlesTest;

namespace
{
// One query as the collider under test asked it. It is recorded before the hit is decided, so
// misses count too and the number of entries tells how many particles were tested.
struct CastRay
{
    Vector3f origin;
    Vector3f direction;
    float length;
    unsigned mask;
};

class GroundRaycast : public IRaycast
{
public:
    void CollideParticles(const float[4], const void*, int, int, const CollisionQuerySettings&, dynamic_array<ParticleCollision, 0>&,
        dynamic_array<CollisionForce, 0>&) override
    {
    }
    void ApplyCollisionForces(const dynamic_array<CollisionForce, 0>&) override {}
    void TestParticlesAgainstColliders(void*, int, Collider* const*, int) override {}
    bool Raycast(const Ray&, float, unsigned, int, RaycastHit*) override { return false; }
    int RaycastAll(const Ray&, float, unsigned, int, dynamic_array<RaycastHit, 0>&) override { return 0; }
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
    bool RaycastContactPoint(const Ray& ray, float length, unsigned layerMask, int trigger, RaycastContact& contact) override
    {
        rays.push_back(CastRay{ray.GetOrigin(), ray.GetDirection(), length, layerMask});
        // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot be used in
        // a function that returns bool.
        EXPECT_EQ(0, trigger);
        const Vector3f& o = ray.GetOrigin();
        const Vector3f& d = ray.GetDirection();
        // Written as a negated comparison so that a level ray, an upward one and a NaN are all
        // refused; past this line d.y is below zero and the division is defined. An origin exactly
        // on the plane is still accepted and gives t = 0.
        if ((layerMask & 1u) == 0 || !(d.y < 0.0f) || o.y < 0.0f)
            return false;
        // Solves o.y + t * d.y = 0. From y = 0.7 straight down, t = 0.7, which is inside a length
        // of 1.1. Comparing t with the length assumes a unit direction.
        const float t = -o.y / d.y;
        if (t > length)
            return false;
        contact.point = Vector3f(o.x + d.x * t, 0.0f, o.z + d.z * t);
        contact.normal = Vector3f(0, 1, 0);
        contact.collider = ground;
        return true;
    }

    std::vector<CastRay> rays;
    Component* ground = nullptr;
};

// Swaps the global raycast module for the life of the object. The initializer reads the old module
// before the body replaces it, and the destructor puts it back even if a test has installed
// something else meanwhile.
struct InstalledRaycast
{
    explicit InstalledRaycast(IRaycast* raycast) : previous(GetPhysicsRaycastModule()) { SetPhysicsRaycastModule(raycast); }
    ~InstalledRaycast() { SetPhysicsRaycastModule(previous); }
    IRaycast* previous;
};

// The braces zero the fields not set here. Size 0.2 means a half size of 0.1, the figure behind
// the expected ray lengths and resting heights below.
LegacyParticle Falling(const Vector3f& position, const Vector3f& velocity, float energy = 2.0f)
{
    LegacyParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = 0.2f;
    p.energy = energy;
    p.startEnergy = 3.0f;
    return p;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

class ColliderTest : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        emitter = MakeEmitter("sparks");
        emitter->SetEmit(false);
        emitter->GetInfo().useWorldSpace = true;
        collider = AddTo<WorldParticleCollider>(emitter);
        // The tests lean on these defaults: speed 10 comes back as 5, no energy is lost, all
        // layers are hit and a speed of 5 is not killed.
        collider->Reset();
        groundObject = objects.MakeGameObject("ground");
        raycast.ground = groundObject->GetTransform();
    }
    void Set(std::initializer_list<LegacyParticle> particles)
    {
        // Drops what an earlier step left, so the given particles start again at index 0. The
        // emitter's bounds are not reset.
        emitter->GetParticles().resize_uninitialized(0);
        for (const LegacyParticle& p : particles)
            emitter->GetParticles().push_back(p);
    }

    GroundRaycast raycast;
    // Declared after raycast, so it is destroyed first and the global module no longer points at
    // the stub when the stub goes away.
    InstalledRaycast installed{&raycast};
    EllipsoidParticleEmitter* emitter = nullptr;
    WorldParticleCollider* collider = nullptr;
    GameObject* groundObject = nullptr;
};
} // namespace

// The step is -10 * 0.1 = -1, so the ray starts at -0.3 + 1 = 0.7. Its length 1.1 is that step
// plus the half size 0.1. The particle ends at 0.102, the half size plus a small gap of 0.002.
TEST_F(ColliderTest, AFallingParticleBouncesInFrontOfTheGround)
{
    Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0))});
    collider->UpdateParticleCollider(*emitter, 0.1f);
    ASSERT_EQ(1u, raycast.rays.size());
    ExpectNear(Vector3f(0, 0.7f, 0), raycast.rays[0].origin);
    ExpectNear(Vector3f(0, -1, 0), raycast.rays[0].direction);
    EXPECT_NEAR(1.1f, raycast.rays[0].length, 1e-5f);
    EXPECT_EQ(0xFFFFFFFFu, raycast.rays[0].mask);
    ASSERT_EQ(1u, emitter->GetParticles().size());
    const LegacyParticle& p = emitter->GetParticles()[0];
    ExpectNear(Vector3f(0, 0.102f, 0), p.position);
    ExpectNear(Vector3f(0, 5, 0), p.velocity);
    EXPECT_EQ(2.0f, p.energy);
    EXPECT_NEAR(0.102f, emitter->GetInfo().bounds.m_Max.y, 1e-5f) << "the bounds grew by the bounced particle";
}

// The first particle bounces to speed 5 with energy 0.5. A loss of 1 takes the energy below zero
// and a kill velocity of 6 exceeds 5, so both remove it and the particle at y = 5 moves to index
// 0; a kill velocity of 4 lets it live.
TEST_F(ColliderTest, LossesKillVelocityAndTheLayerMaskDecideWhatSurvives)
{
    const struct
    {
        const char* name;
        float energyLoss;
        float minKillVelocity;
        uint32_t layers;
        size_t survivors;
        float firstY; // of the particle at index 0 afterwards
    } cases[] = {
        {"energy lost at the bounce kills; the last particle takes its index", 1.0f, 0.0f, 0xFFFFFFFFu, 1, 5.0f},
        {"slower than the kill velocity after the bounce", 0.0f, 6.0f, 0xFFFFFFFFu, 1, 5.0f},
        {"a negative kill velocity acts like its magnitude", 0.0f, -6.0f, 0xFFFFFFFFu, 1, 5.0f},
        {"no layers: the particle passes through", 0.0f, 0.0f, 0u, 2, -0.3f},
        {"the bounce survives", 0.0f, 4.0f, 0xFFFFFFFFu, 2, 0.102f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The collider is shared by the cases, so each one sets all three values and inherits
        // nothing from the case before.
        collider->m_CollisionEnergyLoss = c.energyLoss;
        collider->m_MinKillVelocity = c.minKillVelocity;
        collider->m_CollidesWith.m_Bits = c.layers;
        // The second particle flies level high above the ground and hits nothing.
        Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0), 0.5f), Falling(Vector3f(0, 5, 0), Vector3f(1, 0, 0))});
        collider->UpdateParticleCollider(*emitter, 0.1f);
        ASSERT_EQ(c.survivors, emitter->GetParticles().size());
        EXPECT_NEAR(c.firstY, emitter->GetParticles()[0].position.y, 1e-5f);
    }
}

// At y = 0.05 the resting particle already overlaps the ground by its half size of 0.1, yet with
// no motion there is no step to cast. With no module installed the falling particle keeps its
// exact position, hence the comparison without tolerance.
TEST_F(ColliderTest, ParticlesAtRestCastNoRayAndWithoutPhysicsNothingCollides)
{
    Set({Falling(Vector3f(0, 0.05f, 0), Vector3f(0, 0, 0))});
    collider->UpdateParticleCollider(*emitter, 0.1f);
    EXPECT_TRUE(raycast.rays.empty());
    SetPhysicsRaycastModule(nullptr);
    Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0))});
    collider->UpdateParticleCollider(*emitter, 0.1f);
    EXPECT_EQ(-0.3f, emitter->GetParticles()[0].position.y);
}

// With the emitter at x = 5 the ray must start at world x = 5, while the stored particle must come
// back at local x = 0. A missing conversion in either direction shows up as an offset of 5.
TEST_F(ColliderTest, LocalSpaceParticlesCastFromTheTransformAndComeBackInIt)
{
    emitter->GetInfo().useWorldSpace = false;
    emitter->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0))});
    collider->UpdateParticleCollider(*emitter, 0.1f);
    ASSERT_EQ(1u, raycast.rays.size());
    ExpectNear(Vector3f(5, 0.7f, 0), raycast.rays[0].origin);
    ExpectNear(Vector3f(0, 0.102f, 0), emitter->GetParticles()[0].position);
    ExpectNear(Vector3f(0, 5, 0), emitter->GetParticles()[0].velocity);
}

TEST_F(ColliderTest, BothGameObjectsAreToldAndAHandlerMayEmptyTheEmitterMidWalk)
{
    RecordingMessages recording({&kParticleCollisionMessage});
    RecordingComponent* sparks = objects.AddRecorder(emitter->GetGameObjectPtr(), "sparks");
    objects.AddRecorder(groundObject, "ground");
    collider->m_SendCollisionMessage = true;
    Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0))});
    // Cleared after the setup, so the log compared below holds what this one update sent, in
    // order.
    SceneTestLog().clear();
    collider->UpdateParticleCollider(*emitter, 0.1f);
    EXPECT_EQ((std::vector<std::string>{"OnParticleCollision sparks", "OnParticleCollision ground"}), SceneTestLog());

    // The emitter's script clears the particles on the first collision: the walk stops there.
    sparks->onMessage = [this](int) { emitter->ClearParticles(); };
    Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0)), Falling(Vector3f(1, -0.3f, 0), Vector3f(0, -10, 0)),
        Falling(Vector3f(2, -0.3f, 0), Vector3f(0, -10, 0))});
    raycast.rays.clear();
    SceneTestLog().clear();
    collider->UpdateParticleCollider(*emitter, 0.1f);
    // One ray for three particles shows that the walk noticed the emptied array after the first
    // message instead of using the old count.
    EXPECT_EQ(1u, raycast.rays.size());
    EXPECT_TRUE(emitter->GetParticles().empty());

    // Adding falling particles instead: the walk goes on to the array's new end.
    sparks->onMessage = [this](int) {
        // The limit ends the growth: each added particle falls and collides too, so without it
        // every message would add another. One particle becomes two, then three, and the third
        // message adds none.
        if (emitter->GetParticles().size() < 3)
            emitter->GetParticles().push_back(Falling(Vector3f(9, -0.3f, 0), Vector3f(0, -10, 0)));
    };
    Set({Falling(Vector3f(0, -0.3f, 0), Vector3f(0, -10, 0))});
    raycast.rays.clear();
    collider->UpdateParticleCollider(*emitter, 0.1f);
    EXPECT_EQ(3u, emitter->GetParticles().size());
    EXPECT_EQ(3u, raycast.rays.size()) << "every particle, the added ones too, was tested";
}
