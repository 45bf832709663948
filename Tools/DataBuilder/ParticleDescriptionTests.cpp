// The description's "particles" entry: bad entries are refused with a reason, and the particle
// fountain showcase's description, built into a data folder and loaded through the engine's
// loader, emits the count the emission counting predicts; the particle collision showcase's
// sparks collide with its ground plane and never fall through it.
#include "Tools/DataBuilder/ParticleDescription.h"
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"

#include "KavriBuildPaths.h"
#include "Modules/ParticleSystem/ParticleSceneTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GameDescription.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ParticleTest;

// Follows particle entries from JSON text to running systems. The refusal tests hand small
// descriptions to ParseGameDescription, or to BuildDataFolder where a name must be resolved, and
// look for the offending place in the error text. The showcase tests load a description from disk,
// build it into a data folder through the callback given to LoadedParticleScene, and compare the
// loaded components with expected values. Several of them then run frames or steps and check the
// particles themselves. Wherever a scene is loaded, the World is declared first, so the scene is
// destroyed before it.
TEST(ParticleDescription, BadEntriesAreRefusedWithTheirPlace)
{
    // The second string is searched for inside the error, so it may be just the path or the path
    // with the start of the reason.
    struct Case
    {
        const char* particles;
        const char* where;
    };
    // Nine bursts or seven planes are refused at the list itself, so those places carry no index;
    // one bad element inside a list is named with its index, as in bursts[0].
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
        {R"({"collision": 1})", "particles.collision: expected an object"},
        {R"({"collision": {"type": "walls"}})", "particles.collision.type"},
        {R"({"collision": {"quality": "best"}})", "particles.collision.quality"},
        {R"({"collision": {"bounce": 3}})", "particles.collision.bounce"},
        {R"({"collision": {"planes": ["a", "b", "c", "d", "e", "f", "g"]}})", "particles.collision.planes"},
        {R"({"collision": {"planes": [""]}})", "particles.collision.planes[0]"},
        {R"({"colorOverLifetime": [0, 1, 1, 1]})", "particles.colorOverLifetime: expected an object"},
        {R"({"colorOverLifetime": {"from": [0, 1]}})", "particles.colorOverLifetime.from"},
        {R"({"noise": 0.3})", "particles.noise: expected an object"},
        {R"({"noise": {"quality": 3}})", "particles.noise.quality"},
        {R"({"noise": {"frequency": 0}})", "particles.noise.frequency"},
        {R"({"velocityOverLifetime": {"space": "screen"}})", "particles.velocityOverLifetime.space"},
        {R"({"velocityOverLifetime": {"velocity": [1, 2]}})", "particles.velocityOverLifetime.velocity"},
        {R"({"sizeOverLifetime": {"to": -1}})", "particles.sizeOverLifetime.to"},
        {R"({"trails": {"ratio": 2}})", "particles.trails.ratio"},
        {R"({"trails": {"colorOverTrail": [1, 1, 0]}})", "particles.trails.colorOverTrail"},
    };
    for (const Case& c : cases)
    {
        // The checks in this loop don't stop the test, so the trace tells which entry a failure
        // belongs to.
        SCOPED_TRACE(c.particles);
        // The fragment is pasted in as the raw value of "particles", which lets a case be a bare
        // number as well as an object: the first one becomes "particles": 5.
        const std::string json = std::string(R"({"scenes": [{"path": "a", "objects": [{"name": "Fountain", "particles": )") + c.particles + "}]}]}";
        // Declared anew for each case, so that a message left by an earlier case cannot satisfy
        // the search below.
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(json.c_str(), description, error));
        EXPECT_NE(std::string::npos, error.find(c.where)) << error;
    }
    // The counterpart to the refusals: the same scene layout with good values parses, so the cases
    // above don't fail merely because of the JSON wrapped around them.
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
    // The middle one of three different sizes, which would show a mixed-up axis order.
    EXPECT_EQ(2.0f, particles.boxSize[1]);
}

