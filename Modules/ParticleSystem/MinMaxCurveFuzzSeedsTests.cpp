// The seed corpus of the MinMaxCurve fuzzer, made by the data writer: every whole seed reads
// cleanly, every truncated one gives the reader's error. With KAVRI_WRITE_FUZZ_SEEDS set to this
// folder, the test also writes them to FuzzCorpus/MinMaxCurve/ there.
#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace ParticleTest;

// Sends each seed through the same choice of type as the fuzz entry, by the low bits of byte 0,
// and compares the log with what the seed's name promises. The bytes go to disk only after that
// pass, and only when the environment variable is set.
TEST(MinMaxCurveFuzzSeeds, WholeSeedsReadCleanlyAndTruncatedOnesReportIt)
{
    EnsureEngineClassesNumbered();
    const std::vector<ParticleStoredFormSeed> seeds = MakeParticleStoredFormSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const ParticleStoredFormSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        // Made anew for each seed, so a corruption message from one seed cannot count for the
        // next.
        LogTestCapture capture;
        switch (seed.bytes[0] & kParticleSeedFormMask)
        {
            case kParticleSeedCurve:
            {
                MinMaxCurve curve(kMemParticles);
                // Expected true for truncated seeds as well: the log, not this result, tells the
                // two sorts apart.
                EXPECT_TRUE(ReadSeedData(curve, seed.bytes[0], seed.bytes.data() + 1, seed.bytes.data() + seed.bytes.size()));
                break;
            }
            case kParticleSeedGradient:
            {
                MinMaxGradient gradient(kMemParticles);
                EXPECT_TRUE(ReadSeedData(gradient, seed.bytes[0], seed.bytes.data() + 1, seed.bytes.data() + seed.bytes.size()));
                break;
            }
            default:
            {
                MainStateHolder holder;
                EXPECT_TRUE(ReadSeedData(holder, seed.bytes[0], seed.bytes.data() + 1, seed.bytes.data() + seed.bytes.size()));
                break;
            }
        }
        // The name carries the expectation, so a new truncated seed must have this word in its
        // name.
        const bool truncated = seed.name.find("truncated") != std::string::npos;
        EXPECT_EQ(truncated, Reported(capture, "is corrupted!"));
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const ParticleStoredFormSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/MinMaxCurve/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            // fopen creates no folders, so FuzzCorpus/MinMaxCurve must exist already; the first
            // file that cannot be opened ends the test.
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
