// A scene of particle systems written by the data writer (their own transfer, every module node),
// loaded through the persistent store and run through player-loop slots 73 and 83 at a fixed step:
// the particle count follows the rate and the lifetime, sub-emitters receive their particles, and
// two runs give the same particles.
#include "Modules/ParticleSystem/ParticleSystem.h"

#include "Modules/ParticleSystem/ParticleSceneTestSupport.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataWriter/ParticleSystemScenes.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ParticleTest;

namespace
{
// The data writer's model, made before the scene is loaded from it (the first base).
struct SceneModelHolder
{
    SerializedFileModel model;
};

// The data writer's scene of the given systems, loaded.
class LoadedScene : public SceneModelHolder, public LoadedParticleScene
{
public:
    // The writer callback runs with the folder it is given and stores the model there as level0.
    // It reads the model through this, which works because that base is constructed before the one
    // that receives the callback.
    explicit LoadedScene(const std::vector<ParticleSceneSystem>& systems)
        : SceneModelHolder{MakeParticleSystemScene(systems)}
        , LoadedParticleScene([this](const std::string& folder) {
            SerializedFileWriter writer(model);
            const bool written = writer.WriteToPath(folder + "/level0");
            // A non-fatal check, because a fatal one cannot be used in a function that returns a
            // value; the result is returned as well.
            EXPECT_TRUE(written) << writer.GetError();
            return written;
        })
    {
        // This cannot end the test from a constructor, so users of the scene check the size again
        // before they index loaded.
        EXPECT_EQ(systems.size(), loaded.size());
    }
};

// The order of the returned list matters: the fountain refers to the sparks by their place in it.
std::vector<ParticleSceneSystem> FountainScene()
{
    ParticleSceneSystem fountain;
    fountain.name = "Fountain";
    fountain.position[1] = 1.0f;
    fountain.rateOverTime = 20.0f;
    fountain.startLifetime = 1.0f;
    fountain.gravityModifier = 1.0f;
    // The index of the sparks in the list returned below.
    fountain.deathSubEmitter = 1;
    ParticleSceneSystem sparks;
    sparks.name = "Sparks";
    // With no start of its own and no rate, the sparks system gets its particles from the
    // fountain's deaths, so a particle count above zero proves that path.
    sparks.playOnAwake = false;
    sparks.rateOverTime = 0.0f;
    sparks.startLifetime = 0.3f;
    // A death spawns from the child's first burst. Without a burst KillParticle would skip the
    // sparks and nothing would appear.
    sparks.burstCount = 2.0f;
    sparks.randomSeed = 99;
    return {fountain, sparks};
}

// Holds the fountain's count after each frame, its final positions as x, y, z for one particle
// after another, and the largest number of sparks seen.
struct RunResult
{
    std::vector<size_t> counts;
    std::vector<float> positions;
    size_t sparks = 0;
};

// Builds its own world and scene on each call, so that a second run starts from the same state as
// the first and can be compared with it.
RunResult RunFountain(int frames)
{
    World world;
    LoadedScene scene(FountainScene());
    RunResult result;
    // Returns an empty result when the load did not give both systems; the caller notices by the
    // missing counts.
    if (scene.loaded.size() != 2 || scene.loaded[0] == nullptr || scene.loaded[1] == nullptr)
        return result;
    ParticleSystem& fountain = *scene.loaded[0];
    for (int frame = 0; frame < frames; ++frame)
    {
        world.Frame();
        result.counts.push_back(fountain.GetParticleCount());
        result.sparks = result.sparks > scene.loaded[1]->GetParticleCount() ? result.sparks : scene.loaded[1]->GetParticleCount();
    }
    const ParticleSystemParticles& particles = fountain.GetParticles();
    // Positions are taken in slot order. Since a removal moves the last particle into the freed
    // slot, equal lists also mean that the deaths came in the same order.
    for (size_t p = 0; p < particles.GetParticleCount(); ++p)
        for (int c = 0; c < 3; ++c)
            result.positions.push_back(particles.position[c][p]);
    return result;
}
} // namespace

TEST(ParticleSystemScene, EveryModuleNodeIsStoredInTheComponentsTypeTree)
{
    World world;
    LoadedScene scene(FountainScene());
    // Points into the scene's model, so it is valid as long as the scene lives and its type list
    // is unchanged.
    const SerializedFileTypeEntry* entry = nullptr;
    for (const SerializedFileTypeEntry& type : scene.model.types)
        if (type.persistentTypeID == kTypeRecordParticleSystem.persistentTypeID)
            entry = &type;
    ASSERT_NE(nullptr, entry);
    ASSERT_TRUE(entry->typeTree.has_value());
    const char* const modules[] = {"InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule", "ColorModule", "UVModule",
        "VelocityModule", "InheritVelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule", "NoiseModule", "SizeBySpeedModule",
        "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "TriggerModule", "SubModule", "LightsModule", "TrailModule",
        "CustomDataModule"};
    const TypeTree& tree = *entry->typeTree;
    std::vector<std::string> found;
    for (const TypeTreeNode& node : tree.GetNodes())
    {
        const std::string name = tree.GetString(node.m_NameOffset);
        // Level 1 means the component's direct children; nodes deeper down with the same word in
        // their name are passed over.
        if (node.m_Level == 1 && name.find("Module") != std::string::npos)
        {
            found.push_back(name);
            EXPECT_EQ(name, tree.GetString(node.m_TypeNameOffset)) << "a module node's type is its name";
        }
    }
    // Must stop the test on a mismatch: the loop below indexes the 22 names by the found count.
    ASSERT_EQ(22u, found.size());
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(modules[i], found[i]) << "module nodes in their stored order";
    EXPECT_EQ(5, tree.GetNodes()[0].m_Version);
}

TEST(ParticleSystemScene, ALoadedFountainFollowsItsRateAndLifetimeAndRunsAlikeTwice)
{
    const RunResult first = RunFountain(120);
    ASSERT_EQ(120u, first.counts.size());
    // 20 per second living 1 s: 20 at a time once the first have died (after 1 s = 50 frames).
    for (size_t frame = 60; frame < first.counts.size(); ++frame)
        EXPECT_NEAR(20.0, double(first.counts[frame]), 1.0) << frame;
    // Frame index 24 is the 25th step of 0.02 s, so 0.5 s at 20 per second gives 10.
    EXPECT_NEAR(10.0, double(first.counts[24]), 1.0) << "half a second in";
    EXPECT_GT(first.sparks, 0u) << "the dying particles spawned into the sub-emitter";
    const RunResult second = RunFountain(120);
    EXPECT_EQ(first.counts, second.counts);
    // Equal sizes come first, because the comparison below reads both buffers over the length of
    // the first.
    ASSERT_EQ(first.positions.size(), second.positions.size());
    // Compares bits, not values within a tolerance: the same seeds and steps must repeat exactly.
    EXPECT_EQ(0, std::memcmp(first.positions.data(), second.positions.data(), first.positions.size() * sizeof(float)));
}
