// The seed corpus of the Avatar fuzzer, written by the data writer: the sample humanoid, the
// generic rig and an empty avatar, in both byte orders, each for the stream and the type-tree
// read, and each cut in half; every whole seed reads back into an avatar that writes the same
// bytes. With KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/avatars), the test
// also writes them to FuzzCorpus/Avatar/.
#include "Modules/Animation/avatars/AvatarAssetFuzzTargets.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Tools/DataWriter/AvatarData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace AnimationTransferTest;

TEST(AvatarFuzzSeeds, EverySeedReadsBackTheAvatarItWasWrittenFrom)
{
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    const uint32_t types[4] = {1, 2, 3, 0};
    for (int sample = 0; sample < 3; ++sample)
        for (bool big : {false, true})
            for (bool typeTree : {false, true})
            {
                Avatar avatar(kMemAnimation);
                if (sample == 0)
                    FillSampleHumanAvatar(avatar, types);
                else if (sample == 1)
                    FillSampleGenericAvatar(avatar);
                const Bytes stored = AvatarBytes(avatar, big);
                Avatar back(kMemAnimation);
                ControllerAssetsFuzz::Read(back, "Avatar", stored, big, typeTree);
                EXPECT_EQ(stored, ControllerAssetsFuzz::WriteBack(back, big));
                Bytes input(1, uint8_t((big ? AvatarAssetFuzz::kBigEndianBit : 0) | (typeTree ? AvatarAssetFuzz::kTypeTreeBit : 0)));
                input.insert(input.end(), stored.begin(), stored.end());
                AvatarAssetFuzz::RunInput(input.data(), input.size());
                Bytes truncated = input;
                truncated.resize(1 + (truncated.size() - 1) / 2);
                AvatarAssetFuzz::RunInput(truncated.data(), truncated.size());
                if (folder != nullptr)
                {
                    const std::string name = std::string(sample == 0 ? "human" : sample == 1 ? "generic" : "empty") + (big ? "-big-endian" : "-little-endian") + (typeTree ? "-tree" : "-stream");
                    EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Avatar/" + name, input));
                    EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Avatar/" + name + "-truncated", truncated));
                }
            }
    // The halves report their short reads; nothing else is checked of the log.
}
