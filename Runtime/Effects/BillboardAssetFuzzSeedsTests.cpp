// The seed corpus of the billboard and LOD group stored-form fuzzer, made by our own transfers:
// every seed runs through the fuzzer's reader without breaking an invariant, truncated copies
// too. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/BillboardAsset/.
#include "Runtime/Effects/BillboardAssetFuzzInput.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(BillboardAssetFuzzSeeds, WholeAndTruncatedSeedsReadWithoutBreakingInvariants)
{
    EnsureEngineClassesNumbered();
    const std::vector<BillboardFuzzSeed> seeds = MakeBillboardFuzzSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const BillboardFuzzSeed& seed : seeds)
    {
        SCOPED_TRACE(seed.name);
        LogTestCapture capture;
        RunBillboardFuzzInput(seed.bytes.data(), seed.bytes.size());
        for (size_t cut : {seed.bytes.size() / 2, seed.bytes.size() - 1, size_t(2)})
            RunBillboardFuzzInput(seed.bytes.data(), cut);
    }
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const BillboardFuzzSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/BillboardAsset/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
