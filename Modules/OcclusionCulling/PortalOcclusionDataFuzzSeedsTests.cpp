// The seed corpus of the portal occlusion data fuzzer, made by our writer: every seed runs through
// the fuzzer's reader, truncated copies too. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the
// test also writes them to FuzzCorpus/PortalOcclusionData/.
#include "Modules/OcclusionCulling/PortalOcclusionDataFuzzInput.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(PortalOcclusionDataFuzzSeeds, WholeAndTruncatedSeedsReadWithoutCrashing)
{
    const std::vector<PortalOcclusionDataFuzzSeed> seeds = MakePortalOcclusionDataFuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const PortalOcclusionDataFuzzSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        LogTestCapture capture;
        RunPortalOcclusionDataFuzzInput(seed.bytes.data(), seed.bytes.size());
        for (size_t cut : {seed.bytes.size() / 2, seed.bytes.size() - 1, size_t(2)})
            RunPortalOcclusionDataFuzzInput(seed.bytes.data(), cut);
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const PortalOcclusionDataFuzzSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/PortalOcclusionData/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