TEST(ParticleDescription, TheFountainShowcaseEmitsThePredictedCount)
{
    // The showcases lie beside the demo's description: everything from the last '/' on is cut off
    // and the showcase's own path is put in its place.
    std::string path = KAVRI_DEMO_DESCRIPTION;
    path = path.substr(0, path.rfind('/')) + "/Showcases/ParticleFountain/ParticleFountain.json";
    GameDescription description;
    std::string error;
    ASSERT_TRUE(LoadGameDescription(path, description, error)) << error;

    World world;
    // The callback reports whether the folder was built, and the expectation inside it records the
    // builder's reason, which the scene itself is not given.
    LoadedParticleScene scene([&](const std::string& folder) {
        const bool built = BuildDataFolder(description, folder, error);
        EXPECT_TRUE(built) << error;
        return built;
    });
    // Fatal, because the next line takes the first element.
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
    // The state is kept from step to step because 20 a second over 0.02 s is 0.4 of a particle:
    // whole particles come only every second or third step, and the fraction has to be carried in
    // between.
    state.Init(0);
    uint32_t predicted = 0;
    const float T = fountain.GetMainState().lengthInSec;
    float t = 0.0f;
    // 60 steps of 0.02 s make the 1.2 s. The prediction and the engine advance together, one world
    // frame for each counted step, so the two totals cover the same span.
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
    // The live count may equal the prediction or be one short of it: with 34 predicted, 34 and 33
    // pass. The one is added to the count instead of taken from the prediction, since both are
    // unsigned and a prediction of 0 would wrap around.
    EXPECT_LE(count, size_t(predicted));
    EXPECT_GE(count + 1, size_t(predicted));
    // Gravity pulled every spark down from its start speed of 4.
    const ParticleSystemParticles& particles = fountain.GetParticles();
    // An upper bound on speed: the start speed of 4 plus what gravity can add in a full lifetime,
    // 9.81 * 1.2 = 11.772, gives 15.772, with 0.001 left for rounding. Velocities are stored by
    // axis first and particle second.
    for (size_t p = 0; p < count; ++p)
        EXPECT_LT(Magnitude(Vector3f(particles.velocity[0][p], particles.velocity[1][p], particles.velocity[2][p])), 4.0f + 9.81f * 1.2f + 1e-3f);
}

// Parsing accepts the plane's name, as it checks the entry alone; the refusal comes from
// BuildDataFolder, which looks the name up among the scene's objects. Both halves are asserted, so
// moving the check into the parser would fail this test.
TEST(ParticleDescription, ACollisionPlaneNamingNoObjectIsRefused)
{
    GameDescription description;
    std::string error;
    ASSERT_TRUE(ParseGameDescription(
        R"({"scenes": [{"path": "a", "objects": [{"name": "F", "particles": {"collision": {"planes": ["Nowhere"]}}}]}]})", description, error))
        << error;
    World world;
    TemporaryFolder folder;
    // Fatal, so that the refusal expected below cannot come from a folder that was never made.
    ASSERT_TRUE(folder.Create("kavri-particle-planes-"));
    EXPECT_FALSE(BuildDataFolder(description, folder.Path(), error));
    EXPECT_NE(std::string::npos, error.find("collision plane \"Nowhere\" names no object of the scene")) << error;
}

namespace
{
// A showcase's description without its scripts (their assembly is the showcase build's).
void LoadShowcaseWithoutScripts(const char* name, GameDescription& description)
{
    std::string path = KAVRI_DEMO_DESCRIPTION;
    path = path.substr(0, path.rfind('/')) + "/Showcases/" + name + "/" + name + ".json";
    std::string error;
    // A fatal assertion leaves only this helper, not the test that called it. Each caller
    // therefore checks HasFatalFailure() before it uses the description.
    ASSERT_TRUE(LoadGameDescription(path, description, error)) << error;
    // Both the game's scripting entry and the scripts on the objects are dropped. Only the root
    // objects of the first scene are cleared, so a showcase loaded through here should keep its
    // scripts on those.
    description.scripting = ScriptingDescription();
    for (ObjectDescription& root : description.scenes[0].roots)
        root.scripts.clear();
}

// What a LoadedParticleScene builds its data folder with.
std::function<bool(const std::string&)> DataFolderBuilder(const GameDescription& description)
{
    return [&description](const std::string& folder) {
        std::string error;
        const bool built = BuildDataFolder(description, folder, error);
        EXPECT_TRUE(built) << error;
        return built;
    };
}
} // namespace

