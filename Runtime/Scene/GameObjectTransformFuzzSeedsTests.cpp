// The seed corpus of the game object and transform stored-form fuzzer, written by the classes' own
// transfers: a whole seed reads back into the hierarchy it was written from, references through
// the loader and all, and every seed (cut ones too) runs through the fuzzer's steps. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/GameObjectTransform/ there.
#include "Runtime/Scene/GameObjectTransformFuzzInput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(GameObjectTransformFuzzSeeds, WholeSeedsReadBackAsTheHierarchyTheyWereWrittenFrom)
{
    const std::vector<SceneFuzzSeed> seeds = MakeSceneFuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const SceneFuzzSeed& seed : seeds)
    {
        // Only the whole hierarchies: the cut and damaged seeds read into something else.
        if (seed.name.find("hierarchy-") == std::string::npos || seed.name.find("-cut-") != std::string::npos)
            continue;
        SCOPED_TRACE(seed.name);
        LogTestCapture capture;
        Object* objects[kSceneFuzzObjectCount] = {};
        ASSERT_EQ(8u, ReadSceneFuzzObjects(seed.bytes.data(), seed.bytes.size(), objects));
        const bool rect = seed.name.find("rect-") == 0;
        // Records alternate game object, transform; parents 0 <- 1 <- 2 and 0 <- 3.
        Transform* transforms[4];
        for (size_t i = 0; i < 4; ++i)
        {
            ASSERT_TRUE(objects[2 * i]->Is<GameObject>());
            ASSERT_TRUE(objects[2 * i + 1]->Is<Transform>());
            EXPECT_EQ(rect, objects[2 * i + 1]->Is<RectTransform>());
            transforms[i] = static_cast<Transform*>(objects[2 * i + 1]);
            GameObject* gameObject = static_cast<GameObject*>(objects[2 * i]);
            EXPECT_EQ(transforms[i], gameObject->GetTransform());
            EXPECT_EQ(gameObject, transforms[i]->GetGameObjectPtr());
            EXPECT_EQ("node" + std::to_string(i), gameObject->GetName());
            EXPECT_TRUE(gameObject->IsActive());
        }
        EXPECT_EQ(nullptr, transforms[0]->GetParent());
        EXPECT_EQ(transforms[0], transforms[1]->GetParent());
        EXPECT_EQ(transforms[1], transforms[2]->GetParent());
        EXPECT_EQ(transforms[0], transforms[3]->GetParent());
        ASSERT_EQ(2u, transforms[0]->GetChildren().size());
        EXPECT_EQ(transforms[3], transforms[0]->GetChildren()[1]);
        EXPECT_EQ(4u, transforms[0]->GetHierarchyCount());
        EXPECT_EQ(2, transforms[2]->GetDepth());
        if (!rect)
        {
            const Vector3f position = transforms[0]->GetPosition();
            EXPECT_FLOAT_EQ(0.0f, position.x);
            EXPECT_FLOAT_EQ(1.0f, position.y);
            EXPECT_FLOAT_EQ(-2.0f, position.z);
        }
        EXPECT_TRUE(capture.printed.empty()) << capture.AllPrinted();
        UseAndDestroySceneFuzzObjects(objects, 8);
    }
}

TEST(GameObjectTransformFuzzSeeds, EverySeedAndItsCutsRunThroughTheFuzzerSteps)
{
    const std::vector<SceneFuzzSeed> seeds = MakeSceneFuzzSeeds();
    for (const SceneFuzzSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        RunSceneFuzzInput(seed.bytes.data(), seed.bytes.size());
        for (size_t cut : {seed.bytes.size() / 3, seed.bytes.size() - 1, size_t(4)})
            RunSceneFuzzInput(seed.bytes.data(), cut);
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const SceneFuzzSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/GameObjectTransform/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
