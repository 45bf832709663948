// The seed corpus of the AnimationClip fuzzer, written by the data writer: an empty clip, the
// sample clip and its compressed form, in both byte orders, each for the stream and the type-tree
// read; every seed must read back into a clip that writes the same bytes again. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/clips), the test also writes them
// to FuzzCorpus/AnimationClip/.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Tools/DataWriter/AnimationClipData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace AnimationTransferTest;

namespace
{
    struct Seed
    {
        std::string name;
        Bytes input;
        Bytes stream;
        bool big;
        bool typeTree;
    };

    std::vector<Seed> MakeSeeds()
    {
        std::vector<Seed> seeds;
        for (const char* kind : {"empty", "sample", "compressed"})
        {
            AnimationClip clip(kMemAnimation);
            if (std::string(kind) != "empty")
                FillSampleAnimationClip(clip);
            clip.SetCompressed(std::string(kind) == "compressed");
            for (bool big : {false, true})
            {
                const std::vector<uint8_t> written = AnimationClipBytes(clip, big);
                for (bool typeTree : {false, true})
                {
                    Seed seed{std::string(kind) + (big ? "-big-endian" : "-little-endian") + (typeTree ? "-tree" : "-stream"), {}, Bytes(written.begin(), written.end()), big, typeTree};
                    seed.input.push_back(uint8_t((big ? 1 : 0) | (typeTree ? 2 : 0)));
                    seed.input.insert(seed.input.end(), written.begin(), written.end());
                    seeds.push_back(seed);
                }
            }
        }
        return seeds;
    }
}

TEST(AnimationClipFuzzSeeds, EverySeedReadsBackTheClipItWasWrittenFrom)
{
    LogTestCapture capture;
    const std::vector<Seed> seeds = MakeSeeds();
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        AnimationClip read(kMemAnimation);
        if (seed.typeTree)
        {
            AnimationClip declared(kMemAnimation);
            TypeTree tree(kMemTypeTree);
            BuildTree(declared, tree, "AnimationClip");
            ReadTypeTree(read, tree, seed.stream, nullptr, seed.big ? uint32_t(kSwapEndianOption) : 0u);
        }
        else if (seed.big)
            ReadStream<StreamReadTransferSwapped>(read, seed.stream, nullptr);
        else
            ReadStream(read, seed.stream, nullptr);
        const std::vector<uint8_t> again = AnimationClipBytes(read, seed.big);
        EXPECT_EQ(seed.stream, Bytes(again.begin(), again.end()));
    }
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;

    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds)
    {
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AnimationClip/" + seed.name, seed.input));
        Bytes truncated = seed.input;
        truncated.resize(1 + (truncated.size() - 1) / 2);
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/AnimationClip/" + seed.name + "-truncated", truncated));
    }
}