TEST(ParticleDescription, TheCollisionShowcasesSparksBounceOnTheGround)
{
    GameDescription description;
    LoadShowcaseWithoutScripts("ParticleCollision", description);
    // Stops the test if the helper failed, before scenes[0] of an unloaded description is reached.
    ASSERT_FALSE(HasFatalFailure());

    World world;
    LoadedParticleScene scene(DataFolderBuilder(description));
    ASSERT_EQ(1u, scene.loaded.size());
    ParticleSystem& sparks = *scene.loaded[0];
    const CollisionModule& collision = sparks.GetModules().collision;
    ASSERT_TRUE(collision.GetEnabled());
    EXPECT_EQ(kParticleCollisionPlanes, collision.type);
    EXPECT_EQ(0.6f, collision.m_Bounce.scalar);
    EXPECT_TRUE(collision.collisionMessages);
    // The plane is stored as a reference to a Transform, not to the named game object, so the type
    // is asserted before the cast and the name is read through the transform's game object.
    Object* plane = FindOrLoadPPtrTarget(collision.planes[0].GetInstanceID());
    ASSERT_NE(nullptr, plane);
    ASSERT_TRUE(plane->Is<Transform>());
    EXPECT_STREQ("Ground", static_cast<Transform*>(plane)->GetGameObjectPtr()->GetName());

    // The lowest height a spark's centre may have over ground at world height 0: half its size,
    // scaled. A size of 0.2 with a scale of 1 would give 0.1.
    const float radius = 0.5f * sparks.GetModules().initial.startSize.scalar * collision.radiusScale;
    size_t collisions = 0;
    for (int frame = 0; frame < 200; ++frame)
    {
        world.Frame();
        // The wait comes before particles and events are read, so that both belong to a finished
        // update.
        ParticleSystem::WaitForPendingUpdate(sparks, true);
        const ParticleSystemParticles& particles = sparks.GetParticles();
        // Summed over all frames, though only whether the total is above zero matters in the end.
        collisions += particles.collisionEvents.size();
        // The sparks simulate in the fountain's own (turned) frame; the ground is tested there.
        const Matrix4x4f& localToWorld = sparks.GetState().localToWorld;
        for (size_t p = 0; p < particles.GetParticleCount(); ++p)
        {
            const Vector3f world = localToWorld.MultiplyPoint3(Vector3f(particles.position[0][p], particles.position[1][p], particles.position[2][p]));
            // Fatal, so the first spark below the ground ends the run with its frame and index
            // instead of repeating the failure for later ones. The 0.001 allows for rounding.
            ASSERT_GE(world.y, radius - 1e-3f) << "frame " << frame << " spark " << p;
        }
    }
    // Without these two checks the height test could pass with sparks that never came down, or
    // with no sparks at all.
    EXPECT_GT(collisions, 0u) << "the sparks reached the ground";
    EXPECT_GT(sparks.GetParticleCount(), 20u);
}

// Runs no frames: the loaded gradient is evaluated directly at both ends of a particle's life, 0
// for birth and 1 for death.
TEST(ParticleDescription, TheColourShowcasesSparksFadeFromCyanToBlue)
{
    GameDescription description;
    LoadShowcaseWithoutScripts("ParticleColour", description);
    ASSERT_FALSE(HasFatalFailure());

    World world;
    LoadedParticleScene scene(DataFolderBuilder(description));
    ASSERT_EQ(1u, scene.loaded.size());
    const ColorModule& colour = scene.loaded[0]->GetModules().color;
    ASSERT_TRUE(colour.GetEnabled());
    // The gradient's mode is asserted before its pointer, as the expected colours are meant for a
    // single gradient and not for a blend of two.
    ASSERT_EQ(kMinMaxGradientOneGradient, colour.gradient.minMaxState);
    ASSERT_NE(nullptr, colour.gradient.maxGradient);
    const ColorRGBA8 young = colour.gradient.Evaluate(0.0f, 0.0f), old = colour.gradient.Evaluate(1.0f, 0.0f);
    EXPECT_EQ(0, young.r);
    EXPECT_EQ(255, young.g);
    EXPECT_EQ(255, young.b);
    EXPECT_EQ(0, old.g);
    EXPECT_EQ(255, old.b);
}

// Checks the loaded modules by their values and curves alone, without running a frame.
TEST(ParticleDescription, TheTrailsShowcasesSparksDriftShrinkAndDrawYellowTrails)
{
    GameDescription description;
    LoadShowcaseWithoutScripts("ParticleTrails", description);
    ASSERT_FALSE(HasFatalFailure());

    World world;
    LoadedParticleScene scene(DataFolderBuilder(description));
    ASSERT_EQ(1u, scene.loaded.size());
    const ParticleSystemModules& modules = scene.loaded[0]->GetModules();
    ASSERT_TRUE(modules.velocity.GetEnabled());
    EXPECT_EQ(1.5f, modules.velocity.x.scalar);
    EXPECT_TRUE(modules.velocity.inWorldSpace);
    ASSERT_TRUE(modules.size.GetEnabled());
    EXPECT_NEAR(1.0f, modules.size.curve.Evaluate(0.0f, 0.0f), 1e-5f);
    EXPECT_NEAR(0.3f, modules.size.curve.Evaluate(1.0f, 0.0f), 1e-5f);
    // Halfway between 1 and 0.3: 1 - 0.5 * 0.7 = 0.65.
    EXPECT_NEAR(0.65f, modules.size.curve.Evaluate(0.5f, 0.0f), 1e-4f) << "a straight line";
    const TrailModule& trail = modules.trail;
    ASSERT_TRUE(trail.GetEnabled());
    EXPECT_EQ(kParticleTrailPerParticle, trail.mode);
    // With inheritance off, the yellow expected below comes from the trail's own colour and does
    // not depend on the spark's.
    EXPECT_FALSE(trail.inheritParticleColor);
    const ColorRGBA8 yellow = trail.colorOverTrail.Evaluate(0.5f, 0.5f);
    EXPECT_EQ(255, yellow.r);
    EXPECT_EQ(255, yellow.g);
    EXPECT_EQ(0, yellow.b);
}

