// The description's "particles" entry: bad entries are refused with a reason, and the particle
// fountain showcase's description, built into a data folder and loaded through the engine's
// loader, emits the count the emission counting predicts.
#include "Tools/DataBuilder/ParticleDescription.h"

#include "KavriBuildPaths.h"
#include "Modules/ParticleSystem/ParticleSceneTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GameDescription.h"

#include <gtest/gtest.h>

#include <string>

using namespace ParticleTest;

TEST(ParticleDescription, BadEntriesAreRefusedWithTheirPlace)
{
    struct Case
    {
        const char* particles;
        const char* where;
    };
    const Case cases[] = {
        {R"(5)", "particles: expected an object"},
        {R"({"lifetime": -1})", "particles.lifetime"},
        {R"({"looping": 1})", "particles.looping"},
        {R"({"seed": -3})", "particles.seed"},
        {R"({"color": [1, 1]})", "particles.color"},
        {R"({"shape": {"type": "torus"}})", "particles.shape.type"},
        {R"({"shape": {"size": [1, -1, 1]}})", "particles.shape.size"},
        {R"({"bursts": [{}, {}, {}, {}, {}, {}, {}, {}, {}]})", "particles.bursts"},
        {R"({"bursts": [{"interval": 0}]})", "particles.bursts[0].interval"},
        {R"({"maxParticles": 1.5})", "particles.maxParticles"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.particles);
        const std::string json = std::string(R"({"scenes": [{"path": "a", "objects": [{"name": "Fountain", "particles": )") + c.particles + "}]}]}";
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(json.c_str(), description, error));
        EXPECT_NE(std::string::npos, error.find(c.where)) << error;
    }
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(
        R"({"scenes": [{"path": "a", "objects": [{"name": "F", "particles": {"seed": 7, "shape": {"type": "box", "size": [1, 2, 3]}}}]}]})",
        description, error))
        << error;
    const ParticleObjectDescription& particles = description.scenes[0].roots[0].particles;
    EXPECT_TRUE(particles.present);
    EXPECT_TRUE(particles.hasSeed);
    EXPECT_EQ(7u, particles.seed);
    EXPECT_EQ("box", particles.shape);
    EXPECT_EQ(2.0f, particles.boxSize[1]);
}

TEST(ParticleDescription, TheFountainShowcaseEmitsThePredictedCount)
{
    std::string path = KAVRI_DEMO_DESCRIPTION;
    path = path.substr(0, path.rfind('/')) + "/Showcases/ParticleFountain/ParticleFountain.json";
    GameDescription description;
    std::string error;
    ASSERT_TRUE(LoadGameDescription(path, description, error)) << error;

    World world;
    LoadedParticleScene scene([&](const std::string& folder) {
        const bool built = BuildDataFolder(description, folder, error);
        EXPECT_TRUE(built) << error;
        return built;
    });
    ASSERT_EQ(1u, scene.loaded.size());
    ParticleSystem& fountain = *scene.loaded[0];
    const ParticleSystemModules& modules = fountain.GetModules();
    EXPECT_EQ(20.0f, modules.emission.rateOverTime.scalar);
    EXPECT_EQ(1.2f, modules.initial.startLifetime.scalar);
    EXPECT_EQ(1.0f, modules.initial.gravityModifier.scalar);
    EXPECT_EQ(kParticleShapeSphere, modules.shape.type);
    EXPECT_FALSE(fountain.GetMainState().autoRandomSeed);

    // The counting's own prediction over the same steps: every particle born within the 1.2 s is
    // still alive at their end (the lifetime is 1.2 s), but for the very first, born at the start.
    EmissionState state;
    state.Init(0);
    uint32_t predicted = 0;
    const float T = fountain.GetMainState().lengthInSec;
    float t = 0.0f;
    for (int step = 0; step < 60; ++step)
    {
        uint32_t continuous = 0;
        predicted += modules.emission.ComputeEmissionCountOverTime(state, continuous, t, t + 0.02f, T);
        t += 0.02f;
        world.Frame();
    }
    // 20 a second for 1.2 s and the burst of 10; the float carry may hold the 24th back a step.
    EXPECT_NEAR(34.0, double(predicted), 1.0);
    const size_t count = fountain.GetParticleCount();
    EXPECT_LE(count, size_t(predicted));
    EXPECT_GE(count + 1, size_t(predicted));
    // Gravity pulled every spark down from its start speed of 4.
    const ParticleSystemParticles& particles = fountain.GetParticles();
    for (size_t p = 0; p < count; ++p)
        EXPECT_LT(Magnitude(Vector3f(particles.velocity[0][p], particles.velocity[1][p], particles.velocity[2][p])), 4.0f + 9.81f * 1.2f + 1e-3f);
}
