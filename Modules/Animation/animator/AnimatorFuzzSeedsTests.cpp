// The seed corpus of the Animator fuzzer, written by our own writer: a default Animator and one
// with every stored setting changed, for the stream and the type-tree read,
// each also cut in half; every whole seed reads back into an Animator that writes the same bytes.
// With KAVRI_WRITE_FUZZ_SEEDS set to this folder (Modules/Animation/animator), the test also
// writes them to FuzzCorpus/Animator/.
#include "Modules/Animation/animator/AnimatorFuzzTargets.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace AnimationTransferTest;

TEST(AnimatorFuzzSeeds, EverySeedReadsBackTheAnimatorItWasWrittenFrom)
{
    EnsureEngineClassesNumbered();
    LogTestCapture capture;
    const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS");
    for (int sample = 0; sample < 2; ++sample)
        for (bool typeTree : {false, true})
            {
                Animator animator(kMemAnimation);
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
                EXPECT_EQ(animator.GetCullingMode(), back.GetCullingMode());
                EXPECT_EQ(animator.GetUpdateMode(), back.GetUpdateMode());
                EXPECT_EQ(animator.GetApplyRootMotion(), back.GetApplyRootMotion());
                EXPECT_EQ(animator.GetHasTransformHierarchy(), back.GetHasTransformHierarchy());
                Bytes input(1, uint8_t(typeTree ? AnimatorFuzz::kTypeTreeBit : 0));
                input.insert(input.end(), stored.begin(), stored.end());
                AnimatorFuzz::RunInput(input.data(), input.size());
                Bytes truncated = input;
                truncated.resize(1 + (truncated.size() - 1) / 2);
                AnimatorFuzz::RunInput(truncated.data(), truncated.size());
                if (folder != nullptr)
                {
                    const std::string name = std::string(sample == 0 ? "default" : "changed") + (typeTree ? "-tree" : "-stream");
                    EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Animator/" + name, input));
                    EXPECT_TRUE(WriteSeedFile(std::string(folder) + "/FuzzCorpus/Animator/" + name + "-truncated", truncated));
                }
            }
}
