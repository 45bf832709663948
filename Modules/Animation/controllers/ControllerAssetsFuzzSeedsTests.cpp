// The seed corpus of the controller assets fuzzer, written by the data writer: the sample animator
// controller (its constant from the runtime's builders), an empty one, the sample avatar mask and
// override controller, in both byte orders, each for the stream and the type-tree read; every seed
// must read back into an asset that writes the same bytes again. With KAVRI_WRITE_FUZZ_SEEDS set
// to this folder (Modules/Animation/controllers), the test also writes them to
// FuzzCorpus/ControllerAssets/.
#include "Modules/Animation/controllers/ControllerAssetsFuzzTargets.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Tools/DataWriter/ControllerAssetData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace AnimationTransferTest;
using namespace ControllerAssetsFuzz;

namespace
{
    // Each seed is a header byte followed by the stored bytes of a sample asset, in the form
    // RunInput takes. MakeSeeds writes four sample assets in two byte orders and pairs each with
    // both read paths, which gives 16 seeds. The test reads every seed into a fresh asset, writes
    // it back, compares the bytes and then passes the whole input to RunInput. Files are written
    // only when the environment variable names a folder.
    struct Seed
    {
        std::string name;
        AssetKind kind;
        Bytes stored;
        bool big;
        bool typeTree;
        // The high four bits of the header stay zero, so RunInput queries a seed with the value 0.
        // A big-endian override controller for the tree read starts with 2 | 4 | 8 = 0x0E.
        Bytes Input() const
        {
            Bytes input(1, Header(kind, big, typeTree));
            input.insert(input.end(), stored.begin(), stored.end());
            return input;
        }
    };

    std::vector<Seed> MakeSeeds()
    {
        std::vector<Seed> seeds;
        for (bool big : {false, true})
        {
            std::vector<std::pair<std::string, std::pair<AssetKind, Bytes>>> assets;
            {
                AnimatorController controller(kMemAnimation);
                FillSampleAnimatorController(controller, {3, 4, 3});
                assets.push_back({"controller", {kAnimatorControllerKind, AnimatorControllerBytes(controller, big)}});
                AnimatorController empty(kMemAnimation);
                assets.push_back({"empty-controller", {kAnimatorControllerKind, AnimatorControllerBytes(empty, big)}});
                AvatarMask mask(kMemAnimation);
                FillSampleAvatarMask(mask);
                assets.push_back({"mask", {kAvatarMaskKind, AvatarMaskBytes(mask, big)}});
                AnimatorOverrideController overrides(kMemAnimation);
                FillSampleOverrideController(overrides, 0, {{3, 5}, {4, 0}});
                assets.push_back({"override", {kOverrideControllerKind, AnimatorOverrideControllerBytes(overrides, big)}});
            }
            for (const auto& asset : assets)
            {
                // The read path does not change the stored bytes, so both seeds of a pair share
                // one payload and differ only in the header and the name.
                for (bool typeTree : {false, true})
                    seeds.push_back(Seed{asset.first + (big ? "-big-endian" : "-little-endian") + (typeTree ? "-tree" : "-stream"), asset.second.first,
                        asset.second.second, big, typeTree});
            }
        }
        return seeds;
    }

    // Writes in the byte order the seed was read in, because the caller compares the result with
    // the stored bytes one for one.
    template<class T>
    Bytes ReadAndWriteAgain(const Seed& seed, const char* typeName)
    {
        T asset(kMemAnimation);
        Read(asset, typeName, seed.stored, seed.big, seed.typeTree);
        return WriteBack(asset, seed.big);
    }
}

TEST(ControllerAssetsFuzzSeeds, EverySeedReadsBackTheAssetItWasWrittenFrom)
{
    // Declared before the seeds are made, so a message logged while writing the samples also fails
    // the check after the loop.
    LogTestCapture capture;
    const std::vector<Seed> seeds = MakeSeeds();
    for (const Seed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        Bytes again;
        if (seed.kind == kAvatarMaskKind)
            again = ReadAndWriteAgain<AvatarMask>(seed, "AvatarMask");
        else if (seed.kind == kOverrideControllerKind)
            again = ReadAndWriteAgain<AnimatorOverrideController>(seed, "AnimatorOverrideController");
        else
            again = ReadAndWriteAgain<AnimatorController>(seed, "AnimatorController");
        EXPECT_EQ(seed.stored, again);
        const Bytes input = seed.Input();
        RunInput(input.data(), input.size());
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(capture.listened.empty()) << capture.listened.front().text;

    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds)
    {
        const Bytes input = seed.Input();
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/ControllerAssets/" + seed.name, input));
        Bytes truncated = input;
        // Keeps the header and half of the payload, rounded down: an input of 101 bytes becomes 1
        // + 100 / 2 = 51. The header is always there, so the subtraction cannot wrap.
        truncated.resize(1 + (truncated.size() - 1) / 2);
        EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/ControllerAssets/" + seed.name + "-truncated", truncated));
    }
}
