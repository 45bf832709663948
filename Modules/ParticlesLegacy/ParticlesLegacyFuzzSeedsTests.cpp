// The seed corpus of the legacy particles' stored-form fuzzer, made by our own transfers: every
// seed runs through the fuzzer's reader, truncated copies too. With KAVRI_WRITE_FUZZ_SEEDS set to
// this folder, the test also writes them to FuzzCorpus/ParticlesLegacy/.
#include "Modules/ParticlesLegacy/ParticlesLegacyFuzzInput.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(ParticlesLegacyFuzzSeeds, WholeAndTruncatedSeedsReadWithoutBreakingInvariants)
{
    EnsureEngineClassesNumbered();
    const std::vector<ParticlesLegacyFuzzSeed> seeds = MakeParticlesLegacyFuzzSeeds();
    ASSERT_EQ(16u, seeds.size());
    for (const ParticlesLegacyFuzzSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        LogTestCapture capture;
        RunParticlesLegacyFuzzInput(seed.bytes.data(), seed.bytes.size());
        for (size_t cut : {seed.bytes.size() / 2, seed.bytes.size() - 1, size_t(2)})
            RunParticlesLegacyFuzzInput(seed.bytes.data(), cut);
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const ParticlesLegacyFuzzSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/ParticlesLegacy/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