TEST(ParticleDescription, LegacyParticleEntriesAreRefusedWithTheirPlace)
{
    // Wrong kinds, wrong lengths and values out of range. The search below asks just for the
    // entry's name, so unlike the table for "particles" it doesn't pin down which field is blamed.
    for (const char* bad : {R"(3)", R"({"ellipsoid": [1, 1]})", R"({"ellipsoid": [-1, 1, 1]})", R"({"color": [2, 0, 0, 1]})",
             R"({"renderMode": "sideways"})", R"({"maxEmission": 20000})", R"({"minEnergy": -1})", R"({"useWorldSpace": 1})"})
    {
        SCOPED_TRACE(bad);
        const std::string json = std::string(R"({"scenes": [{"path": "a", "objects": [{"name": "P", "legacyParticles": )") + bad + "}]}]}";
        GameDescription description;
        std::string error;
        EXPECT_FALSE(ParseGameDescription(json.c_str(), description, error));
        EXPECT_NE(std::string::npos, error.find("legacyParticles")) << error;
    }
}

// The showcase's puff is written as the three legacy components through their transfers and
// loads back with its settings; run for a second it holds the emission of a second of energy, all
// of it magenta.
TEST(ParticleDescription, TheLegacyShowcasesPuffLoadsAsEmitterAnimatorAndRenderer)
{
    GameDescription description;
    LoadShowcaseWithoutScripts("LegacyParticles", description);
    ASSERT_FALSE(HasFatalFailure());

    World world;
    LoadedParticleScene scene(DataFolderBuilder(description));
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
    // The components are picked out by type record, in whatever order the scene lists them; a kind
    // that is absent leaves its pointer null for the assertions after the loop.
    for (Object* object : scene.GetObjects())
    {
        if (object->IsDerivedFrom(&kTypeRecordEllipsoidParticleEmitter))
            emitter = static_cast<EllipsoidParticleEmitter*>(object);
        else if (object->IsDerivedFrom(&kTypeRecordParticleAnimator))
            animator = static_cast<ParticleAnimator*>(object);
        else if (object->IsDerivedFrom(&kTypeRecordParticleRenderer))
            renderer = static_cast<ParticleRenderer*>(object);
    }
    ASSERT_NE(nullptr, emitter);
    ASSERT_NE(nullptr, animator);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), emitter->ellipsoid);
    EXPECT_EQ(40.0f, emitter->maxEmission);
    EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), animator->colorAnimation[0]);
    EXPECT_EQ(ColorRGBA32(255, 0, 255, 255), animator->colorAnimation[4]);
    EXPECT_EQ(0, renderer->m_StretchParticles);
    EXPECT_EQ(0.5f, renderer->m_MaxParticleSize);
    // The count is asserted first because the next line asks for material 0.
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_NE(0, renderer->GetMaterial(0));
    EXPECT_EQ(emitter->GetGameObjectPtr(), renderer->GetGameObjectPtr());

    // 50 steps of 0.02 s make one second. The emitter is stepped directly and no world frame is
    // run, so the time it sees is exactly what is passed here.
    for (int frame = 0; frame < 50; ++frame)
        emitter->UpdateParticleSystem(0.02f);
    // 40 a second held for one second of energy gives 40; the margin of 2 leaves room for births
    // and deaths at the edges of the run.
    EXPECT_NEAR(40.0, double(emitter->GetParticles().size()), 2.0);
    for (const LegacyParticle& p : emitter->GetParticles())
        ASSERT_EQ(ColorRGBA32(255, 0, 255, 255), p.color);
    // Done by hand while the scene and the world still exist; both are destroyed when the test
    // returns.
    emitter->Deactivate(0);
}
