// The seed corpus of the Animator fuzzer, written by our own writer: a default Animator and one
// with every stored setting changed, for the stream and the type-tree read, and an animation
// event for both reads in both byte orders, each also cut in half; every whole seed reads back
// into a record that writes the same bytes.
// With KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/animator), the test also
// writes them to FuzzCorpus/Animator/.
#include "Modules/Animation/animator/AnimatorFuzzTargets.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace AnimationTransferTest;

// Takes each sample through write, read and write again, then runs the same bytes through the fuzz
// entry, whole and cut in half. The bytes are written the same way for both reads; typeTree only
// selects how they are read.
TEST(AnimatorFuzzSeeds, EverySeedReadsBackTheAnimatorItWasWrittenFrom)
{
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    // Null when the variable is not set; the checks then run without writing files.
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    for (int sample = 0; sample < 2; ++sample)
        for (bool typeTree : {false, true})
            {
                Animator animator(kMemAnimation);
                // Sample 0 keeps the defaults. Sample 1 changes the settings, so that a read which
                // left them at their defaults would show.
                if (sample == 1)
                {
                    animator.SetCullingMode(kCullCompletely);
                    animator.SetUpdateMode(kAnimatorUpdateAnimatePhysics);
                    animator.SetApplyRootMotion(true);
                    animator.SetHasTransformHierarchy(false);
                }
                const Bytes stored = AnimatorFuzz::Write(animator);
                Animator back(kMemAnimation);
                AnimatorFuzz::Read(back, stored, typeTree);
                EXPECT_EQ(stored, AnimatorFuzz::Write(back));
                // Equal bytes alone would not reveal a setting that is missing from the stored
                // form, since it would be missing from both writes. The getters compare the
                // settings themselves.
                EXPECT_EQ(animator.GetCullingMode(), back.GetCullingMode());
                EXPECT_EQ(animator.GetUpdateMode(), back.GetUpdateMode());
                EXPECT_EQ(animator.GetApplyRootMotion(), back.GetApplyRootMotion());
                EXPECT_EQ(animator.GetHasTransformHierarchy(), back.GetHasTransformHierarchy());
                // Byte 0 selects the read, 0x08 for the type tree and 0 for the stream; the stored
                // record follows.
                Bytes input(1, uint8_t(typeTree ? AnimatorFuzz::kTypeTreeBit : 0));
                input.insert(input.end(), stored.begin(), stored.end());
                AnimatorFuzz::RunInput(input.data(), input.size());
                Bytes truncated = input;
                // Keeps the selector byte and half of the record: 41 bytes become 1 + 40 / 2 = 21,
                // so the cut input still takes the same read path.
                truncated.resize(1 + (truncated.size() - 1) / 2);
                AnimatorFuzz::RunInput(truncated.data(), truncated.size());
                if (folder != nullptr)
                {
                    // Gives names such as "default-tree" or "changed-stream". The name depends on
                    // sample and read, so no seed overwrites another.
                    const std::string name = std::string(sample == 0 ? "default" : "changed") + (typeTree ? "-tree" : "-stream");
                    EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Animator/" + name, input));
                    EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Animator/" + name + "-truncated", truncated));
                }
            }
}

// The same round trip for an animation event, over both reads and both byte orders. The order used
// for writing has to be passed to the read as well.
TEST(AnimatorFuzzSeeds, EveryEventSeedReadsBackTheEventItWasWrittenFrom)
{
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    AnimatorFuzz::EventRecord event(kMemAnimation);
    // The fields get values that differ from each other, so that a swapped pair would show. 0.5
    // and 2.5 are exact as floats, which allows plain equality below, and -3 also checks the sign
    // through the byte reversal.
    event.time = 0.5f;
    event.functionName = "OnSpin";
    event.data = "coin";
    event.floatParameter = 2.5f;
    event.intParameter = -3;
    event.messageOptions = 1;
    for (bool typeTree : {false, true})
        for (bool swapped : {false, true})
        {
            SCOPED_TRACE(std::to_string(typeTree) + std::to_string(swapped));
            const Bytes stored = AnimatorFuzz::Write(event, swapped);
            AnimatorFuzz::EventRecord back(kMemAnimation);
            AnimatorFuzz::Read(back, stored, typeTree, swapped);
            EXPECT_EQ(stored, AnimatorFuzz::Write(back, swapped));
            EXPECT_EQ(0.5f, back.time);
            EXPECT_STREQ("OnSpin", back.functionName.c_str());
            EXPECT_STREQ("coin", back.data.c_str());
            EXPECT_EQ(2.5f, back.floatParameter);
            EXPECT_EQ(-3, back.intParameter);
            EXPECT_EQ(1, back.messageOptions);
            // The event bit is set in every seed here; a swapped type-tree seed starts with 0x10 |
            // 0x08 | 0x04 = 0x1C.
            Bytes input(1, uint8_t(AnimatorFuzz::kEventBit | (typeTree ? AnimatorFuzz::kTypeTreeBit : 0) | (swapped ? AnimatorFuzz::kSwappedBit : 0)));
            input.insert(input.end(), stored.begin(), stored.end());
            AnimatorFuzz::RunInput(input.data(), input.size());
            Bytes truncated = input;
            truncated.resize(1 + (truncated.size() - 1) / 2);
            AnimatorFuzz::RunInput(truncated.data(), truncated.size());
            if (folder != nullptr)
            {
                // For example "event-tree-swapped", with "-truncated" added for the half record.
                const std::string name = std::string("event") + (typeTree ? "-tree" : "-stream") + (swapped ? "-swapped" : "");
                EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Animator/" + name, input));
                EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Animator/" + name + "-truncated", truncated));
            }
        }
}
