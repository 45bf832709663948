// The seed corpus of the legacy binding fuzzer, written by the data writer: the sample clip in both
// byte orders, for the stream and the type-tree read, with an Animation component's stored form;
// each seed binds and moves the fixed scene's child. With KAVRI_WRITE_FUZZ_SEEDS set to this folder
// (Modules/Animation/bindings), the test also writes them (and truncated forms) to
// FuzzCorpus/LegacyBinding/.
#include "Modules/Animation/bindings/LegacyBindingFuzzTargets.h"
#include "Tools/DataWriter/AnimationClipData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(LegacyBindingFuzzSeeds, EverySeedBindsAndMovesTheFixedScene)
{
    AnimationClip clip(kMemAnimation);
    LegacyBindingFuzz::FillSampleClip(clip);
    Animation animation(kMemAnimation);
    animation.SetWrapMode(kWrapLoop);
    const std::vector<uint8_t> component = WriteWithStreamTransfer(animation);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (bool big : {false, true})
        for (bool tree : {false, true})
            seeds.push_back({std::string(big ? "big-endian" : "little-endian") + (tree ? "-tree" : "-stream"),
                LegacyBindingFuzz::Input(uint8_t((big ? kLegacyBindingFuzzBigEndian : 0) | (tree ? kLegacyBindingFuzzTypeTree : 0)),
                    AnimationClipBytes(clip, big), component)});
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE(seed.first);
        LegacyBindingFuzz::Scene& scene = LegacyBindingFuzz::FixedScene();
        ASSERT_NE(nullptr, scene.animation);
        scene.child->GetTransform()->SetLocalPosition(Vector3f(0, 0, 0));
        LegacyBindingFuzz::Run(seed.second.data(), seed.second.size());
        // The last sample is at 2.5 s of a looping clip: half way, so y is off 0.
        EXPECT_GT(scene.child->GetTransform()->GetLocalPosition().y, 0.1f);
        EXPECT_TRUE(scene.animation->GetClipCount() == 0);
    }
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const auto& seed : seeds)
    {
        EXPECT_TRUE(AnimationTransferTest::WriteSeedFile(std::string(folder) + "/FuzzCorpus/LegacyBinding/" + seed.first,
            AnimationTransferTest::Bytes(seed.second.begin(), seed.second.end())));
        std::vector<uint8_t> truncated(seed.second.begin(), seed.second.begin() + seed.second.size() / 2);
        EXPECT_TRUE(AnimationTransferTest::WriteSeedFile(std::string(folder) + "/FuzzCorpus/LegacyBinding/" + seed.first + "-truncated",
            AnimationTransferTest::Bytes(truncated.begin(), truncated.end())));
    }
}
